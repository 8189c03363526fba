#pragma once
// The top of the dashboard's tree: AppShell, the window's root, which shows the project
// library or the project window App (keyed by the project's path, so a change of project
// starts a fresh App), keeps the shown project's store reconciler and auto-publisher
// running, and provides the current-project signal and LastProject; App checks the store,
// loads the workspace on the blocking pool behind a loading view, saves the window's
// geometry as it changes, focuses the window once and resets the web view's zoom.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "src/model/publisher.hpp"
#include "src/model/reconciler.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app {

// Milliseconds since the Unix epoch of the last throttled window-state save.
extern std::uint64_t LAST_WINDOW_SAVE_MS;
inline constexpr std::uint64_t kWindowSaveIntervalMs = 400;

// The project the window opens with: the folder when it holds a store; absent (the
// library) when it is in no repository and the library lists projects; else the folder.
std::optional<std::filesystem::path> launch_target(const std::filesystem::path& folder, bool library_lists_projects);
// Whether the per-user projects.toml lists a project.
bool library_has_projects();
// The main working folder of the repository holding the folder (at any depth; a linked
// worktree gives its main checkout), or the folder itself when it is in no repository.
std::filesystem::path repository_root_or_folder(const std::filesystem::path& folder);
// Registers the folder's canonical repository root (the folder outside a repository)
// when it holds a store, and gives it; a failed registration is printed and the root
// still given.
std::optional<std::filesystem::path> register_project_if_ready(const std::filesystem::path& folder);

// Begins the load of the project at `root` (a folder holding a store) on a thread of its
// own, as the program starts and before the window and its page exist; the first load of
// that project's window takes it over instead of loading again.
void preload_project(const std::filesystem::path& root);

// How the shown project's background workers start: the real threads, unless a test
// provides another pair as context.
struct Workers {
  std::function<model::publisher::PublisherHandle(std::filesystem::path)> publisher;
  std::function<model::reconciler::ReconcilerHandle(std::filesystem::path)> reconciler;
  std::uint64_t id = 0;

  friend bool operator==(const Workers& a, const Workers& b) { return a.id == b.id; }
};
Workers default_workers();

struct WorkspaceLoadState {
  struct Pending {};
  struct Loaded {
    std::shared_ptr<const model::workspace::Workspace> workspace;
    // The first screen's values, worked out on the pool with the load.
    std::shared_ptr<const FirstScreen> first;
    // The issues are held in brief, from the store's issue index: the dashboard reads the
    // whole store next and holds every save until it has.
    bool briefs = false;
  };
  struct Failed {
    std::string error;
  };
  std::variant<Pending, Loaded, Failed> value;
};

inline constexpr std::string_view kLoadDidNotFinish = "workspace load task did not finish";

struct AppShellProps {
  friend bool operator==(const AppShellProps&, const AppShellProps&) = default;
};
struct AppProps {
  friend bool operator==(const AppProps&, const AppProps&) = default;
};

Node AppShell(Cx& cx, const AppShellProps& props);
Node App(Cx& cx, const AppProps& props);
// The window's root component: AppShell.
Node render_app_shell(Cx& cx);
// The view while the workspace loads: the folder's name and its path.
Node render_startup_loading(Cx& cx, const std::filesystem::path& path);

// The brand's mark: an open ring and a dot in the current colour.
Node brand_mark();

// The last component of the path as text (the whole path when it has none).
std::string folder_name(const std::filesystem::path& path);

}  // namespace olvet::ui::app
