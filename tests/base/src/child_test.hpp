#pragma once
// A test's child process as the test program started again. A fork of the test
// process copies the locks its other threads held at that instant (the allocator's,
// stdio's, a logger's), and a child that does more than exec can hang on one for good.
// So the child's work is a test of its own, started in a fresh process and skipped
// in any other run; it reads what it needs from its environment, and its failures are
// the parent's to show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/process.hpp"

extern char** environ;

namespace base_test {

inline constexpr const char* kChildTestVariable = "OLVET_CHILD_TEST";
inline constexpr const char* kShardVariables[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"};

inline bool is_shard_variable(const char* entry) {
  for (const char* shard : kShardVariables) {
    const std::string prefix = std::string(shard) + "=";
    if (std::string_view(entry).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// The test program, to run only `test` ("Suite.Name"); add its parameters with set_env.
inline base::process::Command child_test(const std::string& test) {
  base::process::Command c{"/proc/self/exe", {"--gtest_filter=" + test}};
  c.set_env(kChildTestVariable, test).unset_env("GTEST_BRIEF");
  // A sharded run's variables would leave the child's one test to another shard.
  for (const char* shard : kShardVariables) c.unset_env(shard);
  return c;
}

// Whether the child ran its test and it passed (a name that matches no test would
// pass with nothing run).
inline bool passed(const base::process::Finished& child) {
  return child.success() && child.out.find("[  PASSED  ] 1 test.") != std::string::npos;
}

// The program's words and environment for a parent that must exec it itself (between
// fork and exec only calls safe there may run): made before the fork.
struct ChildWords {
  std::vector<std::string> words;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ChildWords(const std::string& test, std::vector<std::string> env) : words{"/proc/self/exe", "--gtest_filter=" + test} {
    env.push_back(std::string(kChildTestVariable) + "=" + test);
    const std::size_t first_env = words.size();
    words.insert(words.end(), env.begin(), env.end());
    for (std::size_t i = 0; i < first_env; ++i) argv.push_back(words[i].data());
    argv.push_back(nullptr);
    for (char** e = environ; *e != nullptr; ++e) {
      if (!is_shard_variable(*e)) envp.push_back(*e);
    }
    for (std::size_t i = first_env; i < words.size(); ++i) envp.push_back(words[i].data());
    envp.push_back(nullptr);
  }
  ChildWords(const ChildWords&) = delete;
  ChildWords& operator=(const ChildWords&) = delete;
};

// Whether this process was started to run the test now running as a child.
inline bool started_as_child() {
  const char* named = std::getenv(kChildTestVariable);
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return named != nullptr && info != nullptr && std::string(info->test_suite_name()) + "." + info->name() == named;
}

// A parameter the parent set; empty when unset.
inline std::string child_parameter(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace base_test
