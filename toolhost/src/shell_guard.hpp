#pragma once
// The shell guard: a small shell script named "rg" in a per-user shim directory, put in
// front of PATH by a managed block in the user's shell start-up files. It asks the
// program's agent guard (`agent-guard --check-rg`) before every rg call, refuses the
// call when the guard answers 86, and otherwise runs the real rg. It fails open.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/src/result.hpp"

namespace toolhost::shell_guard {

struct Installed {
  std::filesystem::path shim;
  std::filesystem::path real_tool;
};

// No real tool was found, so no shim exists.
struct ToolMissing {
  std::string tool;
};

using ShimReport = std::variant<Installed, ToolMissing>;

// The shim's text for the program and the guard executable it runs.
std::string shim_script(std::string_view program, std::string_view guard);

// Writes the shim "rg" (0755) in the directory when a real rg is on PATH; removes it
// when none is.
base::Result<ShimReport> ensure_rg_shim_report(const std::filesystem::path& shim_dir, std::string_view program,
                                               std::string_view guard);
// Deletes the shim, then the directory when it is empty.
base::Status remove_rg_shim(const std::filesystem::path& shim_dir);

base::Status ensure_executable(const std::filesystem::path& path);

// The start-up file block that puts `directory` first on PATH.
std::string rc_block(std::string_view program, std::string_view directory);
// The byte range of the block in the text (with the line feed after its end marker):
// the first end marker after a begin marker, and the last begin marker before it.
std::optional<std::pair<std::size_t, std::size_t>> find_block(std::string_view text, std::string_view program);
// The start-up file's text with the block put in (replacing an earlier one) or taken out.
std::string text_with_rc_block(std::string_view old, std::string_view program, std::string_view directory);
std::string text_without_rc_block(std::string_view text, std::string_view program);
base::Status ensure_rc_path_block(const std::filesystem::path& file, std::string_view program,
                                  std::string_view directory);
base::Status remove_rc_path_block(const std::filesystem::path& file, std::string_view program);

// Windows variant: "rg.cmd" running "rg.exe".
std::string windows_shim_script(std::string_view program, std::string_view guard);
base::Result<ShimReport> ensure_windows_rg_shim_report(const std::filesystem::path& shim_dir, std::string_view program,
                                                       std::string_view guard);
base::Status remove_windows_rg_shim(const std::filesystem::path& shim_dir);

}  // namespace toolhost::shell_guard
