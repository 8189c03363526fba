/*
 * Runs the context command on small hand-made indexes and checks the ranking it prints for a task
 * description. Each test writes JSON records into a temporary .morvex folder, runs the command
 * with its output captured, and compares scores that can be worked out by hand. Where embeddings
 * matter, a shell script takes the place of python3 and logs its starts, so a test can tell
 * whether the helper ran. The last test calls the comparison functions directly, for ties and NaN
 * scores that an index would hardly produce.
 */
#include "morvex/src/commands/context_cmd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "morvex/src/embeddings.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/morvex/src/tool_path.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::context_cmd::context_cmd;
using morvex::commands::context_cmd::ContextRow;
using morvex::index::FileEntry;
using morvex::index::SubsystemIndex;
using morvex::index::SymbolEntry;
using morvex_test::described;
using morvex_test::file_entry;
using morvex_test::quality;
using morvex_test::symbol;
using tarnwick::file_context::FileContextKind;

// Printed when no file reaches the threshold. This is ordinary output and not an error.
const std::string kNone(morvex_test::kNoStrongMatch);

// A python3 that notes each start and answers with one vector.
std::string python_answering(const fs::path& log, std::string_view vector) {
  // The loop drains standard input before answering, so the caller can finish writing its request.
  // The extra test on $line covers a last line without a newline. Doubled braces are fmt escapes
  // for single ones.
  return fmt::format(
      "#!/bin/sh\necho started >> '{}'\nwhile IFS= read -r line || [ -n \"$line\" ]; do line=; done\n"
      "echo '{{\"embeddings\": [{}]}}'\n",
      log.string(), vector);
}

TEST(ContextCmd, ASmallIndexByHand) {
  // "parse" and "config" each occur in one of the two candidates: equal weights; the
  // settings file holds both in its names, its meaning and its symbol's doc sentence.
  morvex_test::QueryIndex idx;
  SymbolEntry s = symbol("parse_config", "src/settings.rs", 3);
  s.doc_comment = "Parses the config file.";
  // The symbol belongs to settings.rs alone, so main.rs shares no word with the task and is
  // missing from the result.
  idx.put("symbols.json", std::vector<SymbolEntry>{s});
  idx.put("files.json", std::vector<FileEntry>{described("src/settings.rs", "Loads the config file."),
                                               described("src/main.rs", "Starts the program.")});
  morvex_test::ToolPath tools;
  const fs::path log = tools.dir.root / "python3.log";
  tools.add_program("python3", python_answering(log, "[1, 0]"));
  const auto p = morvex_test::printed([&] { return context_cmd(idx.root, "parse config"); });
  EXPECT_EQ(p.error, "");
  // Paths with scores come first, then the details. Three signals at 1.00 add up to 1.25 and not
  // 3.00, because each is weighted. The matched line quotes the symbol's doc sentence.
  EXPECT_EQ(p.out,
            "src/settings.rs   score=1.25\n\nContext for: \"parse config\"\n\n"
            "src/settings.rs   score=1.25   dominant=meaning:1.00 [computed]\n"
            "  sym=1.00 meaning=1.00 doc=1.00 path=0.00 sub=0.00 quality=0.00 emb=0.00\n"
            "  matched: \"Parses the config file.\" - parse_config docstring\n"
            "  Loads the config file.\n\n");
  EXPECT_FALSE(fs::exists(log)) << "without embeddings.bin the helper is never started";
}

// The order matters: the index is filled step by step, and project.json is removed last because
// the earlier runs need it.
TEST(ContextCmd, FailuresAndEmptyIndexes) {
  morvex_test::QueryIndex idx;
  auto run = [&](std::string_view t) { return morvex_test::printed([&] { return context_cmd(idx.root, t); }); };
  EXPECT_EQ(run("open the store").out, kNone);
  idx.write(".morvex/files.json", "[1,");
  // A files.json cut off in the middle is treated like an empty one and does not fail the command.
  EXPECT_EQ(run("open the store").out, kNone);
  idx.put("files.json", std::vector<FileEntry>{described("src/store.rs", "Opens the store.")});
  const auto stop = run("how is the code");
  // Common words leave nothing to search for, and neither do the single letters below. That is an
  // error, unlike a search without matches.
  EXPECT_EQ(stop.error, "task description produced no tokens");
  EXPECT_EQ(stop.out, "");
  EXPECT_EQ(run("a b c").error, "task description produced no tokens");
  fs::remove(idx.root / ".morvex/project.json");
  EXPECT_EQ(run("open the store").error, "No index found \u2014 run morvex generate first");
}

