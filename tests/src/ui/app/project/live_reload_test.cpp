// The live reload in the real window, following what a second `olvet` process writes:
// one issue read again in place, nine or more and store events reading everything, what
// is ignored, a loop that settles after each change, a project whose record folder comes
// later, reloads discarded while held or overtaken by a save or a plan edit, and threads
// that end with the dashboard.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/src/thread_name.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/views/plan.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace utils = olvet::ui::app::utils;
namespace app_runtime = olvet::ui::app::app_runtime;
using namespace std::chrono_literals;
using olvet::model::model_types::Issue;
using ui_project_test::ProjectTest;

class LiveReloadTest : public ProjectTest {
 protected:
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& i : app().issues.peek()) out.push_back(i.id);
    return out;
  }
  // Once the live reload has read every change made before now: a file written now, which
  // has the whole store read again, has been through a pass that ended (the events before
  // it, in the order they happened, went through that pass or an earlier one).
  void reloads_caught_up() {
    const std::string mark = "reload-mark-" + std::to_string(++marks_);
    write(repo / mark, "a change the live reload reads\n");
    const auto read = [&] {
      const auto& seen = utils::save_memory(app().issues).reloaded_paths;
      return std::any_of(seen.begin(), seen.end(), [&](const fs::path& p) { return p.filename() == mark; });
    };
    ASSERT_TRUE(pump_until(read)) << "the live reload never read " << mark;
  }
  // Whether the issue list was written until the live reload caught up with what was
  // written before (and read the whole store once more).
  bool issues_written_until_caught_up() {
    const std::uint64_t version = app().issues.version();
    reloads_caught_up();
    return app().issues.version() != version;
  }
  int marks_ = 0;
  bool thread_running(std::string_view name) {
    const auto names = base::thread_name::running();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  void run_ok(const std::vector<std::string>& args) {
    const auto r = olvet(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string batch_of_new(int n) {
    std::string text = "version = 1\n";
    for (int i = 0; i < n; ++i) {
      text += "\n[[command]]\nop = \"new\"\ntitle = \"Batch issue " + std::to_string(i) +
              "\"\nlabels = \"mid\"\ndescription = \"\"\"" + read(contract_file()) + "\"\"\"\n";
    }
    return text;
  }
};

TEST_F(LiveReloadTest, FollowsWhatTheCommandLineWrites) {
  init_with_two_planned_issues();
  ASSERT_TRUE(open_window());
  EXPECT_EQ(ids(), (std::vector<std::string>{"ISS-01", "ISS-02"}));
  EXPECT_TRUE(thread_running(app_runtime::kWatcherThreadName));
  EXPECT_TRUE(thread_running(app_runtime::kForwarderThreadName));
  reloads_caught_up();

  // A new issue is appended; the decisions are left alone by a single-issue reload.
  const std::uint64_t decisions = app().decisions.version();
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  ASSERT_TRUE(pump_until([&] { return ids().size() == 3; })) << ::testing::PrintToString(ids());
  EXPECT_EQ(ids().back(), "ISS-03");

  // An edit replaces the issue in place.
  run_ok({"edit", "ISS-01", "--title", "Renamed elsewhere"});
  ASSERT_TRUE(pump_until([&] { return shown("ISS-01") && shown("ISS-01")->title == "Renamed elsewhere"; }));
  EXPECT_EQ(ids().front(), "ISS-01");

  // The loop settles: after the change, nothing is written again.
  EXPECT_FALSE(issues_written_until_caught_up());
  EXPECT_EQ(app().decisions.version(), decisions);

  // A delete removes it.
  const auto deleted = olvet({"delete", "ISS-02"}, "y\n");
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  ASSERT_TRUE(pump_until([&] { return !shown("ISS-02"); }));

  // A plan change reloads the plans and the focus.
  ASSERT_EQ(file_issue("Unplanned", "P"), "ISS-04");
  run_ok({"plan", "add", "ISS-04"});
  ASSERT_TRUE(pump_until([&] {
    const auto& entries = app().plans.peek().active_plan().entries;
    return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.issue_id == "ISS-04"; }) &&
           ids().size() == 3;
  }));

  // Nine issues at once read everything; the decisions read again are the same, and a list
  // that did not change is not written again.
  write(tmp / "nine.toml", batch_of_new(9));
  run_ok({"batch", (tmp / "nine.toml").string()});
  ASSERT_TRUE(pump_until([&] { return ids().size() == 12; })) << ids().size();
  EXPECT_EQ(app().decisions.version(), decisions);
}

