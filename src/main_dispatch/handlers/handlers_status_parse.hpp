// The pure readers of the status report's git answers and of the executable's path:
// no process runs here, so the fuzz target and the tables of the tests call them alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace olvet::main_dispatch::handlers::handlers_status_parse {

// `git status --porcelain` output: dirty when a line's path part (the line without its
// first 3 bytes, a shorter line whole, trimmed) is non-empty and outside ".olvet/".
// Lines end at line feeds; a carriage return before one is dropped.
bool porcelain_dirty(std::string_view porcelain);

// One unsigned 32-bit decimal with an optional leading '+' and nothing else.
std::optional<std::uint32_t> count_answer(std::string_view answer);

// `rev-list --left-right --count`: the first two whitespace-separated fields, each a
// `count_answer`; nothing unless both are.
struct LeftRight {
  std::uint32_t behind = 0;  // commits only on the upstream
  std::uint32_t ahead = 0;   // commits only on the branch
  friend bool operator==(const LeftRight&, const LeftRight&) = default;
};
std::optional<LeftRight> left_right_answer(std::string_view answer);

// What kind of installation an executable comes from, by its path components
// (ASCII case ignored); the first kind that holds wins.
enum class ImageKind {
  ToolchainInstall,  // the toolchain's home directory name and "bin"
  BuildOutput,       // "target" and "release" or "debug"
  Installer,         // "programs" and "olvet"
  Other,
};
ImageKind classify_image(const std::filesystem::path& executable, std::string_view toolchain_home_name);

// How to replace a program that is behind its source: by the kind of its image, or a
// path-free text when the executable's path is unknown.
std::string behind_remedy(const std::optional<std::filesystem::path>& executable,
                          std::string_view toolchain_home_name, std::string_view release_build_command);

}  // namespace olvet::main_dispatch::handlers::handlers_status_parse
