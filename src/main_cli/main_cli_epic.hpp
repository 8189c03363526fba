#pragma once
// The `epic` sub-commands: workstreams named by an issue-id prefix. Values stay as typed;
// the epic handlers check them.

#include <optional>
#include <string>
#include <variant>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_epic {

struct New {
  std::string prefix{};
  std::string name{};
  std::optional<std::string> description{};
  std::optional<std::string> milestone_id{};

  friend bool operator==(const New&, const New&) = default;
};

struct List {
  friend bool operator==(const List&, const List&) = default;
};

struct Show {
  std::string prefix{};

  friend bool operator==(const Show&, const Show&) = default;
};

using EpicCommand = std::variant<New, List, Show>;

struct EpicArgs {
  EpicCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<EpicArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const EpicArgs&, const EpicArgs&) = default;
};

// Adds the three sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_epic_args(base::cli_args::Command host);

}  // namespace olvet::main_cli::main_cli_epic
