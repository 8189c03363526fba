/*
 * Pins the JSON form of the analysis records: the text written, the inputs accepted, and the
 * message, often with line and column, for inputs refused. Helpers at the top build filled
 * records; the tests write them with to_json, alter the text as a JSON tree through edited, and
 * read it back through from_json or read_error, which yields "ok" for text that reads. Tables of
 * cases cover the tag vocabularies, the per-file summaries, the dependency map, and the
 * architecture document with its parts. Some expected positions are counted in text printed from
 * the helpers' values, so changing a helper can move them. The tests share no mutable state and
 * can run in any order.
 */
#include "morvex/src/types.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "morvex/src/index.hpp"
#include "morvex/src/record_checks.hpp"

namespace types = morvex::types;
using base::json::codec::from_json;
using base::json::codec::to_json;
using morvex_test::edited;
using morvex_test::expect_round_trip;
using morvex_test::read_error;
using nlohmann::ordered_json;

namespace {

// Fills all ten optional summaries, so a round trip of this value touches each key of the record.
// The values are positional, so a new or reordered member in a summary struct changes what these
// braces mean.
types::FileAnalysis full_analysis() {
  types::FileAnalysis a;
  a.functions = types::FunctionSummary{3, 1, 4, 2};
  a.types = types::TypeSummary{2, 2};
  // The rate is computed in float to match the counts, 2 resolved of 3 calls. It has no exact
  // decimal form, so the round trip also shows that the written digits are enough to get the same
  // float back.
  a.calls = types::CallSummary{3, 2, 1, 2.0f / 3.0f};
  a.control_flow = types::ControlFlowSummary{5, 9};
  a.error_handling = types::ErrorSummary{5, 1, 1, 2};
  a.concurrency = types::ConcurrencySummary{1, false, false, false};
  a.docs = types::DocSummary{4, 0};
  a.syntax = types::SyntaxSummary{1, 2};
  a.activation = types::ActivationSummary{3, {"component-export", "lifecycle-hook"}};
  a.guards = types::GuardSummary{7};
  return a;
}

// The default gives an anchor with a hash; passing std::nullopt gives one without, which is how
// the tests reach the null form of source_hash.
types::ArchitectureSourceAnchor anchor(std::optional<std::string> hash = "ab12") {
  return {"src/lib.rs", 3, 9, std::move(hash)};
}

types::ArchitectureFact fact(const std::string& text) { return {{text, "authored"}, anchor()}; }

// Sets one hash and leaves the other empty, so every evidence value carries both a string and a
// null. The members are, in order, from_file, its hash, to_file, its hash, kind, provenance,
// intra_package and classification; the ordering test relies on that same order.
types::ArchitectureDependencyEvidence evidence(std::string from, std::string classification = "architecture-candidate") {
  return {std::move(from), "h1", "src/b.rs", std::nullopt, "import", "computed", false, std::move(classification)};
}

// Gives every member a value, so no list is empty and no optional part is missing at the top level
// of the flow.
types::ArchitectureFlow full_flow() {
  types::ArchitectureFlow f;
  f.id = "src/lib.rs:3:run";
  f.label = "registration-site: run";
  f.provenance = "authored";
  f.confidence = "partial";
  f.trigger = types::ArchitectureClaim{"a request", "authored"};
  f.steps = {{"core", fact("parse")}};
  f.state_reads = {fact("reads")};
  f.state_writes = {fact("writes")};
  f.external_effects = {fact("effect")};
  f.result = fact("done");
  f.failure = fact("fails");
  f.invariants = {fact("holds")};
  // The first node has a source and the second has none. The round-trip test picks nodes[1] for
  // the case without a source, so keep this order.
  f.nodes = {{"entry:callback-surface", "run", anchor(), "computed", "partial"},
             {"call:exact", "x::y", std::nullopt, "computed", "exact"}};
  return f;
}

// Builds a document in which each list holds at least one entry, except the symbol's last list,
// which stays empty on purpose of coverage for []. Other tests index straight into subsystems[0],
// files[0], symbols[0] and flows[0], so those entries must stay present.
types::ArchitectureData full_document() {
  types::ArchitectureData d;
  d.schema = std::string(types::kArchitectureSchema);
  d.project = {"demo", {"A demo.", "proposed"}, "rust", {"rust"}, "2024-05-01T09:30:00Z", "abc", "0.6.0", "0.1.0"};
  d.freshness.projection = {"stale", "computed", 2, {"src/a.rs"}};
  d.freshness.authored_documentation = {"incomplete", "computed", 5, 7, 2, 0, 0};
  d.coverage = {1, 2, 3, 4, 5, 6, 7, 8};
  d.intent.style = fact("layered");
  d.intent.entry_points = {fact("main")};
  d.intent.gaps = {"Author at least one invariant fact in morvex.toml."};
  // The signature and documentation are both set here. The round-trip test dereferences
  // documentation without checking it, so removing it would be undefined behaviour there and not a
  // plain test failure.
  types::ArchitectureSymbol sym{"run",       morvex::index::SymbolKind::Function, anchor(), types::ArchitectureClaim{"fn run()", "computed"},
                                types::ArchitectureDocumentation{"Runs.\n\nMore.", "Runs.", "authored"}, {"fn::a@1"}, {}};
  // One symbol and one name in the list fix the printed length of this file record at 40 lines,
  // which the expected line numbers in PartsOfTheDocument count on.
  types::ArchitectureFile file{"src/lib.rs", "rust", "ab12", {"The library.", "authored"}, true, 1,
                               types::FileRole::Utility, {"run"}, {sym}};
  types::ArchitectureDependency dep{"util", "implementation-import", 1, "computed", {evidence("src/lib.rs")}};
  d.subsystems = {{"core", true, {"Core.", "authored"}, {fact("no io")}, {"run"}, {dep}, 2, {file}}};
  d.dependency_analysis.provenance = "computed";
  d.dependency_analysis.high_fan_in_threshold = 3;
  d.dependency_analysis.high_fan_in = {{"util", 3, 4, "computed"}};
  d.dependency_analysis.cycles = {{{"a", "b"}, {evidence("a.rs")}, "computed"}};
  d.dependency_analysis.boundary_violations = {
      {"a", "b", evidence("a.rs", "implementation-import"), "computed-against-authored-policy"}};
  d.dependency_analysis.declared_dependency_rules = {"a->b"};
  d.dependency_analysis.external_dependencies = {{"serde", {"Cargo.toml", 7, 7, "ff"}, "computed"}};
  d.dependency_analysis.excluded_same_package_references = {evidence("x.go", "same-package-reference")};
  d.dependency_analysis.excluded_reference_references = {evidence("lib.rs", "module-facade")};
  d.flows = {full_flow()};
  d.reference_flows = {full_flow()};
  return d;
}

}  // namespace

