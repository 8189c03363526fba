/*
 * Installs and removes an rg shim together with the block in the shell start-up files that puts
 * the shim's directory on PATH. Both directions resolve their paths through
 * default_shell_guard_paths, then handle the shim, then the start-up files. The action for an
 * edited file comes from comparing its bytes before and after the change. A failure partway
 * returns only its message, and edits already made stay in place.
 */
#include "src/model/adapters/shell_guard.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "src/model/adapters/paths.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;
namespace sg = toolhost::shell_guard;
using toolhost::adapters::ActionList;
using toolhost::adapters::AdapterAction;
using toolhost::adapters::read_bytes;

namespace {

constexpr std::string_view kProgram = "olvet";
constexpr std::string_view kWindowsOnly = "Windows shell-guard PATH updates are only available on Windows";

// The shim and the start-up block put these paths inside double quotes of shell text.
base::Status refuse_shell_characters(const std::string& text) {
  // The quote, dollar, backtick and backslash keep their meaning inside double quotes, and a line
  // break would split the line. In /home/a$b the shell would expand $b and look in another
  // directory. Spaces are harmless inside quotes and pass.
  if (text.find_first_of("\"$`\\\n") == std::string::npos) return base::ok();
  return base::error(fmt::format("cannot install the shell guard: {} contains a character the shell would interpret", text));
}

}  // namespace

// A file that is gone afterwards counts as updated, which is how a deleted shim or instruction
// file is reported. Skipped means there was nothing to read at either time.
AdapterAction per_file_action(const std::optional<std::string>& before, const std::optional<std::string>& after) {
  if (!before && !after) return AdapterAction::skipped("no file after write");
  if (!before) return AdapterAction::created();
  if (!after) return AdapterAction::updated();
  return *before == *after ? AdapterAction::unchanged() : AdapterAction::updated();
}

std::optional<std::string> shim_outcome(const sg::ShimReport& report) {
  if (const auto* missing = std::get_if<sg::ToolMissing>(&report)) {
    return fmt::format("{} is not installed or not on PATH \xE2\x80\x94 nothing to guard, so no shim was written",
                       missing->tool);
  }
  // An empty result means the shim was handled, and the caller then judges the action from the
  // file's bytes.
  return std::nullopt;
}

base::Result<ShellGuardPaths> default_shell_guard_paths() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return base::error("HOME is not set");
  const char* xdg_data = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore an empty or relative value: it would put the shim, and the PATH
  // entry naming it, under whatever directory the command ran in.
  const fs::path data = xdg_data != nullptr && fs::path(xdg_data).is_absolute() ? fs::path(xdg_data)
                                                                                : fs::path(home) / ".local" / "share";
  const auto olvet = find_command_on_path(kProgram);
  // The shim has to run a program that exists, so a miss is an error here; there is no sentinel
  // and no fallback to the running executable as in resolve_managed_command.
  if (!olvet) return base::error("cannot find `olvet` on PATH for the shell-guard shim");
  ShellGuardPaths paths;
  paths.shim_dir = data / "olvet" / "shims";
  // The order matters: enable_shell_guard falls back to the first entry, .profile, when none of
  // the three exists.
  for (const char* rc : {".profile", ".bashrc", ".zshrc"}) paths.rc_files.push_back(fs::path(home) / rc);
  paths.guard = olvet->string();
  return paths;
}

base::Result<ActionList> enable_shell_guard() {
  auto paths = default_shell_guard_paths();
  if (!paths) return base::error(paths.message());
  // Both texts are checked before the first write, so a refusal leaves nothing half installed. The
  // start-up files' own paths need no check, as they are opened and not written into shell text.
  for (const std::string& text : {paths->shim_dir.string(), paths->guard}) {
    if (auto refused = refuse_shell_characters(text); !refused) return base::error(refused.message());
  }
  ActionList actions;
  const fs::path shim = paths->shim_dir / (paths->windows ? "rg.cmd" : "rg");
  const auto before = read_bytes(shim);
  auto report = paths->windows ? sg::ensure_windows_rg_shim_report(paths->shim_dir, kProgram, paths->guard)
                               : sg::ensure_rg_shim_report(paths->shim_dir, kProgram, paths->guard);
  if (!report) return base::error(report.message());
  // A missing tool skips only the shim; the start-up files below are still given their PATH block.
  if (auto skipped = shim_outcome(*report)) {
    actions.emplace_back(shim.string(), AdapterAction::skipped(std::move(*skipped)));
  } else {
    actions.emplace_back(shim.string(), per_file_action(before, read_bytes(shim)));
  }
  if (paths->windows) return base::error(std::string(kWindowsOnly));

  std::vector<fs::path> targets;
  for (const fs::path& rc : paths->rc_files) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a start-up file that is a dangling link counts
    // as present and does not trigger the fallback to .profile.
    if (fs::exists(fs::symlink_status(rc, ec))) targets.push_back(rc);
  }
  if (targets.empty()) targets.push_back(paths->rc_files.front());
  for (const fs::path& rc : targets) {
    // A start-up file that is not text is left out of the edit, never overwritten.
    const auto text = toolhost::adapters::read_config_text(rc);
    if (!text.missing() && !text.readable()) {
      actions.emplace_back(rc.string(), AdapterAction::skipped(toolhost::adapters::unreadable_reason(rc, text)));
      continue;
    }
    // Read again for each file just before its edit, so that the action reflects this edit alone.
    const auto rc_before = read_bytes(rc);
    if (auto edited = sg::ensure_rc_path_block(rc, kProgram, paths->shim_dir.string()); !edited) {
      return base::error(edited.message());
    }
    actions.emplace_back(rc.string(), per_file_action(rc_before, read_bytes(rc)));
  }
  return actions;
}

base::Result<ActionList> remove_shell_guard() {
  // Shares the lookup with enabling, so HOME must be set and olvet must be on PATH here as well.
  auto paths = default_shell_guard_paths();
  if (!paths) return base::error(paths.message());
  ActionList actions;
  const fs::path shim = paths->shim_dir / (paths->windows ? "rg.cmd" : "rg");
  std::error_code ec;
  // The link itself is tested, so a shim that is a dangling link is still taken for installed and
  // handed to the removal.
  if (!fs::exists(fs::symlink_status(shim, ec))) {
    actions.emplace_back(shim.string(), AdapterAction::skipped("no shim installed"));
  } else {
    const auto before = read_bytes(shim);
    auto removed = paths->windows ? sg::remove_windows_rg_shim(paths->shim_dir) : sg::remove_rg_shim(paths->shim_dir);
    if (!removed) return base::error(removed.message());
    // A shim that has been deleted is reported as updated; unchanged means the call left the file
    // as it was.
    actions.emplace_back(shim.string(), per_file_action(before, read_bytes(shim)));
  }
  if (paths->windows) return base::error(std::string(kWindowsOnly));
  for (const fs::path& rc : paths->rc_files) {
    // An absent start-up file is passed over without an action and, unlike in enabling, none is
    // chosen in its place.
    if (!fs::exists(fs::symlink_status(rc, ec))) continue;
    const auto before = read_bytes(rc);
    if (auto removed = sg::remove_rc_path_block(rc, kProgram); !removed) return base::error(removed.message());
    actions.emplace_back(rc.string(), per_file_action(before, read_bytes(rc)));
  }
  return actions;
}

}  // namespace olvet::model::adapters
