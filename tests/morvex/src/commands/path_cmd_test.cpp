// path on an index that `generate` wrote, and on edge records in an order that shows
// the tie-breaks.

#include "morvex/src/commands/path_cmd.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::path_cmd::path_cmd;
using base_test::printed;
using morvex::index::EdgeKind;

// A typed name matches an indexed path when it equals the path or is its tail from a "/" on, with
// case kept. So "lib.rs" and "/lib.rs" both reach src/lib.rs, but "md.rs" does not reach
// src/cmd.rs, and "/src/lib.rs" fails because the stored path has no leading slash. A tail shared
// by two paths, as "cmd.rs" here, is reported as not found.
TEST(PathCmd, ResolvesTypedNamesAndWalksTheGeneratedEdges) {
  morvex_test::TempRepo repo;
  repo.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\ndescription = \"A shop.\"\n");
  repo.write("src/lib.rs", "pub mod cmd;\npub mod db;\n");
  repo.write("src/db.rs", "pub fn open() -> u32 {\n    1\n}\n");
  repo.write("src/cmd.rs", "use crate::db::open;\n\npub fn run() -> u32 {\n    open()\n}\n");
  repo.write("tools/cmd.rs", "pub fn tool() {}\n");
  // Runs after the last source file is written, so the recorded state matches the disk and the
  // table below expects no freshness lines.
  morvex_test::generate_index(repo.root);
  const struct {
    const char* from;
    const char* to;
    // The messages word the ends differently: the reverse answer names the resolved paths ("db.rs"
    // becomes src/db.rs), while the answer for no path at all repeats the names as typed. The
    // chain itself shows base names.
    std::string out;
    std::string error;
  } cases[] = {
      {"src/lib.rs", "db.rs", "lib.rs\n  \u2192 db.rs [import]\n", ""},
      {"src/cmd.rs", "src/db.rs", "cmd.rs\n  \u2192 db.rs [import]\n", ""},
      {"db.rs", "src/cmd.rs",
       "No forward dependency path found from src/db.rs to src/cmd.rs.\n"
       "Reverse impact path: src/cmd.rs depends on src/db.rs\ndb.rs\n  \u2190 cmd.rs [import]\n",
       ""},
      {"lib.rs", "src/lib.rs", "src/lib.rs (same node)\n", ""},
      {"tools/cmd.rs", "db.rs", "No dependency path found between tools/cmd.rs and db.rs.\n", ""},
      {"cmd.rs", "db.rs", "", "'cmd.rs' not found in index"},  // ambiguous
      {"src/lib.rs", "md.rs", "", "'md.rs' not found in index"},
      {"/src/lib.rs", "db.rs", "", "'/src/lib.rs' not found in index"},
      {"/lib.rs", "/db.rs", "lib.rs\n  \u2192 db.rs [import]\n", ""},
      {"SRC/LIB.RS", "db.rs", "", "'SRC/LIB.RS' not found in index"},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return path_cmd(repo.root, c.from, c.to); });
    // Both fields are compared in each row, so an error row also proves that nothing was printed
    // before the failure.
    EXPECT_EQ(p.error, c.error) << c.from << " " << c.to;
    EXPECT_EQ(p.out, c.out) << c.from << " " << c.to;
  }
  // Freshness warnings of both ends come first.
  repo.write("src/db.rs", "pub fn open() -> u32 {\n    2\n}\n");
  // A comment alone makes a file stale. The index is not generated again, so the chain still comes
  // from the old edges.
  repo.write("src/lib.rs", "pub mod cmd;\npub mod db;\n// changed\n");
  auto p = printed([&] { return path_cmd(repo.root, "src/lib.rs", "db.rs"); });
  EXPECT_EQ(p.out,
            "[STALE: src/lib.rs modified since last index \u2014 run morvex generate]\n"
            "[STALE: src/db.rs modified since last index \u2014 run morvex generate]\nlib.rs\n  \u2192 db.rs [import]\n");
  // Both names resolve to src/db.rs, and a node compared with itself gets one banner, not two.
  p = printed([&] { return path_cmd(repo.root, "db.rs", "src/db.rs"); });
  EXPECT_EQ(p.out, "[STALE: src/db.rs modified since last index \u2014 run morvex generate]\nsrc/db.rs (same node)\n");
  // Only the start of the message is compared, since the rest is the parser's own wording.
  repo.write(".morvex/project.json", "{");
  EXPECT_TRUE(printed([&] { return path_cmd(repo.root, "src/lib.rs", "db.rs"); }).error.starts_with(
      "failed to parse project.json: "));
  // The other index files stay in place: project.json alone decides whether there is an index, and
  // a missing one gives another message than a broken one.
  fs::remove(repo.root / ".morvex/project.json");
  EXPECT_EQ(printed([&] { return path_cmd(repo.root, "src/lib.rs", "db.rs"); }).error,
            "No index found \u2014 run morvex generate first");
}

