#pragma once
// The checkout the tests were built from. CTest passes it in OLVET_SOURCE_DIR at run
// time (an absolute path on the compile line would defeat the compiler cache across
// clones); a test program started by hand finds it above its working directory.

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace test_support {

inline std::filesystem::path source_dir() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("OLVET_SOURCE_DIR"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  for (fs::path dir = fs::current_path(ec); !ec && !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "base/src/result.hpp", ec) && fs::exists(dir / ".ci/run", ec)) return dir;
    if (dir == dir.parent_path()) break;
  }
  return {};
}

}  // namespace test_support
