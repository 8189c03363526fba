#pragma once
// `analyze`: the internal structure of one source file (its call graph, roles, hotspots
// and classes) as Markdown, always on standard output, also into a file when asked and
// onto the clipboard unless told not to.

#include <filesystem>
#include <optional>

#include "base/src/result.hpp"

namespace morvex::commands::analyze_cmd {

base::Status analyze_file(const std::filesystem::path& file, const std::optional<std::filesystem::path>& output,
                          bool no_clipboard);

}  // namespace morvex::commands::analyze_cmd
