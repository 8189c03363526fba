// The Workspace on real repositories: where it loads from, what a save writes, and the
// ownership compare-and-set.
#include "src/model/workspace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "bench/common/realistic_issue.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner_embed.hpp"
#include "tests/src/model/workspace_fixture.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace types = olvet::model::project_store::types;
using git_test::GitRepo;
using olvet::model::workspace::missing_store_guidance;
using olvet::model::workspace::Workspace;

using workspace_test::demo_store;
using workspace_test::inode_of;
using workspace_test::issue_file;

TEST(Workspace, LoadsTheCanonicalRootsStoreFromASubFolderAndLinkedWorktree) {
  GitRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  fs::create_directories(repo.root / "sub");
  auto ws = Workspace::load(repo.root / "sub");
  ASSERT_TRUE(ws.ok()) << ws.message();
  EXPECT_EQ(ws->root, repo.root);
  EXPECT_EQ(ws->issues.size(), 2u);
  // The baseline is the data as loaded. A save finds its changes by comparing with it, so right
  // after a load the two must be equal.
  EXPECT_EQ(ws->baseline, ws->data());

  // load_meta finds the same root but leaves the issue list empty, although the store holds two
  // issues.
  auto meta = Workspace::load_meta(repo.root);
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->issues.empty());
  EXPECT_EQ(meta->root, repo.root);
}

TEST(Workspace, MissingStoreGuidanceForms) {
  morvex_test::TempRepo plain;  // no git
  EXPECT_EQ(missing_store_guidance(plain.root),
            "No canonical store found at " + (plain.root / ".olvet").string() +
                ". Initialize with `olvet init` and input issues through the CLI.");
  EXPECT_EQ(Workspace::load(plain.root).message(), missing_store_guidance(plain.root));

  GitRepo repo;
  repo.write(".mcp.json", R"({"mcpServers": {"olvet": {}}})");
  // An .mcp.json that names olvet is not enough to call the repository configured; the "already"
  // wording appears once AGENTS.md is there too.
  EXPECT_EQ(missing_store_guidance(repo.root).find("already"), std::string::npos) << "no AGENTS.md or CLAUDE.md";
  repo.write("AGENTS.md", "Use Olvet.\n");
  const std::string first = "No canonical store found at " + (repo.root / ".olvet").string() + ".";
  EXPECT_EQ(missing_store_guidance(repo.root),
            first + " This repository is already Olvet-configured but its store is not initialized. Expected store "
                    "path: " + (repo.root / ".olvet").string() + ". Run `olvet init`.");
  // The folder svc was never created, so the advice starts with mkdir -p and passes the folder
  // with --path. For the repository root above, a bare `olvet init` is enough.
  const fs::path sub = repo.root / "svc";
  EXPECT_NE(missing_store_guidance(sub).find("Run `mkdir -p \"" + sub.string() + "\" && olvet init --path \"" +
                                             sub.string() + "\"`."),
            std::string::npos);
  // Inside double quotes a shell would still run $(touch x), so a path like this is put in single
  // quotes. Its own single quote becomes '\'', which closes the quotes, adds an escaped quote and
  // opens them again.
  const fs::path hostile = repo.root / "a$(touch x)'b";
  EXPECT_NE(missing_store_guidance(hostile).find("mkdir -p '" + repo.root.string() + "/a$(touch x)'\\''b'"),
            std::string::npos)
      << missing_store_guidance(hostile);
}

