// The store reconciler: its back-off, its standard-error lines, ticks on real
// repositories with a bare origin, and the thread with short timings.
#include "src/model/reconciler.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "base/src/thread_name.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace olvet::model::reconciler;
using namespace std::chrono_literals;
using sharing_test::Clone;
using sharing_test::Origin;

// Reads the names the kernel holds for the threads of this process and returns the first that
// matches, or an empty string. These names are cut to 15 characters, so a longer prefix would
// never match.
std::string comm_of_named(std::string_view prefix) {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    if (comm.starts_with(prefix)) return comm;
  }
  return {};
}

// Collected standard-error lines of a thread.
struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
  // The returned function points back at this object, so the object has to stay alive for as long
  // as the function may be called.
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& l) {
      std::lock_guard lock(mutex);
      lines.push_back(l);
    };
  }
  // Hands out a copy made under the lock, so a test can look at the lines while the thread goes on
  // adding to them.
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

TEST(StoreReconciler, BacksOffByDoublingUpToTheMaximum) {
  const LoopSettings s;
  // Zero failures give the regular 120 s interval. From the first failure on, the sleep is 5 s
  // doubled for each further one: the sixth gives 160 s, and the seventh would give 320 s but is
  // cut to 300 s. The last two rows check that a very large count still ends at the maximum.
  const std::vector<std::pair<std::uint32_t, std::chrono::milliseconds>> table = {
      {0, 120s}, {1, 5s}, {2, 10s}, {3, 20s}, {4, 40s}, {5, 80s}, {6, 160s}, {7, 300s}, {33, 300s}, {UINT32_MAX, 300s}};
  for (const auto& [failures, sleep] : table) EXPECT_EQ(next_sleep(s, failures), sleep) << failures;
  // A product beyond every range counts as the maximum.
  const LoopSettings huge{1s, std::chrono::milliseconds(INT64_MAX / 2), std::chrono::milliseconds(INT64_MAX), 5};
  // Half the largest value, doubled again and again for 40 failures, cannot fit in 64 bits; the
  // result must be the maximum and not a wrapped, possibly negative sleep.
  EXPECT_EQ(next_sleep(huge, 40), std::chrono::milliseconds(INT64_MAX));
}

TEST(StoreReconciler, PrintsFromTheFifthFailureAndOnEveryConflict) {
  const ReconcileOutcome failed{ReconcileOutcome::FetchFailed{"offline"}};
  const ReconcileOutcome conflict{ReconcileOutcome::Conflict{{"records/a", "records/b"}}};
  EXPECT_FALSE(detail::report_line(failed, 4, 5));
  EXPECT_EQ(detail::report_line(failed, 5, 5),
            "olvet store-reconcile: 5 consecutive fetch failures; the store may be stale until the remote recovers. "
            "Last: offline\n");
  // The line is printed again on each failure past the limit, not just when the count equals it.
  // The first 26 characters reach just past the number.
  EXPECT_EQ(detail::report_line(failed, 6, 5)->substr(0, 26), "olvet store-reconcile: 6 c");
  // A conflict is reported at a count of 1, well below the limit of 5, with its paths joined by
  // commas.
  EXPECT_EQ(detail::report_line(conflict, 1, 5),
            "olvet store-reconcile: same-record conflict, resolve manually: records/a, records/b\n");
  for (const ReconcileOutcome& quiet :
       {ReconcileOutcome{ReconcileOutcome::NoRemote{}}, ReconcileOutcome{ReconcileOutcome::InSync{}},
        ReconcileOutcome{ReconcileOutcome::Applied{}}}) {
    // Nine is above the limit, so the silence comes from the kind of outcome and not from a low
    // count.
    EXPECT_FALSE(detail::report_line(quiet, 9, 5));
  }
}

