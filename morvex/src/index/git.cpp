#include "morvex/src/index/git.hpp"

namespace morvex::index::git {

base::process::Outcome run(const std::filesystem::path& root, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit) {
  base::process::Command command{"git", {"-C", root.native(), "-c", "core.autocrlf=false"}};
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.set_env("LANG", "C").set_env("LC_ALL", "C").set_env("GIT_TERMINAL_PROMPT", "0");
  command.unset_env("GIT_DIR").unset_env("GIT_WORK_TREE").unset_env("GIT_COMMON_DIR").unset_env("GIT_INDEX_FILE");
  return base::process::run_with_timeout(command, limit);
}

}  // namespace morvex::index::git
