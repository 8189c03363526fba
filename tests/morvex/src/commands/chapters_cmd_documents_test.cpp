/*
 * Checks how facts declared in morvex.toml, chapters with their file cards, and inferred flows
 * become architecture records. A declared fact names a file and a symbol; the symbol table
 * supplies its lines and the hash table its source hash, and a fact that finds no symbol is left
 * out. The same lookup is tested for one group, for the whole system and for a subsystem. The last
 * test covers flow lists, where declared flows take their nodes from inferred ones and both lists
 * have an upper limit. One small table of symbols and one of hashes serve the tests.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"

namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;
namespace mt = morvex::config::morvex_toml;
namespace types = morvex::types;

namespace {

idx::SymbolEntry symbol(std::string name, std::string file, std::uint32_t start, std::uint32_t end) {
  idx::SymbolEntry s;
  s.name = std::move(name);
  s.file = std::move(file);
  s.start_line = start;
  s.end_line = end;
  return s;
}

// The table sets up the cases below: run occurs twice in src/a.rs and not at all in src/b.rs, and
// save lives in a file without a recorded hash.
const std::vector<idx::SymbolEntry> kSymbols = {symbol("run", "src/a.rs", 3, 9), symbol("run", "src/a.rs", 20, 30),
                                                symbol("save", "src/b.rs", 1, 2)};
const ch::FileHashes kHashes = {{"src/a.rs", "aaa"}};

types::ArchitectureFact fact(std::string text, std::string file, std::uint32_t start, std::uint32_t end,
                             std::optional<std::string> hash) {
  return {{std::move(text), "authored"}, {std::move(file), start, end, std::move(hash)}};
}

}  // namespace

TEST(ArchitectureFactGroup, ResolvedInOrderWithGaps) {
  // The list starts with an entry so that the test shows new messages being appended, with the old
  // ones left in place.
  std::vector<std::string> gaps = {"earlier"};
  const auto facts = ch::architecture_fact_group("entry point",
                                                 {{"First.", "src/a.rs", "run"},
                                                  {"In another file.", "src/b.rs", "run"},
                                                  {"No hash.", "src/b.rs", "save"}},
                                                 kSymbols, kHashes, gaps);
  // The first of two symbols of one file and name anchors the fact.
  EXPECT_EQ(facts, (std::vector{fact("First.", "src/a.rs", 3, 9, "aaa"), fact("No hash.", "src/b.rs", 1, 2, {})}));
  // The symbol run exists, but not in src/b.rs, so file and name must match together. The missing
  // hash of src/b.rs is no gap; that fact is kept with a null hash.
  EXPECT_EQ(gaps, (std::vector<std::string>{"earlier",
                                            "Repair the entry point anchor `src/b.rs` \u2192 `run` in morvex.toml."}));
  EXPECT_NE(base::json::codec::to_json(facts[1]).find("\"source_hash\": null"), std::string::npos);

  EXPECT_TRUE(ch::architecture_fact_group("invariant", {}, kSymbols, kHashes, gaps).empty());
  // An empty group gets a different message: it asks for a fact to be written, where a broken
  // anchor asks for a repair.
  EXPECT_EQ(gaps.back(), "Author at least one invariant fact in morvex.toml.");
  EXPECT_EQ(gaps.size(), 3u);
}

TEST(ArchitectureIntent, GapsInOrder) {
  const auto none = ch::architecture_intent({}, kSymbols, kHashes);
  EXPECT_EQ(none.style, std::nullopt);
  // One gap for the missing style and one for each of the five empty fact lists.
  EXPECT_EQ(none.gaps.size(), 6u);
  EXPECT_EQ(none.gaps.front(), "Author an architectural style fact in morvex.toml.");

  mt::ArchitectureSystemDecl system;
  // The style points at a symbol that is not in the table, so it ends up unset and is reported as
  // a broken anchor, not as a missing fact.
  system.style = mt::ArchitectureFactDecl{"Layers.", "src/a.rs", "gone"};
  system.entry_point = {{"Main.", "src/a.rs", "run"}};
  system.persistence_boundary = {{"Saved.", "src/b.rs", "save"}};
  system.external_interface = {{"Gone.", "src/c.rs", "api"}};
  system.invariant = {{"Holds.", "src/b.rs", "save"}};
  system.non_responsibility = {{"Never.", "src/a.rs", "run"}};
  const auto intent = ch::architecture_intent(system, kSymbols, kHashes);
  EXPECT_EQ(intent.style, std::nullopt);
  EXPECT_EQ(intent.entry_points, (std::vector{fact("Main.", "src/a.rs", 3, 9, "aaa")}));
  EXPECT_EQ(intent.persistence_boundaries, (std::vector{fact("Saved.", "src/b.rs", 1, 2, {})}));
  EXPECT_TRUE(intent.external_interfaces.empty());
  EXPECT_EQ(intent.invariants.size(), 1u);
  EXPECT_EQ(intent.non_responsibilities.size(), 1u);
  // Gaps follow the order of the sections, style first, and not the order of the symbols or files.
  // The four sections that resolve add nothing.
  EXPECT_EQ(intent.gaps, (std::vector<std::string>{
                             "Repair the architectural style anchor `src/a.rs` \u2192 `gone` in morvex.toml.",
                             "Repair the external interface anchor `src/c.rs` \u2192 `api` in morvex.toml.",
                         }));
}

TEST(ArchitectureSubsystem, FromAChapterWithItsCardsAndDependencies) {
  ch::FileCard card;
  card.path = "src/a.rs";
  card.language = "rust";
  card.description = "Runs.";
  card.description_provenance = "proposed";
  card.authored_meaning_input = "add //! module docs";
  card.authored_meaning_input_provenance = "computed";
  card.layer = 2;
  // One symbol has each optional part and the other has none, so the JSON below shows both the
  // filled and the null form. The first paragraph ends at the blank line: "Runs it.\n\nMore."
  // gives "Runs it.".
  card.symbols = {{"run", idx::SymbolKind::Function, 3, 9, "fn run()", "Runs it.\n\nMore.", {"c1"}, {"c2"}},
                  {"Bare", idx::SymbolKind::Type, 11, 12, std::nullopt, std::nullopt, {}, {}}};
  ch::Chapter chapter;
  chapter.subsystem = "core";
  chapter.declared = true;
  chapter.purpose = "The core.";
  chapter.purpose_provenance = "authored";
  chapter.interface_symbols = {"run"};
  chapter.excluded_non_production_files = 2;
  // The chapter holds a copy of the card, so a later change to the card does not reach the
  // chapter.
  chapter.files = {card};
  types::ArchitectureDependencyEvidence evidence{"src/a.rs", "aaa", "src/d.rs", std::nullopt, "import", "computed",
                                                false, "architecture-candidate"};
  // The chapter's dependency and the architecture record list their fields in a different order;
  // compare the braces here with those expected below.
  chapter.outgoing_dependencies = {{"data", {evidence}, "implementation-import", "computed", 1}};

  // The second fact names save in src/a.rs, where the table has no such symbol. It is dropped, and
  // no list for gap messages is passed in this call.
  const std::vector<mt::ArchitectureFactDecl> declared = {{"Not storage.", "src/a.rs", "run"},
                                                          {"Elsewhere.", "src/a.rs", "save"}};
  const auto out = ch::architecture_subsystem(chapter, &declared, kSymbols, kHashes);
  EXPECT_EQ(out.name, "core");
  EXPECT_TRUE(out.declared);
  EXPECT_EQ(out.purpose, (types::ArchitectureClaim{"The core.", "authored"}));
  EXPECT_EQ(out.non_responsibilities, (std::vector{fact("Not storage.", "src/a.rs", 3, 9, "aaa")}));
  EXPECT_EQ(out.interface_symbols, std::vector<std::string>{"run"});
  EXPECT_EQ(out.dependencies,
            (std::vector<types::ArchitectureDependency>{{"data", "implementation-import", 1, "computed", {evidence}}}));
  EXPECT_EQ(out.excluded_non_production_files, 2u);
  ASSERT_EQ(out.files.size(), 1u);
  // No recorded hash: null on the file and on every anchor in it; the hint stays behind.
  EXPECT_EQ(base::json::codec::to_json(out.files[0]), R"json({
  "path": "src/a.rs",
  "language": "rust",
  "source_hash": null,
  "description": {
    "text": "Runs.",
    "provenance": "proposed"
  },
  "hotspot": false,
  "layer": 2,
  "role": null,
  "exports": [],
  "symbols": [
    {
      "name": "run",
      "kind": "Function",
      "source": {
        "file": "src/a.rs",
        "start_line": 3,
        "end_line": 9,
        "source_hash": null
      },
      "signature": {
        "text": "fn run()",
        "provenance": "computed"
      },
      "documentation": {
        "full_text": "Runs it.\n\nMore.",
        "first_paragraph": "Runs it.",
        "provenance": "authored"
      },
      "callers": [
        "c1"
      ],
      "callees": [
        "c2"
      ]
    },
    {
      "name": "Bare",
      "kind": "Type",
      "source": {
        "file": "src/a.rs",
        "start_line": 11,
        "end_line": 12,
        "source_hash": null
      },
      "signature": null,
      "documentation": null,
      "callers": [],
      "callees": []
    }
  ]
})json");
  card.source_sha = "aaa";
  // The hash on the card fills the anchors of the file. The table above has "aaa" for src/a.rs as
  // well, yet the JSON showed null as long as the card itself had none.
  EXPECT_EQ(ch::architecture_file(card).symbols[1].source.source_hash, std::optional<std::string>("aaa"));
  // A null pointer is accepted as the list of declared facts and gives no non-responsibilities.
  EXPECT_TRUE(ch::architecture_subsystem(chapter, nullptr, kSymbols, kHashes).non_responsibilities.empty());
}

TEST(FlowLists, CapsAfterBuildingAgainstTheWholeInferredList) {
  // 70 inferred flows, each starting at the symbol fN of src/a.rs.
  std::vector<idx::SymbolEntry> symbols;
  std::vector<types::ArchitectureFlow> inferred;
  for (int i = 0; i < 70; ++i) {
    const std::string name = fmt::format("f{:02}", i);
    symbols.push_back(symbol(name, "src/a.rs", static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(i + 1)));
    types::ArchitectureFlow flow;
    // The id joins path, line and name, so the last of the 70 flows is "src/a.rs:70:f69".
    flow.id = "src/a.rs:" + std::to_string(i + 1) + ":" + name;
    flow.provenance = "computed";
    flow.confidence = "partial";
    flow.nodes = {ch::flow_node("entry:lifecycle-hook", name, ch::flow_anchor("src/a.rs", "aaa", i + 1, i + 1),
                                "partial")};
    inferred.push_back(std::move(flow));
  }
  std::vector<mt::ArchitectureFlowDecl> declarations;
  const auto declare = [&](std::string id, std::string symbol_name) {
    mt::ArchitectureFlowDecl d;
    d.id = std::move(id);
    d.label = d.id;
    d.trigger = "t";
    d.file = "src/a.rs";
    d.symbol = std::move(symbol_name);
    declarations.push_back(std::move(d));
  };
  declare("a00", "f69");      // the 70th inferred flow, past the 64 kept
  declare("a01", "missing");  // yields nothing and does not count
  // These are ten more declarations, a02 to a11. With a00 that makes eleven that resolve, one more
  // than the limit of ten lets through.
  for (int i = 2; i < 12; ++i) declare(fmt::format("a{:02}", i), fmt::format("f{:02}", i));

  const ch::FlowLists lists = ch::flow_lists(declarations, inferred, symbols, kHashes);
  // The ten are a00 and a02 to a10. The declaration that found no symbol used up no place.
  ASSERT_EQ(lists.flows.size(), 10u);
  EXPECT_EQ(lists.flows.front().id, "a00");
  // The nodes come from index 69, so the match was made against the whole inferred list before it
  // was cut to 64.
  EXPECT_EQ(lists.flows.front().nodes, inferred[69].nodes);
  EXPECT_EQ(lists.flows.front().confidence, "partial");
  EXPECT_EQ(lists.flows[1].id, "a02");
  EXPECT_EQ(lists.flows.back().id, "a10");  // a11 is not processed
  ASSERT_EQ(lists.reference_flows.size(), 64u);
  // The cut keeps the first 64 in their given order, which makes index 63 the last.
  EXPECT_EQ(lists.reference_flows.back(), inferred[63]);

  const ch::FlowLists few = ch::flow_lists({}, {inferred[0]}, symbols, kHashes);
  EXPECT_TRUE(few.flows.empty());
  EXPECT_EQ(few.reference_flows.size(), 1u);
}
