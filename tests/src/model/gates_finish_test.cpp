// The finish and hand-off gates and the ownership fence on real projects with real
// worktrees: each outcome, what it changed, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/ownership.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
namespace cw = olvet::model::git_remote::claims_worktree;
namespace own = olvet::model::ownership;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using olvet::model::model_types::Person;
using Opt = std::optional<std::string>;

// The same two people as the fixture's default, named here because the acting person is the
// argument after them. With two registered and none selected, the acting person cannot be
// resolved.
const std::vector<Person> kPeople = {Person{"ann", "Ann", {}, {}, {}}, Person{"bob", "Bob", {}, {}, {}}};

TEST(FinishGate, OutcomeTable) {
  // What exists before the call: nothing, a worktree without changes, a worktree with two
  // uncommitted files, or only the execution branch without a worktree.
  enum class Tree { None, Clean, TwoDirty, Branch };
  // The reasons are compared only in rows that preserve nothing, because the text for preserved
  // work contains a commit id that is not known beforehand.
  struct Case {
    const char* name;
    Opt owner;
    Opt current;
    Tree tree;
    const char* status;
    bool removed;
    std::vector<std::string> reasons;
    bool preserved;
    bool released;
    bool branch_after;
  };
  // The message names the owner of the issue, not the person acting.
  const std::string bob_working =
      "Bob (bob) is working on ISS-01 — only the owner can stop it (take it over with `olvet takeover ISS-01` if "
      "that's intended)";
  const std::string ann_working =
      "Ann (ann) is working on ISS-01 — only the owner can stop it (take it over with `olvet takeover ISS-01` if "
      "that's intended)";
  // The acting person must be resolved and match the owner, so ann's own issue is blocked when
  // nobody is selected. An unowned issue can be finished by bob if a worktree is left over, but
  // then there is no ownership to release. The branch goes away with a clean finish and stays when
  // it holds preserved work.
  const Case cases[] = {
      {"someone else's", "bob", "ann", Tree::Clean, "BLOCKED", false, {bob_working}, false, false, true},
      {"owner, acting person unresolved", "ann", std::nullopt, Tree::Clean, "BLOCKED", false, {ann_working}, false,
       false, true},
      {"unowned, nothing there", std::nullopt, "ann", Tree::None, "BLOCKED", false,
       {"ISS-01 is not owned and has no worktree; nothing to finish"}, false, false, false},
      {"mine, no worktree, merged branch", "ann", "ann", Tree::Branch, "FINISHED", false, {}, false, true, false},
      {"mine, clean worktree", "ann", "ann", Tree::Clean, "FINISHED", true, {}, false, true, false},
      {"mine, two uncommitted files", "ann", "ann", Tree::TwoDirty, "FINISHED", true, {}, true, true, true},
      {"unowned leftover worktree", std::nullopt, "bob", Tree::Clean, "FINISHED", true, {}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo({gates_test::issue("ISS-01", Status::Active, c.owner)}, true, kPeople, c.current);
    // The branch is created at the root's HEAD, so it has no commit of its own and counts as
    // merged.
    if (c.tree == Tree::Branch) git_test::git(repo.root, {"branch", "olvet/ISS-01"});
    if (c.tree == Tree::Clean || c.tree == Tree::TwoDirty) {
      ASSERT_TRUE(cw::create_worktree(repo.root, "ISS-01").ok());
    }
    if (c.tree == Tree::TwoDirty) {
      ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.worktree("ISS-01") / "a.txt", "changed\n").ok());
      ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.worktree("ISS-01") / "new.txt", "new\n").ok());
    }
    // Taken after the setup and before the call, so the later comparisons show only what finishing
    // changed.
    const auto before = repo.stored("ISS-01").value();
    // Collecting the digests first waits for background work, whose files would otherwise look
    // like changes made by the call.
    const auto files = repo.store_files();

    auto verdict = g::finish(repo.root, "ISS-01");
    ASSERT_TRUE(verdict.ok()) << verdict.message();
    EXPECT_EQ(verdict->status, c.status);
    // The flag and the status word have to agree in every row.
    EXPECT_EQ(verdict->blocked, std::string(c.status) == "BLOCKED");
    EXPECT_EQ(verdict->worktree_removed, c.removed);
    EXPECT_EQ(repo.branch_exists("ISS-01"), c.branch_after);
    // The directory should remain only if the row created a worktree and the call did not remove
    // it, which here means the blocked rows with a worktree.
    EXPECT_EQ(fs::exists(repo.worktree("ISS-01")), c.tree != Tree::None && !c.removed && c.tree != Tree::Branch);
    const auto after = repo.stored("ISS-01").value();
    // A release clears the owner but still raises the epoch, from 1 to 2 in these rows, and
    // records a stop as the last transition.
    if (c.released) {
      EXPECT_EQ(after.owner_id, std::nullopt);
      EXPECT_EQ(after.ownership_epoch, before.ownership_epoch + 1);
      // Asserted because reading the last entry of an empty history is undefined.
      ASSERT_FALSE(after.ownership_history.empty());
      EXPECT_EQ(after.ownership_history.back().kind, own::OwnershipTransitionKind::Stop);
    } else {
      EXPECT_EQ(after, before) << "ownership untouched";
      // Store files must be identical only after a refusal. The unowned leftover row finishes, so
      // only its issue is compared.
      if (verdict->blocked) {
        EXPECT_EQ(repo.store_files(), files);
      }
    }
    if (!c.preserved) {
      EXPECT_EQ(verdict->reasons, c.reasons);
      EXPECT_FALSE(verdict->preserved);
      // The key is left out of the JSON when nothing was preserved, not written as null.
      EXPECT_EQ(gates_test::dumped(*verdict).find("preserved"), std::string::npos);
      continue;
    }
    // Stops the test here if it is missing, since the next line dereferences it.
    ASSERT_TRUE(verdict->preserved);
    const auto& work = *verdict->preserved;
    EXPECT_EQ(work.files, (std::vector<std::string>{"a.txt", "new.txt"}));
    EXPECT_EQ(work.branch, "olvet/ISS-01");
    // The worktree is gone by now, so the branch is what keeps the preserved commit reachable.
    EXPECT_EQ(git_test::git(repo.root, {"rev-parse", "olvet/ISS-01"}), work.commit);
    // The expected text is built from the verdict's own commit and recovery command. This checks
    // that they are quoted, with the commit cut to 12 characters, but not what the command says.
    EXPECT_EQ(verdict->reasons,
              std::vector<std::string>{fmt::format("preserved 2 uncommitted file(s) as commit {} on olvet/ISS-01 before "
                                                   "teardown — recover with `{}`",
                                                   work.commit.substr(0, 12), work.recover_with)});
  }
}

