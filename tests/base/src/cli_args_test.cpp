/*
 * Checks a declarative command line parser by running word lists against small command trees.
 * Constant Arg tables are copied into Command objects, try_parse matches an argv against the tree,
 * and the result is either Matches or an Outcome with status, stream and text. Matches are
 * rendered as one line of text, so that a table row can state a whole expected parse; outcomes are
 * compared by status, stream and a fragment of their text. Separate trees cover plain arguments,
 * global options with trailing values, and the parser's own help command. Number parsing, the
 * typed Reader and the derived names are tested directly, without a command line.
 */
#include "base/src/cli_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace base::cli_args;

// Only `after` declares the conflict, yet the rows expect a refusal whichever of the two options
// comes first.
constexpr std::string_view kBefore[] = {"before"};
// An alias is a second spelling of the same argument, not a second argument: `--filter a --find b`
// counts as a repeat and is reported under the main name, `--filter`.
constexpr std::string_view kFind[] = {"find"};

// Long options are spelled from the id, so `out_file` is given as `--out-file`. The positionals
// fill in declared order: the first free word is `id`, the second `extra`, and a third is refused.
// Keep `id`, `extra` and `name` as the first three entries, because DerivedNamesAndGroups copies
// just those.
constexpr Arg kRunArgs[] = {
    {.id = "id", .kind = ArgKind::Positional, .required = true},
    {.id = "extra", .kind = ArgKind::Positional},
    {.id = "name"},
    {.id = "tag", .kind = ArgKind::Repeated},
    {.id = "filter", .short_name = 'f', .aliases = kFind},
    {.id = "out_file", .type = ValueType::Path},
    {.id = "count", .type = ValueType::Size},
    {.id = "quiet", .kind = ArgKind::Flag},
    {.id = "after", .conflicts = kBefore},
    {.id = "before"},
    {.id = "mode", .default_value = "fast"},
};
// Takes any number of words, none included, and keeps them in the order given: `c a b` stays `c a
// b`.
constexpr Arg kSetArgs[] = {{.id = "ids", .kind = ArgKind::Positionals}};
// Required and repeated together mean at least one use. Equal values are kept, so `--check x
// --check x` gives two entries.
constexpr Arg kNeedArgs[] = {{.id = "check", .kind = ArgKind::Repeated, .required = true}};
// Belongs to the group itself, so it is written before the sub-command's word and its value is
// found at the group's level, not at that of `run`.
constexpr Arg kHostArgs[] = {{.id = "path"}};

// The tree is built from the leaves up, because each list of sub-commands takes copies: a change
// made to `run` after the group has been filled would not reach the tree.
Command test_root() {
  Command run{.name = "run", .about = "Run one thing"};
  run.args.assign(std::begin(kRunArgs), std::end(kRunArgs));
  Command set{.name = "set", .about = "Set many"};
  set.args.assign(std::begin(kSetArgs), std::end(kSetArgs));
  Command need{.name = "need", .about = "Needs a check"};
  need.args.assign(std::begin(kNeedArgs), std::end(kNeedArgs));
  // The two settings answer different inputs. `group` with nothing after it shows the help text,
  // while `group --path x` is not bare and gets the error that a sub-command is required.
  Command group{.name = "group", .about = "A group", .subcommand_required = true, .help_when_bare = true};
  group.args.assign(std::begin(kHostArgs), std::end(kHostArgs));
  group.subcommands = {run, set, need};
  // Neither setting is turned on here, so `prog` alone is a successful match with no values.
  Command root{.name = "prog", .about = "The program"};
  root.subcommands = {group};
  return root;
}

// One line per matched level: the command word, then every present id with its values;
// "~" marks a value that did not come from the command line.
std::string describe(const Matches& m) {
  // This list fixes the order of the output, whatever the order on the command line. An id that is
  // missing here is left out of the text without a failure, so a new argument in a table whose
  // matches go through describe() needs an entry here as well.
  static constexpr std::string_view kIds[] = {"path", "id",    "extra", "name",  "tag",  "filter", "out_file",
                                              "count", "quiet", "after", "before", "mode", "ids",    "check", "depth"};
  std::string out;
  for (std::string_view id : kIds) {
    const auto* values = m.values(id);
    // An absent argument prints nothing, which differs from one filled in by the parser: a flag
    // not given shows as `quiet=~false` and a default as `mode=~[fast]`.
    if (values == nullptr) continue;
    out += " " + std::string(id) + "=" + (m.given(id) ? "" : "~");
    for (std::size_t i = 0; i < values->size(); ++i) {
      if (i > 0) out += ",";
      const Value& v = (*values)[i];
      // Each type has its own look, so a value stored under the wrong type fails the comparison.
      // The brackets also make an empty text visible: `--tag=` gives `tag=[]`, which is not the
      // same as no tag.
      if (auto* s = std::get_if<std::string>(&v)) out += "[" + *s + "]";
      if (auto* p = std::get_if<std::filesystem::path>(&v)) out += "path[" + p->string() + "]";
      if (auto* n = std::get_if<std::uint64_t>(&v)) out += std::to_string(*n);
      if (auto* b = std::get_if<bool>(&v)) out += *b ? "true" : "false";
    }
  }
  // The recursion adds one ` | ` part for each level, so `group --path h run A` begins ` | group
  // path=[h] | run id=[A]`.
  if (const SubcommandMatch* sub = m.subcommand()) out += " | " + sub->name + describe(sub->matches);
  return out;
}

