#pragma once
// The trace command: the dependency or execution spine from an entry file.

#include <filesystem>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::commands::trace_cmd {

// `mode` is exactly "dependency" or "execution"; `map` is accepted and not read.
base::Status trace_cmd(const std::filesystem::path& map, const std::filesystem::path& root, std::string_view entry,
                       std::string_view mode);

}  // namespace morvex::commands::trace_cmd
