/*
 * Checks the whole `olvet` command line from word list to Cli value. Each table row goes through
 * `check`, which parses the words and compares the root path and the chosen command with a value
 * built by `at`, or compares status, stream and a text fragment when an outcome is expected. The
 * tests split the commands by area, and the first one also covers the rules shared by all of them,
 * such as where `--path` may stand. The last test leaves the tables and feeds in very large
 * inputs.
 */
#include "src/main_cli/main_cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "src/main_cli/grammar_fixture.hpp"

namespace {

using namespace olvet::main_cli;
namespace c = olvet::main_cli::commands;
using base::cli_args::Outcome;
using base::cli_args::Stream;
using main_cli_query::BulkQueryArgs;
using main_cli_query::IssueQueryArgs;

using grammar_fixture::Usage;
// These two wrappers shorten the table rows. The fixture fills in the status and stream for a
// refusal and for requested help, so a row states only its text.
Usage usage(std::string fragment) { return grammar_fixture::usage_error(std::move(fragment)); }
Usage shown(std::string fragment) { return grammar_fixture::help(std::move(fragment)); }

// Unlike the fixture's row, the expected value is a whole Cli, so the path is compared along with
// the command.
struct Row {
  std::vector<std::string> words;
  std::variant<Cli, Usage> expected;
};

// Built in place: converting to the variant would weigh every alternative for each type.
template <class C>
Cli at(C command, std::filesystem::path path = ".") {
  // The path defaults to the current directory, the same value that parsing gives when no `--path`
  // was typed. Rows that move the path pass it as the second argument.
  return Cli{std::move(path), Commands(std::in_place_type<C>, std::move(command))};
}

std::variant<Cli, Outcome> run(const std::vector<std::string>& words) {
  // The parser expects the program name in front, as in argv. Without it the first real word would
  // be taken for that name.
  std::vector<std::string> args{"olvet"};
  args.insert(args.end(), words.begin(), words.end());
  return Cli::try_parse(std::move(args));
}

std::string trace(const std::vector<std::string>& words) {
  std::string out = "olvet";
  // Quotes keep empty words and words with spaces visible: `new` followed by `a b` reads as 'new'
  // 'a b'.
  for (const auto& w : words) out += " '" + w + "'";
  return out;
}

// Runs each row and stops at the first assertion that fails, so later rows of that table go
// unchecked until it is mended. Expectations such as the path comparison let the loop carry on.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(trace(row.words));
    auto got = run(row.words);
    if (const Cli* want = std::get_if<Cli>(&row.expected)) {
      ASSERT_TRUE(std::holds_alternative<Cli>(got)) << std::get<Outcome>(got).text;
      const Cli& cli = std::get<Cli>(got);
      EXPECT_EQ(cli.path, want->path);
      // Asserted before the command is used, since dereferencing an empty optional is undefined. A
      // bare `olvet` is a valid result with no command, and for that both sides must be empty.
      ASSERT_EQ(cli.command.has_value(), want->command.has_value());
      if (want->command) {
        // The alternative is compared first, so a wrong command shows up as two differing index
        // numbers and a wrong field shows up in the next check.
        ASSERT_EQ(cli.command->index(), want->command->index());
        EXPECT_TRUE(*cli.command == *want->command) << "fields differ in variant " << want->command->index();
      }
      continue;
    }
    const Usage& want = std::get<Usage>(row.expected);
    // This direction matters as much as the other one: a command line that should be refused but
    // parses fails here, before the outcome is taken out.
    ASSERT_TRUE(std::holds_alternative<Outcome>(got)) << "parsed where an outcome was expected";
    const Outcome& outcome = std::get<Outcome>(got);
    EXPECT_EQ(outcome.status, want.status);
    EXPECT_EQ(outcome.stream, want.stream);
    // Only a fragment is looked for, and the full text is printed when it isn't found. Fragments
    // with a line break also pin how the message and the usage line follow each other.
    EXPECT_NE(outcome.text.find(want.fragment), std::string::npos) << outcome.text;
  }
}

// What a plain `list` parses to. Grouping by status is the default, so rows about paths can use
// this value without spelling it out.
const c::List kList{.group_by = "status"};