// Rows fill this by position. A row for a match stops after `matched`; a row for an outcome gives
// an empty `matched` and then status, stream and fragment.
struct Expect {
  std::vector<std::string> words;
  std::string matched{};  // describe() of the result, or empty for an outcome
  int status = 0;
  Stream stream = Stream::Stdout;
  std::string fragment{};  // a part of the outcome's text
};

void check(const Expect& row) {
  // The file name of this path equals the root's own name, so usage lines read `prog` whichever of
  // the two the parser takes.
  std::vector<std::string> argv{"/usr/bin/prog"};
  argv.insert(argv.end(), row.words.begin(), row.words.end());
  std::string where;
  for (const auto& w : row.words) where += " '" + w + "'";
  // Every row runs through the same assertions, so without the trace a failure would not tell
  // which command line caused it.
  SCOPED_TRACE(where);
  ParseResult result = try_parse(test_root(), argv);
  // An empty `matched` means that an outcome is expected. A successful match that renders as empty
  // text therefore can't be written as a row, which is why the bare root is checked by hand
  // further down.
  if (!row.matched.empty()) {
    // The streamed message is evaluated only when the assertion fails. That matters here, because
    // std::get<Outcome> on a result that holds Matches would throw.
    ASSERT_TRUE(std::holds_alternative<Matches>(result)) << std::get<Outcome>(result).text;
    EXPECT_EQ(describe(std::get<Matches>(result)), row.matched);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<Outcome>(result)) << describe(std::get<Matches>(result));
  const Outcome& outcome = std::get<Outcome>(result);
  EXPECT_EQ(outcome.status, row.status);
  EXPECT_EQ(outcome.stream, row.stream);
  // A row pins only the words in its fragment, and an empty fragment would accept whatever text
  // came back.
  EXPECT_NE(outcome.text.find(row.fragment), std::string::npos) << outcome.text;
}

constexpr auto kErr = Stream::Stderr;
constexpr auto kOut = Stream::Stdout;

TEST(CliArgs, MatchesValuesByTheirDeclarations) {
  // An attached value starts after the first `=`, so `--name=a=b` gives `a=b`. A short option
  // takes its value directly or after `=`: `-fq` and `-f=q` both give `q`. A lone `-` is an
  // ordinary word and fills `id`. After `--` nothing is read as an option, so `-x` and `--quiet`
  // land in `id` and `extra` and the flag stays false.
  const Expect rows[] = {
      {{"group", "run", "A"}, " | group | run id=[A] quiet=~false mode=~[fast]"},
      {{"group", "run", "--quiet", "A", "--name", "n", "B", "--tag", "x", "--tag", "y", "-f", "q", "--out-file",
        "/p", "--count", "+3", "--mode", "slow"},
       " | group | run id=[A] extra=[B] name=[n] tag=[x],[y] filter=[q] out_file=path[/p] count=3 quiet=true "
       "mode=[slow]"},
      // Attached values, the empty text, a lone "-" and the end of options.
      {{"group", "run", "--name=a=b", "-fq", "--tag=", "A"}, " | group | run id=[A] name=[a=b] tag=[] filter=[q] quiet=~false mode=~[fast]"},
      {{"group", "run", "-f=q", "--name", "", "-"}, " | group | run id=[-] name=[] filter=[q] quiet=~false mode=~[fast]"},
      {{"group", "run", "--", "-x", "--quiet"}, " | group | run id=[-x] extra=[--quiet] quiet=~false mode=~[fast]"},
      {{"group", "run", "--find", "q", "A"}, " | group | run id=[A] filter=[q] quiet=~false mode=~[fast]"},
      // A path keeps its bytes; the host's own option sits at its level.
      {{"group", "--path", "h", "run", "--out-file", "\xff", "A"},
       " | group path=[h] | run id=[A] out_file=path[\xff] quiet=~false mode=~[fast]"},
      {{"group", "set"}, " | group | set"},
      {{"group", "set", "c", "a", "b"}, " | group | set ids=[c],[a],[b]"},
      {{"group", "need", "--check", "x", "--check", "x"}, " | group | need check=[x],[x]"},
  };
  // A fatal assertion returns from check() only, so the remaining rows still run after one has
  // failed.
  for (const Expect& row : rows) check(row);

  // The root needs no sub-command and shows no help when bare.
  ParseResult bare = try_parse(test_root(), std::vector<std::string>{"prog"});
  ASSERT_TRUE(std::holds_alternative<Matches>(bare));
  EXPECT_EQ(describe(std::get<Matches>(bare)), "");
}

