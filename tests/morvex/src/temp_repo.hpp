#pragma once
// A throw-away directory standing in for a small repository, removed at the end
// of the test.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/base/src/env_guard.hpp"

namespace morvex_test {

// Runs before a folder is removed. A test program whose code goes on working on a
// repository in the background sets it to wait for that work, which would otherwise
// find its repository gone half-way.
inline void (*before_removal)() = nullptr;

struct TempRepo {
  std::filesystem::path root;

  TempRepo() {
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    root = std::filesystem::path(base != nullptr && *base != '\0' ? base : "/tmp") /
           ("morvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  ~TempRepo() {
    if (before_removal != nullptr) before_removal();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  TempRepo(const TempRepo&) = delete;
  TempRepo& operator=(const TempRepo&) = delete;

  // Writes a file below the root, creating its directories.
  void write(const std::string& rel, std::string_view text) const {
    const auto path = root / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(root / rel); }
};

// A repository with a file beside it and links in it that lead out: `out` to that
// file, `outdir` to its folder; for tests of what stays inside a root.
struct RepoWithAWayOut {
  TempRepo repo;
  TempRepo other;
  std::filesystem::path secret = other.root / "secret";

  RepoWithAWayOut() {
    other.write("secret", "pub struct Secret;\n");
    std::filesystem::create_symlink(secret, repo.root / "out");
    std::filesystem::create_symlink(other.root, repo.root / "outdir");
  }
  // The secret by the way up from the root.
  std::string upward() const { return "../" + other.root.filename().string() + "/secret"; }
  // The cause every refusal gives, naming the resolved root.
  std::string refusal() const {
    return "it lies outside the root " + std::filesystem::weakly_canonical(repo.root).string() +
           "; name a path inside the project";
  }
};

// Makes `dir` the working folder while it lives, as a tool's run enters its root.
struct InFolder {
  std::filesystem::path before = std::filesystem::current_path();
  explicit InFolder(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InFolder() {
    std::error_code ec;
    std::filesystem::current_path(before, ec);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
};

using EnvGuard = base_test::EnvGuard;

}  // namespace morvex_test
