// The load and save entry points on real folders and repositories, and the older
// single-file store with its migration.
#include "src/model/project_store/container.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "base/src/toml/record_codec.hpp"
#include "base/src/toml/toml_render.hpp"
#include "src/model/project_store/migration.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace migration = olvet::model::project_store::migration;
namespace shard = olvet::model::project_store::shard;
namespace types = olvet::model::project_store::types;
namespace samples = olvet::model::project_store::samples;
namespace toml_value = base::toml::toml_value;
namespace toml_render = base::toml::toml_render;
namespace record_codec = base::toml::record_codec;
using morvex_test::TempRepo;

namespace {

// The small store for the entry-point tests, which count its two issues after a load. One sample
// must keep the id ISS-1, because tests copy, overwrite and stat ISS-1.rec by name.
types::ProjectStore demo_store() {
  types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
  s.issues.entries = {samples::minimal_issue(), samples::full_issue()};
  s.people.entries = {samples::full_person()};
  return s;
}

// The path in this text is the folder that was searched, so comparing the whole message also
// proves which .olvet a call resolved to.
std::string no_store(const fs::path& root) {
  return "Failed to read project store: no store found under " + (root / ".olvet").string();
}

// Builds the older single-file store with our own whole-store writer. `agenda` writes
// and checksums the plan under its older name.
struct LegacyFile {
  std::string magic = "olvet-project-store";
  std::int64_t format_version = 1;
  // Zero is a real version here, since only negative values fall back to the snapshot's. The
  // mismatch case writes 0 in the header above a snapshot that says 1.
  std::int64_t header_schema_version = -1;  // -1: the snapshot's
  bool agenda = false;
  std::string checksum;  // empty: the right one
};

template <class F>
LegacyFile legacy_with(F&& set) {
  LegacyFile f;
  set(f);
  return f;
}

// Works in an order the checksum depends on: render the snapshot alone, rename the plan if asked,
// take the checksum, and only then move every table under [snapshot] and compress the whole. The
// checksum therefore covers the text before nesting, and a reader has to arrive at that same text
// to accept the file.
void write_legacy(const fs::path& path, const types::ProjectStore& store, const LegacyFile& f = {}) {
  auto snapshot = record_codec::to_toml_table(store).value();
  std::string text = toml_render::render_document(snapshot, toml_render::KeyOrder::Declared,
                                                  toml_render::Form::Compact).value();
  if (f.agenda) {
    // Both spellings are needed: [plan] is the table itself and [plan. begins the tables below it.
    // The second also matches inside [[plan.x]], from its inner bracket. After each replacement
    // the search goes on behind the new text, so nothing is replaced twice.
    for (auto [from, to] : {std::pair<std::string, std::string>{"[plan]", "[agenda]"}, {"[plan.", "[agenda."}}) {
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    }
  }
  toml_value::Table header;
  header.push_back("magic", f.magic);
  header.push_back("format_version", toml_value::Value(f.format_version));
  header.push_back("schema_version",
                   toml_value::Value(f.header_schema_version >= 0 ? f.header_schema_version
                                                                  : std::int64_t{store.schema.schema_version}));
  // Taken after the renaming, so a file with the older name carries a checksum that fits its own
  // text.
  header.push_back("snapshot_checksum", f.checksum.empty() ? toml_render::checksum_of_text(text) : f.checksum);
  toml_value::Table head_doc;
  head_doc.push_back("header", header);
  std::string doc = toml_render::render_document(head_doc, toml_render::KeyOrder::Declared,
                                                 toml_render::Form::Pretty).value();
  // The snapshot's own text under [snapshot]: every header moves below it.
  std::string nested;
  std::size_t pos = 0;
  // This header comes first so that keys standing above the first table of the rendered text land
  // in snapshot and not in header, the table written before it.
  nested += "\n[snapshot]\n";
  // Rewrites the text line by line: [schema] becomes [snapshot.schema] and [[a.b]] becomes
  // [[snapshot.a.b]], while other lines pass through. Each step moves to the character after a
  // newline, so the text must end in one, and no value may start a line with a bracket.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Has to be tested before the single bracket, which [[a]] starts with too; the other branch
    // would turn it into [snapshot.[a]].
    if (line.starts_with("[[")) {
      line = "[[snapshot." + line.substr(2);
    } else if (line.starts_with("[")) {
      line = "[snapshot." + line.substr(1);
    }
    nested += line + "\n";
  }
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(path, shard::compress(doc + nested).value()).ok());
}

