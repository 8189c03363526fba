/*
 * Pins the JSON form of the index records: the text to_json writes, the messages reading gives on
 * bad input, and which keys may be missing, null, repeated or unknown. Builder functions supply
 * filled records; the tests write them to text, change something in a JSON tree, and read the
 * result through read_error, which gives "ok" on success. Key order matters, because records can
 * also be read from arrays by position and because messages carry line and column. One test is
 * about lookup instead, matching a typed path against file entries.
 */
#include "morvex/src/index.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "morvex/src/record_checks.hpp"

namespace idx = morvex::index;
namespace types = morvex::types;
using base::json::codec::from_json;
using base::json::codec::to_json;
using morvex_test::edited;
using morvex_test::expect_round_trip;
using morvex_test::read_error;
using nlohmann::ordered_json;
using tarnwick::file_context::FileContextKind;

namespace {

// The hashes are listed out of order, while the written form has them sorted by byte: `Z` (0x5A)
// comes before `a` (0x61), and src/a.rs before src/a/b.rs because `.` (0x2E) is below `/` (0x2F).
// flat_repo_note stays unset so that its key is left out. ReadingRules counts lines in this
// record's text, so adding a list element here shifts the positions expected there.
idx::ProjectIndex sample_project() {
  idx::ProjectIndex p;
  p.name = "demo";
  p.one_liner = "A demo.";
  p.language_primary = "rust";
  p.languages = {"rust"};
  p.total_files = 2;
  // The largest unsigned 64-bit value: passing through a signed integer or a double would change
  // it.
  p.total_lines = 18446744073709551615ULL;
  p.subsystems = {"core"};
  p.entry_points = {"src/main.rs"};
  p.generated_at = "2024-05-01T09:30:00Z";
  p.tarnwick_version = "0.1.0";
  p.file_hashes = {{"src/a/b.rs", "binary"}, {"src/a.rs", "unreadable"}, {"Z.rs", "e3b0"}, {"a.rs", "00"}};
  p.generated_at_commit = "abc";
  return p;
}

}  // namespace

TEST(ProjectIndexRecord, WrittenFormAndRoundTrip) {
  idx::ProjectIndex p = sample_project();
  EXPECT_EQ(to_json(p), R"({
  "name": "demo",
  "one_liner": "A demo.",
  "language_primary": "rust",
  "languages": [
    "rust"
  ],
  "total_files": 2,
  "total_lines": 18446744073709551615,
  "subsystems": [
    "core"
  ],
  "entry_points": [
    "src/main.rs"
  ],
  "generated_at": "2024-05-01T09:30:00Z",
  "tarnwick_version": "0.1.0",
  "file_hashes": {
    "Z.rs": "e3b0",
    "a.rs": "00",
    "src/a.rs": "unreadable",
    "src/a/b.rs": "binary"
  },
  "generated_at_commit": "abc"
})");
  expect_round_trip(p, "without note");
  p.flat_repo_note = "grouped by top-level directory";
  p.file_hashes.clear();
  const std::string text = to_json(p);
  // The search string spans a line break, so it checks that the note comes directly before
  // file_hashes and that an empty map is written as {} on one line.
  EXPECT_NE(text.find("\"flat_repo_note\": \"grouped by top-level directory\",\n  \"file_hashes\": {},"),
            std::string::npos)
      << text;
  expect_round_trip(p, "with note, empty hashes");
}

