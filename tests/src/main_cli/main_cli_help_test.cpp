// Help pages of every command and sub-command, the `help` renderers, the command table's
// order and the reading steps on hand-built parse results.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "base/src/unicode.hpp"
#include "src/main_cli/grammar_fixture.hpp"
#include "src/main_cli/main_cli.hpp"

namespace {

using namespace olvet::main_cli;
using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Matches;
using base::cli_args::Outcome;
using base::cli_args::Stream;
using grammar_fixture::in_order;

// The declaration order of the top-level commands, and which are hidden.
const std::vector<std::string> kCommandWords = {"init",
                                                "reinstall",
                                                "agent-guard",
                                                "enable",
                                                "list",
                                                "labels",
                                                "files",
                                                "refs",
                                                "show",
                                                "decline",
                                                "supersede",
                                                "shelve",
                                                "new",
                                                "decompose",
                                                "edit",
                                                "move",
                                                "plan",
                                                "apply",
                                                "batch",
                                                "lint",
                                                "link",
                                                "relink",
                                                "set",
                                                "rename-id",
                                                "help",
                                                "delete",
                                                "split",
                                                "archive",
                                                "start",
                                                "finish",
                                                "handoff",
                                                "done",
                                                "hotfix",
                                                "land",
                                                "restore",
                                                "takeover",
                                                "gc",
                                                "migrate-stores",
                                                "heatmap",
                                                "dash",
                                                "decision",
                                                "milestone",
                                                "version",
                                                "verification",
                                                "backup",
                                                "charter",
                                                "epic",
                                                "roadmap",
                                                "people",
                                                "comment",
                                                "status",
                                                "preflight",
                                                "export-architecture",
                                                "search-issues",
                                                "candidates",
                                                "doctor",
                                                "resolve-store",
                                                "brief",
                                                "mcp",
                                                "serve",
                                                "setup",
                                                "mcp-owner"};
// Subset of `kCommandWords`. Its six entries explain the 56 sections counted for
// `render_all_help`, since 62 - 6 = 56, so hiding or showing a command changes both this list and
// that count.
const std::vector<std::string> kHidden = {"agent-guard", "split", "archive", "heatmap", "dash", "mcp-owner"};

// Answers from the list above and not from the command table, so the `hidden` flags in the table
// can be checked against it.
bool is_hidden(const std::string& word) { return std::find(kHidden.begin(), kHidden.end(), word) != kHidden.end(); }

// Runs the real parser on `olvet <words> <flag>` and returns what it would print. Other results
// come back as a bracketed marker such as `(parsed)`, which lacks the final newline `expect_plain`
// demands and so shows up as a failure there.
std::string help_of(std::vector<std::string> words, const std::string& flag) {
  words.insert(words.begin(), "olvet");
  words.push_back(flag);
  auto got = Cli::try_parse(words);
  if (!std::holds_alternative<Outcome>(got)) return "(parsed)";
  const Outcome& outcome = std::get<Outcome>(got);
  // Help must be a success on standard output. Status 0 on another stream is refused too and gives
  // `(status 0)`.
  if (outcome.status != 0 || outcome.stream != Stream::Stdout) return "(status " + std::to_string(outcome.status) + ")";
  return outcome.text;
}

// Turns an argument id into its default long option name, for example `dry_run` into `dry-run`. It
// is used where an `Arg` has no explicit `long_name`.
std::string kebab(std::string_view id) {
  std::string out(id);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Builds the default value placeholder from an id, for example `issue_id` into `ISSUE_ID`. Only
// ASCII a to z change and underscores stay, whatever the locale.
std::string upper(std::string_view id) {
  std::string out(id);
  for (char& ch : out) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  return out;
}

// The row an argument starts with, and the lines of its help, in order.
std::vector<std::string> arg_fragments(const Arg& arg, bool long_form) {
  // An explicit `value_name` wins over the upper-cased id. The result is used for positionals and
  // for options that take a value.
  const std::string value = arg.value_name.empty() ? upper(arg.id) : std::string(arg.value_name);
  std::string row;
  if (arg.kind == ArgKind::Positional || arg.kind == ArgKind::Positionals) {
    // The leading newline and two spaces tie the match to the start of a row, so the same
    // placeholder inside running text does not count. A repeatable positional adds `...` directly
    // after the bracket.
    row = "\n  <" + value + ">" + (arg.kind == ArgKind::Positionals ? "..." : "");
  } else {
    // Both prefixes are eight characters wide after the newline, so long names line up whether or
    // not a short letter exists.
    row = arg.short_name != 0 ? std::string("\n  -") + arg.short_name + ", --" : std::string("\n      --");
    row += arg.long_name.empty() ? kebab(arg.id) : std::string(arg.long_name);
    // Flags take no value, so their row ends at the option name.
    if (arg.kind != ArgKind::Flag) row += " <" + value + ">";
  }
  // The row comes first and the help, default and possible values follow. The caller matches them
  // in sequence, so this order is part of the check.
  std::vector<std::string> out{row};
  std::string_view help = arg.help;
  // Splits the help into its non-empty lines, so the indentation the renderer puts before a
  // continued line does not matter. For example, `A\n\nB` gives the fragments `A` and `B`.
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    // On the last line `end` is `npos`, and `substr(0, npos)` then takes all that remains.
    if (help.substr(0, end).size() > 0) out.emplace_back(help.substr(0, end));
    if (end == std::string_view::npos) break;
    help.remove_prefix(end + 1);
  }
  if (arg.default_value) out.push_back("[default: " + std::string(*arg.default_value) + "]");
  // One value with help text is enough to switch the whole argument to the bulleted layout in the
  // long form.
  const bool described = std::any_of(arg.possible_values.begin(), arg.possible_values.end(),
                                     [](const auto& possible) { return !possible.help.empty(); });
  // Long help spells out each value as `- value:` followed by its description. The short form, and
  // arguments whose values have no descriptions, use one bracketed list instead.
  if (long_form && described) {
    for (const auto& possible : arg.possible_values) {
      out.push_back("- " + std::string(possible.value) + ":");
      out.emplace_back(possible.help);
    }
  } else if (!arg.possible_values.empty()) {
    std::string list;
    // The separator depends on whether `list` already holds something, so the first value gets
    // none: `all`, then `all, links`, then `all, links, depends-on`.
    for (const auto& possible : arg.possible_values) list += (list.empty() ? "" : ", ") + std::string(possible.value);
    out.push_back("[possible values: " + list + "]");
  }
  return out;
}

// The plain-text rules every rendered help follows.
void expect_plain(const std::string& text) {
  // A fatal assertion leaves this helper at once, which keeps `front()` and `back()` below from
  // being called on an empty string. The calling test still goes on.
  ASSERT_FALSE(text.empty());
  // An escape character would mean terminal styling had reached the text.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.front(), '\n');
  EXPECT_EQ(text.back(), '\n');
  // Together with the line above this asks for exactly one final newline. The size test keeps the
  // index from wrapping on a one-character text.
  EXPECT_FALSE(text.size() > 1 && text[text.size() - 2] == '\n');
  EXPECT_EQ(text.find(" \n"), std::string::npos);
  EXPECT_TRUE(base::unicode::is_valid_utf8(text));
  // `reclaim` is the alias of `takeover`. It is accepted as input but must not be shown in help.
  EXPECT_EQ(text.find("reclaim"), std::string::npos);
}

// Checks both help forms of one command, reached by `words`.
void check_help_page(const Command& command, const std::vector<std::string>& words) {
  // Rebuilds the command path as the usage line prints it, for example `olvet decision new`. With
  // no words it is just `olvet`, the root page.
  std::string path = "olvet";
  for (const auto& w : words) path += " " + w;
  for (const bool long_form : {false, true}) {
    SCOPED_TRACE(path + (long_form ? " --help" : " -h"));
    const std::string text = help_of(words, long_form ? "--help" : "-h");
    expect_plain(text);
    // Only `--help` uses the long text, and it falls back to `about` when the command declares
    // none. `-h` uses `about` in either case.
    const std::string_view head = long_form && !command.long_help.empty() ? command.long_help : command.about;
    const std::string usage = "Usage: " + path + " [OPTIONS]";
    if (head.empty()) {
      // `rfind(x, 0)` can match only at position 0, so comparing it with 0 is a starts-with test.
      // Without a heading the page must open directly with its usage line.
      EXPECT_EQ(text.rfind(usage, 0), 0u) << text;
    } else {
      // The heading, one blank line and the usage line must be adjacent and open the page, so
      // extra text between them fails.
      EXPECT_EQ(text.rfind(std::string(head) + "\n\n" + usage, 0), 0u) << text;
    }
    // What follows the usage line: the generated lists.
    const std::string body = text.substr(text.find(usage));
    // Collects what the page must show in the order it must show it: sub-commands, positionals,
    // options, then the help option. One `in_order` call checks the whole sequence at the end.
    std::vector<std::string> fragments;
    for (const Command& sub : command.subcommands) {
      // The trailing space ends the name, so `set` is not satisfied by the row of `setup`.
      const std::string row = "\n  " + std::string(sub.name) + " ";
      if (sub.hidden) {
        EXPECT_EQ(body.find(row), std::string::npos) << sub.name;
      } else {
        fragments.push_back(row);
        if (!sub.about.empty()) fragments.emplace_back(sub.about);
      }
    }
    // The arguments are walked twice because positionals are listed before options, whatever order
    // the command declares them in.
    for (const Arg& arg : command.args) {
      if (arg.kind == ArgKind::Positional || arg.kind == ArgKind::Positionals) {
        if (!arg.hidden) {
          auto more = arg_fragments(arg, long_form);
          fragments.insert(fragments.end(), more.begin(), more.end());
        }
      }
    }
    for (const Arg& arg : command.args) {
      const bool option = arg.kind != ArgKind::Positional && arg.kind != ArgKind::Positionals;
      if (!option) continue;
      if (arg.hidden) {
        // Hidden options must be absent from the long form as well as the short one, as this runs
        // for both.
        EXPECT_EQ(body.find("--" + kebab(arg.id)), std::string::npos) << arg.id;
        continue;
      }
      auto more = arg_fragments(arg, long_form);
      fragments.insert(fragments.end(), more.begin(), more.end());
      for (std::string_view alias : arg.aliases) {
        // An alias may be followed by a value or end its line, so both endings are tested.
        // Searching without an ending would also hit a longer option that merely begins with the
        // alias.
        EXPECT_EQ(body.find("      --" + std::string(alias) + " "), std::string::npos) << alias;
        EXPECT_EQ(body.find("      --" + std::string(alias) + "\n"), std::string::npos) << alias;
      }
    }
    // The help option is not taken from `command.args`, so it is added by hand, and last because
    // it closes the option list.
    fragments.push_back("\n  -h, --help");
    EXPECT_TRUE(in_order(body, fragments)) << text;
    // The global option is listed on every command at parse time, `reinstall` having its own.
    if (!words.empty()) {
      const bool own = words == std::vector<std::string>{"reinstall"};
      // Comparing two booleans checks both directions: the row with `-p` must be present on other
      // commands and absent on `reinstall`.
      EXPECT_EQ(body.find("\n  -p, --path <PATH>") != std::string::npos, !own) << text;
    }
  }
}

TEST(MainCliHelp, EveryCommandAndSubCommandInBothForms) {
  const Command root = Cli::build_command();
  check_help_page(root, {});
  // Starts at 1 for the root page, which was checked just above and is not part of the loops.
  std::size_t pages = 1;
  for (const Command& top : root.subcommands) {
    check_help_page(top, {std::string(top.name)});
    ++pages;
    for (const Command& sub : top.subcommands) {
      check_help_page(sub, {std::string(top.name), std::string(sub.name)});
      ++pages;
    }
  }
  // The root, the sixty-two commands and the sixty-one sub-commands of the eleven groups
  // (with the hidden `plan rebalance`), the five of subsystem 13 included.
  std::size_t groups = 0;
  // Summed from the table itself, so adding a sub-command needs no change here. A new top-level
  // command or group does change the fixed 62 or 11 below.
  std::size_t subs = 0;
  for (const Command& top : root.subcommands) {
    if (top.subcommands.empty()) continue;
    ++groups;
    subs += top.subcommands.size();
  }
  EXPECT_EQ(groups, 11u);
  EXPECT_EQ(pages, 1 + 62 + subs);
}

TEST(MainCliHelp, RenderHelpUsesEachCommandsOwnDeclaration) {
  const Command root = Cli::build_command();
  auto root_text = render_help();
  ASSERT_TRUE(root_text.ok());
  // With no topic the renderer must give exactly what `olvet --help` prints, to the byte.
  EXPECT_EQ(*root_text, help_of({}, "--help"));
  for (const Command& top : root.subcommands) {
    SCOPED_TRACE(top.name);
    auto text = render_help(top.name);
    ASSERT_TRUE(text.ok()) << text.message();
    expect_plain(*text);
    // No `--path` copy; `reinstall` shows its own, without `-p`.
    EXPECT_EQ(text->find("-p, --path"), std::string::npos);
    // Checks both directions again: `--path <PATH>` appears if and only if the command is
    // `reinstall`.
    EXPECT_EQ(text->find("--path <PATH>") != std::string::npos, top.name == "reinstall");
    const std::string parse_time = help_of({std::string(top.name)}, "--help");
    const std::size_t usage = text->find("Usage: olvet " + std::string(top.name));
    ASSERT_NE(usage, std::string::npos);
    // Only the text before the usage line is compared. The lists after it differ on purpose, since
    // the parsed form adds the global `--path` option and the rendered form does not.
    EXPECT_EQ(parse_time.substr(0, usage), text->substr(0, usage));
  }
  // An alias works as a topic and gives the page of its command, even though the page does not
  // mention it.
  auto alias = render_help("reclaim");
  ASSERT_TRUE(alias.ok());
  EXPECT_EQ(*alias, *render_help("takeover"));
  auto split = render_help("split");
  ASSERT_TRUE(split.ok());
  EXPECT_EQ(split->rfind("Restricts batch mutations to text, label, status, and document filters", 0), 0u);

  // Topics are matched whole and with case: `LIST` is not `list`, and `decision new` in a single
  // string is not split into a path. The invalid UTF-8 byte must come back unchanged in the
  // message.
  for (const std::string topic : {"LIST", "", "decision new", "draft-issues", "\xff"}) {
    auto missing = render_help(topic);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "Unknown help topic: " + topic);
  }
}

