// The query, listing and orientation commands of main_cli.hpp: list, labels, files, refs,
// show, heatmap, status, search-issues, candidates and brief.

#include <string>
#include <utility>

#include "src/main_cli/main_cli.hpp"
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::commands {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::PossibleValue;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::described_command;
using main_cli_groups::flag;
using main_cli_groups::positional;
using main_cli_groups::read_fields;
using RefWords = base::enum_words::EnumWords<RefKind>;

// `group_by` is left out of the help but still parsed, and its default means List::read finds
// "status" when it is not given. The query options are not in this table; List::declare adds them
// afterwards.
constexpr Arg kListArgs[] = {
    {.id = "group_by", .default_value = "status", .hidden = true},
    flag("compact"),
    flag("linked"),
};

// Each help text is paired with a word by index, so the order here has to follow the table behind
// RefWords: reordering the words there would put a help text next to the wrong one. A new word
// needs its own entry here before `--kind` accepts it.
constexpr PossibleValue kRefKinds[] = {
    {RefWords::words[0], "Include both related links and blocking dependencies"},
    {RefWords::words[1], "Include only non-blocking related issue references"},
    {RefWords::words[2], "Include only dependency references that express blockers"},
};
// The default gives Refs::read a value when `--kind` is absent, so it has to stay one of the words
// listed above.
constexpr Arg kRefsArgs[] = {{.id = "kind", .default_value = "all", .possible_values = kRefKinds}};
constexpr Arg kShowArgs[] = {positional("id")};

// Formatted once per process, the first time the grammar is built.
const std::string& search_top_default() {
  // Being static, the text outlives every call, so a reference to it stays valid after the
  // argument table that used it is gone; a local string would leave it dangling. The number
  // becomes the text "10" because a default is given in the form a user would type and is read as
  // a number later.
  static const std::string text = std::to_string(10);
  return text;
}

const std::string& candidates_top_default() {
  // Works as search_top_default does, with a static of its own, so the two limits can be changed
  // independently.
  static const std::string text = std::to_string(12);
  return text;
}

}  // namespace

Command List::declare() {
  // The two empty braces are the short and long help, which are set further down.
  Command out = described_command(word, "List", {}, {}, kListArgs);
  // Hands the command over and takes back the one extended with the query options; `out` must not
  // be used in between, as it has been moved from.
  out = main_cli_query::declare_issue_query_args(std::move(out));
  // Set after the query options are added, so both help texts stand whatever that call does to the
  // command.
  out.about = "List issues matching a query";
  // Written by hand, not generated from the declared options: a change to the query options or to
  // kListArgs needs the matching change in this text.
  out.long_help =
      "List issues matching a query.\n"
      "\n"
      "USAGE\n"
      "  olvet list [query options] [--compact] [--linked]\n"
      "\n"
      "QUERY OPTIONS\n"
      "  --filter <text>\n"
      "      Match text in id, title, description, resolution, files, or labels\n"
      "\n"
      "  --status <active|backlog|done>\n"
      "      Repeat to match multiple statuses\n"
      "\n"
      "  --label <label>\n"
      "      Require all listed labels\n"
      "\n"
      "  --any-label <label>\n"
      "      Match any listed labels\n"
      "\n"
      "  --touches-file <path>\n"
      "      Match issues whose files list includes the given path fragment\n"
      "\n"
      "  --links-to <ref>\n"
      "      Match issues whose links include the given local or cross-project ref\n"
      "\n"
      "  --depends-on <ref>\n"
      "      Match issues whose depends_on include the given local or cross-project ref\n"
      "\n"
      "  --recorded-after <YYYY-MM-DD>\n"
      "      Match issues recorded on or after the given day\n"
      "\n"
      "  --recorded-before <YYYY-MM-DD>\n"
      "      Match issues recorded on or before the given day\n"
      "\n"
      "  --closed-after <YYYY-MM-DD>\n"
      "      Match issues closed on or after the given day\n"
      "\n"
      "  --closed-before <YYYY-MM-DD>\n"
      "      Match issues closed on or before the given day\n"
      "\n"
      "  --file <doc>\n"
      "      Match owning document\n"
      "\n"
      "OUTPUT\n"
      "  default\n"
      "      Human-readable grouped list\n"
      "\n"
      "  --compact\n"
      "      One issue per line:\n"
      "        id | status | recorded | closed | doc | labels | files | links | depends_on | decisions "
      "| owner | title\n"
      "\n"
      "  --linked\n"
      "      After the local list, print issues from each linked project.\n"
      "      Linked issues are shown grouped by project key and status.\n"
      "      Format: [<project-key>/<issue-id>] <title>\n"
      "      Unresolved projects (path not found on this machine) are flagged.";
  return out;
}

ReadResult<List> List::read(Matches& matches) {
  auto out = read_fields<List>(matches, [](Reader& r) {
    // The trailing {} is the query, left empty here and filled in below. `compact` and `linked`
    // are neighbouring flags matched by position, so swapping them would still compile.
    return List{r.text("group_by"), r.flag("compact"), r.flag("linked"), {}};
  });
  // Runs only when the fields were read, so an error from read_fields is returned untouched. It
  // reads from the same matches, in which the query options sit beside List's own arguments.
  if (out) out->query = main_cli_query::read_issue_query_args(matches);
  return out;
}