TEST(ProjectIndexRecord, ReadingRules) {
  const std::string full = to_json(sample_project());
  // Erasing an absent key does nothing, which the "no note" case relies on. The ordered tree keeps
  // the remaining keys in place; nlohmann's default tree would sort them and move the expected
  // lines.
  auto without = [&](const std::string& key) {
    auto tree = nlohmann::ordered_json::parse(full);
    tree.erase(key);
    return tree.dump(2);
  };
  auto with = [&](const std::string& key, const nlohmann::ordered_json& value) {
    auto tree = nlohmann::ordered_json::parse(full);
    tree[key] = value;
    return tree.dump(2);
  };
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"no note", without("flat_repo_note"), "ok"},
      {"null note", with("flat_repo_note", nullptr), "ok"},
      {"an extra key of a later version", with("future", {{"x", {1, 2}}}), "ok"},
      {"no file_hashes", without("file_hashes"), "missing field `file_hashes` at line 19 column 1"},
      {"no generated_at_commit", without("generated_at_commit"),
       "missing field `generated_at_commit` at line 24 column 1"},
      {"total_files past 32 bits", with("total_files", 4294967296ULL),
       "invalid value: integer `4294967296`, expected u32 at line 8 column 18"},
      {"negative total_lines", with("total_lines", -1),
       "invalid value: integer `-1`, expected u64 at line 9 column 18"},
      {"a list of the wrong type", with("languages", "rust"),
       "invalid type: string \"rust\", expected a sequence at line 5 column 16"},
      {"a number as a fingerprint", with("file_hashes", {{"a.rs", 1}}),
       "invalid type: integer `1`, expected a string at line 19 column 13"},
      {"a key twice", "{\"name\":\"a\",\"name\":\"b\"}", "duplicate field `name` at line 1 column 13"},
      {"the top level as a string", "\"demo\"", "invalid type: string \"demo\", expected struct ProjectIndex at line 1 column 1"},
      {"an array of 12 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{}])",
       "invalid length 12, expected struct ProjectIndex with 14 elements at line 1 column 45"},
      // The left-out files came later: an index without them still reads.
      {"an array of 13 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{},"c"])", "ok"},
      {"an array of 14 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{},"c",{"a.go":"binary"}])", "ok"},
      {"an array of 14 values, the last no map", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{},"c",1])",
       "invalid type: integer `1`, expected a map at line 1 column 50"},
      {"an array of 15 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{},"c",{},1])",
       "trailing characters at line 1 column 53"},
      {"empty file", "", "EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<idx::ProjectIndex>(c.text), c.expected) << c.name;
  auto note = from_json<idx::ProjectIndex>(std::string_view(with("flat_repo_note", nullptr)));
  ASSERT_TRUE(note.ok());
  EXPECT_EQ(note->flat_repo_note, std::nullopt);
  auto big = from_json<idx::ProjectIndex>(std::string_view(with("total_lines", 18446744073709551615ULL)));
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->total_lines, 18446744073709551615ULL);
}

namespace {

// Gives all 17 elements a value, so the written text carries the optional keys too and a case can
// erase or replace any of them.
idx::FileEntry full_file_entry() {
  idx::FileEntry e;
  e.path = "src/main.rs";
  e.layer = 3;
  e.file_kind = FileContextKind::Script;
  e.subsystem = "core";
  e.description = "The entry point.";
  e.exports = {"main"};
  e.role = types::FileRole::Bootstrap;
  e.surface_tags = {types::SurfaceTag::Filesystem, types::SurfaceTag::CppFrame};
  e.quality_tags = {types::QualityTag::ComplexFlow};
  e.hotspot = true;
  e.description_authored = true;
  e.weighted_fan_in = 4;
  e.fan_in = 3;
  e.risk_score = 0.25f;
  e.evidence_lines = {"panic `unwrap` (L3)"};
  e.semantic_summary = "Starts things.";
  // The analysis must hold a value before the arrow below reaches into it. The case with a bad
  // summary later replaces guards in the written tree.
  e.analysis = types::FileAnalysis{};
  e.analysis->guards = types::GuardSummary{2};
  return e;
}

// Signature, members and trait_impl must stay set: the writer leaves those keys out otherwise, and
// SymbolRules takes this record's written values by position. With one of them unset there would
// be 15 keys, and its 16-value case would no longer hold a full array.
idx::SymbolEntry full_symbol() {
  idx::SymbolEntry s;
  s.stable_id = "type::Shape@12";
  s.name = "Shape";
  s.kind = idx::SymbolKind::Type;
  s.file = "src/shape.rs";
  s.start_line = 12;
  s.end_line = 20;
  s.visibility = idx::SymbolVisibility::Public;
  s.cognitive_complexity = 0;
  s.callers = {"fn::main@1"};
  s.callees = {"fn::area@30", "fn::new@40"};
  s.doc_comment = "A shape.";
  s.signature = "fn x()";
  // One member has neither optional value and the other has both, so both written shapes occur;
  // the last check in SymbolRules looks for the short one.
  s.members = {{"A", idx::MemberKind::Variant, std::nullopt, std::nullopt},
               {"B", idx::MemberKind::Variant, "(u32, String)", "kept"}};
  s.has_guard_coverage = true;
  s.panic_sites = 1;
  s.trait_impl = true;
  return s;
}

std::string symbols_text(const std::string& element) { return "[" + element + "]"; }

}  // namespace

