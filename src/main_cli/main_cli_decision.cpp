/*
 * Builds the grammar of the ten `decision` sub-commands and turns a parsed one into a
 * DecisionCommand. declare_decision_args collects them in a vector; `new` and `edit` have their
 * own builders because they share sixteen section options generated from one table. After parsing,
 * from_arg_matches_mut passes read_command on to read_group, and the values are fetched by id. The
 * ids are plain strings on both sides, so a rename has to reach the tables and the reading code
 * together. Decision records are neither loaded nor checked here.
 */
#include "src/main_cli/main_cli_decision.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_decision {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::host_group;
using main_cli_groups::read_group;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

// The defaults quoted here, `iss` and `issues-active.md`, are written out a second time in
// kDraftIssuesArgs. Change both, or the help will disagree with the parser.
constexpr std::string_view kDraftIssuesLongHelp =
    "Generate a batch TOML issue-draft from an accepted decision record.\n"
    "\n"
    "USAGE\n"
    "  olvet decision draft-issues <DEC-ID> [--category <cat>] [--document <doc>]\n"
    "\n"
    "BEHAVIOR\n"
    "  Reads an accepted decision record and prints a ready-to-edit batch TOML to stdout.\n"
    "  The draft carries structured ADR context forward: Decision, Problem, Scope, Rule,\n"
    "  Consequences, and Operational Impact, plus related files, related issues as links,\n"
    "  default decision labels, dependency guidance, out-of-scope text, and acceptance criteria.\n"
    "  Only accepted decisions are processed by default; use --allow-non-accepted to override.\n"
    "  The output is not applied automatically — pipe it to a file, review it, then run\n"
    "  `olvet batch <file>` to create the issue.\n"
    "\n"
    "OPTIONS\n"
    "  --category <prefix>\n"
    "      ID prefix for the generated issue (default: iss)\n"
    "\n"
    "  --document <doc>\n"
    "      Owning document for the generated issue (default: issues-active.md)\n"
    "\n"
    "  --allow-non-accepted\n"
    "      Allow draft generation for proposed or superseded decisions\n"
    "\n"
    "EXAMPLES\n"
    "  olvet decision draft-issues DEC-01\n"
    "  olvet decision draft-issues DEC-01 --category cli --document issues-active.md > draft.toml\n"
    "  olvet decision draft-issues DEC-01 | olvet batch -\n"
    "  olvet decision draft-issues DEC-01 --allow-non-accepted";

constexpr std::string_view kEditLongHelp =
    "Update one or more fields of a decision record.\n"
    "\n"
    "At least one field option is required. List fields (--tags, --issues, --files) replace\n"
    "the entire field. Use `*-file` variants for multi-line text to avoid shell quoting issues.\n"
    "\n"
    "EXAMPLES\n"
    "  olvet decision edit DEC-001 --decision \"Choose the store-backed model.\"\n"
    "  olvet decision edit DEC-001 --rule-file /tmp/rule.txt\n"
    "  olvet decision edit DEC-001 --tags architecture,model --issues ISS-01,ISS-02\n"
    "  olvet decision edit DEC-001 --consequences \"Smaller surface, stricter constraints.\"\n"
    "  olvet decision edit DEC-001 --title \"Revised title\"";

// The eight sections: text id, file id, help of the text option in `edit`, help of the file option.
struct Section {
  std::string_view text_id;
  std::string_view file_id;
  // Used by `edit` alone; `new` leaves its text options without help.
  std::string_view edit_text_help;
  std::string_view file_help;
};

// A new section takes more than a row here: the array size, the fields of New and Edit, and the
// pair of lines in read_sections have to follow.
constexpr std::array<Section, 8> kSections{{
    {"decision", "decision_file", "Decision section text", "Read Decision section text from a file"},
    {"problem", "problem_file", "Problem section text", "Read Problem section text from a file"},
    {"scope", "scope_file", "Scope section text", "Read Scope section text from a file"},
    {"rule", "rule_file", "Rule section text", "Read Rule section text from a file"},
    {"consequences", "consequences_file", "Consequences section text", "Read Consequences section text from a file"},
    {"alternatives_rejected", "alternatives_rejected_file", "Alternatives Rejected section text",
     "Read Alternatives Rejected section text from a file"},
    {"operational_impact", "operational_impact_file", "Operational Impact section text",
     "Read Operational Impact section text from a file"},
    {"supporting_note", "supporting_note_file", "Optional supporting note / appendix text",
     "Read optional supporting note / appendix text from a file"},
}};

