/*
 * Runs find_cmd on small indexes and compares the ranked text it prints. A score is the share of
 * the query's word weight W that a symbol's best source holds, plus a small quality bonus, so 1.00
 * means that all the words were found. Hits are ordered, reduced to one per file description and
 * cut to eight; they are printed first as plain locations and then, after a blank line, with their
 * details. The last test sorts FindHit values directly with hit_before and needs no index.
 */
#include "morvex/src/commands/find_cmd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::find_cmd::find_cmd;
using morvex::commands::find_cmd::FindHit;
using morvex::index::FileEntry;
using morvex::index::SymbolEntry;
using morvex_test::described;
using morvex_test::file_entry;
using morvex_test::quality;
using morvex_test::symbol;
using tarnwick::file_context::FileContextKind;

// What a search without a strong hit prints to out; it is a normal result, not an error.
const std::string kNone(morvex_test::kNoStrongMatch);

// Adds a doc comment to a symbol, for tests where words outside the name and path must count or be
// quoted.
SymbolEntry documented(std::string name, std::string file, std::uint32_t line, std::string doc) {
  SymbolEntry s = symbol(std::move(name), std::move(file), line);
  s.doc_comment = std::move(doc);
  return s;
}

TEST(FindCmd, ASmallIndexByHand) {
  // Two symbols; "parse" and "config" each occur in one, so both weigh ln 2 and the
  // first symbol holds all of W in its name and doc, half of it in its path.
  morvex_test::QueryIndex idx;
  // The word "parse" is missing from the path src/config.rs, so the path holds one of the two
  // equal weights. The name holds both, which makes sym the dominant source at 1.00. The "matched"
  // line quotes the first line of the doc comment, without "More.".
  idx.put("symbols.json", std::vector<SymbolEntry>{documented("parse_config", "src/config.rs", 3,
                                                              "Parses the config file.\n\nMore."),
                                                   symbol("run", "src/main.rs", 1)});
  idx.put("files.json", std::vector<FileEntry>{file_entry("src/config.rs"), file_entry("src/main.rs")});
  const auto p = morvex_test::printed([&] { return find_cmd(idx.root, "parse config"); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            "src/config.rs:3   score=1.00\n\n"
            "1. parse_config [computed] [score=1.00]   src/config.rs:3   dominant=sym:1.00 [computed]\n"
            "   matched: \"Parses the config file.\" - parse_config docstring\n");
}

TEST(FindCmd, NoMatchLinesAndTheMissingIndex) {
  morvex_test::QueryIndex idx;
  // Reads the index again on each call, so the edits between the calls below take effect.
  auto run = [&](std::string_view q) { return morvex_test::printed([&] { return find_cmd(idx.root, q); }); };
  EXPECT_EQ(run("store").out, kNone);  // no symbols
  idx.put("symbols.json", std::vector<SymbolEntry>{symbol("open_store", "src/store.rs", 1),
                                                   symbol("a", "src/a.rs", 1), symbol("b", "src/b.rs", 1)});
  // A high quality value on a file that no query word matches; it shows that the bonus needs a
  // match first.
  idx.put("quality.json", std::vector{quality("src/a.rs", 100.0f)});
  EXPECT_EQ(run("how is the code").out, kNone);  // stop words only: success
  EXPECT_EQ(run("zebra").out, kNone);            // high quality alone never lists a symbol
  EXPECT_EQ(run("open store").error, "");
  EXPECT_TRUE(run("open store").out.starts_with("src/store.rs:1   score=1.00\n"));
  // Broken JSON in symbols.json counts as having no symbols and gives the no-match line, not an
  // error.
  idx.write(".morvex/symbols.json", "{");
  EXPECT_EQ(run("open store").out, kNone);
  // The missing project.json is what makes the command report that there is no index; symbols.json
  // is still in place here.
  fs::remove(idx.root / ".morvex/project.json");
  const auto p = run("open store");
  EXPECT_EQ(p.error, "No index found - run morvex generate first");
  EXPECT_EQ(p.out, "");
}

TEST(FindCmd, ThresholdOneHitPerDescriptionAndTheTopEight) {
  morvex_test::QueryIndex idx;
  std::vector<SymbolEntry> syms;
  std::vector<FileEntry> files;
  // Five symbols of one described file, two files sharing a description, nine plain
  // files without one, and a test file searched like any other.
  for (int i = 0; i < 5; ++i) syms.push_back(symbol(fmt::format("cache_{}", i), "src/one.rs", 10 - i));
  files.push_back(described("src/one.rs", "Keeps the cache."));
  syms.push_back(symbol("cache_twin", "src/twin_a.rs", 1));
  syms.push_back(symbol("cache_twin", "src/twin_b.rs", 1));
  files.push_back(described("src/twin_a.rs", "Shared text."));
  files.push_back(described("src/twin_b.rs", "Shared text."));
  for (int i = 0; i < 9; ++i) syms.push_back(symbol("cache", fmt::format("src/p{}.rs", i), 1));
  syms.push_back(symbol("cache", "tests/cache.rs", 1));
  files.push_back(file_entry("tests/cache.rs", FileContextKind::Test));
  idx.put("symbols.json", syms);
  idx.put("files.json", files);
  // Two records for one file: the one with 1.0 counts and adds 0.05, while 0.5 would add half of
  // that.
  idx.put("quality.json", std::vector{quality("src/p8.rs", 0.5f), quality("src/p8.rs", 1.0f)});
  const auto p = morvex_test::printed([&] { return find_cmd(idx.root, "cache"); });
  EXPECT_EQ(p.error, "");
  // All score 1.0 on the name; p8 adds 0.05 of quality; then file order.
  EXPECT_TRUE(p.out.starts_with("src/p8.rs:1   score=1.05\nsrc/one.rs:6   score=1.00\nsrc/p0.rs:1   score=1.00\n"))
      << p.out;
  // Eight locations, a blank line, eight hits and one "matched" line. The only hit with a
  // description is the one from src/one.rs, so the others print no such line.
  EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 8 + 1 + 8 + 1);
  // p8 takes the first place and one.rs the second, so p0 to p5 fill places three to eight; p6, p7
  // and the test file fall outside the limit.
  EXPECT_NE(p.out.find("\n8. cache [computed] [score=1.00]   src/p5.rs:1"), std::string::npos) << p.out;
  // The text runs on into "3. cache ", which proves that the other four symbols of src/one.rs are
  // not listed.
  EXPECT_NE(p.out.find("2. cache_4 [computed] [score=1.00]   src/one.rs:6   dominant=sym:1.00 [computed]   "
                       "[proposed] Keeps the cache.\n   matched: \"Keeps the cache.\" - file description\n3. cache "),
            std::string::npos)
      << p.out;
  EXPECT_EQ(p.out.find("twin_b"), std::string::npos);

  // A best hit at 0.33 of W prints the no-strong-match line.
  morvex_test::QueryIndex low;
  // Each symbol holds one of three equally rare words, so the best share is 1/3.
  low.put("symbols.json", std::vector<SymbolEntry>{symbol("alpha", "x.rs", 1), symbol("beta", "y.rs", 1),
                                                   symbol("gamma", "z.rs", 1)});
  EXPECT_EQ(morvex_test::printed([&] { return find_cmd(low.root, "alpha beta gamma"); }).out, kNone);
}

