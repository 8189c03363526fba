// The map document's JSON and TOML forms and its path lookups.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/json/toml_form.hpp"
#include "base/src/toml/toml_value.hpp"
#include "morvex/src/types.hpp"

namespace types = morvex::types;
using base::json::codec::to_json;
using base::json::toml_form::to_toml;

namespace {

// Sets only the path and a fixed description. All other fields keep their defaults, which lets the
// tests see what the writers do with unset values.
types::FileEntry entry(std::string path) {
  types::FileEntry e;
  e.path = std::move(path);
  e.description = "A file.";
  return e;
}

// The name is looked up by number, so the number must be a valid index of kLayerNames: 1 gives
// "Domain (Engine)" and 4 gives "Tests".
types::Layer layer(std::uint8_t number, std::vector<types::FileEntry> entries) {
  return {number, std::string(types::kLayerNames[number]), std::move(entries)};
}

// One layer-1 entry with everything written, one layer-4 entry with nothing optional,
// and in-memory fields that no writer may show.
types::MorvexFile small_document() {
  types::FileEntry full = entry("src/lib.rs");
  full.exports = std::vector<std::string>{"run", "Config"};
  full.touch = "Contains inline Rust tests alongside runtime code.";
  full.role = types::FileRole::Utility;
  full.topology = types::TopologyTag::GlobalUtil;
  full.behavior_tags = {types::BehaviorTag::Mutates, types::BehaviorTag::Async};
  full.surface_tags = {types::SurfaceTag::CppNtfs};
  full.quality_tags = {types::QualityTag::Undocumented};
  full.subproject = "core";
  types::FileAnalysis a;
  // Two of three calls resolved. The rate is a float, and both writers are expected to print it as
  // 0.6666667, without the extra digits it would show as a double.
  a.calls = types::CallSummary{3, 2, 1, 2.0f / 3.0f};
  a.activation = types::ActivationSummary{3, {"component-export", "lifecycle-hook"}};
  full.analysis = a;
  full.evidence_lines = {"panic `unwrap` (L4)"};
  full.semantic_summary = "Mutates state.";
  // From here down to badges the fields are set so that a writer that printed one of them would
  // change the text and fail the comparison.
  full.stereotype = "ENTRY";
  full.risk_score = 0.5f;
  full.hotspot = true;
  full.has_file_doc = true;
  full.description_authored = true;
  full.fingerprint = tarnwick::harvester::SemanticFingerprint{};
  full.badges = tarnwick::taxonomy::SemanticBadges{};
  types::FileEntry bare = entry("tests/it.rs");
  // An analysis that is present but empty differs from none at all: JSON shows it as {} and TOML
  // as a table header with no keys.
  bare.analysis = types::FileAnalysis{};
  return {"demo", "A demo.", {{"ENTRY", "An entry point."}}, {layer(1, {full}), layer(4, {bare})}};
}

}  // namespace

// The full text is compared, which also fixes the key order and the indentation. Unset exports and
// touch are written as null, while other unset fields, such as role or the tag lists, are left
// out.
TEST(MapDocument, JsonForm) {
  const std::string text = to_json(small_document());
  EXPECT_EQ(text, R"js({
  "project_name": "demo",
  "purpose": "A demo.",
  "legend": [
    {
      "tag": "ENTRY",
      "definition": "An entry point."
    }
  ],
  "layers": [
    {
      "number": 1,
      "name": "Domain (Engine)",
      "entries": [
        {
          "path": "src/lib.rs",
          "description": "A file.",
          "exports": [
            "run",
            "Config"
          ],
          "touch": "Contains inline Rust tests alongside runtime code.",
          "role": "utility",
          "topology": "global-util",
          "behavior_tags": [
            "mutates",
            "async"
          ],
          "surface_tags": [
            "cpp:ntfs"
          ],
          "quality_tags": [
            "undocumented"
          ],
          "subproject": "core",
          "analysis": {
            "calls": {
              "total_calls": 3,
              "resolved_calls": 2,
              "unresolved_calls": 1,
              "resolution_rate": 0.6666667
            },
            "activation": {
              "total_sites": 3,
              "kinds": [
                "component-export",
                "lifecycle-hook"
              ]
            }
          },
          "evidence_lines": [
            "panic `unwrap` (L4)"
          ],
          "semantic_summary": "Mutates state."
        }
      ]
    },
    {
      "number": 4,
      "name": "Tests",
      "entries": [
        {
          "path": "tests/it.rs",
          "description": "A file.",
          "exports": null,
          "touch": null,
          "analysis": {}
        }
      ]
    }
  ]
})js");
  // Parsing and printing the text again with an indent of two must change nothing. The ordered
  // type is needed because the default JSON type would sort the keys.
  EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2), text);
  // An empty document still writes all four keys, with each empty list on one line.
  EXPECT_EQ(to_json(types::MorvexFile{}), R"({
  "project_name": "",
  "purpose": "",
  "legend": [],
  "layers": []
})");
}

