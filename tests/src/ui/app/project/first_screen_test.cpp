// A large project's first screen is worked out from its issues in brief (the store's issue
// index) before the whole store is read. What that screen shows must be what the whole
// store gives: the hero and its counts, the feed, the plan rail, the roadmap, the focus,
// the people and decisions, and the row of every issue the screen can open.

#include <gtest/gtest.h>

#include <string>

#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/home_data.hpp"
#include "src/ui/home/mod.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/host/big_store.hpp"

namespace {

namespace app = olvet::ui::app;
namespace ip = olvet::ui::home::issue_projection;
using olvet::model::workspace::Workspace;

class FirstScreenTest : public ui_project_test::ProjectTest {};

TEST_F(FirstScreenTest, FromTheIssueIndexItShowsWhatTheWholeStoreGives) {
  init_with_two_planned_issues();
  ui_host_test::add_big_store_issues(repo, home, 3, 240, "P", 3);
  ASSERT_EQ(olvet({"comment", "add", "ISS-07", "Seen again today."}).status, 0);
  // The newest work, in no plan: the feed's first row.
  const std::string loose = file_issue("A loose end", "P");
  ASSERT_EQ(olvet({"plan", "remove", loose}).status, 0);

  auto store = olvet::model::opened_store::open_store(repo);
  ASSERT_TRUE(store.ok()) << store.message();
  ASSERT_NE(store->issue_index(), nullptr);
  // As the launch reads it: store.meta once, for the briefs and the first screen both.
  auto meta = olvet::model::project_store::container::load_meta(repo);
  ASSERT_TRUE(meta.ok()) << meta.message();
  auto briefs = Workspace::load_briefs(*store, &*meta);
  ASSERT_TRUE(briefs.ok()) << briefs.message();
  ASSERT_TRUE(briefs->briefs) << "the index does not stand for the store";
  auto whole = Workspace::load(repo);
  ASSERT_TRUE(whole.ok()) << whole.message();
  ASSERT_EQ(briefs->issues.size(), whole->issues.size());

  const app::FirstScreen from_briefs = app::first_screen(repo, *briefs, &*meta);
  const app::FirstScreen from_whole = app::first_screen(repo, *whole);
  ASSERT_TRUE(from_briefs.home && from_whole.home);
  const auto& a = from_briefs.home->shell;
  const auto& b = from_whole.home->shell;
  EXPECT_EQ(a.focus_issue_id, b.focus_issue_id);
  EXPECT_EQ(a.active_count, b.active_count);
  EXPECT_EQ(a.hero_state, b.hero_state);
  EXPECT_EQ(a.hero_stats, b.hero_stats);
  EXPECT_EQ(a.recent_events, b.recent_events);
  EXPECT_EQ(a.feed_events, b.feed_events);
  EXPECT_EQ(a.plan_data, b.plan_data);
  EXPECT_EQ(a.roadmap_data, b.roadmap_data);
  EXPECT_EQ(a.adr_rows, b.adr_rows);
  EXPECT_EQ(a.people_cards, b.people_cards);
  EXPECT_EQ(a.extra_inspectors, b.extra_inspectors);
  EXPECT_EQ(a.person_options, b.person_options);
  EXPECT_EQ(a.decision_options, b.decision_options);
  EXPECT_FALSE(a.roadmap_data.live.empty()) << "the plan is not on the roadmap";

  ASSERT_TRUE(b.plan_data.next_summary.has_value()) << "the rail's next step shows no summary";

  // The rows the screen can open (every issue of a plan, the focus, the recent work) are
  // there and show what the whole store's rows show, but the texts the briefs leave out.
  std::vector<std::string> shown;
  for (const auto& row : a.roadmap_data.live) shown.insert(shown.end(), row.issue_ids.begin(), row.issue_ids.end());
  if (a.focus_issue_id) shown.push_back(*a.focus_issue_id);
  for (const auto& event : a.recent_events) shown.push_back(event.id);
  ASSERT_GT(shown.size(), 80U);
  for (const std::string& id : shown) {
    const ip::V3IssueRow* mine = a.issue_rows.get(id);
    const ip::V3IssueRow* theirs = b.issue_rows.get(id);
    if (theirs == nullptr) continue;  // a decision's or a plan's event
    ASSERT_NE(mine, nullptr) << id << " has no row on the first screen";
    EXPECT_EQ(mine->title, theirs->title) << id;
    EXPECT_EQ(mine->status_key, theirs->status_key) << id;
    EXPECT_EQ(mine->category, theirs->category) << id;
    EXPECT_EQ(mine->labels, theirs->labels) << id;
    EXPECT_EQ(mine->plans, theirs->plans) << id;
    EXPECT_EQ(mine->recorded_date, theirs->recorded_date) << id;
    EXPECT_EQ(mine->owner_initials, theirs->owner_initials) << id;
    EXPECT_EQ(mine->ownership, theirs->ownership) << id;
  }
}

}  // namespace
