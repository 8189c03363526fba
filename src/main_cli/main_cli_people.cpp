/*
 * Declares the people sub-commands on a host command and reads the chosen one back as a
 * PeopleCommand. declare_people_args and read_command must agree on each sub-command name and
 * argument id, since only these strings connect them. read_group calls read_command and turns an
 * unknown name or a missing value into an error.
 */
#include "src/main_cli/main_cli_people.hpp"

#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_people {

namespace {

using base::cli_args::Arg;
using base::cli_args::Command;
using base::cli_args::PossibleValue;
using base::cli_args::Reader;
using main_cli_groups::positional;
using main_cli_groups::sub_command;
using Words = base::enum_words::EnumWords<PersonProfilePreferenceArg>;

// Help texts are paired with the words by index, so they have to follow the order of the EnumWords
// table: "source" first, then "survivor".
constexpr PossibleValue kPreferValues[] = {
    {Words::words[0], "Keep conflicting profile values from the duplicate being removed"},
    {Words::words[1], "Keep conflicting profile values from the person record that remains"},
};

constexpr Arg kAddArgs[] = {
    positional("user_id"), positional("name"), {.id = "avatar"}, {.id = "title"}, {.id = "bio"},
};
constexpr Arg kUseArgs[] = {positional("user_id", "Registered person user_id to make current on this machine")};
// `prefer` has no default, so a merge cannot be started without saying which record wins. The
// Source default in the Merge struct does not stand in for it.
constexpr Arg kMergeArgs[] = {
    positional("source_id", "Duplicate PersonId to remove from the active roster"),
    positional("survivor_id", "PersonId that remains after the merge"),
    {.id = "prefer",
     .required = true,
     .help = "Which record wins when both carry different non-empty profile data",
     .possible_values = kPreferValues},
};

std::optional<PeopleCommand> read_command(std::string_view name, Reader& r) {
  if (name == "add") {
    return Add{r.text("user_id"), r.text("name"), r.optional_text("avatar"), r.optional_text("title"),
               r.optional_text("bio")};
  }
  if (name == "list") return List{};
  if (name == "use") return Use{r.text("user_id")};
  if (name == "whoami") return Whoami{};
  if (name == "merge") {
    // Both ids are plain text matched by position. Swapping them would compile and exchange the
    // person who is removed with the one who remains.
    return Merge{r.text("source_id"), r.text("survivor_id"), r.word<PersonProfilePreferenceArg>("prefer")};
  }
  return std::nullopt;
}

}  // namespace

Command declare_people_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "PeopleArgs", sub_command("add", "Add", "Register a person in the people registry", kAddArgs),
      sub_command("list", "List", "List registered people"),
      sub_command("use", "Use", "Set the machine-local current person (not shared in the store)", kUseArgs),
      sub_command("whoami", "Whoami", "Print the machine-local current person"),
      sub_command("merge", "Merge", "Merge a duplicate person into an explicit survivor", kMergeArgs));
}

base::cli_args::ReadResult<PeopleArgs> PeopleArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<PeopleArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_people