TEST(FinishGate, FailuresLeaveTheRestInPlace) {
  // The issue is unowned, so ownership does not stop the call and it gets as far as removing the
  // directory.
  Repo repo({gates_test::issue("ISS-01")});
  EXPECT_EQ(g::finish(repo.root, "ISS-02").message(), "issue 'ISS-02' not found");
  // A directory that is no worktree, holding a file no commit has: never deleted.
  fs::create_directories(repo.worktree("ISS-01"));
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.worktree("ISS-01") / "notes.txt", "keep\n").ok());
  auto refused = g::finish(repo.root, "ISS-01");
  // This is an error and not a verdict with status BLOCKED, unlike the ownership refusals in the
  // table above.
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(),
            fmt::format("refusing to delete the ISS-01 worktree: git reports it still holds work that no commit "
                        "contains. Try `olvet finish ISS-01` (MCP: `olvet_stop`), which commits uncommitted work onto "
                        "the execution branch, or commit/move it yourself. Worktree: {}",
                        repo.worktree("ISS-01").string()));
  EXPECT_EQ(git_test::file_text(repo.worktree("ISS-01") / "notes.txt"), "keep\n");
}

TEST(HandoffGate, OutcomesAndChecksInOrder) {
  // Ann is the acting person by default, so the three issues are hers, someone else's and
  // nobody's.
  Repo repo({gates_test::issue("ISS-01", Status::Active, "ann"), gates_test::issue("ISS-02", Status::Active, "bob"),
             gates_test::issue("ISS-03")});
  // The target is trimmed before it is checked, so blanks alone count as no target.
  EXPECT_EQ(g::handoff(repo.root, "ISS-01", "   ").message(), "handoff requires a target person id");
  // Neither the person nor the issue exists, and the person is reported. The target is therefore
  // checked before the issue is looked up, and the message shows the trimmed id.
  EXPECT_EQ(g::handoff(repo.root, "ISS-09", " zed ").message(),
            "person 'zed' is not registered; register them before handing off");
  EXPECT_EQ(g::handoff(repo.root, "ISS-09", "bob").message(), "issue 'ISS-09' not found");

  // One snapshot covers the three calls that follow, and it is compared only after the last of
  // them.
  const auto files = repo.store_files();
  // Handing an issue to its present owner succeeds without being blocked and leaves the epoch at
  // 1.
  auto noop = g::handoff(repo.root, "ISS-01", "ann");
  ASSERT_TRUE(noop.ok()) << noop.message();
  EXPECT_EQ(gates_test::dumped(*noop),
            R"({"blocked":false,"id":"ISS-01","owner":"ann","ownership_epoch":1,"previous_owner":"ann","reasons":[],"status":"NOOP"})");
  // Ann names herself as the target of bob's issue. A hand-off cannot be used to pull an issue
  // over; only its owner can give it away.
  auto theirs = g::handoff(repo.root, "ISS-02", "ann");
  ASSERT_TRUE(theirs.ok());
  EXPECT_EQ(theirs->status, "BLOCKED");
  EXPECT_EQ(theirs->reasons, std::vector<std::string>{"Bob (bob) owns ISS-02; only the current owner can hand it off"});
  auto nobody = g::handoff(repo.root, "ISS-03", "bob");
  ASSERT_TRUE(nobody.ok());
  // An absent owner is written as null here, and an issue nobody has owned stays at epoch 0.
  EXPECT_EQ(gates_test::dumped(*nobody),
            R"({"blocked":true,"id":"ISS-03","owner":null,"ownership_epoch":0,"previous_owner":null,)"
            R"("reasons":["Nobody owns ISS-03; only the current owner can hand it off"],"status":"BLOCKED"})");
  EXPECT_EQ(repo.store_files(), files) << "refusals and no-ops save nothing";

  auto passed = g::handoff(repo.root, "ISS-01", "bob");
  ASSERT_TRUE(passed.ok()) << passed.message();
  EXPECT_EQ(passed->status, "HANDED_OFF");
  EXPECT_EQ(passed->previous_owner, "ann");
  EXPECT_EQ(passed->owner, "bob");
  // One transfer raises the epoch by one, from 1 to 2.
  EXPECT_EQ(passed->ownership_epoch, 2u);
  // Read back from the store, so the verdict is not the only evidence that the transfer was saved.
  const auto stored = repo.stored("ISS-01").value();
  EXPECT_EQ(stored.owner_id, "bob");
  EXPECT_EQ(stored.ownership_epoch, 2u);
  EXPECT_EQ(stored.ownership_history.back().kind, own::OwnershipTransitionKind::Handoff);
}

