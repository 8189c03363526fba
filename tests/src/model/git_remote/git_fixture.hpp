#pragma once
// Real repositories for the git tests: `git` run on folders the test creates.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "morvex/src/temp_repo.hpp"

namespace git_test {

inline std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  return base::atomic_file::read_file(path).value_or(std::string());
}

// `git -C dir args...` with extra environment; whatever it gave.
inline base::process::Finished git_outcome(const std::filesystem::path& dir, std::vector<std::string> args,
                                           std::vector<std::pair<std::string, std::string>> env = {}) {
  base::process::Command c{"git", {"-C", dir.string()}, std::move(env)};
  for (auto& a : args) c.arg(std::move(a));
  const auto outcome = base::process::run(c);
  const auto* f = std::get_if<base::process::Finished>(&outcome);
  return f != nullptr ? *f : base::process::Finished{-1, "", "git did not start"};
}

// `git -C dir args...`, expected to succeed; its trimmed standard output.
inline std::string git(const std::filesystem::path& dir, std::vector<std::string> args,
                       std::vector<std::pair<std::string, std::string>> env = {}) {
  const auto f = git_outcome(dir, std::move(args), std::move(env));
  EXPECT_TRUE(f.success()) << f.err;
  return trimmed(f.out);
}

// Where the real `git` lives, for shims that hand calls on to it.
inline std::string real_git() {
  const auto o = base::process::run(base::process::Command{"/bin/sh", {"-c", "command -v git"}, {}});
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr ? trimmed(f->out) : std::string("git");
}

// A repository on "main" with an identity and one commit of the given files.
struct GitRepo : morvex_test::TempRepo {
  explicit GitRepo(const std::vector<std::pair<std::string, std::string>>& files = {{"a.txt", "a\n"}}) {
    init(root);
    for (const auto& [path, text] : files) write(path, text);
    if (!files.empty()) {
      git(root, {"add", "-A"});
      git(root, {"commit", "-q", "-m", "first"});
    }
  }
  static void init(const std::filesystem::path& dir) {
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"config", "user.name", "Test"});
    git(dir, {"config", "user.email", "test@example.com"});
  }
};

}  // namespace git_test