TEST(ContextCmd, ThresholdTopEightTiesAndNonProductionFiles) {
  morvex_test::QueryIndex idx;
  std::vector<FileEntry> files;
  // Written from w9 down to w0, so the ascending order expected below must come from sorting equal
  // scores by path and not from the input.
  for (int i = 9; i >= 0; --i) files.push_back(described(fmt::format("src/w{}.rs", i), "Draws the widget."));
  files.push_back(described("tests/widget.rs", "Draws the widget.", FileContextKind::Test));
  files.push_back(described("benches/widget.rs", "Draws the widget.", FileContextKind::Benchmark));
  idx.put("files.json", files);
  // Gives the test file a matching symbol on top of its matching meaning, so its absence cannot be
  // put down to a low score.
  idx.put("symbols.json", std::vector<SymbolEntry>{symbol("widget", "tests/widget.rs", 1)});
  const auto p = morvex_test::printed([&] { return context_cmd(idx.root, "widget"); });
  EXPECT_EQ(p.error, "");
  std::string head;
  // All ten source files tie at 1.00, and the limit of eight keeps w0 to w7.
  for (int i = 0; i < 8; ++i) head += fmt::format("src/w{}.rs   score=1.00\n", i);
  EXPECT_TRUE(p.out.starts_with(head + "\nContext for: \"widget\"\n")) << p.out;
  EXPECT_EQ(p.out.find("w8"), std::string::npos);
  EXPECT_EQ(p.out.find("tests/"), std::string::npos);

  // Quality alone: 2.0 x 0.04 is exactly the threshold; a little less is not enough.
  morvex_test::QueryIndex q;
  q.put("files.json", std::vector<FileEntry>{file_entry("src/a.rs"), file_entry("src/b.rs")});
  // "zebra" matches no text, so quality alone decides: 1.9 x 0.04 = 0.076 falls short of 0.08.
  q.put("quality.json", std::vector{quality("src/a.rs", 2.0f), quality("src/b.rs", 1.9f)});
  EXPECT_EQ(morvex_test::printed([&] { return context_cmd(q.root, "zebra"); }).out,
            "src/a.rs   score=0.08\n\nContext for: \"zebra\"\n\n"
            "src/a.rs   score=0.08   dominant=quality:2.00 [computed]\n"
            "  sym=0.00 meaning=0.00 doc=0.00 path=0.00 sub=0.00 quality=2.00 emb=0.00\n\n");
  // Two records for one file: the later 1.9 replaces the 2.0, and the file drops below the
  // threshold.
  q.put("quality.json", std::vector{quality("src/a.rs", 2.0f), quality("src/a.rs", 1.9f)});
  EXPECT_EQ(morvex_test::printed([&] { return context_cmd(q.root, "zebra"); }).out, kNone);
}

TEST(ContextCmd, TheLaterSubsystemAndTheEmbeddings) {
  morvex_test::QueryIndex idx;
  idx.put("files.json", std::vector<FileEntry>{file_entry("src/a.rs"), file_entry("src/b.rs")});
  // Both subsystems claim a.rs, and the later one wins.
  SubsystemIndex first{"ledger", "Keeps the books.", {"src/a.rs"}, {}, {}, 0.0, 0};
  SubsystemIndex later{"graphics", "Draws.", {"src/a.rs", "src/b.rs"}, {}, {}, 0.0, 0};
  idx.put("subsystems.json", std::vector{first, later});
  morvex::embeddings::EmbeddingStore store;
  // The query vector has two numbers. That of a.rs points the same way, giving a similarity of 1,
  // while the three numbers of b.rs cannot be compared and count as 0.
  store.entries = {{"src/a.rs", {1.0f, 0.0f}}, {"src/b.rs", {1.0f, 0.0f, 0.0f}}};
  ASSERT_TRUE(store.save(idx.root / ".morvex").ok());
  morvex_test::ToolPath tools;
  const fs::path log = tools.dir.root / "python3.log";
  tools.add_program("python3", python_answering(log, "[1, 0]"));
  const auto p = morvex_test::printed([&] { return context_cmd(idx.root, "graphics"); });
  EXPECT_EQ(p.error, "");
  // a: sub from the later subsystem, emb 1; b: sub only (its vector's length differs).
  EXPECT_TRUE(p.out.starts_with("src/a.rs   score=0.50\nsrc/b.rs   score=0.10\n")) << p.out;
  EXPECT_NE(p.out.find("src/a.rs   score=0.50   dominant=emb:1.00 [computed]\n"
                       "  sym=0.00 meaning=0.00 doc=0.00 path=0.00 sub=1.00 quality=0.00 emb=1.00\n"),
            std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("  sym=0.00 meaning=0.00 doc=0.00 path=0.00 sub=1.00 quality=0.00 emb=0.00\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(log));
  // The earlier subsystem's name counts for nothing: emb alone.
  EXPECT_TRUE(morvex_test::printed([&] { return context_cmd(idx.root, "ledger"); })
                  .out.starts_with("src/a.rs   score=0.40\n\nContext for: \"ledger\"\n"));
}

TEST(ContextCmd, DominantTiesAndTheRowOrder) {
  using morvex::commands::context_cmd::dominant_signal;
  // The slots follow the printed order, from sym at 0 to emb at 6. When all are zero the last slot
  // wins.
  EXPECT_EQ(dominant_signal({0, 0, 0, 0, 0, 0, 0}), 6u);
  // The larger raw number loses here, so the choice is not made on raw values: 0.25 for meaning
  // beats 0.55 for sym.
  EXPECT_EQ(dominant_signal({0.55f, 0.25f, 0, 0, 0, 0, 0}), 1u);       // meaning over sym
  EXPECT_EQ(dominant_signal({0, 0, 0.40f, 0, 0, 0, 0.45f}), 6u);       // emb over doc
  EXPECT_EQ(dominant_signal({1.0f, 0, 0.5f, 0, 0, 0, 0}), 0u);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<FileEntry> f = {file_entry("b"), file_entry("a"), file_entry("c"), file_entry("d")};
  // Rows point into f, which therefore must outlive them and keep its elements in place.
  std::vector<ContextRow> rows = {{1.0f, &f[0], {}, {}}, {-nan, &f[2], {}, {}}, {1.0f, &f[1], {}, {}},
                                  {nan, &f[3], {}, {}}};
  // Sorting needs a consistent order even with NaN, which a plain comparison of floats does not
  // give.
  std::stable_sort(rows.begin(), rows.end(), morvex::commands::context_cmd::row_before);
  std::string order;
  for (const auto& r : rows) order += r.file->path;
  // Positive NaN (d) comes first, the two rows at 1.0 follow by path (a, b), and negative NaN (c)
  // comes last.
  EXPECT_EQ(order, "dabc");
}

}  // namespace
