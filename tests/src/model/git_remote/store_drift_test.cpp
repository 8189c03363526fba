/*
 * Tests how the working store under .olvet is compared with the commits on refs/olvet/store and
 * brought up to date from them. Three versions matter throughout: the tip of the ref, the files on
 * disk, and the base, a commit id in .olvet/cache/store-base that tells which commit those files
 * came from. A typical test commits one or more states through a Clone, rewrites the files, stamps
 * an older base and then classifies or materialises. A commit records itself as the base, so a
 * test that needs an older one must stamp it after its last commit. The first tests check the
 * decision for each path without any repository.
 */
#include "src/model/git_remote/store_drift.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_sharing_fixture.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace fs = std::filesystem;
namespace st = olvet::model::git_remote::store;
namespace dr = olvet::model::git_remote::store_drift;
using dr::StoreDrift;
using git_test::file_text;
using git_test::git;
using git_test::git_outcome;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using sharing_test::Clone;
using sharing_test::commit;
using sharing_test::Files;
using sharing_test::Origin;

namespace {

// Relative to .olvet, as put and drop take them. The plan, the warnings and Clone's write name the
// same files with .olvet/ in front.
constexpr std::string_view rec_a = "records/issues/ISS-1.rec";
constexpr std::string_view rec_b = "records/issues/ISS-2.rec";

// A failed classification is reported here and then read as NoStore, so a test that expects
// NoStore still fails.
dr::StoreDrift drift(const Clone& c) {
  auto d = dr::classify_store_drift_at(c.root);
  EXPECT_TRUE(d.ok()) << d.message();
  return d.ok() ? *d : StoreDrift::NoStore;
}

// Gives each path the mode of a plain file. The ids are mere labels such as b, t and w, as the
// plan only compares versions. The mode is part of a version: an equal id with another mode counts
// as a change.
dr::TreeVersions versions(std::initializer_list<std::pair<std::string, std::string>> entries) {
  dr::TreeVersions out;
  for (const auto& [path, id] : entries) out[path] = dr::PathVersion{0100644, id};
  return out;
}

}  // namespace

// ----- the three-way decision -------------------------------------------------------

TEST(StoreCheckoutPlan, EachPathIsDecidedFromBaseTipAndWorkingStore) {
  const sharing_test::PushLimit push_limit;
  // A base without a value means that no base is known, while an empty one means that the base
  // held no files. The difference shows when a file is missing here: with base b and tip t it was
  // deleted here and stays so, but with no base it is simply written.
  struct Row {
    const char* name;
    std::optional<dr::TreeVersions> base;
    dr::TreeVersions tip, working;
    std::vector<std::string> write, remove, kept;
  };
  const std::string p = ".olvet/records/issues/ISS-1.rec";
  // Each row gives base, tip and working store, then the expected write, remove and kept lists.
  // Versions b, t, b changed only on the tip, so the path is written; b, b, w changed only here,
  // so it appears in no list; b, t, w changed on both sides, so it is kept and warned about. When
  // both sides hold x there is nothing to decide.
  const std::vector<Row> rows = {
      {"untouched here, changed on the tip: taken", versions({{p, "b"}}), versions({{p, "t"}}), versions({{p, "b"}}), {p}, {}, {}},
      {"untouched here, deleted on the tip: removed", versions({{p, "b"}}), {}, versions({{p, "b"}}), {}, {p}, {}},
      {"new on the tip: written", versions({}), versions({{p, "t"}}), {}, {p}, {}, {}},
      {"edited here, tip as the base: kept quietly", versions({{p, "b"}}), versions({{p, "b"}}), versions({{p, "w"}}), {}, {}, {}},
      {"edited alike on both sides", versions({{p, "b"}}), versions({{p, "x"}}), versions({{p, "x"}}), {}, {}, {}},
      {"edited differently on both sides: kept with a warning", versions({{p, "b"}}), versions({{p, "t"}}), versions({{p, "w"}}), {}, {}, {p}},
      {"deleted here, edited on the tip: stays deleted", versions({{p, "b"}}), versions({{p, "t"}}), {}, {}, {}, {p}},
      {"created here only", versions({}), {}, versions({{p, "w"}}), {}, {}, {}},
      {"no base: missing here is written", std::nullopt, versions({{p, "t"}}), {}, {p}, {}, {}},
      {"no base: a differing file is kept", std::nullopt, versions({{p, "t"}}), versions({{p, "w"}}), {}, {}, {p}},
      {"no base: a file the tip lacks stays", std::nullopt, {}, versions({{p, "w"}}), {}, {}, {}},
      {"a mode change on the tip is taken", versions({{p, "b"}}), {{p, dr::PathVersion{0100755, "b"}}}, versions({{p, "b"}}), {p}, {}, {}},
  };
  for (const Row& row : rows) {
    const dr::CheckoutPlan plan = dr::plan_store_checkout(row.base, row.tip, row.working);
    EXPECT_EQ(plan.write, row.write) << row.name;
    EXPECT_EQ(plan.remove, row.remove) << row.name;
    EXPECT_EQ(plan.kept, row.kept) << row.name;
  }
}

