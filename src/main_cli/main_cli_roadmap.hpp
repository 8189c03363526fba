#pragma once
// The `roadmap` sub-commands: the displayed order of the declared epic prefixes.

#include <string>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_roadmap {

struct Show {
  friend bool operator==(const Show&, const Show&) = default;
};

struct Set {
  std::vector<std::string> prefixes{};  // every remaining word, in order; commas stay inside a word

  friend bool operator==(const Set&, const Set&) = default;
};

using RoadmapCommand = std::variant<Show, Set>;

struct RoadmapArgs {
  RoadmapCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<RoadmapArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const RoadmapArgs&, const RoadmapArgs&) = default;
};

// Adds the two sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_roadmap_args(base::cli_args::Command host);

}  // namespace olvet::main_cli::main_cli_roadmap
