/*
 * Checks the text that a trace gives for a graph of files, from finding the entry node to the
 * limits on depth and size. Graph writes the file list and the edges into a temporary index,
 * trace_indexed reads them back, and the result is compared with a header from summary() followed
 * by the tree. The last test goes through the command instead and looks at its printed output and
 * its errors.
 */
#include "morvex/src/trace.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "morvex/src/commands/path_cmd.hpp"
#include "morvex/src/commands/trace_cmd.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::index::EdgeKind;
using morvex::index::EdgeRecord;
using morvex::index::FileEntry;
using morvex::trace::trace_indexed;

struct Graph : morvex_test::QueryIndex {
  void files(const std::vector<std::string>& paths) const {
    std::vector<FileEntry> out;
    for (const auto& p : paths) out.push_back(morvex_test::file_entry(p));
    put("files.json", out);
  }
  // The whole file is replaced, so a second call drops the earlier edges and a test can reuse one
  // index for several graphs.
  void edges(const std::vector<EdgeRecord>& e) const { put("edges.json", e); }
};

// `total` counts the entry itself, so it must be at least 1; the downstream figure is total - 1
// and would wrap round at 0.
std::string summary(std::string_view head, std::size_t total, unsigned depth, std::size_t i, std::size_t c,
                    std::size_t o, bool truncated) {
  return fmt::format(
      "{}\n\nTrace summary:\n  Reachable files: {} total, {} downstream\n  Max depth: {}\n"
      "  Edge labels: import={}, call={}, opaque={} ([opaque]=target outside index)\n"
      "  Edge resolution: static-analysis only (import/call patterns); no LSP type resolution applied\n"
      "  Truncated: {}\n\n",
      head, total, total - 1, depth, i, c, o, truncated ? "yes" : "no");
}

TEST(Trace, ResolvesNodesExactlyOrByAUniqueSuffix) {
  const morvex::commands::path_cmd::NodeSet nodes = {"src/cmd.rs", "src/subcmd.rs", "tools/run.rs", "x/run.rs",
                                                     "/abs/a.rs"};
  using morvex::commands::path_cmd::resolve_node;
  // A suffix must begin at a path separator: src/subcmd.rs also ends in "cmd.rs" but doesn't
  // match, which keeps the answer unique. Two real matches, as for run.rs, give nothing rather
  // than a guess.
  EXPECT_EQ(resolve_node("cmd.rs", nodes), "src/cmd.rs");
  EXPECT_EQ(resolve_node("src/cmd.rs", nodes), "src/cmd.rs");
  EXPECT_EQ(resolve_node("run.rs", nodes), std::nullopt);
  EXPECT_EQ(resolve_node("CMD.rs", nodes), std::nullopt);
  EXPECT_EQ(resolve_node("/a.rs", nodes), "/abs/a.rs");
  EXPECT_EQ(resolve_node("md.rs", nodes), std::nullopt);
}

TEST(Trace, LabelsModesAndTheEntryAsTyped) {
  Graph g;
  g.files({"src/cmd.rs", "src/lib.rs", "src/util.rs"});
  // ext/dep.rs is missing from the file list, so it is labelled and counted as opaque although its
  // edge is a call. The last edge repeats cmd.rs to lib.rs as a call, which the execution trace
  // needs because it doesn't follow imports.
  g.edges({{"src/cmd.rs", "src/lib.rs", EdgeKind::Import, {}},
           {"src/cmd.rs", "ext/dep.rs", EdgeKind::Call, {}},
           {"src/lib.rs", "src/util.rs", EdgeKind::Call, {}},
           {"ext/dep.rs", "src/util.rs", EdgeKind::Trait, {}},
           {"src/cmd.rs", "src/lib.rs", EdgeKind::Call, {}}});
  auto dep = trace_indexed(g.root, "cmd.rs", false);
  ASSERT_TRUE(dep.ok()) << dep.message();
  // Rows come level by level and the indent gives the depth, not the parent. util.rs stands below
  // dep.rs, but the call that reaches it starts at lib.rs.
  EXPECT_EQ(*dep, summary("Dependency trace from cmd.rs", 4, 2, 1, 1, 1, false) +
                      "cmd.rs\n  lib.rs [import]\n  dep.rs [opaque]\n    util.rs [call]\n");
  auto exec = trace_indexed(g.root, "src/cmd.rs", true);
  ASSERT_TRUE(exec.ok());
  EXPECT_EQ(*exec, summary("Execution trace from src/cmd.rs", 4, 2, 0, 2, 1, false) +
                       "cmd.rs\n  dep.rs [opaque]\n  lib.rs [call]\n    util.rs [call]\n");

  g.edges({{"src/cmd.rs", "src/lib.rs", EdgeKind::Import, {}}});
  EXPECT_EQ(*trace_indexed(g.root, "cmd.rs", true), summary("Execution trace from cmd.rs", 1, 0, 0, 0, 0, false) +
                                                          "cmd.rs\n");
  // An edge file that doesn't parse counts as having no edges, so the trace still succeeds and
  // shows the entry alone.
  g.write(".morvex/edges.json", "{broken");
  EXPECT_EQ(*trace_indexed(g.root, "cmd.rs", false), summary("Dependency trace from cmd.rs", 1, 0, 0, 0, 0, false) +
                                                           "cmd.rs\n");
}

