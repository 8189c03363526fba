/*
 * Hands the command's arguments straight to the style sampler and returns its status, printing
 * nothing itself.
 */
#include "morvex/src/commands/style_cmd.hpp"

#include "morvex/src/style.hpp"

namespace morvex::commands::style_cmd {

base::Status style_cmd(const std::filesystem::path& root, bool to_stdout,
                       const std::optional<std::filesystem::path>& output) {
  return style::run(root, to_stdout, output);
}

}  // namespace morvex::commands::style_cmd