TEST(Workspace, SavesWriteOnlyWhatChanged) {
  GitRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(3), repo.root).ok());
  auto ws = Workspace::load(repo.root).value();
  // Inodes show a write even where the new bytes would equal the old ones, which a comparison of
  // contents would miss.
  const ino_t one = inode_of(issue_file(repo.root, "ISS-01"));
  const ino_t meta = inode_of(repo.root / ".olvet/store.meta");
  ASSERT_TRUE(ws.save().ok());
  EXPECT_EQ(inode_of(issue_file(repo.root, "ISS-01")), one) << "an unchanged save writes nothing";
  EXPECT_EQ(inode_of(repo.root / ".olvet/store.meta"), meta);

  // Another writer changes ISS-03 meanwhile; our title change of ISS-02 leaves it alone.
  auto other = Workspace::load(repo.root).value();
  other.issues[2].title = "Theirs";
  ASSERT_TRUE(other.save().ok());
  ws.issues[1].title = "Ours";
  // Taken after the other writer's save and just before ours, so a new inode of ISS-02 can come
  // from our save alone.
  const ino_t two = inode_of(issue_file(repo.root, "ISS-02"));
  ASSERT_TRUE(ws.save().ok());
  EXPECT_EQ(inode_of(issue_file(repo.root, "ISS-01")), one);
  EXPECT_NE(inode_of(issue_file(repo.root, "ISS-02")), two);
  auto fresh = Workspace::load(repo.root).value();
  EXPECT_EQ(fresh.issues[1].title, "Ours");
  EXPECT_EQ(fresh.issues[2].title, "Theirs");
  // A save that succeeds moves the baseline to what the workspace now holds, so the next save
  // starts from no changes.
  EXPECT_EQ(ws.baseline, ws.data());
}

// Inode of every record file and store.meta: an atomic write gives a file a new inode.
std::map<std::string, ino_t> store_file_inodes(const fs::path& root) {
  std::map<std::string, ino_t> out;
  for (const auto& entry : fs::recursive_directory_iterator(root / ".olvet")) {
    const std::string name = entry.path().filename().string();
    // Counts record files and store.meta and skips the rest below .olvet, such as lock or local
    // files, which may change without any record being written.
    if (!entry.is_regular_file() || (entry.path().extension() != ".rec" && name != "store.meta")) continue;
    out[fs::relative(entry.path(), root / ".olvet").string()] = inode_of(entry.path());
  }
  return out;
}

TEST(Workspace, OneChangedTitleOfARealisticStoreWritesOnlyThatRecord) {
  // Records with every kind of content: links to a linked project, comments, ownership.
  GitRepo repo;
  auto store = bench_common::make_realistic_project();
  // The generated ids follow i from 0, so index 5 is ISS-05. In the demo store ids start at 1, and
  // index 0 is ISS-01.
  for (int i = 0; i < 30; ++i) store.issues.entries.push_back(bench_common::make_store_issue(store, i));
  ASSERT_TRUE(container::save_raw(store, repo.root).ok());
  auto ws = Workspace::load(repo.root).value();
  const auto before = store_file_inodes(repo.root);
  const auto generation = container::load(repo.root).value().metadata.generation;
  // 30 issue records and store.meta make 31 files, so the realistic project brings no record files
  // of its own.
  ASSERT_EQ(before.size(), 31u);

  ws.issues[5].title = "A new title";
  ASSERT_TRUE(ws.save().ok());
  const auto after = store_file_inodes(repo.root);
  std::vector<std::string> written;
  for (const auto& [file, inode] : after) {
    // at() throws for a file that was not there before, so a record added by the save fails the
    // test as well as one rewritten without need.
    if (before.at(file) != inode) written.push_back(file);
  }
  const std::string record = fs::relative(issue_file(repo.root, "ISS-05"), repo.root / ".olvet").string();
  // A save may or may not move the store's generation. store.meta is expected among the written
  // files just when it did, so the test holds in both cases.
  const bool meta_moved = container::load(repo.root).value().metadata.generation != generation;
  std::vector<std::string> expected{record};
  if (meta_moved) expected.insert(expected.begin(), "store.meta");
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(container::load(repo.root).value().issues.entries.at(5).title, "A new title");
}