TEST(StoreCheckoutPlan, OnlyPlainPathsBelowTheStoreAreWritable) {
  const sharing_test::PushLimit push_limit;
  // The name cache is reserved only directly below .olvet, so a record directory of that name is
  // accepted.
  for (const char* ok : {".olvet/store.meta", ".olvet/records/issues/ISS-1.rec", ".olvet/records/cache/x.rec",
                         ".olvet/durability-events.jsonl"}) {
    EXPECT_TRUE(dr::is_writable_store_path(ok)) << ok;
  }
  // Refused are paths outside the store, paths with an empty, dot or .git component, machine-local
  // directories, and names for local, lock, backup or temporary files. The .git check ignores case
  // because some file systems treat .GIT as the same directory.
  for (const char* bad : {"store.meta", ".olvet", "other/.olvet/x", ".olvet//x", ".olvet/./x", ".olvet/../x",
                          ".olvet/records/.git/config", ".olvet/records/.GIT/x", ".olvet/cache/store-base",
                          ".olvet/worktrees/a/b", ".olvet/target/x", ".olvet/window.local.toml",
                          ".olvet/records/x.local.jsonl", ".olvet/snapshot.lock", ".olvet/store.meta.bak",
                          ".olvet/records/issues/ISS-1.rec.tmp.77", ".olvet/.store.meta.tmp.77.1"}) {
    EXPECT_FALSE(dr::is_writable_store_path(bad)) << bad;
  }
}

// ----- drift classes ----------------------------------------------------------------

