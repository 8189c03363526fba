/*
 * These tests pin the exact text that the help renderer produces for a command. Each one builds a
 * Command from a table of Arg entries, passes it to render_help with the invocation name and a
 * form, and compares the whole page or searches for pieces of it. Spacing, section order and blank
 * lines are therefore part of what is checked, so a layout change in the renderer means editing
 * the expected strings here.
 */
#include "base/src/cli_help.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace base::cli_args;
using base::cli_help::Form;
using base::cli_help::render_help;
using base::cli_help::usage_line;

constexpr std::string_view kFileAlias[] = {"file"};

// Option names and placeholders can differ: the entry with id "file" prints as --document <FILE>,
// the name from long_name and the placeholder from the upper-cased id. Entries without a kind are
// rendered as options that take a value.
constexpr Arg kArgs[] = {
    {.id = "id", .kind = ArgKind::Positional, .required = true, .help = "Issue id"},
    {.id = "milestone", .kind = ArgKind::Positional},
    {.id = "filter", .short_name = 'f', .help = "Text to find"},
    {.id = "file", .long_name = "document", .aliases = kFileAlias, .help = "Owning document"},
    {.id = "category", .default_value = "iss", .help = "Category"},
    {.id = "status", .default_value = "proposed"},
    {.id = "reason", .required = true},
    {.id = "all", .kind = ArgKind::Flag, .help = "Line one\nline two"},
};

Command sample() {
  Command c{.name = "pick", .about = "Pick one", .long_help = "Pick one issue.\n\n  Indented, kept as written."};
  c.args.assign(std::begin(kArgs), std::end(kArgs));
  // The names are deliberately out of alphabetical order, so a renderer that sorted them would
  // fail the page test.
  c.subcommands = {Command{.name = "zeta", .about = "Last declared first"}, Command{.name = "alpha", .about = "Second"},
                   Command{.name = "secret", .about = "Not listed", .hidden = true}};
  return c;
}

// The help column follows the widest entry: 6 columns of indent and short name, 21 for "--category
// <CATEGORY>" and a gap of 2 put the text at column 29, where "line two" also continues. An entry
// without help, such as --reason, ends right after its placeholder. Being required, --reason is
// also spelled out in the usage line.
TEST(CliHelp, LongHelpPage) {
  EXPECT_EQ(render_help(sample(), "olvet pick", Form::Long),
            "Pick one issue.\n"
            "\n"
            "  Indented, kept as written.\n"
            "\n"
            "Usage: olvet pick [OPTIONS] --reason <REASON> <ID> [MILESTONE] [COMMAND]\n"
            "\n"
            "Commands:\n"
            "  zeta   Last declared first\n"
            "  alpha  Second\n"
            "\n"
            "Arguments:\n"
            "  <ID>         Issue id\n"
            "  <MILESTONE>\n"
            "\n"
            "Options:\n"
            "  -f, --filter <FILTER>      Text to find\n"
            "      --document <FILE>      Owning document\n"
            "      --category <CATEGORY>  Category [default: iss]\n"
            "      --status <STATUS>      [default: proposed]\n"
            "      --reason <REASON>\n"
            "      --all                  Line one\n"
            "                             line two\n"
            "  -h, --help                 Print help\n");
}