TEST(MainCliHelp, RenderHelpOfASubCommandIsItsOwnHelpWithoutThePathCopy) {
  const Command root = Cli::build_command();
  std::size_t seen = 0;
  for (const Command& top : root.subcommands) {
    for (const Command& sub : top.subcommands) {
      SCOPED_TRACE(std::string(top.name) + " " + std::string(sub.name));
      // The sub-command is passed as a separate path element, which is how `render_help` takes
      // nested commands.
      auto text = render_help(top.name, {std::string(sub.name)});
      ASSERT_TRUE(text.ok()) << text.message();
      expect_plain(*text);
      EXPECT_EQ(text->find("-p, --path"), std::string::npos);
      // The same text down to its usage line, which names the whole command.
      const std::string parse_time = help_of({std::string(top.name), std::string(sub.name)}, "--help");
      const std::size_t usage = text->find("Usage: olvet " + std::string(top.name) + " " + std::string(sub.name));
      ASSERT_NE(usage, std::string::npos);
      const std::size_t line_end = text->find('\n', usage);
      // Compares everything up to the end of the usage line, so the usage line itself is included
      // here. The option lists below it are left out because of the global `--path` row.
      EXPECT_EQ(text->substr(0, line_end), parse_time.substr(0, line_end));
      ++seen;
    }
  }
  // Guards against a table without sub-commands, where the loops would check nothing and still
  // pass.
  EXPECT_GT(seen, 20u);
  // Aliases name the command as their own word does, and a word that names nothing is refused whole.
  EXPECT_EQ(*render_help("reclaim"), *render_help("takeover", {}));
  // A valid beginning does not help: `decision new extra` is refused although `decision new`
  // exists, and the message repeats all three words. Case counts on the second level too, as
  // `List` shows.
  const std::vector<std::pair<std::string, std::vector<std::string>>> unknown = {
      {"decision", {"nope"}}, {"decision", {"new", "extra"}}, {"LIST", {"x"}}, {"people", {"List"}}};
  for (const auto& [topic, path] : unknown) {
    auto missing = render_help(topic, path);
    ASSERT_FALSE(missing.ok());
    std::string words = topic;
    for (const auto& w : path) words += " " + w;
    EXPECT_EQ(missing.message(), "Unknown help topic: " + words);
  }
}

