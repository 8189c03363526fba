#pragma once
// A user of this machine for the tests that set projects up: a home, configuration and
// data folder and a git identity of the test's own, so that the user-level agent-host
// files, the project library and first commits stay inside the test's scratch folder.

#include <filesystem>

#include "tests/morvex/src/temp_repo.hpp"

namespace setup_test {

struct ThisUser {
  morvex_test::TempRepo user;
  morvex_test::EnvGuard home{"HOME", (user.root / "home").c_str()};
  morvex_test::EnvGuard config{"XDG_CONFIG_HOME", (user.root / "config").c_str()};
  morvex_test::EnvGuard codex{"CODEX_HOME", nullptr};
  morvex_test::EnvGuard data{"OLVET_DATA_DIR", (user.root / "data").c_str()};
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", (user.root / "gitconfig").c_str()};
  morvex_test::EnvGuard push_limit{"OLVET_STORE_PUSH_TIMEOUT_MS", "30000"};
  morvex_test::EnvGuard network{"OLVET_GIT_NETWORK_TIMEOUT_MS", "5000"};

  ThisUser() {
    std::filesystem::create_directories(user.root / "home");
    user.write("gitconfig", "[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n");
  }
  std::filesystem::path library_file() const { return user.root / "data" / "projects.toml"; }
};

}  // namespace setup_test
