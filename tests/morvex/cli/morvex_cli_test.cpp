// The built `morvex` run as a user runs it: the operator gate, the parser's endings, the
// borrowed-index note, the rows that run and those not available yet, the `--json`
// envelope and the broken-pipe rule.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "morvex/cli/morvex_run.hpp"
#include "morvex/src/commands/architecture_fixture.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/install_protocol_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/json_output.hpp"
#include "morvex/src/tool_path.hpp"
#include "morvex/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using morvex_cli_test::Env;
using morvex_cli_test::morvex;
using morvex_cli_test::Outcome;

// As a value in an Env this means the variable is absent from the program's environment, which is
// a different case from an empty string; the gate test runs both.
const std::optional<std::string> kUnset = std::nullopt;
// The value "1" is among those the gate accepts. This is the default environment of `run`, so a
// test that wants a refusal has to pass kAgent itself.
const Env kOperator = {{"MORVEX_CLI", "1"}};
// The variable is listed without a value rather than left out, because the program inherits this
// process's environment and a MORVEX_CLI set there would otherwise open the gate.
const Env kAgent = {{"MORVEX_CLI", kUnset}};

// Compared as the whole of standard error, closing newline included, and paired with exit status
// 2. A change to the program's wording has to be made here as well.
constexpr std::string_view kRefusal =
    "morvex: this command requires operator authorization and is not available here. The supported interface is "
    "the MCP server. To start it now, run `morvex mcp`; to install the resident hub, run `morvex serve "
    "--install-service`.\n";

// The bare message, without the `Error: ` in front and the newline behind that the program prints;
// the test that uses it adds both.
constexpr std::string_view kPurposeRequired =
    "Purpose is required: pass --purpose (or `purpose` for the MCP tool), or add a description to the project "
    "manifest";

// Builds the expected envelope with the program's own serializer, so a comparison with it proves
// the command name and the text but not the layout. The layout is pinned by the literal prefix in
// the install-protocol test. The last newline stands outside the JSON; a newline that ends `text`
// stays inside it.
std::string envelope(const std::string& command, std::string_view text) {
  return morvex::json_output::serialize({"1", command, std::string(text)}) + "\n";
}

// Every command down to its leaf, with arguments it parses with.
struct Row {
  // The command path first, then its arguments. The program-wide `--json` is not part of it; the
  // test puts that in front for its second pass.
  std::vector<std::string> words;
};
// The arguments need only satisfy the parser. `a.rs` and `b.rs` do not exist in the folder the
// rows run in, which is fine because a status other than 2 is enough there. A new command needs a
// row here to be covered.
const Row kRows[] = {
    {{"validate"}},
    {{"generate"}},
    {{"deps"}},
    {{"cat", "a.rs"}},
    {{"concat", "a.rs"}},
    {{"trace", "a.rs"}},
    {{"preview", "a.rs"}},
    {{"analyze", "a.rs"}},
    {{"style"}},
    {{"summary"}},
    {{"docs"}},
    {{"install-protocol"}},
    {{"gaps"}},
    {{"inspect", "a.rs"}},
    {{"find", "x"}},
    {{"search", "x"}},
    {{"grep", "x"}},
    {{"context", "x"}},
    {{"diff-impact", "HEAD"}},
    {{"region", "a.rs"}},
    {{"path", "a.rs", "b.rs"}},
    {{"callers", "x"}},
    {{"read", "a.rs", "--symbol", "x"}},
    {{"where", "x"}},
    {{"tree"}},
    {{"chapters"}},
    {{"architecture", "data", "--json"}},
    {{"architecture", "generate"}},
    {{"architecture", "check"}},
    {{"architecture", "print"}},
    {{"architecture", "manifest"}},
    {{"override", "cat", "a.rs"}},
    {{"mcp"}},
    {{"serve"}},
};

// Joins the first `count` words with single spaces and stops early when there are fewer, so {"a",
// "b"} with a count of 1 gives "a" and with 5 gives "a b".
std::string joined(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < words.size(); ++i) out += (i ? " " : "") + words[i];
  return out;
}

// GoogleTest builds a new fixture object for each test, so an index or map written by one test is
// not there for the next.
class MorvexBinary : public ::testing::Test {
 protected:
  // Starts without an index, which several tests rely on to get the `No index found` ending.
  morvex_test::TempRepo dir;
  // An empty `cwd` stands for the test's own folder; it is resolved in the body because a default
  // argument cannot name a non-static member.
  Outcome run(const std::vector<std::string>& args, const Env& env = kOperator, const fs::path& cwd = {}) {
    return morvex(args, cwd.empty() ? dir.root : cwd, env);
  }
};

// The command names of a help listing, in order.
std::vector<std::string> listing(const std::string& help) {
  std::vector<std::string> names;
  // Without the heading the result is an empty list, so a changed help layout shows up as a failed
  // comparison.
  const std::size_t start = help.find("Commands:\n");
  if (start == std::string::npos) return names;
  // The 10 is the length of "Commands:\n". Entries are the lines indented by two spaces, and the
  // first line without that indent ends the list.
  for (std::size_t pos = start + 10; pos < help.size() && help.compare(pos, 2, "  ") == 0;) {
    const std::size_t end = help.find('\n', pos);
    const std::string line = help.substr(pos + 2, end - pos - 2);
    // The name runs to the first space, so "  mcp  Some text" gives "mcp"; a line without a space
    // is taken whole.
    names.push_back(line.substr(0, line.find(' ')));
    pos = end + 1;
  }
  return names;
}

// The gate is seen from two sides for each value: what the help lists, and whether a gated command
// gets as far as its own error.
TEST_F(MorvexBinary, TheGateShowsAllThirtyCommandsOnlyToTheOperator) {
  // Thirty commands and `help`, 31 names, in the order the help prints them: the vectors are
  // compared element by element, so a reordered listing fails too.
  const std::vector<std::string> all = {
      "validate", "generate", "deps",        "cat",    "concat", "trace",   "preview",      "analyze",
      "style",    "summary",  "docs",        "install-protocol", "gaps", "inspect", "find",  "search",
      "grep",     "context",  "diff-impact", "region", "path",   "callers", "read",         "where",
      "tree",     "chapters", "architecture", "override", "mcp", "serve",   "help"};
  // What remains visible without authorisation: the two servers that the refusal text points to,
  // and `help`.
  const std::vector<std::string> servers = {"mcp", "serve", "help"};
  struct Gate {
    std::optional<std::string> value;
    bool authorised;
  };
  // Of these values just "1", "true" and "TRUE" open the gate. The mixed-case "True", "yes" and a
  // 1 with a leading space do not, and the byte 0xff, which is not valid UTF-8, counts as no
  // authorisation instead of breaking the run.
  const Gate gates[] = {{kUnset, false}, {"", false},     {"0", false},    {"yes", false},
                        {"True", false}, {" 1", false},   {"\xff", false}, {"1", true},
                        {"true", true},  {"TRUE", true}};
  for (const Gate& gate : gates) {
    SCOPED_TRACE(gate.value ? "'" + *gate.value + "'" : "unset");
    const Outcome help = run({"--help"}, {{"MORVEX_CLI", gate.value}});
    // Help succeeds on both sides of the gate; what differs is the listing.
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(listing(help.out), gate.authorised ? all : servers);
    const Outcome callers = run({"callers", "foo"}, {{"MORVEX_CLI", gate.value}});
    // The folder has no index, so a command that passes the gate fails by itself with status 1,
    // while the gate answers with 2. The status alone tells which of them spoke.
    EXPECT_EQ(callers.status, gate.authorised ? 1 : 2);
    EXPECT_EQ(callers.err,
              gate.authorised ? "Error: No index found - run morvex generate first\n" : std::string(kRefusal));
  }
}

