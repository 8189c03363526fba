/*
 * Declares `charter set`, `show` and `edit` and turns a parsed one into a CharterCommand. `set`
 * and `edit` offer the same eight ids, so a single template reads both. Names and ids are plain
 * strings shared by the tables and the reading code, and have to be changed in both.
 */
#include "src/main_cli/main_cli_charter.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_charter {

namespace {

using base::cli_args::Arg;
using base::cli_args::Command;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::sub_command;

// Marks the value as a path, which is why these ids are read with optional_path and the inline
// ones with optional_text. The file is not opened here.
constexpr Arg path_option(std::string_view id, std::string_view help) {
  return {.id = id, .type = ValueType::Path, .help = help};
}

constexpr Arg kSetArgs[] = {
    {.id = "purpose", .help = "What this project is and why it exists (required)"},
    path_option("purpose_file", "Read purpose text from a file"),
    {.id = "audience", .help = "Who the project is for"},
    path_option("audience_file", "Read audience text from a file"),
    {.id = "success", .help = "What success looks like"},
    path_option("success_file", "Read success text from a file"),
    {.id = "non_goals", .help = "Explicit non-goals (what this project will NOT do)"},
    path_option("non_goals_file", "Read non-goals text from a file"),
};
// The ids must stay those of kSetArgs, because read_fields asks for the same eight in either case.
// The inline options have no help text here.
constexpr Arg kEditArgs[] = {
    {.id = "purpose"},
    path_option("purpose_file", "Read purpose text from a file"),
    {.id = "audience"},
    path_option("audience_file", "Read audience text from a file"),
    {.id = "success"},
    path_option("success_file", "Read success text from a file"),
    {.id = "non_goals"},
    path_option("non_goals_file", "Read non-goals text from a file"),
};

// Works for Set and Edit because their fields have the same names. An option that was not typed
// leaves its field empty: `edit --success "Ships"` fills `success` and none of the other seven, so
// the handler can tell which parts to leave alone.
template <class T>
T read_fields(Reader& r) {
  T out;
  out.purpose = r.optional_text("purpose");
  out.purpose_file = r.optional_path("purpose_file");
  out.audience = r.optional_text("audience");
  out.audience_file = r.optional_path("audience_file");
  out.success = r.optional_text("success");
  out.success_file = r.optional_path("success_file");
  out.non_goals = r.optional_text("non_goals");
  out.non_goals_file = r.optional_path("non_goals_file");
  return out;
}

std::optional<CharterCommand> read_command(std::string_view name, Reader& r) {
  if (name == "set") return read_fields<Set>(r);
  if (name == "show") return Show{};
  if (name == "edit") return read_fields<Edit>(r);
  return std::nullopt;
}

}  // namespace

Command declare_charter_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "CharterArgs",
      sub_command("set", "Set", "Create the project charter (errors if one already exists — use `edit` to change it)",
                  kSetArgs),
      sub_command("show", "Show", "Print the project charter"),
      sub_command("edit", "Edit", "Amend the existing charter (only provided fields change)", kEditArgs));
}

base::cli_args::ReadResult<CharterArgs> CharterArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<CharterArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_charter
