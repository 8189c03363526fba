/*
 * Runs `git` as a child process: both overloads end in the second, which locates the program, sets
 * the fixed options and hands the command with its time limit to the process layer.
 */
#include "morvex/src/index/git.hpp"

#include <cerrno>
#include <cstring>

#include "morvex/src/commands/callers_cmd.hpp"

namespace morvex::index::git {

base::process::Outcome run(const std::filesystem::path& root, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit) {
  return run(root, args, limit, std::string());
}

base::process::Outcome run(const std::filesystem::path& root, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit, std::string input) {
  // By its absolute path: an empty or relative PATH entry would run a `git` planted in
  // the repository.
  const auto git = commands::callers_cmd::find_on_path({"git"});
  // With no `git` found, the caller gets a Failed outcome carrying ENOENT and no child is started.
  if (!git) return base::process::Failed{ENOENT, std::strerror(ENOENT)};
  base::process::Command command =
      base::process::git_command({"-C", root.native(), "-c", "core.autocrlf=false"}, git->string());
  // Git reads its global options before the subcommand, so the caller's arguments must follow
  // them.
  command.args.insert(command.args.end(), args.begin(), args.end());
  if (!input.empty()) command.input = std::move(input);
  return base::process::run_with_timeout(command, limit);
}

}  // namespace morvex::index::git