// Checks three separate properties of the tags: the hyphenated or prefixed string each is stored
// as, the order in which enumerators compare, and the exact spelling that reading demands.
TEST(TagVocabularies, StoredStringsOrderAndReading) {
  EXPECT_EQ(types::stored_name(types::FileRole::OsIntegration), "os-integration");
  EXPECT_EQ(types::stored_name(types::FileRole::BuildOnly), "build-only");
  EXPECT_EQ(types::stored_name(types::SurfaceTag::CppFrame), "cpp:frame");
  EXPECT_EQ(types::stored_name(types::TopologyTag::DomainContract), "domain-contract");
  EXPECT_EQ(types::stored_name(types::BehaviorTag::ReturnsNilOnError), "returns-nil-on-error");
  EXPECT_EQ(types::stored_name(types::QualityTag::SyntaxDegraded), "syntax-degraded");
  // The order is that of the enumerators and not of their names: by name "async" would come before
  // "mutates". Reordering the enumerators would therefore change the order of sorted tag lists.
  EXPECT_LT(types::BehaviorTag::Mutates, types::BehaviorTag::Async);
  // A sorted list without duplicates, as the map generator stores it.
  std::vector<types::BehaviorTag> tags = {types::BehaviorTag::Async, types::BehaviorTag::Mutates,
                                          types::BehaviorTag::Async};
  // std::unique drops only neighbouring duplicates, so the sort must come first. Here async,
  // mutates, async becomes mutates, async, async and then mutates, async.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  EXPECT_EQ(to_json(tags), "[\n  \"mutates\",\n  \"async\"\n]");

  // Names must match byte for byte: a capital, a leading space or an underscore in place of the
  // hyphen is refused, and the message repeats the text as given and lists the vocabulary in
  // order. Column 2 is where the element starts, just after the opening bracket.
  struct Case {
    const char* text;
    const char* expected;
  } roles[] = {
      {R"(["model", "build-only", "os-integration"])", "ok"},
      {R"(["Model"])",
       "unknown variant `Model`, expected one of `model`, `controller`, `rendering`, `view`, `dialog`, `config`, "
       "`os-integration`, `utility`, `bootstrap`, `build-only` at line 1 column 2"},
      {R"([" model"])", "unknown variant ` model`, expected one of `model`, `controller`, `rendering`, `view`, "
                        "`dialog`, `config`, `os-integration`, `utility`, `bootstrap`, `build-only` at line 1 column 2"},
      {R"(["build_only"])", "unknown variant `build_only`, expected one of `model`, `controller`, `rendering`, "
                            "`view`, `dialog`, `config`, `os-integration`, `utility`, `bootstrap`, `build-only` at "
                            "line 1 column 2"},
      {R"([1])", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
  };
  for (const auto& c : roles) EXPECT_EQ(read_error<std::vector<types::FileRole>>(c.text), c.expected) << c.text;
  const std::vector<types::SurfaceTag> surfaces = {types::SurfaceTag::CppFrame, types::SurfaceTag::HttpHandler};
  // The view points into a temporary string that lives until the end of this full expression, so
  // writing, reading and comparing have to stay in one statement.
  EXPECT_EQ(from_json<std::vector<types::SurfaceTag>>(std::string_view(to_json(surfaces))).value(), surfaces);
  // The position belongs to the failing element, not to the list: "complex-flow" with its quotes
  // fills columns 2 to 15, the comma is column 16, and the second string starts at 17.
  EXPECT_EQ(read_error<std::vector<types::QualityTag>>(R"(["complex-flow","Complex-flow"])"),
            "unknown variant `Complex-flow`, expected one of `undocumented`, `complex-flow`, `error-boundary`, "
            "`concurrency-heavy`, `syntax-degraded` at line 1 column 17");
}

TEST(FileAnalysisRecord, WrittenFormsAndReadingRules) {
  // A summary that is not set leaves no key at all, so an analysis with none is an empty object.
  // The architecture records behave differently and write null.
  EXPECT_EQ(to_json(types::FileAnalysis{}), "{}");
  types::FileAnalysis a;
  a.calls = types::CallSummary{3, 2, 1, 2.0f / 3.0f};
  a.guards = types::GuardSummary{1};
  // Only the two summaries set above appear, in the record's own key order. The rate is printed
  // with the seven digits that identify the float 2/3; widening it to double before printing would
  // give a longer number and break this text.
  EXPECT_EQ(to_json(a), R"({
  "calls": {
    "total_calls": 3,
    "resolved_calls": 2,
    "unresolved_calls": 1,
    "resolution_rate": 0.6666667
  },
  "guards": {
    "total_sites": 1
  }
})");
  expect_round_trip(full_analysis(), "full analysis");
  expect_round_trip(a, "two summaries");

  // Positions follow the kind of failure. A missing key is reported at the closing brace of the
  // object that lacks it, column 24 in the first case; a repeated key at its second opening quote,
  // column 14. In the eleven-value array ten nulls fill the ten members, so the eleventh, which
  // starts at 1 + 10 * 5 + 1 = 52, is the trailing text.
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"a summary missing a key", R"({"functions":{"total":1}})", "missing field `public` at line 1 column 24"},
      {"an extra key", R"({"future":[1],"guards":{"total_sites":1,"later":2}})", "ok"},
      {"null summaries", R"({"functions":null,"types":null})", "ok"},
      {"array form, a few summaries", R"([null,{"total":1,"public":0}])", "ok"},
      {"array form, eleven values", R"([null,null,null,null,null,null,null,null,null,null,null])",
       "trailing characters at line 1 column 52"},
      {"a string", R"("x")", "invalid type: string \"x\", expected struct FileAnalysis at line 1 column 1"},
      {"a key twice", R"({"docs":null,"docs":null})", "duplicate field `docs` at line 1 column 14"},
      {"a rate of any number", R"({"calls":[1,1,0,1]})", "ok"},
      {"a negative count", R"({"guards":{"total_sites":-1}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 26"},
      {"a flag as a number", R"({"concurrency":[1,0,false,false]})",
       "invalid type: integer `0`, expected a boolean at line 1 column 19"},
      {"kinds of the wrong type", R"({"activation":{"total_sites":1,"kinds":"a"}})",
       "invalid type: string \"a\", expected a sequence at line 1 column 40"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<types::FileAnalysis>(c.text), c.expected) << c.name;

  // One row per summary with its struct name and member count, as the length message words them,
  // including the singular "element" for one member. Adding a member to a summary means changing
  // its count here.
  struct Short {
    const char* key;
    const char* text;
  } shorts[] = {
      {"functions", "struct FunctionSummary with 4 elements"}, {"types", "struct TypeSummary with 2 elements"},
      {"calls", "struct CallSummary with 4 elements"},         {"control_flow", "struct ControlFlowSummary with 2 elements"},
      {"error_handling", "struct ErrorSummary with 4 elements"},
      {"concurrency", "struct ConcurrencySummary with 4 elements"},
      {"docs", "struct DocSummary with 2 elements"},           {"syntax", "struct SyntaxSummary with 2 elements"},
      {"activation", "struct ActivationSummary with 2 elements"},
      {"guards", "struct GuardSummary with 1 element"},
  };
  // Feeds each summary two wrong values: an empty array, which must fail on length because the
  // members inside a summary are required, and a bare number, which must fail on type.
  for (const auto& s : shorts) {
    const std::string text = std::string("{\"") + s.key + "\":[]}";
    // The error sits at the closing bracket. For {"docs":[]} the brace, two quotes, colon and two
    // brackets add six characters to the four of the key, which gives column 10.
    const std::string column = std::to_string(std::string(s.key).size() + 6);
    EXPECT_EQ(read_error<types::FileAnalysis>(text),
              std::string("invalid length 0, expected ") + s.text + " at line 1 column " + column)
        << s.key;
    // Cuts the struct name out of the expected text: "struct " is 7 characters long, so the name
    // runs from index 7 to the next space. For docs that is index 17, a length of 10, and the
    // result is DocSummary.
    EXPECT_NE(read_error<types::FileAnalysis>(std::string("{\"") + s.key + "\":1}").find(
                  std::string("expected struct ") + std::string(s.text).substr(7, std::string(s.text).find(' ', 7) - 7)),
              std::string::npos)
        << s.key;
  }
}

