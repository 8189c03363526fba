/*
 * Checks the command line from words to command value, and the rules applied to that value before
 * it runs. `try_parse` gives either a `Cli`, holding the top-level `--json` flag and one command,
 * or an `Outcome` with the status, stream and text that end the program. The first two tests cover
 * these two results with tables of lines. The later ones build command values directly and ask for
 * their name, root, write status, anchored paths, dispatch entry and default map path, so no
 * command is run here.
 */
#include "morvex/src/cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvex/src/command_root.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/dispatch.hpp"

namespace {

namespace c = morvex::cli::commands;
namespace a = morvex::cli::architecture;
using base::cli_args::Outcome;
using base::cli_args::Stream;
using morvex::cli::Cli;
using morvex::cli::Commands;

// Callers leave out the program name, which is added here. The caller counts as authorised unless
// a test says otherwise, so the help texts compared below are those shown to an authorised caller.
std::variant<Cli, Outcome> parse(const std::vector<std::string>& words, bool authorised = true) {
  // The first word is a full path, while the expected usage texts say plain `morvex`; the
  // installation directory must not leak into them.
  std::vector<std::string> argv{"/usr/local/bin/morvex"};
  argv.insert(argv.end(), words.begin(), words.end());
  return morvex::cli::try_parse(argv, authorised);
}

// The quotes keep empty words and words with spaces visible in a failure trace: `find` with an
// empty query shows as " 'find' ''".
std::string quoted(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += " '" + w + "'";
  return out;
}

// A command line and the `Commands` value it gives (without the top-level `--json`).
struct Parses {
  std::vector<std::string> words;
  // Compared as a whole, so a row also pins each default the line does not mention.
  Commands command;
};

// A command line the parser ends: its status, stream and a part of its text.
struct Ends {
  std::vector<std::string> words;
  // Either 0, for help or a version that was asked for, or 2, for a line that was refused.
  int status;
  Stream stream;
  // Searched for anywhere in the text, so two rows may give the same words and check different
  // parts of one long help page, as the `serve --help` rows do.
  std::string fragment;
};

constexpr auto kErr = Stream::Stderr;
constexpr auto kOut = Stream::Stdout;

// Parsing fills in defaults and converts numbers but leaves much of the meaning to later code. The
// profiles `Human` and `fancy` and the format `BOTH` arrive exactly as typed, neither checked nor
// changed to lower case, and the depth of `callers` stays text because it may be `all`.
TEST(MorvexCli, EveryEdgeLineParsesToItsCommand) {
  // Several rows look alike but differ in one field. `deps --format mermaid` sets the format and
  // leaves the flag false, while `deps --mermaid` sets the flag and keeps the format `structured`.
  // An empty `--subsystem` is a present empty string, not an absent one. After `--`, the word `-x`
  // is an argument and not an option. Depth 0 and 255 and port 0 and 65535 are the ends of their
  // ranges and must still parse.
  const Parses rows[] = {
      // Map generation and validation.
      {{"validate"}, c::Validate{"MORVEX.md", ".", false}},
      {{"validate", "-f", "m.md", "--root=src", "--strict"}, c::Validate{"m.md", "src", true}},
      {{"generate"}, c::Generate{".", {}, {}, {}, "md", false, false, {}}},
      {{"generate", "--chat", "--chat-stdout"}, c::Generate{".", {}, {}, {}, "md", true, true, {}}},
      {{"generate", "--chat", "--chat-output", "b.md"}, c::Generate{".", {}, {}, {}, "md", true, false, "b.md"}},
      {{"generate", "-o", "m.md", "--format", "json"}, c::Generate{".", "m.md", {}, {}, "json", false, false, {}}},
      {{"generate", "--output", "m.md", "--name", "N", "--purpose", "P", "-r", "repo"},
       c::Generate{"repo", "m.md", "N", "P", "md", false, false, {}}},
      {{"deps", "--format", "mermaid"}, c::Deps{"MORVEX.md", ".", "mermaid", false, false}},
      {{"deps", "--mermaid", "--check"}, c::Deps{"MORVEX.md", ".", "structured", true, true}},
      {{"style"}, c::Style{".", false, {}}},
      {{"style", "--stdout"}, c::Style{".", true, {}}},
      {{"style", "-o", "s.md"}, c::Style{".", false, "s.md"}},
      {{"install-protocol"}, c::InstallProtocol{}},
      {{"gaps", "--draft"}, c::Gaps{".", true}},
      {{"chapters"}, c::Chapters{".", {}}},
      {{"chapters", "--subsystem", ""}, c::Chapters{".", ""}},
      // Queries.
      {{"path", "a.rs", "b.rs"}, c::Path{"a.rs", "b.rs", "."}},
      {{"callers", "run"}, c::Callers{"run", "1", {}, false, "."}},
      {{"callers", "run", "--depth", "all", "--file", "x.rs", "--lsp"}, c::Callers{"run", "all", "x.rs", true, "."}},
      {{"trace", "src/main.rs"}, c::Trace{"MORVEX.md", ".", "dependency", "src/main.rs"}},
      {{"trace", "--mode", "execution", "-f", "m.md", "e.rs"}, c::Trace{"m.md", ".", "execution", "e.rs"}},
      {{"find", "size calculation"}, c::Find{"size calculation", "."}},
      {{"find", ""}, c::Find{"", "."}},
      {{"search", "uncommitted", "-r", "/r"}, c::Search{"uncommitted", "/r"}},
      {{"context", "fix hang"}, c::Context{"fix hang", "."}},
      {{"inspect", "lib.rs"}, c::Inspect{"lib.rs", "."}},
      {{"where", "Name", "--file", "x.rs"}, c::Where{"Name", "x.rs", "."}},
      {{"diff-impact", "HEAD~1"}, c::DiffImpact{"HEAD~1", "."}},
      {{"diff-impact", "--", "-x"}, c::DiffImpact{"-x", "."}},
      // Files and text.
      {{"cat"}, c::Cat{{}, {}, {}, false, "."}},
      {{"cat", "--region", "core"}, c::Cat{{}, "core", {}, false, "."}},
      {{"cat", "lib.rs", "--symbol", "main", "--source"}, c::Cat{"lib.rs", {}, "main", true, "."}},
      {{"concat"}, c::Concat{{}, false, false, {}}},
      {{"concat", "a.rs", "b.rs", "-s"}, c::Concat{{"a.rs", "b.rs"}, true, false, {}}},
      {{"concat", "a.rs", "--stdout"}, c::Concat{{"a.rs"}, false, true, {}}},
      {{"concat", "a.rs", "--output", "o.txt"}, c::Concat{{"a.rs"}, false, false, "o.txt"}},
      {{"preview"}, c::Preview{{}, false, ".", false, {}}},
      {{"preview", "-e", "a.rs", "--root", "r", "-o", "p.md"}, c::Preview{{"a.rs"}, true, "r", false, "p.md"}},
      {{"analyze", "a.rs", "--no-clipboard", "-o", "x.md"}, c::Analyze{"a.rs", "x.md", true}},
      {{"summary"}, c::Summary{"."}},
      {{"docs", "--json"}, c::Docs{".", false, {}, true, {}, false}},
      {{"docs", "--json", "--check", "--undocumented", "--file", "a.rs", "--lang", "rust"},
       c::Docs{".", true, "a.rs", true, "rust", true}},
      {{"grep", "fn .*", "--include-all", "--include-tests"}, c::Grep{"fn .*", ".", true, false, false, false, true}},
      {{"region", "a.rs"}, c::Region{"a.rs", "."}},
      {{"read", "lib.rs", "--symbol", "main"}, c::Read{"lib.rs", "main", "."}},
      {{"tree"}, c::Tree{".", 1}},
      {{"tree", "--depth", "0"}, c::Tree{".", 0}},
      {{"tree", "--depth", "255"}, c::Tree{".", 255}},
      // Servers.
      {{"mcp"}, c::Mcp{"."}},
      {{"mcp", "--root", "r", "--allow-other-roots"}, c::Mcp{"r", true}},
      {{"serve"}, c::Serve{".", 7978, false, false}},
      {{"serve", "--port", "0"}, c::Serve{".", 0, false, false}},
      {{"serve", "--port", "65535"}, c::Serve{".", 65535, false, false}},
      {{"serve", "--install-service", "--port", "7979"}, c::Serve{".", 7979, true, false}},
      {{"serve", "--uninstall-service", "-r", "/w"}, c::Serve{"/w", 7978, false, true}},
      // The two groups.
      {{"architecture", "generate"}, c::Architecture{a::Generate{".", "docs/architecture", "ai", "markdown", false}}},
      {{"architecture", "generate", "--profile", "Human", "--format", "BOTH", "--clean"},
       c::Architecture{a::Generate{".", "docs/architecture", "Human", "BOTH", true}}},
      {{"architecture", "generate", "--profile", "fancy"},
       c::Architecture{a::Generate{".", "docs/architecture", "fancy", "markdown", false}}},
      {{"architecture", "data", "-r", "/repo", "--json"}, c::Architecture{a::Data{"/repo", true, {}}}},
      {{"architecture", "print", "--subsystem", "Index"}, c::Architecture{a::Print{".", "ai", "Index"}}},
      {{"architecture", "check", "--fail-on-stale-docs", "--fail-on-unassigned"},
       c::Architecture{a::Check{".", "docs/architecture", "ai", true, true}}},
      {{"architecture", "manifest", "--out", "rel/dir", "--profile", "human"},
       c::Architecture{a::Manifest{".", "rel/dir", "human"}}},
      {{"override", "cat", "notes.txt"}, c::Override{morvex::cli::override_commands::Cat{"notes.txt", "."}}},
      {{"override", "cat", "--root", "/r", "--", "-x"}, c::Override{morvex::cli::override_commands::Cat{"-x", "/r"}}},
  };
  for (const Parses& row : rows) {
    SCOPED_TRACE(quoted(row.words));
    // Every row runs twice, without and with the top-level `--json`. `docs` has a `--json` of its
    // own, stored in its command value, so on the second pass both are set independently.
    for (bool json : {false, true}) {
      std::vector<std::string> words = row.words;
      // The flag goes before the command word because it belongs to the top level; after `find x`
      // it is refused, as a row of the next test shows.
      if (json) words.insert(words.begin(), "--json");
      auto result = parse(words);
      // The message is built only when the assertion fails, and the variant then holds an
      // `Outcome`, so reading it there cannot throw.
      ASSERT_TRUE(std::holds_alternative<Cli>(result)) << std::get<Outcome>(result).text;
      EXPECT_TRUE(std::get<Cli>(result) == (Cli{json, row.command}));
      // Hidden from an unauthorised caller's help, every command still parses.
      auto hidden = parse(words, false);
      ASSERT_TRUE(std::holds_alternative<Cli>(hidden));
      EXPECT_TRUE(std::get<Cli>(hidden) == (Cli{json, row.command}));
    }
  }
}

// Each of these lines must give an `Outcome` and no command. Refusals go to standard error with
// status 2, and requested help goes to standard output with status 0.
TEST(MorvexCli, RefusedLinesHelpAndTheVersionEndTheParse) {
  // The same help text can end in both ways: a group without a subcommand, such as `architecture`,
  // prints its usage as a refusal, whereas `help` or `--help` prints it as a success. An empty
  // line shows the program's help, but `--json` alone gets a message about the missing subcommand.
  // Numbers fail in two ways: 256 for a depth or 65536 for a port is too large, while `all` or `x`
  // is not a number. `-h` goes from the summary straight to the usage, where `--help` adds the
  // longer text.
  const Ends rows[] = {
      {{}, 2, kErr, "Morvex generator and validator for codebases\n\nUsage: morvex [OPTIONS] <COMMAND>"},
      {{"--json"}, 2, kErr, "error: 'morvex' requires a subcommand but one was not provided"},
      {{"find", "x", "--json"}, 2, kErr, "unexpected argument '--json' found"},
      {{"find", "size", "calculation"}, 2, kErr, "unexpected argument 'calculation' found"},
      {{"where", "-f", "x.rs", "Name"}, 2, kErr, "unexpected argument '-f' found"},
      {{"path", "a.rs"}, 2, kErr, "the following required arguments were not provided:\n  <TO>"},
      {{"read", "lib.rs"}, 2, kErr, "the following required arguments were not provided:\n  --symbol <SYMBOL>"},
      {{"trace"}, 2, kErr, "<ENTRY>"},
      {{"analyze"}, 2, kErr, "<FILE>"},
      {{"cat", "a", "b"}, 2, kErr, "unexpected argument 'b' found"},
      {{"concat", "a", "--stdout", "--output", "o"}, 2, kErr,
       "the argument '--stdout' cannot be used with '--output <OUTPUT>'"},
      {{"preview", "--output", "o", "--stdout"}, 2, kErr, "'--output <OUTPUT>' cannot be used with '--stdout'"},
      {{"style", "--stdout", "-o", "o"}, 2, kErr, "cannot be used with"},
      {{"generate", "--chat-stdout", "--chat-output", "b"}, 2, kErr,
       "the argument '--chat-stdout' cannot be used with '--chat-output <CHAT_OUTPUT>'"},
      {{"generate", "--name"}, 2, kErr, "a value is required for '--name <NAME>' but none was supplied"},
      {{"summary", "--root", "a", "--root", "b"}, 2, kErr, "'--root <ROOT>' cannot be used multiple times"},
      {{"validate", "--strict", "--strict"}, 2, kErr, "'--strict' cannot be used multiple times"},
      {{"install-protocol", "--root", "."}, 2, kErr, "unexpected argument '--root' found"},
      {{"tree", "--depth", "256"}, 2, kErr, "number too large to fit in target type"},
      {{"tree", "--depth", "all"}, 2, kErr, "invalid digit found in string"},
      {{"serve", "--port", "65536"}, 2, kErr, "number too large to fit in target type"},
      {{"serve", "--port", "x"}, 2, kErr, "invalid digit found in string"},
      {{"serve", "--install-service", "--uninstall-service"}, 2, kErr, "cannot be used with '--uninstall-service'"},
      {{"mcp", "--port", "7978"}, 2, kErr, "unexpected argument '--port' found"},
      {{"architecture"}, 2, kErr, "Inspect or generate versioned architecture documentation data\n\nUsage: morvex architecture"},
      {{"override"}, 2, kErr, "Override guarded terminal actions\n\nUsage: morvex override [OPTIONS] <COMMAND>"},
      {{"override", "cat"}, 2, kErr, "<FILE>"},
      {{"architecture", "check", "--clean"}, 2, kErr, "unexpected argument '--clean' found"},
      {{"architecture", "publish"}, 2, kErr, "unrecognized subcommand 'publish'"},
      {{"nope"}, 2, kErr, "unrecognized subcommand 'nope'"},
      // Bad input: text that is not UTF-8, an empty path.
      {{"find", "\xff"}, 2, kErr, "the text is not valid UTF-8"},
      {{"summary", "--root", ""}, 2, kErr, "a path must not be empty"},
      {{"concat", ""}, 2, kErr, "a path must not be empty"},
      // Help and the version.
      {{"--version"}, 0, kOut, "morvex 0.6.0\n"},
      {{"-V"}, 0, kOut, "morvex 0.6.0\n"},
      {{"help", "find"}, 0, kOut,
       "Search symbols by SWUM token match\n\nUsage: morvex find [OPTIONS] <QUERY>\n\nArguments:\n"
       "  <QUERY>  Query string (e.g. \"size calculation\")\n"},
      {{"architecture", "help", "check"}, 0, kOut, "documentation -health policy was violated"},
      {{"help", "architecture", "check"}, 0, kOut, "Usage: morvex architecture check [OPTIONS]"},
      {{"architecture", "check", "--help"}, 0, kOut,
       "Verify source inputs, generator policy, profile, and generated documents\n\nExit codes: 0 fresh; 1 usage/IO "
       "error (e.g. missing manifest); 3 projection stale or a document was modified (regenerate); 4 a --fail-on-* "
       "documentation -health policy was violated. Authored-doc debt is always reported but only fails the run when "
       "its flag is set, so it is never conflated with freshness.\n"},
      {{"architecture", "check", "-h"}, 0, kOut,
       "Verify source inputs, generator policy, profile, and generated documents\n\nUsage:"},
      {{"serve", "--help"}, 0, kOut,
       "Run the morvex MCP server as a resident hub over loopback HTTP\n\nA host connects to a URL instead of spawning "
       "a child whose lifetime it owns, so a host crash or cancel can no longer take the server down.\n"},
      {{"serve", "--help"}, 0, kOut, "Loopback port to listen on [default: 7978]"},
      {{"--help"}, 0, kOut,
       "without requiring operator authorization.  Write commands (generate, gaps) remain gated regardless\n"},
      {{"generate", "--help"}, 0, kOut, "      --chat-output <CHAT_OUTPUT>  Write the chat bundle to a file instead of clipboard\n"},
  };
  for (const Ends& row : rows) {
    SCOPED_TRACE(quoted(row.words));
    auto result = parse(row.words);
    // A line that parsed by mistake stops the test here, before `std::get` would throw on the
    // wrong alternative.
    ASSERT_TRUE(std::holds_alternative<Outcome>(result));
    const Outcome& outcome = std::get<Outcome>(result);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.stream, row.stream);
    EXPECT_NE(outcome.text.find(row.fragment), std::string::npos) << outcome.text;
    // Matters most for the row whose query is the byte 0xff: the refusal must not echo that byte
    // raw into its own text.
    EXPECT_TRUE(base::unicode::is_valid_utf8(outcome.text));
  }
}

