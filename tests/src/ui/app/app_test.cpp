/*
 * Runs the whole app shell without a real window, from choosing what to open at launch to the
 * mounted dashboard. A test makes a repository, opens it in a headless runtime, looks at the
 * loading view, and then runs the queued load to get the dashboard or an error screen. The fixture
 * supplies a recording window and workers that start no threads, so window calls, event hooks and
 * the order of worker starts and stops can be checked. Environment variables and the time of the
 * last window save belong to the whole process, so they are set anew for each test.
 */
#include "src/ui/app/app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/src/atomic_file.hpp"
#include "src/model/project_registry.hpp"
#include "src/model/project_store/container.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/kit/headless.hpp"
#include "src/ui/welcome.hpp"
#include "src/ui/window_state.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"
#include "tests/src/ui/recording_window.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = olvet::ui::app;
using git_test::GitRepo;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

// A variable set for one test and put back after it.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> before;
  // A copy would put the variable back a second time, at whatever moment the copy was destroyed.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
    // The value is copied into a string at once, because the setenv or unsetenv that follows may
    // invalidate the pointer from getenv.
    if (const char* v = std::getenv(name.c_str())) before = v;
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    if (before) {
      ::setenv(name.c_str(), before->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
};

// ASSERT_TRUE in a helper returns from the helper and not from the test that called it, so after a
// failed save the test runs on and fails at later checks too.
void add_store(const fs::path& root) {
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(), root).ok());
}

// Issues in two categories with labels: ISS-01 docs+fix (Active), ISS-02 docs (Done),
// FIX-3 docs+ops (Active; ops is no default label), FIX-4 without labels.
void add_labelled_store(const fs::path& root) {
  namespace issue_types = olvet::model::project_store::issue_types;
  auto store = workspace_test::demo_store();
  store.issues.entries[0].label_keys = {"docs", "fix"};
  // The capital is there for the label filter, which has to count this issue under docs.
  store.issues.entries[1].label_keys = {"Docs"};
  store.issues.entries[1].status = issue_types::IssueStatus::Done;
  for (const char* id : {"FIX-3", "FIX-4"}) {
    // Starts as a copy of ISS-01, so what is not set below, the Active status among it, comes from
    // there.
    issue_types::IssueRecord r = store.issues.entries[0];
    r.issue_id = id;
    r.title = std::string("Title ") + id;
    r.label_keys = std::string(id) == "FIX-3" ? std::vector<std::string>{"docs", "ops"} : std::vector<std::string>{};
    // The size is taken before the push, so FIX-3 gets 2 and FIX-4 gets 3, after the two demo
    // issues.
    r.sort_order = static_cast<std::uint32_t>(store.issues.entries.size());
    store.issues.entries.push_back(r);
  }
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, root).ok());
}

std::vector<fs::path> library(const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& e : olvet::model::project_registry::ProjectRegistry::load(data / "projects.toml").projects) {
    out.push_back(e.path);
  }
  return out;
}