TEST(Workspace, RecordsTheMappingRewritesStillSaveAndAnotherWritersChangeIsRefused) {
  // Stored sort orders that differ from the loaded list positions, and a decision with
  // blank sections (loaded as placeholders): neither is a change by another writer.
  GitRepo repo;
  auto store = bench_common::make_realistic_project();
  for (int i = 0; i < 12; ++i) store.issues.entries.push_back(bench_common::make_store_issue(store, i));
  for (std::size_t i = 0; i < store.issues.entries.size(); ++i) {
    // The orders run backwards: entry 0 gets 100 and entry 11 gets 89, so none of them equals its
    // position in the list.
    store.issues.entries[i].sort_order = static_cast<std::uint32_t>(100 - i);
  }
  olvet::model::project_store::decision_types::DecisionRecord blank;
  blank.decision_id = "DEC-01";
  blank.title = "Blank sections";
  blank.recorded_at = "2026-01-01T00:00:00Z";
  store.decisions.entries.push_back(blank);
  ASSERT_TRUE(container::save_raw(store, repo.root).ok());
  // Missing timestamps filled now, not by the embedding worker's load while we save.
  ASSERT_TRUE(Workspace::load_with_recorded_timestamps(repo.root).ok());

  auto ws = Workspace::load(repo.root).value();
  ws.issues[3].title = "Changed once";
  ws.decisions[0].title = "Renamed decision";
  auto saved = ws.save();
  ASSERT_TRUE(saved.ok()) << saved.message();
  ws.issues[3].title = "Changed twice";
  // The first save wrote the record in its mapped form, which differs from the bytes loaded at the
  // start. The second save must know that form as its own, or it would refuse its own earlier
  // write.
  ASSERT_TRUE(ws.save().ok()) << "the record this process wrote saves again";
  auto fresh = Workspace::load(repo.root).value();
  fresh.decisions[0].title = "Renamed again";
  saved = fresh.save();
  ASSERT_TRUE(saved.ok()) << saved.message();

  auto other = Workspace::load(repo.root).value();
  other.issues[7].title = "The other writer's title";
  saved = other.save();
  ASSERT_TRUE(saved.ok()) << saved.message();
  // ws last saw issue 7 before the other writer's save, and both now change its title. The save is
  // refused as a whole instead of overwriting the newer title.
  ws.issues[7].title = "Ours";
  saved = ws.save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.message().find("stale store write"), std::string::npos) << saved.message();
  const auto loaded = Workspace::load(repo.root).value();
  EXPECT_EQ(loaded.issues[7].title, "The other writer's title");
  EXPECT_EQ(loaded.issues[3].title, "Changed twice");
  EXPECT_EQ(loaded.decisions[0].title, "Renamed again");
}

TEST(Workspace, AFailedSaveKeepsTheBaseline) {
  GitRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  auto ws = Workspace::load(repo.root).value();
  const auto before = ws.baseline;
  ws.issues.push_back(ws.issues[0]);  // a duplicate id is refused by the store
  ws.issues.back().title = "copy";
  EXPECT_FALSE(ws.save().ok());
  // Had the baseline moved with the failed save, the added issue would count as saved already and
  // the retry below would leave it out.
  EXPECT_EQ(ws.baseline, before);
  // A free id is all the retry needs: the two demo issues and this copy make the 3 that are loaded
  // back.
  ws.issues.back().id = "ISS-09";
  ASSERT_TRUE(ws.save().ok()) << "the same change saves once the cause is gone";
  EXPECT_EQ(Workspace::load(repo.root).value().issues.size(), 3u);

  morvex_test::TempRepo nowhere;
  // This workspace was never loaded, it just has a root, so the missing store is found by the save
  // itself, with wording of its own.
  Workspace empty;
  empty.root = nowhere.root;
  EXPECT_EQ(empty.save().message(), "No canonical store found at " + (nowhere.root / ".olvet").string() +
                                        ". Initialize with `olvet init` before saving issues.");
}

// A report's load is the whole load with its times filled, holds no baseline, and is
// never saved: a save of it would take every record for new.
TEST(Workspace, ALoadToReadShowsTheWholeLoadAndIsNeverSaved) {
  GitRepo repo;
  // The helper returns the inode of the ISS-02 record, the one without a recorded time. The end of
  // the test compares it to show that neither load wrote the filled time back.
  const ino_t before = workspace_test::save_with_iss02_unstamped(repo.root, 3);
  ASSERT_NE(before, 0u);
  auto whole = Workspace::load_with_recorded_timestamps(repo.root);
  auto read = Workspace::load_to_read(repo.root);
  ASSERT_TRUE(whole.ok()) << whole.message();
  ASSERT_TRUE(read.ok()) << read.message();
  ASSERT_TRUE(read->issues[1].recorded_at.has_value()) << "filled in memory";
  read->issues[1].recorded_at = whole->issues[1].recorded_at;  // the time of each load
  EXPECT_EQ(read->data(), whole->data());
  EXPECT_EQ(read->baseline, olvet::model::workspace::workspace_store::WorkspaceData{});
  read->issues[0].title = "Changed";
  // The refusal must come before anything reaches the disk, so the title of ISS-01 is read back
  // afterwards.
  EXPECT_FALSE(read->save().ok());
  EXPECT_EQ(Workspace::load(repo.root).value().issues[0].title, whole->issues[0].title);
  EXPECT_EQ(inode_of(issue_file(repo.root, "ISS-02")), before) << "a read writes no record";
}

