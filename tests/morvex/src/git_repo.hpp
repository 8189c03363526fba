#pragma once
// A real git repository in a throw-away folder, HOME in a throw-away folder of its own
// (a tool server never answers for the home folder, nor for one that holds its
// configuration), whose commits have a fixed author and dates one minute apart.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/process.hpp"
#include "morvex/src/temp_repo.hpp"

namespace morvex_test {

// Runs git in `dir` with a fixed identity; expects success and gives standard output.
inline std::string run_git(const std::filesystem::path& dir, std::vector<std::string> args, int commit_minute = 0) {
  base::process::Command c = base::process::git_command({"-C", dir.string()});
  for (auto& a : args) c.arg(std::move(a));
  const std::string date = "2024-01-01T00:" + std::string(commit_minute < 10 ? "0" : "") +
                           std::to_string(commit_minute) + ":00Z";
  c.set_env("GIT_AUTHOR_NAME", "t").set_env("GIT_AUTHOR_EMAIL", "t@x").set_env("GIT_COMMITTER_NAME", "t");
  c.set_env("GIT_COMMITTER_EMAIL", "t@x").set_env("GIT_AUTHOR_DATE", date).set_env("GIT_COMMITTER_DATE", date);
  const auto r = base::process::run(c);
  const auto* done = std::get_if<base::process::Finished>(&r);
  EXPECT_TRUE(done != nullptr && done->success()) << (done != nullptr ? done->err : "");
  return done != nullptr ? done->out : "";
}

struct GitRepo {
  TempRepo repo;
  TempRepo home_dir;
  EnvGuard home{"HOME", home_dir.root.c_str()};
  EnvGuard xdg{"XDG_CONFIG_HOME", (home_dir.root / ".config").c_str()};
  int commits = 0;

  GitRepo() { git({"init", "-q", "-b", "main"}); }

  const std::filesystem::path& root() const { return repo.root; }
  std::string git(std::vector<std::string> args) const { return run_git(repo.root, std::move(args), commits); }
  void write(const std::string& rel, std::string_view text) const { repo.write(rel, text); }
  // Commits every change of the work tree; the commit's id.
  std::string commit(const std::string& message) {
    git({"add", "-A"});
    ++commits;
    git({"commit", "-q", "-m", message});
    std::string id = git({"rev-parse", "HEAD"});
    if (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }
};

// The path of the git that PATH finds now, for a stand-in that hands runs on to it.
inline std::string real_git() {
  const auto r = base::process::run({"sh", {"-c", "command -v git"}});
  const auto* done = std::get_if<base::process::Finished>(&r);
  EXPECT_TRUE(done != nullptr && done->success());
  return done != nullptr ? done->out.substr(0, done->out.find('\n')) : "git";
}

// A stand-in `git` first on a PATH of its own folder (returned), running `body` as a
// shell script; `log` gets one line of arguments per run when given.
inline std::filesystem::path stand_in_git(const std::filesystem::path& dir, const std::string& body,
                                          const std::filesystem::path& log = {}) {
  const std::filesystem::path bin = dir / "stand-in-bin";
  std::filesystem::create_directories(bin);
  std::ofstream script(bin / "git");
  script << "#!/bin/sh\n";
  if (!log.empty()) script << "echo \"$@\" >> '" << log.string() << "'\n";
  script << body << "\n";
  script.close();
  std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
  return bin;
}

}  // namespace morvex_test