TEST(MainCliHelp, RenderAllHelpIsTheRootThenEveryVisibleCommand) {
  auto all = render_all_help();
  ASSERT_TRUE(all.ok()) << all.message();
  // The expected text is assembled from single `render_help` calls, so this test fixes the order,
  // the separators and the skipped commands, while the page contents are checked elsewhere.
  std::string expected = *render_help();
  std::size_t sections = 0;
  for (const std::string& word : kCommandWords) {
    if (is_hidden(word)) {
      // The newlines around the heading make this look for a section of its own, so a mention of
      // the word in another page is allowed.
      EXPECT_EQ(all->find("\n=== " + word + " ===\n"), std::string::npos);
      continue;
    }
    // Each page already ends with a newline, so the two added here leave two blank lines before
    // the next heading.
    expected += "\n\n=== " + word + " ===\n\n" + *render_help(word);
    ++sections;
  }
  EXPECT_EQ(sections, 56u);
  EXPECT_TRUE(*all == expected);
  EXPECT_NE(all->find("\n=== help ===\n\nPrint built-in help."), std::string::npos);
  EXPECT_EQ(all->find("reclaim"), std::string::npos);
}

TEST(MainCliHelp, RiskyLiteralsAppearWhole) {
  const std::string root = *render_help();
  const std::string root_short = help_of({}, "-h");
  // The 235-column MODEL line, kept on one line, and the `''` of the operator loop.
  const std::string model =
      "\n  - The main branch owns accepted canonical truth; the store is a sharded per-record directory "
      "<workspace>/.olvet/records/ (DEC-31), gitignored on main and auto-synced via the refs/olvet/store sidecar "
      "ref (DEC-51) — never commit .olvet\n";
  EXPECT_NE(root.find(model), std::string::npos);
  // Counts code points because the long dash takes three bytes in UTF-8. The 2 subtracted are the
  // newlines at both ends of the literal, which are there only to prove the line is not wrapped.
  EXPECT_EQ(base::unicode::code_point_count(model) - 2, 235u);
  EXPECT_NE(root.find("  5. *olvet edit <id> --resolution ''* record what changed and why\n"), std::string::npos);
  EXPECT_NE(root.find("  olvet decision new \"Use postgres\" --decision"), std::string::npos);
  // The 224-character `serve` about, whole on its row.
  const std::string serve_about =
      "SERV-01: serve the universal hub over loopback HTTP, so agent hosts connect to a URL instead of spawning a "
      "child whose lifetime they own. Stays running until stopped; a host that crashes or cancels can no longer "
      "take it down";
  // The text is pure ASCII, so its byte size is also its character count.
  EXPECT_EQ(serve_about.size(), 224u);
  EXPECT_NE(root_short.find("\n  serve "), std::string::npos);
  // `setup` follows `serve` in the table, so finding its row straight after the text proves that
  // nothing was wrapped or cut.
  EXPECT_NE(root_short.find(serve_about + "\n  setup "), std::string::npos);
  EXPECT_EQ(help_of({"serve"}, "--help").rfind(serve_about + "\n\nUsage: olvet serve", 0), 0u);

  EXPECT_NE(render_help("new")->find("`new:\"name\"` to create and activate one"), std::string::npos);
  EXPECT_NE(render_help("new")->find("--plan new:\"login-fixes\" --decisions none"), std::string::npos);
  EXPECT_NE(root_short.find("(concept recall ∪ safety/breaking anchor, minus blocked)"), std::string::npos);
  EXPECT_NE(render_help("batch")->find("[OK]   new      → CLI-99 title=\"Issue title\""), std::string::npos);
  EXPECT_NE(render_help("link")->find("  olvet link --key mx --label Morvex ../morvex\n"
                                      "  olvet link --repo git@github.com:owner/repo.git ../morvex\n"
                                      "  olvet link --list\n"),
            std::string::npos);
  EXPECT_NE(render_help("enable")->find("and origin URL conversion to https://github.com/owner/repo.git.\n"),
            std::string::npos);
  EXPECT_NE(render_help("resolve-store")->find("When olvet reports \"the same record changed on the remote\""),
            std::string::npos);
  // Per-value help in the long form only.
  EXPECT_NE(render_help("refs")->find("- depends-on: Include only dependency references that express blockers"),
            std::string::npos);
  // The counterpart for `-h`: the same values shrink to one bracketed list without descriptions.
  EXPECT_NE(help_of({"refs"}, "-h").find("[possible values: all, links, depends-on]"), std::string::npos);
  EXPECT_NE(help_of({"people", "merge"}, "--help").find("- survivor: Keep conflicting profile values"),
            std::string::npos);
  // Shows one visible option next to the absent `--group-by`, so the absence below cannot come
  // from an empty or failed page.
  EXPECT_NE(help_of({"list"}, "--help").find("--compact"), std::string::npos);
  EXPECT_EQ(help_of({"list"}, "--help").find("--group-by"), std::string::npos);
  EXPECT_EQ(help_of({"export-architecture"}, "--help").find("--out-dir"), std::string::npos);
}