TEST(Workspace, RecordedTimestampsAreFilledInMemoryAndWrittenByTheNextSave) {
  GitRepo repo;
  auto store = demo_store();
  store.issues.entries[0].recorded_at.reset();
  ASSERT_TRUE(container::save_raw(store, repo.root).ok());
  const ino_t before = inode_of(issue_file(repo.root, "ISS-01"));
  auto ws = Workspace::load_with_recorded_timestamps(repo.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  EXPECT_TRUE(ws->issues[0].recorded_at.has_value());
  EXPECT_EQ(inode_of(issue_file(repo.root, "ISS-01")), before) << "a read writes no record";
  // Memory has the time and the disk does not, so the filled value is a pending difference that
  // the next save picks up.
  EXPECT_FALSE(container::load(repo.root).value().issues.entries[0].recorded_at.has_value());
  // The edit is on ISS-02, yet the save below also writes ISS-01, because its filled time differs
  // from the baseline too.
  ws->issues[1].title = "A change of another issue";
  ASSERT_TRUE(ws->save().ok());
  EXPECT_EQ(container::load(repo.root).value().issues.entries[0].recorded_at, ws->issues[0].recorded_at)
      << "the save writes what the load filled";
  const ino_t one = inode_of(issue_file(repo.root, "ISS-01"));
  // ISS-01 has its time on disk by now, so this load has nothing to fill for it and the record
  // keeps its inode.
  ASSERT_TRUE(Workspace::load_with_recorded_timestamps(repo.root).ok());
  EXPECT_EQ(inode_of(issue_file(repo.root, "ISS-01")), one);
}

TEST(Workspace, AWorkspaceKeptInAProcessSavesTwiceWhileAnotherWriterFillsTimestamps) {
  GitRepo repo;
  auto store = demo_store(3);
  for (auto& issue : store.issues.entries) {
    issue.recorded_at.reset();
    issue.started_at.reset();
  }
  ASSERT_TRUE(container::save_raw(store, repo.root).ok());
  auto ws = Workspace::load(repo.root).value();

  ws.issues[0].title = "First save";
  auto saved = ws.save();
  ASSERT_TRUE(saved.ok()) << saved.message();
  // The save gave the worker its embedding task; another writer's save then writes the
  // timestamps its load filled.
  ASSERT_TRUE(olvet::model::store_owner::wait_for_embed_tasks(std::chrono::seconds(60)));
  auto filler = Workspace::load_with_recorded_timestamps(repo.root);
  ASSERT_TRUE(filler.ok()) << filler.message();
  // filler edits nothing itself. The times its load filled are the whole difference, and saving
  // them changes the records behind the back of ws, which still holds them without times.
  ASSERT_TRUE(filler->save().ok());
  const auto filled = container::load(repo.root).value();
  ASSERT_TRUE(filled.issues.entries[0].recorded_at.has_value());

  // On disk these records differ from what ws last saw by their timestamps alone. Such a
  // difference must not count as a stale write, and the times on disk must survive the save.
  ws.issues[0].title = "Second save";
  ws.issues[1].title = "Another record";
  saved = ws.save();
  ASSERT_TRUE(saved.ok()) << saved.message();
  // Saving the same record once more shows that the second save left ws in step with what it
  // wrote, filled times included.
  ws.issues[0].title = "Third save";
  saved = ws.save();
  ASSERT_TRUE(saved.ok()) << saved.message();

  const auto on_disk = container::load(repo.root).value();
  EXPECT_EQ(on_disk.issues.entries[0].title, "Third save");
  EXPECT_EQ(on_disk.issues.entries[1].title, "Another record");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(on_disk.issues.entries[i].recorded_at, filled.issues.entries[i].recorded_at) << "the fill is kept";
    EXPECT_EQ(on_disk.issues.entries[i].started_at, filled.issues.entries[i].started_at);
  }

  // A change of more than the timestamps is still another writer's change.
  auto other = Workspace::load(repo.root).value();
  other.issues[2].title = "The other writer's";
  ASSERT_TRUE(other.save().ok());
  // ISS-03 now differs from what ws last saw in its title and not just its times, so the tolerance
  // for filled timestamps no longer applies.
  ws.issues[2].title = "Ours";
  saved = ws.save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.message().find("stale store write"), std::string::npos) << saved.message();
}

