#include "src/ui/app/app.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_registry.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/chrome.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/kit/launch_marks.hpp"
#include "src/ui/library.hpp"
#include "src/ui/welcome.hpp"
#include "src/ui/window_state.hpp"

namespace olvet::ui::app {

namespace fs = std::filesystem;
using model::workspace::Workspace;

std::uint64_t LAST_WINDOW_SAVE_MS = 0;

namespace {

bool is_store_folder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && model::model_paths::store_present(folder);
}

// The window's last frame while it was not maximized. A throttled move leaves
// the file behind; a maximize and a close after it must still restore the frame it left.
using NormalFrame = std::shared_ptr<std::optional<WindowState>>;

void note_normal_frame(const Window& window, const NormalFrame& normal) {
  if (window.is_maximized && window.is_maximized()) return;
  if (std::optional<WindowState> now = capture_window_state(window, std::nullopt)) *normal = now;
}

void save_window(const Window& window, const fs::path& path, const NormalFrame& normal) {
  // A folder not set up stays untouched: its placement waits for the store.
  if (!is_store_folder(path)) return;
  std::optional<WindowState> stored = load_window_state(path);
  if (*normal && window.is_maximized && window.is_maximized()) {
    WindowState s = stored.value_or(WindowState{});
    s.x = (*normal)->x;
    s.y = (*normal)->y;
    s.width = (*normal)->width;
    s.height = (*normal)->height;
    stored = s;
  }
  if (std::optional<WindowState> captured = capture_window_state(window, stored)) save_window_state(path, *captured);
}

void on_window_event(WindowEvent event, const Window& window, const fs::path& path, const Clock& clock,
                     const NormalFrame& normal) {
  switch (event) {
    case WindowEvent::Resized:
    case WindowEvent::Moved: {
      note_normal_frame(window, normal);
      const std::int64_t wall = clock.wall_ms ? clock.wall_ms() : 0;
      const std::uint64_t now = wall < 0 ? 0 : static_cast<std::uint64_t>(wall);
      const std::uint64_t since = now >= LAST_WINDOW_SAVE_MS ? now - LAST_WINDOW_SAVE_MS : 0;
      if (since < kWindowSaveIntervalMs) return;
      LAST_WINDOW_SAVE_MS = now;
      save_window(window, path, normal);
      return;
    }
    case WindowEvent::CloseRequested:
    case WindowEvent::Destroyed:
      save_window(window, path, normal);
      return;
    case WindowEvent::Escape:
      return;
  }
}

// From this many issues a launch opens on briefs: below it the whole load costs little more.
constexpr std::size_t kBriefsFrom = 1000;
// An issue index further behind the store than this many records (written outside any
// command, or another clone's many changes) is not brought up to date on the launch path:
// the whole load shows the first screen sooner, and the index follows once it is up.
constexpr std::size_t kIndexCatchUpAtLaunch = 500;

// After a dashboard found its records folder gone (`expect_records`), a load that finds
// it still gone fails with the same words instead of showing an empty project.
// The load of a project with its first screen, as the pool (or the launch) runs it.
base::Result<WorkspaceLoadState::Loaded> load_project(const fs::path& path, bool expect_records) {
  if (expect_records) {
    if (auto damage = app_runtime::store_damage(path, true, 0); damage && damage->records_gone) {
      return base::error(damage->message);
    }
  }
  WorkspaceLoadState::Loaded loaded;
  base::Result<Workspace> ws = base::error("");
  bool index_behind = false;
  // The briefs' read of store.meta, which the first screen reads from too.
  std::optional<model::project_store::types::ProjectStore> meta;
  // The home layout of a large project opens on its issues in brief when the store's
  // issue index stands for it (one file read instead of every record); the whole store
  // follows in the window. A small one is read whole at once.
  launch_marks::mark("project load began");
  if (!expect_records && !legacy_layout_requested()) {
    if (auto store = model::opened_store::open_store(path); store.ok()) {
      launch_marks::mark("store opened");
      const auto index = store->issue_index_within(kIndexCatchUpAtLaunch);
      launch_marks::mark("issue index read");
      index_behind = index == nullptr;
      if (index && !index->misfiled && index->size() >= kBriefsFrom) {
        if (auto read = model::project_store::container::load_meta(path); read.ok()) meta = std::move(*read);
        launch_marks::mark("store meta read");
        ws = Workspace::load_briefs(*store, meta ? &*meta : nullptr);
        loaded.briefs = ws.ok() && ws->briefs;
      }
    }
  }
  if (!loaded.briefs) ws = Workspace::load(path);
  launch_marks::mark(loaded.briefs ? "briefs read" : "whole store read");
  if (!ws.ok()) return ws.error();
  // The home layout's first screen is worked out here too, so the window's first render
  // only shows it.
  if (!legacy_layout_requested()) {
    const std::size_t issues = ws->issues.size();
    FirstScreen first = first_screen(path, *ws, loaded.briefs && meta ? &*meta : nullptr);
    first.index_behind = index_behind && issues >= kBriefsFrom;
    loaded.first = std::make_shared<const FirstScreen>(std::move(first));
  }
  loaded.workspace = std::make_shared<const Workspace>(std::move(*ws));
  launch_marks::mark("first screen derived");
  return loaded;
}

// The load the launch began for the project it opens, taken over by the first load of that
// project's window.
struct Preload {
  std::mutex lock;
  std::optional<fs::path> root;
  std::shared_future<base::Result<WorkspaceLoadState::Loaded>> result;
};
Preload& preload() {
  static auto* slot = new Preload;
  return *slot;
}

std::optional<std::shared_future<base::Result<WorkspaceLoadState::Loaded>>> take_preload(const fs::path& path) {
  Preload& p = preload();
  const std::lock_guard<std::mutex> hold(p.lock);
  if (!p.root || *p.root != path) return std::nullopt;
  p.root.reset();
  return std::move(p.result);
}

// The load of the project's workspace, restarted by a retry.
// After a dashboard found its records folder gone (`expect_records`), a load that finds
// it still gone fails with the same words instead of showing an empty project.
void start_load(const Task<base::Result<WorkspaceLoadState::Loaded>>& task, const Signal<WorkspaceLoadState>& state,
                const fs::path& path, bool expect_records = false) {
  state.set(WorkspaceLoadState{WorkspaceLoadState::Pending{}});
  std::function<base::Result<WorkspaceLoadState::Loaded>()> job = [path, expect_records] {
    return load_project(path, expect_records);
  };
  if (!expect_records) {
    if (auto begun = take_preload(path)) job = [begun = std::move(*begun)] { return begun.get(); };
  }
  task.start(std::move(job), [state](std::optional<base::Result<WorkspaceLoadState::Loaded>> loaded) {
    if (!loaded) {
      state.set(WorkspaceLoadState{WorkspaceLoadState::Failed{std::string(kLoadDidNotFinish)}});
    } else if (!loaded->ok()) {
      state.set(WorkspaceLoadState{WorkspaceLoadState::Failed{loaded->message()}});
    } else {
      state.set(WorkspaceLoadState{std::move(**loaded)});
    }
  });
}

}  // namespace

