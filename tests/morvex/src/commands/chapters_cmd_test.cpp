/*
 * Checks the building blocks of the chapters and architecture documents in memory, without an
 * index on disk. The chapter tests follow the order of real use: a population is made from files
 * and symbols, symbols are grouped by file, and cards and chapters are built from those groups,
 * the file hashes and the dependency map. The remaining tests resolve declared facts and flows
 * against index symbols and derived flows. Many expectations are whole JSON texts, so member
 * order, omitted members and nulls are part of what is fixed.
 */
#include "morvex/src/commands/chapters_cmd.hpp"

#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/index_records.hpp"

namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;
using base::json::codec::to_json;
using morvex::commands::doc_population::DocumentationPopulation;
using tarnwick::file_context::FileContextKind;

namespace {

// The path has been moved into the entry by the time the description is made, so it must be read
// from f.path, not from the parameter.
idx::FileEntry file(std::string path, FileContextKind kind = FileContextKind::Production) {
  idx::FileEntry f = morvex_test::file_entry(std::move(path), kind);
  f.description = "What " + f.path + " does.";
  return f;
}

idx::SymbolEntry symbol(std::string name, std::string in, std::uint32_t start, std::uint32_t end,
                        idx::SymbolVisibility v = idx::SymbolVisibility::Public) {
  idx::SymbolEntry s;
  s.stable_id = "fn::" + name + "@" + std::to_string(start);
  s.name = std::move(name);
  s.file = std::move(in);
  s.start_line = start;
  s.end_line = end;
  s.visibility = v;
  return s;
}

// One index: a core subsystem with a documented, signed function, a private one, two
// symbols on one line, a test file and a path with no entry; a fixture-only subsystem.
struct Index {
  std::vector<idx::FileEntry> files;
  std::vector<idx::SymbolEntry> symbols;
  // Only one file has a hash, so the same index serves the cases with and without one.
  ch::FileHashes hashes = {{"src/core.rs", "c0ffee"}};
  std::vector<idx::SubsystemIndex> subsystems;

  Index() {
    files = {file("src/core.rs"), file("src/util.py"), file("tests/core_test.rs", FileContextKind::Test),
             file("fx/data.rs", FileContextKind::Fixture), file("fx/more.rs", FileContextKind::Fixture)};
    files[0].description_authored = true;
    files[0].hotspot = true;
    files[0].layer = 2;
    files[0].role = morvex::types::FileRole::Model;
    files[0].exports = {"parse", "Config"};
    // The order is deliberately not that of the lines: in src/core.rs the starts are 10, 1 and 3,
    // so a card listing them in line order must have sorted them. Code below addresses entries 0
    // and 4 by position, so new symbols belong at the end.
    symbols = {symbol("parse", "src/core.rs", 10, 20), symbol("hidden", "src/core.rs", 1, 2,
                                                              idx::SymbolVisibility::Private),
               symbol("zeta", "src/util.py", 5, 6), symbol("alpha", "src/util.py", 5, 9),
               symbol("Config", "src/core.rs", 3, 8)};
    symbols[0].signature = "pub fn parse(text: &str) -> Config";
    symbols[0].doc_comment = "Parses the text.";
    symbols[0].callers = {"fn::main@1"};
    // The same callee twice, to show that lists are passed on without removing duplicates.
    symbols[0].callees = {"fn::lex@4", "fn::lex@4"};
    symbols[4].kind = idx::SymbolKind::Type;
    idx::SubsystemIndex core;
    core.name = "core";
    core.purpose = "The core.";
    // Four paths for four outcomes: two production files out of path order, a test file that is
    // only counted, and src/gone.rs, which has no entry at all.
    core.files = {"src/util.py", "tests/core_test.rs", "src/core.rs", "src/gone.rs"};
    core.interface_symbols = {"parse"};
    idx::SubsystemIndex data;
    data.name = "data";
    data.purpose = "Hand-written purpose, but not declared.";
    data.files = {"fx/more.rs", "fx/data.rs"};
    subsystems = {core, data};
  }
};

}  // namespace

