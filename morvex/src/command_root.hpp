#pragma once
// What the process entry reads off a parsed command before running it: whether the
// operator gate lets the caller in, whether the command writes into the repository, and
// the root that the borrowed-index note and the `--json` capture use.

#include <filesystem>

#include "morvex/src/cli.hpp"

namespace morvex::command_root {

// The operator gate's setting, `MORVEX_CLI` (null when unset): exactly "1", "true" or "TRUE".
bool authorised(const char* value);

// `generate`, `gaps` and `architecture generate`: refused without authorisation even with
// `--json`, and never preceded by the borrowed-index note.
bool is_write_command(const cli::Commands& command);

// The command's `root` as parsed; "." for `concat`, `analyze`, `install-protocol` and
// `override cat`.
std::filesystem::path command_root(const cli::Commands& command);

// Unless the command's root is ".", makes its root and its other relative path fields
// (`--file`, `--output`, `--chat-output`, the paths of `preview`) absolute against `cwd`,
// so that a run inside the capture, which enters the root, reads the same files as a
// plain run. A bundle directory stays relative: it is read relative to the root.
void anchor_relative_paths(cli::Commands& command, const std::filesystem::path& cwd);

}  // namespace morvex::command_root