// Filled records are paired with default or sparse ones so that optional fields are tried both
// present and absent. A round trip alone cannot catch a key renamed in writer and reader together;
// the literal texts in the other tests do that.
TEST(IndexRecords, EveryRecordRoundTripsInBothForms) {
  expect_round_trip(sample_project(), "project");
  expect_round_trip(full_file_entry(), "file entry");
  expect_round_trip(idx::FileEntry{}, "empty file entry");
  expect_round_trip(idx::SubsystemIndex{"core", "Dense dependency cluster with 2 files.", {"a.rs", "b.rs"}, {"run"},
                                        {"a.rs"}, 0.5, 7},
                    "subsystem");
  expect_round_trip(idx::EdgeRecord{"a.go", "b.go", idx::EdgeKind::Call, std::string(idx::kIntraPackageAnnotation)}, "edge");
  expect_round_trip(idx::QualityEntry{"a.rs", 0.4f, 0.1f, 0.2f, 0.3f, 2, 45, 1.0f}, "quality");
  expect_round_trip(idx::QualityEntry{"a.rs", 0.4f, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0.5f}, "plain quality");
  const idx::StyleExcerpt excerpt{"src/a.py", "python", "general-idioms", {"import os", ""}, {{"naming", "snake"}}};
  expect_round_trip(excerpt, "style excerpt");
  expect_round_trip(idx::StyleIndex{"2024-05-01T09:30:00Z", {excerpt}}, "style index");
  const idx::DocConceptEntry doc{"docs/a.md", {"Intro", "Usage"}, {{"index", 2}, {"Zeta", 1}}, 3};
  expect_round_trip(doc, "doc concept entry");
  expect_round_trip(idx::DocConceptIndex{"1970-01-01T00:00:00Z", {doc}}, "doc concept index");
  expect_round_trip(full_symbol(), "symbol");
  expect_round_trip(idx::SymbolEntry{}, "empty symbol");
  expect_round_trip(full_symbol().members[1], "member");
  expect_round_trip(std::vector<idx::SymbolEntry>{full_symbol(), idx::SymbolEntry{}}, "symbol list");
  EXPECT_EQ(to_json(std::vector<idx::SymbolEntry>{}), "[]");
}