TEST(StoreDriftClasses, WorkingStoreAgainstTheRef) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put(std::string(rec_a), "a1");
  // A record on disk is not enough: without the ref there is nothing to compare it with.
  EXPECT_EQ(drift(c), StoreDrift::NoStore) << "no store ref";
  const std::string first = commit(c);
  ASSERT_EQ(first, "NoRemote");
  // Kept as the older commit that later steps use as a stale base and look for in the history.
  const std::string c1 = c.tip();
  EXPECT_EQ(drift(c), StoreDrift::InSync);
  c.put("window.local.toml", "w");
  c.put("cache/whatever", "x");
  EXPECT_EQ(drift(c), StoreDrift::InSync) << "machine-local files do not count";

  c.put(std::string(rec_a), "a2");
  EXPECT_EQ(drift(c), StoreDrift::Unsnapshotted) << "base equals the tip, a record edited";
  ASSERT_EQ(commit(c), "NoRemote");
  const std::string c2 = c.tip();

  // The base goes back to c1 while the ref stays at c2. With a1 on disk the files equal their
  // base, so only the tip has moved.
  st::stamp_store_base(c.root, c1);
  c.put(std::string(rec_a), "a1");
  EXPECT_EQ(drift(c), StoreDrift::Behind) << "base older than the tip";
  // Behind wins over Unsnapshotted when the tip has moved and there are edits here as well.
  c.put(std::string(rec_b), "edited meanwhile");
  EXPECT_EQ(drift(c), StoreDrift::Behind) << "base older than the tip, edits meanwhile";

  // Without a base the files are looked for among the older commits of the ref. The first commit
  // held only ISS-1 with a1, so ISS-2 has to go before the trees can match and give Behind. Text
  // that was never committed matches no commit and gives Unsnapshotted.
  fs::remove(st::store_base_path(c.root));
  c.drop(std::string(rec_b));
  c.put(std::string(rec_a), "a1");
  EXPECT_EQ(drift(c), StoreDrift::Behind) << "no base, the tree of an older commit";
  c.put(std::string(rec_a), "never committed");
  EXPECT_EQ(drift(c), StoreDrift::Unsnapshotted) << "no base, a tree found nowhere";
  c.write(".olvet/cache/store-base", "not a commit at all");
  EXPECT_EQ(drift(c), StoreDrift::Unsnapshotted) << "a garbage base counts as none";
  // Forty hex digits look like a commit id but name no object, so the history decides again, and
  // a1 is found in the first commit.
  c.write(".olvet/cache/store-base", std::string(40, 'a'));
  c.put(std::string(rec_a), "a1");
  EXPECT_EQ(drift(c), StoreDrift::Behind) << "a base naming a missing commit counts as none";

  fs::remove_all(c.root / ".olvet");
  EXPECT_EQ(drift(c), StoreDrift::NoStore) << "store ref but no .olvet";
  // This form looks for the repository from a start directory, here one that does not exist. A
  // start outside any repository is a normal NoStore, not an error.
  EXPECT_EQ(*dr::classify_store_drift(c.root / "sub" / "dir"), StoreDrift::NoStore);
  TempRepo outside;
  EXPECT_EQ(*dr::classify_store_drift(outside.root), StoreDrift::NoStore);
  (void)c2;
}

TEST(StoreDriftClasses, RemoteRelationOfTheLocalRef) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  // Classifies anew on each call, because the test moves the refs by hand between calls. The
  // relation is read from the local ref and the tracking ref, so no origin is needed.
  auto relation = [&] {
    auto seen = dr::remote_store_drift_observed(c.root);
    EXPECT_TRUE(seen.ok()) << seen.message();
    return seen->relation;
  };
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::NoRemoteTip);
  c.put(std::string(rec_a), "a1");
  commit(c);
  const std::string c1 = c.tip();
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::NoRemoteTip) << "a local ref alone";
  c.put(std::string(rec_a), "a2");
  commit(c);
  const std::string c2 = c.tip();
  git(c.root, {"update-ref", std::string(st::remote_tracking_store_ref), c2});
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::Equal);
  // The local ref is at c2, whose parent is c1, so it has one commit that the tracking ref lacks.
  // The next step swaps the two and turns Ahead into Behind.
  git(c.root, {"update-ref", std::string(st::remote_tracking_store_ref), c1});
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::Ahead);
  git(c.root, {"update-ref", std::string(st::store_ref), c1});
  git(c.root, {"update-ref", std::string(st::remote_tracking_store_ref), c2});
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::Behind);
  // Makes a second child of c1 with the same tree. Neither it nor c2 is an ancestor of the other,
  // which is what Diverged means, even though no file differs between side and c1.
  const std::string side = git(c.root, {"commit-tree", c1 + "^{tree}", "-p", c1, "-m", "side"});
  git(c.root, {"update-ref", std::string(st::store_ref), side});
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::Diverged);
  // With only the tracking ref left there is everything to fetch, so this counts as Behind and not
  // as a missing remote tip.
  git(c.root, {"update-ref", "-d", std::string(st::store_ref)});
  EXPECT_EQ(relation(), dr::RemoteStoreRelation::Behind) << "no local ref";
}