// These two schema values survive both reading in place and migration: the first-load test
// compares whole stores with this one, so a migration that raised wire_format_version from 2 to 3
// would break it.
types::ProjectStore legacy_store() {
  types::ProjectStore s = samples::full_store();
  s.schema.wire_format_version = 2;
  s.schema.store_kind = "project.olvet";
  return s;
}

}  // namespace

// ----- entry points ---------------------------------------------------------------------

TEST(StoreEntryPoints, WithoutAStoreLoadsFailAndASaveCreatesOne) {
  TempRepo repo;
  EXPECT_EQ(container::load(repo.root).message(), no_store(repo.root));
  EXPECT_EQ(container::load_meta(repo.root).message(), no_store(repo.root));
  EXPECT_EQ(container::load_read_only(repo.root).message(), no_store(repo.root));
  EXPECT_FALSE(fs::exists(repo.root / ".olvet")) << "the read-only load creates nothing";
  EXPECT_FALSE(container::store_exists(repo.root));
  const types::ProjectStore s = demo_store();
  // The full save below is what creates .olvet; these two calls need a store to be there and fail
  // as the loads do.
  EXPECT_EQ(container::save_changes_raw(repo.root, s, s).message(), no_store(repo.root));
  EXPECT_EQ(container::update_raw(repo.root, [](types::ProjectStore&) { return base::ok(); }).message(),
            no_store(repo.root));
  ASSERT_TRUE(container::save_raw(s, repo.root).ok());
  EXPECT_TRUE(container::store_exists(repo.root));
  auto back = container::load(repo.root);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(back->issues.entries.size(), 2u);
  EXPECT_EQ(back->people.entries, s.people.entries);
  EXPECT_EQ(back->metadata.generation, 1u);
  auto meta = container::load_meta(repo.root);
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->issues.entries.empty());
  EXPECT_EQ(meta->project, s.project);
  auto read_only = container::load_read_only(repo.root);
  ASSERT_TRUE(read_only.ok());
  EXPECT_EQ(read_only->issues.entries, back->issues.entries);
}

TEST(StoreEntryPoints, ALinkedWorktreeUsesTheMainRepositorysStore) {
  git_test::GitRepo repo;
  // The worktree lies beside the repository folder and not in it, so the test deletes it itself at
  // the end.
  const fs::path wt = repo.root.parent_path() / (repo.root.filename().string() + "-wt");
  git_test::git(repo.root, {"worktree", "add", "-q", "-b", "side", wt.string()});
  // Saved and loaded through the worktree path, yet the files must appear under the main root
  // alone, so both folders share one store.
  ASSERT_TRUE(container::save_raw(demo_store(), wt).ok());
  EXPECT_TRUE(fs::exists(repo.root / ".olvet" / "store.meta"));
  EXPECT_FALSE(fs::exists(wt / ".olvet"));
  EXPECT_EQ(container::load(wt).value().issues.entries.size(), 2u);
  // A folder below the root is not a root: its own .olvet.
  const fs::path sub = repo.root / "sub";
  fs::create_directories(sub);
  EXPECT_EQ(container::load(sub).message(), no_store(sub));
  fs::remove_all(wt);
}