// One line for each end. The lines name no file, so the same text fits in front of each expected
// chain.
constexpr std::string_view kTwoNew = "[NEW FILE: not yet indexed]\n[NEW FILE: not yet indexed]\n";

// Walks hand-written edges: a to b directly or through c, then b, d, e, gone, lone in a row. Asked
// from e to a, the forward search finds nothing and the answer follows the edges backwards, e, d,
// b, a, each step labelled by the edge it crosses.
TEST(PathCmd, TheShortestChainTheFirstEdgeAndTheReverseDirection) {
  morvex_test::QueryIndex idx;
  auto edge = [](const char* from, const char* to, EdgeKind kind) {
    return morvex::index::EdgeRecord{from, to, kind, std::nullopt};
  };
  std::vector<morvex::index::FileEntry> files;
  // gone.rs is left out of this list although two edges name it, and lone.rs is reached only
  // through it.
  for (const char* f : {"a.rs", "b.rs", "c.rs", "d.rs", "e.rs", "lone.rs"}) files.push_back(morvex_test::file_entry(f));
  idx.put("files.json", files);
  // The longer chain a -> c -> b comes first in the file; the direct edge still wins. Of
  // the two parallel edges d -> e the first gives the label; a trait edge is an import.
  idx.put("edges.json", std::vector{edge("a.rs", "c.rs", EdgeKind::Call), edge("c.rs", "b.rs", EdgeKind::Call),
                                    edge("a.rs", "b.rs", EdgeKind::Import), edge("b.rs", "d.rs", EdgeKind::Trait),
                                    edge("d.rs", "e.rs", EdgeKind::Call), edge("d.rs", "e.rs", EdgeKind::Import),
                                    edge("e.rs", "gone.rs", EdgeKind::Import), edge("gone.rs", "lone.rs", EdgeKind::Call)});
  const struct {
    const char* from;
    const char* to;
    const char* out;
  } cases[] = {
      {"a.rs", "b.rs", "a.rs\n  \u2192 b.rs [import]\n"},
      {"a.rs", "e.rs", "a.rs\n  \u2192 b.rs [import]\n  \u2192 d.rs [import]\n  \u2192 e.rs [call]\n"},
      {"a.rs", "lone.rs",
       "a.rs\n  \u2192 b.rs [import]\n  \u2192 d.rs [import]\n  \u2192 e.rs [call]\n  \u2192 gone.rs [import]\n"
       "  \u2192 lone.rs [call]\n"},
      {"e.rs", "a.rs",
       "No forward dependency path found from e.rs to a.rs.\nReverse impact path: a.rs depends on e.rs\n"
       "e.rs\n  \u2190 d.rs [call]\n  \u2190 b.rs [import]\n  \u2190 a.rs [import]\n"},
      {"a.rs", "gone.rs", nullptr},  // only the end points must be files of the index
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return path_cmd(idx.root, c.from, c.to); });
    // A null output marks the row that must fail. There is just one, so its message can be written
    // out here.
    if (c.out == nullptr) {
      EXPECT_EQ(p.error, "'gone.rs' not found in index");
    } else {
      EXPECT_EQ(p.error, "");
      // The index records no fingerprints: both ends are new to it.
      EXPECT_EQ(p.out, std::string(kTwoNew) + c.out) << c.from << " " << c.to;
    }
  }
  // Edges that do not parse count as no edges, not as a failure: a.rs to b.rs, a direct step
  // above, now has no path, and the two banners still come first.
  idx.write(".morvex/edges.json", "[{");
  EXPECT_EQ(printed([&] { return path_cmd(idx.root, "a.rs", "b.rs"); }).out,
            std::string(kTwoNew) + "No dependency path found between a.rs and b.rs.\n");
}

}  // namespace