TEST(FileCard, WithAndWithoutHashAndAuthoredDescription) {
  const Index ix;
  const auto population = DocumentationPopulation::from_index(ix.files, ix.symbols);
  const auto by_file = ch::symbols_by_file(population);

  // Symbols come by start line, so Config at 3 precedes parse at 10, whereas exports keep the
  // order of the index. The private symbol is missing, and since the description is authored there
  // is no hint asking for one.
  EXPECT_EQ(to_json(ch::file_card(ix.files[0], by_file, ix.hashes)), R"({
  "path": "src/core.rs",
  "language": "rust",
  "source_sha": "c0ffee",
  "description": "What src/core.rs does.",
  "description_provenance": "authored",
  "hotspot": true,
  "layer": 2,
  "role": "model",
  "exports": [
    "parse",
    "Config"
  ],
  "symbols": [
    {
      "name": "Config",
      "kind": "Type",
      "start_line": 3,
      "end_line": 8,
      "callers": [],
      "callees": []
    },
    {
      "name": "parse",
      "kind": "Function",
      "start_line": 10,
      "end_line": 20,
      "signature": "pub fn parse(text: &str) -> Config",
      "doc_comment": "Parses the text.",
      "callers": [
        "fn::main@1"
      ],
      "callees": [
        "fn::lex@4",
        "fn::lex@4"
      ]
    }
  ]
})");
  // No hash, a proposed description, no role, no symbols of its own.
  idx::FileEntry plain = file("lib/none.cjs");
  // A missing hash, role, signature or comment is left out of the JSON, not written as null. A
  // proposed description brings the authored_meaning_input hint and its provenance.
  EXPECT_EQ(to_json(ch::file_card(plain, by_file, ix.hashes)), R"({
  "path": "lib/none.cjs",
  "language": "javascript",
  "description": "What lib/none.cjs does.",
  "description_provenance": "proposed",
  "authored_meaning_input": "add supported file/module docs or document the dominant/file-stem-matching symbol",
  "authored_meaning_input_provenance": "computed",
  "hotspot": false,
  "layer": 0,
  "exports": [],
  "symbols": []
})");
}

TEST(Chapters, ProductionCardsByPathOthersCounted) {
  const Index ix;
  const auto population = DocumentationPopulation::from_index(ix.files, ix.symbols);
  const auto by_file = ch::symbols_by_file(population);
  const auto entries = ch::file_entry_map(ix.files);
  // The map is keyed by the name of the subsystem that depends on others. "data" gets no key, and
  // its chapter therefore has an empty dependency list.
  ch::SubsystemDependencyMap deps;
  ch::SubsystemDependency d;
  d.to_subsystem = "data";
  d.edge_count = 1;
  d.evidence = {{"src/core.rs", "c0ffee", "fx/data.rs", std::nullopt, "import", "computed", false,
                 "architecture-candidate"}};
  deps["core"].push_back(d);

  // The second argument holds the declared subsystem names. Membership alone decides both the
  // declared flag and the provenance of the purpose.
  const auto core = ch::build_chapter(ix.subsystems[0], {"core"}, entries, by_file, ix.hashes, deps);
  EXPECT_TRUE(core.declared);
  EXPECT_EQ(core.purpose_provenance, "authored");
  EXPECT_EQ(core.excluded_non_production_files, 1u);  // the test file; src/gone.rs has no entry
  ASSERT_EQ(core.files.size(), 2u);
  // The subsystem lists src/util.py first, so this order shows that the cards are sorted by path.
  EXPECT_EQ(core.files[0].path, "src/core.rs");
  EXPECT_EQ(core.files[1].path, "src/util.py");
  // Two symbols starting on one line come in name order; the private one is left out.
  std::vector<std::string> names;
  for (const auto& s : core.files[1].symbols) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "zeta"}));
  // The chapter itself keeps the complete dependency, evidence included; only its JSON form,
  // checked further down, is shorter.
  EXPECT_EQ(core.outgoing_dependencies, deps["core"]);

  // The same set of declared names doesn't contain "data", so its purpose counts as proposed,
  // whatever the text says about itself.
  const auto data = ch::build_chapter(ix.subsystems[1], {"core"}, entries, by_file, ix.hashes, deps);
  std::string json = to_json(data);
  // Both files are fixtures, which gives a count of 2 and no cards. Empty lists are still written
  // out.
  EXPECT_EQ(json, R"({
  "subsystem": "data",
  "declared": false,
  "purpose": "Hand-written purpose, but not declared.",
  "purpose_provenance": "proposed",
  "interface_symbols": [],
  "outgoing_dependencies": [],
  "excluded_non_production_files": 2,
  "files": []
})");
  // The dependency's JSON form leaves its evidence out.
  const std::string core_json = to_json(core);
  // The search text includes indentation and the closing brace right after provenance, so an added
  // member such as evidence would break the match. The kind was never set above and shows the
  // default.
  EXPECT_NE(core_json.find("  \"outgoing_dependencies\": [\n    {\n      \"to_subsystem\": \"data\",\n"
                           "      \"kind\": \"implementation-import\",\n      \"edge_count\": 1,\n"
                           "      \"provenance\": \"computed\"\n    }\n  ],\n"),
            std::string::npos)
      << core_json;
}