TEST(StoreEntryPoints, QuarantinedAndDuplicatedStoresAreNeverWritten) {
  TempRepo repo;
  const types::ProjectStore s = demo_store();
  ASSERT_TRUE(container::save_raw(s, repo.root).ok());
  // Bytes that do not decode as a record do not fail the load: it succeeds and lists the file in
  // quarantined_records. Each writing call must then refuse, because the store in memory lacks
  // whatever that file held.
  const fs::path bad = repo.root / ".olvet" / "records" / "issues" / "ISS-3.rec";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(bad, "junk").ok());
  auto loaded = container::load(repo.root);
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->quarantined_records.size(), 1u);
  const std::string refusal =
      "STORE_QUARANTINED: refusing to mutate a partially loaded store; unreadable records: records/issues/ISS-3.rec "
      "(issues). Run `olvet doctor --fix` to restore each from its last good copy on refs/olvet/store (the "
      "unreadable file is kept under .olvet/quarantine/), or `olvet doctor` to inspect them first.";
  EXPECT_EQ(container::save_raw(*loaded, repo.root).message(), refusal);
  // This store and the change function below know nothing of the bad file, so the refusal has to
  // come from what the call itself finds on disk.
  EXPECT_EQ(container::save_changes_raw(repo.root, s, s).message(), refusal);
  EXPECT_EQ(container::update_raw(repo.root, [](types::ProjectStore&) { return base::ok(); }).message(), refusal);
  EXPECT_EQ(container::migrate_to_v3_raw(repo.root).message(), refusal);
  EXPECT_EQ(git_test::file_text(bad), "junk");
  // Removed so that the duplicate below is the only thing wrong with the store.
  fs::remove(bad);
  // A second file with an issue id already present fails the load.
  fs::copy_file(repo.root / ".olvet" / "records" / "issues" / "ISS-1.rec", repo.root / ".olvet" / "records" / "issues" / "copy.rec");
  EXPECT_EQ(container::load(repo.root).message(),
            "Store invariant violated for " + (repo.root / ".olvet").string() + ": duplicate issue_id 'ISS-1'");
  types::ProjectStore dup = s;
  dup.issues.entries.push_back(dup.issues.entries[0]);
  EXPECT_FALSE(container::save_raw(dup, repo.root).ok());
  EXPECT_TRUE(fs::exists(repo.root / ".olvet" / "records" / "issues" / "copy.rec")) << "the refused save removed nothing";
}

// A save reads the store again before it writes; records this process loaded count as
// read only while their files stand still.
TEST(StoreEntryPoints, ASaveAfterALoadStillSeesRecordsThatChangedOnDisk) {
  TempRepo repo;
  const types::ProjectStore s = demo_store();
  ASSERT_TRUE(container::save_raw(s, repo.root).ok());
  const fs::path issues = repo.root / ".olvet" / "records" / "issues";
  const fs::path one = issues / "ISS-1.rec";
  const std::string good = git_test::file_text(one);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string refusal;
  } cases[] = {
      {"overwritten in place with the same size and mtime",
       [&] {
         struct stat before {};
         ASSERT_EQ(::stat(one.c_str(), &before), 0);
         // Opening for both reading and writing keeps the file instead of truncating it, and
         // good.size() bytes replace exactly the old content. With the mtime restored below,
         // inode, size and mtime are all as before, so a save that compared just these would take
         // the junk for the record already read.
         std::ofstream(one, std::ios::binary | std::ios::in | std::ios::out) << std::string(good.size(), 'x');
         // Access time first, then modification time; both get the old mtime, to the nanosecond.
         // The status change time cannot be set this way and still moves.
         const struct timespec times[2] = {before.st_mtim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, one.c_str(), times, 0), 0);
       },
       "STORE_QUARANTINED: refusing to mutate a partially loaded store; unreadable records: records/issues/ISS-1.rec"},
      {"copied under another name",
       [&] { fs::copy_file(one, issues / "copy.rec"); },
       "Store invariant violated for " + (repo.root / ".olvet").string() + ": duplicate issue_id 'ISS-1'"},
  };
  for (const auto& c : cases) {
    // Reads the good files first in this process, so that the save below has earlier results it
    // could wrongly rely on. Without this load the case would test only a first read.
    ASSERT_TRUE(container::load(repo.root).ok()) << c.name;
    c.change();
    EXPECT_TRUE(container::save_changes_raw(repo.root, s, s).message().starts_with(c.refusal)) << c.name;
    // Removing a file that is not there is no error, so this line also suits the case that made no
    // copy.
    fs::remove(issues / "copy.rec");
    ASSERT_TRUE(base::atomic_file::write_file_atomic(one, good).ok());
  }
  // With the good record back the save succeeds again: a refusal is not remembered.
  EXPECT_TRUE(container::save_changes_raw(repo.root, s, s).ok());
}