TEST(CliArgs, RefusesMalformedCommandLinesAsUsageErrors) {
  // A word that looks like an option is not taken as a separate value, so `--count -1` reports a
  // missing value, while the attached `--count=1x` reaches the number parser and fails there.
  // Names must match in full and in case: `--nam`, `--Name`, `ru` and `Run` are all refused. In
  // `group -- run` the `--` also ends the search for a sub-command. A conflict message names first
  // the option that was given first. The bytes `\xc3(` are invalid UTF-8 because `\xc3` needs a
  // continuation byte after it.
  const Expect rows[] = {
      {{"group", "run", "A", "--name", "a", "--name", "b"}, "", 2, kErr, "'--name <NAME>' cannot be used multiple times"},
      {{"group", "run", "A", "--filter", "a", "--find", "b"}, "", 2, kErr, "'--filter <FILTER>' cannot be used multiple"},
      {{"group", "run", "A", "--quiet", "--quiet"}, "", 2, kErr, "'--quiet' cannot be used multiple times"},
      {{"group", "run", "A", "--quiet=yes"}, "", 2, kErr, "unexpected value 'yes' for '--quiet'"},
      {{"group", "run", "A", "--name", "--quiet"}, "", 2, kErr, "a value is required for '--name <NAME>'"},
      {{"group", "run", "A", "--name"}, "", 2, kErr, "a value is required for '--name <NAME>'"},
      {{"group", "run", "A", "--name", "\xc3("}, "", 2, kErr, "'--name <NAME>': the text is not valid UTF-8"},
      {{"group", "run", "\xff"}, "", 2, kErr, "'<ID>': the text is not valid UTF-8"},
      {{"group", "run", "A", "--out-file", ""}, "", 2, kErr, "invalid value '' for '--out-file <OUT_FILE>'"},
      {{"group", "run", "A", "--out-file="}, "", 2, kErr, "a path must not be empty"},
      {{"group", "run", "A", "--after", "x", "--before", "y"}, "", 2, kErr,
       "the argument '--after <AFTER>' cannot be used with '--before <BEFORE>'"},
      {{"group", "run", "A", "--before", "y", "--after", "x"}, "", 2, kErr,
       "the argument '--before <BEFORE>' cannot be used with '--after <AFTER>'"},
      {{"group", "run", "A", "--count", "-1"}, "", 2, kErr, "a value is required for '--count <COUNT>'"},
      {{"group", "run", "A", "-1"}, "", 2, kErr, "unexpected argument '-1' found"},
      {{"group", "run", "A", "--count="}, "", 2, kErr, "cannot parse integer from empty string"},
      {{"group", "run", "A", "--count=1x"}, "", 2, kErr, "invalid digit found in string"},
      {{"group", "run", "A", "--count", "18446744073709551616"}, "", 2, kErr, "number too large to fit in target type"},
      {{"group", "run", "A", "B", "C"}, "", 2, kErr, "unexpected argument 'C' found"},
      {{"group", "run", "A", "--nope"}, "", 2, kErr, "unexpected argument '--nope' found"},
      {{"group", "run", "A", "--Name", "x"}, "", 2, kErr, "unexpected argument '--Name' found"},
      {{"group", "run", "A", "--nam", "x"}, "", 2, kErr, "unexpected argument '--nam' found"},
      {{"group", "run"}, "", 2, kErr, "the following required arguments were not provided:\n  <ID>"},
      {{"group", "need"}, "", 2, kErr, "required arguments were not provided:\n  --check <CHECK>"},
      {{"group", "Run"}, "", 2, kErr, "unrecognized subcommand 'Run'"},
      {{"group", "ru"}, "", 2, kErr, "unrecognized subcommand 'ru'"},
      {{"group", "help"}, "", 2, kErr, "unrecognized subcommand 'help'"},
      {{"group", "--", "run"}, "", 2, kErr, "unexpected argument 'run' found"},
      {{"group", "--path", "x"}, "", 2, kErr, "'prog group' requires a subcommand but one was not provided"},
      // The usage line of the command concerned follows the message.
      {{"group", "run", "--nope"}, "", 2, kErr, "\n\nUsage: prog group run [OPTIONS] <ID> [EXTRA]\n"},
  };
  for (const Expect& row : rows) check(row);
}