TEST(MainCliHelp, TheCommandTableFollowsTheVariantOrder) {
  const Command root = Cli::build_command();
  // Fatal on purpose: the loop below uses one index for both the table and the word list, so
  // unequal lengths must stop the test first.
  ASSERT_EQ(root.subcommands.size(), kCommandWords.size());
  ASSERT_EQ(std::variant_size_v<Commands>, kCommandWords.size());
  for (std::size_t i = 0; i < kCommandWords.size(); ++i) {
    const Command& command = root.subcommands[i];
    SCOPED_TRACE(command.name);
    EXPECT_EQ(command.name, kCommandWords[i]);
    EXPECT_EQ(command.hidden, is_hidden(kCommandWords[i]));
    // A smallest complete command line of this command reads into variant i.
    std::vector<std::string> args{"olvet", std::string(command.name)};
    // A group cannot be read without a sub-command, so the line is completed with its first one
    // and the required arguments are taken from that level.
    const Command* level = &command;
    if (!level->subcommands.empty()) {
      level = &level->subcommands.front();
      args.emplace_back(level->name);
    }
    for (const Arg& arg : level->args) {
      // Optional arguments are left out, which also shows that a command reads correctly with
      // nothing but its required ones.
      if (!arg.required) continue;
      // `1` works as text and as a number. An argument with a fixed set of values gets its first
      // allowed one instead.
      const std::string value = arg.possible_values.empty() ? "1" : std::string(arg.possible_values[0].value);
      if (arg.kind == ArgKind::Positional || arg.kind == ArgKind::Positionals) {
        args.push_back(value);
      } else {
        args.push_back("--" + (arg.long_name.empty() ? kebab(arg.id) : std::string(arg.long_name)));
        args.push_back(value);
      }
    }
    auto got = Cli::try_parse(args);
    // The `Outcome` is fetched only when the assertion fails, which is when the variant holds it.
    // A successful parse does not reach that `std::get`.
    ASSERT_TRUE(std::holds_alternative<Cli>(got)) << std::get<Outcome>(got).text;
    ASSERT_TRUE(std::get<Cli>(got).command.has_value());
    // The position in the table must equal the variant index. Moving an entry in one of them
    // without the other fails here, even if both still have 62 entries.
    EXPECT_EQ(std::get<Cli>(got).command->index(), i);
  }
  EXPECT_EQ(root.aliases.size(), 0u);
  // Index 35 counts from zero and is `takeover`, the 36th word. Inserting a command before it
  // shifts this number.
  EXPECT_EQ(root.subcommands[35].aliases, std::vector<std::string_view>{"reclaim"});
}

