// Single-record saves on real store files: only the records concerned are written, and
// another writer's change to another record survives.
#include "src/model/workspace/single_record.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace plan = olvet::model::plan;
using git_test::GitRepo;
using olvet::model::model_types::Decision;
using olvet::model::model_types::Issue;
using olvet::model::workspace::Workspace;
using olvet::model::workspace::single_record::changed_issue_fields;
using olvet::model::workspace::single_record::CheckedPersistOutcome;
using workspace_test::demo_store;
using workspace_test::inode_of;
using workspace_test::issue_file;

// Keeps the order of the list, which the tests rely on to see where a new issue was placed.
std::vector<std::string> ids_of(const std::vector<Issue>& issues) {
  std::vector<std::string> ids;
  for (const auto& issue : issues) ids.push_back(issue.id);
  return ids;
}

// A store of ISS-01 to ISS-03 in a temporary folder (a git repository when asked), and the
// dashboard's copy of it.
struct Project {
  // Declared first and so destroyed last: the opened store is released before the temporary folder
  // goes away.
  morvex_test::TempRepo repo;
  Workspace copy;
  std::optional<olvet::model::opened_store::OpenedStore> opened;

  // The store opened afresh, as each command or save opens it.
  olvet::model::opened_store::OpenedStore& store() {
    // Lets go of the previous store before opening the next, so two are not held at once. The
    // reference returned by an earlier call is no longer valid after this.
    opened.reset();
    auto store = olvet::model::opened_store::open_store(repo.root);
    EXPECT_TRUE(store.ok()) << store.message();
    // A failed opening is already recorded by the EXPECT above; the default-made store only keeps
    // the dereference below valid.
    opened.emplace(store.ok() ? std::move(store).value() : olvet::model::opened_store::OpenedStore());
    return *opened;
  }

  // The repository is initialised before the store is saved into it. The copy is loaded once and
  // not refreshed, so it turns stale as soon as someone else saves, which is the situation these
  // tests need.
  explicit Project(const olvet::model::project_store::types::ProjectStore& store = demo_store(3), bool git = false) {
    if (git) GitRepo::init(repo.root);
    EXPECT_TRUE(container::save_raw(store, repo.root).ok());
    copy = Workspace::load(repo.root).value();
  }
  // Another writer's title change, saved before ours.
  void other_writer_retitles(std::size_t index, const std::string& title) {
    // Works on its own load, so p.copy still holds the old title afterwards. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    auto other = Workspace::load(repo.root).value();
    other.issues[index].title = title;
    const auto saved = other.save();
    ASSERT_TRUE(saved.ok()) << saved.message();
  }
  // Loads from disk on each call, so it shows what was saved and not what a caller holds in
  // memory.
  Workspace stored() const { return Workspace::load(repo.root).value(); }
};

TEST(SingleRecord, PersistSingleIssueKeepsAnotherWritersChange) {
  Project p(demo_store(3), /*git=*/true);
  p.other_writer_retitles(2, "Theirs");
  // Taken after the other writer's save, so it measures ours alone. A file that is replaced gets a
  // new inode, so an equal number shows that ISS-02 was left in place.
  const ino_t untouched = inode_of(issue_file(p.repo.root, "ISS-02"));
  // Comes from the stale copy, in which ISS-03 still has its old title. Saving that whole copy
  // would undo the other writer's change.
  Issue ours = p.copy.issues[0];
  ours.title = "Ours";
  auto saved = Workspace::persist_single_issue(p.store(), ours);
  ASSERT_TRUE(saved.ok()) << saved.message();
  // The result lists the whole store, not just the issue that was passed.
  EXPECT_EQ(ids_of(*saved), (std::vector<std::string>{"ISS-01", "ISS-02", "ISS-03"}));
  const auto stored = p.stored();
  EXPECT_EQ(stored.issues[0].title, "Ours");
  EXPECT_EQ(stored.issues[2].title, "Theirs") << "the stale copy of ISS-03 is not written back";
  EXPECT_EQ(inode_of(issue_file(p.repo.root, "ISS-02")), untouched);

  Issue fresh = p.copy.issues[0];
  // Only the id is changed, and it alone decides between replacing a stored issue and adding one.
  fresh.id = "ISS-07";
  saved = Workspace::persist_single_issue(p.store(), fresh);
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(ids_of(*saved), (std::vector<std::string>{"ISS-07", "ISS-01", "ISS-02", "ISS-03"}))
      << "an issue the store lacks goes first";
  EXPECT_EQ(p.stored().issues.size(), 4u);
}