// The one file option whose help in `edit` departs from the table; `new` still shows the text from
// its row.
constexpr std::string_view kEditConsequencesFileHelp = "Read consequences from a file";


// Shared by the sub-commands that act on one existing record. `supersede` does not use it, since
// it takes two records and needs two different ids.
constexpr Arg kId = positional("id");
constexpr Arg kIdArgs[] = {kId};

enum class SectionHelp { New, Edit };

// Appends sixteen options, the text and the file option of each row in table order. Neither of a
// pair is required or excludes the other, so which one wins is left to the handler.
void add_sections(Command& command, SectionHelp which) {
  for (const Section& section : kSections) {
    const bool edit = which == SectionHelp::Edit;
    // In `new` the help is an empty view, so `--rule` has no description there, while in `edit` it
    // reads "Rule section text".
    command.args.push_back(Arg{.id = section.text_id, .help = edit ? section.edit_text_help : std::string_view()});
    const bool own_help = edit && section.text_id == "consequences";
    command.args.push_back(Arg{.id = section.file_id,
                               .type = ValueType::Path,
                               .help = own_help ? kEditConsequencesFileHelp : section.file_help});
  }
}

// Assembled step by step and not from a constant table, because the section options are generated
// in the middle of the list.
Command new_command() {
  Command command{.name = "new", .about = "Create a new decision record"};
  // The title, the sixteen section options, four more and the global option's copy.
  command.args.reserve(1 + 2 * kSections.size() + 4 + 1);
  command.args.push_back(positional("title"));
  add_sections(command, SectionHelp::New);
  // Only `status` has a default, so a record created without `--status` starts as `proposed` and
  // the value is later read as plain text. The other three stay optional.
  const Arg tail[] = {
      {.id = "issues", .help = "Comma-separated related issue IDs"},
      {.id = "files", .help = "Comma-separated related file paths"},
      {.id = "tags", .help = "Comma-separated tags"},
      {.id = "status", .default_value = "proposed"},
  };
  command.args.insert(command.args.end(), std::begin(tail), std::end(tail));
  // Comes after the last option is added, because the function gets the command and no separate
  // list of what to group.
  base::cli_args::add_group_of_args(command, "New");
  return command;
}

// `title` is an option here but a positional in `new`: the positional place belongs to the id of
// the record being changed.
Command edit_command() {
  Command command{.name = "edit", .about = "Edit fields of a decision record", .long_help = kEditLongHelp};
  // Id and title, the sections, three lists and a place for the global option's copy: 2 + 16 + 3 +
  // 1 = 22, the same total as for `new` (1 + 16 + 4 + 1). A wrong count would cost a reallocation,
  // not correctness.
  command.args.reserve(2 + 2 * kSections.size() + 3 + 1);
  command.args.push_back(kId);
  command.args.push_back(Arg{.id = "title", .help = "Replace the decision title"});
  add_sections(command, SectionHelp::Edit);
  const Arg tail[] = {
      {.id = "tags", .help = "Comma-separated tags (replaces existing)"},
      {.id = "issues", .help = "Comma-separated issue ids (replaces existing)"},
      {.id = "files", .help = "Comma-separated file paths (replaces existing)"},
  };
  command.args.insert(command.args.end(), std::begin(tail), std::end(tail));
  base::cli_args::add_group_of_args(command, "Edit");
  return command;
}

constexpr Arg kListArgs[] = {
    {.id = "label", .help = "Only decisions carrying this domain label (DEC-62)"},
    {.id = "text", .help = "Case-insensitive substring over id/title/body/tags"},
};
// Positionals are matched in table order, the old record first: `supersede DEC-01 DEC-07 --reason
// "..."` retires DEC-01. The id `new` means the second record and has nothing to do with the
// sub-command of that name.
constexpr Arg kSupersedeArgs[] = {
    positional("superseded"),
    positional("new"),
    {.id = "reason", .required = true, .help = "Why the old decision is being replaced (required, DECI-01)"},
};
constexpr Arg kSetArgs[] = {kId, positional("status")};
constexpr Arg kDraftIssuesArgs[] = {
    kId,
    {.id = "category", .default_value = "iss", .help = "Issue ID category prefix"},
    {.id = "document", .default_value = "issues-active.md", .help = "Owning document for generated issues"},
    {.id = "allow_non_accepted",
     .kind = ArgKind::Flag,
     .help = "Allow draft generation for proposed or superseded decisions"},
};
// `confirm` is not marked as required in the grammar, so `delete DEC-01` parses and arrives as
// Delete{"DEC-01", false}. Refusing it is up to the handler.
constexpr Arg kDeleteArgs[] = {
    kId,
    {.id = "confirm", .kind = ArgKind::Flag, .help = "Confirm permanent deletion (required)"},
};

