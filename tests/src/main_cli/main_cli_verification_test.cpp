/*
 * Checks how the words after `olvet verification` become configure, record or waive commands,
 * which help they print, and how parsed matches are read back into a command. The first test sends
 * word lists through the shared row checker, whose rows expect either a command value or a usage
 * error. The help test compares fragments of the text for the bare command and for the
 * subcommands. The last test skips the word parser and fills the matches by hand, which reaches
 * read errors separately from usage errors. The two word lists at the top are complete commands
 * that the rows lengthen or shorten.
 */
#include "src/main_cli/main_cli_verification.hpp"

#include <gtest/gtest.h>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli::main_cli_verification;
using namespace grammar_fixture;
using base::cli_args::ReadErrorKind;

using R = Row<VerificationCommand>;

// Complete without `--passed`, so the plain row expects false in the third field of Record. Every
// option here is followed by its value, which `without` relies on when it erases a pair.
const std::vector<std::string> kRecord = {"record", "ISS-1", "--name", "tests", "--commit", "c1",
                                          "--tree", "t1",    "--evidence", "ctest: 0"};
// Holds all six options of `waive`, so dropping one pair leaves exactly one missing argument for
// the error to name.
const std::vector<std::string> kWaive = {"waive", "ISS-1", "--name", "lint", "--commit", "c1", "--tree", "t1",
                                         "--failed-evidence", "ev", "--explanation", "known", "--approved-by", "ana"};

// Takes the list by value, so the shared constant stays unchanged for the other rows. The extra
// words go at the end, after the options already there.
std::vector<std::string> with(std::vector<std::string> words, std::initializer_list<std::string> more) {
  words.insert(words.end(), more);
  return words;
}

// Erases the option and the word after it. The option must be present and have a value behind it,
// because the search result is used without a check: use it for `--evidence`, not for a flag such
// as `--passed`.
std::vector<std::string> without(std::vector<std::string> words, const std::string& option) {
  auto at = std::find(words.begin(), words.end(), option);
  words.erase(at, at + 2);
  return words;
}

// Rows to keep in mind when changing the grammar: options may stand before the id, `a,b` stays one
// requirement, and a requirement without a colon is still accepted at this stage. Empty option
// values are accepted too, subcommand names are case-sensitive, and `help` is not a subcommand.
// Repeating `--requirement` collects values in order, while repeating `--commit` or `--passed` is
// an error.
TEST(VerificationGrammar, ArgumentListsToCommands) {
  const std::vector<R> rows = {
      {{}, Usage{2, Stream::Stderr, "Stand-in verification"}},
      {{"--path", "."}, usage_error("'olvet verification' requires a subcommand")},
      {{"configure", "ISS-1"}, usage_error("required arguments were not provided:\n  --requirement <REQUIREMENTS>")},
      {{"configure", "ISS-1", "--requirement", "tests:required", "--requirement", "a,b"},
       Configure{"ISS-1", {"tests:required", "a,b"}}},
      {{"configure", "--requirement", "no colon", "ISS-1"}, Configure{"ISS-1", {"no colon"}}},
      {kRecord, Record{"ISS-1", "tests", false, "c1", "t1", "ctest: 0"}},
      {with(kRecord, {"--passed"}), Record{"ISS-1", "tests", true, "c1", "t1", "ctest: 0"}},
      {with(kRecord, {"--passed=yes"}), usage_error("unexpected value 'yes' for '--passed'")},
      {with(kRecord, {"--passed", "--passed"}), usage_error("'--passed' cannot be used multiple times")},
      {with(kRecord, {"--commit", "c2"}), usage_error("'--commit <COMMIT>' cannot be used multiple times")},
      {without(kRecord, "--evidence"), usage_error("required arguments were not provided:\n  --evidence <EVIDENCE>")},
      {kWaive, Waive{"ISS-1", "lint", "c1", "t1", "ev", "known", "ana"}},
      {{"waive", "iss-1", "--name", "", "--commit", "", "--tree", "", "--failed-evidence", "", "--explanation", "",
        "--approved-by", ""},
       Waive{"iss-1", "", "", "", "", "", ""}},
      {without(kWaive, "--approved-by"), usage_error("--approved-by <APPROVED_BY>")},
      {without(kWaive, "--failed-evidence"), usage_error("--failed-evidence <FAILED_EVIDENCE>")},
      {{"Configure"}, usage_error("unrecognized subcommand 'Configure'")},
      {{"help"}, usage_error("unrecognized subcommand 'help'")},
  };
  // The reader is handed over as a function, so the rows cover both steps: words to matches, then
  // matches to the command.
  check_rows<VerificationArgs>("verification", rows, VerificationArgs::from_arg_matches_mut);
}