TEST(Trace, TheChainOfEightAndTheStarOfForty) {
  Graph chain;
  std::vector<std::string> names;
  std::vector<EdgeRecord> edges;
  for (char c = 'a'; c <= 'h'; ++c) names.push_back(std::string(1, c) + ".rs");
  for (std::size_t i = 0; i + 1 < names.size(); ++i) edges.push_back({names[i], names[i + 1], EdgeKind::Call, {}});
  chain.files(names);
  chain.edges(edges);
  auto r = trace_indexed(chain.root, "a.rs", false);
  ASSERT_TRUE(r.ok());
  // With a.rs at depth 0, the limit of 6 ends at g.rs. That makes 7 files and 6 calls, and h.rs is
  // the one left over.
  EXPECT_EQ(*r, summary("Dependency trace from a.rs", 7, 6, 0, 6, 0, true) +
                    "a.rs\n  b.rs [call]\n    c.rs [call]\n      d.rs [call]\n        e.rs [call]\n"
                    "          f.rs [call]\n            g.rs [call]\n"
                    "\n... 1 more nodes (truncated at depth 6 / 30 nodes)\n");

  Graph star;
  names = {"hub.rs"};
  edges.clear();
  for (int i = 0; i < 40; ++i) {
    names.push_back(fmt::format("t{:02}.rs", i));
    edges.push_back({"hub.rs", names.back(), EdgeKind::Import, {}});
  }
  star.files(names);
  star.edges(edges);
  r = trace_indexed(star.root, "hub.rs", false);
  ASSERT_TRUE(r.ok());
  // The limit of 30 nodes includes the hub, so 29 imports fit, t00 to t28, and t29 must not
  // appear.
  EXPECT_TRUE((*r).starts_with(summary("Dependency trace from hub.rs", 30, 1, 29, 0, 0, true)));
  EXPECT_NE((*r).find("  t28.rs [import]\n\n... 40 more nodes (truncated at depth 6 / 30 nodes)\n"), std::string::npos)
      << *r;
  EXPECT_EQ((*r).find("t29.rs"), std::string::npos);
}

TEST(Trace, FailuresAndTheCommand) {
  Graph g;
  g.files({"src/cmd.rs", "a/x.rs", "b/x.rs"});
  auto p = morvex_test::printed([&] { return morvex::commands::trace_cmd::trace_cmd("nowhere.md", g.root, "cmd.rs", "dependency"); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, summary("Dependency trace from cmd.rs", 1, 0, 0, 0, 0, false) + "cmd.rs\n");
  // Modes are compared with their case, so the capital letter is enough for a refusal.
  p = morvex_test::printed([&] { return morvex::commands::trace_cmd::trace_cmd("MORVEX.md", g.root, "cmd.rs", "Execution"); });
  EXPECT_EQ(p.error, "Unknown trace mode 'Execution'. Valid modes: dependency, execution");
  // Two indexed files end in x.rs, and an ambiguous name is reported in the same words as an
  // unknown one.
  p = morvex_test::printed([&] { return morvex::commands::trace_cmd::trace_cmd("MORVEX.md", g.root, "x.rs", "dependency"); });
  EXPECT_EQ(p.error, "'x.rs' not found in index \u2014 run morvex generate first");
  EXPECT_EQ(p.out, "");
  // files.json is still there; the missing project.json alone makes the index count as absent.
  fs::remove(g.root / ".morvex/project.json");
  EXPECT_EQ(trace_indexed(g.root, "cmd.rs", false).message(), "No index found \u2014 run morvex generate first");
}

}  // namespace
