#include "src/main_cli/main_cli_charter.hpp"

#include <gtest/gtest.h>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli::main_cli_charter;
using namespace grammar_fixture;
using base::cli_args::ReadErrorKind;

using R = Row<CharterCommand>;

TEST(CharterGrammar, ArgumentListsToCommands) {
  // A bare `set` parses to an empty `Set`, although its help calls the purpose required: the
  // grammar does not enforce that. An empty text is kept as a value (`--audience ""`), while an
  // empty path is refused. A path may hold bytes that are not UTF-8 (`\xff.md`), a text may not
  // (`\xfe`). `Set` is filled by position, so its values must follow the order of its fields.
  const std::vector<R> rows = {
      {{}, Usage{2, Stream::Stderr, "Stand-in charter\n\nUsage: olvet charter [OPTIONS] <COMMAND>"}},
      {{"--path", "."}, usage_error("'olvet charter' requires a subcommand")},
      {{"set"}, Set{}},
      {{"edit"}, Edit{}},
      {{"show"}, Show{}},
      {{"set", "--purpose", "Why", "--purpose-file", "p.md", "--audience", "", "--audience-file", "a.md", "--success",
        "line 1\nline 2", "--success-file", "s.md", "--non-goals", "n", "--non-goals-file", "n.md"},
       Set{"Why", "p.md", "", "a.md", "line 1\nline 2", "s.md", "n", "n.md"}},
      {{"edit", "--non-goals-file", "\xff.md", "--purpose", "p"},
       Edit{.purpose = "p", .non_goals_file = std::filesystem::path("\xff.md")}},
      {{"set", "--purpose", "a", "--purpose", "b"}, usage_error("'--purpose <PURPOSE>' cannot be used multiple times")},
      {{"set", "--purpose-file", ""}, usage_error("invalid value '' for '--purpose-file <PURPOSE_FILE>'")},
      {{"set", "--purpose"}, usage_error("a value is required for '--purpose <PURPOSE>'")},
      {{"set", "--purpose", "\xfe"}, usage_error("the text is not valid UTF-8")},
      {{"show", "--purpose", "x"}, usage_error("unexpected argument '--purpose' found")},
      {{"Set"}, usage_error("unrecognized subcommand 'Set'")},
      {{"help"}, usage_error("unrecognized subcommand 'help'")},
  };
  check_rows<CharterArgs>("charter", rows, CharterArgs::from_arg_matches_mut);
}

TEST(CharterGrammar, HelpTexts) {
  EXPECT_TRUE(in_order(help_text("charter", {}),
                       {"set", "Create the project charter (errors if one already exists — use `edit` to change it)",
                        "show", "Print the project charter", "edit",
                        "Amend the existing charter (only provided fields change)"}));
  EXPECT_TRUE(in_order(help_text("charter", {"set", "--help"}),
                       {"--purpose <PURPOSE>", "What this project is and why it exists (required)",
                        "--purpose-file <PURPOSE_FILE>", "Read purpose text from a file", "--audience <AUDIENCE>",
                        "Who the project is for", "--audience-file <AUDIENCE_FILE>", "Read audience text from a file",
                        "--success <SUCCESS>", "What success looks like", "--success-file <SUCCESS_FILE>",
                        "Read success text from a file", "--non-goals <NON_GOALS>",
                        "Explicit non-goals (what this project will NOT do)", "--non-goals-file <NON_GOALS_FILE>",
                        "Read non-goals text from a file"}));
  const std::string edit = help_text("charter", {"edit", "--help"});
  // The line feed inside a fragment asks for a line that ends with the value name, with no
  // description after it.
  EXPECT_TRUE(in_order(edit, {"--purpose <PURPOSE>\n", "--purpose-file <PURPOSE_FILE>", "Read purpose text from a file",
                              "--non-goals <NON_GOALS>\n", "--non-goals-file <NON_GOALS_FILE>",
                              "Read non-goals text from a file"}));
  // An empty page would pass this too; the fragments above are what show that there is one.
  EXPECT_EQ(edit.find("(required)"), std::string::npos);
}

TEST(CharterGrammar, ReadingStepReportsItsErrors) {
  base::cli_args::Matches none;
  auto missing = CharterArgs::from_arg_matches_mut(none);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ReadErrorKind::MissingSubcommand);
  base::cli_args::Matches other;
  // A name the charter does not have; the error must carry it back.
  other.set_subcommand("amend");
  auto invalid = CharterArgs::from_arg_matches_mut(other);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), base::cli_args::invalid_subcommand("amend"));
}

}  // namespace
