/*
 * Pins the grammar of `olvet plan` on three levels. A table of word lists is parsed and read, and
 * each row must give either a command value or a usage outcome. Help texts are then searched for
 * their entries in order. Last, the reading step is called on matches built by hand, which shows
 * the errors it raises itself, with a kind and a message of their own, apart from the parser's
 * usage texts.
 */
#include "src/main_cli/main_cli_plan.hpp"

#include <gtest/gtest.h>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli::main_cli_plan;
using namespace grammar_fixture;
using base::cli_args::ReadErrorKind;

using R = Row<PlanCommand>;

// With no words at all, `plan` answers with its help text, status 2, on standard error; give it
// just `--path .` and it becomes a usage error about the absent subcommand. When `--after` and
// `--before` clash, the message names the option typed first and then the one it clashes with, so
// both orders have a row: `--after a --before b` blames `--after`, the reverse blames `--before`.
TEST(PlanGrammar, ArgumentListsToCommands) {
  // Values are taken as typed, and judging them is left to later steps: `local/ISS-1` keeps its
  // prefix, `ui, cli` stays one string with its comma and space, and `generate bogus` parses
  // although the kind is made up. `set` without ids is accepted and gives an empty list, while
  // `add` without an id is refused.
  const std::vector<R> rows = {
      {{}, Usage{2, Stream::Stderr, "Stand-in plan\n\nUsage: olvet plan [OPTIONS] <COMMAND>"}},
      {{"--path", "."}, usage_error("'olvet plan' requires a subcommand")},
      {{"show"}, Show{}},
      {{"show", "x"}, usage_error("unexpected argument 'x' found")},
      {{"add", "ISS-1"}, Add{"ISS-1", std::nullopt, std::nullopt}},
      {{"add", "local/ISS-1", "--after", "ISS-2"}, Add{"local/ISS-1", "ISS-2", std::nullopt}},
      {{"add", "--before", "ISS-3", "ISS-1"}, Add{"ISS-1", std::nullopt, "ISS-3"}},
      {{"add", "ISS-1", "--after", "a", "--before", "b"},
       usage_error("the argument '--after <AFTER>' cannot be used with '--before <BEFORE>'")},
      {{"add", "ISS-1", "--before", "b", "--after", "a"},
       usage_error("the argument '--before <BEFORE>' cannot be used with '--after <AFTER>'")},
      {{"add", "ISS-1", "--after", "a", "--after", "b"}, usage_error("'--after <AFTER>' cannot be used multiple times")},
      {{"add"}, usage_error("required arguments were not provided:\n  <ID>")},
      {{"move", "ISS-1"}, Move{"ISS-1", std::nullopt, std::nullopt}},
      {{"move", "ISS-1", "--before", "ISS-0"}, Move{"ISS-1", std::nullopt, "ISS-0"}},
      {{"move", "ISS-1", "--after", "a", "--before", "b"}, usage_error("cannot be used with")},
      {{"remove", "ISS-1"}, Remove{"ISS-1"}},
      {{"set"}, Set{}},
      {{"set", "ISS-3", "ISS-1", "ISS-2"}, Set{{"ISS-3", "ISS-1", "ISS-2"}}},
      {{"clear"}, Clear{}},
      {{"next"}, Next{}},
      {{"populate"}, Populate{}},
      {{"populate", "--labels", "ui, cli"}, Populate{"ui, cli"}},
      {{"generate", "bogus"}, Generate{"bogus"}},
      {{"generate"}, usage_error("required arguments were not provided:\n  <KIND>")},
      {{"new-plan", "Sprint"}, NewPlan{"Sprint"}},
      {{"list-plans"}, ListPlans{false}},
      {{"list-plans", "--all"}, ListPlans{true}},
      {{"use", ""}, Use{""}},
      {{"deactivate"}, Deactivate{}},
      {{"rename", "Next"}, Rename{"Next"}},
      {{"archive", "old"}, Archive{"old"}},
      {{"archive"}, usage_error("required arguments were not provided:\n  <NAME>")},
      {{"delete", "empty"}, Delete{"empty"}},
      {{"drop-plan", "full"}, DropPlan{"full"}},
      {{"milestone", "Sprint"}, Milestone{"Sprint", std::nullopt}},
      {{"milestone", "Sprint", "MS-01"}, Milestone{"Sprint", "MS-01"}},
      {{"milestone", "Sprint", "MS-01", "x"}, usage_error("unexpected argument 'x' found")},
      {{"rebalance"}, Rebalance{}},
      {{"Show"}, usage_error("unrecognized subcommand 'Show'")},
      {{"sho"}, usage_error("unrecognized subcommand 'sho'")},
      {{"help"}, usage_error("unrecognized subcommand 'help'")},
      {{"next", "-h"}, help("Show the next non-done plan item\n\nUsage: olvet plan next")},
  };
  // The template argument names the type that reads the matches and the function argument is its
  // reading step, so these rows cover parsing and reading together.
  check_rows<PlanArgs>("plan", rows, PlanArgs::from_arg_matches_mut);
}

