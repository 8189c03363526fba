#include "src/main_cli/main_cli_decision.hpp"

#include <gtest/gtest.h>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli::main_cli_decision;
using namespace grammar_fixture;
using base::cli_args::ReadErrorKind;

using R = Row<DecisionCommand>;

TEST(DecisionGrammar, ArgumentListsToCommands) {
  // Every option of `new` at once, each with a value of its own, so that a value read into the
  // wrong field makes the comparison fail. The two words at the front and the four option pairs at
  // the end are cut off by count below, so a change to either end must be matched there.
  const std::vector<std::string> every_new = {
      "new", "T", "--decision", "d", "--decision-file", "df", "--problem", "p", "--problem-file", "pf",
      "--scope", "s", "--scope-file", "sf", "--rule", "r", "--rule-file", "rf", "--consequences", "c",
      "--consequences-file", "cf", "--alternatives-rejected", "a", "--alternatives-rejected-file", "af",
      "--operational-impact", "o", "--operational-impact-file", "of", "--supporting-note", "n",
      "--supporting-note-file", "nf", "--issues", "ISS-1, ,ISS-2", "--files", "f", "--tags", "t", "--status", "x"};
  std::vector<std::string> every_edit = {"edit", "DEC-1", "--title", "T2"};
  // Copies the section options, which both commands share: of the 42 words, the first 2 (`new`,
  // `T`) and the last 8 (`--issues`, `--files`, `--tags` and `--status` with their values) are
  // left out, which leaves 16 options with their values.
  every_edit.insert(every_edit.end(), every_new.begin() + 2, every_new.end() - 8);
  // The three list options come back with values of their own; `--status` does not, as the `Edit`
  // expected below has no status.
  every_edit.insert(every_edit.end(), {"--tags", "t", "--issues", "i", "--files", "f"});

  // Defaults are filled in before the command is read: `new` gets the status `proposed`, and
  // `draft-issues` gets `iss`, `issues-active.md` and false. What is typed is not judged here:
  // `set DEC-1 bogus`, an `edit` without a field, a `delete` without `--confirm` and an empty
  // `--reason` all parse. A missing `--reason` does not, nor does an empty path or a title that is
  // not UTF-8. `ISS-1, ,ISS-2` stays one string, blank entry included. Options may stand before
  // the positional words, as in `delete --confirm DEC-1`, and a flag takes no value.
  const std::vector<R> rows = {
      {{}, Usage{2, Stream::Stderr, "Stand-in decision\n\nUsage: olvet decision [OPTIONS] <COMMAND>"}},
      {{"--path", "."}, usage_error("'olvet decision' requires a subcommand")},
      {{"new", "T"}, New{.title = "T", .status = "proposed"}},
      {{"new"}, usage_error("required arguments were not provided:\n  <TITLE>")},
      {{"new", "T", "--status", "Accepted"}, New{.title = "T", .status = "Accepted"}},
      {{"new", "T", "--decision", "", "--decision-file", "/tmp/d"},
       New{.title = "T", .decision = "", .decision_file = "/tmp/d", .status = "proposed"}},
      {{"new", "T", "--decision-file", ""}, usage_error("invalid value '' for '--decision-file <DECISION_FILE>'")},
      {every_new,
       New{.title = "T", .decision = "d", .decision_file = "df", .problem = "p", .problem_file = "pf", .scope = "s",
           .scope_file = "sf", .rule = "r", .rule_file = "rf", .consequences = "c", .consequences_file = "cf",
           .alternatives_rejected = "a", .alternatives_rejected_file = "af", .operational_impact = "o",
           .operational_impact_file = "of", .supporting_note = "n", .supporting_note_file = "nf",
           .issues = "ISS-1, ,ISS-2", .files = "f", .tags = "t", .status = "x"}},
      {{"new", "T", "--title", "x"}, usage_error("unexpected argument '--title' found")},
      {{"new", "\xff"}, usage_error("'<TITLE>': the text is not valid UTF-8")},
      {{"list"}, List{}},
      {{"list", "--text", "q", "--label", "arch"}, List{.label = "arch", .text = "q"}},
      {{"show", "DEC-1"}, Show{"DEC-1"}},
      {{"show", "DEC-1", "DEC-2"}, usage_error("unexpected argument 'DEC-2' found")},
      {{"accept", "dec-1"}, Accept{"dec-1"}},
      {{"supersede", "DEC-1", "DEC-2"}, usage_error("required arguments were not provided:\n  --reason <REASON>")},
      {{"supersede", "--reason", "", "DEC-1", "DEC-2"}, Supersede{"DEC-1", "DEC-2", ""}},
      {{"set", "DEC-1"}, usage_error("required arguments were not provided:\n  <STATUS>")},
      {{"set", "DEC-1", "bogus"}, Set{"DEC-1", "bogus"}},
      {{"adr", "DEC-1"}, Adr{"DEC-1"}},
      {{"draft-issues", "DEC-1"}, DraftIssues{"DEC-1", "iss", "issues-active.md", false}},
      {{"draft-issues", "DEC-1", "--allow-non-accepted", "--category", "cli", "--document", "d.md"},
       DraftIssues{"DEC-1", "cli", "d.md", true}},
      {{"draft-issues", "DEC-1", "--allow-non-accepted=yes"}, usage_error("unexpected value 'yes'")},
      {{"delete", "DEC-1"}, Delete{"DEC-1", false}},
      {{"delete", "--confirm", "DEC-1"}, Delete{"DEC-1", true}},
      {{"delete", "DEC-1", "--confirm", "--confirm"}, usage_error("'--confirm' cannot be used multiple times")},
      {{"edit", "DEC-1"}, Edit{.id = "DEC-1"}},
      {every_edit,
       Edit{.id = "DEC-1", .title = "T2", .decision = "d", .decision_file = "df", .problem = "p", .problem_file = "pf",
            .scope = "s", .scope_file = "sf", .rule = "r", .rule_file = "rf", .consequences = "c",
            .consequences_file = "cf", .alternatives_rejected = "a", .alternatives_rejected_file = "af",
            .operational_impact = "o", .operational_impact_file = "of", .supporting_note = "n",
            .supporting_note_file = "nf", .tags = "t", .issues = "i", .files = "f"}},
      {{"edit", "DEC-1", "--tags", "a", "--tags", "b"}, usage_error("'--tags <TAGS>' cannot be used multiple times")},
      {{"New", "T"}, usage_error("unrecognized subcommand 'New'")},
      {{"del", "DEC-1"}, usage_error("unrecognized subcommand 'del'")},
      {{"help"}, usage_error("unrecognized subcommand 'help'")},
      {{"help", "new"}, usage_error("unrecognized subcommand 'help'")},
  };
  // Each row is traced with its words, so a failure shows the command line it came from. A fatal
  // failure ends the call and leaves the later rows untried.
  check_rows<DecisionArgs>("decision", rows, DecisionArgs::from_arg_matches_mut);
}