TEST(CliArgs, HelpGoesToStandardOutputAndABareGroupToStandardError) {
  // Help that was asked for is a success: status 0 on standard output. The bare group prints the
  // same text as an error, with status 2 on standard error. A help option ends the parse where it
  // stands, so `run -h` does not complain about the missing `<ID>` and `--nope` after `--help` is
  // not reported.
  const Expect rows[] = {
      {{"group"}, "", 2, kErr, "A group\n\nUsage: prog group [OPTIONS] <COMMAND>\n"},
      {{"group", "--help"}, "", 0, kOut, "A group\n\nUsage: prog group"},
      {{"group", "run", "-h"}, "", 0, kOut, "Run one thing\n\nUsage: prog group run"},
      {{"group", "run", "A", "--help", "--nope"}, "", 0, kOut, "Usage: prog group run"},
      {{"-h"}, "", 0, kOut, "The program\n\nUsage: prog [OPTIONS] [COMMAND]\n"},
      {{"group", "run", "--help=x"}, "", 2, kErr, "unexpected value 'x' for '--help'"},
  };
  for (const Expect& row : rows) check(row);

  // A program path whose file name is not UTF-8 leaves the root's name in usage lines.
  ParseResult odd = try_parse(test_root(), std::vector<std::string>{"/bin/\xff", "group"});
  // The bare group is used because its help text carries a usage line that begins with the
  // program's name.
  ASSERT_TRUE(std::holds_alternative<Outcome>(odd));
  EXPECT_NE(std::get<Outcome>(odd).text.find("Usage: prog group"), std::string::npos);

  // A reading error is reported like a usage error of the root.
  EXPECT_EQ(usage_error(test_root(), "prog", "the subcommand 'x' wasn't recognized"),
            (Outcome{2, kErr,
                     "error: the subcommand 'x' wasn't recognized\n\nUsage: prog [OPTIONS] [COMMAND]\n\n"
                     "For more information, try '--help'.\n"}));
}

// A count is one optional `+` followed by decimal digits. A leading zero does not change the base,
// so `010` is 10, and a `+` alone is an invalid digit rather than an empty string. The text is
// judged from left to right: `99999999999999999999x` is too large because the value overflows
// before the `x` is reached. The maximum itself is allowed, so with 65535 as the limit 65535
// passes and 65536 does not.
TEST(CliArgs, CountRule) {
  struct Row {
    std::string text;
    std::uint64_t max;
    // Holds the parsed number or the exact error text; the alternative in use decides which branch
    // of the loop checks the row.
    std::variant<std::uint64_t, std::string> expected;
  };
  const std::string empty = "cannot parse integer from empty string";
  const std::string large = "number too large to fit in target type";
  const std::string digit = "invalid digit found in string";
  const Row rows[] = {
      {"0", UINT64_MAX, 0u},
      {"+3", UINT64_MAX, 3u},
      {"010", UINT64_MAX, 10u},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, large},
      {"99999999999999999999x", UINT64_MAX, large},
      {"", UINT64_MAX, empty},
      {"+", UINT64_MAX, digit},
      {"-1", UINT64_MAX, digit},
      {"1x", UINT64_MAX, digit},
      {" 7", UINT64_MAX, digit},
      {"0x10", UINT64_MAX, digit},
      {"1.0", UINT64_MAX, digit},
      {"++1", UINT64_MAX, digit},
      {"65535", 65535, 65535u},
      {"65536", 65535, large},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto got = parse_count(row.text, row.max);
    if (auto* value = std::get_if<std::uint64_t>(&row.expected)) {
      // Must be fatal, since the next line reads the value, which is there only on success.
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_EQ(*got, *value);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.message(), std::get<std::string>(row.expected));
    }
  }
}

TEST(CliArgs, ReadingTakesValuesOutOnceAndReportsTheFirstMissing) {
  // The values are added by hand, so this test does not depend on the parser. Two calls with the
  // same id build one list, which is why `tag` reads back as `a` and `b`.
  Matches m;
  m.add("title", std::string("T"));
  m.add("tag", std::string("a"));
  m.add("tag", std::string("b"));
  m.add("file", std::filesystem::path("/f"));
  m.add("all", false, false);
  m.add("index", std::uint64_t{7});
  // The returned reference points into `m`: the value added through it is found again by
  // take_subcommand() below. It should not be used after that call has moved the level out.
  Matches& sub = m.set_subcommand("run");
  sub.add("x", std::string("y"));

  Reader r(m);
  EXPECT_EQ(r.text("title"), "T");
  EXPECT_EQ(r.texts("tag"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.optional_path("file"), std::filesystem::path("/f"));
  EXPECT_FALSE(r.flag("all"));
  EXPECT_EQ(r.size("index"), 7u);
  EXPECT_FALSE(r.error());
  // Taken values are gone; a missing list is empty and no error.
  EXPECT_EQ(r.optional_text("title"), std::nullopt);
  EXPECT_TRUE(r.texts("tag").empty());
  EXPECT_FALSE(r.error());
  // The first missing required value is the error; a later one does not replace it.
  EXPECT_EQ(r.text("title"), "");
  // An absent flag is an error of its own, unlike the stored `false` of `all` above. The error for
  // `title` was recorded first and has to stay.
  EXPECT_FALSE(r.flag("other"));
  ASSERT_TRUE(r.error());
  EXPECT_EQ(*r.error(),
            (ReadError{ReadErrorKind::MissingRequiredArgument, "the following required argument was not provided: title"}));

  // A value of another type reads as absent.
  Matches typed;
  typed.add("p", std::filesystem::path("/x"));
  Reader tr(typed);
  EXPECT_EQ(tr.optional_text("p"), std::nullopt);

  // Taking the sub-command removes it from `m`, so the second call finds none.
  auto taken = m.take_subcommand();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->name, "run");
  EXPECT_EQ(taken->matches.take_text("x"), "y");
  EXPECT_FALSE(m.take_subcommand());

  EXPECT_EQ(missing_subcommand(),
            (ReadError{ReadErrorKind::MissingSubcommand, "a subcommand is required but one was not provided"}));
  EXPECT_EQ(invalid_subcommand("Frob"),
            (ReadError{ReadErrorKind::InvalidSubcommand, "the subcommand 'Frob' wasn't recognized"}));
}