// ----- materialisation ------------------------------------------------------------------

TEST(StoreMaterialise, ThreeWayUpdateOfTheWorkingStore) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put_store({});
  c.put(std::string(rec_a), "a1");
  c.put(std::string(rec_b), "b1");
  c.put("records/issues/ISS-3.rec", "c1");
  c.put("store.meta", "m1");
  commit(c);
  // Taken before the tip moves on, to be stamped back below as the commit the local files started
  // from.
  const std::string base = c.tip();
  // The tip moves on: ISS-1 edited, ISS-2 deleted, ISS-3 edited, ISS-4 new.
  c.put(std::string(rec_a), "a2");
  c.drop(std::string(rec_b));
  c.put("records/issues/ISS-3.rec", "c2");
  c.put("records/issues/ISS-4.rec", "d1");
  commit(c);
  const std::string tip = c.tip();
  // The working store is back at the base, with local edits on top.
  c.put_store({{std::string(rec_a), "a1"}, {std::string(rec_b), "b1"}, {"records/issues/ISS-3.rec", "c-local"},
               {"store.meta", "m-local"}, {"records/issues/ISS-5.rec", "e-local"}});
  // Without this the base would be the tip, and old contents such as a1 would pass for local edits
  // and stay.
  st::stamp_store_base(c.root, base);

  testing::internal::CaptureStderr();
  auto done = dr::materialize_store_from_ref(c.root);
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done.ok()) << done.message();
  // Traced as base, tip and disk: ISS-1 is a1, a2, a1 and takes the tip; ISS-2 is unchanged here
  // and deleted on the tip, so it goes; ISS-3 is c1, c2, c-local and stays local; ISS-4 is new on
  // the tip and written. ISS-5 and store.meta changed only here and stay.
  const Files expected = {{std::string(rec_a), "a2"},
                          {"records/issues/ISS-3.rec", "c-local"},
                          {"records/issues/ISS-4.rec", "d1"},
                          {"records/issues/ISS-5.rec", "e-local"},
                          {"store.meta", "m-local"}};
  EXPECT_EQ(c.working(), expected);
  // The exact match also shows that ISS-5 and store.meta, changed on this side alone, cause no
  // warning.
  EXPECT_EQ(warnings, "Warning: kept the un-snapshotted local version of .olvet/records/issues/ISS-3.rec; the version "
                      "on refs/olvet/store at " + tip + " stays in its history\n");
  // The base moves to the tip although ISS-3 kept its local text. From now on that text is an
  // ordinary edit on top of the tip.
  EXPECT_EQ(st::read_store_base(c.root), tip);
  EXPECT_EQ(drift(c), StoreDrift::Unsnapshotted) << "the kept edits go out with the next commit";
  ASSERT_EQ(commit(c), "NoRemote");
  EXPECT_EQ(c.on_ref(), expected);
  // The next commit has the tip as its parent, so the version of ISS-3 that was not taken can
  // still be found in the history.
  EXPECT_EQ(git(c.root, {"rev-parse", "refs/olvet/store^"}), tip);
}