// Tests keep their runtime in a local variable, so it is destroyed before the fixture's members.
// That order matters: the runtime uses the window, and the workers write to started and stops
// through this.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = fs::path(scratch.root) / "data";
    // The project library is kept in this folder, so registering a project in a test does not
    // reach the library of the user who runs it.
    env.push_back(std::make_unique<ScopedEnv>("OLVET_DATA_DIR", data.string()));
    // Unset, so that a value from the surrounding shell cannot switch a test to the legacy layout.
    // Tests of that layout set it themselves before opening.
    env.push_back(std::make_unique<ScopedEnv>("OLVET_LEGACY", std::nullopt));
    // A time left by an earlier test could make the throttle skip the first window save of this
    // one.
    app::LAST_WINDOW_SAVE_MS = 0;
  }

  // Workers that start no thread and record, at each start, whether every pair started
  // before has been told to stop.
  app::Workers recording_workers() {
    app::Workers w;
    w.id = 99;
    w.publisher = [this](fs::path root) {
      // Stays true for the first pair, when there are no flags yet. For a later pair, one flag
      // still down is enough to mark the entry with "(old pair running)".
      bool all_stopped = true;
      for (const auto& flag : stops) all_stopped = all_stopped && flag->load();
      started.push_back("publisher " + root.filename().string() + (all_stopped ? "" : " (old pair running)"));
      olvet::model::publisher::PublisherHandle h;
      // The flag is shared with the handle, so the test sees it go up when the shell stops the
      // worker.
      stops.push_back(h.stop);
      return h;
    };
    // No check of the earlier flags here: the publisher of the same pair has just started, so its
    // flag is rightly still down.
    w.reconciler = [this](fs::path root) {
      started.push_back("reconciler " + root.filename().string());
      olvet::model::reconciler::ReconcilerHandle h;
      stops.push_back(h.stop);
      return h;
    };
    return w;
  }

  // Returns before any job has run. The load is still queued, so a test can look at the loading
  // view first and then call run_jobs to finish the load.
  std::unique_ptr<HeadlessRuntime> open(const fs::path& folder) {
    olvet::ui::set_workspace_path(folder);
    app::Workers workers = recording_workers();
    auto rt = std::make_unique<HeadlessRuntime>(
        [workers](Cx& cx) {
          cx.provide(workers);
          return olvet::ui::app::render_app_shell(cx);
        },
        live.window());
    return rt;
  }

  morvex_test::TempRepo scratch;
  fs::path data;
  std::vector<std::unique_ptr<ScopedEnv>> env;
  ui_test::RecordingWindow live;
  std::vector<std::string> started;
  std::vector<std::shared_ptr<std::atomic<bool>>> stops;
};

TEST_F(AppTest, LaunchTargetOpensTheLibraryOnlyForAStrayFolderWhenItListsProjects) {
  GitRepo with_store;
  add_store(with_store.root);
  GitRepo without_store;
  const fs::path stray = scratch.root / "stray";
  fs::create_directories(stray);
  const fs::path missing = scratch.root / "missing";
  struct Row {
    fs::path folder;
    bool listed;
    std::optional<fs::path> target;
  };
  // No target means the library. It is chosen for a folder that is no repository, or does not
  // exist, and just when the library lists projects: the stray folder opens itself when nothing is
  // listed. A git repository opens even without a store.
  for (const Row& row : std::vector<Row>{{with_store.root, true, with_store.root},
                                         {with_store.root, false, with_store.root},
                                         {without_store.root, true, without_store.root},
                                         {stray, true, std::nullopt},
                                         {stray, false, stray},
                                         {missing, true, std::nullopt}}) {
    EXPECT_EQ(app::launch_target(row.folder, row.listed), row.target) << row.folder << " " << row.listed;
  }
  EXPECT_FALSE(app::library_has_projects());
  ASSERT_TRUE(olvet::model::project_registry::register_project(with_store.root).ok());
  EXPECT_TRUE(app::library_has_projects());
  ScopedEnv no_home("HOME", std::nullopt);
  ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  // Hides the fixture's own value of this variable. As a local it is put back at the end of the
  // test, before the fixture restores what was there earlier. With none of the three variables set
  // there is no place to look for a library, and the answer is no.
  ScopedEnv no_data("OLVET_DATA_DIR", std::nullopt);
  EXPECT_FALSE(app::library_has_projects());
}