TEST(StoreReconcilerLongTest, TicksOnRealRepositories) {
  const sharing_test::PushLimit push_limit;
  // No origin: nothing counted.
  Clone lone;
  // Starting at 3 makes both a reset and an increment visible.
  ReconcilerState state{3};
  EXPECT_EQ(reconcile_tick(lone.root, state), ReconcileOutcome{ReconcileOutcome::NoRemote{}});
  EXPECT_EQ(state.consecutive_failures, 3u);

  // An origin that points nowhere: a counted fetch failure.
  Clone astray;
  git_test::git(astray.root, {"remote", "add", "origin", (astray.root / "nowhere").string()});
  ReconcilerState failing;
  const auto failed = reconcile_tick(astray.root, failing);
  EXPECT_TRUE(std::holds_alternative<ReconcileOutcome::FetchFailed>(failed.value));
  EXPECT_EQ(failing.consecutive_failures, 1u);

  // A second clone pushes a store change: it is pulled, applied and announced.
  Origin origin;
  Clone a(origin), b(origin);
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(1), b.root).ok());
  ASSERT_EQ(sharing_test::commit(b), "Pushed");
  ReconcilerState first;
  // The first clone has no store of its own yet, so taking over the pushed one counts as Applied.
  EXPECT_EQ(reconcile_tick(a.root, first), ReconcileOutcome{ReconcileOutcome::Applied{}});
  ASSERT_TRUE(olvet::model::workspace::Workspace::load(a.root).ok());  // materialises the store
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(2), b.root).ok());
  ASSERT_EQ(sharing_test::commit(b), "Pushed");
  auto owner = olvet::model::store_owner::start(a.root).value();
  // The subscription and the generation are taken before the tick, so that the event and the step
  // of one can be measured against them.
  auto events = owner->events.subscribe();
  const std::uint64_t generation = owner->generation.load();
  // Starts at 2, so that the 0 checked below proves a reset.
  ReconcilerState applying{2};
  EXPECT_EQ(reconcile_tick(a.root, applying), ReconcileOutcome{ReconcileOutcome::Applied{}});
  EXPECT_EQ(applying.consecutive_failures, 0u);
  EXPECT_EQ(a.working(), b.on_ref());
  // try_recv does not wait: the event must already be queued when reconcile_tick returns.
  const auto got = events.try_recv();
  ASSERT_TRUE(std::holds_alternative<olvet::model::store_owner::StoreOwnerEvent>(got));
  EXPECT_EQ(std::get<olvet::model::store_owner::StoreOwnerEvent>(got).generation, generation + 1);
  // Nothing was pushed since the last tick, so the same state now reports InSync.
  EXPECT_EQ(reconcile_tick(a.root, applying), ReconcileOutcome{ReconcileOutcome::InSync{}});
}

TEST(StoreReconcilerLongTest, TheThreadReportsTheFifthAndSixthFailureAndStops) {
  Clone astray;
  git_test::git(astray.root, {"remote", "add", "origin", (astray.root / "nowhere").string()});
  Lines lines;
  auto handle = detail::spawn_with(astray.root, {1ms, 1ms, 2ms, 5}, lines.sink());
  ASSERT_TRUE(handle.thread);
  // The deadline ends the wait even when the lines never come; the size check further down then
  // fails the test.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (lines.get().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // Both names are read before the stop, because they can be found only while the thread runs.
  EXPECT_EQ(comm_of_named("olvet-store-"), "olvet-store-rec");
  const auto names = base::thread_name::running();
  EXPECT_NE(std::find(names.begin(), names.end(), "olvet-store-reconciler"), names.end());
  handle.stop->store(true);
  handle.thread->join();
  // After the join nothing is added any more. More than two lines may have gathered, so only the
  // first two are compared.
  const auto got = lines.get();
  ASSERT_GE(got.size(), 2u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(got[0].rfind("olvet store-reconcile: 5 consecutive fetch failures;", 0), 0u) << got[0];
  EXPECT_EQ(got[1].rfind("olvet store-reconcile: 6 consecutive fetch failures;", 0), 0u) << got[1];
}

TEST(StoreReconciler, StopDuringASleepEndsWithoutAnotherTick) {
  Clone astray;
  git_test::git(astray.root, {"remote", "add", "origin", (astray.root / "nowhere").string()});
  Lines lines;
  // Every failing tick would print (escalation after 1).
  auto handle = detail::spawn_with(astray.root, {300ms, 1ms, 1ms, 1}, lines.sink());
  ASSERT_TRUE(handle.thread);
  // The flag is raised during the opening 300 ms sleep. An empty list then shows that no tick ran
  // before that sleep and that none ran after waking.
  handle.stop->store(true);
  handle.thread->join();
  EXPECT_TRUE(lines.get().empty());
  // A handle dropped while its thread runs leaves the thread running.
  { auto dropped = detail::spawn_with(astray.root, {1h, 1h, 1h, 5}, lines.sink()); }
}

}  // namespace
