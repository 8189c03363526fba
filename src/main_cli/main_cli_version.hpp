#pragma once
// The `version` sub-commands: reading, raising and configuring the project's version source,
// and recording an issue's version impact. Kinds, impacts and facts are free text here; the
// version handlers check them.

#include <string>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_version {

struct Get {
  friend bool operator==(const Get&, const Get&) = default;
};

struct Bump {
  std::string target_version{};
  bool dry_run = false;

  friend bool operator==(const Bump&, const Bump&) = default;
};

struct SetSource {
  std::string source_file{};
  std::string kind{};  // "cargo" unless given

  friend bool operator==(const SetSource&, const SetSource&) = default;
};

struct Assess {
  std::string id{};
  std::string impact{};
  std::vector<std::string> facts{};  // one per `--fact`, in command-line order

  friend bool operator==(const Assess&, const Assess&) = default;
};

using VersionCommand = std::variant<Get, Bump, SetSource, Assess>;

struct VersionArgs {
  VersionCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<VersionArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const VersionArgs&, const VersionArgs&) = default;
};

// Adds the four sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_version_args(base::cli_args::Command host);

}  // namespace olvet::main_cli::main_cli_version
