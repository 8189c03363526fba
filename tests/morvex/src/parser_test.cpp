/*
 * Feeds small map texts to the parser and checks the record or error that comes back. Most tests
 * unwrap the result through one helper, which reports an error as a failed expectation and returns
 * an empty record so the remaining checks still run. The missing-title test calls the parser
 * directly because it needs the error itself, and the export splitter is tested on bare strings.
 */
#include "morvex/src/parser.hpp"

#include <gtest/gtest.h>

#include "morvex/src/parse_entries.hpp"

namespace types = morvex::types;

namespace {

types::MorvexFile parsed(std::string_view text) {
  auto r = morvex::parser::parse(text);
  EXPECT_TRUE(std::holds_alternative<types::MorvexFile>(r)) << text;
  return std::holds_alternative<types::MorvexFile>(r) ? std::get<types::MorvexFile>(r) : types::MorvexFile{};
}

}  // namespace

TEST(MapParser, TitleShapesAndTheMissingTitle) {
  EXPECT_EQ(parsed("# Shop -- morvex\n").project_name, "Shop");
  EXPECT_EQ(parsed("# Shop - morvex\n").project_name, "Shop");
  EXPECT_EQ(parsed("# Shop\n").project_name, "Shop");
  EXPECT_EQ(parsed("intro\n#   Big Shop -- morvex extra\n").project_name, "Big Shop");
  for (const std::string_view text : {"", "## Layer 1 -- Core\n# Late -- morvex\n", "no heading\n", "##\n"}) {
    SCOPED_TRACE(text);
    auto r = morvex::parser::parse(text);
    ASSERT_TRUE(std::holds_alternative<morvex::error::MorvexError>(r));
    EXPECT_EQ(morvex::error::display(std::get<morvex::error::MorvexError>(r)),
              "Parse error at line 1: Missing project title (# name - morvex)");
  }
}

TEST(MapParser, PurposeAndLegend) {
  const types::MorvexFile m = parsed(
      "# P -- morvex\r\n**Purpose:**   \r\nPurpose: ships parcels\r\n**Purpose:** later\r\n## Legend\r\n"
      "`[ROLE:model]` A model\n[ROLE:model] plain\n[bad tag] x\n[a_b] y\n`[E]`\n[]x\n## Layer 1 -- Core\n");
  // The blank `**Purpose:**` line is passed over, then the first one with text wins over the later
  // one.
  EXPECT_EQ(m.purpose, "ships parcels");
  // Repeated tags are kept in order, a tag without text gives an empty description, and `[bad
  // tag]`, `[a_b]` and `[]` are dropped.
  const std::vector<types::LegendEntry> legend = {{"ROLE:model", "A model"}, {"ROLE:model", "plain"}, {"E", ""}};
  EXPECT_EQ(m.legend, legend);
}

TEST(MapParser, LayersAndEntries) {
  const types::MorvexFile m = parsed(
      "# P -- morvex\n\n## Layer 07 -- Core\n\n"
      "`src/a.rs` [HOTSPOT]\nFirst line\nExports: a, , b\nSemantic: s\nExports: c,d\nTouch: careful\n\n"
      "```\n`src/fenced.rs`\n## Layer 2 -- Hidden\n```\n"
      "src/bare.rs trailing words\n→ Exports: x\n\n"
      "`src/empty.rs`\n\nExports: lost\n"
      "## Layer 300 -- Too big\n`src/none.rs`\n"
      "## Layers\n"
      "## Layer 3: Colon\n`src/c.rs`\nDesc\n"
      "## Layer 4 - Tests\n`t.rs`\n");
  ASSERT_EQ(m.layers.size(), 3u);
  EXPECT_EQ(m.layers[0].number, 7);
  EXPECT_EQ(m.layers[0].name, "Core");
  const auto& e = m.layers[0].entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].path, "src/a.rs");
  // Plain lines are joined with one space, and `Semantic:` is treated as plain text.
  EXPECT_EQ(e[0].description, "First line Semantic: s");
  // The second `Exports:` line replaces the first instead of adding to it.
  EXPECT_EQ(e[0].exports, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(e[0].touch, "careful");
  EXPECT_EQ(e[1].path, "src/bare.rs");
  EXPECT_EQ(e[1].exports, (std::vector<std::string>{"x"}));
  EXPECT_EQ(e[2].path, "src/empty.rs");
  EXPECT_EQ(e[2].description, "");
  // The blank line closed this entry, so the `Exports:` line after it is attached to nothing.
  EXPECT_FALSE(e[2].exports.has_value());
  // The layer of 300 is no layer: its entries belong to Core's scan, which ends there.
  EXPECT_EQ(m.layers[1].number, 3);
  EXPECT_EQ(m.layers[1].name, "");
  EXPECT_EQ(m.layers[1].entries.size(), 1u);
  EXPECT_EQ(m.layers[2].name, "Tests");
}

TEST(MapParser, ExportsSplitter) {
  using morvex::parse_entries::parse_exports;
  EXPECT_EQ(parse_exports(" a , b,,c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(parse_exports("").empty());
  EXPECT_TRUE(parse_exports(" , ").empty());
}