// `--path` may stand before the command, after it, or between a group and its subcommand. Levels
// may repeat it and the innermost one wins: `-p /a milestone -p /b list` runs in `/b`. Twice on
// one level is an error, even when one is written `-p` and the other `--path`.
TEST(MainCli, RootPathSettlingVersionAndHelp) {
  // `reinstall` keeps a path field of its own as well as the root's, and the two must end up
  // equal: `--path /w reinstall` sets both to `/w`, and a path after the command overrides both.
  // It takes the long spelling only, so `-p` after it is refused. Command words must match
  // exactly, in case and length: `lis`, `Plan` and `milestone sh` are all unrecognized. A byte
  // that isn't UTF-8 is shown as the replacement character, whose encoding is EF BF BD. `reclaim`
  // yields the same value as `takeover`, and its error names `takeover`.
  check({
      {{}, Cli{".", std::nullopt}},
      {{"--path", "/x"}, Cli{"/x", std::nullopt}},
      {{"dash"}, at(c::Dash{})},
      {{"list", "--path", "/x"}, at(kList, "/x")},
      {{"-p", "/x", "list"}, at(kList, "/x")},
      {{"--path=/x", "list"}, at(kList, "/x")},
      {{"milestone", "list", "-p", "/x"}, at(c::Milestone{{main_cli_milestone::List{}}}, "/x")},
      {{"-p", "/a", "milestone", "-p", "/b", "list"}, at(c::Milestone{{main_cli_milestone::List{}}}, "/b")},
      {{"--path", "/a", "list", "--path", "/b"}, at(kList, "/b")},
      {{"--path", "/a", "--path", "/b", "list"}, usage("the argument '--path <PATH>' cannot be used multiple times")},
      {{"list", "-p", "/a", "--path", "/b"}, usage("cannot be used multiple times\n\nUsage: olvet list [OPTIONS]")},
      {{"--path", ""}, usage("invalid value '' for '--path <PATH>': a path must not be empty")},
      {{"-p", "\xff\xfe", "init"}, at(c::Init{}, "\xff\xfe")},
      // `reinstall` has its own `--path`, settled with the root's.
      {{"reinstall"}, at(c::Reinstall{"."})},
      {{"reinstall", "--path", "/x"}, at(c::Reinstall{"/x"}, "/x")},
      {{"--path", "/w", "reinstall"}, at(c::Reinstall{"/w"}, "/w")},
      {{"-p", "/w", "reinstall", "--path", "/x"}, at(c::Reinstall{"/x"}, "/x")},
      {{"reinstall", "-p", "/x"}, usage("unexpected argument '-p' found")},
      {{"reinstall", "--path", ""}, usage("a path must not be empty")},
      {{"init", "--path", "../p"}, at(c::Init{}, "../p")},
      {{"init", "x"}, usage("unexpected argument 'x' found")},
      // The version, on the root only.
      {{"-V"}, shown("olvet 0.8.0\n")},
      {{"--version"}, shown("olvet 0.8.0\n")},
      {{"list", "-V"}, usage("unexpected argument '-V' found")},
      {{"milestone", "list", "--version"}, usage("unexpected argument '--version' found")},
      {{"-h"}, shown("Issue control plane for AI agents and humans.\n\nUsage: olvet [OPTIONS] [COMMAND]\n")},
      {{"--help"}, shown("Olvet — issue control plane for AI agents and humans.\n\nMODEL\n")},
      {{"list", "--help"}, shown("List issues matching a query.\n\nUSAGE\n")},
      {{"milestone", "new", "--help"}, shown("Create a new milestone\n\nUsage: olvet milestone new [OPTIONS] <TITLE>")},
      // Exact command words only; the groups have no built-in `help`.
      {{"frob"}, usage("unrecognized subcommand 'frob'\n\nUsage: olvet [OPTIONS] [COMMAND]")},
      {{"lis"}, usage("unrecognized subcommand 'lis'")},
      {{"Plan", "show"}, usage("unrecognized subcommand 'Plan'")},
      {{"\xff"}, usage("unrecognized subcommand '\xef\xbf\xbd'")},
      {{"plan", "help"}, usage("unrecognized subcommand 'help'")},
      {{"milestone", "help"}, usage("unrecognized subcommand 'help'")},
      {{"milestone", "Show"}, usage("unrecognized subcommand 'Show'")},
      {{"milestone", "sh"}, usage("unrecognized subcommand 'sh'")},
      // A bare group shows its help on standard error; with only `--path` it is a usage error.
      {{"milestone"}, Usage{2, Stream::Stderr, "Manage milestones\n\nUsage: olvet milestone [OPTIONS] <COMMAND>"}},
      {{"-p", "/x", "people"}, Usage{2, Stream::Stderr, "Manage the people registry\n\nUsage: olvet people"}},
      {{"plan"}, Usage{2, Stream::Stderr, "Inspect or mutate the persisted plan\n\nUsage: olvet plan"}},
      {{"milestone", "--path", "."}, usage("'olvet milestone' requires a subcommand but one was not provided")},
      {{"decision", "-p", "."}, usage("'olvet decision' requires a subcommand")},
      // Hidden commands and the hidden alias parse like the others.
      {{"agent-guard"}, at(c::AgentGuard{})},
      {{"split"}, usage("the following required arguments were not provided:\n  --to <TO>")},
      {{"split", "--to", "s.md"}, at(c::Split{"s.md", {}})},
      {{"archive"}, at(c::Archive{"archive.md", {}})},
      {{"heatmap"}, at(c::Heatmap{})},
      {{"mcp-owner"}, at(c::McpOwner{})},
      {{"--path", "/repo", "mcp-owner"}, at(c::McpOwner{}, "/repo")},
      {{"mcp-owner", "-p", "/repo"}, at(c::McpOwner{}, "/repo")},
      {{"mcp-owner", "x"}, usage("unexpected argument 'x' found")},
      {{"mcp-owner", "--hub"}, usage("unexpected argument '--hub' found")},
      {{"takeover", "ISS-1"}, at(c::Takeover{"ISS-1"})},
      {{"reclaim", "ISS-1"}, at(c::Takeover{"ISS-1"})},
      {{"reclaim"}, usage("Usage: olvet takeover [OPTIONS] <ID>")},
      // `help`
      {{"help"}, at(c::Help{})},
      {{"help", "list"}, at(c::Help{{false, "list"}})},
      {{"help", "--all"}, at(c::Help{{true, std::nullopt}})},
      {{"help", "--all", "list"}, usage("the argument '--all' cannot be used with '<COMMAND>'")},
      {{"help", "list", "--all"}, usage("the argument '<COMMAND>' cannot be used with '--all'")},
      {{"help", "decision", "new"}, at(c::Help{{false, "decision", {"new"}}})},
      {{"help", "decision", "new", "--all"}, usage("the argument '<COMMAND>' cannot be used with '--all'")},
      {{"help", "--nope"}, usage("unexpected argument '--nope' found")},
  });
}