// A record saved here but never committed (a command stopped before its store commit),
// while origin's tip changed it too or filed another record under its path: checking the
// tip out would write one over the other, so the working store becomes a commit on its
// base that the ref holds, and the next commit meets both versions in its join.
TEST(StoreMaterialise, ARecordChangedHereAndOnOriginBecomesACommitOnTheBase) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone a(origin);
  Clone b(origin);
  a.put_store({{std::string(rec_a), "a1"}, {"store.meta", "m"}});
  ASSERT_EQ(commit(a), "Pushed");
  // The sync brings only the ref; the files on disk and the base follow when the store is
  // materialised.
  auto pulled = olvet::model::git_remote::store_sync::sync_store_ref(b.root);
  ASSERT_TRUE(pulled.ok()) << pulled.message();
  ASSERT_TRUE(dr::materialize_store_from_ref(b.root).ok());
  const std::string base = b.tip();

  // Sets up both kinds of clash: ISS-1 existed in the base and is edited in both clones, ISS-2 is
  // new in both with different contents.
  a.put(std::string(rec_a), "a2");
  a.put(std::string(rec_b), "filed in a");
  ASSERT_EQ(commit(a), "Pushed");
  b.put(std::string(rec_a), "edited in b");
  b.put(std::string(rec_b), "filed in b");
  const Files here = b.working();
  // The ref of b now stands at origin's tip, while its files and its base still belong to the
  // older commit.
  ASSERT_EQ(st::store_sync_outcome_text(olvet::model::git_remote::store_sync::sync_store_ref(b.root).value()), "Pulled");
  ASSERT_EQ(b.tip(), origin.tip());

  testing::internal::CaptureStderr();
  ASSERT_TRUE(dr::materialize_store_from_ref(b.root).ok());
  // No version is kept with a warning here, because the local files are saved in a commit of their
  // own.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(b.working(), here) << "nothing written over";
  // The new commit's parent is the old base and not origin's tip. That makes it a sibling of a's
  // last commit, so a later join can compare both with their common parent.
  EXPECT_EQ(git(b.root, {"rev-parse", "refs/olvet/store^"}), base);
  EXPECT_EQ(b.on_ref(), here);
  EXPECT_EQ(st::read_store_base(b.root), b.tip());
  EXPECT_EQ(drift(b), StoreDrift::InSync);
  // This commit brings the two siblings together. ISS-2 has no version in the base to measure
  // either side against, so it is reported as a conflict.
  const std::string joined = commit(b);
  EXPECT_TRUE(joined.starts_with("Conflict")) << joined;
  EXPECT_NE(joined.find(".olvet/records/issues/ISS-2.rec"), std::string::npos) << joined;
  // Read through clone a, which made the commit and so has its objects. An unresolved join must
  // not have been pushed.
  EXPECT_EQ(a.on_ref(origin.tip()),
            (Files{{std::string(rec_a), "a2"}, {std::string(rec_b), "filed in a"}, {"store.meta", "m"}}))
      << "origin keeps its versions";
}

TEST(StoreMaterialise, AStoreFileChangedHereAndOnTheTipJoinsFieldByField) {
  namespace shard = olvet::model::project_store::shard;
  using olvet::model::project_store::plan_types::PlanEntryStore;
  const sharing_test::PushLimit push_limit;
  // Encodes a real StoreMeta, because a join field by field needs contents it can decode. The
  // focus is cleared first, so that it differs only where a test sets it.
  const auto meta = [](const std::function<void(shard::StoreMeta&)>& change) {
    auto m = shard::StoreMeta::from_store(olvet::model::project_store::samples::full_store());
    m.metadata.current_focus_issue_id.reset();
    change(m);
    return shard::encode_shard(".olvet/store.meta", m, 3).value();
  };
  const auto read_meta = [](const Clone& c) {
    return shard::read_shard<shard::StoreMeta>(c.root / ".olvet/store.meta").value();
  };
  Clone c;
  c.put_store({{"store.meta", meta([](auto&) {})}});
  commit(c);
  const std::string base = c.tip();
  // The tip files a plan entry; the working store, made from the base, sets the focus.
  c.put("store.meta", meta([](auto& m) { m.plan.entries.push_back(PlanEntryStore{"", "local", "ISS-09", 0}); }));
  commit(c);
  // The tip added a plan entry and this version sets the focus, each starting from the base's
  // contents. No field is changed twice, so both changes can be kept without a warning.
  c.put("store.meta", meta([](auto& m) { m.metadata.current_focus_issue_id = "ISS-01"; }));
  st::stamp_store_base(c.root, base);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(dr::materialize_store_from_ref(c.root).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const shard::StoreMeta joined = read_meta(c);
  EXPECT_EQ(joined.metadata.current_focus_issue_id, "ISS-01");
  // Calling back() on an empty vector is undefined, so the test has to stop here if the entry was
  // lost.
  ASSERT_FALSE(joined.plan.entries.empty());
  EXPECT_EQ(joined.plan.entries.back().issue_id, "ISS-09");
  ASSERT_EQ(commit(c), "NoRemote");
  EXPECT_EQ(c.on_ref().at("store.meta"), file_text(c.root / ".olvet/store.meta")) << "the join is committed";

  // One field changed on both: the local version stays, and the warning names the field.
  const std::string tip_before = c.tip();
  // The lambda starts from the sample again, so this version drops the earlier focus and plan
  // entry, and so does the local one below. Both sides agree on that, and charter.audience remains
  // as the only field on which they differ.
  c.put("store.meta", meta([](auto& m) { m.charter->audience = "On the tip"; }));
  commit(c);
  c.put("store.meta", meta([](auto& m) { m.charter->audience = "Here"; }));
  // The commit before this moved the base to the new tip. Stamping the earlier tip makes the
  // audience a change on both sides.
  st::stamp_store_base(c.root, tip_before);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(dr::materialize_store_from_ref(c.root).ok());
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("kept the un-snapshotted local version of .olvet/store.meta (both changed charter.audience)"),
            std::string::npos)
      << warnings;
  EXPECT_EQ(read_meta(c).charter->audience, "Here");
}