TEST_F(LiveReloadTest, IgnoredFilesAndReadingEveryRecordChangeNothing) {
  init_with_two_planned_issues();
  ASSERT_TRUE(open_window());
  reloads_caught_up();
  write(repo / ".olvet" / "window.local.toml", "x = 1\n");
  write(repo / "x.lock", "");
  write(repo / ".git" / "olvet-test-file", "git's own\n");
  for (const auto& entry : fs::recursive_directory_iterator(repo / ".olvet" / "records")) {
    if (entry.is_regular_file()) (void)read(entry.path());
  }
  ASSERT_TRUE(olvet::model::workspace::Workspace::load(repo).ok());
  EXPECT_FALSE(issues_written_until_caught_up());
  // An ignorable path beside a relevant one still reloads.
  run_ok({"edit", "ISS-02", "--title", "Seen"});
  ASSERT_TRUE(pump_until([&] { return shown("ISS-02")->title == "Seen"; }));
}

TEST_F(LiveReloadTest, AProjectOpenedWithoutRecordsFollowsIssuesFiledLater) {
  init_store();
  ASSERT_FALSE(fs::exists(repo / ".olvet" / "records" / "issues"));
  ASSERT_TRUE(open_window());
  reloads_caught_up();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  ASSERT_EQ(file_issue("First after opening", "P"), "ISS-01");
  ASSERT_TRUE(pump_until([&] { return ids() == std::vector<std::string>{"ISS-01"}; }));
  ASSERT_EQ(file_issue("Second after opening", "P"), "ISS-02");
  ASSERT_TRUE(pump_until([&] { return ids().size() == 2; }));
}

TEST_F(LiveReloadTest, AHeldOrOvertakenReloadIsDiscardedAndUnmountingEndsTheThreads) {
  init_with_two_planned_issues();
  ASSERT_TRUE(open_window());
  reloads_caught_up();
  app().reload_hold.set(true);
  run_ok({"edit", "ISS-02", "--title", "While held"});
  EXPECT_FALSE(issues_written_until_caught_up());
  EXPECT_NE(shown("ISS-02")->title, "While held");
  app().reload_hold.set(false);
  close_window();
  EXPECT_FALSE(thread_running(app_runtime::kWatcherThreadName));
  EXPECT_FALSE(thread_running(app_runtime::kForwarderThreadName));

  // Headless, the pool is run by hand: a save lands while a reload waits on it.
  open_headless({}, {true, false, false});
  auto settle_until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      headless->advance(30ms);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  run_ok({"edit", "ISS-02", "--title", "Overtaken"});
  ASSERT_TRUE(settle_until([&] { return headless->pending_jobs() > 0; }));
  edit("ISS-01", [](Issue& i) { i.labels = {"saved meanwhile"}; });
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }));
  const std::uint64_t after_save = app().issues.version();
  headless->run_jobs();
  EXPECT_EQ(app().issues.version(), after_save);
  // The save's own store event reads everything afterwards.
  ASSERT_TRUE(settle_until([&] {
    headless->run_jobs();
    return shown("ISS-02")->title == "Overtaken";
  }));
  EXPECT_EQ(shown("ISS-01")->labels, std::vector<std::string>{"saved meanwhile"});

  // A plan edit lands while a reload waits: the plans on screen keep it.
  const auto plan_lists_first = [&] {
    for (const auto& named : app().plans.peek().named_plans) {
      for (const auto& e : named.plan.entries) {
        if (e.issue_id == "ISS-01") return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(plan_lists_first());
  run_ok({"edit", "ISS-02", "--title", "Overtaken by a plan edit"});
  ASSERT_TRUE(settle_until([&] { return headless->pending_jobs() > 0; }));
  olvet::ui::views::plan::edit_plan(app().plans, repo, app().plans.peek().named_plans.at(0).id,
                                    [](olvet::model::plan::Plan& plan) { plan.remove("local", "ISS-01"); });
  ASSERT_FALSE(plan_lists_first());
  const std::uint64_t after_plan_edit = app().issues.version();
  headless->run_jobs();
  EXPECT_EQ(app().issues.version(), after_plan_edit);
  EXPECT_FALSE(plan_lists_first());
  ASSERT_TRUE(settle_until([&] {
    headless->run_jobs();
    return shown("ISS-02")->title == "Overtaken by a plan edit";
  }));
  EXPECT_FALSE(plan_lists_first());
}

}  // namespace
