// The auto-publisher: health counting and escalation, the health of each repository and its
// JSON form, publishing on real repositories, and the thread.
#include "src/model/publisher.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/src/thread_name.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace integration = olvet::model::git_remote::integration;
using namespace olvet::model::publisher;
using namespace std::chrono_literals;
using sharing_test::Clone;
using sharing_test::Origin;
using H = PublishHealth;
using O = TickOutcome;

// No tick was ever recorded for this path and no such directory is needed: a lookup that finds
// nothing answers Healthy instead of failing.
TEST(AutoPublisher, HealthyBeforeAnyTick) { EXPECT_EQ(publish_health("/nowhere/a"), H{H::Healthy{}}); }

TEST(AutoPublisher, CountsFailuresEscalatesAndRecovers) {
  // Health is kept per path for the whole process, so this test uses paths that no other test here
  // touches. record_tick takes the outcome ready-made, so no repository has to exist.
  const fs::path here = "/nowhere/counted";
  PublisherState s;
  struct Step {
    O outcome;
    H health;
    std::uint32_t count;
  };
  // The rows run in order on one state, so each count builds on the rows above it. With a limit of
  // 5, r4 is not yet escalated and r5 is. A conflict counts as a failure too, taking 5 to 6, which
  // is why r7 arrives as failure 7 and is still escalated. Published and Idle both reset the count
  // to 0, while NoRemote only turns the health back to healthy.
  const std::vector<Step> steps = {
      {{O::Deferred{"r1"}}, {H::Deferred{1, false, "r1"}}, 1},
      {{O::Deferred{"r2"}}, {H::Deferred{2, false, "r2"}}, 2},
      {{O::Deferred{"r3"}}, {H::Deferred{3, false, "r3"}}, 3},
      {{O::Deferred{"r4"}}, {H::Deferred{4, false, "r4"}}, 4},
      {{O::Deferred{"r5"}}, {H::Deferred{5, true, "r5"}}, 5},
      {{O::NoRemote{}}, {H::Healthy{}}, 5},  // healthy, the count kept
      {{O::Conflict{{"records/a"}}}, {H::Conflict{{"records/a"}}}, 6},
      {{O::Deferred{"r7"}}, {H::Deferred{7, true, "r7"}}, 7},
      {{O::Published{}}, {H::Healthy{}}, 0},
      {{O::Conflict{{"x"}}}, {H::Conflict{{"x"}}}, 1},
      {{O::Idle{}}, {H::Healthy{}}, 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    record_tick(here, steps[i].outcome, s, 5);
    EXPECT_EQ(s.health, steps[i].health) << i;
    EXPECT_EQ(s.consecutive_failures, steps[i].count) << i;
    // The state object and the process-wide record must agree after each tick, since readers see
    // only the record.
    EXPECT_EQ(publish_health(here), steps[i].health) << i;
  }
  // The last step left the count at 0, so the default settings give the ordinary 120 s interval
  // and no back-off.
  EXPECT_EQ(olvet::model::reconciler::next_sleep({}, s.consecutive_failures), 120s);

  // Two repositories of one process: each keeps its own health, as its publisher left it.
  const fs::path elsewhere = "/nowhere/elsewhere";
  PublisherState other;
  // The second state starts from zero, so its first deferral counts as 1 although the other state
  // had reached 7.
  record_tick(elsewhere, {O::Deferred{"elsewhere"}}, other, 5);
  EXPECT_EQ(publish_health(elsewhere), (H{H::Deferred{1, false, "elsewhere"}}));
  EXPECT_EQ(publish_health(here), H{H::Healthy{}});
  // A new failure here must leave the other path's entry as it was, which the last check reads
  // back.
  record_tick(here, {O::Conflict{{"x"}}}, s, 5);
  EXPECT_EQ(publish_health(here), (H{H::Conflict{{"x"}}}));
  EXPECT_EQ(publish_health(elsewhere), (H{H::Deferred{1, false, "elsewhere"}}));
}

TEST(AutoPublisher, OutcomesOfPublishResultsAndTheJsonForm) {
  using S = olvet::model::git_remote::store::StoreSyncOutcome;
  // Only Pushed counts as Published. Queued and Pulled become Idle, which clears the failure count
  // as UpToDate does. A failed result is not passed on as an error: it becomes Deferred with the
  // error's message as its reason.
  const std::vector<std::pair<base::Result<S>, O>> table = {
      {S{S::Pushed{}}, {O::Published{}}},          {S{S::UpToDate{}}, {O::Idle{}}},
      {S{S::Queued{}}, {O::Idle{}}},               {S{S::Pulled{}}, {O::Idle{}}},
      {S{S::NoRemote{}}, {O::NoRemote{}}},         {S{S::Deferred{"late"}}, {O::Deferred{"late"}}},
      {S{S::Conflict{{"p"}}}, {O::Conflict{{"p"}}}}, {base::error("git gone"), {O::Deferred{"git gone"}}},
  };
  for (const auto& [result, outcome] : table) EXPECT_EQ(tick_outcome(result), outcome);

  EXPECT_EQ(publish_health_json({H::Healthy{}}), R"({"state":"healthy"})");
  // The quotes inside the reason must come out escaped, or the JSON string would end early.
  EXPECT_EQ(publish_health_json({H::Deferred{2, false, "push \"failed\""}}),
            R"({"state":"deferred","consecutive_failures":2,"escalated":false,"reason":"push \"failed\""})");
  EXPECT_EQ(publish_health_json({H::Conflict{{"a", "b"}}}), R"({"state":"conflict","paths":["a","b"]})");
}