TEST(CliArgs, DerivedNamesAndGroups) {
  const Arg file{.id = "description_file", .type = ValueType::Path};
  EXPECT_EQ(long_option(file), "--description-file");
  EXPECT_EQ(value_name(file), "DESCRIPTION_FILE");
  // A `long_name` replaces the spelling of the option but not the name of its value, which still
  // comes from the id: `--document <FILE>`. Aliases do not appear in the display name.
  const Arg doc{.id = "file", .long_name = "document", .aliases = kFind};
  EXPECT_EQ(display_name(doc), "--document <FILE>");
  EXPECT_EQ(display_name(Arg{.id = "ids", .kind = ArgKind::Positionals}), "<IDS>...");
  EXPECT_EQ(display_name(Arg{.id = "all", .kind = ArgKind::Flag}), "--all");

  Command c{.name = "c"};
  // Copies `id`, `extra` and `name`. The expected member list follows their order in kRunArgs.
  c.args.assign(std::begin(kRunArgs), std::begin(kRunArgs) + 3);
  add_group_of_args(c, "C");
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0].name, "C");
  EXPECT_EQ(group_members(c, c.groups[0]), (std::vector<std::string_view>{"id", "extra", "name"}));
}

}  // namespace

namespace {

// A root with a global option, a version, and one command of each new kind of argument.
constexpr PossibleValue kModes[] = {{"fast", "Quick"}, {"slow"}};
constexpr std::string_view kWhereAlias[] = {"at"};
// The default is what makes `where` appear at every level in the expected texts, as
// `where=~path[.]` when nobody gives it.
constexpr Arg kGlobalRootArgs[] = {
    {.id = "where", .type = ValueType::Path, .short_name = 'w', .default_value = ".", .global = true}};
// `mode` accepts only the listed words, `files` splits each of its values at commas, and `port` is
// bounded by 65535. Being hidden does not change how `secret` is parsed.
constexpr Arg kPickArgs[] = {
    {.id = "mode", .default_value = "fast", .possible_values = kModes},
    {.id = "files", .kind = ArgKind::Repeated, .delimiter = ','},
    {.id = "port", .type = ValueType::U16},
    {.id = "secret", .hidden = true},
};
// With `trailing`, the first value ends option parsing for this command: what follows goes to
// `args`, even words such as `-h` or `--`.
constexpr Arg kGuardArgs[] = {
    {.id = "check", .kind = ArgKind::Flag},
    {.id = "args", .kind = ArgKind::Positionals, .trailing = true},
};
// Has the same id as the root's global option but its own spellings: `--where` and `--at`, with no
// short name. This tests that a command's own declaration is kept instead of being replaced by a
// copy.
constexpr Arg kOwnWhereArgs[] = {
    {.id = "where", .type = ValueType::Path, .aliases = kWhereAlias, .default_value = "."}};

Command global_root() {
  Command pick{.name = "pick", .about = "Pick"};
  pick.args.assign(std::begin(kPickArgs), std::end(kPickArgs));
  Command guard{.name = "guard", .about = "Guard"};
  guard.args.assign(std::begin(kGuardArgs), std::end(kGuardArgs));
  Command own{.name = "own", .about = "Own"};
  own.args.assign(std::begin(kOwnWhereArgs), std::end(kOwnWhereArgs));
  Command group{.name = "group", .about = "Group", .subcommand_required = true, .help_when_bare = true};
  // `pick` now exists twice, here and directly under the root. The two are separate objects, and
  // each gets its own copy of the global option.
  group.subcommands = {pick};
  Command root{.name = "prog", .version = "1.2.3", .about = "The program"};
  root.args.assign(std::begin(kGlobalRootArgs), std::end(kGlobalRootArgs));
  // The order matters: the test of global options finds `pick`, `own` and `group` by the indexes
  // 0, 2 and 3.
  root.subcommands = {pick, guard, own, group};
  // Has to come last, because it adds the option to the commands already in the tree; one attached
  // afterwards would go without it.
  copy_globals(root);
  return root;
}

// The values of every level, root first, or how the parse ends.
void check_global(const std::vector<std::string>& words, const std::string& matched, int status = 0,
                  Stream stream = Stream::Stdout, const std::string& fragment = {}) {
  std::vector<std::string> argv{"/usr/bin/prog"};
  argv.insert(argv.end(), words.begin(), words.end());
  std::string where;
  for (const auto& w : words) where += " '" + w + "'";
  SCOPED_TRACE(where);
  ParseResult result = try_parse(global_root(), argv);
  // Every level of this tree has a `where` with a default, so a successful match does not render
  // as empty text, and an empty `matched` can safely stand for an outcome.
  if (!matched.empty()) {
    ASSERT_TRUE(std::holds_alternative<Matches>(result)) << std::get<Outcome>(result).text;
    const Matches& m = std::get<Matches>(result);
    // Each level's word and values, in one fixed order of ids; "~" marks a value not given.
    std::string got;
    // Unlike describe(), this writes list values without commas, as `files=[a][b]`, and puts
    // `where` last.
    auto add = [&](const Matches& level) {
      for (std::string_view id : {"mode", "files", "port", "secret", "check", "args", "where"}) {
        const auto* values = level.values(id);
        if (values == nullptr) continue;
        got += " " + std::string(id) + "=" + (level.given(id) ? "" : "~");
        for (const Value& v : *values) {
          if (auto* s = std::get_if<std::string>(&v)) got += "[" + *s + "]";
          if (auto* p = std::get_if<std::filesystem::path>(&v)) got += "path[" + p->string() + "]";
          if (auto* n = std::get_if<std::uint64_t>(&v)) got += std::to_string(*n);
          if (auto* b = std::get_if<bool>(&v)) got += *b ? "true" : "false";
        }
      }
    };
    add(m);
    // Walks down one sub-command at a time, so the expected text lists the levels from the root
    // inwards.
    for (const SubcommandMatch* sub = m.subcommand(); sub != nullptr; sub = sub->matches.subcommand()) {
      got += " | " + sub->name;
      add(sub->matches);
    }
    EXPECT_EQ(got, matched);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<Outcome>(result)) << describe(std::get<Matches>(result));
  const Outcome& outcome = std::get<Outcome>(result);
  EXPECT_EQ(outcome.status, status);
  EXPECT_EQ(outcome.stream, stream);
  EXPECT_NE(outcome.text.find(fragment), std::string::npos) << outcome.text;
}

TEST(CliArgs, GlobalOptionIsCopiedAndSettledFromTheRootToTheInnermostLevel) {
  const Command root = global_root();
  // Copied after a command's own arguments, marked, into every command without its own.
  ASSERT_EQ(root.subcommands[0].args.back().id, "where");
  EXPECT_TRUE(root.subcommands[0].args.back().global_copy);
  EXPECT_FALSE(root.subcommands[0].args.back().global);
  EXPECT_TRUE(root.subcommands[3].subcommands[0].args.back().global_copy);
  // `own` already has an argument with this id, so it must still have exactly one, and that one is
  // not marked as a copy.
  ASSERT_EQ(root.subcommands[2].args.size(), 1u);
  EXPECT_FALSE(root.subcommands[2].args[0].global_copy);

  check_global({}, " where=~path[.]");
  check_global({"-w", "/a"}, " where=path[/a]");
  // When no level gives the option, each keeps its default and its `~` mark. As soon as one level
  // gives it, all levels show that value as given, including those above: in `pick -w /b` the root
  // reads `/b` too.
  check_global({"pick"}, " where=~path[.] | pick mode=~[fast] where=~path[.]");
  check_global({"-w", "/a", "pick"}, " where=path[/a] | pick mode=~[fast] where=path[/a]");
  check_global({"pick", "-w", "/b"}, " where=path[/b] | pick mode=~[fast] where=path[/b]");
  check_global({"--where", "/a", "pick", "--where=/b"}, " where=path[/b] | pick mode=~[fast] where=path[/b]");
  // If several levels give a value, the innermost one wins everywhere: `/a` at the root and `/c`
  // at `pick` leave `/c` at all three levels. In the next case `group` is the innermost level that
  // gives one, so its `/b` also reaches `pick`.
  check_global({"-w", "/a", "group", "pick", "-w", "/c"},
               " where=path[/c] | group where=path[/c] | pick mode=~[fast] where=path[/c]");
  check_global({"-w", "/a", "group", "-w", "/b", "pick"},
               " where=path[/b] | group where=path[/b] | pick mode=~[fast] where=path[/b]");
  // A command's own argument of that id takes part like a copy; its own spelling only.
  check_global({"own", "--where", "/x"}, " where=path[/x] | own where=path[/x]");
  check_global({"-w", "/w", "own"}, " where=path[/w] | own where=path[/w]");
  check_global({"-w", "/w", "own", "--at", "/x"}, " where=path[/x] | own where=path[/x]");
  check_global({"own", "-w", "/x"}, "", 2, Stream::Stderr, "unexpected argument '-w' found");
  // At most once per level.
  check_global({"-w", "/a", "--where", "/b", "pick"}, "", 2, Stream::Stderr,
               "'--where <WHERE>' cannot be used multiple times");
  // The group has an option after it and so is not bare; the result is the missing sub-command
  // error, not the help text.
  check_global({"group", "-w", "/a"}, "", 2, Stream::Stderr, "'prog group' requires a subcommand");
  check_global({"-w", ""}, "", 2, Stream::Stderr, "a path must not be empty");
}

TEST(CliArgs, VersionPossibleValuesDelimitersNumbersAndHiddenArguments) {
  const auto err = Stream::Stderr;
  check_global({"-V"}, "", 0, Stream::Stdout, "prog 1.2.3\n");
  check_global({"--version"}, "", 0, Stream::Stdout, "prog 1.2.3\n");
  // Only the root declares a version, so for `pick` these are unknown options like any other.
  check_global({"pick", "-V"}, "", 2, err, "unexpected argument '-V' found");
  check_global({"pick", "--version"}, "", 2, err, "unexpected argument '--version' found");
  check_global({"--version=x"}, "", 2, err, "unexpected value 'x' for '--version'");

  check_global({"pick", "--mode", "slow"}, " where=~path[.] | pick mode=[slow] where=~path[.]");
  // Possible values are compared with regard to case, and the message lists the accepted words in
  // declared order.
  check_global({"pick", "--mode", "Slow"}, "", 2, err,
               "invalid value 'Slow' for '--mode <MODE>'\n  [possible values: fast, slow]");
  // An empty text is still a value and must be one of the listed words; it does not fall back to
  // the default.
  check_global({"pick", "--mode", ""}, "", 2, err, "invalid value '' for '--mode <MODE>'");

  // Splitting keeps empty pieces: `a,b` gives two values, `c` one, and `,d,` gives an empty text,
  // `d` and another empty text. The values of all three uses are joined in order.
  check_global({"pick", "--files", "a,b", "--files", "c", "--files=,d,"},
               " where=~path[.] | pick mode=~[fast] files=[a][b][c][][d][] where=~path[.]");
  check_global({"pick", "--files", "ok,\xff"}, "", 2, err, "'--files <FILES>': the text is not valid UTF-8");

  check_global({"pick", "--port", "0"}, " where=~path[.] | pick mode=~[fast] port=0 where=~path[.]");
  // Ports follow the same count rule as above, with its optional `+` and an upper limit of 65535.
  check_global({"pick", "--port", "+65535"}, " where=~path[.] | pick mode=~[fast] port=65535 where=~path[.]");
  check_global({"pick", "--port", "65536"}, "", 2, err, "'--port <PORT>': number too large to fit in target type");
  check_global({"pick", "--port", "http"}, "", 2, err, "'--port <PORT>': invalid digit found in string");

  // Hidden arguments parse like visible ones.
  check_global({"pick", "--secret", "s"}, " where=~path[.] | pick mode=~[fast] secret=[s] where=~path[.]");
}

TEST(CliArgs, TrailingValuesTakeEveryWordAfterTheFirst) {
  // The start shared by the expected texts in which the root's option is not given; each row adds
  // the guard's own values.
  const std::string base = " where=~path[.] | guard check=";
  check_global({"guard"}, base + "~false where=~path[.]");
  // Here `--` comes before any value, so it only ends the options and is dropped. In the row with
  // `x --` below it follows the first value and is kept as a value itself.
  check_global({"guard", "--check", "--", "rg", "-n", "x"}, base + "true args=[rg][-n][x] where=~path[.]");
  check_global({"guard", "--check", "rg", "-n", "x"}, base + "true args=[rg][-n][x] where=~path[.]");
  // Before the first value an unknown option is the first value; after it every word is one.
  check_global({"guard", "-rn", "x"}, base + "~false args=[-rn][x] where=~path[.]");
  // The unknown `--nope` becomes the first value, so the `--check` after it is a value too and the
  // flag stays at its default.
  check_global({"guard", "--nope", "--check"}, base + "~false args=[--nope][--check] where=~path[.]");
  check_global({"guard", "x", "--", "-h", "--where", "/w", "-V"},
               base + "~false args=[x][--][-h][--where][/w][-V] where=~path[.]");
  // Before the first value the known options still work, both the copied global `-w` and the
  // command's own `--check`.
  check_global({"guard", "-w", "/w", "--check", "rg"}, " where=path[/w] | guard check=true args=[rg] where=path[/w]");
  check_global({"guard", "--help"}, "", 0, Stream::Stdout, "Guard\n\nUsage: prog guard");
  check_global({"guard", "--check", "--check"}, "", 2, Stream::Stderr, "'--check' cannot be used multiple times");
  check_global({"guard", "\xff"}, "", 2, Stream::Stderr, "'<ARGS>...': the text is not valid UTF-8");

  // The name is the last component of the path. The fallback is used when that component is not
  // valid UTF-8 or is empty, as in an empty path or one that ends in a slash.
  EXPECT_EQ(program_name("/usr/bin/other", "prog"), "other");
  EXPECT_EQ(program_name("/usr/bin/\xff", "prog"), "prog");
  EXPECT_EQ(program_name("", "prog"), "prog");
  EXPECT_EQ(program_name("/usr/bin/", "prog"), "prog");
}

}  // namespace