TEST_F(MorvexBinary, RefusalOrARunByCommandAndAuthorisation) {
  // NoIndex and NoIndexHyphen share status 1 and differ in one character of the message: some
  // commands print an em dash, others a plain hyphen. They are kept apart so that neither wording
  // drifts unnoticed.
  enum class End { Refused, Runs, Serves, NoIndex, NoIndexHyphen };
  struct Case {
    std::vector<std::string> words;
    // The name the envelope should carry. It is read only for a case that ends in End::Runs under
    // the leading `--json`.
    std::string named;
    // One expected ending for each mode of the loop below: the operator, the agent, and the agent
    // with `--json` in front.
    End authorised, agent, agent_json;
  };
  // A leading `--json` lets the agent through to commands such as `callers` and `context`, but
  // `gaps` and `architecture generate` stay refused even with it. The `docs --json` row shows that
  // position matters: its own `--json` stands after the command, so the plain agent run is still
  // refused.
  const Case cases[] = {
      {{"callers", "foo"}, "callers", End::NoIndexHyphen, End::Refused, End::NoIndexHyphen},
      {{"find", "foo"}, "find", End::NoIndexHyphen, End::Refused, End::NoIndexHyphen},
      {{"context", "open the store"}, "context", End::NoIndex, End::Refused, End::NoIndex},
      {{"docs", "--json"}, "docs", End::NoIndex, End::Refused, End::NoIndex},
      {{"gaps"}, "gaps", End::NoIndexHyphen, End::Refused, End::Refused},
      {{"where", "run"}, "where", End::NoIndexHyphen, End::Refused, End::NoIndexHyphen},
      {{"search", "cache"}, "search", End::NoIndexHyphen, End::Refused, End::NoIndexHyphen},
      {{"architecture", "generate"}, "architecture generate", End::NoIndex, End::Refused, End::Refused},
      {{"mcp"}, "mcp", End::Serves, End::Serves, End::Serves},
      {{"install-protocol"}, "install-protocol", End::Runs, End::Refused, End::Runs},
  };
  const std::string snippet(morvex::commands::install_protocol_cmd::navigation_snippet());
  for (const Case& c : cases) {
    // Mode 0 is the operator, 1 the agent, 2 the agent with the program-wide `--json`.
    for (int mode = 0; mode < 3; ++mode) {
      std::vector<std::string> args = c.words;
      // It has to go in front of the command: behind one that has no such option, as in `find foo
      // --json`, it is a parse error.
      if (mode == 2) args.insert(args.begin(), "--json");
      SCOPED_TRACE(joined(args, args.size()) + (mode == 0 ? " (operator)" : " (agent)"));
      const Outcome r = run(args, mode == 0 ? kOperator : kAgent);
      const End end = mode == 0 ? c.authorised : mode == 1 ? c.agent : c.agent_json;
      if (end == End::Serves) {
        // Its input is the null device: it ends at once, having answered nothing.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        continue;
      }
      if (end == End::Runs) {
        EXPECT_EQ(r.status, 0);
        // Wrapped only in mode 2. In mode 0 the output is the snippet itself, with nothing added
        // after it.
        EXPECT_EQ(r.out, mode == 2 ? envelope(c.named, snippet) : snippet);
        EXPECT_EQ(r.err, "");
        continue;
      }
      if (end == End::NoIndex || end == End::NoIndexHyphen) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The escape is the em dash, which `docs` and `context` print; the other branch differs
        // only by its hyphen.
        EXPECT_EQ(r.err, end == End::NoIndex ? "Error: No index found \u2014 run morvex generate first\n"
                                             : "Error: No index found - run morvex generate first\n");
        continue;
      }
      // What is left here is End::Refused. The refusal goes to standard error as plain text even
      // under `--json`, so a reader of the envelope finds standard output empty.
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kRefusal);
    }
  }
}

// Runs each row twice as the operator, without and with the leading `--json`. The folder is shared
// by all the runs, so one check at the end covers them together.
TEST_F(MorvexBinary, EveryRowRunsWithoutWritingInAnEmptyFolder) {
  for (const Row& row : kRows) {
    // The hub serves until it is ended: its own tests start it.
    if (row.words.front() == "serve") continue;
    SCOPED_TRACE(joined(row.words, row.words.size()));
    for (bool json : {false, true}) {
      std::vector<std::string> args = row.words;
      if (json) args.insert(args.begin(), "--json");
      // It ran: in this empty folder the documents find no index (status 1).
      const Outcome r = run(args);
      // Status 2 belongs to the parser's errors and to the gate's refusal, so any other status
      // means the row got past both.
      EXPECT_NE(r.status, 2) << r.err;
    }
  }
  // Nothing of any of them was written.
  EXPECT_TRUE(fs::is_empty(dir.root));
}

// Endings that the parser decides before a command starts: missing subcommands, help, the version
// and arguments that do not parse.
TEST_F(MorvexBinary, TheParsersOwnEndings) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of standard output, or "" for none
    std::string err;  // a part of standard error, or "" for none
  };
  // Some rows sit on an edge. 256 is one more than an unsigned 8-bit number can hold, and 0xc3
  // opens a two-byte UTF-8 sequence that never gets its second byte. No arguments at all prints
  // the help to standard error with status 2, while asked-for help goes to standard output with 0.
  const Case cases[] = {
      {{}, 2, "", "Morvex generator and validator for codebases\n\nUsage: morvex [OPTIONS] <COMMAND>\n"},
      {{"--json"}, 2, "", "error: 'morvex' requires a subcommand but one was not provided"},
      {{"architecture"}, 2, "", "Usage: morvex architecture [OPTIONS] <COMMAND>\n\nCommands:\n  data "},
      {{"override"}, 2, "", "Usage: morvex override [OPTIONS] <COMMAND>\n\nCommands:\n  cat "},
      {{"--version"}, 0, "morvex 0.6.0\n", ""},
      {{"help", "find"}, 0, "Search symbols by SWUM token match\n\nUsage: morvex find [OPTIONS] <QUERY>\n", ""},
      {{"architecture", "check", "--help"}, 0, "4 a --fail-on-* documentation -health policy was violated.", ""},
      {{"serve", "--help"}, 0, "\n\nA host connects to a URL instead of spawning a child whose lifetime it owns", ""},
      {{"find", "foo", "--json"}, 2, "", "error: unexpected argument '--json' found"},
      {{"tree", "--depth", "256"}, 2, "", "number too large to fit in target type"},
      {{"find", "\xc3"}, 2, "", "the text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // Both identities must get the same answer, because parsing comes before the gate: the agent's
    // `find foo --json` gives the argument error and not the refusal, and `help find` describes a
    // command the agent may not run.
    for (const Env& env : {kOperator, kAgent}) {
      SCOPED_TRACE(joined(c.args, c.args.size()));
      const Outcome r = run(c.args, env);
      EXPECT_EQ(r.status, c.status);
      // An empty expectation demands an empty stream; otherwise the text need only occur somewhere
      // in it, so the rest of a long help can change freely.
      EXPECT_TRUE(c.out.empty() ? r.out.empty() : r.out.find(c.out) != std::string::npos) << r.out;
      EXPECT_TRUE(c.err.empty() ? r.err.empty() : r.err.find(c.err) != std::string::npos) << r.err;
    }
  }
}