TEST(DecisionGrammar, HelpTexts) {
  // Each fragment is looked for after the end of the one before, so this fixes the order in which
  // the sub-commands are listed, not just their presence.
  EXPECT_TRUE(in_order(help_text("decision", {"--help"}),
                       {"Stand-in decision", "new", "Create a new decision record", "list",
                        "List decision records (optionally filtered by label and/or text)", "show",
                        "Show a decision record in full detail", "accept", "Mark a decision as accepted", "supersede",
                        "Mark a decision as superseded by a newer decision", "set", "Set the status of a decision",
                        "adr", "Print a decision as ADR markdown", "draft-issues",
                        "Generate a batch TOML issue-draft from an accepted decision", "delete",
                        "Permanently delete a decision record from the store", "edit",
                        "Edit fields of a decision record"}));

  const std::string draft_long = help_text("decision", {"draft-issues", "--help"});
  // The first fragment is one long string made of adjacent literals, and it must occur unbroken,
  // spaces and line feeds included; a comma between two of its lines would split it and weaken the
  // check. The search for `<ID>` starts behind it, so the option names in the usage and examples
  // cannot stand in for those in the argument list.
  EXPECT_TRUE(in_order(
      draft_long,
      {"Generate a batch TOML issue-draft from an accepted decision record.\n\nUSAGE\n"
       "  olvet decision draft-issues <DEC-ID> [--category <cat>] [--document <doc>]\n\nBEHAVIOR\n"
       "  Reads an accepted decision record and prints a ready-to-edit batch TOML to stdout.\n"
       "  The draft carries structured ADR context forward: Decision, Problem, Scope, Rule,\n"
       "  Consequences, and Operational Impact, plus related files, related issues as links,\n"
       "  default decision labels, dependency guidance, out-of-scope text, and acceptance criteria.\n"
       "  Only accepted decisions are processed by default; use --allow-non-accepted to override.\n"
       "  The output is not applied automatically — pipe it to a file, review it, then run\n"
       "  `olvet batch <file>` to create the issue.\n\nOPTIONS\n  --category <prefix>\n"
       "      ID prefix for the generated issue (default: iss)\n\n  --document <doc>\n"
       "      Owning document for the generated issue (default: issues-active.md)\n\n  --allow-non-accepted\n"
       "      Allow draft generation for proposed or superseded decisions\n\nEXAMPLES\n"
       "  olvet decision draft-issues DEC-01\n"
       "  olvet decision draft-issues DEC-01 --category cli --document issues-active.md > draft.toml\n"
       "  olvet decision draft-issues DEC-01 | olvet batch -\n"
       "  olvet decision draft-issues DEC-01 --allow-non-accepted\n",
       "<ID>", "--category <CATEGORY>", "Issue ID category prefix [default: iss]", "--document <DOCUMENT>",
       "Owning document for generated issues [default: issues-active.md]", "--allow-non-accepted",
       "Allow draft generation for proposed or superseded decisions"}));
  const std::string draft_short = help_text("decision", {"draft-issues", "-h"});
  // `rfind` with position 0 can match at the start alone, so a result of 0 means the page begins
  // with this text. `Usage:` must follow the summary after one blank line, which leaves no room
  // for the long description.
  EXPECT_EQ(draft_short.rfind("Generate a batch TOML issue-draft from an accepted decision\n\nUsage:", 0), 0u);
  // The section headings belong to the long page.
  EXPECT_EQ(draft_short.find("BEHAVIOR"), std::string::npos);

  const std::string edit_long = help_text("decision", {"edit", "--help"});
  // The argument list follows the long text, with tags before issues before files. The wording is
  // this command's own: `Read consequences from a file` here is `Read Consequences section text
  // from a file` in `new`.
  EXPECT_TRUE(in_order(
      edit_long,
      {"Update one or more fields of a decision record.\n\n"
       "At least one field option is required. List fields (--tags, --issues, --files) replace\n"
       "the entire field. Use `*-file` variants for multi-line text to avoid shell quoting issues.\n\nEXAMPLES\n"
       "  olvet decision edit DEC-001 --decision \"Choose the store-backed model.\"\n"
       "  olvet decision edit DEC-001 --rule-file /tmp/rule.txt\n"
       "  olvet decision edit DEC-001 --tags architecture,model --issues ISS-01,ISS-02\n"
       "  olvet decision edit DEC-001 --consequences \"Smaller surface, stricter constraints.\"\n"
       "  olvet decision edit DEC-001 --title \"Revised title\"\n",
       "--title <TITLE>", "Replace the decision title", "--decision <DECISION>", "Decision section text",
       "--decision-file <DECISION_FILE>", "Read Decision section text from a file", "--consequences <CONSEQUENCES>",
       "Consequences section text", "--consequences-file <CONSEQUENCES_FILE>", "Read consequences from a file",
       "--supporting-note <SUPPORTING_NOTE>", "Optional supporting note / appendix text",
       "--supporting-note-file <SUPPORTING_NOTE_FILE>", "Read optional supporting note / appendix text from a file",
       "--tags <TAGS>", "Comma-separated tags (replaces existing)", "--issues <ISSUES>",
       "Comma-separated issue ids (replaces existing)", "--files <FILES>",
       "Comma-separated file paths (replaces existing)"}));
  // The short page opens with the summary from the sub-command list, not with the first line of
  // the long text.
  EXPECT_EQ(help_text("decision", {"edit", "-h"}).rfind("Edit fields of a decision record\n\nUsage:", 0), 0u);

  const std::string new_help = help_text("decision", {"new", "--help"});
  // Here the lists come as issues, files, tags, unlike in `edit`. The line feed after `--decision
  // <DECISION>` asks for a line with no description behind the value name.
  EXPECT_TRUE(in_order(new_help, {"Create a new decision record\n\nUsage: olvet decision new [OPTIONS] <TITLE>", "<TITLE>",
                                  "--decision <DECISION>\n", "--decision-file <DECISION_FILE>",
                                  "Read Decision section text from a file", "--consequences-file <CONSEQUENCES_FILE>",
                                  "Read Consequences section text from a file", "--issues <ISSUES>",
                                  "Comma-separated related issue IDs", "--files <FILES>",
                                  "Comma-separated related file paths", "--tags <TAGS>", "Comma-separated tags",
                                  "--status <STATUS>", "[default: proposed]"}));
  // The line feed in the searched text matters: without it, `Read Decision section text from a
  // file` would match and the check would fail.
  EXPECT_EQ(new_help.find("Decision section text\n"), std::string::npos);
  // The superseded decision comes first and its replacement second, the order in which the
  // `Supersede` row above takes `DEC-1` and `DEC-2`.
  EXPECT_TRUE(in_order(help_text("decision", {"supersede", "--help"}),
                       {"<SUPERSEDED>", "<NEW>", "--reason <REASON>",
                        "Why the old decision is being replaced (required, DECI-01)"}));
  EXPECT_TRUE(in_order(help_text("decision", {"list", "-h"}),
                       {"--label <LABEL>", "Only decisions carrying this domain label (DEC-62)", "--text <TEXT>",
                        "Case-insensitive substring over id/title/body/tags"}));
  // The help calls the flag required, yet a `delete` without it parses with the flag false, so
  // whoever runs the command has to look at the value.
  EXPECT_TRUE(in_order(help_text("decision", {"delete", "--help"}),
                       {"--confirm", "Confirm permanent deletion (required)"}));
}

