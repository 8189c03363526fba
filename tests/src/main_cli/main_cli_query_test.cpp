/*
 * Checks how filter options become an IssueQuery, for the full set that `list` takes and the
 * smaller set that bulk commands take. Each row is parsed under a host command, its matches are
 * read into an argument group, and the query built from that group is compared field by field, or
 * else the refusal is compared. The help test then covers the option texts and what declaring a
 * group does to the command it is added to.
 */
#include "src/main_cli/main_cli_query.hpp"

#include <gtest/gtest.h>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli::main_cli_query;
using namespace grammar_fixture;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Status;

using R = Row<IssueQuery>;

// Parses `host words...`, reads the host's query group and builds the query from it.
void check_queries(std::string_view host, const std::vector<R>& rows) {
  for (const R& row : rows) {
    // A failed comparison below doesn't print the query, so this trace is what tells which row
    // went wrong.
    SCOPED_TRACE(trace_of(host, row.words));
    auto result = parse(host, row.words);
    if (auto* query = std::get_if<IssueQuery>(&row.expected)) {
      // A failed assertion returns from this helper, which skips the remaining rows of the table.
      // The text after it is evaluated just on failure, when the result does hold an Outcome, so
      // the get is valid there.
      ASSERT_TRUE(std::holds_alternative<Matches>(result)) << std::get<Outcome>(result).text;
      // The top-level matches hold the host as their subcommand, and the filter options sit in the
      // matches one level down.
      auto sub = std::get<Matches>(result).take_subcommand();
      ASSERT_TRUE(sub);
      // The host word picks the reader: `list` uses the full group and every other host the bulk
      // one. A table for another command with the full filter set would need this condition
      // extended.
      const IssueQuery got = host == "list" ? build_issue_query(read_issue_query_args(sub->matches))
                                            : build_bulk_query(read_bulk_query_args(sub->matches));
      EXPECT_TRUE(got == *query);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Outcome>(result));
    const Outcome& outcome = std::get<Outcome>(result);
    const Usage& want = std::get<Usage>(row.expected);
    EXPECT_EQ(outcome.status, want.status);
    EXPECT_EQ(outcome.stream, want.stream);
    // The expected text is a fragment, so a row may quote just the telling part of a longer
    // message.
    EXPECT_NE(outcome.text.find(want.fragment), std::string::npos) << outcome.text;
  }
}

// Dates and references pass through unparsed: `2024-02-30` and `soon` both arrive as typed, and so
// does the comma in `ui,ux`. Status is the exception, since it is turned into an enum: ` Done `
// loses its spaces and case, `descoped` and `undone` give Done, `superseded` gives Declined and
// `open` gives Active. Repeats are kept in order, not merged.
TEST(QueryGrammar, ReadQueryOptionsToIssueQuery) {
  // `--compact` is accepted by `list` but is no filter, so its query equals the empty one.
  // `--file` is a second spelling of `--document`; giving both counts as one option used twice,
  // and the message uses the `--document` name whichever came first.
  const std::vector<R> rows = {
      {{}, IssueQuery{}},
      {{"--compact"}, IssueQuery{}},
      {{"-f", "Login", "--label", "ui,ux", "--label", "cli", "--any-label", "a", "--touches-file", "SRC/Model",
        "--links-to", "ISS-3", "--depends-on", "web:ISS-4", "--recorded-after", "2024-02-30", "--recorded-before",
        "soon", "--closed-after", "2024-03", "--closed-before", "2024-12-31", "--status", "done", "--status",
        " Done ", "--document", "docs\\roadmap", "--category", "fix", "--category", "UX"},
       IssueQuery{.filter = "Login",
                  .label = {"ui,ux", "cli"},
                  .any_label = {"a"},
                  .touches_file = {"SRC/Model"},
                  .links_to = {"ISS-3"},
                  .depends_on = {"web:ISS-4"},
                  .recorded_after = "2024-02-30",
                  .recorded_before = "soon",
                  .closed_after = "2024-03",
                  .closed_before = "2024-12-31",
                  .status = {Status::Done, Status::Done},
                  .file = "docs\\roadmap",
                  .category = {"fix", "UX"}}},
      {{"--filter", "x"}, IssueQuery{.filter = "x"}},
      {{"-fx"}, IssueQuery{.filter = "x"}},
      {{"--file", "issues-backlog.md"}, IssueQuery{.file = "issues-backlog.md"}},
      {{"--status", "descoped", "--status", "undone", "--status", "superseded", "--status", "declined", "--status",
        "backlog", "--status", "open"},
       IssueQuery{.status = {Status::Done, Status::Done, Status::Declined, Status::Declined, Status::Backlog,
                             Status::Active}}},
      {{"--filter", "a", "-f", "b"}, usage_error("'--filter <FILTER>' cannot be used multiple times")},
      {{"--document", "a", "--file", "b"}, usage_error("'--document <FILE>' cannot be used multiple times")},
      {{"--recorded-after", "a", "--recorded-after", "b"}, usage_error("cannot be used multiple times")},
      {{"--label"}, usage_error("a value is required for '--label <LABEL>'")},
      {{"--label", "\xff"}, usage_error("the text is not valid UTF-8")},
      {{"--Filter", "x"}, usage_error("unexpected argument '--Filter' found")},
      {{"--help"}, help("Stand-in list")},
  };
  check_queries("list", rows);
}