TEST(StoreMaterialise, WithoutABaseOnlyMissingFilesAreWritten) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put_store({{std::string(rec_a), "a1"}, {std::string(rec_b), "b1"}});
  commit(c);
  const std::string tip = c.tip();
  // Without a base, an edit made here cannot be told from a file that is merely old, so files that
  // differ are left alone.
  fs::remove(st::store_base_path(c.root));
  c.put_store({{std::string(rec_a), "local"}, {"records/issues/ISS-9.rec", "nine"}});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(dr::materialize_store_from_ref(c.root).ok());
  const std::string warnings = testing::internal::GetCapturedStderr();
  // ISS-1 differs from the tip and stays, ISS-2 is missing and is written, and ISS-9, which the
  // tip lacks, is not taken for a deletion.
  EXPECT_EQ(c.working(), (Files{{std::string(rec_a), "local"}, {std::string(rec_b), "b1"}, {"records/issues/ISS-9.rec", "nine"}}));
  EXPECT_NE(warnings.find("kept the un-snapshotted local version of .olvet/records/issues/ISS-1.rec"), std::string::npos);
  EXPECT_EQ(st::read_store_base(c.root), tip);

  // An older snapshot of the ref counts as its own base: deletions arrive.
  c.put(std::string(rec_a), "a2");
  c.drop("records/issues/ISS-9.rec");
  commit(c);
  c.drop(std::string(rec_b));
  commit(c);
  fs::remove(st::store_base_path(c.root));
  c.put_store({{std::string(rec_a), "a1"}, {std::string(rec_b), "b1"}});
  ASSERT_TRUE(dr::materialize_store_from_ref(c.root).ok());
  EXPECT_EQ(c.working(), (Files{{std::string(rec_a), "a2"}}));
}

TEST(StoreMaterialise, ExecutableRecordsKeepTheirMode) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put_store({{std::string(rec_a), "a1"}});
  ::chmod((c.root / ".olvet" / rec_a).c_str(), 0755);
  commit(c);
  // This also removes the recorded base, so the files are written as missing ones, and the mode
  // can only come from the commit.
  fs::remove_all(c.root / ".olvet");
  ASSERT_TRUE(dr::materialize_store_from_ref(c.root).ok());
  struct stat info {};
  ASSERT_EQ(::stat((c.root / ".olvet" / rec_a).c_str(), &info), 0);
  // The mask 0100 is the owner's execute bit; the other bits depend on the umask and are not
  // checked.
  EXPECT_NE(info.st_mode & 0100, 0u);
  EXPECT_EQ(drift(c), StoreDrift::InSync);
}