TEST(ArchitectureFact, FirstSymbolOfTheDeclaredFileAndName) {
  const Index ix;
  using Decl = morvex::config::morvex_toml::ArchitectureFactDecl;
  std::vector<idx::SymbolEntry> symbols = ix.symbols;
  symbols.push_back(symbol("parse", "src/core.rs", 40, 50));  // a second candidate: the first wins
  symbols.push_back(symbol("helper", "src/other.rs", 1, 3));

  // The three values are text, file and symbol name. The text is taken over as an authored claim;
  // lines come from the matching symbol and the hash from the file's entry in the map.
  const auto fact = ch::architecture_fact({"Parsing starts here.", "src/core.rs", "parse"}, symbols, ix.hashes);
  ASSERT_TRUE(fact.has_value());
  EXPECT_EQ(to_json(*fact), R"({
  "claim": {
    "text": "Parsing starts here.",
    "provenance": "authored"
  },
  "source": {
    "file": "src/core.rs",
    "start_line": 10,
    "end_line": 20,
    "source_hash": "c0ffee"
  }
})");
  // Without a recorded hash the anchor's hash is null.
  const auto unhashed = ch::architecture_fact({"x", "src/other.rs", "helper"}, symbols, ix.hashes);
  ASSERT_TRUE(unhashed.has_value());
  EXPECT_EQ(unhashed->source.source_hash, std::nullopt);
  // Unlike the source_sha of a file card, an absent hash is written here as an explicit null.
  EXPECT_NE(to_json(*unhashed).find("\"source_hash\": null"), std::string::npos);
  // The symbol exists in another file only; names and paths compare byte for byte.
  for (const Decl& d : {Decl{"x", "src/other.rs", "parse"}, Decl{"x", "src/core.rs", "Parse"},
                        Decl{"x", "./src/core.rs", "parse"}, Decl{"x", "", ""}}) {
    // A fact that can't be resolved is no error and yields no value. An empty file and name
    // resolve to nothing, since no symbol has either.
    EXPECT_FALSE(ch::architecture_fact(d, symbols, ix.hashes).has_value()) << d.file << " " << d.symbol;
  }
  EXPECT_FALSE(ch::architecture_fact({"x", "src/core.rs", "parse"}, {}, ix.hashes).has_value());
}