// Both lists are written even when empty, while intra_package appears on an edge only when it is
// true. Edge kinds are stored capitalised here, unlike the lower-case kind string in architecture
// evidence.
TEST(DependencyMapRecord, WrittenForm) {
  types::DependencyMap empty{{{"src/a.rs", 1}, {"src/b.rs", 2}}, {}};
  EXPECT_EQ(to_json(empty), R"({
  "nodes": [
    {
      "path": "src/a.rs",
      "layer": 1
    },
    {
      "path": "src/b.rs",
      "layer": 2
    }
  ],
  "edges": []
})");
  // Two edges that share both ends and differ in kind and flag, so both written shapes of an edge
  // are seen in one map.
  types::DependencyMap m{{}, {{"a.go", "b.go", types::DepKind::Import, false}, {"a.go", "b.go", types::DepKind::Call, true}}};
  const auto tree = ordered_json::parse(to_json(m));
  // ordered_json keeps keys in a sequence and compares them in that sequence, so these checks
  // cover the order of the keys as well as their values.
  EXPECT_EQ(tree["edges"][0], ordered_json::parse(R"({"from":"a.go","to":"b.go","kind":"Import"})"));
  EXPECT_EQ(tree["edges"][1], ordered_json::parse(R"({"from":"a.go","to":"b.go","kind":"Call","intra_package":true})"));
  EXPECT_EQ(tree["edges"][0].size(), 3U);
}

