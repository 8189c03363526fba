#pragma once
// A project opened as the dashboard opens one, for the tests of the dashboard runtime
// until the dashboard root mounts it: the repository of the command-line fixture (real
// git, a bare origin, the built `olvet` for a second writer), its environment also in
// this process, the workspace loaded with its timestamps, the eighteen signals of the
// dashboard state, the four context values, the watcher, the linked-project load and
// the backfill, and the components under test beneath them, in a headless runtime or in
// the real window.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/focus.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/cli/cli_fixture.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace ui_project_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using olvet::model::model_types::Issue;
using olvet::ui::Cx;
using olvet::ui::Node;
using olvet::ui::Signal;
using olvet::ui::app::state::AppState;

// A usable linked project of the key and label holding one issue, WEB-1.
inline olvet::ui::app::state::LinkedProjectEntry linked_web_project(std::string key, std::string label) {
  olvet::ui::app::state::LinkedProjectEntry entry;
  entry.key = std::move(key);
  entry.label = std::move(label);
  entry.available = true;
  Issue issue;
  issue.id = "WEB-1";
  issue.title = "A linked issue";
  entry.issues = {issue};
  return entry;
}

// What the project's root component made, renewed at each of its renders.
struct Opened {
  AppState app;
  Signal<std::uint64_t> local_revision;
  Signal<bool> backfilled;
};

struct Parts {
  bool watcher = true;
  bool backfill = true;
  bool linked = true;
};

struct ProjectProps {
  fs::path root;
  std::shared_ptr<const olvet::model::workspace::Workspace> workspace;
  std::shared_ptr<Opened> opened;
  std::function<Node(Cx&, const Opened&)> body;
  Parts parts;

  friend bool operator==(const ProjectProps& a, const ProjectProps& b) {
    return a.root == b.root && a.workspace == b.workspace && a.opened == b.opened;
  }
};

inline Node ProjectRoot(Cx& cx, const ProjectProps& p) {
  namespace state = olvet::ui::app::state;
  namespace mt = olvet::model::model_types;
  const auto& ws = *p.workspace;
  AppState s;
  s.issues = cx.lazy_state<olvet::ui::app::IssueList>([&] { return olvet::ui::app::IssueList(ws.issues); });
  s.decisions = cx.lazy_state<std::vector<mt::Decision>>([&] { return ws.decisions; });
  s.people = cx.lazy_state<std::vector<mt::Person>>([&] { return ws.people; });
  s.toasts = cx.state(std::vector<olvet::ui::toast::Toast>{});
  s.next_toast_id = cx.state<std::uint64_t>(0);
  s.hint_text = cx.state(std::string(state::kDefaultHint));
  s.aux_flag = cx.state(false);
  s.zoom = cx.state(1.0f);
  s.linked_projects = cx.state(std::vector<state::LinkedProjectEntry>{});
  s.active_linked_project = cx.state<std::optional<state::LinkedProjectEntry>>(std::nullopt);
  s.linked_issue_id = cx.state<std::optional<std::string>>(std::nullopt);
  s.plans = cx.lazy_state<olvet::model::plan::AllPlans>([&] { return olvet::model::plan::AllPlans::load(p.root); });
  s.current_focus = cx.lazy_state<std::optional<std::string>>(
      [&] { return olvet::model::focus::load_explicit_current_focus_issue_id(p.root); });
  s.modal_issue_id = cx.state<std::optional<std::string>>(std::nullopt);
  s.modal_closing = cx.state(false);
  s.reload_hold = cx.state(false);
  s.dark_mode = cx.state(false);
  s.conflict = cx.state<std::optional<state::IssueConflict>>(std::nullopt);
  const auto local_revision = cx.state<std::uint64_t>(0);
  const auto backfilled = cx.state(false);
  const auto seeded = cx.ref(false);
  if (!*seeded) {
    olvet::ui::app::utils::remember_read(s.issues, ws.issues);
    *seeded = true;
  }
  cx.provide(olvet::ui::app::ProjectRoot{p.root});
  cx.provide(olvet::ui::app::ProjectPeople{s.people});
  cx.provide(olvet::ui::app::HintText{s.hint_text});
  cx.provide(olvet::ui::app::LocalRevision{local_revision});
  if (p.parts.watcher) {
    olvet::ui::app::app_runtime::setup_workspace_watcher(cx, p.root, s.reload_hold, local_revision, s.issues,
                                                         s.decisions, s.people, s.plans, s.current_focus);
  }
  if (p.parts.linked) {
    // The linked projects load once, on the blocking pool; a failed task leaves none.
    const auto linked = cx.task<std::vector<state::LinkedProjectEntry>>();
    cx.on_mount([linked, list = s.linked_projects, root = p.root] {
      linked.start([root] { return olvet::ui::app::utils::load_all_linked_entries(root); },
                   [list](std::optional<std::vector<state::LinkedProjectEntry>> loaded) {
                     list.set(loaded ? std::move(*loaded) : std::vector<state::LinkedProjectEntry>{});
                   });
      return std::function<void()>();
    });
  }
  if (p.parts.backfill) {
    olvet::ui::app::app_runtime::setup_recorded_at_backfill(cx, p.root, backfilled, s.issues, s.decisions, s.people);
  }
  *p.opened = Opened{s, local_revision, backfilled};
  return p.body ? p.body(cx, *p.opened) : olvet::ui::h("div");
}