// A checked save compares the stored issue with the version the caller started from. If they
// differ it returns Conflict and writes nothing. In the title case expected holds the old title
// and the store holds "Theirs", so the answer names {"title"} and "Ours" is not saved.
TEST(SingleRecord, CheckedPersistReportsWhatChangedMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(Issue&)> stored_change;  // applied to the stored ISS-01 by another writer
    // Kept apart from changed_fields because a conflict can have an empty list: a changed
    // recorded_at alone is a conflict, though it is not among the fields reported.
    bool conflict;
    std::vector<std::string> changed_fields;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](Issue&) {}, false, {}},
      {"title", [](Issue& i) { i.title = "Theirs"; }, true, {"title"}},
      {"timestamp only", [](Issue& i) { i.recorded_at = "2026-05-05T00:00:00Z"; }, true, {}},
      {"labels and milestone",
       [](Issue& i) {
         i.labels = {"x"};
         i.milestone = "MS-01";
       },
       true,
       {"labels", "milestone"}},
  };
  auto owned = demo_store(3);
  // Gives the stored issue an owner, so that stored_owner_id in a conflict has something to show.
  owned.issues.entries[0].owner_id = "ann";
  for (const auto& c : cases) {
    Project p(owned);
    // The version before the other writer's save; this is what the stored issue is compared with,
    // not the edited one.
    const Issue expected = p.copy.issues[0];
    {
      auto other = Workspace::load(p.repo.root).value();
      c.stored_change(other.issues[0]);
      ASSERT_TRUE(other.save().ok()) << c.name;
    }
    // Read after the other writer's save, so it is both the version a conflict has to hand back
    // and the state that must remain on disk.
    const Issue before_ours = p.stored().issues[0];
    Issue ours = expected;
    ours.title = "Ours";
    auto outcome = Workspace::persist_single_issue_checked(p.store(), ours, expected);
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.message();
    if (!c.conflict) {
      const auto* saved = std::get_if<CheckedPersistOutcome::Saved>(&outcome->outcome);
      ASSERT_NE(saved, nullptr) << c.name;
      EXPECT_EQ(saved->issues[0].title, "Ours");
      EXPECT_EQ(p.stored().issues[0].title, "Ours") << c.name;
      continue;
    }
    const auto* conflict = std::get_if<CheckedPersistOutcome::Conflict>(&outcome->outcome);
    ASSERT_NE(conflict, nullptr) << c.name;
    EXPECT_EQ(conflict->id, "ISS-01");
    EXPECT_EQ(conflict->stored, before_ours) << c.name;
    EXPECT_EQ(conflict->changed_fields, c.changed_fields) << c.name;
    EXPECT_EQ(conflict->stored_owner_id, "ann") << c.name;
    EXPECT_EQ(p.stored().issues[0], before_ours) << c.name << ": nothing is written";
  }
}

