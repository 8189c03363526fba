/*
 * Declares the plan sub-commands on a host command and reads the chosen one back as a PlanCommand.
 * Each sub-command appears twice, in declare_plan_args with its argument table and in read_command
 * with the same name and ids, so a change to one needs the same change in the other. At parse time
 * read_group takes the chosen sub-command out of the result and passes its name and a reader to
 * read_command.
 */
#include "src/main_cli/main_cli_plan.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_plan {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::positional;
using main_cli_groups::sub_command;


// A named array because `conflicts` refers to a list of ids; at namespace scope it lives as long
// as the tables that point to it.
constexpr std::string_view kBefore[] = {"before"};

// `after` names `before` as its conflict, so `add X --after A --before B` is refused while
// parsing. Both may be left out, and the issue is then appended, as the command's help says.
constexpr Arg kAddArgs[] = {
    positional("id"),
    {.id = "after", .conflicts = kBefore, .help = "Insert immediately after this issue"},
    {.id = "before", .help = "Insert immediately before this issue"},
};
constexpr Arg kMoveArgs[] = {
    positional("id"),
    {.id = "after", .conflicts = kBefore, .help = "Move immediately after this issue"},
    {.id = "before", .help = "Move immediately before this issue"},
};
constexpr Arg kIdArgs[] = {positional("id")};
// Collects all the ids in the order typed, which becomes the plan's order. It is not marked
// required, so the parser does not insist on an id.
constexpr Arg kSetArgs[] = {{.id = "ids", .kind = ArgKind::Positionals}};
constexpr Arg kPopulateArgs[] = {{.id = "labels"}};
constexpr Arg kKindArgs[] = {positional("kind")};
// Shared by new-plan, use, rename, archive, delete and drop-plan, so a change here reaches all
// six.
constexpr Arg kNameArgs[] = {positional("name")};
constexpr Arg kListPlansArgs[] = {{.id = "all", .kind = ArgKind::Flag, .help = "Include archived plans"}};
// The second argument is written out because positional() would make it required. `milestone P`
// therefore parses with an empty milestone, which is how a link is cleared.
constexpr Arg kMilestoneArgs[] = {positional("plan"), {.id = "milestone", .kind = ArgKind::Positional}};

// Names are compared exactly. An unmatched one gives an empty result, which read_group turns into
// the invalid sub-command error before it looks at the reader's own error.
std::optional<PlanCommand> read_command(std::string_view name, Reader& r) {
  if (name == "show") return Show{};
  // With `after` and `before` in conflict, at most one of these two optionals holds a value;
  // swapping them here would compile and reverse the position.
  if (name == "add") return Add{r.text("id"), r.optional_text("after"), r.optional_text("before")};
  if (name == "move") return Move{r.text("id"), r.optional_text("after"), r.optional_text("before")};
  if (name == "remove") return Remove{r.text("id")};
  if (name == "set") return Set{r.texts("ids")};
  if (name == "clear") return Clear{};
  if (name == "next") return Next{};
  if (name == "populate") return Populate{r.optional_text("labels")};
  if (name == "generate") return Generate{r.text("kind")};
  if (name == "new-plan") return NewPlan{r.text("name")};
  if (name == "list-plans") return ListPlans{r.flag("all")};
  if (name == "use") return Use{r.text("name")};
  if (name == "deactivate") return Deactivate{};
  if (name == "rename") return Rename{r.text("name")};
  if (name == "archive") return Archive{r.text("name")};
  if (name == "delete") return Delete{r.text("name")};
  if (name == "drop-plan") return DropPlan{r.text("name")};
  if (name == "milestone") return Milestone{r.text("plan"), r.optional_text("milestone")};
  if (name == "rebalance") return Rebalance{};
  return std::nullopt;
}

}  // namespace

Command declare_plan_args(Command host) {
  // Made apart from the others because sub_command has no parameter for hiding. It is left out of
  // the help, yet read_command handles it like the rest.
  Command rebalance = sub_command("rebalance", "Rebalance", "");
  rebalance.hidden = true;
  // The sub-commands are passed as arguments, so host_group moves each one into its list;
  // rebalance is a named variable and needs the explicit std::move to avoid a copy.
  return main_cli_groups::host_group(
      std::move(host), "PlanArgs", sub_command("show", "Show", "Show the current persisted plan"),
      sub_command("add", "Add", "Add an issue to the plan (appends, or use --after/--before to position)", kAddArgs),
      sub_command("move", "Move", "Reposition an existing plan entry with --after/--before", kMoveArgs),
      sub_command("remove", "Remove", "Remove an issue from the plan", kIdArgs),
      sub_command("set", "Set", "Replace the plan with an explicit ordered list (accepts done ids for history)",
                  kSetArgs),
      sub_command("clear", "Clear", "Clear the current plan"),
      sub_command("next", "Next", "Show the next non-done plan item"),
      sub_command("populate", "Populate", "Populate the plan from local issues, optionally filtered by labels",
                  kPopulateArgs),
      sub_command("generate", "Generate", "Generate a TOML batch plan", kKindArgs),
      sub_command("new-plan", "NewPlan", "Create a new named plan and switch to it", kNameArgs),
      sub_command("list-plans", "ListPlans", "List named plans (archived hidden unless --all)", kListPlansArgs),
      sub_command("use", "Use", "Switch the active named plan", kNameArgs),
      sub_command("deactivate", "Deactivate", "Set the active plan back to Backlog (the default plan)"),
      sub_command("rename", "Rename", "Rename the active named plan in place (entries unchanged)", kNameArgs),
      sub_command("archive", "Archive", "Archive a plan: hide it from the list/dropdown but keep it (DEC-26)",
                  kNameArgs),
      sub_command("delete", "Delete", "Delete a plan only if it has zero entries (DEC-26 keeps non-empty plans)",
                  kNameArgs),
      sub_command("drop-plan", "DropPlan", "Delete a named plan", kNameArgs),
      sub_command("milestone", "Milestone",
                  "Link a plan to a release-checkpoint milestone (omit <milestone> to clear) (DEC-73)", kMilestoneArgs),
      std::move(rebalance));
}

base::cli_args::ReadResult<PlanArgs> PlanArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<PlanArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_plan