TEST_F(AppTest, RegistrationTakesTheMainRepositoryAndPrintsAFailureButStillGivesTheRoot) {
  GitRepo repo;
  add_store(repo.root);
  fs::create_directories(repo.root / "sub");
  EXPECT_EQ(app::register_project_if_ready(repo.root / "sub"), repo.root);
  EXPECT_EQ(library(data), std::vector<fs::path>{repo.root});

  GitRepo bare;
  // A repository without a store is not registered, so the library keeps its single entry.
  EXPECT_EQ(app::register_project_if_ready(bare.root), std::nullopt);
  EXPECT_EQ(library(data).size(), 1u);

  fs::remove(data / "projects.toml");
  // A folder under the name of the library file makes the registration fail whatever rights the
  // user has. The root must still be returned, since a project that cannot be listed can still be
  // opened.
  fs::create_directories(data / "projects.toml");
  testing::internal::CaptureStderr();
  EXPECT_EQ(app::register_project_if_ready(repo.root), repo.root);
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests for a prefix; the reason after it comes from the system and is not
  // compared.
  EXPECT_EQ(err.rfind("olvet: could not add " + repo.root.string() + " to the project library: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

TEST_F(AppTest, AFailedLoadShowsItsErrorAndARetryLoadsTheDashboard) {
  GitRepo repo;
  add_store(repo.root);
  const fs::path meta = repo.root / ".olvet" / "store.meta";
  const std::string good = base::atomic_file::read_file(meta).value();
  std::ofstream(meta, std::ios::trunc) << "not a store";
  auto rt = open(repo.root);
  EXPECT_NE(rt->find_class("launchload"), nullptr);
  EXPECT_EQ(rt->find_class("projsw-name")->inner_text(), repo.root.filename().string());
  // The one queued job is the load. Until it has run, the shell shows the loading view with the
  // folder's name.
  EXPECT_EQ(rt->run_jobs(), 1u);
  const auto* error = rt->props_of<olvet::ui::welcome::StoreLoadErrorScreenProps>("StoreLoadErrorScreen");
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->error.empty());
  EXPECT_EQ(error->folder, repo.root);
  EXPECT_NE(rt->find_class("welcome-screen"), nullptr);

  std::ofstream(meta, std::ios::trunc) << good;
  // The pointer belongs to the error screen now shown. This is its last use, because the settle
  // below replaces that screen with the loading view.
  error->on_retry();
  rt->settle();
  EXPECT_NE(rt->find_class("launchload"), nullptr);
  // A retry queues a fresh load, which reads the repaired file from disk.
  EXPECT_EQ(rt->run_jobs(), 1u);
  EXPECT_EQ(rt->find_class("welcome-screen"), nullptr);
  EXPECT_EQ(rt->find_all_class("resize-handle").size(), 8u);
  EXPECT_NE(rt->find_class("v3shell"), nullptr);
  // Focused once, the zoom reset (not the legacy layout), the project registered.
  EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), "focus"), 1);
  EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), "zoom 1.000000"), 1);
  EXPECT_EQ(library(data), std::vector<fs::path>{repo.root});
}

// The load's workspace and first screen are read at the dashboard's first render; after it
// the props the dashboard keeps hold neither, so what only the load made (its copy of every
// issue among them) is let go for the window's life.
TEST_F(AppTest, TheDashboardKeepsNoCopyOfTheLoadAfterItsFirstRender) {
  GitRepo repo;
  add_store(repo.root);
  auto rt = open(repo.root);
  EXPECT_EQ(rt->run_jobs(), 1u);
  rt->settle();
  // These are the props held by the mounted component itself, so null pointers here mean that the
  // dashboard no longer keeps the loaded data alive.
  const auto* kept = rt->props_of<app::DashboardProps>("Dashboard");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->workspace_path, repo.root);
  EXPECT_EQ(kept->workspace, nullptr);
  EXPECT_EQ(kept->first, nullptr);
  EXPECT_NE(rt->find_class("v3shell"), nullptr);
}

TEST_F(AppTest, SwitchingProjectsStopsTheOldWorkersFirstAndMountsAFreshWindow) {
  GitRepo a;
  add_store(a.root);
  GitRepo b;
  add_store(b.root);
  auto rt = open(a.root);
  rt->run_jobs();
  EXPECT_EQ(started, (std::vector<std::string>{"publisher " + a.root.filename().string(),
                                               "reconciler " + a.root.filename().string()}));
  // Dark in the saved theme, and the project's own dashboard state.
  olvet::ui::save_window_state(b.root, olvet::ui::WindowState{0, 0, 900, 700, false, olvet::ui::Theme::Dark});

  // The signal AppShell provides, which the library and the window bar set.
  const app::CurrentProject* provided = rt->context_in<app::CurrentProject>("AppShell");
  ASSERT_NE(provided, nullptr);
  // Copied, because the same signal is set again for the library below, after renders that may
  // replace the provided value.
  const app::CurrentProject project = *provided;
  // The path is set before the signal, so whatever the signal causes to render finds b's path
  // already in place.
  olvet::ui::set_workspace_path(b.root);
  project.set(b.root);
  rt->settle();
  EXPECT_NE(rt->find_class("launchload"), nullptr);
  EXPECT_EQ(rt->find_class("projsw-name")->inner_text(), b.root.filename().string());
  rt->run_jobs();
  // Had the first pair still been running, b's publisher entry would end in "(old pair running)"
  // and the lists would differ.
  EXPECT_EQ(started, (std::vector<std::string>{"publisher " + a.root.filename().string(),
                                               "reconciler " + a.root.filename().string(),
                                               "publisher " + b.root.filename().string(),
                                               "reconciler " + b.root.filename().string()}));
  const auto* last = rt->context_in<app::LastProject>("AppShell");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->signal.peek(), b.root);
  // The class comes from the theme saved for b above, so the new window has read b's own state and
  // not kept the light theme.
  EXPECT_EQ(*rt->tree().children[2].find_attr("class"), "dark");

  // The library: both workers told to stop, none started.
  project.set(std::nullopt);
  rt->settle();
  EXPECT_EQ(started.size(), 4u);
  for (const auto& flag : stops) EXPECT_TRUE(flag->load());
  EXPECT_NE(rt->find_class("stage"), nullptr);
  EXPECT_NE(rt->find_class("v3shell"), nullptr);
  // Going to the library clears the current project but keeps the last one, so b is still known
  // there.
  EXPECT_EQ(last->signal.peek(), b.root);
}