// Feeds `Matches` straight to the readers without the parser, which reaches states such as missing
// flags or unknown words and checks the error text each one gives.
TEST(MainCliHelp, ReadingStepsOnHandBuiltResults) {
  using base::cli_args::ReadError;
  // Success becomes `(ok)`, so a read that wrongly succeeds fails the comparison with a readable
  // value and `error()` is not called on it.
  auto message = [](const auto& result) { return result.ok() ? std::string("(ok)") : result.error().message; };

  Matches empty;
  EXPECT_EQ(message(Cli::read(empty)), "the following required argument was not provided: path");

  Matches only_path;
  only_path.add("path", std::filesystem::path("/w"));
  auto bare = Cli::read(only_path);
  ASSERT_TRUE(bare.ok());
  // The top level accepts a missing sub-command and stores `nullopt`, so only `path` is required
  // there. `read_commands` below treats the same absence as an error.
  EXPECT_EQ(*bare, (Cli{"/w", std::nullopt}));

  Matches none;
  EXPECT_EQ(message(read_commands(none)), "a subcommand is required but one was not provided");

  Matches frob;
  frob.set_subcommand("frob");
  EXPECT_EQ(message(read_commands(frob)), "the subcommand 'frob' wasn't recognized");

  // The first missing field in field order.
  Matches hotfix;
  hotfix.set_subcommand("hotfix").add("title", std::string("T"));
  // Missing arguments are named by their id with underscores, `what_changed`, and not by the
  // option spelling with dashes.
  EXPECT_EQ(message(read_commands(hotfix)), "the following required argument was not provided: what_changed");
  Matches hotfix_late;
  Matches& late = hotfix_late.set_subcommand("hotfix");
  // Fills every field before `handoff`, which moves the reported gap from the second field to the
  // fifth.
  for (const char* id : {"title", "what_changed", "why", "verification"}) late.add(id, std::string("x"));
  EXPECT_EQ(message(read_commands(hotfix_late)), "the following required argument was not provided: handoff");

  Matches list;
  // A flag counts as provided when it has an entry, even one holding `false`. `compact` therefore
  // passes and the reader stops at `group_by`, which has no entry at all.
  list.set_subcommand("list").add("compact", false);
  EXPECT_EQ(message(read_commands(list)), "the following required argument was not provided: group_by");

  Matches refs;
  refs.set_subcommand("refs").add("kind", std::string("bogus"));
  // A value that names no known kind gives the same message as an absent one, so the text `bogus`
  // does not appear in the error.
  EXPECT_EQ(message(read_commands(refs)), "the following required argument was not provided: kind");

  Matches serve;
  Matches& serve_values = serve.set_subcommand("serve");
  // 65536 is one more than a 16-bit port can hold (65535). It must be reported as not provided and
  // not wrap round to 0.
  serve_values.add("port", std::uint64_t{65536});
  EXPECT_EQ(message(read_commands(serve)), "the following required argument was not provided: port");

  Matches help;
  help.set_subcommand("help");
  EXPECT_EQ(message(read_commands(help)), "the following required argument was not provided: all");

  Matches apply;
  apply.set_subcommand("apply").add("dry_run", false);
  EXPECT_EQ(message(read_commands(apply)), "the following required argument was not provided: plan");

  // A wrapper's errors pass through unchanged.
  Matches group;
  group.set_subcommand("milestone");
  EXPECT_EQ(message(read_commands(group)), "a subcommand is required but one was not provided");
  Matches group_word;
  group_word.set_subcommand("milestone").set_subcommand("Show");
  EXPECT_EQ(message(read_commands(group_word)), "the subcommand 'Show' wasn't recognized");
  Matches merge;
  // `set_subcommand` returns the nested `Matches`, so chained calls go one level deeper each time
  // and the values added here belong to `merge`, not to `people`.
  Matches& merge_values = merge.set_subcommand("people").set_subcommand("merge");
  merge_values.add("source_id", std::string("a"));
  merge_values.add("survivor_id", std::string("b"));
  EXPECT_EQ(message(read_commands(merge)), "the following required argument was not provided: prefer");
  Matches link;
  link.set_subcommand("milestone").set_subcommand("link").add("issue_id", std::string("I-1"));
  // The supplied `issue_id` does not hide the gap: the reader still names `milestone_id`, the
  // field with no entry.
  EXPECT_EQ(message(read_commands(link)), "the following required argument was not provided: milestone_id");
}

}  // namespace