// Covers the commands that look things up, and with them the shared rules for flags, choices and
// counts. A flag takes no value, so `--compact=yes` is refused, and giving a flag twice is an
// error as well. Grouping accepts any word at this step, whereas the reference kind must be one of
// three exact choices: `depends-on` passes and `depends_on` doesn't.
TEST(MainCli, QueryListingAndOrientationCommands) {
  // Kept in one place because several rows below expect the same number error, some with the
  // option name in front and some without it.
  const std::string digit = "invalid digit found in string";
  // Counts are unsigned 64-bit numbers. 18446744073709551615 is the largest that fits and one more
  // is too large; a leading plus and leading zeros are fine, so `+3` gives 3 and `00012` gives 12.
  // The two ways of writing a negative fail differently: `--top=-1` hands `-1` to the number
  // check, while `--top -1` treats `-1` as an option and reports that the value is absent. After
  // `--`, a dashed word is an ordinary one, so `-1` can be searched for. Without `--top`,
  // `search-issues` takes 10 and `candidates` 12.
  check({
      {{"list"}, at(kList)},
      {{"list", "--group-by", "document", "--compact", "--linked"}, at(c::List{"document", true, true, {}})},
      {{"list", "--group-by", "anything"}, at(c::List{.group_by = "anything"})},
      {{"list", "--file", "X"}, at(c::List{.group_by = "status", .query = IssueQueryArgs{.file = "X"}})},
      {{"list", "--document", "X"}, at(c::List{.group_by = "status", .query = IssueQueryArgs{.file = "X"}})},
      {{"list", "--file", "X", "--document", "Y"}, usage("'--document <FILE>' cannot be used multiple times")},
      {{"list", "--label", "a", "--label", "b", "-f", "x", "--status", "active"},
       at(c::List{.group_by = "status",
                  .query = IssueQueryArgs{.filter = "x", .label = {"a", "b"}, .status = {"active"}}})},
      {{"list", "--compact", "--compact"}, usage("the argument '--compact' cannot be used multiple times")},
      {{"list", "--compact=yes"}, usage("unexpected value 'yes' for '--compact'")},
      {{"labels"}, at(c::Labels{})},
      {{"files", "--top", "3"}, usage("unexpected argument '--top' found")},
      {{"refs"}, at(c::Refs{RefKind::All})},
      {{"refs", "--kind", "links"}, at(c::Refs{RefKind::Links})},
      {{"refs", "--kind", "depends-on"}, at(c::Refs{RefKind::DependsOn})},
      {{"refs", "--kind", "Links"},
       usage("invalid value 'Links' for '--kind <KIND>'\n  [possible values: all, links, depends-on]")},
      {{"refs", "--kind", "depends_on"}, usage("invalid value 'depends_on' for '--kind <KIND>'")},
      {{"show", "A-1"}, at(c::Show{"A-1"})},
      {{"show"}, usage("the following required arguments were not provided:\n  <ID>")},
      {{"show", "A-1", "B-2"}, usage("unexpected argument 'B-2' found")},
      {{"heatmap"}, at(c::Heatmap{})},
      {{"status", "--top", "3"}, usage("unexpected argument '--top' found")},
      {{"brief"}, at(c::Brief{})},
      // Counts.
      {{"search-issues", "release gating"}, at(c::SearchIssues{"release gating", 10})},
      {{"search-issues", "release", "gating"}, usage("unexpected argument 'gating' found")},
      {{"search-issues", ""}, at(c::SearchIssues{"", 10})},
      {{"candidates", "y"}, at(c::Candidates{"y", 12})},
      {{"search-issues", "x", "--top", "0"}, at(c::SearchIssues{"x", 0})},
      {{"search-issues", "x", "--top", "+3"}, at(c::SearchIssues{"x", 3})},
      {{"search-issues", "x", "--top", "00012"}, at(c::SearchIssues{"x", 12})},
      {{"candidates", "y", "--top=18446744073709551615"}, at(c::Candidates{"y", 18446744073709551615u})},
      {{"search-issues", "x", "--top", "3.5"}, usage("invalid value '3.5' for '--top <TOP>': " + digit)},
      {{"search-issues", "x", "--top", ""},
       usage("invalid value '' for '--top <TOP>': cannot parse integer from empty")},
      {{"search-issues", "x", "--top="}, usage("cannot parse integer from empty string")},
      {{"search-issues", "x", "--top=-1"}, usage("invalid value '-1' for '--top <TOP>': " + digit)},
      {{"search-issues", "x", "--top", "-1"}, usage("a value is required for '--top <TOP>' but none was supplied")},
      {{"search-issues", "x", "--top", " 3"}, usage("invalid value ' 3' for '--top <TOP>': " + digit)},
      {{"search-issues", "x", "--top", "0x10"}, usage(digit)},
      {{"search-issues", "x", "--top", "+"}, usage(digit)},
      {{"candidates", "y", "--top", "18446744073709551616"}, usage("number too large to fit in target type")},
      // A word led by "-" is an option, never a value.
      {{"search-issues", "-1"}, usage("unexpected argument '-1' found")},
      {{"search-issues", "--", "-1"}, at(c::SearchIssues{"-1", 10})},
  });
}