// `rebalance` parses in the table above but must stay out of the help, so dropping it from the
// grammar and showing it in the listing would each break a test.
TEST(PlanGrammar, HelpListsEighteenSubCommandsWithoutRebalance) {
  const std::string text = help_text("plan", {"--help"});
  // The leading newline and two spaces tie each name to the start of a row. Without them a name
  // such as `add` could match inside a description.
  EXPECT_TRUE(in_order(
      text, {"Stand-in plan", "\n  show ", "Show the current persisted plan", "\n  add ",
             "Add an issue to the plan (appends, or use --after/--before to position)", "\n  move ",
             "Reposition an existing plan entry with --after/--before", "\n  remove ", "Remove an issue from the plan",
             "\n  set ", "Replace the plan with an explicit ordered list (accepts done ids for history)", "\n  clear ",
             "Clear the current plan", "\n  next ", "Show the next non-done plan item", "\n  populate ",
             "Populate the plan from local issues, optionally filtered by labels", "\n  generate ",
             "Generate a TOML batch plan", "\n  new-plan ", "Create a new named plan and switch to it",
             "\n  list-plans ", "List named plans (archived hidden unless --all)", "\n  use ",
             "Switch the active named plan", "\n  deactivate ", "Set the active plan back to Backlog (the default plan)",
             "\n  rename ", "Rename the active named plan in place (entries unchanged)", "\n  archive ",
             "Archive a plan: hide it from the list/dropdown but keep it (DEC-26)", "\n  delete ",
             "Delete a plan only if it has zero entries (DEC-26 keeps non-empty plans)", "\n  drop-plan ",
             "Delete a named plan", "\n  milestone ",
             "Link a plan to a release-checkpoint milestone (omit <milestone> to clear) (DEC-73)"}));
  EXPECT_EQ(text.find("rebalance"), std::string::npos);
  // Eighteen rows between the heading and the options.
  const std::size_t from = text.find("Commands:\n");
  // The match starts at the newline before the heading, so with a blank line in between, the
  // newline that ends the last command row still falls inside the counted range.
  const std::size_t to = text.find("\nOptions:");
  ASSERT_NE(from, std::string::npos);
  // One newline ends the `Commands:` heading and eighteen end the rows, 1 + 18 = 19. A new visible
  // subcommand raises this number, and so would a description that wraps onto a second line.
  EXPECT_EQ(std::count(text.begin() + from, text.begin() + to, '\n'), 19);

  // `add` and `move` share option names but not descriptions: one says insert, the other says
  // move. Both are checked so that sharing the declarations can't blur the wording.
  EXPECT_TRUE(in_order(help_text("plan", {"add", "--help"}),
                       {"<ID>", "--after <AFTER>", "Insert immediately after this issue", "--before <BEFORE>",
                        "Insert immediately before this issue"}));
  EXPECT_TRUE(in_order(help_text("plan", {"move", "--help"}),
                       {"--after <AFTER>", "Move immediately after this issue", "--before <BEFORE>",
                        "Move immediately before this issue"}));
  // The brackets and dots say that ids are optional and repeatable, which agrees with the bare
  // `set` row in the table.
  EXPECT_TRUE(in_order(help_text("plan", {"set", "-h"}), {"Usage: olvet plan set [OPTIONS] [IDS]..."}));
  EXPECT_TRUE(in_order(help_text("plan", {"milestone", "-h"}), {"<PLAN> [MILESTONE]"}));
  EXPECT_TRUE(in_order(help_text("plan", {"list-plans", "-h"}), {"--all", "Include archived plans"}));
  EXPECT_TRUE(in_order(help_text("plan", {"populate", "-h"}), {"--labels <LABELS>"}));
}

// Building the matches by hand skips the parser, so a subcommand or an argument can be left out
// that a parsed command line would have supplied or been refused for.
TEST(PlanGrammar, ReadingStepReportsItsThreeErrors) {
  base::cli_args::Matches none;
  auto missing = PlanArgs::from_arg_matches_mut(none);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ReadErrorKind::MissingSubcommand);

  base::cli_args::Matches capital;
  capital.set_subcommand("Show");
  auto invalid = PlanArgs::from_arg_matches_mut(capital);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().kind, ReadErrorKind::InvalidSubcommand);
  EXPECT_EQ(invalid.error().message, "the subcommand 'Show' wasn't recognized");

  // A parsed `list-plans` without `--all` reads as false, but here the flag has no entry at all.
  // The reader reports that as a missing argument and does not fall back to false.
  base::cli_args::Matches plans;
  plans.set_subcommand("list-plans");
  auto flagless = PlanArgs::from_arg_matches_mut(plans);
  ASSERT_FALSE(flagless.ok());
  EXPECT_EQ(flagless.error(), base::cli_args::missing_argument("all"));

  // The optional milestone is present and the required plan is not, so the error has to name
  // `plan`, by its argument id and not by the `<PLAN>` placeholder seen in help.
  base::cli_args::Matches milestone;
  milestone.set_subcommand("milestone").add("milestone", std::string("MS-01"));
  auto planless = PlanArgs::from_arg_matches_mut(milestone);
  ASSERT_FALSE(planless.ok());
  EXPECT_EQ(planless.error().message, "the following required argument was not provided: plan");
}

}  // namespace