TEST(SingleRecord, CheckedPersistWithoutAStoredIssueOrExpectedVersionSaves) {
  Project p;
  // ISS-02, which the other writer is about to delete while our copy still has it.
  Issue gone = p.copy.issues[1];
  {
    auto other = Workspace::load(p.repo.root).value();
    other.issues.erase(other.issues.begin() + 1);
    ASSERT_TRUE(other.save().ok());
  }
  gone.title = "Back";
  // An expected version is given, but there is no stored issue to compare it with, so this counts
  // as a save and not as a conflict.
  auto outcome = Workspace::persist_single_issue_checked(p.store(), gone, gone);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  const auto* saved = std::get_if<CheckedPersistOutcome::Saved>(&outcome->outcome);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(ids_of(saved->issues), (std::vector<std::string>{"ISS-02", "ISS-01", "ISS-03"})) << "written back first";
  // A fresh load has ISS-02 back at index 1, although the list returned by the save put it first.
  // The position in that list is not the stored order.
  EXPECT_EQ(p.stored().issues[1].title, "Back");

  Project q;
  q.other_writer_retitles(0, "Theirs");
  Issue blind = q.copy.issues[2];
  blind.title = "Blind";
  // With nullopt the comparison is skipped. The other writer's title on ISS-01 still survives,
  // because only the passed issue is written.
  outcome = Workspace::persist_single_issue_checked(q.store(), blind, std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_TRUE(std::holds_alternative<CheckedPersistOutcome::Saved>(outcome->outcome));
  EXPECT_EQ(q.stored().issues[2].title, "Blind");
  EXPECT_EQ(q.stored().issues[0].title, "Theirs");
}

TEST(SingleRecord, ChangedFieldsFollowTheComparisonOrder) {
  Issue a;
  a.id = "ISS-01";
  Issue b = a;
  // The fields are set in another order than the expected list, which shows that the result
  // follows the comparison and not the order of the edits.
  b.source_file = "x.md";
  b.comments = {{"ann", "t", "hi"}};
  b.status = olvet::model::model_types::Status::Done;
  b.milestone = "MS-01";
  b.closed_at = "2026-01-01T00:00:00Z";  // not compared
  EXPECT_EQ(changed_issue_fields(a, b), (std::vector<std::string>{"status", "comments", "milestone", "source_file"}));
  EXPECT_TRUE(changed_issue_fields(a, a).empty());
}

// The steps build on one another: each expected plan includes the entries left by the steps before
// it, so they cannot be reordered or split without changing the expected values.
TEST(SingleRecord, PlansFollowCreatedReplacedAndDeletedIssues) {
  Project p;
  {
    auto plans = plan::AllPlans::load(p.repo.root);
    plans.default_plan.add("local", "ISS-02");
    plans.named_plans.push_back({"plan-a-1", "A", {}, std::nullopt, false});
    plans.named_plans[0].plan.add("local", "ISS-02");
    // Listed before ISS-05 exists, so that creating it has to cope with an entry already there.
    plans.named_plans[0].plan.add("local", "ISS-05");
    // Makes the named plan the one that receives new issues. The default plan is checked further
    // down and gets neither ISS-05 nor ISS-06.
    plans.active_plan_id = "plan-a-1";
    ASSERT_TRUE(p.stored().save_with_plans(plans).ok());
  }

  Issue created = p.copy.issues[0];
  created.id = "ISS-05";
  // Takes a loaded workspace where the other saves take an opened store. The new issue goes to the
  // end of the list, while persist_single_issue puts an unknown one first.
  auto result = Workspace::persist_created_issue(Workspace::load(p.repo.root).value(), created);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(ids_of(result->issues), (std::vector<std::string>{"ISS-01", "ISS-02", "ISS-03", "ISS-05"}));
  EXPECT_EQ(result->plans.named_plans[0].plan.entries,
            (std::vector<plan::PlanEntry>{{"local", "ISS-02"}, {"local", "ISS-05"}}))
      << "an entry already in the active plan is not added twice";
  // This id is in no plan yet, so here creation has to append the entry itself.
  created.id = "ISS-06";
  ASSERT_TRUE(Workspace::persist_created_issue(Workspace::load(p.repo.root).value(), created).ok());
  EXPECT_EQ(plan::AllPlans::load(p.repo.root).named_plans[0].plan.entries.back(), (plan::PlanEntry{"local", "ISS-06"}));
  // Creating is not replacing: an id that is already stored is an error.
  EXPECT_EQ(Workspace::persist_created_issue(Workspace::load(p.repo.root).value(), created).message(), "Issue ISS-06 already exists");

  Issue replaced = p.copy.issues[1];
  replaced.title = "Replaced";
  // Loaded again so that it includes the entry for ISS-06, which was added after the plans at the
  // top were written.
  auto with_plans = plan::AllPlans::load(p.repo.root);
  with_plans.default_plan.add("local", "ISS-03");
  result = Workspace::persist_single_issue_with_plans(p.store(), replaced, with_plans);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(result->issues[1].title, "Replaced");
  EXPECT_EQ(result->plans.default_plan.entries,
            (std::vector<plan::PlanEntry>{{"local", "ISS-02"}, {"local", "ISS-03"}}))
      << "the plans as loaded after the save";
  // Unlike persist_single_issue, which adds an issue the store lacks, this call refuses an unknown
  // id.
  replaced.id = "ISS-09";
  EXPECT_EQ(Workspace::persist_single_issue_with_plans(p.store(), replaced, with_plans).message(),
            "Issue ISS-09 not found");

  // Also takes the id out of the plans, active or not: the default one goes from ISS-02, ISS-03 to
  // ISS-03, and the named one from ISS-02, ISS-05, ISS-06 to the last two.
  result = Workspace::persist_deleted_issue(p.store(), "ISS-02");
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(ids_of(result->issues), (std::vector<std::string>{"ISS-01", "ISS-03", "ISS-05", "ISS-06"}));
  const auto after = plan::AllPlans::load(p.repo.root);
  EXPECT_EQ(after.default_plan.entries, (std::vector<plan::PlanEntry>{{"local", "ISS-03"}}));
  EXPECT_EQ(after.named_plans[0].plan.entries,
            (std::vector<plan::PlanEntry>{{"local", "ISS-05"}, {"local", "ISS-06"}}));
  EXPECT_FALSE(fs::exists(issue_file(p.repo.root, "ISS-02")));
  // Deleting the same issue again is an error and not a silent success.
  EXPECT_EQ(Workspace::persist_deleted_issue(p.store(), "ISS-02").message(), "Issue ISS-02 not found");
}

TEST(SingleRecord, PersistDecisionsReplacesInPlaceAndAppends) {
  Project p;
  auto decision = [](std::string id, std::string title) {
    Decision d;
    d.id = std::move(id);
    d.title = std::move(title);
    d.recorded_at = "2026-01-01T00:00:00Z";
    // Every section filled: blank ones load as "None.".
    for (auto* section : {&d.decision, &d.problem, &d.scope, &d.rule, &d.consequences, &d.alternatives_rejected,
                          &d.operational_impact, &d.supporting_note}) {
      *section = "Text of " + d.id;
    }
    return d;
  };
  {
    auto ws = p.stored();
    ws.decisions = {decision("DEC-01", "One"), decision("DEC-02", "Two")};
    ASSERT_TRUE(ws.save().ok());
  }
  p.other_writer_retitles(0, "Theirs");
  // DEC-03 is passed first, yet it ends up last: DEC-01 is replaced where it stands and only the
  // unknown id is appended, giving DEC-01, DEC-02, DEC-03.
  auto saved = Workspace::persist_decisions(p.store(), {decision("DEC-03", "Three"), decision("DEC-01", "Uno")});
  ASSERT_TRUE(saved.ok()) << saved.message();
  const auto stored = p.stored();
  ASSERT_EQ(stored.decisions.size(), 3u);
  EXPECT_EQ(stored.decisions[0].title, "Uno");
  EXPECT_EQ(stored.decisions[1].title, "Two") << "a decision not passed stays";
  EXPECT_EQ(stored.decisions[2].title, "Three");
  // The returned list has to equal a fresh load, so a caller can go on with it without reading the
  // store again.
  EXPECT_EQ(*saved, stored.decisions);
  EXPECT_EQ(stored.issues[0].title, "Theirs");
}

TEST(SingleRecord, ReloadSingleIssueFillsTimestampsInMemoryOnly) {
  GitRepo repo;
  // The inode of ISS-02's file as first saved, compared later to show that the reload did not
  // replace it.
  const ino_t before = workspace_test::save_with_iss02_unstamped(repo.root, 2);
  ASSERT_NE(before, 0u);

  // There are two levels of answer: the outer result is for a failed read, the inner optional for
  // an id the store lacks. An unknown id is therefore not an error.
  auto absent = Workspace::reload_single_issue(repo.root, "ISS-09");
  ASSERT_TRUE(absent.ok()) << absent.message();
  EXPECT_FALSE(absent->has_value());

  auto found = Workspace::reload_single_issue(repo.root, "ISS-02");
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->title, "Title ISS-02");
  EXPECT_TRUE((*found)->recorded_at.has_value());
  EXPECT_EQ(inode_of(issue_file(repo.root, "ISS-02")), before) << "nothing is saved";
  // Reads through the container, which does not fill in the time, so this shows the record on disk
  // still lacks it. Index 1 is ISS-02.
  EXPECT_FALSE(container::load(repo.root).value().issues.entries[1].recorded_at.has_value());
}