// Covers commands that create, change or retire issues. The same short option can differ by
// command: `-f` forces a `delete` but is the text filter on `move`, and `-s` sets the status on
// `new` but is unknown to `edit`.
TEST(MainCli, IssueFilingEditingAndRetirementCommands) {
  // The values `new` fills in when just a title is given. The variants below copy this one and
  // change a single field, so each row shows the effect of one option.
  const c::New new_t{.title = "T", .category = "iss", .status = "backlog"};
  c::New active = new_t;
  active.status = "active";
  c::New doc = new_t;
  doc.file = "issues-active.md";
  // Labels and decisions stay one string with their commas. Compare `--link` on `decompose`, where
  // `ISS-131,ISS-136` and a second `--link STOR-09` together become three entries.
  c::New lists = new_t;
  lists.labels = "refactor,important";
  lists.decisions = "DEC-31,DEC-30";
  // An edit that names an issue and changes nothing. Fields that weren't typed stay unset, which
  // is how a later step can tell them from fields that were given.
  const c::Edit edit{.id = "ISS-140"};
  // Differs from the plain edit in that an owner was given, and the two must not compare equal.
  c::Edit owner = edit;
  owner.owner = "";
  // Paths are kept as raw bytes, because a file name need not be valid UTF-8. The byte 0xFF never
  // occurs in UTF-8, yet it is accepted here, while the same byte in a title is refused.
  c::New raw_path = new_t;
  raw_path.description_file = "d\xff.txt";
  // In `a\xc3(` the byte 0xC3 opens a two-byte sequence and the parenthesis can't continue it, so
  // the label text is refused. `move` can name issues, filter them or both, and its destination is
  // required in each case; `archive` has `archive.md` as its default. Required options are
  // reported by their flag and placeholder, as in `--by <REPLACEMENT>`, and may come before the
  // id, as the second `decline` row shows. `--file` on `new` is again another spelling of
  // `--document`, so using both counts as a repeat.
  check({
      {{"new", "T"}, at(new_t)},
      {{"new", "T", "-s", "active"}, at(active)},
      {{"new", "T", "--status", "active"}, at(active)},
      {{"new", "T", "--file", "issues-active.md"}, at(doc)},
      {{"new", "T", "--document", "issues-active.md"}, at(doc)},
      {{"new", "T", "--file", "a.md", "--document", "b.md"}, usage("'--document <FILE>' cannot be used multiple")},
      {{"new", "T", "--labels", "refactor,important", "--decisions", "DEC-31,DEC-30"}, at(lists)},
      {{"new", "T", "--description-file", "d\xff.txt"}, at(raw_path)},
      {{"new", "\xff"}, usage("invalid value for '<TITLE>': the text is not valid UTF-8")},
      {{"new", "T", "--labels", "a\xc3("}, usage("invalid value for '--labels <LABELS>': the text is not valid UTF-8")},
      {{"new", "-x"}, usage("unexpected argument '-x' found")},
      {{"new", "--", "-x"}, at(c::New{.title = "-x", .category = "iss", .status = "backlog"})},
      {{"new"}, usage("<TITLE>")},
      {{"new", "T", "--desc", "x"}, usage("unexpected argument '--desc' found")},
      {{"new", "T", "--plan"}, usage("a value is required for '--plan <PLAN>'")},
      {{"decompose", "ISS-140", "--link", "ISS-131,ISS-136", "--link", "STOR-09"},
       at(c::Decompose{.parent = "ISS-140", .category = "iss", .link = {"ISS-131", "ISS-136", "STOR-09"}})},
      {{"decompose", "ISS-140", "Agent task"},
       at(c::Decompose{.parent = "ISS-140", .title = "Agent task", .category = "iss"})},
      {{"edit", "ISS-140"}, at(edit)},
      {{"edit", "ISS-140", "--owner", ""}, at(owner)},
      {{"edit", "ISS-140", "--description-file", ""}, usage("a path must not be empty")},
      {{"edit", "ISS-140", "--title", "a", "--title", "b"}, usage("cannot be used multiple times")},
      {{"edit", "ISS-140", "-s", "active"}, usage("unexpected argument '-s' found")},
      {{"set", "ISS-42", "done"}, at(c::Set{"ISS-42", "done"})},
      {{"set", "ISS-42"}, usage("<STATUS>")},
      {{"rename-id", "202", "ISS-202"}, at(c::RenameId{"202", "ISS-202"})},
      {{"rename-id", "a", "b", "c"}, usage("unexpected argument 'c' found")},
      {{"delete", "ISS-7"}, at(c::Delete{"ISS-7", false})},
      {{"delete", "ISS-7", "-f"}, at(c::Delete{"ISS-7", true})},
      {{"delete", "ISS-7", "--force"}, at(c::Delete{"ISS-7", true})},
      {{"delete", "ISS-7", "-f", "-f"}, usage("the argument '--force' cannot be used multiple times")},
      {{"decline", "ISS-1", "--reason", "obsolete"}, at(c::Decline{"ISS-1", "obsolete"})},
      {{"decline", "--reason", "", "ISS-1"}, at(c::Decline{"ISS-1", ""})},
      {{"decline", "ISS-1"}, usage("--reason <REASON>")},
      {{"supersede", "ISS-1", "--by", "ISS-2", "--reason", "r"}, at(c::Supersede{"ISS-1", "ISS-2", "r"})},
      {{"supersede", "ISS-1", "--reason", "obsolete"}, usage("--by <REPLACEMENT>")},
      {{"shelve", "ISS-1", "--reason", "kept"}, at(c::Shelve{"ISS-1", "kept"})},
      {{"move", "ISS-1", "ISS-2", "--to", "issues-active.md"}, at(c::Move{{"ISS-1", "ISS-2"}, "issues-active.md", {}})},
      {{"move", "--to", "archive.md", "--label", "polish"},
       at(c::Move{{}, "archive.md", BulkQueryArgs{.label = {"polish"}}})},
      {{"move", "-t", "a.md", "--file", "x", "-f", "q"},
       at(c::Move{{}, "a.md", BulkQueryArgs{.filter = "q", .file = "x"}})},
      {{"move", "ISS-1"}, usage("--to <TO>")},
      {{"split", "-t", "s.md", "--status", "done"}, at(c::Split{"s.md", BulkQueryArgs{.status = {"done"}}})},
      {{"archive", "-t", "old.md"}, at(c::Archive{"old.md", {}})},
  });
}