// Passes the whole document first and then its nested records one by one, each with a label, so a
// failure points to the smallest record that does not survive.
TEST(ArchitectureRecords, EveryRecordRoundTripsInBothForms) {
  const types::ArchitectureData d = full_document();
  expect_round_trip(d, "document");
  // The default document covers the other extreme: empty strings, empty lists and absent optional
  // parts.
  expect_round_trip(types::ArchitectureData{}, "empty document");
  expect_round_trip(d.project, "project");
  expect_round_trip(d.freshness, "freshness");
  expect_round_trip(d.freshness.projection, "projection freshness");
  expect_round_trip(d.freshness.authored_documentation, "documentation freshness");
  expect_round_trip(d.coverage, "coverage");
  expect_round_trip(d.intent, "intent");
  expect_round_trip(d.subsystems[0], "subsystem");
  expect_round_trip(d.subsystems[0].files[0], "file");
  expect_round_trip(d.subsystems[0].files[0].symbols[0], "symbol");
  expect_round_trip(*d.subsystems[0].files[0].symbols[0].documentation, "documentation");
  expect_round_trip(d.subsystems[0].dependencies[0], "dependency");
  expect_round_trip(d.subsystems[0].dependencies[0].evidence[0], "evidence");
  expect_round_trip(d.dependency_analysis, "analysis");
  expect_round_trip(d.dependency_analysis.high_fan_in[0], "high fan-in");
  expect_round_trip(d.dependency_analysis.cycles[0], "cycle");
  expect_round_trip(d.dependency_analysis.boundary_violations[0], "violation");
  expect_round_trip(d.dependency_analysis.external_dependencies[0], "external dependency");
  expect_round_trip(d.flows[0], "flow");
  expect_round_trip(d.flows[0].steps[0], "step");
  expect_round_trip(d.flows[0].nodes[1], "node without source");
  expect_round_trip(*d.flows[0].trigger, "claim");
  expect_round_trip(d.intent.entry_points[0], "fact");
  expect_round_trip(anchor(std::nullopt), "anchor without hash");
  // Every key is written every time: null for none, [] for empty.
  const std::string empty = to_json(types::ArchitectureFlow{});
  // The thirteen keys are four strings, six lists, and trigger, result and failure. A new member
  // of the flow changes this count, the count near the end of PartsOfTheDocument and the "13
  // elements" in the length message.
  EXPECT_EQ(ordered_json::parse(empty).size(), 13U);
  EXPECT_NE(empty.find("\"trigger\": null"), std::string::npos);
  EXPECT_NE(empty.find("\"steps\": []"), std::string::npos);
}