TEST(StoreEntryPoints, UpdateAppliesAChangeByDifference) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  // A failing change writes nothing.
  EXPECT_EQ(container::update_raw(repo.root, [](types::ProjectStore& s) {
              // The issues are already gone from the store in memory when the error is returned;
              // the two found by the reload show that nothing of this reached the disk.
              s.issues.entries.clear();
              return base::Status(base::error("no"));
            }).message(),
            "no");
  EXPECT_EQ(container::load(repo.root).value().issues.entries.size(), 2u);
  // Charter: set once, edit keeps what is not given and the creation time.
  ASSERT_TRUE(container::update_raw(repo.root, container::set_charter_change("Track", std::nullopt, "Ship", std::nullopt)).ok());
  EXPECT_EQ(container::update_raw(repo.root, container::set_charter_change("Again", {}, {}, {})).message(),
            "a charter already exists for this project; use `olvet charter edit` to change it");
  const types::Charter first = *container::load(repo.root).value().charter;
  EXPECT_EQ(first.purpose, "Track");
  EXPECT_EQ(first.audience, "");
  // An absent value keeps the old text and a given one replaces it. Purpose and success are absent
  // here, so they stay Track and Ship, while the empty audience becomes Devs.
  ASSERT_TRUE(container::update_raw(repo.root, container::edit_charter_change(std::nullopt, "Devs", std::nullopt, "")).ok());
  const types::Charter edited = *container::load(repo.root).value().charter;
  EXPECT_EQ(edited.purpose, "Track");
  EXPECT_EQ(edited.audience, "Devs");
  EXPECT_EQ(edited.success, "Ship");
  EXPECT_EQ(edited.created_at, first.created_at);
  TempRepo bare;
  ASSERT_TRUE(container::save_raw(demo_store(), bare.root).ok());
  EXPECT_EQ(container::update_raw(bare.root, container::edit_charter_change("x", {}, {}, {})).message(),
            "no charter to edit; create one with `olvet charter set`");
  EXPECT_EQ(container::update_raw(repo.root, container::set_charter_change(std::string(1001, 'x'), {}, {}, {})).ok(),
            false);
}

