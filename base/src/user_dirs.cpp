/*
 * Finds per-user directories from the environment, with the password database as the last resort
 * for the home. Both XDG lookups share one helper that falls back to the home lookup, so they give
 * nothing only when that gives nothing too.
 */
#include "base/src/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace base::user_dirs {

namespace fs = std::filesystem;

std::optional<fs::path> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) return fs::path(home);
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // A user without an entry makes getpwuid_r return 0 and leave `found` null, so both are tested.
  // `pw_dir` points into `buf`, so the path is copied out before the buffer goes away.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && pw.pw_dir != nullptr &&
      fs::path(pw.pw_dir).is_absolute()) {
    return fs::path(pw.pw_dir);
  }
  return std::nullopt;
}

namespace {

// The XDG variable when it holds an absolute path, else `fallback` in the home directory.
std::optional<fs::path> xdg_directory(const char* variable, const char* fallback) {
  if (const char* xdg = std::getenv(variable); xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg);
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace

std::optional<fs::path> config_directory() { return xdg_directory("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> cache_directory() { return xdg_directory("XDG_CACHE_HOME", ".cache"); }

}  // namespace base::user_dirs