TEST(FindCmd, DocDominantLabelsFromTheFilesOwnDocumentation) {
  morvex_test::QueryIndex idx;
  // Writes a real source file, because the words of its "//!" comment are what the doc source is
  // scored on. Neither the name run nor the path contains "settings".
  idx.write("src/loader.rs", "//! Loads the settings file.\npub fn run() {}\n");
  idx.put("symbols.json", std::vector<SymbolEntry>{symbol("run", "src/loader.rs", 2)});
  idx.put("files.json",
          std::vector<FileEntry>{described("src/loader.rs", "Loads the settings file. Then checks it.")});
  const auto p = morvex_test::printed([&] { return find_cmd(idx.root, "settings"); });
  EXPECT_EQ(p.error, "");
  // The file's own comment is labelled authored and the index description proposed. The
  // description is printed in full, but the "matched" line quotes its first sentence alone.
  EXPECT_EQ(p.out,
            "src/loader.rs:2   score=1.00\n\n"
            "1. run [computed] [score=1.00]   src/loader.rs:2   dominant=doc:1.00 [authored]   [proposed] Loads the "
            "settings file. Then checks it.\n"
            "   matched: \"Loads the settings file.\" - file description\n");
}

TEST(FindCmd, TheHitOrder) {
  // Plain comparison with NaN is false both ways, which breaks the ordering that std::stable_sort
  // requires. hit_before therefore has to give NaN a fixed place by its sign.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<SymbolEntry> s = {symbol("b", "a.rs", 2), symbol("a", "a.rs", 2), symbol("a", "a.rs", 1),
                                      symbol("a", "b.rs", 1)};
  // The hits hold pointers into s, so that vector must outlive them and must not grow. The third
  // value is the score and the last one the quality.
  std::vector<FindHit> hits = {{std::nullopt, &s[3], 1.0f, 0, 0, 0, 0.0f}, {std::nullopt, &s[0], 1.0f, 0, 0, 0, 0.0f},
                               {std::nullopt, &s[1], 1.0f, 0, 0, 0, 0.0f}, {std::nullopt, &s[2], 1.0f, 0, 0, 0, 0.0f},
                               {std::nullopt, &s[3], 1.0f, 0, 0, 0, 0.5f}, {std::nullopt, &s[3], nan, 0, 0, 0, 0.0f},
                               {std::nullopt, &s[3], -nan, 0, 0, 0, 0.0f}, {std::nullopt, &s[3], -0.0f, 0, 0, 0, 0.0f},
                               {std::nullopt, &s[3], 0.0f, 0, 0, 0, 0.0f}};
  // Higher score first, then higher quality, then file, line and name. The hit with quality 0.5 in
  // b.rs therefore beats the equal scores in a.rs.
  std::stable_sort(hits.begin(), hits.end(), morvex::commands::find_cmd::hit_before);
  // Compares text because NaN is unequal to itself and -0 equals 0 as numbers; printed, the signs
  // stay visible.
  std::vector<std::string> order;
  for (const auto& h : hits) {
    order.push_back(fmt::format("{}:{}:{}:{}:{}", h.score, h.quality, h.symbol->file, h.symbol->start_line,
                                h.symbol->name));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"nan:0:b.rs:1:a", "1:0.5:b.rs:1:a", "1:0:a.rs:1:a", "1:0:a.rs:2:a",
                                             "1:0:a.rs:2:b", "1:0:b.rs:1:a", "0:0:b.rs:1:a", "-0:0:b.rs:1:a",
                                             "-nan:0:b.rs:1:a"}));
}

}  // namespace