// Unset optional values and empty tag or evidence lists are left out of the text, while exports,
// both flags and the plain numbers are written even at their defaults. Reading is looser:
// description_authored may be missing, though hotspot may not. The array of four values fails at
// length 4 because description, the fifth element, is required. The array of 14 passes because the
// last three, evidence_lines, semantic_summary and analysis, may be left out.
TEST(IndexRecords, FileEntryRules) {
  idx::FileEntry e;
  e.path = "a.rs";
  e.description = "d";
  EXPECT_EQ(to_json(e), R"({
  "path": "a.rs",
  "layer": 0,
  "file_kind": "production",
  "description": "d",
  "exports": [],
  "hotspot": false,
  "description_authored": false,
  "fan_in": 0,
  "risk_score": 0.0
})");
  const std::string full = to_json(full_file_entry());
  auto without = [&](std::initializer_list<const char*> keys) {
    return edited(full, [&](ordered_json& t) {
      for (const char* k : keys) t.erase(k);
    });
  };
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"without the defaulted keys", without({"surface_tags", "quality_tags", "evidence_lines", "description_authored",
                                              "weighted_fan_in", "subsystem", "role", "semantic_summary", "analysis"}),
       "ok"},
      {"null optional values", edited(full, [](ordered_json& t) {
         t["weighted_fan_in"] = nullptr;
         t["analysis"] = nullptr;
         t["role"] = nullptr;
       }), "ok"},
      {"without hotspot", without({"hotspot"}), "missing field `hotspot`"},
      {"an unknown kind", edited(full, [](ordered_json& t) { t["file_kind"] = "Production"; }),
       "unknown variant `Production`, expected one of `production`, `test`, `fixture`, `generated`, `vendor`, "
       "`example`, `benchmark`, `script`"},
      {"an extra key", edited(full, [](ordered_json& t) { t["later"] = {{"a", 1}}; }), "ok"},
      {"a key twice", R"({"path":"a","path":"b"})", "duplicate field `path` at line 1 column 13"},
      {"a number", "1", "invalid type: integer `1`, expected struct FileEntry at line 1 column 1"},
      {"array of four values", R"(["a.rs",0,"test","core"])",
       "invalid length 4, expected struct FileEntry with 17 elements at line 1 column 24"},
      {"array of the required values", R"(["a.rs",0,"test",null,"d",[],null,[],[],false,false,null,0,0])", "ok"},
      {"a null list", edited(full, [](ordered_json& t) { t["exports"] = nullptr; }),
       "invalid type: null, expected a sequence"},
      {"a bad summary fails the whole file", edited(full, [](ordered_json& t) { t["analysis"]["guards"] = {{"x", 1}}; }),
       "missing field `total_sites`"},
  };
  for (const auto& c : cases) {
    const std::string got = read_error<idx::FileEntry>(c.text);
    // Compares only as much of the message as the case spells out. An expected string that stops
    // before the position matches wherever the error is found, and one that includes a position
    // still checks it.
    EXPECT_EQ(got.substr(0, std::string_view(c.expected).size()), c.expected) << c.name << ": " << got;
  }
  // The full entry holds other values for these five keys, such as true for description_authored
  // and 4 for weighted_fan_in, so what is read here can come only from the defaults.
  auto read = from_json<idx::FileEntry>(std::string_view(without({"surface_tags", "quality_tags", "evidence_lines",
                                                                  "description_authored", "weighted_fan_in"})));
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read->surface_tags.empty());
  EXPECT_TRUE(read->quality_tags.empty());
  EXPECT_TRUE(read->evidence_lines.empty());
  EXPECT_FALSE(read->description_authored);
  EXPECT_EQ(read->weighted_fan_in, std::nullopt);
  // One bad element fails the whole list.
  EXPECT_EQ(read_error<std::vector<idx::FileEntry>>("[" + full + ",{\"path\":1}]").substr(0, 40),
            "invalid type: integer `1`, expected a st");
}

// Letter case and slash direction do not matter. A match of the whole path beats a match of its
// end, and the first such entry is taken: src/Main.rs picks src/MAIN.rs at index 1 over
// x/src/main.rs at 0 and src/main.rs at 2. Otherwise the query must match the end of exactly one
// path, starting after a slash: main.rs finds src/main.rs, ain.rs does not, and two candidates
// give null.
TEST(IndexRecords, ResolvingATypedPath) {
  auto entries = [](std::initializer_list<const char*> paths) {
    std::vector<idx::FileEntry> out;
    for (const char* p : paths) {
      idx::FileEntry e;
      e.path = p;
      out.push_back(e);
    }
    return out;
  };
  // A leading slash is kept, so /src/main.rs does not equal src/main.rs but does match the end of
  // lib/a/src/main.rs. An empty query follows the same rules: it equals an empty path and matches
  // what follows the slash in dir/, yet finds nothing in src/main.rs.
  struct Case {
    const char* query;
    std::vector<idx::FileEntry> list;
    int expected;  // index into the list, or -1
  } cases[] = {
      {"SRC\\Main.rs", entries({"src/main.rs"}), 0},
      {"main.rs", entries({"src/main.rs"}), 0},
      {"main.rs", entries({"src/main.rs", "tests/main.rs"}), -1},
      {"ain.rs", entries({"src/main.rs"}), -1},
      {"/src/main.rs", entries({"src/main.rs"}), -1},
      {"/src/main.rs", entries({"lib/a/src/main.rs"}), 0},
      {"src/Main.rs", entries({"x/src/main.rs", "src/MAIN.rs", "src/main.rs"}), 1},
      {"", entries({"src/main.rs"}), -1},
      {"", entries({"src/main.rs", "dir/"}), 1},
      {"", entries({"src/main.rs", ""}), 1},
      {"main.rs", entries({}), -1},
  };
  for (const auto& c : cases) {
    const idx::FileEntry* found = idx::resolve_file_entry(c.query, c.list);
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr) << c.query;
    } else {
      // Compares addresses, not contents: the result must point into the list passed in, so it is
      // valid only as long as that list is.
      EXPECT_EQ(found, &c.list[static_cast<std::size_t>(c.expected)]) << c.query;
    }
    // The prepared lookup gives the same entry.
    EXPECT_EQ(idx::resolve_file_entry(c.query, c.list, idx::make_file_entry_lookup(c.list)), found) << c.query;
  }
}

