// The start and active-issue gates on real projects with a bare origin: each outcome with
// what it changed (or that it changed nothing), and two starts racing on one issue.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/focus.hpp"
#include "src/model/gates.hpp"
#include "src/model/ownership.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
namespace own = olvet::model::ownership;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using Opt = std::optional<std::string>;

// In the order in which the gate reports them; the lists are compared element by element, so the
// order matters.
const std::vector<std::string> kAllScopeLabels = {"Concrete change", "Main surface", "Proof of done", "Out of scope"};

// Works on its own copy of the issue. The default description is a complete scope contract, so a
// case about dependencies is not held up by missing labels as well.
Issue with(Issue i, std::vector<std::string> depends_on, std::string description = gates_test::kScope) {
  i.depends_on = std::move(depends_on);
  i.description = std::move(description);
  return i;
}

// Each case gets a fresh project with the subject, a Done ISS-02 and an open ISS-03, and calls
// start once. A blocked verdict must leave the project as it was; the other two outcomes share the
// checks on worktree, branch and focus, and then part over ownership.
TEST(StartGate, OutcomesAndWhatTheyChange) {
  const std::string takeover =
      "Bob (bob) is working on ISS-01 (ownership epoch 3). Take it over with `olvet takeover ISS-01` — their branch "
      "is preserved but they can no longer complete it.";
  const std::string unresolved =
      "several people are registered and none is selected on this machine — choose who you are first: `olvet people "
      "use <user_id>` (registered: ann, bob)";
  struct Case {
    const char* name;
    Issue subject;
    // Who is selected on this machine. With two people registered and none selected, the acting
    // person stays unresolved and start is refused.
    Opt current;
    const char* status;
    // Not the opposite of blocked: an incomplete scope contract blocks the start, yet the issue
    // still counts as startable.
    bool startable;
    std::vector<std::string> reasons;
    // Filled in even where it is not the reason for the refusal. For the issue owned by another,
    // the reasons name only the owner while the four labels are still listed here.
    std::vector<std::string> missing;
  };
  Issue owned_by_bob = gates_test::issue("ISS-01", Status::Active, "bob");
  owned_by_bob.ownership_epoch = 3;
  owned_by_bob.description = "";  // its gates would refuse too: the owner is reported alone
  Issue mine = gates_test::issue("ISS-01", Status::Active, "ann");
  // Only one of the four labels is present, so the verdict lists the other three as missing and
  // still attaches.
  mine.description = "**Concrete change:** only this";  // since become incomplete: attach does not ask
  const Case cases[] = {
      {"acting person unresolved", gates_test::issue("ISS-01"), std::nullopt, "BLOCKED", false, {unresolved}, {}},
      {"owned by another", owned_by_bob, "ann", "BLOCKED", false, {takeover}, kAllScopeLabels},
      {"owned by me", mine, "ann", "ATTACHED", true, {}, {"Main surface", "Proof of done", "Out of scope"}},
      {"no contract", with(gates_test::issue("ISS-01"), {}, "plain text"), "ann", "BLOCKED", true,
       {"Scope Contract incomplete (missing: Concrete change, Main surface, Proof of done, Out of scope)"},
       kAllScopeLabels},
      {"retired with two open dependencies", with(gates_test::issue("ISS-01", Status::Declined), {"ISS-03", "ISS-09"}),
       "ann", "BLOCKED", false,
       {"retired issues are not startable work", "blocked by unfinished dependencies: ISS-03, ISS-09"}, {}},
      {"one open dependency", with(gates_test::issue("ISS-01"), {"ISS-02", "ISS-03"}), "ann", "BLOCKED", false,
       {"blocked by unfinished dependency: ISS-03"}, {}},
      // The project part of a cross-project entry is not consulted: ISS-02 here is Done.
      {"prefixed dependency done here", with(gates_test::issue("ISS-01", Status::Backlog), {"other:ISS-02"}), "ann",
       "STARTED", true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo({c.subject, gates_test::issue("ISS-02", Status::Done), gates_test::issue("ISS-03")}, true,
              {olvet::model::model_types::Person{"ann", "Ann", {}, {}, {}},
               olvet::model::model_types::Person{"bob", "Bob", {}, {}, {}}},
              c.current);
    // Files, store tip and head are noted before the call: the first two to show that a refusal
    // changed nothing, the head as the base commit expected after a start.
    const auto files_before = repo.store_files();
    const auto tip_before = repo.store_tip();
    const auto head = repo.head(repo.root);

    auto verdict = g::start(repo.root, "ISS-01");
    ASSERT_TRUE(verdict.ok()) << verdict.message();
    EXPECT_EQ(verdict->status, c.status);
    // Wrapped in a string because comparing two char pointers would compare addresses and not
    // text.
    EXPECT_EQ(verdict->blocked, std::string(c.status) == "BLOCKED");
    EXPECT_EQ(verdict->startable, c.startable);
    EXPECT_EQ(verdict->reasons, c.reasons);
    EXPECT_EQ(verdict->scope_contract.missing, c.missing);
    EXPECT_EQ(verdict->scope_contract.complete, c.missing.empty());
    const auto after = repo.stored("ISS-01").value();
    if (verdict->blocked) {
      EXPECT_FALSE(verdict->worktree);
      // Start looks at origin first; the machine-local note of that fetch is all that may change.
      const auto unchanged = [](auto files) {
        // The files arrive by value, so the note is dropped from a copy and the snapshots stay
        // whole.
        std::erase_if(files, [](const auto& file) { return file.first == ".olvet/publish-watermark.local.toml"; });
        return files;
      };
      EXPECT_EQ(unchanged(repo.store_files()), unchanged(files_before)) << "a refusal changes nothing";
      EXPECT_EQ(repo.store_tip(), tip_before);
      EXPECT_FALSE(fs::exists(repo.worktree("ISS-01")));
      // A refusal ends here; the checks below need a worktree and a branch, which a blocked start
      // does not make.
      continue;
    }
    EXPECT_EQ(verdict->worktree, repo.worktree("ISS-01").string());
    EXPECT_TRUE(fs::exists(repo.worktree("ISS-01") / ".git"));
    EXPECT_TRUE(repo.branch_exists("ISS-01"));
    // Attaching to an issue moves the focus to it just as starting it does.
    EXPECT_EQ(olvet::model::focus::load_explicit_current_focus_issue_id(repo.root), "ISS-01");
    EXPECT_EQ(after.status, c.subject.status) << "start never changes the status";
    // Attaching takes nothing over: the epoch and the history stay as the subject had them.
    if (std::string(c.status) == "ATTACHED") {
      EXPECT_EQ(after.ownership_epoch, c.subject.ownership_epoch);
      EXPECT_EQ(after.ownership_history, c.subject.ownership_history);
      continue;
    }
    EXPECT_EQ(after.owner_id, "ann");
    // The issue had no owner and stood at epoch 0, so the first start brings it to 1 with a single
    // entry in the history.
    EXPECT_EQ(after.ownership_epoch, 1u);
    ASSERT_EQ(after.ownership_history.size(), 1u);
    EXPECT_EQ(after.ownership_history[0].kind, own::OwnershipTransitionKind::Start);
    EXPECT_EQ(after.ownership_history[0].actor_id, "ann");
    // The commit noted before the call, so the base is where the project stood when the work
    // began.
    EXPECT_EQ(after.base_commit, head);
    EXPECT_TRUE(after.started_at && !after.started_at->empty());
    EXPECT_EQ(repo.origin_ref("refs/olvet/store"), repo.store_tip()) << "ownership is published before it counts";
  }
}

TEST(StartGate, StartingTwiceAttachesAndKeepsTheStartTime) {
  Issue subject = gates_test::issue("ISS-01");
  // Set beforehand so that the test can tell a replaced base commit from one that was merely
  // filled in.
  subject.base_commit = "0000000000000000000000000000000000000000";
  Repo repo({subject});
  // Moves the tip past the fixture's own commit, so the base commit has to be the present tip and
  // not an earlier one.
  const std::string head = git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "more");

  auto first = g::start(repo.root, "ISS-01");
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->status, "STARTED");
  auto once = repo.stored("ISS-01").value();
  EXPECT_EQ(once.started_at, "2026-01-01T00:00:00Z") << "a start time already set is kept";
  EXPECT_EQ(once.base_commit, head) << "the base commit is replaced by the tip";
  EXPECT_EQ(once.ownership_epoch, 1u);

  // A worktree lost after the save is made again by the owner's next start.
  fs::remove_all(repo.worktree("ISS-01"));
  // Deleting the folder leaves git's own entry for the worktree in place, and git refuses without
  // force to add one again at a path it still has registered. Pruning removes that entry.
  git_test::git(repo.root, {"worktree", "prune"});
  auto second = g::start(repo.root, "ISS-01");
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(second->status, "ATTACHED");
  EXPECT_TRUE(fs::exists(repo.worktree("ISS-01") / ".git"));
  // The second start finds the issue already owned by the same person, so the epoch stays at 1 and
  // does not go to 2.
  EXPECT_EQ(repo.stored("ISS-01")->ownership_epoch, 1u);
  // Pins the exact JSON, key order included. The worktree key is present here; a blocked verdict
  // leaves it out.
  EXPECT_EQ(gates_test::dumped(*second),
            fmt::format(R"({{"blocked":false,"reasons":[],"scope_contract":{{"complete":true,"missing":[]}},)"
                        R"("startable":true,"status":"ATTACHED","worktree":"{}"}})",
                        repo.worktree("ISS-01").string()));
}