TEST(CliHelp, ShortFormShowsTheAboutTextAndTheLastOneSetWins) {
  Command c = sample();
  std::string short_help = render_help(c, "olvet pick", Form::Short);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix.
  EXPECT_EQ(short_help.rfind("Pick one\n\nUsage: olvet pick", 0), 0u);
  EXPECT_EQ(short_help.find("Indented"), std::string::npos);

  c.about = "Later about";
  // With long_help emptied, the long form falls back to the about text, so both forms must now
  // open the same way.
  c.long_help = {};
  EXPECT_EQ(render_help(c, "olvet pick", Form::Long).rfind("Later about\n\nUsage:", 0), 0u);
  EXPECT_EQ(render_help(c, "olvet pick", Form::Short).rfind("Later about\n\nUsage:", 0), 0u);

  // Nothing hidden, no escape sequences, one line feed at the end and none at the start.
  for (const std::string& text : {short_help, render_help(Command{.name = "bare"}, "x bare", Form::Long)}) {
    EXPECT_EQ(text.find("secret"), std::string::npos);
    // "file" is only an alias of --document, and aliases are not listed.
    EXPECT_EQ(text.find("--file"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.front(), '\n');
    EXPECT_EQ(text.back(), '\n');
    // Together with the check before it, this allows exactly one line feed at the end.
    EXPECT_NE(text[text.size() - 2], '\n');
  }
  // Without an about text the page starts at the usage line. [OPTIONS] still appears for a command
  // with no arguments, because --help is listed.
  EXPECT_EQ(render_help(Command{.name = "bare"}, "x bare", Form::Long),
            "Usage: x bare [OPTIONS]\n\nOptions:\n  -h, --help  Print help\n");
}

// One overlong help text changes the layout of the whole section: even "Short" moves to its own
// line at column 10, and a blank line separates the entries. The long text itself is not wrapped.
TEST(CliHelp, HelpTooWideForOneLineMovesBelowTheNames) {
  static constexpr Arg wide[] = {
      {.id = "category",
       .help = "Filter by category prefix (the part before the first `-` in an issue ID, e.g. FIX, UX, ISS). "
               "Repeatable: --category FIX --category UX matches either"},
      {.id = "x", .help = "Short"},
  };
  Command c{.name = "list"};
  c.args.assign(std::begin(wide), std::end(wide));
  const std::string text = render_help(c, "olvet list", Form::Long);
  EXPECT_NE(text.find("      --category <CATEGORY>\n          Filter by category prefix (the part before the first `-` in "
                      "an issue ID, e.g. FIX, UX, ISS). Repeatable: --category FIX --category UX matches either\n\n"
                      "      --x <X>\n          Short\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(usage_line(c, "olvet list"), "olvet list [OPTIONS]");
}

TEST(CliHelp, PossibleValuesHiddenArgumentsAndTheVersion) {
  // Only the first table describes its values. In the long form that gives a list with one line
  // per value, while the undescribed words stay inline in brackets.
  static constexpr PossibleValue kinds[] = {{"all", "Every kind"}, {"depends-on", "Blockers only"}};
  static constexpr PossibleValue words[] = {{"keep"}, {"take"}};
  static constexpr Arg args[] = {
      {.id = "side", .kind = ArgKind::Positional, .help = "Which side", .possible_values = words},
      {.id = "kind", .default_value = "all", .possible_values = kinds},
      {.id = "group_by", .default_value = "status", .hidden = true},
      {.id = "where", .short_name = 'w', .global = true},
  };
  Command c{.name = "refs", .version = "1.0", .about = "Refs"};
  c.args.assign(std::begin(args), std::end(args));
  // The value names are padded to the longest, "depends-on:", so their descriptions line up. The
  // -V line appears because this command sets a version; the earlier pages, whose commands have
  // none, lack it.
  EXPECT_EQ(render_help(c, "olvet refs", Form::Long),
            "Refs\n"
            "\n"
            "Usage: olvet refs [OPTIONS] [SIDE]\n"
            "\n"
            "Arguments:\n"
            "  <SIDE>  Which side [possible values: keep, take]\n"
            "\n"
            "Options:\n"
            "      --kind <KIND>    [default: all]\n"
            "                       Possible values:\n"
            "                       - all:        Every kind\n"
            "                       - depends-on: Blockers only\n"
            "  -w, --where <WHERE>\n"
            "  -h, --help           Print help\n"
            "  -V, --version        Print version\n");
  const std::string short_help = render_help(c, "olvet refs", Form::Short);
  EXPECT_NE(short_help.find("  --kind <KIND>    [default: all] [possible values: all, depends-on]\n"), std::string::npos)
      << short_help;
  // The fragment "group" catches the hidden option whether its underscore is printed as is or as a
  // dash.
  EXPECT_EQ(short_help.find("group"), std::string::npos);
  EXPECT_EQ(short_help.find("Blockers"), std::string::npos);

  // A blank line inside a help text gets no padding, so no line ends in white space.
  static constexpr Arg blank[] = {{.id = "x", .help = "One\n\nThree"}};
  Command b{.name = "b"};
  b.args.assign(std::begin(blank), std::end(blank));
  // The text column is 15 here: 6 of indent, 7 for "--x <X>" and 2 of gap.
  EXPECT_EQ(render_help(b, "b", Form::Long),
            "Usage: b [OPTIONS]\n\nOptions:\n      --x <X>  One\n\n               Three\n  -h, --help   Print help\n");
}

}  // namespace
