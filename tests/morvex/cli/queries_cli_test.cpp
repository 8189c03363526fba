// The caller, grep, diff-impact, path and inspect queries through the built `morvex`, on
// a repository whose index the same program generated.

#include <gtest/gtest.h>

#include "morvex/cli/morvex_run.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/json_output.hpp"
#include "morvex/src/tool_path.hpp"

namespace {

using morvex_cli_test::morvex;
using morvex_cli_test::Outcome;

// Builds a small Rust repository, indexes it between two commits, and runs each query twice. The
// first run checks how the plain text starts; the second adds --json, drops the operator gate, and
// must wrap exactly the same text. The order of the setup matters: diff-impact needs a commit
// after base, and path expects a file newer than the index. Two bad inputs at the end check the
// error line and the status.
TEST(MorvexQueriesBinary, EachQueryAnswersOnTheCommandLine) {
  morvex_test::GitRepo repo;
  repo.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\ndescription = \"A shop.\"\n");
  repo.write("src/lib.rs", "pub mod store;\npub mod report;\n");
  repo.write("src/store.rs", "/// Opens the store.\npub fn open_store() -> u32 {\n    7\n}\n");
  repo.write("src/report.rs", "use crate::store::open_store;\n\npub fn report() -> u32 {\n    open_store()\n}\n");
  repo.write(".gitignore", ".morvex/\nMORVEX.md\n");
  const std::string base = repo.commit("a shop");
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  const morvex_cli_test::Env op = {{"MORVEX_CLI", "1"}, {"DISPLAY", std::nullopt}};
  ASSERT_EQ(morvex({"generate", "--purpose", "A shop."}, repo.root(), op).status, 0);
  // Only the returned number changes, 7 to 8, so the names and imports in the index still hold
  // while one file counts as changed and stale.
  repo.write("src/store.rs", "/// Opens the store.\npub fn open_store() -> u32 {\n    8\n}\n");
  repo.commit("change");

  // Only the beginning of each answer is pinned; base is known only at run time, so it is spliced
  // into the expected text.
  const struct {
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {{"callers", "open_store", "--lsp"},
       "Caller candidates for 'open_store' (name matches, depth=1):\nResolution: 2 candidates, 2 call sites "
       "unresolved/opaque\n"},
      {{"grep", "open_store"}, "src/store.rs (1 hit, 1 def)\nsrc/report.rs (2 hits)\n\n"},
      {{"diff-impact", base}, "Impact analysis: " + base + "..HEAD\n\nImpact summary:\n  Changed files: 1\n"},
      {{"path", "report.rs", "store.rs"},
       "[STALE: src/store.rs modified since last index \u2014 run morvex generate]\nreport.rs\n  \u2192 store.rs [import]\n"},
      {{"inspect", "report.rs"}, "File:        src/report.rs\nLanguage:    Rust (capability: "},
  };
  for (const auto& c : cases) {
    const Outcome r = morvex(c.args, repo.root(), op);
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_TRUE(r.out.starts_with(c.starts)) << c.args[0] << "\n" << r.out;
    // The agent's way in: the same text in the envelope.
    std::vector<std::string> json = c.args;
    // The flag goes before the query name: {"grep", "open_store"} becomes {"--json", "grep",
    // "open_store"}.
    json.insert(json.begin(), "--json");
    const Outcome wrapped = morvex(json, repo.root(), {{"MORVEX_CLI", std::nullopt}});
    EXPECT_EQ(wrapped.status, 0) << c.args[0];
    EXPECT_EQ(wrapped.out, morvex::json_output::serialize({"1", c.args[0], r.out}) + "\n") << c.args[0];
  }
  // The "--" lets -x through as an argument rather than an option, so it reaches the check on
  // refs.
  const Outcome refused = morvex({"diff-impact", "--", "-x"}, repo.root(), op);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: refusing git ref '-x': a ref may not begin with '-'\n");
  const Outcome bad = morvex({"grep", "("}, repo.root(), op);
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.err.starts_with("Error: invalid regex pattern: ")) << bad.err;
}

}  // namespace
