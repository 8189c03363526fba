/*
 * Pins the text made from a code map in Markdown, JSON and TOML. The Markdown form takes flat
 * index entries and groups them by layer number, using the map only for its title, purpose and
 * legend; the other two write the map's own layers. Markdown is compared whole, so even a changed
 * blank line fails, while JSON and TOML are checked by their opening and by selected keys.
 */
#include "morvex/src/formatter.hpp"

#include <gtest/gtest.h>

namespace fmtr = morvex::formatter;
namespace types = morvex::types;
namespace idx = morvex::index;

TEST(RenderedMap, ExactTextOfASmallDocument) {
  types::MorvexFile map;
  map.project_name = "Shop";
  map.purpose = "Sells things.";
  map.legend = {{"ENTRY", "Application entry point"}, {"CORE", "Core business logic"}};
  idx::FileEntry a;
  a.path = "src/main.rs";
  a.layer = 3;
  // The expected text loses the opening backticks but keeps the closing pair.
  a.description = "``Starts the shop``";
  a.hotspot = true;
  a.role = types::FileRole::Bootstrap;
  a.surface_tags = {types::SurfaceTag::Filesystem, types::SurfaceTag::Shell};
  a.quality_tags = {types::QualityTag::Undocumented};
  a.exports = {"main", "run"};
  a.semantic_summary = "entry";
  a.evidence_lines = {"calls run", "reads args"};
  idx::FileEntry b;
  b.path = "src/lib.rs";
  b.layer = 1;
  idx::FileEntry c;
  c.path = "odd.rs";
  // No name is given for layer 9, so its heading falls back to Unknown.
  c.layer = 9;
  c.description = "Odd";
  const fmtr::LayerNames names = {{1, "Domain (Engine)"}, {3, "App / Entrypoints"}};
  // Entries go in as layers 3, 1 and 9 and come out in ascending order. The missing description of
  // src/lib.rs still takes up a line, hence its extra blank line.
  EXPECT_EQ(fmtr::render_from_index({a, b, c}, map, names),
            "# Shop -- morvex\n\n**Purpose:** Sells things.\n\n## Legend\n\n"
            "`[ENTRY]` Application entry point\n\n`[CORE]` Core business logic\n\n"
            "## Layer 1 -- Domain (Engine)\n\n`src/lib.rs`\n\n\n"
            "## Layer 3 -- App / Entrypoints\n\n`src/main.rs`\n"
            "Starts the shop`` [HOTSPOT] [ROLE:bootstrap] [SURFACE:filesystem,shell] [QUALITY:undocumented]\n"
            "Exports: main, run\nSemantic: entry\nEvidence:\n- calls run\n- reads args\n\n"
            "## Layer 9 -- Unknown\n\n`odd.rs`\nOdd\n\n");
  // An empty purpose or legend drops its heading too, leaving just the title.
  map.purpose.clear();
  map.legend.clear();
  EXPECT_EQ(fmtr::render_from_index({}, map, names), "# Shop -- morvex\n\n");
  EXPECT_EQ(fmtr::dependency_section("a:\n"), "\n## DependencyGraph\n\n```yaml\na:\n```\n");
}

TEST(RenderedMap, JsonAndTomlForms) {
  types::MorvexFile map;
  map.project_name = "Shop";
  map.purpose = "P";
  map.legend = {{"E", "d"}};
  types::FileEntry e;
  e.path = "src/a.rs";
  e.description = "A";
  map.layers.push_back(types::Layer{1, "Domain (Engine)", {e}});
  auto json = fmtr::to_json(map);
  // The result is dereferenced below, so a failure has to end the test here.
  ASSERT_TRUE(json.ok());
  EXPECT_TRUE(json->starts_with("{\n  \"project_name\": \"Shop\",\n  \"purpose\": \"P\",\n  \"legend\": [")) << *json;
  EXPECT_LT(json->find("\"layers\""), json->find("\"number\": 1"));
  EXPECT_LT(json->find("\"path\": \"src/a.rs\""), json->find("\"exports\": null"));
  auto toml = fmtr::to_toml(map);
  ASSERT_TRUE(toml.ok()) << toml.message();
  EXPECT_TRUE(toml->starts_with("project_name = \"Shop\"\npurpose = \"P\"\n")) << *toml;
  EXPECT_NE(toml->find("path = \"src/a.rs\""), std::string::npos);
  // The surface names are not always plain lower-case words: CppNtfs is written with a colon.
  EXPECT_EQ(fmtr::append_surface({types::SurfaceTag::Clipboard, types::SurfaceTag::CppNtfs}),
            (std::vector<std::string_view>{"clipboard", "cpp:ntfs"}));
}