TEST(HandoffGate, AnUnregisteredTargetFailsBeforeTheActingPersonIsResolved) {
  // Nobody is selected although two people are registered, so any step that needs the acting
  // person fails.
  Repo repo({gates_test::issue("ISS-01", Status::Active, "ann")}, true, kPeople, std::nullopt);
  EXPECT_EQ(g::handoff(repo.root, "ISS-01", "zed").message(),
            "person 'zed' is not registered; register them before handing off");
  // With a registered target the call gets past the first check and fails on the unresolved acting
  // person, which proves the order.
  EXPECT_TRUE(g::handoff(repo.root, "ISS-01", "bob").message().starts_with("several people are registered"));
}

TEST(OwnershipFence, WhoMayComplete) {
  // One issue for each case: unowned, owned by ann, who is acting, and owned by bob.
  Repo repo({gates_test::issue("ISS-01"), gates_test::issue("ISS-02", Status::Active, "ann"),
             gates_test::issue("ISS-03", Status::Active, "bob")});
  EXPECT_EQ(g::ownership_fence_reason(repo.root, "ISS-01"), std::nullopt) << "unowned";
  EXPECT_EQ(g::ownership_fence_reason(repo.root, "ISS-02"), std::nullopt) << "mine";
  const std::string bobs =
      "Bob (bob) owns ISS-03 (ownership epoch 1), so this completion is fenced (DEC-112). Take the issue over first "
      "(`olvet takeover ISS-03`) or hand it off.";
  EXPECT_EQ(g::ownership_fence_reason(repo.root, "ISS-03"), bobs);
  // Ids are matched exactly, including case. An unknown id gives a reason and not an empty result,
  // so it fences the completion.
  EXPECT_EQ(g::ownership_fence_reason(repo.root, "iss-03"), "issue 'iss-03' not found in the canonical store.");
  // Without the selection file two people remain and neither is chosen. The same issue that passed
  // above is now fenced.
  fs::remove(repo.root / olvet::model::current_person::kCurrentPersonFile);
  EXPECT_EQ(g::ownership_fence_reason(repo.root, "ISS-02"),
            "Ann (ann) owns ISS-02 (ownership epoch 1), so this completion is fenced (DEC-112). Take the issue over "
            "first (`olvet takeover ISS-02`) or hand it off.")
      << "an acting person who cannot be resolved is fenced";

  // This overwrites the store's metadata, so it has to come after the checks that still need a
  // readable store.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / ".olvet/store.meta", "not a store").ok());
  const auto unreadable = g::ownership_fence_reason(repo.root, "ISS-03");
  // A store that exists but cannot be read fences the completion, while a project with no store,
  // as below, does not.
  ASSERT_TRUE(unreadable);
  EXPECT_TRUE(unreadable->starts_with("could not read canonical ownership facts: ")) << *unreadable;
  EXPECT_TRUE(unreadable->ends_with(".")) << *unreadable;

  git_test::GitRepo bare_project;
  EXPECT_EQ(g::ownership_fence_reason(bare_project.root, "ISS-03"), std::nullopt) << "no store, nothing to fence";
}

}  // namespace
