/*
 * Declares the `show` and `set` sub-commands on a host command, then maps the chosen one to its
 * variant alternative. The names in the declaration and in the reader must agree.
 */
#include "src/main_cli/main_cli_roadmap.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_roadmap {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::sub_command;

// Not marked required, so `set` can reach the reader with an empty prefix list.
constexpr Arg kSetArgs[] = {{.id = "prefixes", .kind = ArgKind::Positionals}};

// A name outside the two declared ones gives `nullopt`, leaving the outcome to `read_group`.
std::optional<RoadmapCommand> read_command(std::string_view name, Reader& r) {
  if (name == "show") return Show{};
  if (name == "set") return Set{r.texts("prefixes")};
  return std::nullopt;
}

}  // namespace

Command declare_roadmap_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "RoadmapArgs", sub_command("show", "Show", "Show the current roadmap"),
      sub_command("set", "Set", "Set the roadmap as an ordered list of epic prefixes", kSetArgs));
}

base::cli_args::ReadResult<RoadmapArgs> RoadmapArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<RoadmapArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_roadmap