// Covers the steps an issue goes through from start to landing, plus `hotfix`, which needs the
// most options of all the commands here and so gets helpers for its rows.
TEST(MainCli, LifecycleCommands) {
  // The result of a hotfix with every option given. Files are split at commas and gathered over
  // repeats: `a.rs,b.rs` and then `c.rs` make three. Impact facts gather over repeats too but
  // aren't split, so `one, two` stays a single fact with its comma.
  const c::Hotfix hotfix{.title = "Fix",
                         .what_changed = "w",
                         .why = "y",
                         .verification = "v",
                         .handoff = "h",
                         .files = {"a.rs", "b.rs", "c.rs"},
                         .impact = "minor",
                         .impact_facts = {"one, two", "three"}};
  // The options that must be present in every accepted hotfix row. Title and impact are left out,
  // so that rows can place them freely.
  const std::vector<std::string> hotfix_words = {"--what-changed", "w",         "--why",     "y",
                                                 "--verification", "v",         "--handoff", "h",
                                                 "--files",        "a.rs,b.rs", "--files",   "c.rs"};
  // Puts the shared options between two groups of words, which lets a row try the title on either
  // side of them: `hotfix Fix` followed by the options, or `hotfix`, the options, then `Fix`. Both
  // lists are taken by value, so growing the first one leaves the caller's words alone.
  auto words = [&](std::vector<std::string> before, std::vector<std::string> after) {
    before.insert(before.end(), hotfix_words.begin(), hotfix_words.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  // The same hotfix without the two impact options. Both are optional: an impact that wasn't given
  // is unset, not `none`, which is a choice of its own.
  c::Hotfix plain = hotfix;
  plain.impact.reset();
  plain.impact_facts.clear();
  // `restore -- --show-toplevel` gives a dashed word as the plain argument; without the separator
  // it would be read as an option. Impact choices are case-sensitive, so `MINOR` is refused with
  // the list of allowed words. The row without `--files` spells out the other four options, which
  // proves that the message names just the one still needed. `--title` is unknown here because the
  // title is positional.
  check({
      {{"start", "ISS-1"}, at(c::Start{"ISS-1"})},
      {{"start"}, usage("the following required arguments were not provided:\n  <ID>")},
      {{"finish", "ISS-1"}, at(c::Finish{"ISS-1"})},
      {{"handoff", "--to", "bob", "ISS-1"}, at(c::Handoff{"ISS-1", "bob"})},
      {{"handoff", "ISS-1", "--to", "bob", "--to", "eve"}, usage("cannot be used multiple times")},
      {{"done", "ISS-1"}, at(c::Done{"ISS-1"})},
      {{"land", "ISS-1"}, at(c::Land{"ISS-1"})},
      {{"restore", "HEAD~3"}, at(c::Restore{"HEAD~3"})},
      {{"restore", "--", "--show-toplevel"}, at(c::Restore{"--show-toplevel"})},
      {{"gc"}, at(c::Gc{})},
      {{"gc", "x"}, usage("unexpected argument 'x' found")},
      {{"preflight", "ISS-1"}, at(c::Preflight{"ISS-1"})},
      {words({"hotfix", "Fix"}, {"--impact", "minor", "--impact-fact", "one, two", "--impact-fact", "three"}),
       at(hotfix)},
      {words({"hotfix"}, {"Fix"}), at(plain)},
      {words({"hotfix", "--impact", "MINOR"}, {"Fix"}),
       usage("invalid value 'MINOR' for '--impact <IMPACT>'\n  [possible values: none, patch, minor, major]")},
      {{"hotfix", "Fix", "--what-changed", "w", "--why", "y", "--verification", "v", "--handoff", "h"},
       usage("the following required arguments were not provided:\n  --files <FILES>")},
      {words({"hotfix", "Fix"}, {"--impact-facts", "x"}), usage("unexpected argument '--impact-facts' found")},
      {words({"hotfix", "Fix"}, {"--title", "x"}), usage("unexpected argument '--title' found")},
  });
}

// Covers setup, batch and store commands, then one or two calls for each command group to show
// that the root hands the rest of the words to the group's own grammar. The groups' finer rules
// aren't repeated here.
TEST(MainCli, ProjectStoreBatchAndGroupCommands) {
  // A lone `-` counts as a value, not as an option, so `batch -` parses, and so does `batch` with
  // no argument. `--out-dir` is a second spelling of `--out`; using both is a repeat, reported
  // under `--out`, and with neither the output goes to `docs/architecture-governed`. In `plan set
  // A -p /x B` the path option may stand between the ids: it is taken out, and the list is still
  // A, B. `resolve-store` may omit its side, but a given one must match a choice exactly, so
  // `mine` does not stand for `keep-mine`.
  check({
      {{"init"}, at(c::Init{})},
      {{"apply"}, usage("<PLAN>")},
      {{"apply", "p.toml"}, at(c::Apply{"p.toml", false})},
      {{"apply", "p.toml", "--dry-run"}, at(c::Apply{"p.toml", true})},
      {{"batch"}, at(c::Batch{std::nullopt, false})},
      {{"batch", "-"}, at(c::Batch{"-", false})},
      {{"batch", "m.toml", "--dry-run"}, at(c::Batch{"m.toml", true})},
      {{"lint", "--strict"}, at(c::Lint{true})},
      {{"link", "--list"}, at(c::Link{.list = true})},
      {{"link", "../p", "--key", "k", "--label", "L", "--repo", "R"}, at(c::Link{"../p", "k", "L", false, "R"})},
      {{"link", "a", "b"}, usage("unexpected argument 'b' found")},
      {{"relink", "k"}, usage("<PATH>")},
      {{"relink", "k", "../p"}, at(c::Relink{"k", "../p"})},
      {{"migrate-stores"}, at(c::MigrateStores{false, false})},
      {{"migrate-stores", "--all", "--yes"}, at(c::MigrateStores{true, true})},
      {{"export-architecture", "--morvex-bundle", "b"}, at(c::ExportArchitecture{"b", "docs/architecture-governed"})},
      {{"export-architecture", "--morvex-bundle", "b", "--out", "o"}, at(c::ExportArchitecture{"b", "o"})},
      {{"export-architecture", "--morvex-bundle", "b", "--out-dir", "o"}, at(c::ExportArchitecture{"b", "o"})},
      {{"export-architecture", "--morvex-bundle", "b", "--out", "o", "--out-dir", "p"},
       usage("'--out <OUT_DIR>' cannot be used multiple times")},
      {{"export-architecture"}, usage("--morvex-bundle <MORVEX_BUNDLE>")},
      {{"doctor"}, at(c::Doctor{false})},
      {{"doctor", "--fix"}, at(c::Doctor{true})},
      {{"resolve-store"}, at(c::ResolveStore{std::nullopt})},
      {{"resolve-store", "newest"}, at(c::ResolveStore{"newest"})},
      {{"resolve-store", "Newest"},
       usage("invalid value 'Newest' for '<SIDE>'\n  [possible values: keep-mine, take-remote, newest]")},
      {{"resolve-store", "mine"}, usage("invalid value 'mine' for '<SIDE>'")},
      {{"plan", "next"}, at(c::Plan{{main_cli_plan::Next{}}})},
      {{"plan", "set", "A", "-p", "/x", "B"}, at(c::Plan{{main_cli_plan::Set{{"A", "B"}}}}, "/x")},
      {{"decision", "show", "DEC-1"}, at(c::Decision{{main_cli_decision::Show{"DEC-1"}}})},
      {{"verification", "record", "--help"}, shown("Usage: olvet verification record")},
      {{"charter", "show"}, at(c::Charter{{main_cli_charter::Show{}}})},
      {{"comment", "list", "ISS-1"}, at(c::Comment{{main_cli_comment::List{"ISS-1"}}})},
      {{"comment"}, Usage{2, Stream::Stderr, "Add or list comments/notes on an issue\n\nUsage: olvet comment"}},
  });
}

// The nested groups wrap twice: the outer value names the group and the inner one its subcommand.
// The short namespace names keep apart subcommands that share a name, such as `New` for milestones
// and for epics.
TEST(MainCli, MilestoneVersionEpicRoadmapPeopleAndBackup) {
  namespace ms = main_cli_milestone;
  namespace ver = main_cli_version;
  namespace ep = main_cli_epic;
  namespace rm = main_cli_roadmap;
  namespace pp = main_cli_people;
  namespace bk = main_cli_backup;
  // Which values are checked here and which are only carried matters when changing a field's type.
  // The source kind defaults to `cargo` and `yaml` passes as plain text, but the preference for
  // merging people is an enum with two exact words, and `Survivor` with a capital is refused.
  // `roadmap set` doesn't split at commas: `CORE UI` gives two entries and `CORE,UI` gives one.
  // Some values have to come through an option even when a bare word might seem clear, so `backup
  // create /mnt/backups` fails without `--to`. `--dry-run` belongs to `bump` and is unknown to
  // `get`.
  check({
      {{"milestone", "new", "Beta"}, at(c::Milestone{{ms::New{"Beta", std::nullopt}}})},
      {{"milestone", "new", "Beta", "--target-version", "2.0.0"}, at(c::Milestone{{ms::New{"Beta", "2.0.0"}}})},
      {{"milestone", "link", "ISS-12", "MS-3"}, at(c::Milestone{{ms::Link{"ISS-12", "MS-3"}}})},
      {{"milestone", "link", "ISS-12"}, usage("<MILESTONE_ID>")},
      {{"milestone", "check", "MS-3"}, at(c::Milestone{{ms::Check{"MS-3"}}})},
      {{"version", "get"}, at(c::Version{{ver::Get{}}})},
      {{"version", "get", "--dry-run"}, usage("unexpected argument '--dry-run' found")},
      {{"version", "bump", "1.4.0"}, at(c::Version{{ver::Bump{"1.4.0", false}}})},
      {{"version", "bump", "1.4.0", "--dry-run"}, at(c::Version{{ver::Bump{"1.4.0", true}}})},
      {{"version", "set-source", "FILE"}, at(c::Version{{ver::SetSource{"FILE", "cargo"}}})},
      {{"version", "set-source", "FILE", "--kind", "yaml"}, at(c::Version{{ver::SetSource{"FILE", "yaml"}}})},
      {{"version", "assess", "ISS-7", "--impact", "minor", "--fact", "A", "--fact", "B"},
       at(c::Version{{ver::Assess{"ISS-7", "minor", {"A", "B"}}}})},
      {{"version", "assess", "ISS-7", "--impact", "none"}, at(c::Version{{ver::Assess{"ISS-7", "none", {}}}})},
      {{"version", "assess", "ISS-7"}, usage("--impact <IMPACT>")},
      {{"epic", "new", "CORE", "Engine", "--milestone-id", "MS-1"},
       at(c::Epic{{ep::New{"CORE", "Engine", std::nullopt, "MS-1"}}})},
      {{"epic", "show", "CORE"}, at(c::Epic{{ep::Show{"CORE"}}})},
      {{"roadmap", "set"}, at(c::Roadmap{{rm::Set{}}})},
      {{"roadmap", "set", "CORE", "UI"}, at(c::Roadmap{{rm::Set{{"CORE", "UI"}}}})},
      {{"roadmap", "set", "CORE,UI"}, at(c::Roadmap{{rm::Set{{"CORE,UI"}}}})},
      {{"people", "add", "alice", "Alice", "--title", "Engineer"},
       at(c::People{{pp::Add{"alice", "Alice", std::nullopt, "Engineer", std::nullopt}}})},
      {{"people", "use", "alice"}, at(c::People{{pp::Use{"alice"}}})},
      {{"people", "use"}, usage("<USER_ID>")},
      {{"people", "whoami", "alice"}, usage("unexpected argument 'alice' found")},
      {{"people", "merge", "dup", "keep", "--prefer", "survivor"},
       at(c::People{{pp::Merge{"dup", "keep", pp::PersonProfilePreferenceArg::Survivor}}})},
      {{"people", "merge", "dup", "keep", "--prefer", "source"},
       at(c::People{{pp::Merge{"dup", "keep", pp::PersonProfilePreferenceArg::Source}}})},
      {{"people", "merge", "dup", "keep"}, usage("--prefer <PREFER>")},
      {{"people", "merge", "dup", "keep", "--prefer", "Survivor"},
       usage("invalid value 'Survivor' for '--prefer <PREFER>'\n  [possible values: source, survivor]")},
      {{"people", "merge", "dup", "keep", "--prefer", "both"}, usage("[possible values: source, survivor]")},
      {{"people", "help"}, usage("unrecognized subcommand 'help'")},
      {{"backup", "create", "--to", "/mnt/backups"}, at(c::Backup{{bk::Create{"/mnt/backups"}}})},
      {{"backup", "create", "/mnt/backups"}, usage("unexpected argument '/mnt/backups' found")},
      {{"backup", "restore", "project.bundle", "--into", "fresh"},
       at(c::Backup{{bk::Restore{"project.bundle", "fresh"}}})},
      {{"backup", "restore", "project.bundle"}, usage("--into <INTO>")},
      {{"backup", "help"}, usage("unrecognized subcommand 'help'")},
  });
}

// `agent-guard` passes another program's words through, so its grammar stops early: the first word
// that isn't one of its own options ends parsing, and everything from there on is kept as it
// stands.
TEST(MainCli, AgentIntegrationAndServerCommands) {
  // Own options must come first: in `rg --check-rg` the flag is just another kept word and stays
  // false. A `--` directly after the options is dropped, but one inside the kept words stays, and
  // even `--help` and `-p` are then plain text. Port numbers have 16 bits, so 65535 fits and 65536
  // is too large, and 0 is accepted. Installing, uninstalling and checking the service exclude
  // each other, and as elsewhere the flag typed first is named first. `--shell-guard` goes with
  // `--remove`, but `--git-auth` does not.
  check({
      {{"agent-guard", "--check-rg", "--", "rg", "-n", "x"}, at(c::AgentGuard{true, {"rg", "-n", "x"}})},
      {{"agent-guard", "--check-rg", "rg", "-n", "x"}, at(c::AgentGuard{true, {"rg", "-n", "x"}})},
      {{"agent-guard", "rg", "--check-rg"}, at(c::AgentGuard{false, {"rg", "--check-rg"}})},
      {{"agent-guard", "-rn", "x", "--", "-p", "/r", "--help"},
       at(c::AgentGuard{false, {"-rn", "x", "--", "-p", "/r", "--help"}})},
      {{"agent-guard", "-p", "/r", "--check-rg", "rg"}, at(c::AgentGuard{true, {"rg"}}, "/r")},
      {{"agent-guard", "--help"}, shown("Reads a Claude Code PreToolUse hook payload")},
      {{"enable"}, at(c::Enable{})},
      {{"enable", "--user", "--git-auth", "--shell-guard"}, at(c::Enable{true, false, true, true})},
      {{"enable", "--user", "--remove", "--shell-guard"}, at(c::Enable{true, true, false, true})},
      {{"enable", "--git-auth", "--remove"}, usage("the argument '--git-auth' cannot be used with '--remove'")},
      {{"enable", "--remove", "--git-auth"}, usage("the argument '--remove' cannot be used with '--git-auth'")},
      {{"mcp"}, at(c::Mcp{false})},
      {{"mcp", "--hub"}, at(c::Mcp{true})},
      {{"serve"}, at(c::Serve{7977, false, false, false})},
      {{"serve", "--port", "0"}, at(c::Serve{0, false, false, false})},
      {{"serve", "--port", "65535", "--install-service"}, at(c::Serve{65535, true, false, false})},
      {{"serve", "--port=8080", "--check"}, at(c::Serve{8080, false, false, true})},
      {{"serve", "--port", "65536"}, usage("invalid value '65536' for '--port <PORT>': number too large")},
      {{"serve", "--port", "http"}, usage("invalid value 'http' for '--port <PORT>': invalid digit found in string")},
      {{"serve", "--install-service", "--uninstall-service"}, usage("cannot be used with '--uninstall-service'")},
      {{"serve", "--check", "--install-service"}, usage("'--check' cannot be used with '--install-service'")},
      {{"serve", "--uninstall-service", "--check"}, usage("'--uninstall-service' cannot be used with '--check'")},
      {{"serve", "--check", "--check"}, usage("cannot be used multiple times")},
      {{"setup"}, at(c::Setup{false})},
      {{"setup", "--user"}, at(c::Setup{true})},
      {{"setup", "--port", "1"}, usage("unexpected argument '--port' found")},
  });
}

// Sizes far beyond normal use show that nothing is dropped or cut off and that refusals still come
// back as outcomes. The word list is reused from step to step, so the order of the blocks matters.
TEST(MainCli, ZeroManyAndHugeArguments) {
  // Even the program name is absent here. The result must equal that of a bare `olvet`: the
  // current directory and no command.
  auto none = Cli::try_parse({});
  ASSERT_TRUE(std::holds_alternative<Cli>(none));
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(std::get<Cli>(none), (Cli{".", std::nullopt}));

  std::vector<std::string> prefixes(100000, "P");
  std::vector<std::string> args{"olvet", "roadmap", "set"};
  args.insert(args.end(), prefixes.begin(), prefixes.end());
  auto many = Cli::try_parse(args);
  ASSERT_TRUE(std::holds_alternative<Cli>(many));
  // Comparing with the original list checks the order as well as the number of entries.
  EXPECT_EQ(std::get<Cli>(many), at(c::Roadmap{{main_cli_roadmap::Set{prefixes}}}));

  std::vector<std::string> labels{"olvet", "list"};
  // Each pass adds an option and its value, so 50000 passes add 100000 words but just 50000
  // labels.
  for (int i = 0; i < 50000; ++i) labels.insert(labels.end(), {"--label", "x"});
  auto repeated = Cli::try_parse(labels);
  ASSERT_TRUE(std::holds_alternative<Cli>(repeated));
  EXPECT_EQ(std::get<c::List>(*std::get<Cli>(repeated).command).query.label.size(), 50000u);

  // Overwrites `roadmap set` in the same list. `-rn` is no option of `agent-guard`, so it starts
  // the kept words, and 1 + 100000 gives the size expected below.
  args[1] = "agent-guard";
  args[2] = "-rn";
  auto trailing = Cli::try_parse(args);
  ASSERT_TRUE(std::holds_alternative<Cli>(trailing));
  EXPECT_EQ(std::get<c::AgentGuard>(*std::get<Cli>(trailing).command).args.size(), 100001u);

  // The list now reads `show -rn P P ...`. `show` takes a single id and has no such option, so
  // this must be refused with status 2 and not parsed in part.
  args[1] = "show";
  auto refused = Cli::try_parse(args);
  ASSERT_TRUE(std::holds_alternative<Outcome>(refused));
  EXPECT_EQ(std::get<Outcome>(refused).status, 2);

  // 1 << 20 is 1048576, so the string is one mebibyte long. It is used once as a positional word
  // and once as an option's value in the same call.
  const std::string huge(1 << 20, 'x');
  auto big = Cli::try_parse({"olvet", "new", huge, "--description", huge});
  ASSERT_TRUE(std::holds_alternative<Cli>(big));
  EXPECT_EQ(std::get<c::New>(*std::get<Cli>(big).command).description, huge);
  // An unknown option of the same size. The parser has to turn it into an ordinary refusal,
  // however long the offending word is.
  auto big_error = Cli::try_parse({"olvet", "--" + huge});
  ASSERT_TRUE(std::holds_alternative<Outcome>(big_error));
  EXPECT_EQ(std::get<Outcome>(big_error).status, 2);
}

}  // namespace
