/*
 * Declares three sub-commands on the host and turns a parsed invocation back into one EpicCommand.
 * Declaration and reading share the argument tables' ids and the sub-command names, so a rename
 * must be made on both sides.
 */
#include "src/main_cli/main_cli_epic.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_epic {

namespace {

using base::cli_args::Arg;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

constexpr Arg kNewArgs[] = {positional("prefix"), positional("name"), {.id = "description"}, {.id = "milestone_id"}};
constexpr Arg kShowArgs[] = {positional("prefix")};

// The first alternative whose name matches wins, and an unknown name gives nullopt. The braces
// fill New by position, so `epic new API Gateway` yields prefix "API", name "Gateway" and two
// empty optionals.
std::optional<EpicCommand> read_command(std::string_view name, Reader& r) {
  if (name == "new") {
    return New{r.text("prefix"), r.text("name"), r.optional_text("description"), r.optional_text("milestone_id")};
  }
  if (name == "list") return List{};
  if (name == "show") return Show{r.text("prefix")};
  return std::nullopt;
}

}  // namespace

Command declare_epic_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "EpicArgs",
      sub_command("new", "New", "Declare a named epic (ID prefix as workstream)", kNewArgs),
      sub_command("list", "List", "List all declared epics"),
      sub_command("show", "Show", "Show epic details and associated issues", kShowArgs));
}

base::cli_args::ReadResult<EpicArgs> EpicArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<EpicArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_epic
