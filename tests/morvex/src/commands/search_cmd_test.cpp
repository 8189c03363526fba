/*
 * Checks document search from the query text to the printed list. tokenize_query cuts the query
 * into lower-case terms, rank scores the indexed documents against them with BM25, and search_cmd
 * reads doc_concepts.json and prints the best ten with their sections and matched terms.
 */
#include "morvex/src/commands/search_cmd.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using namespace morvex::commands::search_cmd;
using morvex::index::DocConceptEntry;
using morvex::index::DocConceptIndex;

// Takes the headings last so that they can be left out; the record itself holds them second.
DocConceptEntry doc(std::string path, std::map<std::string, std::uint32_t> tf, std::uint32_t length,
                    std::vector<std::string> headings = {}) {
  return DocConceptEntry{std::move(path), std::move(headings), std::move(tf), length};
}

TEST(SearchCmd, TokenizesRunsSplitsAndDedups) {
  using V = std::vector<std::string>;
  // "a" and "42" are dropped, while "12ab" and the two-byte letter stay. The control-character
  // literal is split in two because "\x01c" would be read as one longer hex escape.
  const std::pair<const char*, V> cases[] = {
      {"a 42 -", {}},
      {"Uncommitted changes, UNCOMMITTED", {"uncommitted", "changes"}},
      {"readJSONFile", {"read", "json", "file"}},
      {"snake_case_name", {"snake", "case", "name"}},
      {"v2 x1y \xc3\xa9 12ab", {"v2", "x1y", "\xc3\xa9", "12ab"}},
      {"tab\tand\x01" "ctrl", {"tab", "and", "ctrl"}},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(tokenize_query(q), want) << q;
}

TEST(SearchCmd, TheWorkedBm25Example) {
  // The term is in one of two documents, so its weight is ln(1 + 1.5/1.5) = 0.6931. With average
  // length 20, k1 = 1.5 and b = 0.75, the count of 2 gives 5 / (2 + 1.5 * 0.625) = 1.7021, and the
  // product is 1.1798. b.md is not returned but counts in both figures.
  const std::vector<DocConceptEntry> two = {doc("b.md", {{"other", 1}}, 30), doc("a.md", {{"cache", 2}}, 10)};
  auto r = rank(two, {"cache"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].score, 1.1798f, 1e-4);
  const std::vector<DocConceptEntry> one = {doc("a.md", {{"cache", 1}}, 0)};
  r = rank(one, {"cache"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].score, 0.2877f, 1e-4);  // length 0 scored as 1, which is avgdl
}

TEST(SearchCmd, PrintsTenInScoreThenPathOrder) {
  morvex_test::QueryIndex idx;
  DocConceptIndex index;
  // Entries are stored from 10 down to 0, so the ascending order of the ties cannot come from the
  // file. 05 leads with its higher count, 00 to 09 without 05 fill places 2 to 10, and 10 is cut
  // off.
  for (int i = 10; i >= 0; --i) {
    index.entries.push_back(doc(fmt::format("docs/{:02}.md", i), {{"cache", 1}, {"invalidation", i == 5 ? 3u : 1u}}, 4,
                                i == 5 ? std::vector<std::string>{"Cache", "Rules"} : std::vector<std::string>{}));
  }
  index.entries.push_back(doc("none.md", {{"other", 4}}, 4));
  index.entries.push_back(doc("empty.md", {}, 0));
  idx.put("doc_concepts.json", index);
  const auto p = morvex_test::printed([&] { return search_cmd(idx.root, "invalidation of the cache"); });
  EXPECT_EQ(p.error, "");
  std::string want = "1. docs/05.md [score=0.";
  ASSERT_TRUE(p.out.starts_with(want)) << p.out;
  EXPECT_NE(p.out.find("]   sections: Cache / Rules\n   matched: invalidation, cache\n2. docs/00.md [score="),
            std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("\n10. docs/09.md [score="), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("docs/10.md"), std::string::npos);
  EXPECT_EQ(p.out.find("none.md"), std::string::npos);
  // Ten results of two lines each.
  EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 20);
}

TEST(SearchCmd, ExactLinesAndTheEmptyCases) {
  morvex_test::QueryIndex idx;
  auto run = [&](std::string_view q) { return morvex_test::printed([&] { return search_cmd(idx.root, q); }); };
  const std::string none = "No documents indexed - no prose/markdown files found by morvex generate\n";
  EXPECT_EQ(run("cache").out, none);
  // A broken list reads the same as a missing one: no documents, and no error.
  idx.write(".morvex/doc_concepts.json", "{");
  EXPECT_EQ(run("cache").out, none);
  // The same counts and lengths as in the worked example, so 1.1798 is printed as 1.18.
  idx.put("doc_concepts.json", DocConceptIndex{"t", {doc("a.md", {{"cache", 2}}, 10), doc("b.md", {{"x", 1}}, 30)}});
  EXPECT_EQ(run("a 42 -").out, "No matching documents\n");
  EXPECT_EQ(run("zebra").out, "No matching documents\n");
  EXPECT_EQ(run("Cache").out, "1. a.md [score=1.18]\n   matched: cache\n");
  // The document list is still there, but without project.json there is no index.
  fs::remove(idx.root / ".morvex/project.json");
  const auto p = run("cache");
  EXPECT_EQ(p.error, "No index found - run morvex generate first");
  EXPECT_EQ(p.out, "");
}

}  // namespace