namespace {

// A store commit whose tree is built entry by entry: "mode path bytes-or-target".
std::string crafted_commit(const Clone& c, const std::vector<std::array<std::string, 3>>& entries) {
  // A separate index, named through GIT_INDEX_FILE, leaves the clone's own index and files
  // untouched. Entries go straight into it, so a tree can hold links and paths that never existed
  // on disk.
  TempRepo tmp;
  const std::string index = (tmp.root / "index").string();
  for (const auto& [mode, path, bytes] : entries) {
    tmp.write("blob", bytes);
    // Mode 160000 marks a submodule, whose id names a commit and not a blob, so HEAD serves and
    // the bytes are ignored. For mode 120000, a link, the blob's bytes are the link's target.
    std::string id = mode == "160000" ? git(c.root, {"rev-parse", "HEAD"})
                                      : git(c.root, {"hash-object", "-w", (tmp.root / "blob").string()});
    git(c.root, {"update-index", "--add", "--cacheinfo", mode + "," + id + "," + path}, {{"GIT_INDEX_FILE", index}});
  }
  const std::string tree = git(c.root, {"write-tree"}, {{"GIT_INDEX_FILE", index}});
  // No parent is given, so the commit starts a history of its own.
  return git(c.root, {"commit-tree", tree, "-m", "crafted"});
}

}  // namespace

TEST(StoreMaterialise, LinksSubmodulesAndExcludedEntriesOfAnotherCloneAreNotWritten) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  TempRepo outside;
  const std::string tip = crafted_commit(c, {{"100644", ".olvet/store.meta", "meta"},
                                             {"120000", ".olvet/records", outside.root.string()},
                                             {"120000", ".olvet/link.rec", "/etc/passwd"},
                                             {"160000", ".olvet/sub", ""},
                                             {"100644", ".olvet/cache/store-base", "x"},
                                             {"100644", ".olvet/events.local.jsonl", "x"},
                                             {"100644", ".olvet/.store.meta.tmp.1.2", "x"},
                                             {"100644", ".olvet/x.lock", "x"},
                                             {"100644", "outside.txt", "x"}});
  git(c.root, {"update-ref", "refs/olvet/store", tip});
  testing::internal::CaptureStderr();
  auto done = dr::materialize_store_from_ref(c.root);
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_EQ(c.working(), (Files{{"store.meta", "meta"}}));
  // symlink_status looks at the link itself. A plain exists follows it and would report a link
  // with a missing target as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(c.root / ".olvet/records")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(c.root / ".olvet/link.rec")));
  EXPECT_FALSE(fs::exists(c.root / "outside.txt"));
  // Materialising stores its own base under this very path, so the file may exist; only the x from
  // the commit must not be in it.
  EXPECT_FALSE(fs::exists(c.root / ".olvet/cache/store-base") && file_text(c.root / ".olvet/cache/store-base") == "x");
  // The blank at the end of each name makes the match cover the whole path and not just the start
  // of a longer one.
  for (const char* skipped : {".olvet/records ", ".olvet/link.rec ", ".olvet/sub "}) {
    EXPECT_NE(warnings.find(std::string("Warning: skipped ") + skipped), std::string::npos) << warnings;
  }
  EXPECT_EQ(warnings.find("local.jsonl"), std::string::npos) << "excluded names are left alone quietly";
}