// The note comes first on standard error and whatever the command or the gate says follows it, so
// each expectation is the two strings joined in that order.
TEST_F(MorvexBinary, ALinkedWorktreeReadsTheMainIndexAndSaysSoBeforeTheGate) {
  morvex_test::GitRepo main_repo;
  main_repo.write("src/lib.rs", "pub fn run() {}\n");
  main_repo.commit("first");
  // Written after the commit and so untracked: `git worktree add` checks out committed files,
  // which leaves the linked worktree without a .morvex of its own and makes it borrow this one.
  main_repo.write(".morvex/project.json", "{}");
  // A sibling of the repository, not a folder inside it, which is why the test has to remove it
  // itself at the end.
  const fs::path linked = main_repo.root().parent_path() / (main_repo.root().filename().string() + "-linked");
  main_repo.git({"worktree", "add", "-q", linked.string(), "-b", "linked"});
  // The path is canonical because the program prints the resolved one, and a temporary folder can
  // be reached through a symbolic link.
  const std::string note = "morvex: no .morvex/ in this worktree — reading the index from the main worktree at " +
                           fs::canonical(main_repo.root()).string() +
                           " (source still comes from here; run `morvex generate` for a worktree-local map)\n";
  const Env agent = {{"MORVEX_CLI", kUnset}, {"HOME", main_repo.root().string()}};
  const Env op = {{"MORVEX_CLI", "1"}, {"HOME", main_repo.root().string()}};

  // Even a command that is refused prints the note, ahead of the refusal.
  EXPECT_EQ(run({"callers", "run"}, agent, linked).err, note + std::string(kRefusal));
  // The main worktree's index has no symbols.
  const std::string no_symbol = "Error: symbol 'run' not found in index\n";
  EXPECT_EQ(run({"callers", "run"}, op, linked).err, note + no_symbol);
  // The note follows the root that is asked for, not the current folder: the run starts in an
  // unrelated folder and names the linked worktree with `--root`.
  EXPECT_EQ(run({"--json", "callers", "run", "--root", linked.string()}, agent, dir.root).err, note + no_symbol);
  // The server prints the note and nothing else on standard error.
  EXPECT_EQ(run({"mcp"}, agent, linked).err, note);
  // The write commands never print it; the main worktree has an index of its own.
  EXPECT_EQ(run({"generate"}, agent, linked).err, kRefusal);
  // Past the gate, `generate` stops at the missing purpose, since neither a flag nor a project
  // manifest supplies one. No note stands in front of the error.
  EXPECT_EQ(run({"generate"}, op, linked).err, "Error: " + std::string(kPurposeRequired) + "\n");
  // The same command in the main worktree gives the bare error, so the note depends on borrowing
  // and not on the index itself.
  EXPECT_EQ(run({"callers", "run"}, op, main_repo.root()).err, no_symbol);
  // Has to run while main_repo still exists, as it is git in that repository that drops the
  // worktree. `--force` removes it even if it holds changed or untracked files.
  main_repo.git({"worktree", "remove", "--force", linked.string()});
}

// Checks the same snippet both ways the program can print it, down to the byte.
TEST_F(MorvexBinary, InstallProtocolPlainAndInTheEnvelopeByteForByte) {
  const std::string snippet(morvex::commands::install_protocol_cmd::navigation_snippet());
  // The expected text is taken from the linked function, so program and test would change
  // together; the fixed size is what makes an edit of the snippet show.
  ASSERT_EQ(snippet.size(), 1096u);
  const Outcome plain = run({"install-protocol"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, snippet);
  // Run from `/`, which shows that the command needs no project folder around it.
  const Outcome wrapped = run({"--json", "install-protocol"}, kAgent, "/");
  EXPECT_EQ(wrapped.status, 0);
  EXPECT_EQ(wrapped.err, "");
  EXPECT_EQ(wrapped.out, envelope("install-protocol", snippet));
  // The first 67 bytes written out by hand, since `envelope` uses the program's own serializer.
  // They pin the order of the keys and that `<` is left as it is and not turned into an escape.
  EXPECT_EQ(wrapped.out.substr(0, 67), R"({"morvex_schema_version":"1","command":"install-protocol","text":"<)");
}

// The read end is closed before the program starts, so its first write to standard output already
// meets a broken pipe.
TEST_F(MorvexBinary, AClosedStandardOutputEndsTheProgramBySigpipe) {
  // Ignored by this process, SIGPIPE stays ignored in the program it starts, which restores it.
  int fds[2];
  // Close-on-exec keeps these descriptors from leaking into the started program. A read end left
  // open anywhere would keep the pipe whole and no signal would come.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  struct sigaction ignore{}, previous{};
  // An ignored signal stays ignored across exec, so the write would merely fail with EPIPE if the
  // program did not put the default back.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  // The write end becomes the program's standard output. The old handler is restored right after,
  // so that later tests in this process do not inherit the ignored signal.
  const Outcome r = morvex({"install-protocol"}, dir.root, kOperator, fds[1]);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(fds[1]);
  // The program is ended by the signal itself, not by an exit status, and it says nothing about a
  // failed write.
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}

// ----- the architecture documents ------------------------------------------------------

TEST_F(MorvexBinary, TheEnvelopeReportsACaptureThatCannotEnterTheRootAndAFailedCommand) {
  // Under the leading `--json` the program enters the root before the command runs, so a root that
  // does not exist is reported by the capture and not as a missing index.
  const Outcome missing = run({"--json", "chapters", "--root", "/no/such/root"}, kAgent);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "morvex: --json capture failed: could not enter root /no/such/root: No such file or directory\n");
  // A failed command gets no envelope: its error goes to standard error exactly as in a plain run,
  // and standard output stays empty for both identities.
  for (const Env& env : {kOperator, kAgent}) {
    const Outcome no_index = run({"--json", "chapters"}, env);
    EXPECT_EQ(no_index.status, 1);
    EXPECT_EQ(no_index.out, "");
    EXPECT_EQ(no_index.err, "Error: No index found — run morvex generate first\n");
  }
  const Outcome plain = run({"chapters"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, "Error: No index found — run morvex generate first\n");
  // The envelope's --json is not the command's.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"architecture", "data"}, {"--json", "architecture", "data"}}) {
    // The plain form needs the operator, while the leading `--json` is enough for the agent.
    // `--json architecture data` still fails, because the command wants a `--json` of its own; a
    // run that succeeds has the flag twice.
    const Outcome data = run(args, args.front() == "--json" ? kAgent : kOperator);
    EXPECT_EQ(data.status, 1);
    EXPECT_EQ(data.out, "");
    EXPECT_EQ(data.err, "Error: morvex architecture data currently requires --json\n");
  }
}

TEST_F(MorvexBinary, TheArchitectureDocumentsAsTheirFunctionsPrintThemPlainAndInTheEnvelope) {
  namespace ch = morvex::commands::chapters_cmd;
  // One level below the temporary folder, so that the same root can also be reached from its
  // parent by the relative name `sub`.
  const fs::path root = dir.root / "sub";
  morvex_test::architecture_fixture::write(root);
  struct Case {
    std::vector<std::string> words;
    std::string command;
    ch::Document document;
    // No value asks for the document of the whole project; a value is also passed on the command
    // line as `--subsystem`.
    std::optional<std::string> subsystem;
  };
  const Case cases[] = {
      {{"chapters"}, "chapters", ch::Document::Chapters, std::nullopt},
      {{"chapters", "--subsystem", "core"}, "chapters", ch::Document::Chapters, "core"},
      {{"architecture", "data", "--json"}, "architecture", ch::Document::ArchitectureData, std::nullopt},
      {{"architecture", "data", "--json", "--subsystem", "api"}, "architecture", ch::Document::ArchitectureData,
       "api"},
  };
  for (const Case& c : cases) {
    // The expected text comes from calling the function in this process, so the test covers how
    // the program passes the root and the subsystem on and prints the result, not whether the
    // document is right.
    const auto direct = ch::render_data_json(root, c.subsystem, c.document);
    ASSERT_TRUE(direct.ok()) << direct.message();
    const std::string printed = *direct + "\n";
    // In the root, and from its parent with the relative root `sub`: the envelope enters
    // the root and still reads `sub/.morvex`, not `sub/sub/.morvex`.
    for (const bool from_parent : {false, true}) {
      std::vector<std::string> args = c.words;
      // Placed at the end, behind the command and its own options.
      if (from_parent) args.insert(args.end(), {"--root", "sub"});
      SCOPED_TRACE(joined(args, args.size()));
      const fs::path cwd = from_parent ? dir.root : root;
      const Outcome plain = run(args, kOperator, cwd);
      EXPECT_EQ(plain.status, 0) << plain.err;
      EXPECT_EQ(plain.err, "");
      EXPECT_EQ(plain.out, printed);
      // For `architecture data --json` the line now holds two of these flags: the one in front
      // asks for the envelope, the later one belongs to the command.
      args.insert(args.begin(), "--json");
      const Outcome wrapped = run(args, kAgent, cwd);
      EXPECT_EQ(wrapped.status, 0) << wrapped.err;
      EXPECT_EQ(wrapped.err, "");
      // The command's output goes into the envelope with the newline it ended in, and the
      // envelope's own newline follows, so `printed` is passed here and not `*direct`.
      EXPECT_EQ(wrapped.out, envelope(c.command, printed));
    }
  }
}