// The first part checks what other code asks about a parsed command, the second which environment
// values count as authorisation.
TEST(MorvexCli, CommandWordsRootsAndTheWriteCommands) {
  namespace cr = morvex::command_root;
  struct Row {
    Commands command;
    // The first word alone, which is the same for every subcommand of a group.
    std::string word;
    // The full name: `architecture check` for a group, and the same as `word` for a plain command.
    std::string words;
    // The root the command reports, which is "." for commands that have no root field, such as
    // `concat`, `analyze` and `install-protocol`.
    std::filesystem::path root;
    bool writes;
  };
  // Two kinds of row are easy to get wrong. For `architecture` the root and the write status come
  // from the inner subcommand, so `generate` writes and `check` does not, although both share the
  // word `architecture`. `override cat` reports "." even though its value holds the root `r3`, and
  // the anchoring test below relies on that.
  const Row rows[] = {
      {c::Find{"q", "sub"}, "find", "find", "sub", false},
      {c::DiffImpact{"HEAD", "."}, "diff-impact", "diff-impact", ".", false},
      {c::InstallProtocol{}, "install-protocol", "install-protocol", ".", false},
      {c::Generate{"/abs", {}, {}, {}, "md", false, false, {}}, "generate", "generate", "/abs", true},
      {c::Gaps{"g", false}, "gaps", "gaps", "g", true},
      {c::Concat{{"a"}, false, false, {}}, "concat", "concat", ".", false},
      {c::Analyze{"a.rs", {}, false}, "analyze", "analyze", ".", false},
      {c::Mcp{"m"}, "mcp", "mcp", "m", false},
      {c::Serve{"s", 1, false, false}, "serve", "serve", "s", false},
      {c::Architecture{a::Generate{"r", "o", "ai", "markdown", false}}, "architecture", "architecture generate", "r",
       true},
      {c::Architecture{a::Check{"r2", "o", "ai", false, false}}, "architecture", "architecture check", "r2", false},
      {c::Override{morvex::cli::override_commands::Cat{"f", "r3"}}, "override", "override cat", ".", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words);
    EXPECT_EQ(morvex::cli::command_word(row.command), row.word);
    EXPECT_EQ(morvex::cli::command_words(row.command), row.words);
    EXPECT_EQ(cr::command_root(row.command), row.root);
    // Asked of the whole command value, because the first word cannot tell `architecture generate`
    // from `architecture check`.
    EXPECT_EQ(cr::is_write_command(row.command), row.writes);
  }

  struct Gate {
    // A C string, so that an unset variable (null) and a variable set to nothing are separate
    // cases; both are refused.
    const char* value;
    bool authorised;
  };
  // Only `1`, `true` and `TRUE` are accepted. The match is exact: the mixed case of `True`, a
  // space on either side or a word such as `yes` leaves the caller unauthorised.
  for (const Gate& gate : {Gate{nullptr, false}, Gate{"", false}, Gate{"0", false}, Gate{"yes", false},
                           Gate{"True", false}, Gate{" 1", false}, Gate{"1 ", false}, Gate{"\xff", false},
                           Gate{"1", true}, Gate{"true", true}, Gate{"TRUE", true}}) {
    EXPECT_EQ(cr::authorised(gate.value), gate.authorised) << (gate.value ? gate.value : "(unset)");
  }
}

