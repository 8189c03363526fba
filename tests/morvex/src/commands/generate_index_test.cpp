// The per-file index records of a generation from hand-made map entries and facts: the
// quality formula, the style idioms, the edge records, the id suffix, the content hashes,
// the project's languages, the embedding text and the missing .gitignore lines.

#include <gtest/gtest.h>

#include "base/src/sha256.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/temp_repo.hpp"

namespace fs = std::filesystem;
namespace gen = morvex::commands::generate_cmd;
namespace types = morvex::types;
namespace idx = morvex::index;
using tarnwick::visibility::Visibility;

namespace {

tarnwick::functions::model::FunctionDef function(std::string name, std::uint64_t complexity,
                                                 Visibility visibility = Visibility::Public) {
  tarnwick::functions::model::FunctionDef f;
  f.name = std::move(name);
  f.cognitive_complexity = complexity;
  f.visibility = visibility;
  return f;
}

types::FileEntry entry(std::string path) {
  types::FileEntry e;
  e.path = std::move(path);
  return e;
}

// A map of one layer and the facts of its files, as a generation holds them.
struct MapRun {
  fs::path root = "/repo";
  types::MorvexFile map;
  morvex::generator::FactsCache facts;
  void add(types::FileEntry e, morvex::generator::CachedFileFacts f) {
    // The key is built while e still holds its path; e is moved into the layer below. An entry
    // pushed straight into the layer, past this method, is in the map without facts.
    facts.records[(root / e.path).native()] = std::move(f);
    if (map.layers.empty()) map.layers.push_back(types::Layer{1, "Domain (Engine)", {}});
    map.layers[0].entries.push_back(std::move(e));
  }
};

}  // namespace

// hard has complex functions and no importers, imported has two importers and undocumented items,
// none has no functions. Records come back in the order of the map's entries, so q[0], q[1] and
// q[2] are these three in turn.
TEST(GenerateIndexRecords, QualityFormula) {
  MapRun run;
  morvex::generator::CachedFileFacts hard;
  hard.facts.functions = {function("a", 45), function("b", 45)};
  run.add(entry("src/hard.rs"), hard);
  morvex::generator::CachedFileFacts imported;
  imported.facts.functions = {function("a", 15), function("b", 3, Visibility::Public), function("c", 1),
                              function("d", 1)};
  imported.facts.functions[3].metadata["trait_impl"] = "false";  // any value keeps it out
  imported.facts.types.emplace_back().visibility = Visibility::Public;
  imported.undocumented = {"a", "b"};
  run.add(entry("src/imported.rs"), imported);
  run.add(entry("src/none.rs"), {});
  types::DependencyMap deps;
  // Fan-in counts Import edges by their target: two point at imported.rs, giving 2. The Call edge
  // into hard.rs is left out, so its fan-in stays 0.
  deps.edges = {{"src/hard.rs", "src/imported.rs", types::DepKind::Import, false},
                {"src/none.rs", "src/imported.rs", types::DepKind::Import, false},
                {"src/none.rs", "src/hard.rs", types::DepKind::Call, false}};
  const auto q = gen::quality_records(run.root, run.map, run.facts, deps);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[0].quality_score, 0.4f);
  EXPECT_EQ(q[0].import_fan_in, 0u);
  EXPECT_EQ(q[0].cognitive_complexity_max, 45u);
  EXPECT_FLOAT_EQ(q[0].doc_coverage, 1.0f);
  EXPECT_FLOAT_EQ(q[1].quality_score, 0.8f);
  EXPECT_EQ(q[1].import_fan_in, 2u);
  // Public population 4 (three functions without trait_impl, one type), 2 undocumented.
  EXPECT_FLOAT_EQ(q[1].doc_coverage, 0.5f);
  EXPECT_FLOAT_EQ(q[2].quality_score, 0.0f);
  EXPECT_FALSE(q[2].thin_wrapper_ratio.has_value());
  const std::string json = base::json::codec::to_json(q);
  // The text holds all three records, so the ratio must be empty in each of them; an empty
  // optional drops its key instead of writing null.
  EXPECT_EQ(json.find("thin_wrapper_ratio"), std::string::npos);
}