// The current time is passed in as 00:01:00, so the result is fixed. Of the four stored signals,
// old expired at 00:00:30 and bad has a time that cannot be read, which counts as expired:
// together they make the 2 in pruned_expired. The signal a stays, though its time has spaces
// around it, and b gives way to the incoming signal with the same operation id.
TEST(StoreEntryPoints, RecordingAnActivitySignalDropsExpiredAndReplacesItsOperation) {
  TempRepo repo;
  types::ProjectStore s = demo_store();
  using Signal = olvet::model::project_store::hero_activity_types::HomeHeroActivitySignalRecord;
  auto sig = [](const char* id, const char* at, const char* expires) {
    Signal x = samples::signal(id);
    x.recorded_at = at;
    x.expires_at = expires;
    return x;
  };
  s.home_hero_activity.entries = {sig("b", "2026-01-01T00:00:02Z", "2026-01-01T01:00:00Z"),
                                  sig("old", "2026-01-01T00:00:00Z", "2026-01-01T00:00:30Z"),
                                  sig("bad", "2026-01-01T00:00:00Z", "soon"),
                                  sig("a", "2026-01-01T00:00:02Z", " 2026-01-01T01:00:00Z ")};
  ASSERT_TRUE(container::save_raw(s, repo.root).ok());
  // Filled by the change while update_raw runs it, so it must outlive that call.
  std::optional<olvet::model::project_store::hero_activity_types::HomeHeroActivityOutcome> outcome;
  ASSERT_TRUE(container::update_raw(repo.root, container::record_home_hero_activity_signal_change(
                                                   sig("b", "2026-01-01T00:00:01Z", "2026-01-01T02:00:00Z"),
                                                   "2026-01-01T00:01:00Z", outcome))
                  .ok());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->replaced);
  EXPECT_EQ(outcome->pruned_expired, 2u);
  EXPECT_EQ(outcome->contributes_state, "active");
  std::vector<std::string> ids;
  const types::ProjectStore after = container::load(repo.root).value();
  for (const auto& x : after.home_hero_activity.entries) ids.push_back(x.operation_id);
  // Appending the new b would give a, b. The expected b, a agrees with ordering by recorded time,
  // 00:00:01 before 00:00:02.
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(outcome->active_signals, after.home_hero_activity.entries);
}

TEST(StoreEntryPoints, MigrationToWireFormatThreeRewritesTheStoreOnce) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  // The fallbacks here and at the second call are the opposite of the wanted answer, so an error
  // fails the check as well. True means the store was rewritten, false that it was at version 3
  // already.
  EXPECT_EQ(container::migrate_to_v3_raw(repo.root).value_or(false), true);
  const fs::path issue = repo.root / ".olvet" / "records" / "issues" / "ISS-1.rec";
  const std::string text = shard::decompress(git_test::file_text(issue), 1 << 20).value();
  EXPECT_NE(text.find("format_version = 3"), std::string::npos);
  const auto stamp = fs::last_write_time(issue);
  EXPECT_EQ(container::migrate_to_v3_raw(repo.root).value_or(true), false);
  EXPECT_EQ(fs::last_write_time(issue), stamp);
  EXPECT_EQ(container::load(repo.root).value().schema.wire_format_version, 3u);
}

// ----- the older single-file store ---------------------------------------------------------

TEST(LegacyStore, TheFirstLoadMigratesItAndMovesItAside) {
  TempRepo repo;
  const types::ProjectStore s = legacy_store();
  const fs::path legacy = repo.root / ".olvet" / "project.olvet";
  write_legacy(legacy, s);
  EXPECT_TRUE(container::store_exists(repo.root));
  // Read in place first.
  auto in_place = container::load_read_only(repo.root);
  ASSERT_TRUE(in_place.ok()) << in_place.message();
  EXPECT_TRUE(fs::exists(legacy));
  EXPECT_FALSE(fs::exists(repo.root / ".olvet" / "store.meta"));
  // This load, unlike the read-only one above, migrates: afterwards store.meta holds the place of
  // the old file, which now carries the .bak name.
  auto loaded = container::load(repo.root);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(repo.root / ".olvet" / "project.olvet.bak"));
  types::ProjectStore expected = s;
  // Reading an older store also reconciles its labels, so the expected store needs the same step
  // before the comparison.
  expected.labels.reconcile_canonical();
  EXPECT_EQ(*in_place, expected);
  // Record files load in file-name order.
  auto by_name = [](auto& list, auto id) {
    // The key is the file name made from the id, not the id itself. Lists that are not sorted here
    // must come back in the order they had in the single file.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
      return shard::safe_filename(id(a)) < shard::safe_filename(id(b));
    });
  };
  by_name(expected.issues.entries, [](const auto& r) { return r.issue_id; });
  by_name(expected.decisions.entries, [](const auto& r) { return r.decision_id; });
  by_name(expected.milestones.entries, [](const auto& r) { return r.milestone_id; });
  by_name(expected.epics.entries, [](const auto& r) { return r.prefix; });
  by_name(expected.people.entries, [](const auto& r) { return r.user_id; });
  EXPECT_EQ(*loaded, expected);
  // An older backup is replaced by the next migration's rename.
  write_legacy(legacy, s);
  // Taking store.meta away makes the folder look unmigrated, so the migration runs again, this
  // time with project.olvet.bak from the first run already there.
  fs::remove(repo.root / ".olvet" / "store.meta");
  ASSERT_TRUE(migration::migrate_blob_to_shards(repo.root / ".olvet").value_or(false));
  EXPECT_FALSE(fs::exists(legacy));
}