namespace {

// The default is written as text but goes through the number type, so it renders as `depth=~1`
// without brackets.
constexpr Arg kDepthArgs[] = {{.id = "depth", .type = ValueType::U8, .default_value = "1"}};

// A root and a group that offer the parser's own `help`, over a hidden and a visible command.
Command help_root() {
  // The two help texts serve different places: `help tree` opens with the long one, while the list
  // of commands shows the short `about`.
  Command tree{.name = "tree", .about = "Tree", .long_help = "Tree, at length"};
  tree.args.assign(std::begin(kDepthArgs), std::end(kDepthArgs));
  // Hidden commands are left out of the lists but can still be named, so `help secret` works. With
  // no long text set, its page opens with `about`.
  Command hidden{.name = "secret", .about = "Secret", .hidden = true};
  Command check{.name = "check", .about = "Check", .long_help = "Check, at length"};
  Command group{.name = "group", .about = "Group", .subcommand_required = true, .help_when_bare = true,
                .help_subcommand = true};
  group.subcommands = {check};
  // A sub-command is required but help_when_bare is not set, so `prog` alone gives an error that
  // names the visible sub-commands instead of the help page.
  Command root{.name = "prog", .about = "The program", .long_help = "The program, at length",
               .subcommand_required = true, .help_subcommand = true};
  root.subcommands = {tree, hidden, group};
  return root;
}

// Turns a successful match into an Outcome with status -1, a status the rows expect of no real
// outcome, and with describe()'s text. One kind of row can then cover matches, help pages and
// errors.
Outcome outcome_of(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"prog"};
  argv.insert(argv.end(), words.begin(), words.end());
  auto result = try_parse(help_root(), argv);
  if (auto* outcome = std::get_if<Outcome>(&result)) return *outcome;
  return Outcome{-1, Stream::Stdout, describe(std::get<Matches>(result))};
}

}  // namespace

