/*
 * Checks how the home and configuration directories are chosen from HOME, XDG_CONFIG_HOME and the
 * passwd entry.
 */
#include "base/src/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/base/src/env_guard.hpp"

namespace {

using base_test::EnvGuard;

TEST(UserDirs, HomeAndConfigFromTheEnvironmentOrThePasswdEntry) {
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  // Copied into a path of its own because `getpwuid` returns static storage that a later call may
  // overwrite.
  const std::filesystem::path passwd_home = pw->pw_dir;
  struct Case {
    const char* home;
    const char* xdg;
    std::filesystem::path expected_home, expected_config;
  } cases[] = {
      {"/h/ann", nullptr, "/h/ann", "/h/ann/.config"},
      {"/h/ann", "/x/conf", "/h/ann", "/x/conf"},
      {"/h/ann", "rel/conf", "/h/ann", "/h/ann/.config"},
      {"rel", nullptr, passwd_home, passwd_home / ".config"},
      {"", nullptr, passwd_home, passwd_home / ".config"},
      {nullptr, "/x/conf", passwd_home, "/x/conf"},
  };
  // Relative and empty values count as unset: HOME=rel falls back to the passwd home, and
  // XDG_CONFIG_HOME=rel/conf to .config under the home.
  for (const Case& c : cases) {
    EnvGuard home("HOME", c.home);
    EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(base::user_dirs::home_directory(), c.expected_home) << (c.home ? c.home : "unset");
    EXPECT_EQ(base::user_dirs::config_directory(), c.expected_config) << (c.home ? c.home : "unset");
  }
}

}  // namespace