TEST(ArchitectureRecords, DocumentReadingRules) {
  const std::string full = to_json(full_document());
  // Returns the full document's text with the named top-level keys erased; full itself stays
  // unchanged, so the cases do not affect each other.
  auto without = [&](std::initializer_list<const char*> keys) {
    return edited(full, [&](ordered_json& t) {
      for (const char* k : keys) t.erase(k);
    });
  };
  // Builds the array form with exactly n values: the first n values of the document in written
  // order, filled up with null when n is larger than the number of members. With n = 10 this is
  // the nine real values and one null, which must be refused as trailing text.
  auto document_array = [&](std::size_t n) {
    auto tree = ordered_json::parse(full);
    ordered_json a = ordered_json::array();
    for (const auto& [k, v] : tree.items()) {
      if (a.size() < n) a.push_back(v);
    }
    while (a.size() < n) a.push_back(nullptr);
    return a.dump();
  };
  // In array form the length in the message is the index of the first required value that is
  // missing. Three values stop at coverage, index 3. Four values include coverage, then intent at
  // index 4 takes its default, and subsystems at index 5 is required, hence "invalid length 5".
  // Eight values read because reference_flows, the last, has a default.
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"without intent and reference flows", without({"intent", "reference_flows"}), "ok"},
      {"without coverage and subsystems", without({"coverage", "subsystems"}), "missing field `coverage`"},
      {"an extra key at every level",
       edited(full,
              [](ordered_json& t) {
                // The unknown keys carry different kinds of value and sit at different depths,
                // down to the anchor of a symbol, so skipping them has to work in each nested
                // record and not just at the top.
                t["later"] = 1;
                t["project"]["later"] = {1};
                t["project"]["purpose"]["later"] = nullptr;
                t["freshness"]["projection"]["later"] = "x";
                t["subsystems"][0]["files"][0]["symbols"][0]["source"]["column"] = 4;
              }),
       "ok"},
      {"another schema still reads", edited(full, [](ordered_json& t) { t["schema"] = "morvex-architecture/2"; }), "ok"},
      {"a count of -1", edited(full, [](ordered_json& t) { t["coverage"]["public_symbols"] = -1; }),
       "invalid value: integer `-1`, expected u64"},
      {"a count of 2.5", edited(full, [](ordered_json& t) { t["coverage"]["public_symbols"] = 2.5; }),
       "invalid type: floating point `2.5`, expected u64"},
      {"a count as a string", edited(full, [](ordered_json& t) { t["coverage"]["public_symbols"] = "2"; }),
       "invalid type: string \"2\", expected u64"},
      {"null for a string", edited(full, [](ordered_json& t) { t["schema"] = nullptr; }),
       "invalid type: null, expected a string"},
      {"array of 8 values", document_array(8), "ok"},
      {"array of 3 values", document_array(3), "invalid length 3, expected struct ArchitectureData with 9 elements"},
      {"array of 4 values", document_array(4), "invalid length 5, expected struct ArchitectureData with 9 elements"},
      {"array of 10 values", document_array(10), "trailing characters"},
      {"a number", "7", "invalid type: integer `7`, expected struct ArchitectureData"},
      {"text after the document", full + "\n\n x", "trailing characters at line"},
  };
  for (const auto& c : cases) {
    const std::string got = read_error<types::ArchitectureData>(c.text);
    // Compares only as much of the message as the case spells out, since positions in the long
    // document text would shift with any change to the fixture. The whole message is still printed
    // on failure.
    EXPECT_EQ(got.substr(0, std::string_view(c.expected).size()), c.expected) << c.name << ": " << got;
  }
  auto partial = from_json<types::ArchitectureData>(std::string_view(without({"intent", "reference_flows"})));
  // The text was a temporary that is gone by now, so the record must hold its own copies of the
  // strings. The ASSERT stops the test before a failed result is dereferenced.
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->intent, types::ArchitectureIntent{});
  EXPECT_TRUE(partial->reference_flows.empty());
  const std::string again = to_json(*partial);
  // Members filled in by default are written out again, so reading and rewriting an older or
  // shorter text completes it: the missing list becomes [] and the missing intent an object whose
  // style is null.
  EXPECT_NE(again.find("\"reference_flows\": []"), std::string::npos);
  EXPECT_NE(again.find("\"intent\": {\n    \"style\": null,"), std::string::npos);
  // Keys in any order read the same record; the written order is the declared one.
  auto reversed = edited(full, [](ordered_json& t) {
    // ordered_json keeps insertion order, so inserting the keys from last to first really reverses
    // the text. A plain nlohmann::json object would sort them by name and the case would lose its
    // point.
    ordered_json r = ordered_json::object();
    std::vector<std::string> keys;
    for (const auto& [k, v] : t.items()) keys.push_back(k);
    std::reverse(keys.begin(), keys.end());
    for (const auto& k : keys) r[k] = t[k];
    t = r;
  });
  // Byte equality with the original shows both that no value was lost and that the order of the
  // input does not leak into the output.
  EXPECT_EQ(to_json(from_json<types::ArchitectureData>(std::string_view(reversed)).value()), full);
}

