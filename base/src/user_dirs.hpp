#pragma once
// The user's home and configuration directories, for files that belong to the user
// rather than to a repository.

#include <filesystem>
#include <optional>

namespace base::user_dirs {

// HOME when it holds an absolute path, else the home directory of the user's passwd
// entry; nothing when neither is known. A relative HOME would put the user's files
// under whatever directory the program was started in.
std::optional<std::filesystem::path> home_directory();

// XDG_CONFIG_HOME when it holds an absolute path (the XDG rules ignore a relative
// one), else .config in the home directory.
std::optional<std::filesystem::path> config_directory();

// XDG_CACHE_HOME when it holds an absolute path, else .cache in the home directory.
std::optional<std::filesystem::path> cache_directory();

}  // namespace base::user_dirs