// The bundle from the built program in the default places: generated, fresh, then
// stale after an edit, with exit status 3 and no envelope after it under --json.
TEST_F(MorvexBinary, TheArchitectureBundleGeneratedCheckedPrintedAndShown) {
  // The steps build on each other: the bundle is made, found stale, made again over a complete
  // index, found fresh, read back, and at last edited by hand. Moving one of them changes what the
  // later ones find.
  const fs::path root = dir.root;
  morvex_test::architecture_fixture::write(root);
  const Outcome generated = run({"architecture", "generate", "--format", "both"});
  EXPECT_EQ(generated.status, 0) << generated.err;
  EXPECT_EQ(generated.out, "Wrote 10 architecture document(s) to ./docs/architecture (source commit: 0123abc)\n");
  EXPECT_EQ(generated.err, "");

  // The fixture's index leaves these out of its hashes: new and unrecorded inputs.
  const std::string stale_head =
      "architecture check: projection is STALE (exit 3) \u2014 regenerate with `morvex architecture generate`\n"
      "architecture bundle check failed:\n";
  // Stale directly after being generated: files in the root that the index has no hash for count
  // as changed inputs. Status 3 comes without an envelope although `--json` is given.
  const Outcome first = run({"--json", "architecture", "check"}, kAgent);
  EXPECT_EQ(first.status, 3) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_TRUE(first.err.starts_with(stale_head + "- changed input: Cargo.toml (new indexable file)\n")) << first.err;

  // Once the index records every input, the bundle made again is fresh.
  auto records = morvex_test::architecture_fixture::records(root);
  // Adds a hash for each file the freshness check would look at, computed by the same code. The
  // result is dereferenced without a test, so the listed files have to be readable.
  for (const std::string& f : morvex::index::freshness::current_indexable_files(root)) {
    records.project.file_hashes[f] = *morvex::index::freshness::hash_current_file(root / f);
  }
  // The index has to be written before the bundle is generated again; otherwise the new bundle
  // would rest on the old, incomplete records.
  morvex_test::architecture_fixture::write_index(root, records);
  EXPECT_EQ(run({"architecture", "generate", "--format", "both"}).status, 0);
  const Outcome fresh = run({"--json", "architecture", "check"}, kAgent);
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.err, "");
  // With no `text` key this gives an empty string, and the comparison below fails and prints the
  // output.
  const std::string fresh_text = nlohmann::json::parse(fresh.out).value("text", "");
  // The number of inputs is taken from the records just written and so follows the fixture when
  // files are added to it; the 9 documents are fixed here.
  EXPECT_TRUE(fresh_text.starts_with("Architecture bundle is fresh: " +
                                     std::to_string(records.project.file_hashes.size()) +
                                     " input(s), 9 document(s), manifest ./docs/architecture/manifest.json\n"
                                     "Documentation health (advisory unless a --fail-on-* flag is set):\n"))
      << fresh.out;

  // `print` hands out the page as it lies on disk, so the file's bytes, read in binary mode, are
  // the expected envelope text.
  const Outcome printed = run({"--json", "architecture", "print", "--subsystem", "core"}, kAgent);
  EXPECT_EQ(printed.status, 0) << printed.err;
  std::ifstream page(root / "docs/architecture/core.md", std::ios::binary);
  EXPECT_EQ(printed.out, envelope("architecture", std::string(std::istreambuf_iterator<char>(page), {})));

  // The bundle was generated without naming a profile and its manifest says `ai`, so asking for
  // `human` is an invalid manifest with status 1, not a stale bundle with 3.
  const Outcome shown = run({"architecture", "manifest", "--profile", "human"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err, "Error: invalid architecture manifest:\n- rendering profile mismatch: manifest 'ai', expected "
                       "'human'\n");

  // This edits a generated document and leaves the sources alone, so the reason given is a
  // modified document and not a changed input.
  std::ofstream(root / "docs/architecture/HEALTH.md", std::ios::app) << "edited\n";
  // The flag can end the check with status 4 for a health policy, but a stale bundle still ends
  // with 3.
  const Outcome edited = run({"architecture", "check", "--fail-on-unassigned"});
  EXPECT_EQ(edited.status, 3);
  EXPECT_EQ(edited.out, "");
  EXPECT_TRUE(edited.err.ends_with("- modified document: HEALTH.md (digest mismatch)\n")) << edited.err;
}

// ----- generate and validate -----------------------------------------------------------

