/*
 * Draws the project library and handles its actions: opening a project, adding a folder,
 * forgetting an entry and going back to the last project. Library renders either the setup screen,
 * while setup_target holds a folder, or the list read by load_projects. Handlers change state
 * rather than the drawn nodes: after a change to the registry, reload reads it again into the
 * projects state. Everything that opens a project ends in open_project.
 */
#include "src/ui/library.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "src/model/model_paths.hpp"
#include "src/ui/app/app.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/setup.hpp"

namespace olvet::ui::library {

namespace fs = std::filesystem;
using model::project_registry::ProjectEntry;

namespace {

// Opens the folder: the workspace path first, then the current project (which leaves
// the library).
void open_project(const app::CurrentProject* current, const fs::path& folder) {
  set_workspace_path(folder);
  if (current != nullptr) current->set(folder);
}

// A failure is reported on stderr and goes no further; the caller reloads either way, so the list
// follows what the registry really holds.
void forget(const fs::path& path) {
  const base::Result<bool> removed = model::project_registry::unregister_project(path);
  if (removed.ok()) return;
  const std::string line =
      "olvet: could not remove " + display_path(path) + " from the project library: " + removed.message() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// One picker at a time: a second "Add project…" while one is open is ignored. The
// answer is dropped when the library went meanwhile.
struct Picker {
  // Set just before the dialog is shown and cleared first thing in its answer.
  bool open = false;
};

}  // namespace

// Without a library file path the list is simply empty, which the screen shows as having no
// projects.
std::vector<ProjectEntry> load_projects() {
  const std::optional<fs::path> file = model::project_registry::library_file();
  if (!file) return {};
  return model::project_registry::ProjectRegistry::load(*file).list();
}

// The use_context, lazy_state, state and ref calls all stand above the first return, so they run
// in the same order whether the setup screen or the list is drawn.
Node Library(Cx& cx, const LibraryProps&) {
  const app::CurrentProject* current_ptr = cx.use_context<app::CurrentProject>();
  const app::LastProject* last_ptr = cx.use_context<app::LastProject>();
  // Copied out of the context because the click handlers run after this render and so hold their
  // own value instead of a pointer.
  const std::optional<app::CurrentProject> current =
      current_ptr != nullptr ? std::optional<app::CurrentProject>(*current_ptr) : std::nullopt;
  auto projects = cx.lazy_state<std::vector<ProjectEntry>>(&load_projects);
  auto setup_target = cx.state<std::optional<fs::path>>(std::nullopt);
  // Handlers hold this weakly, so a dialog still open does not keep the picker state alive, and a
  // failed lock tells them the component is gone.
  const std::weak_ptr<Picker> weak_picker = cx.ref(Picker{});
  const Window& window = cx.window();
  const Dialogs& dialogs = cx.dialogs();
  const auto opener = [current](const fs::path& folder) { open_project(current ? &*current : nullptr, folder); };
  const auto reload = [projects] { projects.set(load_projects()); };

  if (const std::optional<fs::path>& target = setup_target.get()) {
    // Both callbacks clear the target first, which brings the list back, and reload it, since
    // setup may have changed the registry. Only the first, which receives a root, goes on to open
    // it.
    setup::ProjectSetupScreenProps p{*target, false,
                                     [setup_target, reload, opener](fs::path root) {
                                       setup_target.set(std::nullopt);
                                       reload();
                                       opener(root);
                                     },
                                     [setup_target, reload] {
                                       setup_target.set(std::nullopt);
                                       reload();
                                     }};
    return cx.component("ProjectSetupScreen", display_path(*target), p, &setup::ProjectSetupScreen);
  }

  // The buttons sit inside the bar, whose mousedown starts a window move; without this stop,
  // pressing a button would also begin a drag.
  Node controls = h("div").cls("winctrls").stop("mousedown");
  if (last_ptr != nullptr) {
    if (const std::optional<fs::path>& last = last_ptr->signal.get()) {
      controls.child(h("button")
                         .cls("winbtn projects-btn")
                         .attr("title", "Back to the project you had open")
                         .text_child("← Back")
                         .on("click", [opener, folder = *last](const Event&) { opener(folder); }));
    }
  }
  controls.child(
      h("button").cls("winbtn").attr("title", "Minimize").text_child("−").on("click", [window](const Event&) {
        // The window's operations may be left unset, and calling an empty std::function throws,
        // hence the test before each call.
        if (window.minimize) window.minimize();
      }));
  controls.child(
      h("button").cls("winbtn").attr("title", "Close Olvet").text_child("×").on("click", [window](const Event&) {
        if (window.close) window.close();
      }));
  Node bar = h("div")
                 .cls("top")
                 .on("mousedown",
                     [window](const Event&) {
                       if (window.start_move) window.start_move();
                     })
                 .child(h("span").cls("brand").text_child("Olvet"))
                 .child(h("span").cls("grow"))
                 .child(std::move(controls));

  // The [=] copies the Dialogs record itself, although the name is a reference, so the handler
  // does not depend on the context's object.
  Node add = h("button").cls("library-add").text_child("Add project…").on("click", [=](const Event&) {
    const std::shared_ptr<Picker> state = weak_picker.lock();
    if (!state || state->open || !dialogs.pick_folder) return;
    state->open = true;
    dialogs.pick_folder({}, [weak_picker, opener, setup_target](std::optional<fs::path> picked) {
      const std::shared_ptr<Picker> alive = weak_picker.lock();
      if (!alive) return;
      // Cleared before looking at the answer; after a cancel the flag would otherwise stay set and
      // block every later click.
      alive->open = false;
      if (!picked) return;
      // The check at the repository's main root; the picked folder itself is opened.
      const fs::path root = app::repository_root_or_folder(*picked);
      // With the error code, is_directory returns false instead of throwing, so a folder that
      // cannot be read goes to setup.
      std::error_code ec;
      // If the picked folder is /w/app/src and its root is /w/app, the store is looked for in
      // /w/app but /w/app/src is opened. With no store there, the picked folder becomes the setup
      // target and the next render shows the setup screen.
      if (fs::is_directory(root, ec) && model::model_paths::store_present(root)) {
        opener(*picked);
      } else {
        setup_target.set(*picked);
      }
    });
  });
  Node head = h("header")
                  .cls("library-head")
                  .child(h("div").cls("library-title").text_child("Your projects"))
                  .child(std::move(add));

  Node device = h("div").cls("device library").child(std::move(bar)).child(std::move(head));
  const std::vector<ProjectEntry>& rows = projects.get();
  if (rows.empty()) {
    device.child(
        h("div")
            .cls("library-empty")
            .text_child("No projects yet. Add a folder to set it up as an Olvet project — no terminal needed."));
  } else {
    Node list = h("ul").cls("library-list");
    // Handlers copy entry.path, because rows refers to state that reload replaces.
    for (const ProjectEntry& entry : rows) {
      // The whole row opens the project, so the Forget button inside it stops its click; otherwise
      // forgetting a project would open it too.
      list.child(h("li")
                     .cls("library-item")
                     .key(display_path(entry.path))
                     .on("click", [opener, path = entry.path](const Event&) { opener(path); })
                     .child(h("div")
                                .cls("library-item-copy")
                                .child(h("div").cls("library-item-name").text_child(entry.name))
                                .child(h("div").cls("library-item-path").text_child(display_path(entry.path))))
                     .child(h("button")
                                .cls("library-item-forget")
                                .attr("title", "Remove from your Library. Project files will not be deleted.")
                                .text_child("Forget")
                                .stop("click")
                                .on("click", [reload, path = entry.path](const Event&) {
                                  // Unregister first, then reload: the other order would read the
                                  // entry back and leave it on screen.
                                  forget(path);
                                  reload();
                                })));
    }
    device.child(std::move(list));
  }
  return h("div").cls("v3shell").child(std::move(device));
}

}  // namespace olvet::ui::library