void preload_project(const fs::path& root) {
  if (!is_store_folder(root)) return;
  Preload& p = preload();
  const std::lock_guard<std::mutex> hold(p.lock);
  p.root = root;
  // At the caller's priority: the first screen waits for it.
  p.result = std::async(std::launch::async, [root] { return load_project(root, false); }).share();
}

namespace {

Node render_project(Cx& cx, const fs::path& path) {
  auto load_state = cx.state(WorkspaceLoadState{});
  auto task = cx.task<base::Result<WorkspaceLoadState::Loaded>>();
  cx.on_mount([task, load_state, path] {
    start_load(task, load_state, path);
    return std::function<void()>();
  });
  // The dashboard copies the loaded lists at its first render; the whole project is not
  // kept twice for the window's life.
  cx.effect([load_state] {
    const auto* shown = std::get_if<WorkspaceLoadState::Loaded>(&load_state.get().value);
    if (shown != nullptr && shown->workspace) load_state.set(WorkspaceLoadState{WorkspaceLoadState::Loaded{}});
  });
  const auto damaged = cx.state<std::optional<std::string>>(std::nullopt);
  const auto records_lost = cx.ref(false);
  cx.provide(StoreDamaged{damaged});
  if (const std::optional<std::string>& why = damaged.get()) {
    *records_lost = true;
    welcome::StoreLoadErrorScreenProps props{path, *why, [task, load_state, damaged, path] {
                                               damaged.set(std::nullopt);
                                               start_load(task, load_state, path, true);
                                             }};
    return cx.component("StoreLoadErrorScreen", "", props, &welcome::StoreLoadErrorScreen);
  }
  const WorkspaceLoadState& state = load_state.get();
  if (const auto* failed = std::get_if<WorkspaceLoadState::Failed>(&state.value)) {
    welcome::StoreLoadErrorScreenProps props{path, failed->error, [task, load_state, path, records_lost] {
                                               start_load(task, load_state, path, *records_lost);
                                             }};
    return cx.component("StoreLoadErrorScreen", "", props, &welcome::StoreLoadErrorScreen);
  }
  if (const auto* loaded = std::get_if<WorkspaceLoadState::Loaded>(&state.value)) {
    return cx.component("Dashboard", "", DashboardProps{path, loaded->workspace, loaded->first, loaded->briefs},
                        &Dashboard);
  }
  return render_startup_loading(cx, path);
}

}  // namespace

