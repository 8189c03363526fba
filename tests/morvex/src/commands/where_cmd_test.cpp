/*
 * Checks how the where command finds a symbol in the index and orders the places that define it.
 * The fixture writes file, quality and symbol records; where_cmd picks the symbols whose name
 * answers the query, narrows them to a file if one is given, ranks them and prints one answer or a
 * numbered list. The last two tests call rank_matches and names_symbol directly.
 */
#include "morvex/src/commands/where_cmd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using namespace morvex::commands::where_cmd;
using morvex::index::FileEntry;
using morvex::index::SymbolEntry;
using morvex::index::SymbolKind;
using tarnwick::file_context::FileContextKind;
using morvex_test::file_entry;
using morvex_test::quality;
using morvex_test::symbol;

struct WhereIndex : morvex_test::QueryIndex {
  WhereIndex() {
    FileEntry store = file_entry("src/store.rs");
    store.hotspot = true;
    store.description = "Stores records.";
    FileEntry bench = file_entry("benches/open.rs", FileContextKind::Benchmark);
    FileEntry test = file_entry("tests/open.rs", FileContextKind::Test);
    test.description = "Tests opening.";
    FileEntry vendored = file_entry("vendor/open.rs", FileContextKind::Vendor);
    put("files.json", std::vector<FileEntry>{test, bench, store, vendored});
    put("quality.json", std::vector{quality("tests/open.rs", 0.9f), quality("src/store.rs", 0.9f),
                                    quality("src/store.rs", 0.1f)});
    put("symbols.json",
        std::vector<SymbolEntry>{symbol("open", "tests/open.rs", 3), symbol("open", "missing.rs", 1),
                                 symbol("open", "src/store.rs", 40), symbol("open", "benches/open.rs", 2),
                                 symbol("open", "src/store.rs", 12), symbol("Store", "src/store.rs", 5, SymbolKind::Type),
                                 symbol("close", "vendor/open.rs", 7, SymbolKind::Macro)});
  }
};