// All seven keys are required on reading, so the writer puts them out even for empty lists and
// zeros. The array form has no optional tail either: six values fail at the inner closing bracket,
// column 23.
TEST(IndexRecords, SubsystemRules) {
  const std::string full = to_json(idx::SubsystemIndex{"core", "p", {"a.rs"}, {}, {}, 0.0, 0});
  EXPECT_EQ(full, R"({
  "name": "core",
  "purpose": "p",
  "files": [
    "a.rs"
  ],
  "interface_symbols": [],
  "hotspot_files": [],
  "internal_edge_density": 0.0,
  "external_callers": 0
})");
  for (const char* key : {"name", "purpose", "files", "interface_symbols", "hotspot_files", "internal_edge_density",
                          "external_callers"}) {
    const std::string got = read_error<idx::SubsystemIndex>(edited(full, [&](ordered_json& t) { t.erase(key); }));
    // Drops the position from the message, since it depends on which key was erased.
    EXPECT_EQ(got.substr(0, got.find(" at ")), std::string("missing field `") + key + "`");
  }
  EXPECT_EQ(read_error<idx::SubsystemIndex>(edited(full, [](ordered_json& t) { t["x"] = 1; })), "ok");
  EXPECT_EQ(read_error<std::vector<idx::SubsystemIndex>>(R"([["a","p",[],[],[],0.5]])"),
            "invalid length 6, expected struct SubsystemIndex with 7 elements at line 1 column 23");
  EXPECT_EQ(read_error<std::vector<idx::SubsystemIndex>>(R"([true])"),
            "invalid type: boolean `true`, expected struct SubsystemIndex at line 1 column 2");
  EXPECT_EQ(to_json(std::vector<idx::SubsystemIndex>{}), "[]");
  EXPECT_TRUE(from_json<std::vector<idx::SubsystemIndex>>(std::string_view("[]"))->empty());
}