namespace {

namespace types = morvex::types;
using FlowDecl = morvex::config::morvex_toml::ArchitectureFlowDecl;

types::ArchitectureFlowNode node(std::string kind, std::string id, std::optional<std::string> file) {
  types::ArchitectureFlowNode n;
  n.target_kind = std::move(kind);
  n.target_id = std::move(id);
  // Lines and hash are the same for every node, because the flow tests tell entries apart by kind,
  // target and file.
  if (file) n.source = types::ArchitectureSourceAnchor{*file, 1, 9, "h1"};
  n.provenance = "computed";
  n.confidence = "high";
  return n;
}

// Fills a flow with recognizable values. The id is part of the confidence, so a result shows which
// derived flow it was merged with, and any "derived" text in it would be a leak.
types::ArchitectureFlow derived(std::string id, std::vector<types::ArchitectureFlowNode> nodes) {
  types::ArchitectureFlow f;
  f.id = std::move(id);
  f.label = "derived " + f.id;
  f.provenance = "computed";
  f.confidence = "inferred-" + f.id;
  f.trigger = types::ArchitectureClaim{"derived trigger", "computed"};
  f.steps = {{"core", {{"a derived step", "computed"}, {"src/main.rs", 2, 3, "h1"}}}};
  f.state_reads = {{{"derived read", "computed"}, {"src/db.rs", 1, 1, "h2"}}};
  f.result = types::ArchitectureFact{{"derived result", "computed"}, {"src/main.rs", 4, 4, "h1"}};
  f.nodes = std::move(nodes);
  return f;
}

// Shorthand for an expected fact whose claim is authored. The anchor is given in full, so tests
// spell out the lines that the lookup should find.
types::ArchitectureFact authored(std::string text, std::string file, std::uint32_t start, std::uint32_t end,
                                 std::optional<std::string> hash) {
  return {{std::move(text), "authored"}, {std::move(file), start, end, std::move(hash)}};
}

}  // namespace

