// The built `morvex` running the read views, the gaps queue and the chat commands on a
// generated index of a real repository: one case per command, the --json envelope of the
// agent, and audit lines appended by concurrent processes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "morvex/cli/morvex_run.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/json_output.hpp"

namespace {

namespace fs = std::filesystem;
using morvex_cli_test::Env;
using morvex_cli_test::morvex;
using morvex_cli_test::Outcome;

// The two environments differ only in MORVEX_CLI. That one value decides whether `gaps --draft`
// writes a draft or ends with status 2.
const Env kOperator = {{"MORVEX_CLI", "1"}, {"DISPLAY", std::nullopt}};
const Env kAgent = {{"MORVEX_CLI", std::nullopt}, {"DISPLAY", std::nullopt}};

// Reads the bytes unchanged, so comparisons see the exact line ends. A file that cannot be opened
// gives an empty string, which then fails the caller's comparison instead of throwing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Googletest builds a fresh fixture for each test, so no test sees another's index, draft or audit
// lines. The sources are committed before `generate` runs, and every later command reads what that
// run left behind.
class ReadViews : public ::testing::Test {
 protected:
  morvex_test::GitRepo repo;
  void SetUp() override {
    repo.write("Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n");
    repo.write("src/lib.rs",
               "//! Keeps the records of the demo.\n\n"
               "/// Opens the store at the given path and reads every record.\n"
               "pub fn open(path: &str) -> usize {\n    path.len()\n}\n\n"
               "pub struct Store {\n    name: String,\n}\n");
    repo.write("src/main.rs", "//! The demo's entry point.\nmod lib;\nfn main() {\n    lib::open(\"x\");\n}\n");
    repo.commit("first");
    const Outcome made = run({"generate", "--purpose", "A demo"});
    // A fatal failure in SetUp keeps the test body from running, so a broken index is reported
    // once here with the command's own error text.
    ASSERT_EQ(made.status, 0) << made.err;
  }
  Outcome run(const std::vector<std::string>& args, const Env& env = kOperator) {
    return morvex(args, repo.root(), env);
  }
};

// All rows share one repository and run in order, so a command that changed the index or the
// sources would show up in the rows after it.
TEST_F(ReadViews, EveryCommandAnswersOnTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;  // a prefix of standard output
    std::string err;         // a part of standard error, or "" for none at all
  } cases[] = {
      {{"read", "LIB.rs", "--symbol", "open"}, 0, "// src/lib.rs:4-6\npub fn open(path: &str) -> usize {\n", ""},
      {{"read", "src/lib.rs", "--symbol", "nothing"},
       1,
       "",
       "Error: symbol 'nothing' not found in live parse of src/lib.rs. Available: open, Store\n"},
      {{"region", "lib.rs"}, 0, "lib.rs [", ""},
      {{"tree"}, 0, "src   ", ""},
      {{"tree", "--depth", "2"}, 0, "src/\n  ", ""},
      {{"cat", "src/lib.rs"}, 0, "[ENTRY] lib.rs [authored] \u2014 Keeps the records of the demo.\n", ""},
      {{"cat", "lib.rs", "--symbol", "open"}, 0, "open [function] [public] lines 4-6\n", ""},
      {{"cat", "--region", "src"}, 0, "src [proposed] \u2014 ", ""},
      {{"cat"}, 1, "", "Error: provide a file path or --region <subsystem>\n"},
      {{"summary"}, 0, "demo [proposed] \u2014 A demo ([computed] rust, ", ""},
      {{"docs"}, 0, "## src/lib.rs \u2014 Keeps the records of the demo.\n", ""},
      {{"docs", "--check"},
       1,
       "Documentation health [INCOMPLETE]:\n",
       "Error: 1 quality violation(s) \u2014 see docs/comment-conventions.md\n"},
      {{"docs", "--json"}, 0, "{\n  \"documentation_health\": {\n", ""},
      {{"override", "cat", "Cargo.toml"}, 0, "[package]\nname = \"demo\"\n", ""},
      {{"style", "--stdout"}, 0, "", "* Style sample: "},
      {{"preview", "src/lib.rs", "--stdout"}, 0, "## src/lib.rs\n\n", "* Wrote preview of 1 files to stdout\n"},
      {{"concat", "src/main.rs", "Cargo.toml"},
       0,
       "==> src/main.rs <==\n//! The demo's entry point.\n",
       "* Wrote 2 files to stdout\n"},
      {{"analyze", "src/lib.rs", "--no-clipboard"}, 0, "## Intra-file analysis: src/lib.rs\n\n", ""},
      {{"deps", "--format", "json"}, 0, "{\n  \"nodes\": [\n", ""},
      {{"deps", "--check"}, 0, "* No layer violations\nDependencyGraph:\n", ""},
      {{"gaps"}, 0, "Documentation health [INCOMPLETE]:\n", ""},
  };
  // Standard output is compared by prefix, because the rest of a view may hold computed details
  // that the table does not pin.
  for (const auto& c : cases) {
    std::string words;
    for (const auto& a : c.args) words += a + " ";
    SCOPED_TRACE(words);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    // The empty case needs its own branch: searching for an empty string succeeds in any text, so
    // `find` would let unexpected error output pass.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  // 255 is the largest depth the parser takes, so 256 ends as a usage error with status 2, not the
  // status 1 of a command that ran and failed.
  EXPECT_EQ(run({"tree", "--depth", "256"}).status, 2);
  // The `gaps` row above ran without `--draft`, so it must have reported without leaving a draft
  // file.
  EXPECT_FALSE(fs::exists(repo.root() / ".morvex/subsystems.draft.toml"));
}

TEST_F(ReadViews, TheDraftIsTheOperatorsAndTheAgentReadsThroughTheEnvelope) {
  // The refusal must come before any write, which is why the missing file is checked as well as
  // the status. The operator's run comes second, since its draft would hide a file left by the
  // agent.
  const Outcome refused = run({"--json", "gaps", "--draft"}, kAgent);
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(fs::exists(repo.root() / ".morvex/subsystems.draft.toml"));
  const Outcome drafted = run({"gaps", "--draft"});
  EXPECT_EQ(drafted.status, 0) << drafted.err;
  EXPECT_NE(drafted.out.find("\nDraft subsystem declarations: ./.morvex/subsystems.draft.toml\n"), std::string::npos)
      << drafted.out;
  EXPECT_TRUE(read_text(repo.root() / ".morvex/subsystems.draft.toml")
                  .starts_with("# Draft subsystem declarations from computed MORVEX clusters.\n"));

  const Outcome plain = run({"summary"});
  // The envelope is rebuilt from the operator's plain output, so both runs must give identical
  // text. It carries "1", the command word and that text, with one newline after the JSON.
  const Outcome enveloped = run({"--json", "summary"}, kAgent);
  EXPECT_EQ(enveloped.status, 0);
  EXPECT_EQ(enveloped.out, morvex::json_output::serialize({"1", "summary", plain.out}) + "\n");
  const Outcome raw = run({"--json", "override", "cat", "src/lib.rs"}, kAgent);
  EXPECT_EQ(raw.status, 0);
  // The parsed `text` field must equal the whole file, so quotes and newlines have to survive the
  // JSON escaping.
  EXPECT_EQ(nlohmann::json::parse(raw.out)["text"], read_text(repo.root() / "src/lib.rs"));
}

// Each thread starts its own process per read, so the appends to the audit file compete between
// processes, not only between threads.
TEST_F(ReadViews, ConcurrentAuditedReadsAppendWholeLines) {
  constexpr int kWriters = 4;
  constexpr int kReads = 20;
  std::vector<std::thread> writers;
  // Assertions stay out of the threads; they only count failures here, and the counter is atomic
  // because all four may raise it at once.
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kReads; ++i) {
        if (run({"override", "cat", "src/main.rs"}).status != 0) ++failures;
      }
    });
  }
  // The threads hold references to locals of this test, so they are joined before the counter and
  // the audit file are read.
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::istringstream lines(read_text(repo.root() / ".morvex/session-audit.jsonl"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // With exceptions off, a torn or merged line gives a discarded value, and the assertion can
    // then print the line itself.
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << line;
    EXPECT_EQ(entry["file"], "src/main.rs");
    EXPECT_EQ(entry["command"], "override cat");
  }
  // 4 writers times 20 reads make exactly 80 lines. A lost append gives fewer, and a line added by
  // the `generate` of SetUp would give more.
  EXPECT_EQ(count, kWriters * kReads);
}

}  // namespace