// Two older keys are read as other names for current ones: hotspot_score for quality_score, and
// fan_in for import_fan_in. Both names fill the same field, so giving both is a duplicate,
// reported where the second key starts but under the current name. With quality_score followed by
// hotspot_score, the message names quality_score at column 34, where hotspot_score begins.
TEST(IndexRecords, EdgeAndQualityRules) {
  EXPECT_EQ(to_json(idx::EdgeRecord{"a", "b", idx::EdgeKind::Trait, std::nullopt}), R"({
  "from": "a",
  "to": "b",
  "kind": "trait"
})");
  struct Case {
    const char* name;
    std::string text;
    std::function<std::string(std::string_view)> read;
    const char* expected;
  };
  // Both readers take a list, so the columns expected below count the list's opening bracket as
  // well as the record's own.
  auto edges = [](std::string_view t) { return read_error<std::vector<idx::EdgeRecord>>(t); };
  auto quality = [](std::string_view t) { return read_error<std::vector<idx::QualityEntry>>(t); };
  const Case cases[] = {
      {"null annotation", R"([{"from":"a","to":"b","kind":"import","annotation":null}])", edges, "ok"},
      {"capitalised kind", R"([{"from":"a","to":"b","kind":"Import"}])", edges,
       "unknown variant `Import`, expected one of `import`, `call`, `trait` at line 1 column 30"},
      {"edge of three values", R"([["a","b","call"]])", edges, "ok"},
      {"edge of two values", R"([["a","b"]])", edges,
       "invalid length 2, expected struct EdgeRecord with 4 elements at line 1 column 10"},
      {"edge as a string", R"(["a"])", edges, "invalid type: string \"a\", expected struct EdgeRecord at line 1 column 2"},
      {"older keys", R"([{"file":"a","hotspot_score":0.5,"fan_in":2,"cognitive_complexity_max":1,"doc_coverage":1}])",
       quality, "ok"},
      {"fan_in and import_fan_in", R"([{"file":"a","quality_score":0.5,"fan_in":2,"import_fan_in":2}])", quality,
       "duplicate field `import_fan_in` at line 1 column 45"},
      {"hotspot_score after quality_score", R"([{"file":"a","quality_score":0.5,"hotspot_score":0.5}])", quality,
       "duplicate field `quality_score` at line 1 column 34"},
      {"without doc_coverage", R"([{"file":"a","quality_score":0.5,"import_fan_in":2,"cognitive_complexity_max":1}])",
       quality, "missing field `doc_coverage` at line 1 column 80"},
      {"quality of five values", R"([["a",0.5,null,null,null]])", quality,
       "invalid length 5, expected struct QualityEntry with 8 elements at line 1 column 25"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.name;
  auto old = from_json<std::vector<idx::QualityEntry>>(std::string_view(
      R"([{"file":"a","hotspot_score":0.5,"fan_in":2,"cognitive_complexity_max":1,"doc_coverage":1}])"));
  ASSERT_TRUE(old.ok());
  // The three optional values missing from the old text read as unset, and the integer 1 is
  // accepted for doc_coverage, which is written again as 1.0.
  EXPECT_EQ(old->at(0), (idx::QualityEntry{"a", 0.5f, std::nullopt, std::nullopt, std::nullopt, 2, 1, 1.0f}));
  // Written under the current keys.
  EXPECT_EQ(to_json(old->at(0)), R"({
  "file": "a",
  "quality_score": 0.5,
  "import_fan_in": 2,
  "cognitive_complexity_max": 1,
  "doc_coverage": 1.0
})");
}