// The bulk group has the text, label, status and document filters only. `--touches-file` and
// `--category` work on `list` but are unexpected arguments here, which keeps a read-only filter
// from being silently ignored by a command that changes issues.
TEST(QueryGrammar, BulkQueryOptionsToIssueQuery) {
  // Status words map as they do for `list`: `backlog-done` gives Done, and a word such as `wip`
  // falls to Active instead of being refused.
  const std::vector<R> rows = {
      {{}, IssueQuery{}},
      {{"--filter", ""}, IssueQuery{.filter = ""}},
      {{"-f", "auth"}, IssueQuery{.filter = "auth"}},
      {{"--label", "a,b", "--any-label", "c", "--label", "d"}, IssueQuery{.label = {"a,b", "d"}, .any_label = {"c"}}},
      {{"--status", "done", "--status", " Done ", "--status", "descoped", "--status", "superseded", "--status",
        "backlog-done", "--status", "wip", "--status", ""},
       IssueQuery{.status = {Status::Done, Status::Done, Status::Done, Status::Declined, Status::Done, Status::Active,
                             Status::Active}}},
      {{"--document", "issues-active.md"}, IssueQuery{.file = "issues-active.md"}},
      {{"--file", "issues-active.md"}, IssueQuery{.file = "issues-active.md"}},
      {{"--file", "a", "--document", "b"}, usage_error("'--document <FILE>' cannot be used multiple times")},
      {{"-f", "a", "--filter", "b"}, usage_error("'--filter <FILTER>' cannot be used multiple times")},
      {{"--touches-file", "src"}, usage_error("unexpected argument '--touches-file' found")},
      {{"--category", "FIX"}, usage_error("unexpected argument '--category' found")},
  };
  check_queries("move", rows);
}

