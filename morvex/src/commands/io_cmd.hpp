#pragma once
// `concat`: source files joined under "==> {path} <==" headers, whole or as skeletons,
// for an AI chat, delivered to the clipboard, standard output or a file.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/result.hpp"

namespace morvex::commands::io_cmd {

// Reads every path (UTF-8 text), joins them and delivers the text; the report goes to
// standard error.
base::Status cat(const std::vector<std::filesystem::path>& paths, bool skeleton, bool to_stdout,
                 const std::optional<std::filesystem::path>& output);

}  // namespace morvex::commands::io_cmd