class ProjectTest : public cli_test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The dashboard's own saves and commits run in this process.
    for (const auto& [name, value] : env) guards.push_back(std::make_unique<base_test::EnvGuard>(name, value.c_str()));
    guards.push_back(std::make_unique<base_test::EnvGuard>("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str()));
    // libgit2 makes this process's store commits and reads the repository's identity.
    git(repo, {"config", "user.name", "Dashboard User"});
    git(repo, {"config", "user.email", "dash@example.invalid"});
    olvet::ui::set_workspace_path(repo);
  }
  void TearDown() override {
    window.reset();
    headless.reset();
    olvet::ui::app::app_runtime::wait_for_backfills(10s);
    guards.clear();
    CliTest::TearDown();
  }

  // As the dashboard loads it (timestamps filled and saved), or as stored.
  std::shared_ptr<const olvet::model::workspace::Workspace> load(bool fill_timestamps = true) {
    auto ws = fill_timestamps ? olvet::model::workspace::Workspace::load_with_recorded_timestamps(repo)
                              : olvet::model::workspace::Workspace::load(repo);
    EXPECT_TRUE(ws.ok()) << ws.message();
    if (!ws.ok()) return std::make_shared<const olvet::model::workspace::Workspace>();
    return std::make_shared<const olvet::model::workspace::Workspace>(std::move(*ws));
  }

  ProjectProps props(std::function<Node(Cx&, const Opened&)> body, Parts parts,
                     std::shared_ptr<const olvet::model::workspace::Workspace> ws = nullptr) {
    return ProjectProps{repo, ws ? std::move(ws) : load(), opened, std::move(body), parts};
  }

  // The project in a headless runtime (nothing is watched unless asked for), from the
  // given workspace or one loaded now.
  const Opened& open_headless(std::function<Node(Cx&, const Opened&)> body = {}, Parts parts = {false, false, false},
                              std::shared_ptr<const olvet::model::workspace::Workspace> ws = nullptr) {
    auto p = std::make_shared<ProjectProps>(props(std::move(body), parts, std::move(ws)));
    headless = std::make_unique<olvet::ui::HeadlessRuntime>(
        [p](Cx& cx) { return cx.component("Project", "", *p, &ProjectRoot); });
    return *opened;
  }

  // The project in the real window: the tests' plain stylesheet at 900x640, or the given
  // one at the given size.
  struct Styled {
    std::string stylesheet;
    double width = 900;
    double height = 640;
  };
  ui_host_test::MountedWindow* open_window(std::function<Node(Cx&, const Opened&)> body = {}, Parts parts = {},
                                           std::optional<Styled> styled = std::nullopt) {
    window_props = std::make_shared<ProjectProps>(props(std::move(body), parts));
    auto p = window_props;
    olvet::ui::RootComponent root = [p](Cx& cx) { return cx.component("Project", "", *p, &ProjectRoot); };
    window = styled ? ui_host_test::open_mounted_styled(std::move(root), styled->stylesheet, styled->width,
                                                        styled->height)
                    : ui_host_test::open_mounted(std::move(root));
    return window.get();
  }
  // Closes the window: the project's component goes with it.
  void close_window() { window.reset(); }

  // Lets the window's loop run until `done` holds or the time is up.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return olvet::ui::host::pump_until(done, limit);
  }

  const AppState& app() const { return opened->app; }

  // A save started through the dashboard's queue, let run to its end (on the headless
  // runtime's pool, or the window's): whether it saved.
  bool saved(const std::function<void(olvet::ui::app::utils::SaveDone)>& start) {
    auto outcome = std::make_shared<std::optional<bool>>();
    start([outcome](bool s) { *outcome = s; });
    finish_saves();
    EXPECT_TRUE(outcome->has_value()) << "the save never ended";
    return outcome->value_or(false);
  }
  // Lets every queued save end.
  void finish_saves() {
    const auto idle = [&] { return !olvet::ui::app::utils::saves_pending(opened->app.issues); };
    if (headless) {
      for (int i = 0; i < 1000 && !idle(); ++i) {
        if (headless->run_jobs() == 0) headless->settle();
      }
      headless->settle();
    } else {
      (void)pump_until(idle);
    }
  }
  std::vector<std::string> toast_texts() const {
    std::vector<std::string> out;
    for (const auto& t : opened->app.toasts.peek()) out.push_back((t.is_error ? "error:" : "ok:") + t.message);
    return out;
  }
  std::string record_bytes(const std::string& id) {
    return read(repo / ".olvet" / "records" / "issues" / (id + ".rec"));
  }
  // Changes the issue in the dashboard's list, as an editor does before it saves.
  void edit(const std::string& id, const std::function<void(Issue&)>& change) {
    opened->app.issues.update([&](olvet::ui::app::IssueList& list) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != id) continue;
        Issue changed = list[i];
        change(changed);
        list.replace(i, std::move(changed));
      }
    });
  }
  std::optional<Issue> shown(const std::string& id) const {
    for (const auto& i : opened->app.issues.peek()) {
      if (i.id == id) return i;
    }
    return std::nullopt;
  }

  // A second project with its own store and issues, in `dir`.
  void make_project(const fs::path& dir, int issues) {
    fs::create_directories(dir);
    git(dir, {"init", "-q", "-b", "main"});
    write(dir / "README.md", "linked\n");
    git(dir, {"add", "README.md"});
    git(dir, {"commit", "-q", "-m", "initial"});
    ASSERT_EQ(olvet({"init"}, "", dir).status, 0);
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}, "", dir).status, 0);
    for (int i = 1; i <= issues; ++i) {
      const auto r = olvet({"new", "Linked " + std::to_string(i), "--description-file", contract_file().string(),
                            "--plan", "P", "--labels", "mid", "--decisions", "none", "--depends-on", "none"},
                           "", dir);
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }

  std::vector<std::unique_ptr<base_test::EnvGuard>> guards;
  std::shared_ptr<Opened> opened = std::make_shared<Opened>();
  std::unique_ptr<olvet::ui::HeadlessRuntime> headless;
  std::shared_ptr<ProjectProps> window_props;
  std::unique_ptr<ui_host_test::MountedWindow> window;
};

}  // namespace ui_project_test