std::string read_text(const fs::path& p) {
  // Binary mode keeps the bytes as they are for exact comparisons. A file that cannot be opened
  // reads as an empty string, so a test that needs it to exist has to check that as well.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The index files of a root, their timestamps masked; not what a run keeps for the next
// one (its key names the root as that run named it).
std::map<std::string, std::string> masked_index(const fs::path& root) {
  // Keeps the key and replaces the value up to the next quote: `"generated_at": "abc"` becomes
  // `"generated_at": "*"`. Compiled once, as the function is called for two indexes in one test.
  static const std::regex stamp(R"re("(generated_at|generated_at_commit)": "[^"]*")re");
  std::map<std::string, std::string> out;
  // Looks at the top level of the folder only. The result is a map by file name, so the order in
  // which the system lists the files has no effect on a comparison.
  for (const auto& e : fs::directory_iterator(root / ".morvex")) {
    if (e.path().filename().string().starts_with("kept_")) continue;
    out[e.path().filename().string()] = std::regex_replace(read_text(e.path()), stamp, "\"$1\": \"*\"");
  }
  return out;
}

// One file followed through refusal, generation, a valid map and a map whose file is gone.
TEST_F(MorvexBinary, GenerateThenValidate) {
  dir.write("src/lib.rs", "//! The library.\npub fn run() {}\n");
  const Outcome agent = run({"generate", "--purpose", "P"}, kAgent);
  EXPECT_EQ(agent.status, 2);
  EXPECT_EQ(agent.err, kRefusal);
  // `generate` is among the commands that a leading `--json` does not open to the agent.
  EXPECT_EQ(run({"--json", "generate", "--purpose", "P"}, kAgent).err, kRefusal);
  // Both refusals came before anything was written.
  EXPECT_FALSE(fs::exists(dir.root / ".morvex"));

  const Outcome made = run({"generate", "--purpose", "P"}, {{"MORVEX_CLI", "1"}, {"DISPLAY", kUnset}});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "* Generated ./MORVEX.md (1 layers, 1 files)\n");
  EXPECT_TRUE(fs::is_regular_file(dir.root / ".morvex/project.json"));
  const Outcome valid = run({"validate"});
  EXPECT_EQ(valid.status, 0) << valid.err;
  EXPECT_EQ(valid.out, "* MORVEX is valid\n");
  // The map is left as it was and still names the file, which is the mismatch `validate` has to
  // find.
  fs::remove(dir.root / "src/lib.rs");
  const Outcome invalid = run({"validate"});
  EXPECT_EQ(invalid.status, 1);
  // The findings go to standard output, closed by an empty line, and the totals go to standard
  // error as the reason for status 1.
  EXPECT_EQ(invalid.out, "X [src/lib.rs] File not found: src/lib.rs\n\n");
  EXPECT_EQ(invalid.err, "Error: 1 errors, 0 warnings\n");
}

// An interpreter that lacks a module is started once: later runs say the remembered
// answer in the same line without starting it, until the interpreter or a place the
// module could appear in changes. A wrapper that may run another interpreter is asked
// on every run.
TEST_F(MorvexBinary, AnInterpreterWithoutTheModulesIsNotStartedAgainUntilItChanges) {
  dir.write("src/lib.rs", "//! The library.\npub fn run() {}\n");
  const morvex_test::ToolPath tools;
  const fs::path log = tools.dir.root / "python3.log";
  const fs::path site = tools.dir.root / "site-packages";
  const fs::path python = tools.bin / "python3";
  // Writes a shell script that logs its start, reads its input to the end so that the program can
  // finish writing to it, and then answers in JSON: which module is missing, which executable it
  // is, and which folder to watch. The extra `[ -n "$line" ]` takes in a last line without a
  // newline.
  const auto stand_in = [&](const std::string& executable) {
    return "#!/bin/sh\necho run >> '" + log.string() +
           "'\nwhile IFS= read -r line || [ -n \"$line\" ]; do line=; done\n"
           "echo '{\"missing_module\": \"numpy\", \"executable\": \"" + executable + "\", \"watched\": [\"" +
           site.string() + "\"]}'\n";
  };
  const std::string said = "! Embeddings skipped: " + python.string() + " has no Python module numpy";
  const Env env = {{"MORVEX_CLI", "1"}, {"DISPLAY", kUnset}};
  // Runs `generate` once and returns how often the interpreter has been started since the test
  // began, not how often in this run. Two equal results in a row therefore mean that the second
  // run used the remembered answer.
  const auto starts_after_a_run = [&] {
    const Outcome made = run({"generate", "--purpose", "P"}, env);
    EXPECT_EQ(made.status, 0) << made.err;
    // Said once per run, whether the interpreter ran or not.
    const std::size_t at = made.err.find(said);
    EXPECT_NE(at, std::string::npos) << made.err;
    EXPECT_EQ(made.err.find(said, at + 1), std::string::npos) << made.err;
    std::ifstream in(log);
    // If the log does not exist yet the text is empty and the count is 0.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };

  // The script names its own canonical path as the executable, so the answer is about the very
  // file that was started and may be remembered.
  tools.add_program("python3", stand_in(fs::canonical(tools.bin).string() + "/python3"));
  // The first run has to ask and the second does not: the count goes to 1 and stays there.
  EXPECT_EQ(starts_after_a_run(), 1u);
  EXPECT_EQ(starts_after_a_run(), 1u);
  // The interpreter touched: asked again, then remembered again.
  fs::last_write_time(python, fs::last_write_time(python) + std::chrono::seconds(1));
  // One second added to the file's time is enough to drop the remembered answer, so the count
  // rises by one and then holds again.
  EXPECT_EQ(starts_after_a_run(), 2u);
  EXPECT_EQ(starts_after_a_run(), 2u);
  // A module directory appears where the interpreter looks.
  fs::create_directories(site);
  // The folder that appeared is the one the answer listed as watched.
  EXPECT_EQ(starts_after_a_run(), 3u);
  EXPECT_EQ(starts_after_a_run(), 3u);
  // Another interpreter in the variables that say where modules are.
  {
    // Set in this process and inherited by the program; the guard restores the old value at the
    // end of the block.
    morvex_test::EnvGuard path("PYTHONPATH", site.c_str());
    EXPECT_EQ(starts_after_a_run(), 4u);
    EXPECT_EQ(starts_after_a_run(), 4u);
  }
  // A wrapper answers for whatever it runs: never remembered.
  fs::remove(python);
  // This script claims to be `/usr/bin/python3` although it was started from another path, which
  // is how the program can tell that it stands in for some other interpreter.
  tools.add_program("python3", stand_in("/usr/bin/python3"));
  EXPECT_EQ(starts_after_a_run(), 5u);
  // The count rises from 5 to 6 with nothing changed in between, where the earlier pairs stayed
  // level.
  EXPECT_EQ(starts_after_a_run(), 6u);
}

// Control characters and backticks in file names are escaped in the map, which
// `validate` and `deps` then read back as the files they name.
TEST_F(MorvexBinary, OddFileNamesSurviveTheRenderedMap) {
  dir.write("src/lib.rs", "//! The library.\npub fn run() {}\n");
  // The name holds a real line break, which would split its entry in the map into two lines if
  // written raw.
  dir.write("src/we\nird.rs", "//! Odd.\npub fn odd() {}\n");
  // A tab, and a backtick that would end the quoted path early, as paths stand between backticks
  // in the map.
  dir.write("src/ta\tb`x.rs", "//! Tab.\npub fn tab() {}\n");
  const Outcome made = run({"generate", "--purpose", "P"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string map = read_text(dir.root / "MORVEX.md");
  // The map must hold a backslash followed by the letter n, written `\\n` here; the quotes around
  // the path are backticks that begin and end the line.
  EXPECT_NE(map.find("\n`src/we\\nird.rs`\n"), std::string::npos) << map;
  EXPECT_NE(map.find("\n`src/ta\\tb\\`x.rs`\n"), std::string::npos) << map;
  EXPECT_EQ(map.find("we\nird"), std::string::npos) << map;
  const Outcome valid = run({"validate"});
  EXPECT_EQ(valid.status, 0) << valid.out;
  // This also proves the way back: if the escapes were not undone, the odd names would be reported
  // as files not found.
  EXPECT_EQ(valid.out, "* MORVEX is valid\n");
  fs::remove(dir.root / "src/we\nird.rs");
  const Outcome invalid = run({"validate"});
  // Messages show the name as it is on disk, line break included; the escapes belong to the map
  // alone.
  EXPECT_EQ(invalid.out, "X [src/we\nird.rs] File not found: src/we\nird.rs\n\n");
}

TEST_F(MorvexBinary, GenerateChatWithoutADisplayAndUnderXvfb) {
  dir.write("src/lib.rs", "//! The library.\npub fn run() {}\n");
  // With no display there is no clipboard to reach. That is a warning and not a failure: the
  // bundle goes to a file and the status stays 0.
  const Outcome fallback = run({"generate", "--purpose", "P", "--chat"}, {{"MORVEX_CLI", "1"}, {"DISPLAY", kUnset}});
  EXPECT_EQ(fallback.status, 0) << fallback.err;
  EXPECT_NE(fallback.err.find("! Clipboard unavailable: Failed to access clipboard: "), std::string::npos)
      << fallback.err;
  EXPECT_EQ(fallback.out, "* Generated ./MORVEX.md (1 layers, 1 files) - wrote chat bundle to ./MORVEX.chat.md\n");
  // The bundle is the map followed by one more newline, the same text that the clipboard has to
  // hold below.
  EXPECT_EQ(read_text(dir.root / "MORVEX.chat.md"), read_text(dir.root / "MORVEX.md") + "\n");

  // Lives to the end of the test, as the clipboard belongs to this display.
  const morvex_test::Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  // Removes what the first run left, so that the last check can show that the second run wrote no
  // file.
  fs::remove(dir.root / "MORVEX.chat.md");
  const Outcome copied = run({"generate", "--purpose", "P", "--chat"}, {{"MORVEX_CLI", "1"}, {"DISPLAY", x.display()}});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, "* Generated ./MORVEX.md (1 layers, 1 files) - copied to clipboard with deps + chat protocol\n");
  const std::string bundle = read_text(dir.root / "MORVEX.md") + "\n";
  // The command has already exited when this reads the clipboard. Under X11 a selection is served
  // by a living owner, so the text must still be on offer after the program's end.
  EXPECT_EQ(x.clipboard_once(bundle), bundle);
  EXPECT_FALSE(fs::exists(dir.root / "MORVEX.chat.md"));
}

TEST_F(MorvexBinary, GenerateChatOutputIntoAMissingDirectory) {
  dir.write("src/lib.rs", "//! The library.\npub fn run() {}\n");
  // The folder `missing` is not there, and the last check shows that the program does not create
  // it.
  const Outcome r = run({"generate", "--purpose", "P", "--chat-output", "missing/bundle.md"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Just the start and the end of the message are checked; what stands between them is left open.
  EXPECT_NE(r.err.find("Error: Failed to write missing/bundle.md: "), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("No such file or directory\n")) << r.err;
  // The map and the index were written before the bundle.
  EXPECT_TRUE(fs::is_regular_file(dir.root / "MORVEX.md"));
  EXPECT_TRUE(fs::is_regular_file(dir.root / ".morvex/project.json"));
  EXPECT_FALSE(fs::exists(dir.root / "missing"));
}

// The same project is generated from inside its folder and then from the parent with `--root sub`;
// map and index must not show which way was taken.
TEST_F(MorvexBinary, GenerateWithARelativeRootMatchesAPlainRun) {
  dir.write("sub/src/lib.rs", "//! The library.\npub fn run() { helper(); }\nfn helper() {}\n");
  dir.write("sub/src/main.rs", "mod lib;\nfn main() { lib::run(); }\n");
  const fs::path sub = dir.root / "sub";
  const Outcome plain = run({"generate", "--purpose", "P"}, kOperator, sub);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Both results are read into memory here, because the files are deleted before the second run.
  const auto plain_index = masked_index(sub);
  const std::string plain_map = read_text(sub / "MORVEX.md");
  fs::remove_all(sub / ".morvex");
  fs::remove(sub / "MORVEX.md");
  // Removed with the index and the map so that the second run starts from the same bare folder as
  // the first.
  fs::remove(sub / ".gitignore");
  const Outcome rooted = run({"generate", "--root", "sub", "--purpose", "P"});
  ASSERT_EQ(rooted.status, 0) << rooted.err;
  // The path in the message follows the root as it was given, `sub/MORVEX.md` as against
  // `./MORVEX.md` in a plain run. The files must not differ in that way.
  EXPECT_EQ(rooted.out, "* Generated sub/MORVEX.md (1 layers, 2 files)\n");
  EXPECT_FALSE(fs::exists(dir.root / ".morvex"));
  EXPECT_EQ(masked_index(sub), plain_index);
  EXPECT_EQ(read_text(sub / "MORVEX.md"), plain_map);
}

}  // namespace

namespace {

// The whole road on a real repository: the index from `generate`, the bundle over it,
// a fresh check, then an edited source and a stale one.
TEST_F(MorvexBinary, ABundleOverAGeneratedIndexGoesStaleWithItsSource) {
  morvex_test::GitRepo repo;
  repo.write("src/main.rs", "/// Starts the program.\npub fn main() {\n    println!(\"hello\");\n}\n");
  // Kept because the bundle names the commit it was made from.
  const std::string commit = repo.commit("initial");
  const Outcome indexed = run({"generate", "--purpose", "A program."}, kOperator, repo.root());
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  const Outcome generated = run({"architecture", "generate"}, kOperator, repo.root());
  EXPECT_EQ(generated.status, 0) << generated.err;
  EXPECT_TRUE(generated.out.ends_with(" architecture document(s) to ./docs/architecture (source commit: " + commit +
                                      ")\n"))
      << generated.out;
  const Outcome fresh = run({"architecture", "check"}, kOperator, repo.root());
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_TRUE(fresh.out.starts_with("Architecture bundle is fresh: 1 input(s), ")) << fresh.out;

  // Written but not committed: the check compares the files as they lie in the folder, so an
  // uncommitted edit is enough to make the bundle stale.
  repo.write("src/main.rs", "pub fn main() {}\n");
  const Outcome stale = run({"architecture", "check"}, kOperator, repo.root());
  EXPECT_EQ(stale.status, 3);
  EXPECT_EQ(stale.out, "");
  // Compared whole, so the edited source has to be the one reason given.
  EXPECT_EQ(stale.err,
            "architecture check: projection is STALE (exit 3) \u2014 regenerate with `morvex architecture generate`\n"
            "architecture bundle check failed:\n- changed input: src/main.rs (digest mismatch)\n");
}

}  // namespace

namespace {

// Files the map cannot read (Latin-1 text, a binary with a source extension, a file over
// the size cap) are recorded as left out: the index stays fresh and the bundle check
// passes until one of them changes.
TEST_F(MorvexBinary, FilesLeftOutOfTheMapStayFreshUntilTheyChange) {
  morvex_test::GitRepo repo;
  repo.write("main.go", "package main\n\n// Run starts it.\nfunc Run() {}\n");
  // 0xe9 is an accented e in Latin-1. Followed by a space it is not valid UTF-8, which is why the
  // file is skipped.
  repo.write("latin.go", "package main\n\n// caf\xe9 au lait\nfunc Latin() {}\n");
  // The length of 12 is given because the bytes include zeros, at which a plain C string would
  // end. The literal is split after `\x7f` because the E behind it would be read as another hex
  // digit.
  repo.write("blob.rs", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 12));
  // The loop below stops at the first size over 4 MiB. The line has 28 bytes, so 149797 of them
  // make 4194316 bytes, 12 over the limit of 4194304.
  std::string big;
  while (big.size() <= (4u << 20)) big += "export const generated = 1;\n";
  repo.write("gen/huge.ts", big);
  repo.commit("initial");
  const Outcome indexed = run({"generate", "--purpose", "A program."}, kOperator, repo.root());
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  for (const char* skipped : {"latin.go", "blob.rs", "gen/huge.ts"}) {
    // One warning for each file; the reason after the colon is checked only for the file that is
    // too large.
    EXPECT_NE(indexed.err.find(std::string("warning: skipping ") + skipped + ": "), std::string::npos) << indexed.err;
  }
  EXPECT_NE(indexed.err.find("larger than the limit of 4194304 bytes"), std::string::npos) << indexed.err;
  // Index 0 is the first alternative of the variant, the one that means fresh. The skipped files
  // must not count as new or changed.
  EXPECT_EQ(morvex::index::freshness::staleness_mode(repo.root()).value.index(), 0u) << "not fresh";

  const Outcome generated = run({"architecture", "generate"}, kOperator, repo.root());
  ASSERT_EQ(generated.status, 0) << generated.err;
  const Outcome fresh = run({"architecture", "check"}, kOperator, repo.root());
  EXPECT_EQ(fresh.status, 0) << fresh.err;

  // Still not UTF-8, but changed: it is read again by the next generation.
  repo.write("latin.go", "package main\n\n// cr\xe8me\nfunc Latin() {}\n");
  // A changed file that had been left out asks for a full generation, the same as the bundle check
  // below reports it by name.
  EXPECT_TRUE(std::holds_alternative<morvex::index::freshness::StalenessMode::Full>(
      morvex::index::freshness::staleness_mode(repo.root()).value));
  const Outcome stale = run({"architecture", "check"}, kOperator, repo.root());
  EXPECT_EQ(stale.status, 3);
  EXPECT_NE(stale.err.find("- changed input: latin.go (digest mismatch)\n"), std::string::npos) << stale.err;
  ASSERT_EQ(run({"generate", "--purpose", "A program."}, kOperator, repo.root()).status, 0);
  // Fresh again although `latin.go` still cannot be read: what counts is that its present content
  // was recorded.
  EXPECT_EQ(morvex::index::freshness::staleness_mode(repo.root()).value.index(), 0u) << "not fresh";
}

}  // namespace

namespace {

// Cuts of real files whose definitions `where` used to miss: zod's abstract base class
// and ninja's functions split by conditional compilation; a C++ file the grammar cannot
// read over several lines is marked syntax-degraded, one it reads after all is not.
TEST_F(MorvexBinary, WhereFindsAbstractClassesAndDefinitionsSplitByConditionals) {
  dir.write("packages/zod/src/v3/types.ts",
            "export abstract class ZodType<Output = any, Input = Output> {\n"
            "  abstract _parse(input: number): Output;\n"
            "  parse(data: unknown): Output { return data as Output; }\n}\n");
  // Both branches of the second conditional open a brace for the `if`, but a single `}` closes it,
  // so the text taken whole does not balance. The constructor has a body in each branch; the
  // expected range 1-5 ends with the first one.
  dir.write("src/disk_interface.cc",
            "RealDiskInterface::RealDiskInterface()\n#ifdef _WIN32\n: use_cache_(false) {\n  probe();\n}\n"
            "#else\n{}\n#endif\n\nint ReadFile(const string& path, string* err) {\n#ifdef __USE_LARGEFILE64\n"
            "  struct stat64 st;\n  if (fstat64(fileno(f), &st) < 0) {\n#else\n  struct stat st;\n"
            "  if (fstat(fileno(f), &st) < 0) {\n#endif\n    return -errno;\n  }\n  return 0;\n}\n\n"
            "TimeStamp RealDiskInterface::Stat(const string& path, string* err) const {\n  return 0;\n}\n");
  // A lambda whose parameter list breaks across lines and whose braces do not close: this is the
  // file that has to be marked.
  dir.write("src/broken.cc", "class A {\n  void f() {\n    x = [&](int\n      y) { ;\n  }\n};\nint g() { return 1; }\n");
  const Outcome made = run({"generate", "--purpose", "P"});
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case {
    const char* symbol;
    const char* location;
  } cases[] = {
      {"ZodType", "packages/zod/src/v3/types.ts:1-4"},
      {"RealDiskInterface", "src/disk_interface.cc:1-5"},
      {"ReadFile", "src/disk_interface.cc:10-21"},
      {"Stat", "src/disk_interface.cc:23-25"},
  };
  for (const Case& c : cases) {
    const Outcome found = run({"where", c.symbol});
    EXPECT_EQ(found.status, 0) << c.symbol << ": " << found.err;
    EXPECT_NE(found.out.find(c.location), std::string::npos) << c.symbol << ": " << found.out;
  }
  const std::string map = read_text(dir.root / "MORVEX.md");
  // Returns a file's path line in the map together with the line after it, where its tags stand,
  // or "(absent)" if the map does not name the file.
  const auto tags_of = [&](const std::string& path) {
    const std::size_t at = map.find("`" + path + "`\n");
    return at == std::string::npos ? std::string("(absent)") : map.substr(at, map.find('\n', map.find('\n', at) + 1) - at);
  };
  EXPECT_EQ(tags_of("src/disk_interface.cc").find("syntax-degraded"), std::string::npos) << tags_of("src/disk_interface.cc");
  // The marked file is the counterpart to the check above, which by itself would also pass if
  // nothing were ever marked.
  EXPECT_NE(tags_of("src/broken.cc").find("syntax-degraded"), std::string::npos) << tags_of("src/broken.cc");
}

// A cut of flask's package (its __init__.py re-exports app.py, whose client lives in
// testing.py) and of a crate whose modules use what lib.rs defines: a package root's and
// a runtime testing module's imports keep to the layers the map gives them.
TEST_F(MorvexBinary, APackagesOwnImportsKeepToItsLayers) {
  morvex_test::GitRepo repo;
  repo.write("pyproject.toml", "[project]\nname = \"flask\"\n");
  repo.write("src/flask/__init__.py", "from .app import Flask as Flask\nfrom .helpers import url_for as url_for\n");
  // Imports `testing.py` when it runs, while `testing.py` names `app.py` for the type checker
  // only; counted alike, the two would form a circle.
  repo.write("src/flask/app.py",
             "\"\"\"The application object.\"\"\"\nfrom .helpers import url_for\nfrom .testing import FlaskClient\n\n\n"
             "class Flask:\n    def test_client(self):\n        return FlaskClient(self)\n\n"
             "    def url(self, name):\n        return url_for(name)\n");
  repo.write("src/flask/helpers.py", "\"\"\"Helpers for views.\"\"\"\n\n\ndef url_for(name):\n    return \"/\" + name\n");
  repo.write("src/flask/testing.py",
             "\"\"\"A client that sends requests to the application.\"\"\"\nimport typing as t\n\n"
             "if t.TYPE_CHECKING:\n    from .app import Flask\n\n\nclass FlaskClient:\n"
             "    def __init__(self, app):\n        self.app = app\n");
  repo.write("crates/globset/Cargo.toml", "[package]\nname = \"globset\"\nversion = \"0.1.0\"\n");
  // Defines `Error` and `new_regex`, which `glob.rs` uses, and itself re-exports `Glob` from
  // there, so the crate's root and its module refer to each other.
  repo.write("crates/globset/src/lib.rs",
             "//! Sets of globs.\nmod glob;\nmod serde_impl;\n\npub use crate::glob::Glob;\n\n"
             "/// What went wrong with a glob.\npub struct Error {\n    pub glob: String,\n}\n\n"
             "/// Builds the matcher of one glob.\npub(crate) fn new_regex(pat: &str) -> Result<regex::Regex, Error> {\n"
             "    regex::Regex::new(pat).map_err(|_| Error { glob: pat.to_string() })\n}\n");
  repo.write("crates/globset/src/glob.rs",
             "//! One glob.\nuse crate::{new_regex, Error};\n\n/// A parsed glob.\npub struct Glob {\n"
             "    pub text: String,\n    pub re: regex::Regex,\n}\n\nimpl Glob {\n"
             "    pub fn new(text: &str) -> Result<Glob, Error> {\n        let re = new_regex(text)?;\n"
             "        Ok(Glob { text: text.to_string(), re })\n    }\n}\n");
  repo.write("crates/globset/src/serde_impl.rs",
             "//! Reading globs from text.\nuse crate::glob::Glob;\nuse crate::Error;\n\n"
             "pub fn read(text: &str) -> Result<Glob, Error> {\n    Glob::new(text)\n}\n");
  repo.commit("initial");
  const Outcome made = run({"generate", "--purpose", "P"}, kOperator, repo.root());
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome graph = run({"deps"}, kOperator, repo.root());
  ASSERT_EQ(graph.status, 0) << graph.err;
  // The edges that broke the inferred layers are still in the graph.
  for (const char* imports : {"Imports: [app.py, helpers.py]", "Imports: [helpers.py, testing.py]", "Imports: [lib.rs]"}) {
    // These lists belong to `__init__.py`, `app.py` and `glob.rs`. They show that the layer check
    // passes with the edges present and not because they were dropped.
    EXPECT_NE(graph.out.find(imports), std::string::npos) << imports << "\n" << graph.out;
  }
  const Outcome checked = run({"deps", "--check"}, kOperator, repo.root());
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_TRUE(checked.out.starts_with("* No layer violations\n")) << checked.out;
  const std::string map = read_text(repo.root() / "MORVEX.md");
  // If the map has no such layer this is npos, and any position found counts as being before it.
  const std::size_t tests_layer = map.find("## Layer 4");
  // Fails also when the path is missing from the map, since npos is not less than anything.
  EXPECT_LT(map.find("`src/flask/testing.py`"), tests_layer) << map;
  const Outcome valid = run({"validate"}, kOperator, repo.root());
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
}

// A cut of flask and of ripgrep's regex crate with the shapes that failed the layer check
// on the pristine projects: imports for the type checker, docstring examples, a module
// named app.py and a command-line module that library code imports, utilities and
// parsers the domain builds on, configuration that imports them. The check passes; a
// domain file that imports the program's entry point is still reported.
TEST_F(MorvexBinary, LayerCheckPassesOnLibraryShapesAndStillReportsEntryPoints) {
  morvex_test::GitRepo repo;
  repo.write("pyproject.toml", "[project]\nname = \"flask\"\n");
  // Ends with the opening of an `if` block, so whatever is appended to it has to begin with an
  // indented line.
  const std::string guard = "import typing as t\n\nif t.TYPE_CHECKING:  # pragma: no cover\n";
  repo.write("src/flask/__init__.py", "from .app import Flask as Flask\n");
  repo.write("src/flask/__main__.py", "from .cli import main\n\nmain()\n");
  // The import of `testing` sits inside a method. It still runs, so it is expected in the graph
  // like one at the top of the file.
  repo.write("src/flask/app.py", "import click\n\nfrom .ctx import AppContext\nfrom .sansio.app import App\n\n\n"
                                 "class Flask(App):\n    def test_client(self):\n"
                                 "        from .testing import FlaskClient\n\n        return FlaskClient(self)\n");
  repo.write("src/flask/testing.py", "from click.testing import CliRunner\n" + guard + "    from .app import Flask\n\n\n"
                                     "class FlaskClient:\n    def __init__(self, app: \"Flask\"):\n        self.app = app\n");
  repo.write("src/flask/cli.py", "import click\n\nfrom .helpers import get_debug_flag\n\n\n"
                                 "class AppGroup(click.Group):\n    pass\n\n\ndef main():\n    get_debug_flag()\n");
  repo.write("src/flask/blueprints.py", "from .cli import AppGroup\nfrom .sansio.blueprints import Blueprint as Base\n" +
                                            guard + "    from .wrappers import Response\n\n\nclass Blueprint(Base):\n"
                                                    "    cli = AppGroup()\n");
  // The docstring holds a line that reads like an import of the package; it is an example in text
  // and must not become an edge.
  repo.write("src/flask/helpers.py", "\"\"\"Helpers.\"\"\"\nfrom .globals import request\n\n\ndef stream():\n"
                                     "    \"\"\"Use it in a view.\n\n        from flask import stream_with_context\n"
                                     "    \"\"\"\n    return request\n\n\ndef get_debug_flag():\n    return False\n");
  // Its two imports of the package stand under the type-checking guard, so the graph has to show
  // an empty list for this file.
  repo.write("src/flask/globals.py", guard + "    from .app import Flask\n    from .ctx import AppContext\n\n"
                                             "request = None\n");
  repo.write("src/flask/ctx.py", "\"\"\"Contexts.\n\n    from flask import copy_current_request_context\n\"\"\"\n"
                                 "from .globals import request\nfrom .helpers import stream\n" +
                                     guard + "    from .app import Flask\n\n\nclass AppContext:\n    pass\n");
  repo.write("src/flask/debughelpers.py", "from .sansio.app import App\n\n\ndef explain(app: App):\n    return app\n");
  repo.write("src/flask/templating.py", "from .ctx import AppContext\nfrom .debughelpers import explain\n"
                                        "from .helpers import stream\n\n\ndef render():\n    return stream()\n");
  repo.write("src/flask/wrappers.py", "from .debughelpers import explain\nfrom .helpers import stream\n\n\n"
                                      "class Response:\n    pass\n");
  repo.write("src/flask/sansio/app.py", "import logging\n\nfrom ..helpers import get_debug_flag\n"
                                        "from .scaffold import Scaffold\n\n\nclass App(Scaffold):\n    pass\n");
  repo.write("src/flask/sansio/scaffold.py", "from ..helpers import get_debug_flag\n" + guard +
                                                 "    from click import Group\n\n\nclass Scaffold:\n    pass\n");
  repo.write("src/flask/sansio/blueprints.py", "from .scaffold import Scaffold\n" + guard +
                                                   "    from .app import App\n\n\nclass Blueprint(Scaffold):\n    pass\n");
  // The second library is a Rust crate in the same repository, where `config.rs` and `matcher.rs`
  // build on modules that look like parsers.
  repo.write("crates/regex/Cargo.toml", "[package]\nname = \"grep-regex\"\nversion = \"0.1.0\"\n");
  repo.write("crates/regex/src/lib.rs", "//! Regex matching.\nmod ast;\nmod config;\nmod literal;\nmod matcher;\n");
  repo.write("crates/regex/src/ast.rs", "//! Walks a pattern.\nuse regex_syntax::ast::Ast;\n\n"
                                        "pub struct AstAnalysis {\n    pub any_uppercase: bool,\n}\n");
  repo.write("crates/regex/src/literal.rs", "//! Inner literals.\nuse regex_syntax::hir::Hir;\n\n"
                                            "pub struct InnerLiterals {\n    pub hir: Option<Hir>,\n}\n");
  repo.write("crates/regex/src/config.rs", "//! How a matcher is built.\nuse crate::ast::AstAnalysis;\n\n"
                                           "pub struct Config {\n    pub analysis: Option<AstAnalysis>,\n}\n");
  repo.write("crates/regex/src/matcher.rs", "//! The matcher.\nuse crate::config::Config;\nuse crate::literal::InnerLiterals;\n\n"
                                            "pub struct RegexMatcher {\n    pub config: Config,\n"
                                            "    pub fast: Option<InnerLiterals>,\n}\n");
  repo.commit("initial");
  ASSERT_EQ(run({"generate", "--purpose", "P"}, kOperator, repo.root()).status, 0);
  const Outcome graph = run({"deps"}, kOperator, repo.root());
  ASSERT_EQ(graph.status, 0) << graph.err;
  // The runtime imports stay in the graph, the one inside a method and those of a dotted
  // module too; the type-checking ones are not there.
  for (const char* imports : {"  flask/blueprints.py:\n    Imports: [cli.py, sansio/blueprints.py]\n",
                              "  flask/app.py:\n    Imports: [ctx.py, sansio/app.py, testing.py]\n",
                              "  globals.py:\n    Imports: []\n", "  matcher.rs:\n    Imports: [config.rs, literal.rs]\n"}) {
    // The two files named `app.py`, and the two named `blueprints.py`, are told apart by their
    // folder, while names that occur once, such as `cli.py`, stand alone.
    EXPECT_NE(graph.out.find(imports), std::string::npos) << imports << "\n" << graph.out;
  }
  const Outcome checked = run({"deps", "--check"}, kOperator, repo.root());
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_TRUE(checked.out.starts_with("* No layer violations\n")) << checked.out;

  // The one change after the passing check: a view that imports the package's `__main__.py` at run
  // time. The violation below can come from nothing else.
  repo.write("src/flask/views.py", "from .__main__ import main\n\n\nclass View:\n    pass\n");
  repo.commit("a view that runs the program");
  // Generated again first, so that the check sees the new file and its import.
  ASSERT_EQ(run({"generate", "--purpose", "P"}, kOperator, repo.root()).status, 0);
  const Outcome reported = run({"deps", "--check"}, kOperator, repo.root());
  EXPECT_EQ(reported.status, 1) << reported.out << reported.err;
  // A file in layer 1 depends on one in layer 3. The finding goes to standard output, the total to
  // standard error.
  EXPECT_NE(reported.out.find("X Layer violation: src/flask/views.py (L1) depends on src/flask/__main__.py (L3)\n"),
            std::string::npos)
      << reported.out;
  // The count of one shows that the shapes accepted before are still accepted with the new file in
  // place.
  EXPECT_NE(reported.err.find("1 layer violations"), std::string::npos) << reported.err;
}

}  // namespace