TEST(CuratedArchitectureFlows, MergedWithTheDerivedFlowOrAnchoredOrDropped) {
  const std::vector<idx::SymbolEntry> symbols = {symbol("main", "src/main.rs", 1, 9), symbol("run", "src/run.rs", 3, 7),
                                                 symbol("store", "src/db.rs", 2, 5), symbol("check", "src/run.rs", 8, 8)};
  const ch::FileHashes hashes = {{"src/main.rs", "h1"}, {"src/db.rs", "h2"}};  // none for src/run.rs
  // Only an entry node with a source in the declared file and the declared symbol as its target
  // may match. In d1 that node comes second, so the search can't stop at the first node of a flow.
  const std::vector<types::ArchitectureFlow> flows = {
      derived("d0", {node("entry:cli", "main", std::nullopt)}),                 // no anchor
      derived("d1", {node("call", "x", "src/main.rs"), node("entry:cli", "main", "src/main.rs")}),
      derived("d2", {node("entry:http", "main", "src/other.rs")}),              // another file
      derived("d3", {node("call", "run", "src/run.rs")}),                       // not an entry
  };

  // Merged: only d1's confidence and nodes stay; an empty declaration empties the rest.
  FlowDecl merged;
  merged.id = "user-run";
  merged.label = "A user runs it";
  merged.trigger = "The command line starts";
  merged.file = "src/main.rs";
  merged.symbol = "main";
  // The second read names a symbol missing from the index, so it is dropped without affecting the
  // first or the flow.
  merged.state_read = {{"Reads the store", "src/db.rs", "store"}, {"Gone", "src/db.rs", "vanished"}};
  types::ArchitectureFlow expected;
  expected.id = "user-run";
  expected.label = "A user runs it";
  expected.provenance = "authored";
  expected.confidence = "inferred-d1";
  expected.trigger = types::ArchitectureClaim{"The command line starts", "authored"};
  expected.state_reads = {authored("Reads the store", "src/db.rs", 2, 5, "h2")};
  expected.nodes = flows[1].nodes;
  EXPECT_EQ(ch::curated_architecture_flows(merged, flows, symbols, hashes), expected);

  // A derived entry anchors the flow even where the index has no such symbol.
  FlowDecl other = merged;
  // No index symbol main exists in this file, but d2 has an entry there, and that is enough.
  other.file = "src/other.rs";
  const auto from_d2 = ch::curated_architecture_flows(other, flows, symbols, hashes);
  ASSERT_TRUE(from_d2.has_value());
  EXPECT_EQ(from_d2->nodes, flows[2].nodes);
  EXPECT_EQ(from_d2->confidence, "inferred-d2");

  // No derived flow starts at run: the entry resolves, so the flow is exact, without nodes.
  FlowDecl anchored;
  anchored.id = "run";
  anchored.label = "Run";
  // An empty trigger is kept as an authored claim with empty text, not turned into a missing one.
  anchored.trigger = "";
  anchored.file = "src/run.rs";
  anchored.symbol = "run";
  // The middle step can't be resolved and disappears, and the others keep their order. "Data
  // Layer" shows that the subsystem name is carried over unchanged, with its capitals and space.
  anchored.step = {{"core", "Runs the checks", "src/run.rs", "check"}, {"ui", "Shows", "src/ui.rs", "show"},
                   {"Data Layer", "Stores", "src/db.rs", "store"}};
  anchored.state_write = {{"Writes the store", "src/db.rs", "store"}};
  anchored.external_effect = {{"Calls out", "src/net.rs", "send"}};
  anchored.invariant = {{"Checks hold", "src/run.rs", "check"}, {"Also", "src/run.rs", "check"}};
  anchored.result = {{"A report", "src/run.rs", "run"}};
  // No symbol crash exists, so the expected flow below has no failure entry.
  anchored.failure = {{"A crash", "src/run.rs", "crash"}};
  types::ArchitectureFlow exact;
  exact.id = "run";
  exact.label = "Run";
  exact.provenance = "authored";
  // "exact" stands here because no derived flow took part; a merged flow takes over the confidence
  // of the derived one.
  exact.confidence = "exact";
  exact.trigger = types::ArchitectureClaim{"", "authored"};
  exact.steps = {{"core", authored("Runs the checks", "src/run.rs", 8, 8, std::nullopt)},
                 {"Data Layer", authored("Stores", "src/db.rs", 2, 5, "h2")}};
  exact.state_writes = {authored("Writes the store", "src/db.rs", 2, 5, "h2")};
  // Two facts may share one anchor, and both stay. The hash is null because src/run.rs is missing
  // from the map, which doesn't keep a fact from resolving.
  exact.invariants = {authored("Checks hold", "src/run.rs", 8, 8, std::nullopt),
                      authored("Also", "src/run.rs", 8, 8, std::nullopt)};
  exact.result = authored("A report", "src/run.rs", 3, 7, std::nullopt);
  EXPECT_EQ(ch::curated_architecture_flows(anchored, flows, symbols, hashes), exact);
  EXPECT_NE(to_json(*ch::curated_architecture_flows(anchored, flows, symbols, hashes)).find("\"source_hash\": null"),
            std::string::npos);

  // Neither a derived entry nor an index symbol: no flow.
  FlowDecl gone = anchored;
  // The steps and results still resolve, but without an entry the whole flow is dropped: a
  // declared part can't stand in for the start.
  gone.symbol = "vanished";
  EXPECT_EQ(ch::curated_architecture_flows(gone, flows, symbols, hashes), std::nullopt);
  gone = merged;
  gone.file = "src/run.rs";  // main is no symbol of that file, and no derived flow starts there
  EXPECT_EQ(ch::curated_architecture_flows(gone, flows, symbols, hashes), std::nullopt);
  // With no symbols and no derived flows, a declaration that worked above gives nothing, so its
  // text alone never makes a flow.
  EXPECT_EQ(ch::curated_architecture_flows(anchored, {}, {}, hashes), std::nullopt);
}

TEST(FlowFacts, ResolvedInDeclaredOrderOthersDropped) {
  const std::vector<idx::SymbolEntry> symbols = {symbol("a", "x.rs", 1, 2), symbol("b", "x.rs", 3, 4)};
  const ch::FileHashes hashes = {{"x.rs", "hx"}};
  // The declaration has b before a, the reverse of the symbol list, and the result follows the
  // declaration. The unresolved one in the middle leaves no gap.
  EXPECT_EQ(ch::flow_facts({{"B", "x.rs", "b"}, {"none", "x.rs", "c"}, {"A", "x.rs", "a"}}, symbols, hashes),
            (std::vector<types::ArchitectureFact>{authored("B", "x.rs", 3, 4, "hx"), authored("A", "x.rs", 1, 2, "hx")}));
  EXPECT_TRUE(ch::flow_facts({}, symbols, hashes).empty());
}