TEST(MapDocument, TomlForm) {
  auto text = to_toml(small_document());
  // Stops the test on failure, because the lines below read the value.
  ASSERT_TRUE(text.ok()) << text.message();
  // TOML has no null, so the second entry simply lacks exports and touch. The evidence lines and
  // the summary come before the analysis here, unlike in JSON: a key written after a table header
  // would belong to that table. Lists of one element stay on one line, and longer ones are split.
  EXPECT_EQ(*text, R"toml(project_name = "demo"
purpose = "A demo."

[[legend]]
tag = "ENTRY"
definition = "An entry point."

[[layers]]
number = 1
name = "Domain (Engine)"

[[layers.entries]]
path = "src/lib.rs"
description = "A file."
exports = [
    "run",
    "Config",
]
touch = "Contains inline Rust tests alongside runtime code."
role = "utility"
topology = "global-util"
behavior_tags = [
    "mutates",
    "async",
]
surface_tags = ["cpp:ntfs"]
quality_tags = ["undocumented"]
subproject = "core"
evidence_lines = ["panic `unwrap` (L4)"]
semantic_summary = "Mutates state."

[layers.entries.analysis.calls]
total_calls = 3
resolved_calls = 2
unresolved_calls = 1
resolution_rate = 0.6666667

[layers.entries.analysis.activation]
total_sites = 3
kinds = [
    "component-export",
    "lifecycle-hook",
]

[[layers]]
number = 4
name = "Tests"

[[layers.entries]]
path = "tests/it.rs"
description = "A file."

[layers.entries.analysis]
)toml");
  EXPECT_TRUE(base::toml::toml_value::parse_document(*text).ok());

  // Summaries alone: an empty analysis is an empty document; a count beyond TOML fails.
  EXPECT_EQ(*to_toml(types::FileAnalysis{}), "");
  types::FileAnalysis huge;
  // The largest unsigned 64-bit value. TOML integers are expected to fit a signed 64-bit one, so
  // the writer must return an error instead of letting the count wrap to -1.
  huge.guards = types::GuardSummary{18446744073709551615ULL};
  auto failed = to_toml(huge);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "integer 18446744073709551615 is above the largest TOML integer, 9223372036854775807");
}

TEST(MapDocument, SemanticPaths) {
  types::MorvexFile doc;
  // Covers the odd inputs: an empty path, a path that ends in a slash, and src/both.rs in two
  // layers.
  doc.layers = {layer(1, {entry(""), entry("src/a.rs"), entry("src/both.rs")}),
                layer(2, {entry("pkg/"), entry("pkg/x.go")}), layer(3, {entry("src/both.rs")})};
  // The path "pkg/" is dropped because of its trailing slash, while the empty path is kept. The
  // list follows the order of the document and does not remove repeats, so src/both.rs appears
  // twice.
  const std::vector<std::string_view> want = {"", "src/a.rs", "src/both.rs", "pkg/x.go", "src/both.rs"};
  EXPECT_EQ(doc.semantic_paths(), want);
  // A map holds each path once and the later layer wins: src/both.rs is in layers 1 and 3 and ends
  // up with 3.
  const std::map<std::string_view, std::uint8_t> layers = {{"", 1}, {"src/a.rs", 1}, {"pkg/x.go", 2}, {"src/both.rs", 3}};
  EXPECT_EQ(doc.semantic_path_to_layer(), layers);
  EXPECT_TRUE(types::MorvexFile{}.semantic_paths().empty());
}