TEST_F(AppTest, MovesAndResizesSaveAtMostEvery400MsAndACloseSavesAtOnce) {
  GitRepo repo;
  add_store(repo.root);
  auto rt = open(repo.root);
  rt->run_jobs();
  // The window's own hook, and the home shell's (Escape closes its inspector).
  ASSERT_EQ(live.hooks.size(), 2u);
  const fs::path file = olvet::ui::window_state_file(repo.root);
  // Removes the file after looking, so each event is judged by its own write and not by a file
  // left from an earlier one.
  const auto saved = [&] {
    const bool there = fs::exists(file);
    fs::remove(file);
    return there;
  };
  using olvet::ui::WindowEvent;
  std::vector<bool> writes;
  live.outer = olvet::ui::PhysicalPosition{-50, 20};
  live.inner = {1000, 700};
  // The event at 0 writes. Those at 100 and 399 come less than 400 ms later and do not, and the
  // one at 400 writes and starts a new interval. Close and destroy write whatever the time. The
  // resize at 470 is just 70 ms after the last throttled save, and Escape is no reason to save.
  for (const auto& [at, event] : std::vector<std::pair<std::int64_t, WindowEvent>>{
           {0, WindowEvent::Resized}, {100, WindowEvent::Moved}, {399, WindowEvent::Resized},
           {400, WindowEvent::Moved}, {450, WindowEvent::CloseRequested}, {460, WindowEvent::Destroyed},
           {470, WindowEvent::Resized}, {470, WindowEvent::Escape}}) {
    rt->wall_ms = 1'700'000'000'000 + at;
    live.emit(event);
    writes.push_back(saved());
  }
  EXPECT_EQ(writes, (std::vector<bool>{true, false, false, true, true, true, false, false}));
  // The saves on close and destroy at 450 and 460 leave the throttle's time at 400.
  EXPECT_EQ(app::LAST_WINDOW_SAVE_MS, 1'700'000'000'400u);
  // The last check above removed the file, so one more close is needed to have a state to load.
  live.emit(WindowEvent::CloseRequested);
  EXPECT_EQ(olvet::ui::load_window_state(repo.root),
            (olvet::ui::WindowState{-50, 20, 1000, 700, false, olvet::ui::Theme::Light}));
  // A move the throttle skipped, then a maximize: a close keeps the frame the window left.
  rt->wall_ms = 1'700'000'000'500;
  live.outer = olvet::ui::PhysicalPosition{0, 0};
  live.emit(WindowEvent::Moved);
  rt->wall_ms = 1'700'000'000'600;
  live.outer = olvet::ui::PhysicalPosition{100, 80};
  live.emit(WindowEvent::Moved);
  live.maximized = true;
  live.outer = olvet::ui::PhysicalPosition{0, 0};
  live.inner = {1920, 1080};
  // 200 ms after the save at 400, so this is skipped like the two moves. The frame at 100, 80 is
  // not on disk yet and must be remembered until the close.
  live.emit(WindowEvent::Resized);
  live.emit(WindowEvent::CloseRequested);
  // Position and size are those from before the maximize, 100, 80 and 1000 by 700, with the flag
  // set. Saving 1920 by 1080 instead would lose the size to return to.
  EXPECT_EQ(olvet::ui::load_window_state(repo.root),
            (olvet::ui::WindowState{100, 80, 1000, 700, true, olvet::ui::Theme::Light}));
  live.maximized = false;
  // A window of no size writes nothing.
  fs::remove(file);
  live.inner = {0, 0};
  live.emit(WindowEvent::CloseRequested);
  EXPECT_FALSE(fs::exists(file));

  // The library unmounts the window: its hook goes with it.
  rt->context_in<app::CurrentProject>("AppShell")->set(std::nullopt);
  rt->settle();
  EXPECT_TRUE(live.hooks.empty());
}

