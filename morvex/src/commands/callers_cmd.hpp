#pragma once
// Finding the helper programs the code map starts (a language server, the clipboard
// client) on the `PATH`.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace morvex::commands::callers_cmd {

// The first absolute `PATH` directory, in order, that holds one of `names` (tried in order
// within each directory) as a regular file with an execute bit, joined with that name;
// none when `PATH` is unset or nothing fits. Relative and empty entries (the current
// directory, a repository under the tool server) are skipped.
std::optional<std::filesystem::path> find_on_path(std::initializer_list<std::string_view> names);

}  // namespace morvex::commands::callers_cmd