TEST(CliArgs, EightBitNumbersAndTheParsersOwnHelpCommand) {
  struct Row {
    std::vector<std::string> words;
    int status;
    Stream stream;
    std::string fragment;
  };
  // The words after `help` are followed as a path of commands, so `help group check` and `group
  // help check` print the same page. If a word fails, the usage line is that of the deepest
  // command reached: `help tree x` shows the usage of `prog tree`. Options have no meaning there,
  // so `--root` is treated as an unknown command name.
  const Row rows[] = {
      {{"help"}, 0, kOut, "The program, at length\n\nUsage: prog [OPTIONS] <COMMAND>\n\nCommands:\n  tree   Tree\n  group  Group\n"
                          "  help   Print this message or the help of the given subcommand(s)\n"},
      {{"help", "tree"}, 0, kOut, "Tree, at length\n\nUsage: prog tree [OPTIONS]\n"},
      {{"help", "secret"}, 0, kOut, "Secret\n\nUsage: prog secret [OPTIONS]\n"},
      {{"help", "group", "check"}, 0, kOut, "Check, at length\n\nUsage: prog group check [OPTIONS]\n"},
      {{"group", "help", "check"}, 0, kOut, "Check, at length\n\nUsage: prog group check [OPTIONS]\n"},
      {{"group", "help"}, 0, kOut, "  check  Check\n  help   Print this message"},
      {{"help", "nope"}, 2, kErr, "error: unrecognized subcommand 'nope'\n\nUsage: prog [OPTIONS] <COMMAND>"},
      {{"help", "tree", "x"}, 2, kErr, "error: unrecognized subcommand 'x'\n\nUsage: prog tree [OPTIONS]"},
      {{"help", "--root"}, 2, kErr, "unrecognized subcommand '--root'"},
      // A command without the parser's help takes "help" as any other word.
      {{"tree", "help"}, 2, kErr, "unexpected argument 'help' found"},
      {{}, 2, kErr, "'prog' requires a subcommand but one was not provided\n  [subcommands: tree, group, help]"},
      {{"tree", "--depth", "0"}, -1, kOut, " | tree depth=0"},
      {{"tree", "--depth", "255"}, -1, kOut, " | tree depth=255"},
      {{"tree"}, -1, kOut, " | tree depth=~1"},
      {{"tree", "--depth", "256"}, 2, kErr, "'--depth <DEPTH>': number too large to fit in target type"},
      {{"tree", "--depth", "-1"}, 2, kErr, "a value is required for '--depth <DEPTH>'"},
      {{"tree", "--depth", "all"}, 2, kErr, "'--depth <DEPTH>': invalid digit found in string"},
  };
  for (const Row& row : rows) {
    std::string where;
    for (const auto& w : row.words) where += " '" + w + "'";
    SCOPED_TRACE(where);
    const Outcome outcome = outcome_of(row.words);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.stream, row.stream);
    EXPECT_NE(outcome.text.find(row.fragment), std::string::npos) << outcome.text;
  }

  // 255 is the largest eight-bit value, so a signed or narrower conversion on the way to the
  // Reader would show here.
  std::vector<std::string> argv{"prog", "tree", "--depth", "255"};
  auto parsed = try_parse(help_root(), argv);
  ASSERT_TRUE(std::holds_alternative<Matches>(parsed));
  auto sub = std::get<Matches>(parsed).take_subcommand();
  ASSERT_TRUE(sub.has_value());
  // The depth belongs to the level of `tree`, so the Reader is made on the matches of the
  // sub-command, not on those of the root.
  Reader reader(sub->matches);
  EXPECT_EQ(reader.u8("depth"), 255);
  EXPECT_FALSE(reader.error().has_value());
}