TEST(ArchitectureRecords, PartsOfTheDocument) {
  struct Case {
    const char* name;
    std::string text;
    // Each case reads a different record type, so the reader is stored behind std::function; that
    // lets all types share one table and one loop.
    std::function<std::string(std::string_view)> read;
    const char* expected;
  };
  // Turns a record type into a reader for it. The argument is used only for its type through
  // decltype, and its value is ignored, so a default-constructed record is enough.
  auto as = [](auto tag) {
    using T = decltype(tag);
    return [](std::string_view text) { return read_error<T>(text); };
  };
  const std::string evidence_text = to_json(evidence("a.rs"));
  const std::string subsystem_text = to_json(full_document().subsystems[0]);
  const std::string file_text = to_json(full_document().subsystems[0].files[0]);
  const std::string analysis_text = to_json(full_document().dependency_analysis);
  // Two kinds of leniency are kept apart. Members with a default may be missing in both forms, so
  // a flow of its first four values reads. Others, such as the hashes and a node's source, may be
  // missing as a key but need a place in an array: an anchor of three values fails, and one with
  // null in fourth place reads. Defaults before a missing value still count, so five analysis
  // values give "invalid length 6".
  const Case cases[] = {
      // Subsystems, files, symbols.
      {"subsystem without non_responsibilities", edited(subsystem_text, [](ordered_json& t) { t.erase("non_responsibilities"); }),
       as(types::ArchitectureSubsystem{}), "ok"},
      {"subsystem array of 3", R"(["core",true,["Core.","authored"]])", as(types::ArchitectureSubsystem{}),
       "invalid length 4, expected struct ArchitectureSubsystem with 8 elements at line 1 column 34"},
      {"file without role and source_hash", edited(file_text, [](ordered_json& t) { t.erase("role"); t.erase("source_hash"); }),
       as(types::ArchitectureFile{}), "ok"},
      {"file without hotspot", edited(file_text, [](ordered_json& t) { t.erase("hotspot"); }),
       as(types::ArchitectureFile{}), "missing field `hotspot` at line 39 column 1"},
      {"file with a layer above 255", edited(file_text, [](ordered_json& t) { t["layer"] = 256; }),
       as(types::ArchitectureFile{}), "invalid value: integer `256`, expected u8 at line 10 column 12"},
      {"file with a role outside the vocabulary", edited(file_text, [](ordered_json& t) { t["role"] = "Utility"; }),
       as(types::ArchitectureFile{}),
       "unknown variant `Utility`, expected one of `model`, `controller`, `rendering`, `view`, `dialog`, `config`, "
       "`os-integration`, `utility`, `bootstrap`, `build-only` at line 11 column 11"},
      {"file array without the optional values", R"(["a.rs","rust"])", as(types::ArchitectureFile{}),
       "invalid length 2, expected struct ArchitectureFile with 9 elements at line 1 column 15"},
      {"symbol of an unknown kind", R"({"name":"x","kind":"function"})", as(types::ArchitectureSymbol{}),
       "unknown variant `function`, expected one of `Function`, `Type`, `Static`, `Constant`, `Trait`, `Interface`, "
       "`Module`, `Macro` at line 1 column 20"},
      {"symbol without signature and documentation",
       R"({"name":"x","kind":"Type","source":["a",1,2,null],"callers":[],"callees":[]})", as(types::ArchitectureSymbol{}),
       "ok"},
      {"documentation of two values", R"(["a","b"])", as(types::ArchitectureDocumentation{}),
       "invalid length 2, expected struct ArchitectureDocumentation with 3 elements at line 1 column 9"},
      // Dependency analysis.
      {"evidence without hashes", R"({"from_file":"a","to_file":"b","kind":"import","provenance":"computed","intra_package":false})",
       as(types::ArchitectureDependencyEvidence{}), "ok"},
      {"evidence without intra_package",
       edited(evidence_text, [](ordered_json& t) { t.erase("intra_package"); }), as(types::ArchitectureDependencyEvidence{}),
       "missing field `intra_package` at line 9 column 1"},
      {"evidence with intra_package 1", edited(evidence_text, [](ordered_json& t) { t["intra_package"] = 1; }),
       as(types::ArchitectureDependencyEvidence{}), "invalid type: integer `1`, expected a boolean at line 8 column 20"},
      {"evidence array of 7, without classification", R"(["a",null,"b",null,"import","computed",false])",
       as(types::ArchitectureDependencyEvidence{}), "ok"},
      {"evidence array without hashes", R"(["a","b","import"])", as(types::ArchitectureDependencyEvidence{}),
       "invalid length 3, expected struct ArchitectureDependencyEvidence with 8 elements at line 1 column 18"},
      {"analysis without the defaulted lists",
       edited(analysis_text, [](ordered_json& t) { t.erase("declared_dependency_rules"); t.erase("excluded_reference_references"); }),
       as(types::ArchitectureDependencyAnalysis{}), "ok"},
      {"analysis without excluded_same_package_references",
       edited(analysis_text, [](ordered_json& t) { t.erase("excluded_same_package_references"); }),
       as(types::ArchitectureDependencyAnalysis{}), "missing field `excluded_same_package_references`"},
      {"analysis array of 8", R"(["computed",3,[],[],[],[],[],[]])", as(types::ArchitectureDependencyAnalysis{}), "ok"},
      {"analysis array of 5", R"(["computed",3,[],[],[]])", as(types::ArchitectureDependencyAnalysis{}),
       "invalid length 6, expected struct ArchitectureDependencyAnalysis with 9 elements at line 1 column 23"},
      {"violation evidence as a string", R"({"from_subsystem":"a","to_subsystem":"b","evidence":"e","provenance":"p"})",
       as(types::ArchitectureBoundaryViolation{}),
       "invalid type: string \"e\", expected struct ArchitectureDependencyEvidence at line 1 column 53"},
      {"violation evidence as a list", R"({"from_subsystem":"a","to_subsystem":"b","evidence":[)" + evidence_text + "]}",
       as(types::ArchitectureBoundaryViolation{}), "invalid type: map, expected a string at line 1 column 54"},
      // Flows.
      {"node without source", R"({"target_kind":"call:exact","target_id":"f","provenance":"computed","confidence":"exact"})",
       as(types::ArchitectureFlowNode{}), "ok"},
      {"node array of 4", R"(["call:exact","f","computed","exact"])", as(types::ArchitectureFlowNode{}),
       "invalid type: string \"computed\", expected struct ArchitectureSourceAnchor at line 1 column 19"},
      {"node array of 4, source null", R"(["call:exact","f",null,"computed"])", as(types::ArchitectureFlowNode{}),
       "invalid length 4, expected struct ArchitectureFlowNode with 5 elements at line 1 column 34"},
      {"flow of its four required keys", R"({"id":"f","label":"l","provenance":"computed","confidence":"exact"})",
       as(types::ArchitectureFlow{}), "ok"},
      {"flow array of 4", R"(["f","l","computed","exact"])", as(types::ArchitectureFlow{}), "ok"},
      {"flow array of 3", R"(["f","l","computed"])", as(types::ArchitectureFlow{}),
       "invalid length 3, expected struct ArchitectureFlow with 13 elements at line 1 column 20"},
      {"flow with null steps", R"({"id":"f","label":"l","provenance":"p","confidence":"exact","steps":null})",
       as(types::ArchitectureFlow{}), "invalid type: null, expected a sequence at line 1 column 69"},
      {"step without fact", R"({"subsystem":"core"})", as(types::ArchitectureFlowStep{}),
       "missing field `fact` at line 1 column 20"},
      // Claims, facts, intent.
      {"claim with an extra key", R"({"text":"t","provenance":"p","x":[]})", as(types::ArchitectureClaim{}), "ok"},
      {"claim of two values", R"(["t","p"])", as(types::ArchitectureClaim{}), "ok"},
      {"claim of one value", R"(["t"])", as(types::ArchitectureClaim{}),
       "invalid length 1, expected struct ArchitectureClaim with 2 elements at line 1 column 5"},
      {"claim without provenance", R"({"text":"t"})", as(types::ArchitectureClaim{}),
       "missing field `provenance` at line 1 column 12"},
      {"claim text twice", R"({"text":"t","text":"u"})", as(types::ArchitectureClaim{}),
       "duplicate field `text` at line 1 column 13"},
      {"fact without source", R"({"claim":["t","p"]})", as(types::ArchitectureFact{}),
       "missing field `source` at line 1 column 19"},
      {"fact of one value", R"([["t","p"]])", as(types::ArchitectureFact{}),
       "invalid length 1, expected struct ArchitectureFact with 2 elements at line 1 column 11"},
      {"empty intent", "{}", as(types::ArchitectureIntent{}), "ok"},
      {"intent with null entry points", R"({"entry_points":null})", as(types::ArchitectureIntent{}),
       "invalid type: null, expected a sequence at line 1 column 17"},
      {"intent with null style", R"({"style":null})", as(types::ArchitectureIntent{}), "ok"},
      {"intent as a short array", R"([null,[]])", as(types::ArchitectureIntent{}), "ok"},
      {"intent as a string", R"("x")", as(types::ArchitectureIntent{}),
       "invalid type: string \"x\", expected struct ArchitectureIntent at line 1 column 1"},
      // Source anchors.
      {"anchor without source_hash", R"({"file":"a","start_line":1,"end_line":2})", as(types::ArchitectureSourceAnchor{}), "ok"},
      {"anchor without end_line", R"({"file":"a","start_line":1})", as(types::ArchitectureSourceAnchor{}),
       "missing field `end_line` at line 1 column 27"},
      {"anchor of three values", R"(["a",1,2])", as(types::ArchitectureSourceAnchor{}),
       "invalid length 3, expected struct ArchitectureSourceAnchor with 4 elements at line 1 column 9"},
      {"anchor of four values", R"(["a",1,2,null])", as(types::ArchitectureSourceAnchor{}), "ok"},
      {"anchor of five values", R"(["a",1,2,null,5])", as(types::ArchitectureSourceAnchor{}),
       "trailing characters at line 1 column 15"},
      {"anchor lines past 32 bits", R"(["a",4294967296,2,null])", as(types::ArchitectureSourceAnchor{}),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 6"},
      {"anchor file as a number", R"({"file":1,"start_line":1,"end_line":1})", as(types::ArchitectureSourceAnchor{}),
       "invalid type: integer `1`, expected a string at line 1 column 9"},
  };
  for (const auto& c : cases) {
    const std::string got = c.read(c.text);
    // A prefix match again, which lets cases such as the missing excluded_same_package_references
    // leave out the position.
    EXPECT_EQ(got.substr(0, std::string_view(c.expected).size()), c.expected) << c.name << ": " << got;
  }
  // Defaults read as the Parts name them, and come back written in full.
  auto intent = from_json<types::ArchitectureIntent>(std::string_view("{}"));
  // The result is dereferenced below, so the test has to stop here if reading failed.
  ASSERT_TRUE(intent.ok());
  EXPECT_EQ(*intent, types::ArchitectureIntent{});
  EXPECT_EQ(to_json(*intent), R"({
  "style": null,
  "entry_points": [],
  "persistence_boundaries": [],
  "external_interfaces": [],
  "invariants": [],
  "non_responsibilities": [],
  "gaps": []
})");
  auto ev = from_json<types::ArchitectureDependencyEvidence>(
      std::string_view(R"({"from_file":"a","to_file":"b","kind":"import","provenance":"computed","intra_package":false})"));
  ASSERT_TRUE(ev.ok());
  // The two missing members fall back differently: the hash to no value, the classification to an
  // empty string. On writing, the missing hash becomes an explicit null.
  EXPECT_EQ(ev->from_source_hash, std::nullopt);
  EXPECT_EQ(ev->classification, "");
  EXPECT_NE(to_json(*ev).find("\"from_source_hash\": null"), std::string::npos);
  auto flow = from_json<types::ArchitectureFlow>(std::string_view(R"(["f","l","computed","exact"])"));
  ASSERT_TRUE(flow.ok());
  // Four values came in and all thirteen keys go out, so the short array form is accepted on input
  // but is not what to_json produces.
  EXPECT_EQ(ordered_json::parse(to_json(*flow)).size(), 13U);
  EXPECT_EQ(from_json<types::ArchitectureSourceAnchor>(std::string_view(R"(["a",1,2,null])")).value(),
            (types::ArchitectureSourceAnchor{"a", 1, 2, std::nullopt}));
  // An end line below the start line is kept as stored.
  expect_round_trip(types::ArchitectureSourceAnchor{"a", 9, 3, std::nullopt}, "reversed anchor");
  // Provenance is free text, kept unchanged.
  expect_round_trip(types::ArchitectureClaim{"t", "hand-made ✓"}, "free provenance");
}