TEST(StartGate, FailuresAndTheBlockedJson) {
  Repo repo({gates_test::issue("ISS-01", Status::Declined)});
  EXPECT_EQ(g::start(repo.root, "iss-01").message(), "issue 'iss-01' not found") << "ids are matched exactly";
  // An unknown issue is a failed call and not a blocked verdict, and both gates word it alike.
  EXPECT_EQ(g::set_active(repo.root, "ISS-9").message(), "issue 'ISS-9' not found");
  auto blocked = g::start(repo.root, "ISS-01");
  // A refusal is a successful call whose verdict says blocked, so callers must look at the verdict
  // and not only at the result.
  ASSERT_TRUE(blocked.ok());
  EXPECT_EQ(gates_test::dumped(*blocked),
            R"({"blocked":true,"reasons":["retired issues are not startable work"],)"
            R"("scope_contract":{"complete":true,"missing":[]},"startable":false,"status":"BLOCKED"})");
  // Without a project there is nothing to judge, so the call itself fails.
  morvex_test::TempRepo nowhere;
  EXPECT_FALSE(g::start(nowhere.root, "ISS-01").ok());
}

TEST(StartGate, TwoLoadedWorkspacesRaceAndTheSecondSaveIsRefused) {
  Repo repo({gates_test::issue("ISS-01")});
  // Both copies are loaded before either start, so the second still shows the issue as unowned at
  // epoch 0 when its turn comes. Loading it after the first start would remove the race.
  auto ours = repo.load();
  auto theirs = repo.load();
  auto first = g::start_loaded(ours, repo.root, "ISS-01");
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->status, "STARTED");
  // Taken after the first start, so an unchanged tip later shows that the second one saved
  // nothing.
  const auto tip = repo.store_tip();
  auto second = g::start_loaded(theirs, repo.root, "ISS-01");
  ASSERT_FALSE(second.ok());
  // Only the beginning is compared. The message gives both sides of the conflict: what this
  // command had loaded, and what the store holds now.
  EXPECT_TRUE(second.message().starts_with("the ownership of ISS-01 was not changed: the issue changed in the store "
                                           "while this command ran (it was owned by nobody (ownership epoch 0) and is "
                                           "now owned by"))
      << second.message();
  EXPECT_EQ(repo.store_tip(), tip);
  EXPECT_EQ(repo.stored("ISS-01")->ownership_epoch, 1u);
}