// Each row expects one full message, and together they fix how refusals differ. Files of an
// unsupported version get advice to migrate or upgrade; damaged ones are called malformed and get
// the note about a backup.
TEST(LegacyStore, AgendaChecksumsGatesAndTheBootstrap) {
  TempRepo repo;
  const fs::path legacy = repo.root / ".olvet" / "project.olvet";
  const std::string p = legacy.string();
  types::ProjectStore s = legacy_store();
  // Written when the plan was called agenda.
  write_legacy(legacy, s, legacy_with([](LegacyFile& f) { f.agenda = true; }));
  auto agenda = migration::load_project_store_from_path(legacy);
  ASSERT_TRUE(agenda.ok()) << agenda.message();
  // Equal plans show that the older table name is read as the plan. That the load succeeded at all
  // means the checksum was held against the text with the older name.
  EXPECT_EQ(agenda->plan, s.plan);
  const std::string no_backup = " (no backup available; the store cannot be recovered automatically)";
  struct Case {
    const char* name;
    LegacyFile file;
    // These go into the snapshot's schema. The header copies the schema version unless the row
    // sets its own, so the schema 2 row is not caught as a mismatch.
    std::uint32_t schema, reader;
    std::string message;
  } cases[] = {
      {"format 0", legacy_with([](LegacyFile& f) { f.format_version = 0; }), 1, 1,
       "Project store " + p + " uses older format version 0. Run a store migration before loading it with this Olvet."},
      {"format 2", legacy_with([](LegacyFile& f) { f.format_version = 2; }), 1, 1,
       "Project store " + p + " uses format version 2, but this Olvet only supports up to 1. Upgrade Olvet to read this store."},
      {"reader 2", {}, 1, 2,
       "Project store " + p + " requires reader schema version 2, but this Olvet supports 1. Upgrade Olvet to read this store."},
      {"schema 2", {}, 2, 1,
       "Project store " + p + " uses schema version 2, but this Olvet supports up to 1. Upgrade Olvet or run a compatible migration tool."},
      {"magic", legacy_with([](LegacyFile& f) { f.magic = "olvet-store"; }), 1, 1, "Malformed project store " + p + ": invalid magic 'olvet-store'" + no_backup},
      {"mismatch before checksum", legacy_with([](LegacyFile& f) {
         // The header says 0 and the snapshot 1, and the checksum is the one that fails alone in
         // the next row. The mismatch text must win, so versions are compared before the checksum.
         f.header_schema_version = 0;
         f.checksum = "0000000000000000";
       }), 1, 1,
       "Malformed project store " + p + ": header/schema version mismatch" + no_backup},
      {"checksum", legacy_with([](LegacyFile& f) { f.checksum = "0000000000000000"; }), 1, 1, "Malformed project store " + p + ": snapshot checksum mismatch" + no_backup},
  };
  for (const Case& c : cases) {
    s.schema.schema_version = c.schema;
    s.schema.min_supported_reader_version = c.reader;
    write_legacy(legacy, s, c.file);
    auto r = migration::load_project_store_from_path(legacy);
    EXPECT_EQ(r.ok() ? "" : r.message(), c.message) << c.name;
  }
  // Schema 0 is bootstrapped once, in memory; the migration writes that schema.
  s.schema.schema_version = 0;
  // Clears what the bootstrap is expected to fill in, so that migrated_from and the single history
  // entry below can only come from it.
  s.schema.min_supported_reader_version = 0;
  s.schema.migrated_from.reset();
  s.schema.migration_history.clear();
  write_legacy(legacy, s);
  auto boot = container::load(repo.root);
  ASSERT_TRUE(boot.ok()) << boot.message();
  EXPECT_EQ(boot->schema.schema_version, 1u);
  EXPECT_EQ(boot->schema.min_supported_reader_version, 1u);
  EXPECT_EQ(boot->schema.migrated_from, "schema-v0");
  ASSERT_EQ(boot->schema.migration_history.size(), 1u);
  EXPECT_EQ(boot->schema.migration_history[0].tool_version, "0.8.0");
  EXPECT_EQ(boot->schema.migration_history[0].notes, "Bootstrap migration into explicit reader-versioned schema.");
  EXPECT_EQ(shard::read_shard<shard::StoreMeta>(repo.root / ".olvet" / "store.meta").value().schema, boot->schema);
}

