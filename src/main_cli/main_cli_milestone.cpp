/*
 * Declares the milestone sub-commands on a host command and turns a parse result back into one of
 * their values. The two halves are joined only by strings: the names and argument ids declared
 * here must be the ones read_command looks up. read_group drives the reading: it takes out the
 * chosen sub-command, calls read_command, then checks the reader for a missing value.
 */
#include "src/main_cli/main_cli_milestone.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_milestone {

namespace {

using base::cli_args::Arg;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

constexpr Arg kNewArgs[] = {positional("title"), {.id = "target_version"}};
constexpr Arg kIdArgs[] = {positional("id")};
// The order is what the user types: `link A B` links issue A to milestone B.
constexpr Arg kLinkArgs[] = {positional("issue_id"), positional("milestone_id")};

// An empty result means an unknown name, which read_group reports as an invalid sub-command.
std::optional<MilestoneCommand> read_command(std::string_view name, Reader& r) {
  if (name == "new") return New{r.text("title"), r.optional_text("target_version")};
  if (name == "list") return List{};
  if (name == "show") return Show{r.text("id")};
  if (name == "close") return Close{r.text("id")};
  if (name == "link") return Link{r.text("issue_id"), r.text("milestone_id")};
  if (name == "check") return Check{r.text("id")};
  return std::nullopt;
}

}  // namespace

Command declare_milestone_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "MilestoneArgs", sub_command("new", "New", "Create a new milestone", kNewArgs),
      sub_command("list", "List", "List all milestones"),
      sub_command("show", "Show", "Show milestone details and issue completion", kIdArgs),
      sub_command("close", "Close", "Close a milestone", kIdArgs),
      sub_command("link", "Link", "Link an issue to a milestone", kLinkArgs),
      sub_command("check", "Check", "Check if milestone is release-ready (all issues done)", kIdArgs));
}

base::cli_args::ReadResult<MilestoneArgs> MilestoneArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<MilestoneArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_milestone
