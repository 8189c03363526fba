/*
 * Checks `olvet comment`: how its words become `Add`, `List`, `Edit` and `Remove`, what its help
 * pages say, and which errors the reading step gives. The rows run the parser and
 * `CommentArgs::from_arg_matches_mut` one after the other through `check_rows`. The last test
 * calls the reading step alone on hand-made `Matches`, to reach errors that the parser would
 * otherwise report first as usage errors.
 */
#include "src/main_cli/main_cli_comment.hpp"

#include <gtest/gtest.h>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli::main_cli_comment;
using namespace grammar_fixture;
using base::cli_args::ReadErrorKind;

using R = Row<CommentCommand>;

TEST(CommentGrammar, ArgumentListsToCommands) {
  // The index is an unsigned 64-bit number: `+3` reads as 3, 18446744073709551615 (2^64 - 1) is
  // the largest taken, and one more is too large. `-1` never gets as far as the number reader,
  // since it is taken for an unknown option. Text and `--text-file` may both be absent or both be
  // given, and an empty file name is kept as a value, so choosing between them is not the
  // grammar's task. Sub-command names match whole and by case: neither `rem` nor `Add` is
  // understood.
  const std::vector<R> rows = {
      {{}, Usage{2, Stream::Stderr, "Stand-in comment\n\nUsage: olvet comment [OPTIONS] <COMMAND>"}},
      {{"--path", "."}, usage_error("'olvet comment' requires a subcommand")},
      {{"add", "ISS-1"}, Add{"ISS-1", std::nullopt, std::nullopt, std::nullopt}},
      {{"add", "ISS-1", "note", "--text-file", "", "--author", "ana"}, Add{"ISS-1", "note", "", "ana"}},
      {{"add", "ISS-1", "--author", "a", "--author", "b"}, usage_error("'--author <AUTHOR>' cannot be used multiple")},
      {{"list", "ISS-1"}, List{"ISS-1"}},
      {{"list", "ISS-1", "ISS-2"}, usage_error("unexpected argument 'ISS-2' found")},
      {{"edit", "ISS-1", "0", "new"}, Edit{"ISS-1", 0, "new", std::nullopt}},
      {{"edit", "ISS-1", "+3", "--text-file", "t.txt"}, Edit{"ISS-1", 3, std::nullopt, "t.txt"}},
      {{"edit", "ISS-1", "18446744073709551615"}, Edit{"ISS-1", 18446744073709551615u, std::nullopt, std::nullopt}},
      {{"edit", "ISS-1", "-1", "t"}, usage_error("unexpected argument '-1' found")},
      {{"edit", "ISS-1", "1x"}, usage_error("invalid value '1x' for '<INDEX>': invalid digit found in string")},
      {{"edit", "ISS-1", ""}, usage_error("invalid value '' for '<INDEX>': cannot parse integer from empty string")},
      {{"edit", "ISS-1", "18446744073709551616"},
       usage_error("for '<INDEX>': number too large to fit in target type")},
      {{"remove", "ISS-1", "2"}, Remove{"ISS-1", 2}},
      {{"remove", "ISS-1"}, usage_error("required arguments were not provided:\n  <INDEX>")},
      {{"Add", "ISS-1"}, usage_error("unrecognized subcommand 'Add'")},
      {{"rem", "ISS-1", "0"}, usage_error("unrecognized subcommand 'rem'")},
      {{"help"}, usage_error("unrecognized subcommand 'help'")},
      {{"remove", "--help"}, help("Remove a comment by its index (see `comment list`)\n\nUsage: olvet comment remove")},
  };
  // A fatal failure in one row ends `check_rows`, so the rows after it are not tried.
  check_rows<CommentArgs>("comment", rows, CommentArgs::from_arg_matches_mut);
}

TEST(CommentGrammar, HelpTexts) {
  EXPECT_TRUE(in_order(help_text("comment", {"-h"}),
                       {"add", "Append a comment/note to an issue", "list", "List the comment thread on an issue",
                        "edit", "Edit a comment by its index (see `comment list`)", "remove",
                        "Remove a comment by its index (see `comment list`)"}));
  EXPECT_TRUE(in_order(help_text("comment", {"add", "--help"}),
                       {"<ID>", "Issue id (e.g. FEAT-05)", "<TEXT>", "Comment text. Omit when using --text-file",
                        "--text-file <TEXT_FILE>", "Read comment text from a file instead of the positional argument",
                        "--author <AUTHOR>", "Author person user_id. Defaults to the issue owner"}));
  EXPECT_TRUE(in_order(help_text("comment", {"edit", "--help"}),
                       {"<ID>", "Issue id (e.g. FEAT-05)", "<INDEX>",
                        "Zero-based comment index, oldest first (from `comment list`)", "<TEXT>",
                        "New comment text. Omit when using --text-file", "--text-file <TEXT_FILE>",
                        "Read new comment text from a file instead of the positional argument"}));
}

TEST(CommentGrammar, ReadingStepReportsItsThreeErrors) {
  base::cli_args::Matches none;
  EXPECT_EQ(CommentArgs::from_arg_matches_mut(none).error().kind, ReadErrorKind::MissingSubcommand);
  base::cli_args::Matches other;
  // Names are compared by case here as well, not just in the parser.
  other.set_subcommand("Add");
  EXPECT_EQ(CommentArgs::from_arg_matches_mut(other).error(), base::cli_args::invalid_subcommand("Add"));
  base::cli_args::Matches edit;
  // `add` fills the sub-command's own matches. With the id present, reading gets as far as the
  // index; the text and its file are absent too, but they are optional and not reported.
  edit.set_subcommand("edit").add("id", std::string("ISS-1"));
  EXPECT_EQ(CommentArgs::from_arg_matches_mut(edit).error(), base::cli_args::missing_argument("index"));
  base::cli_args::Matches list;
  list.set_subcommand("list");
  // The message names the argument by its id, not by `<ID>` as the usage text does.
  EXPECT_EQ(CommentArgs::from_arg_matches_mut(list).error().message, "the following required argument was not provided: id");
}

}  // namespace
