// The recorded-time backfill: missing timestamps filled on screen at once with one time
// text, saved and committed in the background over a fresh load (so another writer's
// change made meanwhile survives), and nothing written when nothing is missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/model/store_owner_embed.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/utils.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace app_runtime = olvet::ui::app::app_runtime;
using namespace std::chrono_literals;
using olvet::model::model_types::Issue;
using olvet::model::workspace::Workspace;
using ui_project_test::ProjectTest;

class BackfillTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
  }
  // Both issues stored without their recorded and start times (saved, not committed: the
  // store commit fills missing times itself). The issue-search worker that a save wakes
  // loads the workspace with its times filled and saves them, so this process stops
  // starting it first.
  void strip_timestamps() {
    ASSERT_TRUE(olvet::model::store_owner::wait_for_embed_tasks(20s));
    olvet::model::store_owner::drop_embed_tasks_in_this_process();
    auto ws = Workspace::load(repo);
    ASSERT_TRUE(ws.ok());
    for (Issue& i : ws->issues) {
      i.recorded_at.reset();
      i.started_at.reset();
    }
    ASSERT_TRUE(ws->save().ok());
    ASSERT_FALSE(stored("ISS-01")->recorded_at);
  }
  std::optional<Issue> stored(const std::string& id) {
    auto ws = Workspace::load(repo);
    if (!ws.ok()) return std::nullopt;
    for (const auto& i : ws->issues) {
      if (i.id == id) return i;
    }
    return std::nullopt;
  }
};

TEST_F(BackfillTest, MissingTimesAreFilledOnScreenAtOnceThenSavedAndCommitted) {
  strip_timestamps();
  const std::string tip = store_tip(repo);
  open_headless({}, {false, true, false}, load(false));
  ASSERT_TRUE(shown("ISS-01")->recorded_at);
  EXPECT_EQ(shown("ISS-01")->recorded_at, shown("ISS-02")->recorded_at);
  const std::string time = *shown("ISS-01")->recorded_at;
  EXPECT_TRUE(opened->backfilled.peek());

  ASSERT_TRUE(app_runtime::wait_for_backfills(20s));
  EXPECT_EQ(stored("ISS-01")->recorded_at, time);
  EXPECT_EQ(stored("ISS-02")->recorded_at, time);
  EXPECT_NE(store_tip(repo), tip);
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit UI store mutation");
}

TEST_F(BackfillTest, AnotherWritersChangeMadeMeanwhileSurvives) {
  strip_timestamps();
  const auto stale = load(false);
  ASSERT_FALSE(stale->issues[0].recorded_at);
  // Another writer changes ISS-02 (and fills every missing time) after the dashboard read.
  ASSERT_EQ(olvet({"edit", "ISS-02", "--title", "Renamed by the command line"}).status, 0);
  const std::string tip = store_tip(repo);
  open_headless({}, {false, true, false}, stale);
  EXPECT_TRUE(shown("ISS-02")->recorded_at);
  ASSERT_TRUE(app_runtime::wait_for_backfills(20s));
  EXPECT_EQ(stored("ISS-02")->title, "Renamed by the command line");
  // Nothing was left to fill: nothing written, no commit.
  EXPECT_EQ(store_tip(repo), tip);
}

TEST_F(BackfillTest, FullTimestampsWriteNothing) {
  const std::string tip = store_tip(repo);
  open_headless({}, {false, true, false});
  const std::uint64_t version = app().issues.version();
  EXPECT_TRUE(opened->backfilled.peek());
  ASSERT_TRUE(app_runtime::wait_for_backfills(20s));
  EXPECT_EQ(app().issues.version(), version);
  EXPECT_EQ(store_tip(repo), tip);
}

}  // namespace