std::optional<fs::path> launch_target(const fs::path& folder, bool library_lists_projects) {
  if (is_store_folder(folder)) return folder;
  if (!model::git_remote::runtime::find_repo_root(folder).ok() && library_lists_projects) return std::nullopt;
  return folder;
}

bool library_has_projects() {
  const std::optional<fs::path> file = model::project_registry::library_file();
  return file && !model::project_registry::ProjectRegistry::load(*file).projects.empty();
}

fs::path repository_root_or_folder(const fs::path& folder) {
  auto repo = model::git_remote::runtime::find_repo_root(folder);
  return model::git_remote::runtime::canonical_workspace_root(repo.ok() ? *repo : folder);
}

std::optional<fs::path> register_project_if_ready(const fs::path& folder) {
  const fs::path target = repository_root_or_folder(folder);
  if (!is_store_folder(target)) return std::nullopt;
  if (const base::Status s = model::project_registry::register_project(target); !s.ok()) {
    utils::print_error_line("olvet: could not add " + target.string() + " to the project library: " + s.message());
  }
  return target;
}

Workers default_workers() {
  Workers w;
  w.publisher = [](fs::path root) { return model::publisher::spawn(std::move(root)); };
  w.reconciler = [](fs::path root) { return model::reconciler::spawn(std::move(root)); };
  return w;
}

std::string folder_name(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path trimmed(text);
  const fs::path name = trimmed.filename();
  if (name.empty() || name == "." || name == "..") return base::unicode::to_valid_utf8(path.native());
  return base::unicode::to_valid_utf8(name.native());
}

Node AppShell(Cx& cx, const AppShellProps&) {
  auto current = cx.lazy_state<std::optional<fs::path>>(
      [] { return launch_target(get_workspace_path(), library_has_projects()); });
  auto last = cx.state<std::optional<fs::path>>(std::nullopt);
  auto publisher = cx.ref<std::optional<model::publisher::PublisherHandle>>(std::nullopt);
  auto reconciler = cx.ref<std::optional<model::reconciler::ReconcilerHandle>>(std::nullopt);
  cx.provide<CurrentProject>(current);
  cx.provide(LastProject{last});
  const Workers* given = cx.use_context<Workers>();
  const Workers workers = given != nullptr ? *given : default_workers();

  cx.effect([current, last] {
    if (const std::optional<fs::path>& shown = current.get()) last.set(*shown);
  });
  cx.effect([current, publisher, reconciler, workers] {
    // The old pair is told to stop before a new pair starts; neither is joined.
    if (publisher->has_value()) {
      (*publisher)->stop->store(true);
      publisher->reset();
    }
    if (reconciler->has_value()) {
      (*reconciler)->stop->store(true);
      reconciler->reset();
    }
    const std::optional<fs::path>& shown = current.get();
    if (!shown) return;
    const fs::path root = model::git_remote::runtime::canonical_workspace_root(*shown);
    (void)register_project_if_ready(root);
    publisher->emplace(workers.publisher(root));
    reconciler->emplace(workers.reconciler(root));
  });

  Node out = fragment();
  out.child(h("style").child(raw("html,body{background:var(--card)!important;margin:0;height:100%;overflow:hidden}")));
  out.child(h("div").cls("shell-backdrop win"));
  if (const std::optional<fs::path>& shown = current.get()) {
    out.child(cx.component("App", display_path(*shown), AppProps{}, &App));
  } else {
    out.child(h("div").cls("stage win").child(
        cx.component("Library", "", library::LibraryProps{}, &library::Library)));
  }
  return out;
}

