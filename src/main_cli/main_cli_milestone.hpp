#pragma once
// The `milestone` sub-commands: release checkpoints and the issues linked to them. Values
// stay as typed; the milestone handlers check them.

#include <optional>
#include <string>
#include <variant>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_milestone {

struct New {
  std::string title{};
  std::optional<std::string> target_version{};

  friend bool operator==(const New&, const New&) = default;
};

struct List {
  friend bool operator==(const List&, const List&) = default;
};

struct Show {
  std::string id{};

  friend bool operator==(const Show&, const Show&) = default;
};

struct Close {
  std::string id{};

  friend bool operator==(const Close&, const Close&) = default;
};

struct Link {
  std::string issue_id{};
  std::string milestone_id{};

  friend bool operator==(const Link&, const Link&) = default;
};

struct Check {
  std::string id{};

  friend bool operator==(const Check&, const Check&) = default;
};

using MilestoneCommand = std::variant<New, List, Show, Close, Link, Check>;

struct MilestoneArgs {
  MilestoneCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<MilestoneArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const MilestoneArgs&, const MilestoneArgs&) = default;
};

// Adds the six sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_milestone_args(base::cli_args::Command host);

}  // namespace olvet::main_cli::main_cli_milestone