TEST(AutoPublisherLongTest, PublishesOnRealRepositories) {
  const sharing_test::PushLimit push_limit;
  Clone lone;
  PublisherState s;
  EXPECT_EQ(publish_tick(lone.root, s, 5), O{O::NoRemote{}});
  EXPECT_EQ(s.health, H{H::Healthy{}});

  Clone astray;
  // The remote is a directory that was never created, so the publish fails locally, without any
  // network.
  git_test::git(astray.root, {"remote", "add", "origin", (astray.root / "nowhere").string()});
  PublisherState failing;
  // Only the kind of outcome is compared, because the reason text depends on the failure met.
  EXPECT_TRUE(std::holds_alternative<O::Deferred>(publish_tick(astray.root, failing, 5).value));
  EXPECT_EQ(failing.consecutive_failures, 1u);

  Origin origin;
  Clone a(origin);
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(1), a.root).ok());
  ASSERT_EQ(sharing_test::commit(a), "Pushed");
  // This commit is made with plain git after the store was pushed, so origin gets it only through
  // the tick below.
  a.write("b.txt", "b\n");
  git_test::git(a.root, {"add", "b.txt"});
  git_test::git(a.root, {"commit", "-q", "-m", "second"});
  // A local commit that origin lacks: the branch and the store ref together.
  EXPECT_EQ(publish_tick(a.root, s, 5), O{O::Published{}});
  EXPECT_EQ(git_test::git(origin.root, {"rev-parse", "main"}), a.tip("refs/heads/main"));
  // Nothing new on the branch: the store ref alone, already there.
  using S = olvet::model::git_remote::store::StoreSyncOutcome;
  const auto again = integration::publish_main_and_store_background(a.root, "main");
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_TRUE(std::holds_alternative<S::Pushed>(again->value) || std::holds_alternative<S::UpToDate>(again->value))
      << olvet::model::git_remote::store::store_sync_outcome_text(*again);
  EXPECT_EQ(git_test::git(origin.root, {"rev-parse", "main"}), a.tip("refs/heads/main"));
  // Having no remote is an ordinary value here, not an error and not a timeout.
  EXPECT_EQ(integration::publish_main_and_store_with_timeout(lone.root, "main", 1s).value(),
            olvet::model::git_remote::store::StoreSyncOutcome{
                olvet::model::git_remote::store::StoreSyncOutcome::NoRemote{}});
}

TEST(AutoPublisher, TheThreadIsNamedAndStopsAfterItsSleep) {
  Clone lone;
  auto handle = detail::spawn_with(lone.root, {1ms, 1ms, 1ms, 5});
  ASSERT_TRUE(handle.thread);
  bool seen = false;
  // The new thread may not have registered its name when spawn_with returns, so the test polls,
  // sleeping at most 400 times 5 ms, or about 2 s.
  for (int i = 0; i < 400 && !seen; ++i) {
    const auto names = base::thread_name::running();
    seen = std::find(names.begin(), names.end(), "olvet-auto-publisher") != names.end();
    if (!seen) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(seen);
  std::string comm;
  // Linux keeps at most 15 characters of a thread name, so the kernel's view is the cut form
  // "olvet-auto-publ", while the registry above holds the full name.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "comm");
    std::string c;
    std::getline(in, c);
    if (c.starts_with("olvet-auto")) comm = c;
  }
  EXPECT_EQ(comm, "olvet-auto-publ");
  // The flag must be set before the join, since the loop runs until it sees it.
  handle.stop->store(true);
  handle.thread->join();
  EXPECT_EQ(publish_health(lone.root), H{H::Healthy{}});
}

}  // namespace