Node App(Cx& cx, const AppProps&) {
  const fs::path path = get_workspace_path();
  auto store_ready = cx.lazy_state<bool>([&] { return is_store_folder(path); });
  const Window window = cx.window();
  auto window_focused = cx.state(false);
  cx.effect([window, window_focused] {
    if (window_focused.get()) return;
    if (window.focus) window.focus();
    window_focused.set(true);
  });
  cx.on_mount([window] {
    if (!legacy_layout_requested() && window.set_zoom) window.set_zoom(1.0);
    return std::function<void()>();
  });
  cx.on_mount([window, path, clock = cx.clock()]() -> std::function<void()> {
    if (!window.add_event_hook) return {};
    const std::uint64_t id = window.add_event_hook(
        [window, path, clock, normal = std::make_shared<std::optional<WindowState>>()](WindowEvent e) {
          on_window_event(e, window, path, clock, normal);
        });
    return [window, id] {
      if (window.remove_event_hook) window.remove_event_hook(id);
    };
  });
  if (!store_ready.get()) {
    return cx.scope_of("first_run", "", [&](Cx& inner) {
      welcome::FirstRunScreenProps props{path, [path, store_ready] {
                                           (void)register_project_if_ready(path);
                                           store_ready.set(true);
                                         }};
      return inner.component("FirstRunScreen", "", props, &welcome::FirstRunScreen);
    });
  }
  return cx.scope_of("project", "", [&](Cx& inner) { return render_project(inner, path); });
}

Node brand_mark() {
  return h("svg")
      .attr("viewBox", "0 0 20 20")
      .attr("fill", "none")
      .child(h("circle")
                 .attr("cx", "10")
                 .attr("cy", "10")
                 .attr("r", "7.4")
                 .attr("stroke", "currentColor")
                 .attr("stroke-width", "1.7")
                 .attr("stroke-linecap", "round")
                 .attr("stroke-dasharray", "33 13")
                 .attr("transform", "rotate(-90 10 10)"))
      .child(h("circle").attr("cx", "10").attr("cy", "10").attr("r", "2.1").attr("fill", "currentColor"));
}

Node render_app_shell(Cx& cx) { return cx.component("AppShell", "", AppShellProps{}, &AppShell); }

Node render_startup_loading(Cx& cx, const fs::path& path) {
  Node top = h("div")
                 .cls("top")
                 .child(h("span").cls("brand").child(brand_mark()).text_child("Olvet"))
                 .child(h("span").cls("projsw").child(h("span").cls("projsw-name").text_child(folder_name(path))))
                 .child(h("span").cls("grow"));
  Node body = h("div")
                  .cls("launchbody")
                  .child(h("div").cls("launchmark"))
                  .child(h("div")
                             .cls("launchcopy")
                             .child(h("h1").text_child("Opening project"))
                             .child(h("p").text_child(display_path(path))));
  return h("div")
      .child(h("div").cls("stage win").child(
          h("div").cls("v3shell launchload").child(h("div").cls("device").child(std::move(top)).child(std::move(body)))))
      .child(chrome::render_resize_handles(cx));
}

}  // namespace olvet::ui::app