TEST_F(AppTest, AFolderWithoutAStoreGetsNoWindowFileFromMovesOrACloseAndOneOnceSetUp) {
  GitRepo repo;
  auto rt = open(repo.root);
  rt->run_jobs();
  // One hook, the window's own. With a store there are two, because the home shell adds another.
  ASSERT_EQ(live.hooks.size(), 1u);
  live.inner = {1000, 700};
  using olvet::ui::WindowEvent;
  rt->wall_ms = 1'800'000'000'000;
  for (WindowEvent e : {WindowEvent::Resized, WindowEvent::Moved, WindowEvent::CloseRequested}) live.emit(e);
  // The window file would have brought the .olvet folder with it, so a missing folder proves that
  // none of the three events wrote.
  EXPECT_FALSE(fs::exists(repo.root / ".olvet"));
  add_store(repo.root);
  // The store is looked for at each event and not just at opening, so the same window starts
  // saving once the store exists.
  live.emit(WindowEvent::CloseRequested);
  EXPECT_TRUE(fs::exists(olvet::ui::window_state_file(repo.root)));
}

TEST_F(AppTest, TheLoadingViewShowsAFolderNameWithMarkupAsText) {
  GitRepo repo;
  // "<b>x</b>&\"" as a path: a folder "<b>x<" holding "b>&\"" (a name holds no slash).
  const fs::path odd = repo.root / "<b>x</b>&\"";
  fs::create_directories(odd);
  add_store(odd);
  auto rt = open(odd);
  // The slash in </b> splits the path, so the last component, and with it the name shown, is what
  // follows it.
  EXPECT_EQ(rt->find_class("projsw-name")->inner_text(), "b>&\"");
  EXPECT_EQ(rt->find_text("Opening project")->kind, Node::Kind::Element);
  const std::string html = rt->html();
  EXPECT_NE(html.find("<span class=\"projsw-name\">b&gt;&amp;&quot;</span>"), std::string::npos) << html;
  EXPECT_NE(html.find("/&lt;b&gt;x&lt;/b&gt;&amp;&quot;</p>"), std::string::npos) << html;
  // No raw tag may appear anywhere in the page, neither from the name nor from the full path shown
  // below it.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // The root has no last component and is shown as it is; a trailing slash is ignored; a byte that
  // is not UTF-8 becomes U+FFFD, written here as its three bytes.
  EXPECT_EQ(app::folder_name("/"), "/");
  EXPECT_EQ(app::folder_name("/a/b/"), "b");
  EXPECT_EQ(app::folder_name("/a/\xff"), "\xef\xbf\xbd");
}

TEST_F(AppTest, TheLegacyLayoutLeavesTheZoomAloneAndShowsTheWindowBar) {
  GitRepo repo;
  add_store(repo.root);
  ScopedEnv legacy("OLVET_LEGACY", "1");
  auto rt = open(repo.root);
  rt->run_jobs();
  EXPECT_EQ(std::count_if(live.calls.begin(), live.calls.end(), [](const std::string& c) { return c.starts_with("zoom"); }),
            0);
  ASSERT_NE(rt->find_class("titlebar"), nullptr);
  EXPECT_EQ(*rt->find_class("app-shell")->find_attr("style"), "--ui-scale:1;");
  EXPECT_EQ(rt->find_class("help-bar")->inner_text(), olvet::ui::app::state::kDefaultHint);
  EXPECT_EQ(rt->find_all_class("resize-handle").size(), 8u);
  rt->fire(*rt->find_text("+"), "click");
  // One click adds a tenth to the scale, which in this layout is a style of the shell and not a
  // zoom of the window.
  EXPECT_EQ(*rt->find_class("app-shell")->find_attr("style"), "--ui-scale:1.1;");
  rt->fire(*rt->find_text("Projects"), "click");
  EXPECT_NE(rt->find_class("v3shell"), nullptr);
  EXPECT_EQ(rt->find_class("titlebar"), nullptr);
}