TEST(StoreMaterialise, ALinkInPlaceOfAStoreDirectoryFailsBeforeWriting) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put_store({{"store.meta", "m"}, {std::string(rec_a), "a1"}});
  commit(c);
  fs::remove_all(c.root / ".olvet");
  TempRepo outside;
  fs::create_directories(c.root / ".olvet");
  // The commit has ISS-1 below records, so writing through this link would put the file into the
  // other directory.
  fs::create_symlink(outside.root, c.root / ".olvet" / "records");
  auto done = dr::materialize_store_from_ref(c.root);
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.message().find((c.root / ".olvet" / "records").string() + " is not a directory"), std::string::npos)
      << done.message();
  // store.meta has no link in its way, yet it is absent too: the directories are checked before
  // the first file is written, so a refusal leaves no half-updated store.
  EXPECT_FALSE(fs::exists(c.root / ".olvet" / "store.meta")) << "nothing written";
  EXPECT_TRUE(fs::is_empty(outside.root));

  fs::remove(c.root / ".olvet" / "records");
  fs::remove_all(c.root / ".olvet");
  // The same rule holds one level up, where each file of the store would pass through the link.
  fs::create_symlink(outside.root, c.root / ".olvet");
  EXPECT_FALSE(dr::materialize_store_from_ref(c.root).ok()) << ".olvet itself a link";
  EXPECT_TRUE(fs::is_empty(outside.root));
}

TEST(StoreMaterialise, FirstTimeSetUp) {
  const sharing_test::PushLimit push_limit;
  EnvGuard limit("OLVET_GIT_NETWORK_TIMEOUT_MS", "5000");
  Origin origin;
  Clone a(origin);
  a.put_store({{std::string(rec_a), "a1"}});
  ASSERT_EQ(commit(a), "Pushed");

  // A clone without a store ref fetches it from origin.
  Clone b(origin);
  // The start directory sub need not exist; the repository is found above it.
  ASSERT_TRUE(dr::materialize_store_if_absent(b.root / "sub").ok());
  EXPECT_EQ(b.tip(), a.tip());
  EXPECT_EQ(b.working(), a.working());
  EXPECT_EQ(st::read_store_base(b.root), a.tip());
  // The setup also adds the store's refspec to the fetch settings of origin. A remote can have
  // several values there, hence --get-all.
  EXPECT_EQ(git(b.root, {"config", "--get-all", "remote.origin.fetch"}).find(std::string(st::store_fetch_refspec)) !=
                std::string::npos,
            true);

  // With a local ref present no fetch starts, and local edits stay.
  b.put(std::string(rec_a), "edited");
  // The new address leads nowhere, so a fetch would fail as it does for the clone called lost
  // below. Success shows that none was needed.
  git(b.root, {"remote", "set-url", "origin", "/nonexistent/origin"});
  ASSERT_TRUE(dr::materialize_store_if_absent(b.root).ok());
  EXPECT_EQ(file_text(b.root / ".olvet" / rec_a), "edited");

  // Origin unreachable: a repository with commits fails, one without does not.
  Clone lost;
  git(lost.root, {"remote", "add", "origin", "/nonexistent/origin"});
  auto failed = dr::materialize_store_if_absent(lost.root);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.message().starts_with("Canonical store ref refs/olvet/store could not be obtained from origin"))
      << failed.message();
  TempRepo empty;
  // Only initialises the repository and commits nothing, which is what sets it apart from a Clone
  // and makes the unreachable origin acceptable.
  git_test::GitRepo::init(empty.root);
  git(empty.root, {"remote", "add", "origin", "/nonexistent/origin"});
  EXPECT_TRUE(dr::materialize_store_if_absent(empty.root).ok());
  // No origin, no ref: nothing to do.
  Clone alone;
  EXPECT_TRUE(dr::materialize_store_if_absent(alone.root).ok());
  EXPECT_FALSE(fs::exists(alone.root / ".olvet"));
  TempRepo outside;
  EXPECT_TRUE(dr::materialize_store_if_absent(outside.root).ok());
}

TEST(StoreMaterialise, WorkspaceStorePresence) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  EXPECT_FALSE(dr::workspace_store_present(c.root));
  c.put("store.meta", "m");
  fs::create_directories(c.root / "sub");
  // The lookup goes up from a subdirectory to the repository's root. Outside a repository the
  // answer is false, not an error.
  EXPECT_TRUE(dr::workspace_store_present(c.root / "sub"));
  EXPECT_TRUE(dr::workspace_store_present(c.root));
  TempRepo outside;
  EXPECT_FALSE(dr::workspace_store_present(outside.root));
}