// A record's own field given twice is an error, but conventions and term_freq are maps, where a
// repeated key is accepted. A bare [] is not an empty index: it is taken as the array form of
// StyleIndex with no values, hence length 0 where 2 are expected.
TEST(IndexRecords, StyleAndDocConceptRules) {
  struct Case {
    const char* name;
    std::string text;
    std::function<std::string(std::string_view)> read;
    const char* expected;
  };
  auto style = [](std::string_view t) { return read_error<idx::StyleIndex>(t); };
  auto docs = [](std::string_view t) { return read_error<idx::DocConceptIndex>(t); };
  const Case cases[] = {
      {"excerpt without conventions",
       R"({"generated_at":"t","entries":[{"file":"a","language":"go","idiom_category":"general-idioms","excerpts":[]}]})",
       style, "ok"},
      {"conventions repeated", R"({"generated_at":"t","entries":[["a","go","g",[],{"k":"1","k":"2"}]]})", style, "ok"},
      {"without entries", R"({"generated_at":"t"})", style, "missing field `entries` at line 1 column 20"},
      {"empty entries", R"({"generated_at":"t","entries":[]})", style, "ok"},
      {"index of one value", R"(["t"])", style, "invalid length 1, expected struct StyleIndex with 2 elements at line 1 column 5"},
      {"excerpt of three values", R"(["t",[["a","go","g"]]])", style,
       "invalid length 3, expected struct StyleExcerpt with 5 elements at line 1 column 20"},
      {"excerpt as a number", R"(["t",[1]])", style, "invalid type: integer `1`, expected struct StyleExcerpt at line 1 column 7"},
      {"index as a list of entries", R"([])", style, "invalid length 0, expected struct StyleIndex with 2 elements at line 1 column 2"},
      {"term counts repeated", R"({"generated_at":"t","entries":[{"path":"a","headings":[],"term_freq":{"x":1,"x":2},"length":2}]})",
       docs, "ok"},
      {"entry without length", R"({"generated_at":"t","entries":[{"path":"a","headings":[],"term_freq":{}}]})", docs,
       "missing field `length` at line 1 column 72"},
      {"a negative count", R"({"generated_at":"t","entries":[["a",[],{"x":-1},1]]})", docs,
       "invalid value: integer `-1`, expected u32 at line 1 column 45"},
      {"entry of three values", R"(["t",[["a",[],{}]]])", docs,
       "invalid length 3, expected struct DocConceptEntry with 4 elements at line 1 column 17"},
      {"index as a string", R"("t")", docs, "invalid type: string \"t\", expected struct DocConceptIndex at line 1 column 1"},
      {"trailing text", R"({"generated_at":"t","entries":[]}])", docs, "trailing characters at line 1 column 34"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.name;
  auto repeated = from_json<idx::StyleIndex>(
      std::string_view(R"({"generated_at":"t","entries":[["a","go","g",[],{"k":"1","k":"2"}]]})"));
  ASSERT_TRUE(repeated.ok());
  // The last value wins: k is given as 1 and then as 2, and 2 remains.
  EXPECT_EQ(repeated->entries[0].conventions, (std::map<std::string, std::string>{{"k", "2"}}));
  // An empty conventions object is left out; term counts come out in byte order.
  EXPECT_EQ(to_json(idx::StyleExcerpt{"a", "go", "g", {}, {}}), R"({
  "file": "a",
  "language": "go",
  "idiom_category": "g",
  "excerpts": []
})");
  // `B` is 0x42 and `b` is 0x62, so B is written first though it is given second.
  EXPECT_EQ(to_json(idx::DocConceptEntry{"a", {}, {{"b", 1}, {"B", 2}}, 3}), R"({
  "path": "a",
  "headings": [],
  "term_freq": {
    "B": 2,
    "b": 1
  },
  "length": 3
})");
}