// When a command's root is not ".", its relative file paths are joined to the working directory
// the user typed them in, so they keep their meaning if the command works from another directory.
TEST(MorvexCli, RelativePathsAreAnchoredOnlyWhenTheRootIsNotTheWorkingDirectory) {
  namespace cr = morvex::command_root;
  // Passed in as an argument, so the results do not depend on where the tests run, and the
  // directory need not exist.
  const std::filesystem::path cwd = "/work/here";
  struct Row {
    Commands given;
    Commands anchored;
  };
  // The root decides for the whole command. With root ".", `validate` keeps `MORVEX.md` as it is;
  // with root `sub`, both become absolute below /work/here. An absolute root stays as it is but
  // still causes `m.md` to become /work/here/m.md, and a path that is already absolute never
  // changes. Optional paths that are absent stay absent, and in a list each entry is treated
  // separately, so `a.rs` moves and `/b.rs` does not.
  const Row rows[] = {
      {c::Validate{"MORVEX.md", ".", false}, c::Validate{"MORVEX.md", ".", false}},
      {c::Validate{"MORVEX.md", "sub", true}, c::Validate{"/work/here/MORVEX.md", "/work/here/sub", true}},
      {c::Validate{"/m.md", "/abs", false}, c::Validate{"/m.md", "/abs", false}},
      {c::Validate{"m.md", "/abs", false}, c::Validate{"/work/here/m.md", "/abs", false}},
      {c::Generate{"sub", "o.md", {}, {}, "md", true, false, "chat.md"},
       c::Generate{"/work/here/sub", "/work/here/o.md", {}, {}, "md", true, false, "/work/here/chat.md"}},
      {c::Generate{"sub", {}, {}, {}, "md", false, false, {}},
       c::Generate{"/work/here/sub", {}, {}, {}, "md", false, false, {}}},
      {c::Preview{{"a.rs", "/b.rs"}, false, "r", true, {}},
       c::Preview{{"/work/here/a.rs", "/b.rs"}, false, "/work/here/r", true, {}}},
      // Index lookups are texts, not paths; a bundle directory is relative to the root.
      {c::Cat{"lib.rs", {}, {}, false, "sub"}, c::Cat{"lib.rs", {}, {}, false, "/work/here/sub"}},
      {c::Architecture{a::Manifest{"sub", "docs/architecture", "ai"}},
       c::Architecture{a::Manifest{"/work/here/sub", "docs/architecture", "ai"}}},
      // Their root is ".": nothing moves.
      {c::Concat{{"a.rs"}, false, false, "o"}, c::Concat{{"a.rs"}, false, false, "o"}},
      {c::Analyze{"a.rs", "o", false}, c::Analyze{"a.rs", "o", false}},
      {c::Override{morvex::cli::override_commands::Cat{"f", "sub"}},
       c::Override{morvex::cli::override_commands::Cat{"f", "sub"}}},
  };
  for (const Row& row : rows) {
    // Anchoring changes the command in place, so it works on a copy and the row can still be named
    // in the failure message.
    Commands command = row.given;
    cr::anchor_relative_paths(command, cwd);
    EXPECT_TRUE(command == row.anchored) << morvex::cli::command_words(row.given) << " "
                                         << cr::command_root(command).string();
  }
}

TEST(MorvexCli, DispatchRowsAndTheDefaultMap) {
  // Only that `prepare` gives a usable result is checked; nothing prepared here is run. The four
  // commands include two built entirely from their defaults and one that has no root.
  EXPECT_TRUE(morvex::dispatch::prepare(c::Tree{}));
  EXPECT_TRUE(morvex::dispatch::prepare(c::Callers{}));
  EXPECT_TRUE(morvex::dispatch::prepare(c::Find{"q", "."}));
  EXPECT_TRUE(morvex::dispatch::prepare(c::InstallProtocol{}));
  // Without an output option the map goes into the root under the name MORVEX.md. Paths compare
  // part by part, so the leading "./" is part of the expected value.
  EXPECT_EQ(morvex::dispatch::generate_output(".", std::nullopt), std::filesystem::path("./MORVEX.md"));
  EXPECT_EQ(morvex::dispatch::generate_output("repo", std::nullopt), std::filesystem::path("repo/MORVEX.md"));
  // An explicit output is taken as given and not placed under the root: the result is `m.json`,
  // not `repo/m.json`.
  EXPECT_EQ(morvex::dispatch::generate_output("repo", "m.json"), std::filesystem::path("m.json"));
}

}  // namespace
