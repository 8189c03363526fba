#pragma once
// The product's shell guard: the rg shim in "olvet/shims" under the user's data
// directory, running the `olvet` found on PATH, and the managed PATH block in the
// user's shell start-up files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"
#include "toolhost/src/adapters/host_model.hpp"
#include "toolhost/src/shell_guard.hpp"

namespace olvet::model::adapters {

struct ShellGuardPaths {
  std::filesystem::path shim_dir;
  std::vector<std::filesystem::path> rc_files;  // .profile, .bashrc, .zshrc
  std::string guard;                            // the olvet the shim runs
  bool windows = false;
};

base::Result<ShellGuardPaths> default_shell_guard_paths();
base::Result<toolhost::adapters::ActionList> enable_shell_guard();
base::Result<toolhost::adapters::ActionList> remove_shell_guard();
// The skip reason when no real tool was found.
std::optional<std::string> shim_outcome(const toolhost::shell_guard::ShimReport& report);

// The action from a file's bytes before and after a change (absent when unreadable).
toolhost::adapters::AdapterAction per_file_action(const std::optional<std::string>& before,
                                                  const std::optional<std::string>& after);

}  // namespace olvet::model::adapters