TEST(GenerateIndexRecords, StyleLanguagesAndIdioms) {
  using B = types::BehaviorTag;
  // The rows pin which signal wins. OwnsState beats Async, and SwallowsErrors beats Async although
  // Async stands first in the list, so list order does not decide. In the rows without tags the
  // return type does: Option<u32> gives result-option-idiom, int falls through to general-idioms.
  struct Case {
    const char* path;
    std::vector<B> tags;
    std::vector<std::string> return_types;
    const char* language;    // "" : no style entry
    const char* category;
  } cases[] = {
      {"svc/a.go", {B::OwnsState, B::Async}, {}, "go", "state-management"},
      {"src/b.rs", {}, {"Option<u32>"}, "rust", "result-option-idiom"},
      {"src/c.rs", {B::Async, B::SwallowsErrors}, {}, "rust", "error-propagation"},
      {"web/d.tsx", {B::SpawnsWorker}, {}, "typescript", "concurrency-pattern"},
      {"lib/e.hxx", {}, {"int"}, "c++", "general-idioms"},
      {"src/F.RS", {}, {}, "", ""},
      {"tools/g.rb", {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MapRun run;
    types::FileEntry e = entry(c.path);
    e.behavior_tags = c.tags;
    morvex::generator::CachedFileFacts f;
    f.facts.functions = {function("f", 1)};
    f.facts.fingerprint.return_types = c.return_types;
    // A carriage return before a line feed is dropped, an empty line stays as an empty excerpt,
    // and the last line counts although no line feed ends it.
    f.source = "l1\r\nl2\n\nl4";
    run.add(e, f);
    const idx::StyleIndex style = gen::style_index(run.root, run.map, run.facts, "T");
    EXPECT_EQ(style.generated_at, "T");
    // src/F.RS lands here beside the .rb file: the extension is compared with its case, so .RS is
    // not taken for Rust.
    if (*c.language == '\0') {
      EXPECT_TRUE(style.entries.empty());
      continue;
    }
    ASSERT_EQ(style.entries.size(), 1u);
    EXPECT_EQ(style.entries[0].language, c.language);
    EXPECT_EQ(style.entries[0].idiom_category, c.category);
    EXPECT_EQ(style.entries[0].excerpts, (std::vector<std::string>{"l1", "l2", "", "l4"}));
  }
  // No functions, or no facts: no entry; at most 15 lines.
  MapRun run;
  run.add(entry("src/types.rs"), {});
  morvex::generator::CachedFileFacts long_file;
  long_file.facts.functions = {function("f", 1)};
  // Lines l0 to l19, with the carriage return on l14, the last of the 15 that are kept. The cut
  // must not leave that carriage return in the excerpt.
  for (int i = 0; i < 20; ++i) long_file.source += "l" + std::to_string(i) + (i == 14 ? "\r\n" : "\n");
  run.add(entry("src/long.rs"), long_file);
  run.map.layers[0].entries.push_back(entry("src/unmapped.rs"));
  const idx::StyleIndex style = gen::style_index(run.root, run.map, run.facts, "T");
  ASSERT_EQ(style.entries.size(), 1u);
  ASSERT_EQ(style.entries[0].excerpts.size(), 15u);
  EXPECT_EQ(style.entries[0].excerpts.front(), "l0");
  EXPECT_EQ(style.entries[0].excerpts.back(), "l14");
}

TEST(GenerateIndexRecords, EdgesIdsAndHashes) {
  types::DependencyMap deps;
  deps.edges = {{"a.rs", "b.rs", types::DepKind::Trait, true}, {"a.rs", "c.rs", types::DepKind::Call, false}};
  const std::vector<idx::EdgeRecord> edges = {{"a.rs", "b.rs", idx::EdgeKind::Trait, "morvex:intra-package"},
                                              {"a.rs", "c.rs", idx::EdgeKind::Call, std::nullopt}};
  EXPECT_EQ(gen::edge_records(deps), edges);
  // Here an empty optional is written as null, unlike thin_wrapper_ratio in the quality records,
  // whose key disappears.
  EXPECT_EQ(base::json::codec::to_json(gen::edge_records(deps)).find("\"annotation\": null"), std::string::npos);

  std::vector<idx::SymbolEntry> symbols(3);
  symbols[0].stable_id = "fn::new@1";
  symbols[0].file = "src/a.rs";
  symbols[1].stable_id = "fn::new@1";
  symbols[1].file = "src/b.rs";
  symbols[2].stable_id = "fn::run@4";
  symbols[2].file = "src/b.rs";
  // Each holder of a shared id gets its file appended, the first one too, so no record keeps the
  // plain form of a clashing id. fn::run@4 has one holder and stays short.
  gen::disambiguate_ids(symbols);
  EXPECT_EQ(symbols[0].stable_id, "fn::new@1@src/a.rs");
  EXPECT_EQ(symbols[1].stable_id, "fn::new@1@src/b.rs");
  EXPECT_EQ(symbols[2].stable_id, "fn::run@4");

  MapRun run;
  morvex::generator::CachedFileFacts text;
  // The zero byte sits at offset 600 and the file still gets a hash, while a zero at offset 2
  // marks the next one as binary. The check covers just a leading part of the text.
  text.source = std::string(600, 'a') + std::string(1, '\0');
  text.digest = base::sha256::digest(text.source);
  run.add(entry("late_zero.rs"), text);
  morvex::generator::CachedFileFacts binary;
  // The length has to be given: a string made from the literal alone would end at the zero byte
  // and hold ab.
  binary.source = std::string("ab\0cd", 5);
  binary.digest = base::sha256::digest(binary.source);
  run.add(entry("binary.rs"), binary);
  morvex::generator::CachedFileFacts empty;
  empty.digest = base::sha256::digest("");
  run.add(entry("empty.rs"), empty);
  run.map.layers[0].entries.push_back(entry("gone.rs"));
  const auto hashes = gen::compute_file_hashes(run.root, run.map, run.facts);
  EXPECT_EQ(hashes.at("binary.rs"), "binary");
  EXPECT_EQ(hashes.at("empty.rs"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hashes.at("late_zero.rs").size(), 64u);
  EXPECT_EQ(hashes.at("gone.rs"), "unreadable");
  EXPECT_EQ(gen::count_lines(""), 0u);
  EXPECT_EQ(gen::count_lines("a\nb"), 2u);
  // A final line feed ends the last line instead of opening another, so the count is 2 with and
  // without it.
  EXPECT_EQ(gen::count_lines("a\nb\n"), 2u);
  EXPECT_EQ(gen::count_lines("\n\n"), 2u);
}

// symbols.json put together from the texts of files' runs of records is to_json's text,
// also when a run keeps its text from the memo and when a file's records change.
TEST(GenerateIndexRecords, SymbolsTextFromRunsOfRecords) {
  // The name holds a quote, a tab and a two-byte UTF-8 letter, and the doc comment a line feed, so
  // the assembled text has to escape strings exactly as to_json does.
  const auto record = [](std::string id, std::string file, std::vector<std::string> callers) {
    idx::SymbolEntry r;
    r.stable_id = std::move(id);
    r.name = "n\"\t\xc3\xa9";
    r.file = std::move(file);
    r.callers = std::move(callers);
    r.doc_comment = "line\nnext";
    return r;
  };
  // src/a.rs has two separate runs, records 0 to 1 and record 3, with src/c.rs between them. Text
  // remembered by file name alone would put the wrong run in one of the two places.
  std::vector<idx::SymbolEntry> records = {record("fn::a@1", "src/a.rs", {"fn::b@2"}),
                                           record("fn::b@2", "src/a.rs", {}),
                                           record("type::C@3", "src/c.rs", {"fn::a@1", "fn::b@2"}),
                                           record("fn::d@4", "src/a.rs", {})};
  EXPECT_EQ(gen::symbols_json({}), base::json::codec::to_json(std::vector<idx::SymbolEntry>{}));
  EXPECT_EQ(gen::symbols_json(records), base::json::codec::to_json(records));
  gen::IndexMemo memo;
  // Round 0 starts with an empty memo, round 1 repeats the same records, and round 2 changes one
  // caller list while id, name and file stay the same, so text kept from round 1 would be out of
  // date.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) records[2].callers.pop_back();
    EXPECT_EQ(gen::symbols_json(records, &memo), base::json::codec::to_json(records));
  }
  records.resize(1);
  EXPECT_EQ(gen::symbols_json(records, &memo), base::json::codec::to_json(records));
  records.clear();
  EXPECT_EQ(gen::symbols_json(records, &memo), base::json::codec::to_json(records));
}

TEST(GenerateIndexRecords, ProjectLanguages) {
  using Files = std::vector<std::string>;
  // Markers are ranked: Cargo.toml goes before go.mod, go.mod before package.json, Package.swift
  // before requirements.txt. CMakeLists.txt beats package.json just when a C++ source is there
  // too. deep/er/a.cpp is not found, while lib/a.cxx is enough without any manifest.
  struct Case {
    Files files;
    const char* primary;
    std::vector<std::string> languages;
  } cases[] = {
      {{"Cargo.toml", "go.mod"}, "rust", {"rust"}},
      {{"go.mod", "package.json"}, "go", {"go"}},
      {{"package.json", "CMakeLists.txt", "main.cpp"}, "c++", {"c++"}},
      {{"package.json", "CMakeLists.txt"}, "typescript", {"typescript", "javascript"}},
      {{"app.sln", "src/a.cc"}, "c++", {"c++"}},
      {{"Package.swift", "requirements.txt"}, "swift", {"swift"}},
      {{"requirements.txt"}, "python", {"python"}},
      {{"deep/er/a.cpp"}, "unknown", {}},
      {{"lib/a.cxx"}, "c++", {"c++"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    morvex_test::TempRepo repo;
    for (const std::string& f : c.files) repo.write(f, "");
    const auto [primary, languages] = gen::project_languages(repo.root);
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(languages, c.languages);
  }
}

TEST(GenerateIndexRecords, EmbeddingTextAndRows) {
  idx::FileEntry file;
  file.path = "src/net/tcp_client.rs";
  file.description = "Connects to peers.";
  file.exports = {"connect", "Client"};
  // Sixty symbols against a cap of 48: s47 is the last name in the text and s48 must not appear.
  std::vector<idx::SymbolEntry> symbols(60);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    symbols[i].name = "s" + std::to_string(i);
    symbols[i].file = file.path;
  }
  symbols[0].doc_comment = "Opens it.\nTwice.";
  symbols[0].signature = "fn s0()";
  // An empty doc comment adds no blank line: s1 is followed directly by s2 in the expected text.
  symbols[1].doc_comment = "";
  std::vector<const idx::SymbolEntry*> own;
  for (const auto& s : symbols) own.push_back(&s);
  const std::string text = gen::embedding_text_for_file(file, own);
  EXPECT_TRUE(text.starts_with("Connects to peers.\ns0\nOpens it.\nTwice.\nfn s0()\ns1\ns2\n")) << text;
  EXPECT_NE(text.find("\ns47\n"), std::string::npos);
  EXPECT_EQ(text.find("s48"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\nconnect Client\nsrc net tcp client rs"));
  idx::FileEntry bare;
  bare.path = "a-b.go";
  bare.description = "D";
  EXPECT_EQ(gen::embedding_text_for_file(bare, {}), "D\na b go");

  idx::FileEntry test = bare;
  test.file_kind = tarnwick::file_context::FileContextKind::Test;
  idx::FileEntry undescribed = bare;
  undescribed.description.clear();
  // The test file and the file without a description get no row. Rows are handed all symbols and
  // take those of their own file; these all belong to tcp_client.rs, so a-b.go gets none.
  const auto rows = gen::embedding_rows({file, test, undescribed, bare}, symbols);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, "src/net/tcp_client.rs");
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"a-b.go", "D\na b go"}));
}

TEST(GenerateIndexRecords, MissingGitignoreLines) {
  using L = std::vector<std::string>;
  EXPECT_EQ(gen::ensure_gitignore(""), (L{"MORVEX.md", ".morvex/"}));
  // Lines are trimmed and then compared exactly: .morvex and /.morvex/ do not stand for .morvex/,
  // so that line is still asked for.
  EXPECT_EQ(gen::ensure_gitignore("  MORVEX.md \r\n.morvex\n/.morvex/\n"), (L{".morvex/"}));
  EXPECT_EQ(gen::ensure_gitignore(".morvex/\nMORVEX.md"), L{});
  EXPECT_EQ(gen::ensure_gitignore("\xff\n .morvex/ \n"), (L{"MORVEX.md"}));
}
