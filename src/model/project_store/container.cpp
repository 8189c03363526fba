/*
 * Resolves a repository path to its `.olvet` directory and moves a whole store between that
 * directory and memory. Loading reads the sharded form, migrating a legacy single file first, and
 * then reconciles labels and tests invariants, while the read-only path parses a legacy file
 * without migrating it. Each saving form refuses a store with unreadable records before it reaches
 * the one shared write, which takes either a baseline to compare with or null for a full rewrite.
 * The change builders at the end touch no disk: they return closures that edit a loaded store, and
 * update_raw loads, runs the closure and saves.
 */
#include "src/model/project_store/container.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/migration.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/store_index.hpp"

namespace olvet::model::project_store::container {

namespace fs = std::filesystem;
using types::ProjectStore;

namespace {

// Tests that the path can be reached, not that its content can be read: stat follows symbolic
// links, so a dangling link counts as absent, and a directory counts as present.
bool metadata_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string no_store_message(const fs::path& store_dir) {
  return fmt::format("Failed to read project store: no store found under {}", store_dir.string());
}

// The sharded store, migrating a legacy file first; `read` is the sharded reader.
template <class Read>
base::Result<ProjectStore> load_with(const fs::path& store_dir, Read read) {
  // Shards win over a legacy file lying beside them. Otherwise the migration has to succeed before
  // `read` runs, because `read` knows only the sharded form; loading a legacy store therefore
  // writes to disk.
  if (!shard::shards_present(store_dir)) {
    if (!metadata_readable(store_dir / "project.olvet")) return base::error(no_store_message(store_dir));
    auto migrated = migration::migrate_blob_to_shards(store_dir);
    if (!migrated) return migrated.error();
  }
  return read(store_dir);
}

base::Result<ProjectStore> checked(base::Result<ProjectStore> store, const fs::path& store_dir) {
  if (!store) return store;
  // Labels are reconciled first so that the invariants are tested on the form the caller receives.
  // The reconciling happens in memory only.
  store->labels.reconcile_canonical();
  if (auto s = shard::validate_store_invariants(*store, store_dir); !s) return s.error();
  return store;
}

// The checks and the locked write shared by every saving form.
base::Status write_checked(const fs::path& store_dir, const ProjectStore* baseline, const ProjectStore& next) {
  // Validated before the directory is made, so a rejected store leaves no empty `.olvet` behind. A
  // directory that already exists is no error for create_directories.
  if (auto s = shard::validate_write_invariants(next, store_dir); !s) return s;
  std::error_code ec;
  fs::create_directories(store_dir, ec);
  if (ec) return base::error(fmt::format("Failed to create {}: {}", store_dir.string(), ec.message()));
  return shard::write_sharded_store(store_dir, baseline, next);
}

}  // namespace

fs::path store_dir_for(const fs::path& repo) { return git_remote::runtime::canonical_workspace_root(repo) / ".olvet"; }

base::Result<ProjectStore> load(const fs::path& repo) {
  const fs::path dir = store_dir_for(repo);
  return checked(load_with(dir, shard::load_from_shards), dir);
}

// Skips checked(): labels come back unreconciled and the store invariants untested.
base::Result<ProjectStore> load_meta(const fs::path& repo) { return load_with(store_dir_for(repo), shard::load_meta_only); }

// Takes no lock itself; load_read_only calls it with the snapshot lock held. A legacy file is
// parsed straight into memory, and the directory stays as it was.
base::Result<ProjectStore> load_read_only_unlocked(const fs::path& repo, const fs::path& store_dir) {
  if (shard::shards_present(store_dir)) return checked(shard::load_from_shards(store_dir), store_dir);
  const fs::path legacy = migration::project_store_path(repo);
  if (!metadata_readable(legacy)) return base::error(no_store_message(store_dir));
  return checked(migration::load_project_store_from_path(legacy), store_dir);
}

base::Result<ProjectStore> load_read_only(const fs::path& repo) {
  const fs::path dir = store_dir_for(repo);
  // Without any store, taking the lock would create the directory for nothing.
  if (!store_exists(repo)) return base::error(no_store_message(dir));
  // Presence is tested again under the lock, since another process may have acted after
  // store_exists: a legacy store migrated in between is then read from its shards.
  return io::with_store_snapshot_lock(dir, [&]() { return load_read_only_unlocked(repo, dir); });
}

bool store_exists(const fs::path& repo) {
  const fs::path dir = store_dir_for(repo);
  return shard::shards_present(dir) || metadata_readable(dir / "project.olvet");
}

base::Status save_raw(const ProjectStore& store, const fs::path& repo) {
  // A record file that did not read has no record in the store, so a full write could remove it as
  // unaccounted for.
  if (auto s = shard::refuse_quarantined_write(store); !s) return s;
  return write_checked(store_dir_for(repo), nullptr, store);
}

base::Status save_changes_raw(const fs::path& repo, const ProjectStore& baseline, const ProjectStore& next,
                              const std::vector<types::QuarantinedRecord>* known_unreadable) {
  // The store as it is now must read whole: its meta, and every record file (the
  // write itself compares each record it changes with the file).
  const fs::path dir = store_dir_for(repo);
  // Loaded only for the readability test below and never written back. A meta-only load carries no
  // records, so its quarantine list is filled in by hand from one of two sources.
  auto fresh = load_with(dir, shard::load_meta_only);
  if (!fresh) return fresh.error();
  if (known_unreadable != nullptr) {
    fresh->quarantined_records = *known_unreadable;
  } else {
    // The issue index answers for the issue files when it stands for the working store.
    const auto issues = store_index::unreadable_issue_records(dir);
    // Null tells the scan that the index gave no answer for the issue files.
    auto unreadable = shard::unreadable_records(dir, issues ? &*issues : nullptr);
    if (!unreadable) return unreadable.error();
    fresh->quarantined_records = std::move(*unreadable);
  }
  if (auto s = shard::refuse_quarantined_write(*fresh); !s) return s;
  // The difference is taken from the caller's baseline, not the fresh load, so only what the
  // caller changed counts as a change.
  return write_checked(dir, &baseline, next);
}

base::Status update_raw(const fs::path& repo, const StoreChange& change) {
  auto loaded = load(repo);
  if (!loaded) return loaded.error();
  if (auto s = shard::refuse_quarantined_write(*loaded); !s) return s;
  // The copy must come before the change runs, because the change edits `*loaded` in place; taken
  // later, it would equal the result and no difference would be found.
  const ProjectStore baseline = *loaded;
  if (auto s = change(*loaded); !s) return s;
  return write_checked(store_dir_for(repo), &baseline, *loaded);
}

base::Result<bool> migrate_to_v3_raw(const fs::path& repo) {
  auto loaded = load(repo);
  if (!loaded) return loaded.error();
  if (auto s = shard::refuse_quarantined_write(*loaded); !s) return s.error();
  // Version 2 goes on to become 3; version 3 or 4 returns false with nothing rewritten. Unreadable
  // records are an error even for a store already at 3.
  if (loaded->schema.wire_format_version > 2) return false;
  loaded->schema.wire_format_version = 3;
  // A null baseline asks for the full rewrite, so the new format does not reach just the changed
  // records.
  if (auto s = write_checked(store_dir_for(repo), nullptr, *loaded); !s) return s.error();
  return true;
}

// ----- changes ------------------------------------------------------------------------

StoreChange set_charter_change(std::optional<std::string> purpose, std::optional<std::string> audience,
                               std::optional<std::string> success, std::optional<std::string> non_goals) {
  // Captures the texts by value, so the closure may outlive the arguments. The test for an
  // existing charter runs on the store as just loaded, not when the change is built.
  return [=](ProjectStore& store) -> base::Status {
    if (store.charter) {
      return base::error("a charter already exists for this project; use `olvet charter edit` to change it");
    }
    auto charter = types::build_charter(purpose.value_or(""), audience.value_or(""), success.value_or(""),
                                        non_goals.value_or(""), model_time::current_recorded_at());
    if (!charter) return charter.error();
    store.charter = std::move(*charter);
    return base::ok();
  };
}

StoreChange edit_charter_change(std::optional<std::string> purpose, std::optional<std::string> audience,
                                std::optional<std::string> success, std::optional<std::string> non_goals) {
  return [=](ProjectStore& store) -> base::Status {
    if (!store.charter) return base::error("no charter to edit; create one with `olvet charter set`");
    const types::Charter& old = *store.charter;
    // An absent text keeps the old one, but a given empty text is passed on as empty: with purpose
    // "A" stored, nullopt yields "A" and "" yields "".
    auto charter = types::build_charter(purpose.value_or(old.purpose), audience.value_or(old.audience),
                                        success.value_or(old.success), non_goals.value_or(old.non_goals),
                                        model_time::current_recorded_at());
    if (!charter) return charter.error();
    // build_charter was given the current time, so the original creation time is put back. `old`
    // refers into store.charter and must be read before the assignment below replaces it.
    charter->created_at = old.created_at;
    store.charter = std::move(*charter);
    return base::ok();
  };
}

StoreChange record_home_hero_activity_signal_change(hero_activity_types::HomeHeroActivitySignalRecord signal,
                                                    std::string now,
                                                    std::optional<hero_activity_types::HomeHeroActivityOutcome>& outcome) {
  // `outcome` is captured by reference and must outlive the closure. It is filled before
  // update_raw writes, so a filled outcome does not prove that the save succeeded.
  return [signal = std::move(signal), now = std::move(now), &outcome](ProjectStore& store) -> base::Status {
    using Signal = hero_activity_types::HomeHeroActivitySignalRecord;
    auto& signals = store.home_hero_activity.entries;
    const auto now_at = base::datetime::parse_rfc3339(base::unicode::trim_view(now));
    auto instant = [](const base::datetime::DateTime& d) { return std::pair(d.unix_seconds, d.nanos); };
    const std::size_t before = signals.size();
    std::erase_if(signals, [&](const Signal& s) {
      const auto expires = base::datetime::parse_rfc3339(base::unicode::trim_view(s.expires_at));
      // An expiry equal to now counts as expired: with now at (100, 0), a signal ending at (100,
      // 0) goes and one at (100, 1) stays. If `now` does not parse, every stored signal goes.
      return !expires || !now_at || instant(*expires) <= instant(*now_at);
    });
    // Counted before the replacement below, to keep the two apart. Of 5 signals with 2 expired and
    // 1 live one of the same operation, expired is 2, replaced is true and 3 remain after the
    // append. An expired signal of the same operation counts only as expired.
    const std::size_t expired = before - signals.size();
    const bool replaced =
        std::erase_if(signals, [&](const Signal& s) { return s.operation_id == signal.operation_id; }) != 0;
    // Added after the pruning, so the new signal's own expiry is not tested in this run.
    signals.push_back(signal);
    std::stable_sort(signals.begin(), signals.end(), [](const Signal& a, const Signal& b) {
      if (a.recorded_at != b.recorded_at) return a.recorded_at < b.recorded_at;
      return a.operation_id < b.operation_id;
    });
    outcome = hero_activity_types::HomeHeroActivityOutcome{signal, signals, replaced, expired, "active"};
    return base::ok();
  };
}

}  // namespace olvet::model::project_store::container
