#pragma once
// `link` and `relink`: other projects whose issues this project may reference, registered
// by local folder or by git remote URL, and pointed at a new local folder.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>
#include <string>
#include <string_view>

#include "src/main_cli/main_cli.hpp"

namespace olvet::main_dispatch::handlers::handlers_linked {

HandlerExit run_link(const std::filesystem::path& root, const main_cli::commands::Link& args);
HandlerExit run_relink(const std::filesystem::path& root, std::string_view key, const std::filesystem::path& path);

// Trimmed, not empty, and only ASCII letters, digits, '-' and '_'.
bool valid_key(std::string_view key);
// The folder's last component; "project" when it has none or it is not UTF-8.
std::string folder_name(const std::filesystem::path& path);
// The URL's last segment after every trailing ".git" is removed: after the GitHub SSH
// marker ("github.com:") split at '/', else split at '/' and ':'.
std::string url_name(std::string_view url);
// The name with ASCII letters lower-cased and blanks and underscores made hyphens.
std::string default_key(std::string_view name);

}  // namespace olvet::main_dispatch::handlers::handlers_linked
