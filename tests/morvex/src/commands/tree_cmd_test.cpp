/*
 * Checks the text the tree command prints at different depths. A fixture writes entry points and
 * subsystem records into an index, tree runs on the root under an output capture, and the output
 * is compared. Depths 0 and 1 give one line per subsystem; depth 2 lists files under each, joined
 * with descriptions from files.json.
 */
#include "morvex/src/commands/tree_cmd.hpp"

#include <gtest/gtest.h>

#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace idx = morvex::index;
using morvex::commands::tree_cmd::tree;
using morvex_test::described;

idx::SubsystemIndex subsystem(std::string name, std::string purpose, std::vector<std::string> files = {},
                              std::vector<std::string> hotspots = {}) {
  return idx::SubsystemIndex{std::move(name), std::move(purpose), std::move(files), {}, std::move(hotspots), 0.0, 0};
}

struct TreeIndex : morvex_test::QueryIndex {
  explicit TreeIndex(const std::vector<idx::SubsystemIndex>& subsystems, std::vector<std::string> entry_points = {}) {
    idx::ProjectIndex project;
    project.entry_points = std::move(entry_points);
    put("project.json", project);
    put("subsystems.json", subsystems);
  }
};

TEST(TreeCmd, OneLinePerSubsystemPaddedToTheWidestName) {
  const TreeIndex idx({subsystem("core", "Core types"), subsystem("indexer", "Walks files"), subsystem("quiet", ""),
                       subsystem("\u00e9t\u00e9", "Two accents")});
  // The width is 7 bytes ("indexer"); "été" is 5 bytes but 3 characters, filled with 4 spaces.
  const std::string listing = "core      Core types\nindexer   Walks files\nquiet\n\u00e9t\u00e9       Two accents\n";
  for (std::uint8_t depth : {0, 1}) {
    const auto p = morvex_test::printed([&] { return tree(idx.root, depth); });
    EXPECT_EQ(p.error, "");
    // The depth is cast because a uint8_t would stream as a character.
    EXPECT_EQ(p.out, listing) << int(depth);
  }
}

// At most five files are printed per subsystem, then dots if more remain. In indexer, three
// hotspots in their own order, one entry point and a.rs fill the five, leaving b, c and d to the
// dots; the subsystem named five has exactly five and gets none. f/9.rs is an entry point its
// subsystem does not list, and unlike gone/hot.rs it is left out.
TEST(TreeCmd, FileDetailHotspotsThenEntryPointsThenTheRest) {
  TreeIndex idx({subsystem("indexer", "Walks",
                           {"ix/a.rs", "ix/main.rs", "ix/b.rs", "ix/walk.rs", "ix/c.rs", "ix/cli.rs", "ix/d.rs"},
                           {"ix/walk.rs", "gone/hot.rs", "ix/main.rs"}),
                 subsystem("five", "", {"f/1.rs", "f/2.rs", "f/3.rs", "f/4.rs", "f/5.rs"}),
                 subsystem("six", "", {"s/1.rs", "s/2.rs", "s/3.rs", "s/4.rs", "s/5.rs", "s/6.rs"})},
                {"ix/main.rs", "ix/cli.rs", "f/9.rs"});
  idx.put("files.json", std::vector{described("ix/walk.rs", "Walks the repository"), described("ix/cli.rs", ""),
                                    described("ix/a.rs", "First"), described("ix/a.rs", "Later record wins")});
  const auto p = morvex_test::printed([&] { return tree(idx.root, 2); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            "indexer/\n"
            "  walk.rs [HOTSPOT]   Walks the repository\n"
            "  hot.rs [HOTSPOT]\n"   // a hotspot the subsystem does not list comes first too
            "  main.rs [HOTSPOT]\n"  // an entry point that is a hotspot is listed and marked as one
            "  cli.rs [ENTRY]\n"
            "  a.rs   Later record wins\n"
            "  ...\n"
            "\n"
            "five/\n  1.rs\n  2.rs\n  3.rs\n  4.rs\n  5.rs\n"
            "\n"
            "six/\n  1.rs\n  2.rs\n  3.rs\n  4.rs\n  5.rs\n  ...\n");
}

TEST(TreeCmd, NoSubsystemsNoIndexAndABrokenProject) {
  // An empty list, broken JSON and an absent file end in the same message, printed as normal
  // output. The list type is spelled out because literals mixed with nullptr have no single type
  // to deduce.
  for (const char* subsystems : std::initializer_list<const char*>{"[]", "{broken", nullptr}) {
    morvex_test::QueryIndex idx;
    if (subsystems != nullptr) idx.write(".morvex/subsystems.json", subsystems);
    for (std::uint8_t depth : {1, 3}) {
      const auto p = morvex_test::printed([&] { return tree(idx.root, depth); });
      EXPECT_EQ(p.out, "(no subsystems \u2014 run morvex generate first)\n");
    }
  }
  // A bare repository has no project.json, and that is an error, not an empty listing.
  morvex_test::TempRepo empty;
  auto p = morvex_test::printed([&] { return tree(empty.root, 1); });
  EXPECT_EQ(p.error, "No index found \u2014 run morvex generate first");
  morvex_test::QueryIndex broken;
  // A number where the name should be text fails the parse before anything is printed.
  broken.write(".morvex/project.json", "{\"name\": 3}");
  p = morvex_test::printed([&] { return tree(broken.root, 1); });
  EXPECT_TRUE(p.error.starts_with("failed to parse project.json: ")) << p.error;
  EXPECT_EQ(p.out, "");
}

}  // namespace
