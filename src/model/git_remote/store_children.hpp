#pragma once
// The git children of the store-ref code and what it reads from them: a child run
// to its end without limit, git's output decoded as text and lines, a temporary
// index file, and the bounded network command.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/process.hpp"
#include "base/src/result.hpp"

namespace olvet::model::git_remote::store_children {

// Decoded with replacement and trimmed.
std::string text_of(std::string_view bytes);

// The output's lines, decoded with replacement, without "\n" or "\r\n", trimmed when asked.
std::vector<std::string> lines_of(std::string_view bytes, bool trimmed = true);

// Runs a git child directly and waits without limit: its output, or the system's
// text when it could not run.
base::Result<base::process::Finished> run_direct(const base::process::Command& command);

// A temporary index file in the system's temporary directory named
// "{prefix}-{pid}-{nanoseconds since the epoch}", removed with the value.
struct TemporaryIndex {
  std::filesystem::path path;

  explicit TemporaryIndex(std::string_view prefix);
  ~TemporaryIndex();
  TemporaryIndex(const TemporaryIndex&) = delete;
  TemporaryIndex& operator=(const TemporaryIndex&) = delete;

  // The command with GIT_INDEX_FILE naming this index.
  base::process::Command on(base::process::Command command) const;
};

// A store command of the root (`runtime::store_git`) with the network
// authentication environment of the repository, for fetch and push.
base::process::Command network_git(const std::filesystem::path& root, std::vector<std::string> args);

}  // namespace olvet::model::git_remote::store_children
