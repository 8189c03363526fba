#pragma once
// The helper programs the code map finds on PATH, under the test's control: a PATH of one
// temporary directory with a link to the machine's git and, when a test asks, a stand-in
// `python3`; and a per-user cache directory inside it, so that nothing is written to the
// user's own.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/temp_repo.hpp"

namespace morvex_test {

// A `python3` that answers every embedding request with no vectors.
// Shell built-ins only: the test's PATH holds nothing else.
inline constexpr std::string_view kQuietPython =
    "#!/bin/sh\nwhile IFS= read -r line || [ -n \"$line\" ]; do line=; done\necho '{\"embeddings\": []}'\n";

struct ToolPath {
  TempRepo dir;
  std::filesystem::path bin = dir.root / "bin";
  std::filesystem::path cache = dir.root / "cache";
  EnvGuard path;
  EnvGuard xdg_cache;

  ToolPath() : path("PATH", nullptr), xdg_cache("XDG_CACHE_HOME", cache.c_str()) {
    std::filesystem::create_directories(bin);
    if (path.saved) ::setenv("PATH", path.saved->c_str(), 1);
    const auto git = morvex::commands::callers_cmd::find_on_path({"git"});
    if (git) std::filesystem::create_symlink(*git, bin / "git");
    ::setenv("PATH", bin.c_str(), 1);
  }

  // An executable `name` in the PATH directory with this text.
  void add_program(const std::string& name, std::string_view text) const {
    const auto file = bin / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    ::chmod(file.c_str(), 0755);
  }
  // A link to a program of the machine under a name of the PATH directory.
  void link_program(const std::string& name, const std::filesystem::path& target) const {
    std::filesystem::create_symlink(target, bin / name);
  }
};

}  // namespace morvex_test
