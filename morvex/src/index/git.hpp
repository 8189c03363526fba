#pragma once
// The one way the code map runs `git`: in the repository at a root, whatever
// repository the calling environment points at, with plain-C messages, no prompt,
// no line-ending conversion, in a process group of its own and within a time limit.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/process.hpp"

namespace morvex::index::git {

// Runs `git -C <root> -c core.autocrlf=false <args>` (the `git` of the first absolute
// PATH entry that has one) with the git environment of
// `base::process::use_git_environment`. Past `limit` the child's group is terminated
// and the outcome is TimedOut.
base::process::Outcome run(const std::filesystem::path& root, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit);
// The same with `input` on the child's standard input.
base::process::Outcome run(const std::filesystem::path& root, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit, std::string input);

}  // namespace morvex::index::git