// An unset doc_comment is written as null, whereas an unset signature, empty members and a false
// trait_impl are left out, so the plain symbol has 13 of the 16 keys. Missing and null differ on
// reading: signature accepts null, but members and trait_impl refuse it although they may be
// missing. Symbol kinds and visibilities are capitalised in the text and member kinds are
// lower-case; neither accepts the other style.
TEST(IndexRecords, SymbolRules) {
  idx::SymbolEntry plain;
  plain.stable_id = "fn::main@1";
  plain.name = "main";
  plain.file = "src/main.rs";
  plain.start_line = 1;
  plain.end_line = 3;
  EXPECT_EQ(to_json(std::vector<idx::SymbolEntry>{plain}), R"([
  {
    "stable_id": "fn::main@1",
    "name": "main",
    "kind": "Function",
    "file": "src/main.rs",
    "start_line": 1,
    "end_line": 3,
    "visibility": "Private",
    "cognitive_complexity": 0,
    "callers": [],
    "callees": [],
    "doc_comment": null,
    "has_guard_coverage": false,
    "panic_sites": 0
  }
])");
  const std::string one = to_json(plain);
  // The plain symbol has no signature, members or trait_impl key, so for those this adds a key at
  // the end instead of replacing one. The null signature case shows that such a late key is still
  // read.
  auto with = [&](const char* key, const ordered_json& value) {
    return symbols_text(edited(one, [&](ordered_json& t) { t[key] = value; }));
  };
  auto without = [&](const char* key) { return symbols_text(edited(one, [&](ordered_json& t) { t.erase(key); })); };
  // Builds the array form from the first n written values of a full symbol, as array positions
  // follow the written key order. With n = 10 the values end at callees. Counting from zero,
  // positions 10 to 12 (doc_comment, signature, members) may be missing, so reading gets to
  // position 13, has_guard_coverage, and reports length 13, not 10. With n = 14 panic_sites is
  // missing; with n = 15 only trait_impl is, and that has a default.
  auto values = [&](std::size_t n) {
    auto tree = ordered_json::parse(to_json(full_symbol()));
    ordered_json a = ordered_json::array();
    for (const auto& [k, v] : tree.items()) {
      if (a.size() < n) a.push_back(v);
    }
    return "[" + a.dump() + "]";
  };
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"without doc_comment and signature", without("doc_comment"), "ok"},
      {"null signature", with("signature", nullptr), "ok"},
      {"null members", with("members", nullptr), "invalid type: null, expected a sequence"},
      {"null trait_impl", with("trait_impl", nullptr), "invalid type: null, expected a boolean"},
      {"null callers", with("callers", nullptr), "invalid type: null, expected a sequence"},
      {"lower-case kind", with("kind", "function"),
       "unknown variant `function`, expected one of `Function`, `Type`, `Static`, `Constant`, `Trait`, `Interface`, "
       "`Module`, `Macro`"},
      {"Module", with("kind", "Module"), "ok"},
      {"Macro", with("kind", "Macro"), "ok"},
      {"kind as a one-key object", with("kind", {{"Trait", nullptr}}), "ok"},
      {"kind as a number", with("kind", 3), "invalid type: integer `3`, expected variant identifier"},
      {"Protected", with("visibility", "Protected"), "ok"},
      {"unknown visibility", with("visibility", "public"),
       "unknown variant `public`, expected one of `Public`, `Private`, `Protected`"},
      {"member kind with a capital", with("members", {{{"name", "A"}, {"kind", "Variant"}}}),
       "unknown variant `Variant`, expected `field` or `variant`"},
      {"member of name and kind", with("members", ordered_json::array({ordered_json::array({"A", "field"})})), "ok"},
      {"member of one value", with("members", ordered_json::array({ordered_json::array({"A"})})), "invalid length 1, expected struct SymbolMember with 4 elements"},
      {"member of five values", with("members", ordered_json::array({ordered_json::array({"A", "field", nullptr, nullptr, 1})})), "trailing characters"},
      {"member as a string", with("members", ordered_json::array({"A"})), "invalid type: string \"A\", expected struct SymbolMember"},
      {"a line past 32 bits", with("start_line", 4294967296ULL),
       "invalid value: integer `4294967296`, expected u32"},
      {"a negative line", with("end_line", -1), "invalid value: integer `-1`, expected u32"},
      {"an extra key", with("later", {1, 2}), "ok"},
      {"without has_guard_coverage", without("has_guard_coverage"), "missing field `has_guard_coverage`"},
      {"array of 10 values", values(10), "invalid length 13, expected struct SymbolEntry with 16 elements"},
      {"array of 14 values", values(14), "invalid length 14, expected struct SymbolEntry with 16 elements"},
      {"array of 15 values", values(15), "ok"},
      {"array of 16 values", values(16), "ok"},
      {"array of 17 values", edited(values(16), [](ordered_json& t) { t[0].push_back(1); }), "trailing characters"},
      {"an element that is no record", "[1]", "invalid type: integer `1`, expected struct SymbolEntry at line 1 column 2"},
      {"an object at the top", one, "invalid type: map, expected a sequence at line 1 column 1"},
      {"nothing after the list", "[] x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    const std::string got = read_error<std::vector<idx::SymbolEntry>>(c.text);
    EXPECT_EQ(got.substr(0, std::string_view(c.expected).size()), c.expected) << c.name << ": " << got;
  }
  // The source symbol has trait_impl set to true, so false here can come only from the default for
  // the missing sixteenth value.
  auto fifteen = from_json<std::vector<idx::SymbolEntry>>(std::string_view(values(15)));
  ASSERT_TRUE(fifteen.ok());
  EXPECT_FALSE(fifteen->at(0).trait_impl);
  // trait_impl is written only when true; a member's optional values only when set.
  const std::string full = to_json(full_symbol());
  EXPECT_NE(full.find("\"trait_impl\": true"), std::string::npos);
  // The spaces inside the raw string are part of the check and match a member nested in a single
  // symbol's list. The closing brace right after kind shows that neither optional key was written.
  EXPECT_NE(full.find(R"({
      "name": "A",
      "kind": "variant"
    })"), std::string::npos) << full;
}
