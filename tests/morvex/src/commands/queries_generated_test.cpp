// The queries on an index that `generate` wrote for a small repository.

#include <gtest/gtest.h>

#include "morvex/src/commands/context_cmd.hpp"
#include "morvex/src/commands/find_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/search_cmd.hpp"
#include "morvex/src/commands/trace_cmd.hpp"
#include "morvex/src/commands/where_cmd.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/shop_crate.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/morvex/src/tool_path.hpp"

namespace {

namespace fs = std::filesystem;
namespace c = morvex::commands;

// One generated index serves five queries in turn, so the expected lines, scores and matches all
// rest on the same crate. Scores are not pinned; the checks stop at "score=" or at the opening
// bracket.
TEST(QueriesOnAGeneratedIndex, EachCommandAnswersFromTheIndex) {
  morvex_test::TempRepo repo;
  morvex_test::write_shop_crate(repo);
  morvex_test::EnvGuard display("DISPLAY", nullptr);
  const morvex_test::ToolPath tools;
  // Must be in place before generate runs; it is removed again before the first query.
  tools.add_program("python3", morvex_test::kQuietPython);
  morvex::commands::generate_cmd::GenerateOptions options;
  options.purpose = "A shop.";
  const auto made = base_test::printed(
      [&] { return morvex::commands::generate_cmd::generate(repo.root, repo.root / "MORVEX.md", options); });
  // Stops the test here, because each query below reads the index this call wrote.
  ASSERT_EQ(made.error, "") << made.err;
  fs::remove(tools.bin / "python3");  // no query may start the helper without vectors

  auto context = base_test::printed([&] { return c::context_cmd::context_cmd(repo.root, "open the record store"); });
  EXPECT_EQ(context.error, "");
  EXPECT_TRUE(context.out.starts_with("src/store.rs   score=")) << context.out;
  // Context leaves test files out, whereas find and where below do list tests/store_test.rs for
  // the same function.
  EXPECT_EQ(context.out.find("tests/"), std::string::npos) << context.out;
  EXPECT_NE(context.out.find("  matched: \"Opens the record store on disk.\" - open_store docstring\n"),
            std::string::npos)
      << context.out;

  auto find = base_test::printed([&] { return c::find_cmd::find_cmd(repo.root, "open store"); });
  EXPECT_EQ(find.error, "");
  // The number after the path is the line where the definition starts, the same 4 that where
  // reports as 4-6.
  EXPECT_NE(find.out.find("src/store.rs:4   score="), std::string::npos) << find.out;
  EXPECT_NE(find.out.find("tests/store_test.rs:2   score="), std::string::npos) << find.out;

  auto where = base_test::printed([&] { return c::where_cmd::where_cmd(repo.root, "open_store", std::nullopt); });
  EXPECT_EQ(where.error, "");
  // The production definition is numbered ahead of the test one.
  EXPECT_TRUE(where.out.starts_with("2 matches for 'open_store':\n(use --file to select one)\n\n"
                                    "  1. src/store.rs:4-6 [function] [production]"))
      << where.out;
  EXPECT_NE(where.out.find("  2. tests/store_test.rs:2-2 [function] [test]"), std::string::npos) << where.out;

  auto search = base_test::printed([&] { return c::search_cmd::search_cmd(repo.root, "record store"); });
  EXPECT_EQ(search.error, "");
  EXPECT_TRUE(search.out.starts_with("1. docs/storage.md [score=")) << search.out;
  EXPECT_NE(search.out.find("]   sections: Storage\n   matched: record, store\n"), std::string::npos) << search.out;

  // Trace is also given the map document, under the name generate was told to write.
  auto trace = base_test::printed([&] { return c::trace_cmd::trace_cmd("MORVEX.md", repo.root, "main.rs", "dependency"); });
  EXPECT_EQ(trace.error, "");
  EXPECT_TRUE(trace.out.starts_with("Dependency trace from main.rs\n\n")) << trace.out;
  // The leading newline pins main.rs to the start of a line, and the two spaces make store.rs its
  // direct child.
  EXPECT_NE(trace.out.find("\nmain.rs\n  store.rs ["), std::string::npos) << trace.out;
}

}  // namespace