TEST(QueryGrammar, HelpAndAboutTexts) {
  const std::string list = help_text("list", {"--help"});
  EXPECT_TRUE(in_order(
      list,
      {"Stand-in list", "--compact", "-f, --filter <FILTER>",
       "Case-insensitive text matched across issue identity, content, and metadata", "--label <LABEL>",
       "Label every matching issue must carry; repeat to require several labels", "--any-label <ANY_LABEL>",
       "Alternative labels where carrying any supplied value is sufficient", "--touches-file <TOUCHES_FILE>",
       "Source-path fragment that must occur in the issue's declared files", "--links-to <LINKS_TO>",
       "Local or cross-project issue reference that must occur in `links`", "--depends-on <DEPENDS_ON>",
       "Local or cross-project blocker reference that must occur in `depends_on`", "--recorded-after <RECORDED_AFTER>",
       "Inclusive lower bound for the issue's recorded date (`YYYY-MM-DD`)", "--recorded-before <RECORDED_BEFORE>",
       "Inclusive upper bound for the issue's recorded date (`YYYY-MM-DD`)", "--closed-after <CLOSED_AFTER>",
       "Inclusive lower bound for the issue's completion date (`YYYY-MM-DD`)", "--closed-before <CLOSED_BEFORE>",
       "Inclusive upper bound for the issue's completion date (`YYYY-MM-DD`)", "--status <STATUS>",
       "Durable status to include; repeat to match any supplied status", "--document <FILE>",
       "Owning document partition to match; `--file` remains an alias", "--category <CATEGORY>",
       "Filter by category prefix (the part before the first `-` in an issue ID, e.g. FIX, UX, ISS). Repeatable: "
       "--category FIX --category UX matches either"}));
  // The alias works but has no row of its own. The trailing space matters: the `--document`
  // description contains `--file` followed by a backtick, which a search without the space would
  // find.
  EXPECT_EQ(list.find("--file "), std::string::npos);

  const std::string bulk_about =
      "Restricts batch mutations to text, label, status, and document filters so bulk-changing commands share one "
      "deliberately smaller selection surface";
  // `split` sets no about text of its own; `move` sets its own after the group.
  const std::string split = help_text("split", {"-h"});
  // The group's about text becomes the command's own when nothing replaces it later, which is why
  // it opens this help.
  EXPECT_TRUE(in_order(split, {bulk_about + "\n\nUsage: olvet split [OPTIONS]", "-f, --filter <FILTER>",
                               "Case-insensitive text matched across issue identity, content, and metadata",
                               "--label <LABEL>", "Label every selected issue must carry; repeat to require several labels",
                               "--any-label <ANY_LABEL>",
                               "Alternative labels where carrying any supplied value is sufficient", "--status <STATUS>",
                               "Durable status to include; repeat to select any supplied status", "--document <FILE>",
                               "Owning document partition to select; `--file` remains an alias"}));
  EXPECT_EQ(split.find("--file "), std::string::npos);
  // Searching backwards from position 0 can match at the very start only, so this is a starts-with
  // test.
  EXPECT_EQ(help_text("move", {"--help"}).rfind("Stand-in move\n", 0), 0u);

  // Declaring the group overwrites the about text and empties the long help that were set before
  // it. A command with its own texts must therefore set them after this call.
  Command own{.name = "own", .about = "Own about", .long_help = "Own long help"};
  own = declare_bulk_query_args(std::move(own));
  EXPECT_EQ(own.about, bulk_about);
  EXPECT_TRUE(own.long_help.empty());
  // Asserted, because calling back() on an empty list is undefined.
  ASSERT_FALSE(own.groups.empty());
  EXPECT_EQ(own.groups.back().name, "BulkQueryArgs");
  // Members are listed by argument id, not by flag: `any_label` has an underscore, and the
  // `--document` option is known as `file`.
  EXPECT_EQ(base::cli_args::group_members(own, own.groups.back()),
            (std::vector<std::string_view>{"filter", "label", "any_label", "status", "file"}));

  // The full group replaces the texts in the same way, here on a command that starts with a long
  // help but no about text.
  Command read{.name = "read", .long_help = "Long"};
  read = declare_issue_query_args(std::move(read));
  EXPECT_EQ(read.about,
            "Accepts the full read-query filter set: repeated values within an axis are combined according to that "
            "axis, and omitted axes impose no constraint");
  EXPECT_TRUE(read.long_help.empty());
  EXPECT_EQ(read.groups.back().name, "IssueQueryArgs");
  // Thirteen filters: the bulk group's five plus touched files, links, dependencies, four date
  // bounds and category.
  EXPECT_EQ(base::cli_args::group_members(read, read.groups.back()).size(), 13u);
}

}  // namespace