// Evidence compares member by member in declaration order, and the first difference decides.
// Sorted evidence lists depend on this, so moving a member in the struct would reorder them.
TEST(ArchitectureRecords, EvidenceOrder) {
  using Ev = types::ArchitectureDependencyEvidence;
  const Ev base = evidence("src/a.rs");
  // Copies base and applies the edit to the copy, so each case differs from base only in the
  // members it names and base stays fit for the comparisons after the loop.
  auto with = [&](auto edit) {
    Ev e = base;
    edit(e);
    return e;
  };
  // Strings compare by unsigned byte: "S" (0x53) comes before "s" (0x73), "." (0x2E) before "/"
  // (0x2F), and 0xC3 after every ASCII letter. An empty optional comes before any value, and false
  // before true. In the to_file case the hashes "a" and "b" decide, although to_file alone, "z"
  // against "a", would give the opposite order.
  struct Case {
    const char* name;
    Ev first;
    Ev second;
  } cases[] = {
      {"no hash before a hash", with([](Ev& e) { e.from_source_hash.reset(); }), base},
      {"false before true", base, with([](Ev& e) { e.intra_package = true; })},
      {"by classification", with([](Ev& e) { e.classification = "a"; }), with([](Ev& e) { e.classification = "b"; })},
      {"capitals first", with([](Ev& e) { e.from_file = "Src/a.rs"; }), base},
      {"a prefix first", with([](Ev& e) { e.from_file = "src/a"; }), base},
      {"a full stop before a slash", with([](Ev& e) { e.from_file = "src.a"; }), with([](Ev& e) { e.from_file = "src/a"; })},
      {"to_file after from hashes", with([](Ev& e) { e.from_source_hash = "a"; e.to_file = "z"; }),
       with([](Ev& e) { e.from_source_hash = "b"; e.to_file = "a"; })},
      {"bytes above ASCII last", base, with([](Ev& e) { e.from_file = "src/\xc3\xa9"; })},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.first, c.second) << c.name;
    // Checks the mirrored comparison too, so an order that held in one direction only would be
    // caught.
    EXPECT_GT(c.second, c.first) << c.name;
  }
  // The comparison with std::strong_ordering::equal needs equal values to be reported as equal,
  // not merely as equivalent under a weaker order.
  EXPECT_EQ(base <=> Ev(base), std::strong_ordering::equal);
  // Starts from the reverse of the expected order. The entries are taken from the table by index,
  // 0 for the missing hash and 1 for the true flag, so new cases should go after those two.
  std::vector<Ev> list = {cases[1].second, cases[0].first, base};
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<Ev>{cases[0].first, base, cases[1].second}));
}
