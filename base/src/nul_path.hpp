#pragma once
// A path holding U+0000 names no file: the system takes a path only up to its first NUL,
// which names another file or directory. Readers, writers and the capture refuse such
// a path with ENOENT instead.

#include <filesystem>

namespace base::nul_path {

bool names_no_file(const std::filesystem::path& path);

}  // namespace base::nul_path