TEST(WhereCmd, OneDefinitionAndItsDescription) {
  WhereIndex idx;
  auto p = morvex_test::printed([&] { return where_cmd(idx.root, "Store", std::nullopt); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "src/store.rs:5-9 [type] [production] [HOTSPOT]\nStores records.\n");
  // vendor/open.rs has no description, so the location line stands alone. Its vendor kind prints
  // as unknown.
  p = morvex_test::printed([&] { return where_cmd(idx.root, "close", std::nullopt); });
  EXPECT_EQ(p.out, "vendor/open.rs:7-11 [macro] [unknown]\n");
}

TEST(WhereCmd, SeveralDefinitionsRankedByKindQualityFileAndLine) {
  WhereIndex idx;
  const auto p = morvex_test::printed([&] { return where_cmd(idx.root, "open", std::nullopt); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            "5 matches for 'open':\n(use --file to select one)\n\n"
            "  1. src/store.rs:12-16 [function] [production] [HOTSPOT]   Stores records.\n"
            "  2. src/store.rs:40-44 [function] [production] [HOTSPOT]   Stores records.\n"
            "  3. benches/open.rs:2-6 [function] [benchmark]\n"
            "  4. tests/open.rs:3-7 [function] [test]   Tests opening.\n"
            "  5. missing.rs:1-5 [function] [unknown]\n");
}

TEST(WhereCmd, FailuresAndTheFileRestriction) {
  WhereIndex idx;
  // The file may be given as a path suffix. store.rs ends one indexed path, so the error names
  // src/store.rs; open.rs ends three, so it stays as typed. Case matters in symbol names, which is
  // why OPEN finds nothing.
  const struct {
    const char* symbol;
    std::optional<std::string> file;
    const char* error;
  } cases[] = {
      {"OPEN", std::nullopt, "symbol 'OPEN' not found in index"},
      {"open", "nowhere.rs", "symbol 'open' not found in nowhere.rs"},
      {"Store", "open.rs", "symbol 'Store' not found in open.rs"},  // ambiguous suffix: taken as typed
      {"close", "store.rs", "symbol 'close' not found in src/store.rs"},
  };
  for (const auto& c : cases) {
    const auto p = morvex_test::printed([&] { return where_cmd(idx.root, c.symbol, c.file); });
    EXPECT_EQ(p.error, c.error) << c.symbol;
    EXPECT_EQ(p.out.find("[function]"), std::string::npos) << p.out;
  }
  // Without project.json the index counts as absent, though the symbol records are still there.
  // The message has a plain hyphen where summary and tree print a dash.
  fs::remove(idx.root / ".morvex/project.json");
  EXPECT_EQ(morvex_test::printed([&] { return where_cmd(idx.root, "open", std::nullopt); }).error,
            "No index found - run morvex generate first");
}

TEST(WhereCmd, AResolvedFileIsCheckedForFreshnessFirst) {
  WhereIndex idx;
  idx.write("src/store.rs", "fn open() {}\n");
  const auto p = morvex_test::printed([&] { return where_cmd(idx.root, "open", std::string("store.rs")); });
  EXPECT_EQ(p.error, "");
  const std::string answer = "2 matches for 'open':\n";
  // Has to stop the test on failure: npos is greater than 0, so the next check would pass on a
  // missing answer.
  ASSERT_NE(p.out.find(answer), std::string::npos) << p.out;
  EXPECT_GT(p.out.find(answer), 0u) << "the stale warning comes first: " << p.out;

  // A broken project.json is an error, unlike the other index files, which count as empty in the
  // next test.
  idx.write(".morvex/project.json", "{not json");
  EXPECT_TRUE(morvex_test::printed([&] { return where_cmd(idx.root, "open", std::string("store.rs")); })
                  .error.starts_with("failed to parse project.json: "));
}

TEST(WhereCmd, UnreadableIndexFilesCountAsEmpty) {
  WhereIndex idx;
  idx.write(".morvex/files.json", "[{");
  idx.write(".morvex/quality.json", "7");
  const auto p = morvex_test::printed([&] { return where_cmd(idx.root, "open", std::nullopt); });
  // Without files the kind key is skipped: quality, file and line only.
  EXPECT_EQ(p.out,
            "5 matches for 'open':\n(use --file to select one)\n\n"
            "  1. benches/open.rs:2-6 [function] [unknown]\n"
            "  2. missing.rs:1-5 [function] [unknown]\n"
            "  3. src/store.rs:12-16 [function] [unknown]\n"
            "  4. src/store.rs:40-44 [function] [unknown]\n"
            "  5. tests/open.rs:3-7 [function] [unknown]\n");
  idx.write(".morvex/symbols.json", "");
  EXPECT_EQ(morvex_test::printed([&] { return where_cmd(idx.root, "open", std::nullopt); }).error,
            "symbol 'open' not found in index");
}

TEST(WhereCmd, RankMatchesOrdersQualityByTotalOrder) {
  // Higher quality ranks first, by the IEEE total order: NaN, infinity, 0.0, -0.0, then negative
  // NaN. Plain comparison could not sort these, since NaN is neither less nor greater than a
  // number. The two e entries tie on every key and must keep their input order.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<SymbolEntry> syms = {symbol("f", "a", 1), symbol("f", "b", 1), symbol("f", "c", 1),
                                         symbol("f", "d", 1), symbol("f", "e", 1), symbol("f", "e", 1)};
  std::vector<const SymbolEntry*> m;
  // m points into syms, so syms must outlive it and not be resized. Comparing pointers tells the
  // two equal e entries apart.
  for (const auto& s : syms) m.push_back(&s);
  const QualityMap q = {{"a", -0.0f}, {"b", nan}, {"c", -nan}, {"d", inf}, {"e", 0.0f}};
  rank_matches(m, {}, q);
  std::vector<const SymbolEntry*> want = {&syms[1], &syms[3], &syms[4], &syms[5], &syms[0], &syms[2]};
  EXPECT_EQ(m, want);
}

}  // namespace

TEST(WhereCmd, TemplateSpecialisationsAndOwnedDefinitionsAnswerTheirOwnName) {
  namespace wc = morvex::commands::where_cmd;
  // An indexed name answers to itself, to its name without a closed template argument list, and to
  // its last part after ::. Codec< has no closing bracket and an operator's brackets belong to its
  // name, so these are not shortened. A match must start at a :: boundary, so neither ter nor
  // k::Iter finds Block::Iter.
  struct Case {
    const char* indexed;
    const char* symbol;
    bool match;
  } cases[] = {
      {"Codec", "Codec", true},           {"Codec<bool>", "Codec", true},
      {"Codec<std::optional<T>>", "Codec", true}, {"Codec<bool>", "Codec<bool>", true},
      {"Codec<bool>", "Codec<int>", false}, {"Codecs<bool>", "Codec", false},
      {"Codec<", "Codec", false},         {"Codec<bool>", "", false},
      {"operator<", "operator", false},   {"operator<=>", "operator", false},
      {"operator<>", "operator", false},  {"Cod", "Codec", false},
      // `class Block::Iter` out of its owner's body.
      {"Block::Iter", "Iter", true},      {"Block::Iter", "Block::Iter", true},
      {"a::Block::Iter", "Iter", true},   {"Block::Iter", "ter", false},
      {"Block::Iter", "Block", false},    {"Block::Iter", "k::Iter", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wc::names_symbol(c.indexed, c.symbol), c.match) << c.indexed << " " << c.symbol;
}