Command Labels::declare() {
  // With no arguments to declare, the long help is the last value passed and no inert group is
  // added; Files below has the same form.
  return described_command(word, "Labels", "List labels currently in use",
                           "List all labels currently used in the canonical store.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet labels\n"
                           "\n"
                           "OUTPUT\n"
                           "  One label per line with the number of issues using it.\n"
                           "  Labels are deduplicated case-insensitively and sorted alphabetically.\n"
                           "\n"
                           "EXAMPLES\n"
                           "  olvet labels");
}

Command Files::declare() {
  return described_command(word, "Files", "List source files referenced by issues",
                           "List all source files referenced by issues in the canonical store.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet files\n"
                           "\n"
                           "OUTPUT\n"
                           "  One file path per line with the number of issues that mention it.\n"
                           "  Paths are sorted alphabetically.\n"
                           "\n"
                           "EXAMPLES\n"
                           "  olvet files");
}

Command Refs::declare() {
  return described_command(word, "Refs", "List referenced issue refs",
                           "List issue references currently used in links and dependencies.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet refs\n"
                           "  olvet refs --kind links\n"
                           "  olvet refs --kind depends-on\n"
                           "\n"
                           "OUTPUT\n"
                           "  By default, prints both link refs and dependency refs with usage counts.\n"
                           "  Use `--kind` to restrict the list to one field.\n"
                           "\n"
                           "EXAMPLES\n"
                           "  olvet refs\n"
                           "  olvet refs --kind links\n"
                           "  olvet refs --kind depends-on",
                           kRefsArgs);
}

ReadResult<Refs> Refs::read(Matches& matches) {
  // Yields the RefKind value instead of its text: `olvet refs --kind links` gives the one whose
  // word is "links", and plain `olvet refs` the one for the default "all".
  return read_fields<Refs>(matches, [](Reader& r) { return Refs{r.word<RefKind>("kind")}; });
}

Command Show::declare() {
  return described_command(word, "Show", "Show one issue in full detail",
                           "Show one issue in full detail.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet show <id>\n"
                           "\n"
                           "DETAILS\n"
                           "  Shows the full stored issue, including:\n"
                           "    id\n"
                           "    title\n"
                           "    status\n"
                           "    recorded_at\n"
                           "    closed_at\n"
                           "    document\n"
                           "    files\n"
                           "    labels\n"
                           "    links\n"
                           "    depends_on\n"
                           "    decisions\n"
                           "    description\n"
                           "    resolution",
                           kShowArgs);
}

ReadResult<Show> Show::read(Matches& matches) {
  return read_fields<Show>(matches, [](Reader& r) { return Show{r.text("id")}; });
}

Command Heatmap::declare() {
  // Built directly instead of with described_command, so it has a name and no description, help or
  // arguments. Being hidden keeps it out of the help, not out of the grammar.
  Command out{.name = word};
  out.hidden = true;
  return out;
}

Command Status::declare() {
  return described_command(word, "Status",
                           "Print the live orientation card (workspace, focus, contracts, next command)");
}

Command SearchIssues::declare() {
  // Built on each call, unlike the constexpr tables above, because the default comes from a string
  // made at run time. described_command gets a span over this local array, which ends with the
  // function, so it must not hold on to that span.
  const Arg args[] = {
      positional("query", "The concept to search for (a phrase is fine; matched by meaning)"),
      {.id = "top", .type = ValueType::Size, .default_value = search_top_default(), .help = "Max results to return"},
  };
  return described_command(word, "SearchIssues",
                           "Concept search over issues by meaning (synonyms/concepts), not literal words", {}, args);
}

ReadResult<SearchIssues> SearchIssues::read(Matches& matches) {
  // `top` is read as a size, in line with the ValueType::Size it is declared with. Without `--top`
  // the default text "10" is what gets read, giving 10.
  return read_fields<SearchIssues>(matches, [](Reader& r) { return SearchIssues{r.text("query"), r.size("top")}; });
}

Command Candidates::declare() {
  // Local for the same reason as the table in SearchIssues. By its help text, `top` limits the
  // concept-search hits that go into the candidate set, not the size of the whole set.
  const Arg args[] = {
      positional("lens", "The lens: a short phrase of high-priority concepts (from the charter / current phase)"),
      {.id = "top",
       .type = ValueType::Size,
       .default_value = candidates_top_default(),
       .help = "Max concept-search hits to union into the candidate set"},
  };
  return described_command(
      word, "Candidates",
      "Gather the bounded next-work candidate set for a lens (concept recall ∪ safety/breaking anchor, "
      "minus blocked)",
      {}, args);
}

ReadResult<Candidates> Candidates::read(Matches& matches) {
  // Braces evaluate left to right, so a missing lens is reported before any trouble with `top`.
  return read_fields<Candidates>(matches, [](Reader& r) { return Candidates{r.text("lens"), r.size("top")}; });
}

Command Brief::declare() {
  return described_command(word, "Brief", "Print the agent protocol (MORVEX-first workflow + command ladder)");
}

}  // namespace olvet::main_cli::commands