TEST(SetActiveGate, ActivatesWithoutOwnershipOrWorktree) {
  // Owned by someone else on purpose: start would refuse such an issue, while this gate lets it
  // through and leaves the owner alone.
  Issue bobs = gates_test::issue("ISS-01", Status::Backlog, "bob");
  // ISS-02 is Active beforehand so that its fall back to Backlog can be seen, and ISS-03 waits on
  // ISS-01 for the refusal at the end.
  Repo repo({bobs, gates_test::issue("ISS-02", Status::Active), with(gates_test::issue("ISS-03", Status::Backlog), {"ISS-01"})});
  auto verdict = g::set_active(repo.root, "ISS-01");
  ASSERT_TRUE(verdict.ok()) << verdict.message();
  EXPECT_EQ(gates_test::dumped(*verdict), R"({"blocked":false,"reasons":[],"scope_contract":{"complete":true,)"
                                          R"("missing":[]},"startable":true,"status":"ACTIVE"})");
  const auto after = repo.stored("ISS-01").value();
  EXPECT_EQ(after.status, Status::Active);
  EXPECT_EQ(after.owner_id, "bob") << "another owner stays";
  EXPECT_EQ(after.ownership_epoch, 1u);
  EXPECT_EQ(after.base_commit, repo.head(repo.root));
  EXPECT_EQ(repo.stored("ISS-02")->status, Status::Backlog) << "one Active issue at a time";
  // Activation makes no worktree, which is also why the JSON above has no such key.
  EXPECT_FALSE(fs::exists(repo.worktree("ISS-01")));
  EXPECT_EQ(olvet::model::focus::load_explicit_current_focus_issue_id(repo.root), "ISS-01");

  // Taken after the first activation, so the comparison covers only the refused call.
  const auto files = repo.store_files();
  auto refused = g::set_active(repo.root, "ISS-03");
  ASSERT_TRUE(refused.ok());
  // ISS-01 is Active by now but not Done, so it still holds up ISS-03.
  EXPECT_EQ(refused->reasons, std::vector<std::string>{"blocked by unfinished dependency: ISS-01"});
  EXPECT_EQ(repo.store_files(), files);
}

}  // namespace