TEST(Workspace, SnapshotRefusesQuarantinedRecords) {
  GitRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(3), repo.root).ok());
  // Each stream is a temporary that closes at the end of its statement, so "bad" is on disk before
  // the snapshot reads the store.
  for (const char* id : {"ISS-01", "ISS-02"}) std::ofstream(issue_file(repo.root, id), std::ios::trunc) << "bad";
  // ISS-03 is still readable, but a snapshot with two of three issues would look complete, so the
  // call fails as a whole and names both files.
  auto snapshot = Workspace::load_read_only_snapshot(repo.root);
  ASSERT_FALSE(snapshot.ok());
  EXPECT_EQ(snapshot.message(),
            "Export stopped because 2 project record(s) could not be read: records/issues/ISS-01.rec, "
            "records/issues/ISS-02.rec. Repair the store before exporting so no data is silently omitted.");
}

TEST(Workspace, OwnershipChangesAreCheckedRecordByRecord) {
  GitRepo repo;  // no origin: the records are written and nothing is committed
  ASSERT_TRUE(container::save_raw(demo_store(3), repo.root).ok());
  auto ws = Workspace::load(repo.root).value();
  ws.issues[0].owner_id = "ann";
  ASSERT_TRUE(ws.save().ok());
  EXPECT_EQ(container::load(repo.root).value().issues.entries[0].owner_id, "ann");

  auto ours = Workspace::load(repo.root).value();
  auto theirs = Workspace::load(repo.root).value();
  // The other writer leaves the owner alone and changes just the title. That is enough to refuse
  // our owner change, because the check covers the whole record: the message reports that ann
  // still owns it at epoch 0.
  theirs.issues[0].title = "moved on";
  theirs.issues.erase(theirs.issues.begin() + 1);
  ASSERT_TRUE(theirs.save().ok());
  // A change of owner raises the epoch by one here, from the loaded 0 to 1, and neither value may
  // reach the disk when the save is refused.
  ours.issues[0].owner_id = "bob";
  ours.issues[0].ownership_epoch = 1;
  EXPECT_EQ(ours.save().message(),
            "the ownership of ISS-01 was not changed: the issue changed in the store while this command ran (another "
            "change to ISS-01 was saved meanwhile; it is still owned by \"ann\" (ownership epoch 0)). Nothing was saved; "
            "see the issue as it is now with `olvet show ISS-01`, then run the command again.");
  EXPECT_EQ(container::load(repo.root).value().issues.entries[0].owner_id, "ann");

  // Both are loaded before the deletion. ISS-02 is gone since the save above, so the list is
  // ISS-01 and ISS-03, and index 1 means ISS-03 in both.
  auto again = Workspace::load(repo.root).value();
  auto deleter = Workspace::load(repo.root).value();
  deleter.issues.erase(deleter.issues.begin() + 1);  // ISS-03
  ASSERT_TRUE(deleter.save().ok());
  // Giving an owner to a record that was deleted meanwhile must be refused; otherwise the save
  // would bring the deleted issue back.
  again.issues[1].owner_id = "cy";
  const std::string message = again.save().message();
  EXPECT_NE(message.find("the ownership of ISS-03 was not changed: the issue changed in the store while this command "
                         "ran (it was owned by nobody (ownership epoch 0) and is now no longer in the store)"),
            std::string::npos)
      << message;
}

}  // namespace