TEST(SingleRecord, FromCurrentStateSavesOnlyTheCallersChanges) {
  // An existing folder without a store, so there is nothing to load a base from.
  morvex_test::TempRepo nowhere;
  Issue mine;
  mine.id = "ISS-01";
  mine.title = "Mine";
  auto detached = Workspace::from_current_state(nowhere.root, {mine}, {}, {}, std::nullopt, {}, {"ISS-01"}, {});
  EXPECT_EQ(detached.root, nowhere.root);
  EXPECT_EQ(detached.baseline, detached.data()) << "without a store the base is the given lists";
  EXPECT_TRUE(detached.version_history.empty());

  // The second half has a stored version to compare with, so a save can be limited to the
  // difference between it and the caller's lists.
  Project p;
  {
    auto ws = p.stored();
    // The history is not among the arguments of from_current_state, so it has to be taken from the
    // store; otherwise the save below could lose it.
    ws.version_history = {{"1.0.0", "milestone", "MS-01", "First", "2026-01-01T00:00:00Z"}};
    ASSERT_TRUE(ws.save().ok());
  }
  auto issues = p.copy.issues;
  issues[0].title = "Ours";
  auto ws = Workspace::from_current_state(p.repo.root, issues, {}, {}, std::nullopt, {}, {}, {});
  EXPECT_EQ(ws.root, p.repo.root);
  EXPECT_EQ(ws.version_history.size(), 1u);
  // Taken just before the save. All three issues are handed over, but ISS-02 and ISS-03 equal
  // their stored versions and must not be written again.
  const ino_t two = inode_of(issue_file(p.repo.root, "ISS-02"));
  const ino_t three = inode_of(issue_file(p.repo.root, "ISS-03"));
  ASSERT_TRUE(ws.save().ok());
  const auto stored = p.stored();
  EXPECT_EQ(stored.issues[0].title, "Ours");
  EXPECT_EQ(inode_of(issue_file(p.repo.root, "ISS-02")), two) << "only the caller's change is written";
  EXPECT_EQ(inode_of(issue_file(p.repo.root, "ISS-03")), three);
  EXPECT_EQ(stored.version_history.size(), 1u) << "the stored version history stays";
}

}  // namespace
