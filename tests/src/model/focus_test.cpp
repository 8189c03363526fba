// The focus issue: the resolution rules, and the explicit focus kept in a real store.
#include "src/model/focus.hpp"

#include <gtest/gtest.h>

#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace focus = olvet::model::focus;
namespace container = olvet::model::project_store::container;
namespace shard = olvet::model::project_store::shard;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::plan::Plan;
using olvet::model::plan::PlanEntry;

// Sets only what the focus rules look at here; the other fields keep their defaults.
Issue issue(std::string id, Status status) {
  Issue i;
  i.id = std::move(id);
  i.status = status;
  return i;
}

TEST(Focus, ResolutionRules) {
  // Done and Declined count as closed, so ISS-02 and ISS-03 are the open ones, and ISS-02 is the
  // first of them in list order.
  const std::vector<Issue> issues = {issue("ISS-01", Status::Done), issue("ISS-02", Status::Backlog),
                                     issue("ISS-03", Status::Active), issue("ISS-04", Status::Declined)};
  // With this list the plan still names ISS-02 and ISS-03, but neither exists here, so no focus is
  // left to choose.
  const std::vector<Issue> closed = {issue("ISS-01", Status::Done), issue("ISS-04", Status::Declined)};
  const Plan none;
  // The order of the entries carries the test. ISS-02 comes first but for another project, ISS-01
  // is local but Done, so the first usable entry is ISS-03. Were the project ignored, the answer
  // would be ISS-02.
  const Plan plan{{PlanEntry{"other", "ISS-02"}, PlanEntry{"local", "ISS-01"}, PlanEntry{"local", "ISS-03"},
                   PlanEntry{"local", "ISS-02"}}};
  // Names an open issue, but for another project, so the choice falls through to list order and
  // gives ISS-02, not ISS-03.
  const Plan only_other{{PlanEntry{"other", "ISS-03"}}};
  struct Case {
    const char* name;
    std::optional<std::string> explicit_focus;
    // Points at the lists above, which outlive the table, so several cases share one list without
    // copies.
    const std::vector<Issue>* issues;
    const Plan* plan;
    std::optional<std::string> expected;
  } cases[] = {
      {"explicit open issue wins over the plan", "ISS-02", &issues, &plan, "ISS-02"},
      {"explicit Done issue falls to the first open local plan entry", "ISS-01", &issues, &plan, "ISS-03"},
      {"explicit missing issue is passed over", "ISS-99", &issues, &plan, "ISS-03"},
      {"explicit match is exact", "iss-02", &issues, &none, "ISS-02"},
      {"no plan entries: first open issue in list order", std::nullopt, &issues, &none, "ISS-02"},
      {"another project's entry is skipped", std::nullopt, &issues, &only_other, "ISS-02"},
      {"every issue closed", "ISS-01", &closed, &plan, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(focus::resolve_current_focus_issue_id(c.explicit_focus, *c.issues, *c.plan), c.expected) << c.name;
  }
}

// Gives each test its own repository with the demo store already saved in it. The helper reads the
// focus from the store's metadata and not through the focus functions, so that a fault in their
// loader cannot hide one in their save.
struct FocusStore : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(container::save_raw(workspace_test::demo_store(), repo.root).ok()); }
  // Loads the store afresh on each call, so it sees what was really saved. A failed load is
  // reported as a test failure and then reads as no focus.
  std::optional<std::string> stored() const {
    auto store = container::load(repo.root);
    EXPECT_TRUE(store.ok()) << store.message();
    return store.ok() ? store->metadata.current_focus_issue_id : std::nullopt;
  }
  git_test::GitRepo repo;
};

TEST_F(FocusStore, SaveTrimsAndBlankRemoves) {
  EXPECT_EQ(focus::load_explicit_current_focus_issue_id(repo.root), std::nullopt);
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> expected;
  } cases[] = {{"  FEAT-3 \n", "FEAT-3"}, {"ISS-01", "ISS-01"}, {"   ", std::nullopt},
               {"ISS-02", "ISS-02"},      {std::nullopt, std::nullopt}};
  // The cases run in order on one store. Both removals follow a case that set a focus, so they
  // show that a stored value is cleared and not merely that none was there.
  for (const auto& c : cases) {
    ASSERT_TRUE(focus::save_explicit_current_focus_issue_id(repo.root, c.given).ok()) << c.given.value_or("<none>");
    EXPECT_EQ(stored(), c.expected) << c.given.value_or("<none>");
    EXPECT_EQ(focus::load_explicit_current_focus_issue_id(repo.root), c.expected);
  }
}

TEST_F(FocusStore, ClearOnlyOnAnExactMatch) {
  ASSERT_TRUE(focus::save_explicit_current_focus_issue_id(repo.root, "ISS-02").ok());
  // A mismatch is no error: the call succeeds and its value says whether anything was cleared.
  auto differs = focus::clear_explicit_current_focus_issue_id_if_matches(repo.root, "iss-02");
  ASSERT_TRUE(differs.ok()) << differs.message();
  EXPECT_FALSE(*differs);
  EXPECT_EQ(stored(), "ISS-02");
  auto cleared = focus::clear_explicit_current_focus_issue_id_if_matches(repo.root, "ISS-02");
  ASSERT_TRUE(cleared.ok()) << cleared.message();
  EXPECT_TRUE(*cleared);
  EXPECT_EQ(stored(), std::nullopt);
  // With no focus left to match, clearing again succeeds and reports false.
  auto again = focus::clear_explicit_current_focus_issue_id_if_matches(repo.root, "ISS-02");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
}

TEST_F(FocusStore, AFocusChangeKeepsRecordsSavedMeanwhile) {
  // Another writer changes an issue after this process loaded the store: the focus save
  // writes store.meta only, so that change survives.
  auto other = container::load(repo.root);
  ASSERT_TRUE(other.ok());
  // The change is made on a copy, because saving takes both the store as loaded and the store as
  // changed.
  auto changed = *other;
  changed.issues.entries.at(1).title = "Changed elsewhere";
  ASSERT_TRUE(container::save_changes_raw(repo.root, *other, changed).ok());
  const fs::path record = shard::record_path(repo.root / ".olvet", shard::RecordKind::Issue, "ISS-01");
  // Read after the other writer's save, so the later comparison covers the focus save alone.
  const std::string before = git_test::file_text(record);

  ASSERT_TRUE(focus::save_explicit_current_focus_issue_id(repo.root, "ISS-01").ok());
  auto after = container::load(repo.root);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after->issues.entries.at(1).title, "Changed elsewhere");
  EXPECT_EQ(git_test::file_text(record), before) << "an unchanged record is not rewritten";
}

// Loading treats a missing store as no focus, while saving and clearing report failure.
TEST(Focus, WithoutAStoreLoadsNothingAndSavesFail) {
  morvex_test::TempRepo dir;
  EXPECT_EQ(focus::load_explicit_current_focus_issue_id(dir.root), std::nullopt);
  EXPECT_FALSE(focus::save_explicit_current_focus_issue_id(dir.root, "ISS-01").ok());
  EXPECT_FALSE(focus::clear_explicit_current_focus_issue_id_if_matches(dir.root, "ISS-01").ok());
  // The failed calls must not leave a new store behind.
  EXPECT_FALSE(fs::exists(dir.root / ".olvet" / "store.meta"));
}

}  // namespace
