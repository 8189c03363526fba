#pragma once
// The logging `systemctl` stand-in (tests/toolhost/stand_ins/systemctl) on PATH, for
// tests of the hub service on machines without a systemd user manager. Its answers
// are set through STANDIN_SYSTEMCTL_* variables (see the script).

#include <filesystem>
#include <string>

#include "source_dir.hpp"
#include "tests/base/src/env_guard.hpp"

namespace toolhost_test {

inline std::filesystem::path stand_in_dir() { return test_support::source_dir() / "tests/toolhost/stand_ins"; }

// PATH with the stand-in's directory first, and its call log at `log`.
struct SystemctlStandIn {
  std::filesystem::path log;
  base_test::EnvGuard path;
  base_test::EnvGuard log_var;

  explicit SystemctlStandIn(const std::filesystem::path& log_file)
      : log(log_file),
        path("PATH", (stand_in_dir().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
                         .c_str()),
        log_var("STANDIN_SYSTEMCTL_LOG", log_file.c_str()) {}
};

}  // namespace toolhost_test
