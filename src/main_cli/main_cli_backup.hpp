#pragma once
// The `backup` sub-commands: a one-file project backup and its restore into a new folder.
// Folders and bundle files are carried as typed text; the backup handlers resolve them.

#include <string>
#include <variant>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_backup {

struct Create {
  std::string to{};

  friend bool operator==(const Create&, const Create&) = default;
};

struct Restore {
  std::string bundle{};
  std::string into{};

  friend bool operator==(const Restore&, const Restore&) = default;
};

using BackupCommand = std::variant<Create, Restore>;

struct BackupArgs {
  BackupCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<BackupArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const BackupArgs&, const BackupArgs&) = default;
};

// Adds the two sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_backup_args(base::cli_args::Command host);

}  // namespace olvet::main_cli::main_cli_backup