TEST(VerificationGrammar, HelpTexts) {
  // An empty word list gives the help of the command itself, which lists the subcommands with
  // their one-line descriptions.
  const std::string bare = help_text("verification", {});
  EXPECT_TRUE(in_order(bare, {"configure", "Replace the named invariant, required, and advisory checks for an issue",
                              "record", "Attach one external check result to the issue's exact frozen candidate",
                              "waive", "Approve one exact failed required check; invariant checks cannot be waived"}));
  EXPECT_TRUE(in_order(help_text("verification", {"configure", "--help"}),
                       {"<ID>", "Issue whose completion candidate will be checked", "--requirement <REQUIREMENTS>",
                        "One check as its name, a colon and its class", "repeat the option for every check"}));
  EXPECT_TRUE(in_order(help_text("verification", {"record", "--help"}),
                       {"<ID>", "Issue carrying the frozen completion candidate", "--name <NAME>",
                        "Configured check name this result satisfies", "--passed", "Whether the external check succeeded",
                        "--commit <COMMIT>", "Full candidate commit inspected by the external check", "--tree <TREE>",
                        "Full candidate tree inspected by the external check", "--evidence <EVIDENCE>",
                        "Command, key output, and exit status supporting the result"}));
  // Asks with `-h` where the two checks above use `--help`. The line feed after the first sentence
  // requires the description to end its line there.
  EXPECT_TRUE(in_order(help_text("verification", {"waive", "-h"}),
                       {"Approve one exact failed required check; invariant checks cannot be waived\n", "<ID>",
                        "Issue carrying the frozen completion candidate", "--name <NAME>",
                        "Failed configured check receiving the waiver", "--commit <COMMIT>",
                        "Full candidate commit whose failure was reviewed", "--tree <TREE>",
                        "Full candidate tree whose failure was reviewed", "--failed-evidence <FAILED_EVIDENCE>",
                        "Original evidence from the failed external check", "--explanation <EXPLANATION>",
                        "Narrow reason this exact failure is acceptable", "--approved-by <APPROVED_BY>",
                        "Human identity authorizing the waiver"}));
}

TEST(VerificationGrammar, ReadingReportsTheFirstAbsentFieldByItsId) {
  base::cli_args::Matches m;
  base::cli_args::Matches& sub = m.set_subcommand("waive");
  // Leaves out both `failed_evidence` and `approved_by`. The error below names the former, so
  // reading stops at the first absent field, and it uses the id with an underscore rather than the
  // option spelling with hyphens.
  for (const char* id : {"id", "name", "commit", "tree", "explanation"}) sub.add(id, std::string("x"));
  auto got = VerificationArgs::from_arg_matches_mut(m);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind, ReadErrorKind::MissingRequiredArgument);
  EXPECT_EQ(got.error().message, "the following required argument was not provided: failed_evidence");

  // Matches with no subcommand and matches with an unknown one give different errors; the second
  // carries the name that was found.
  base::cli_args::Matches none;
  EXPECT_EQ(VerificationArgs::from_arg_matches_mut(none).error(), base::cli_args::missing_subcommand());
  base::cli_args::Matches other;
  other.set_subcommand("approve");
  EXPECT_EQ(VerificationArgs::from_arg_matches_mut(other).error(), base::cli_args::invalid_subcommand("approve"));
}

}  // namespace
