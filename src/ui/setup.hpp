#pragma once
// The set-up screen, which turns a folder into a project without a terminal: it asks
// what is needed (and, for a folder in no repository, what to do about history), runs
// the set-up on the blocking pool, and tells each outcome as a sentence. Mounted by the
// project library for a folder without a store and by a project window's first-run
// screen; it covers the whole window.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/model/project_setup.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::setup {

struct ProjectSetupScreenProps {
  // As the caller has it, not canonicalised.
  std::filesystem::path folder;
  // Create a new store even when the repository's remote holds one that cannot be reached.
  bool force_new_store = false;
  // "Open project", with the project's root.
  Callback<std::filesystem::path> on_open;
  // "Cancel" and "Back to your projects".
  Callback<> on_cancel;

  friend bool operator==(const ProjectSetupScreenProps&, const ProjectSetupScreenProps&) = default;
};

struct SetupReport {
  std::vector<std::string> lines;
  // The root "Open project" opens: set exactly when the store exists afterwards.
  std::optional<std::filesystem::path> open_root;
  // Why the set-up did not run to its end.
  std::optional<std::string> error;

  friend bool operator==(const SetupReport&, const SetupReport&) = default;
};

namespace phase {
struct Confirm {
  friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct ChooseHistory {
  friend bool operator==(const ChooseHistory&, const ChooseHistory&) = default;
};
struct Running {
  friend bool operator==(const Running&, const Running&) = default;
};
struct Finished {
  SetupReport report;
  friend bool operator==(const Finished&, const Finished&) = default;
};
}  // namespace phase
using Phase = std::variant<phase::Confirm, phase::ChooseHistory, phase::Running, phase::Finished>;

// The sentences of a completed set-up in display order: history, store, one per agent
// host file, library.
std::vector<std::string> report_lines(const model::project_setup::ProjectSetup& report);

// The folder's canonical path when the file system resolves it (else the path as given),
// a verbatim prefix removed, as the dashboard shows a path. Never fails.
std::string resolved_display(const std::filesystem::path& folder);

Node ProjectSetupScreen(Cx& cx, const ProjectSetupScreenProps& props);

}  // namespace olvet::ui::setup