TEST(DecisionGrammar, ReadingStepReportsItsThreeErrors) {
  // No sub-command is set. Through the parser this would end as a usage error, or as the help page
  // for a bare `decision`, and not reach the reading step.
  base::cli_args::Matches none;
  auto missing = DecisionArgs::from_arg_matches_mut(none);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ReadErrorKind::MissingSubcommand);
  // The texts are compared in full here, so a reworded message fails the test even when its kind
  // stays the same.
  EXPECT_EQ(missing.error().message, "a subcommand is required but one was not provided");

  base::cli_args::Matches unknown;
  unknown.set_subcommand("frob");
  auto invalid = DecisionArgs::from_arg_matches_mut(unknown);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().kind, ReadErrorKind::InvalidSubcommand);
  EXPECT_EQ(invalid.error().message, "the subcommand 'frob' wasn't recognized");

  // A flag without its value is reported like a missing required argument, by its id.
  base::cli_args::Matches draft;
  // `set_subcommand` returns the matches of the sub-command itself; the arguments must be added to
  // those, not to `draft`, to be found when the command is read.
  base::cli_args::Matches& sub = draft.set_subcommand("draft-issues");
  sub.add("id", std::string("DEC-1"));
  // The parser would supply this default and the next one. Here they are added by hand, so that
  // the flag is the one argument left to miss.
  sub.add("category", std::string("iss"));
  sub.add("document", std::string("issues-active.md"));
  auto flagless = DecisionArgs::from_arg_matches_mut(draft);
  ASSERT_FALSE(flagless.ok());
  EXPECT_EQ(flagless.error().kind, ReadErrorKind::MissingRequiredArgument);
  // The id is written with underscores, whereas the option on the command line has dashes.
  EXPECT_EQ(flagless.error().message, "the following required argument was not provided: allow_non_accepted");
}

}  // namespace