TEST(LegacyStore, ReaderFailuresGiveTheirPlaceInTheText) {
  TempRepo repo;
  const fs::path legacy = repo.root / ".olvet" / "project.olvet";
  const std::string head = "[header]\nmagic = \"olvet-project-store\"\n";
  const std::string rest = "schema_version = 1\nsnapshot_checksum = \"0000000000000000\"\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {head + "format_version = \"one\"\n" + rest,
       "invalid type: string \"one\", expected u32 for key `header.format_version` at line 3, column 18"},
      {head + "format_version = 1\n" + rest + "\n[snapshot.schema]\nstore_kind = \"x\"\n",
       "missing field `schema_version` for key `snapshot.schema` at line 7, column 1"},
      {"header = [\"olvet-project-store\", 1]\n",
       "invalid length 2, expected struct StoreFileHeader with 4 elements for key `header` at line 1, column 10"},
      {head + "format_version = 1\n" + rest + "\n[snapshot]\nextra = 1\n", "missing field `schema` for key `snapshot` at line 7, column 1"},
      // The document itself begins at its first line.
      {"\n" + head + "format_version = 1\n" + rest, "missing field `snapshot` at line 1, column 1"},
  };
  fs::create_directories(legacy.parent_path());
  for (const Case& c : cases) {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(legacy, shard::compress(c.text).value()).ok());
    auto r = migration::load_project_store_from_path(legacy);
    // These messages end with the position and carry no backup note, unlike those for a wrong
    // magic or checksum.
    EXPECT_EQ(r.ok() ? "" : r.message(), "Malformed project store " + legacy.string() + ": " + c.message) << c.text;
  }
}

TEST(LegacyStore, DecompressionFailuresNameTheBackupWhenThereIsOne) {
  TempRepo repo;
  const fs::path legacy = repo.root / ".olvet" / "project.olvet";
  repo.write(".olvet/project.olvet", "not zstd");
  const std::string p = legacy.string();
  auto r = migration::load_project_store_from_path(legacy);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.message().starts_with("Failed to decompress project store " + p + ": ")) << r.message();
  EXPECT_TRUE(r.message().ends_with(" (no backup available; the store cannot be recovered automatically)"));
  // The content is not a store, yet the advice changes: the message depends on the file being
  // there, not on what is in it.
  repo.write(".olvet/project.olvet.bak", "old");
  EXPECT_TRUE(migration::load_project_store_from_path(legacy).message().ends_with(
      " (backup: " + p + ".bak; copy it over " + p + " to recover)"));
  // Nothing changed on disk, and the load reports the same failure.
  EXPECT_EQ(container::load(repo.root).message(), migration::load_project_store_from_path(legacy).message());
  EXPECT_FALSE(fs::exists(repo.root / ".olvet" / "store.meta"));
  // The whole-store bound.
  EXPECT_FALSE(migration::load_project_store_from_path(legacy, 4).ok());
}