// Works for New and Edit because both spell the sixteen fields alike. An option that was not typed
// leaves its field empty, which lets an edit tell an untouched section from a new text.
template <class T>
void read_sections(Reader& r, T& out) {
  out.decision = r.optional_text("decision");
  out.decision_file = r.optional_path("decision_file");
  out.problem = r.optional_text("problem");
  out.problem_file = r.optional_path("problem_file");
  out.scope = r.optional_text("scope");
  out.scope_file = r.optional_path("scope_file");
  out.rule = r.optional_text("rule");
  out.rule_file = r.optional_path("rule_file");
  out.consequences = r.optional_text("consequences");
  out.consequences_file = r.optional_path("consequences_file");
  out.alternatives_rejected = r.optional_text("alternatives_rejected");
  out.alternatives_rejected_file = r.optional_path("alternatives_rejected_file");
  out.operational_impact = r.optional_text("operational_impact");
  out.operational_impact_file = r.optional_path("operational_impact_file");
  out.supporting_note = r.optional_text("supporting_note");
  out.supporting_note_file = r.optional_path("supporting_note_file");
}

// The names must equal the declared ones, down to the dash in `draft-issues`. A name without a
// branch gives nullopt, so it is not mistaken for another command.
std::optional<DecisionCommand> read_command(std::string_view name, Reader& r) {
  if (name == "new") {
    New out;
    out.title = r.text("title");
    read_sections(r, out);
    // Lists stay one string: `--issues ISS-01,ISS-02` arrives as "ISS-01,ISS-02" and is not split
    // here.
    out.issues = r.optional_text("issues");
    out.files = r.optional_text("files");
    out.tags = r.optional_text("tags");
    out.status = r.text("status");
    return out;
  }
  if (name == "list") return List{r.optional_text("label"), r.optional_text("text")};
  if (name == "show") return Show{r.text("id")};
  if (name == "accept") return Accept{r.text("id")};
  // Three texts fill the struct by position. Swapping the first two would still compile and would
  // retire the new decision in favour of the old one.
  if (name == "supersede") return Supersede{r.text("superseded"), r.text("new"), r.text("reason")};
  if (name == "set") return Set{r.text("id"), r.text("status")};
  if (name == "adr") return Adr{r.text("id")};
  if (name == "draft-issues") {
    return DraftIssues{r.text("id"), r.text("category"), r.text("document"), r.flag("allow_non_accepted")};
  }
  if (name == "delete") return Delete{r.text("id"), r.flag("confirm")};
  if (name == "edit") {
    // An Edit with just its id filled is returned like any other; the rule in the help that at
    // least one field be given is not tested at this stage.
    Edit out;
    out.id = r.text("id");
    out.title = r.optional_text("title");
    read_sections(r, out);
    out.tags = r.optional_text("tags");
    out.issues = r.optional_text("issues");
    out.files = r.optional_text("files");
    return out;
  }
  return std::nullopt;
}

}  // namespace

Command declare_decision_args(Command host) {
  std::vector<Command> subs;
  subs.push_back(new_command());
  subs.push_back(
      sub_command("list", "List", "List decision records (optionally filtered by label and/or text)", kListArgs));
  subs.push_back(sub_command("show", "Show", "Show a decision record in full detail", kIdArgs));
  subs.push_back(sub_command("accept", "Accept", "Mark a decision as accepted", kIdArgs));
  subs.push_back(
      sub_command("supersede", "Supersede", "Mark a decision as superseded by a newer decision", kSupersedeArgs));
  subs.push_back(sub_command("set", "Set", "Set the status of a decision", kSetArgs));
  subs.push_back(sub_command("adr", "Adr", "Print a decision as ADR markdown", kIdArgs));
  // Held in a variable first, since sub_command is given only the short text. The long help has to
  // be set before the move into the vector, after which `draft` must not be used.
  Command draft = sub_command("draft-issues", "DraftIssues",
                              "Generate a batch TOML issue-draft from an accepted decision", kDraftIssuesArgs);
  draft.long_help = kDraftIssuesLongHelp;
  subs.push_back(std::move(draft));
  subs.push_back(
      sub_command("delete", "Delete", "Permanently delete a decision record from the store", kDeleteArgs));
  subs.push_back(edit_command());
  return host_group(std::move(host), "DecisionArgs", std::move(subs));
}

base::cli_args::ReadResult<DecisionArgs> DecisionArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return read_group<DecisionArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_decision