TEST_F(AppTest, TheLegacyTopBarFiltersTheIssuesOnScreenAndBothLayoutsMountOneToastContainer) {
  GitRepo repo;
  add_labelled_store(repo.root);
  {
    // This runtime ends with its block, so the home layout has left the shared window before the
    // legacy one opens in it.
    auto rt = open(repo.root);
    rt->run_jobs();
    EXPECT_EQ(rt->find_all_class("toast-container").size(), 1u);
    EXPECT_EQ(rt->find_class("sticky-header"), nullptr);
  }
  ScopedEnv legacy("OLVET_LEGACY", "1");
  auto rt = open(repo.root);
  rt->run_jobs();
  ASSERT_EQ(rt->find_all_class("toast-container").size(), 1u);
  ASSERT_NE(rt->find_class("sticky-header"), nullptr);
  const auto texts = [&](std::string_view word) {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class(word)) out.push_back(n->inner_text());
    return out;
  };
  // Categories most frequent first (a tie by name), topics of the default labels only.
  EXPECT_EQ(texts("cat-pill"), (std::vector<std::string>{"ACTIVE", "BACKLOG", "DONE", "FIX", "ISS"}));
  // The star is a literal of its own because a hex escape takes every hex digit that follows:
  // joined to the word, the d of docs or the f of fix would be read as part of it.
  EXPECT_EQ(texts("topic-pill"), (std::vector<std::string>{"\xe2\x98\x85" "docs", "\xe2\x98\x85" "fix"}));
  // Switches multi-select on to read the number and off again. Switching it off drops the chosen
  // labels, so each call also resets the label filter.
  const auto count = [&] {
    rt->fire(*rt->find_text("Select multiple"), "click");
    const std::string shown = rt->find_class("multi-select-count")->inner_text();
    rt->fire(*rt->find_text("Select multiple"), "click");
    return shown;
  };
  EXPECT_EQ(count(), "4 matches");
  rt->fire(*rt->find_text("docs"), "click");
  // ISS-01, ISS-02 and FIX-3 carry the label.
  EXPECT_EQ(count(), "3 matches");  // labels compared ignoring case: Docs counts
  EXPECT_EQ(count(), "4 matches");  // turning multi-select off cleared the label
  rt->fire(*rt->find_text("docs"), "click");
  // Stays on this time, so docs is still chosen when fix is added: ISS-01 is the one issue with
  // both.
  rt->fire(*rt->find_text("Select multiple"), "click");
  EXPECT_EQ(rt->find_class("multi-select-count")->inner_text(), "3 matches");
  rt->fire(*rt->find_text("fix"), "click");
  EXPECT_EQ(rt->find_class("multi-select-count")->inner_text(), "1 match");  // both labels required
  // A category narrows the count and the topics; a status the topics too.
  rt->fire(*rt->find_text("Select multiple"), "click");
  rt->fire(*rt->find_text("FIX"), "click");
  // Of the two FIX issues, FIX-3 has docs and ops and FIX-4 has no labels, which leaves docs as
  // the one default label.
  EXPECT_EQ(texts("topic-pill"), std::vector<std::string>{"\xe2\x98\x85" "docs"});
  rt->fire(*rt->find_text("DONE"), "click");
  // The one Done issue is ISS-02, outside the FIX category, so no topics are left. The filter's
  // frame must stay even then.
  EXPECT_TRUE(texts("topic-pill").empty());
  EXPECT_NE(rt->find_class("label-filter-shell"), nullptr);
  // Clear drops the category and the status together, which brings both topics back.
  rt->fire(*rt->find_text("Clear"), "click");
  EXPECT_EQ(texts("topic-pill").size(), 2u);
}

}  // namespace
