#pragma once
// `preview`: the compact semantic preview of each named source file, joined under
// "## {path}" headings, delivered to the clipboard, standard output or a file.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/result.hpp"

namespace morvex::commands::preview_cmd {

base::Status preview(const std::vector<std::filesystem::path>& paths, bool expand, const std::filesystem::path& root,
                     bool to_stdout, const std::optional<std::filesystem::path>& output);

}  // namespace morvex::commands::preview_cmd
