/*
 * Runs docs_cmd on a small index written to disk and compares its Markdown, check and JSON output,
 * and its error text, with exact strings. DocsIndex holds its records twice: the command reads the
 * index files, while card() renders the health card from the vectors in memory. A test that
 * changes the symbols must therefore update both. The arguments of docs_cmd are positional and
 * easy to swap: root, undocumented selection, file, JSON, language, check.
 */
#include "morvex/src/commands/docs_cmd.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
namespace idx = morvex::index;
namespace dh = morvex::commands::doc_health;
using morvex::commands::docs_cmd::docs_cmd;
using morvex_test::described;
using morvex_test::printed;
using tarnwick::file_context::FileContextKind;

idx::SymbolEntry api(std::string name, std::string file, std::optional<std::string> doc = std::nullopt,
                     std::optional<std::string> signature = std::nullopt,
                     idx::SymbolKind kind = idx::SymbolKind::Function) {
  idx::SymbolEntry s = morvex_test::symbol(std::move(name), std::move(file), 1, kind);
  s.visibility = idx::SymbolVisibility::Public;
  s.doc_comment = std::move(doc);
  s.signature = std::move(signature);
  return s;
}

// Seven symbols that cover the counting rules. Four are counted (parse, Store, run,
// load_settings_file), fmt is excluded as a trait impl and check because its file has the Test
// context, and the private helper enters neither number: hence "4 counted; 2 excluded". ba.rs and
// py/m.py have no file record and still count as production.
struct DocsIndex : morvex_test::QueryIndex {
  std::vector<idx::FileEntry> files = {described("lib.rs", "The library"), described("src/a.rs", ""),
                                       described("tests/t.rs", "Tests", FileContextKind::Test)};
  // The order matters: --check reports violations in it, and a test below picks records by
  // position.
  std::vector<idx::SymbolEntry> symbols;

  DocsIndex() {
    idx::SymbolEntry helper = api("helper", "lib.rs");
    helper.visibility = idx::SymbolVisibility::Private;
    idx::SymbolEntry fmt_impl = api("fmt", "lib.rs");
    fmt_impl.trait_impl = true;
    symbols = {
        api("parse", "lib.rs", "Parses the settings file into a typed record.", "fn parse(text: &str) -> Settings"),
        helper,
        api("Store", "ba.rs", std::nullopt, std::nullopt, idx::SymbolKind::Type),
        fmt_impl,
        api("check", "tests/t.rs"),
        api("run", "src/a.rs", "Runs \"it\".\nMore words follow here on the second line.", "fn run()"),
        api("load_settings_file", "py/m.py", "Load settings file for the user now.", std::nullopt,
            idx::SymbolKind::Constant)};
    put("files.json", files);
    put("symbols.json", symbols);
  }

  // Takes no filter, because the command prints the card of the whole index whatever was selected.
  // Trailing white space is cut so that exactly one newline ends the text.
  std::string card() const {
    const auto health = dh::DocumentationHealth::from_index(root, files, symbols, {});
    return std::string(base::unicode::trim_end_view(dh::render_health_card(health))) + "\n";
  }
};

const std::optional<std::string> kAll = std::nullopt;

TEST(DocsCmd, MarkdownByFileWithTheSummaryAndTheCard) {
  DocsIndex idx;
  const auto p = printed([&] { return docs_cmd(idx.root, false, kAll, false, kAll, false); });
  EXPECT_EQ(p.error, "");
  // Headings come in path order, so ba.rs leads although lib.rs has the first symbol stored.
  EXPECT_EQ(p.out,
            "## ba.rs\n\n"  // missing from files.json: no description
            "### Store (type)\n[undocumented]\n\n"
            "## lib.rs \u2014 The library\n\n"
            "### parse (fn)\n`fn parse(text: &str) -> Settings`\nParses the settings file into a typed record.\n\n"
            "## py/m.py\n\n"
            "### load_settings_file (const)\nLoad settings file for the user now.\n\n"
            "## src/a.rs\n\n"  // an empty description: no dash
            "### run (fn)\n`fn run()`\nRuns \"it\".\nMore words follow here on the second line.\n\n"
            "4 public symbols counted; 2 excluded (1 trait-impl, 1 non-production)\n"
            "\n" +
                idx.card());
}

TEST(DocsCmd, FileLanguageAndUndocumentedSelections) {
  DocsIndex idx;
  // The counts follow the file and language filters but not the undocumented one: the last case
  // lists Store alone, yet counts parse, Store and run. "Rust" selects nothing because the
  // language is matched with its case.
  struct Case {
    std::optional<std::string> file, lang;
    bool undocumented;
    std::vector<std::string> headings;
    std::string summary;
  } cases[] = {
      // A plain suffix: "a.rs" also selects "ba.rs".
      {"a.rs",
       kAll,
       false,
       {"## ba.rs", "## src/a.rs"},
       "2 public symbols counted; 0 excluded (0 trait-impl, 0 non-production)"},
      {kAll, "python", false, {"## py/m.py"}, "1 public symbols counted; 0 excluded (0 trait-impl, 0 non-production)"},
      {kAll, "Rust", false, {}, "0 public symbols counted; 0 excluded (0 trait-impl, 0 non-production)"},
      {kAll, "rust", true, {"## ba.rs"}, "3 public symbols counted; 2 excluded (1 trait-impl, 1 non-production)"},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return docs_cmd(idx.root, c.undocumented, c.file, false, c.lang, false); });
    std::vector<std::string> headings;
    std::istringstream lines(p.out);
    for (std::string line; std::getline(lines, line);) {
      // Cuts a description off the heading. Without a dash, find returns npos and substr keeps the
      // whole line.
      if (line.starts_with("## ")) headings.push_back(line.substr(0, line.find(" \u2014")));
    }
    EXPECT_EQ(headings, c.headings) << c.summary;
    EXPECT_NE(p.out.find(c.summary + "\n\nDocumentation health"), std::string::npos) << p.out;
  }
  // With no symbol selected: the summary line and the card only.
  const auto p = printed([&] { return docs_cmd(idx.root, false, std::string("none.rs"), false, kAll, false); });
  EXPECT_EQ(p.out, "0 public symbols counted; 0 excluded (0 trait-impl, 0 non-production)\n\n" + idx.card());
}

TEST(DocsCmd, TheCheckFailsOnEveryWeakOrMissingDocWhateverElseIsAsked) {
  DocsIndex idx;
  // Violations keep the order of symbols.json, so src/a.rs precedes py/m.py here, unlike in the
  // Markdown. The length rule judges the opening line: run has a longer second line but is
  // reported with the two words of its first.
  const std::string expected = idx.card() +
                               "VIOLATION: ba.rs::Store \u2014 missing doc comment\n"
                               "VIOLATION: src/a.rs::run \u2014 comment too short (2 words): \"Runs \\\"it\\\"\"\n"
                               "VIOLATION: py/m.py::load_settings_file \u2014 comment restates name: "
                               "\"Load settings file for the user now\"\n";
  // --check wins over --json, and --undocumented does not hide weak documented symbols.
  for (const std::pair<bool, bool>& flags : {std::pair{false, false}, {true, false}, {false, true}}) {
    const auto p = printed([&] { return docs_cmd(idx.root, flags.first, kAll, flags.second, kAll, true); });
    EXPECT_EQ(p.error, "3 quality violation(s) \u2014 see docs/comment-conventions.md");
    EXPECT_EQ(p.out, expected);
  }
  // Only the well documented symbols of the Rust files: the OK line, success.
  idx.symbols = {idx.symbols[0], idx.symbols[1], idx.symbols[3], idx.symbols[4]};
  // The command would still read the old seven symbols without this write, while card() already
  // uses the four kept ones.
  idx.put("symbols.json", idx.symbols);
  const auto p = printed([&] { return docs_cmd(idx.root, false, kAll, false, kAll, true); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            idx.card() + "docs --check: OK (1 public symbols counted; 1 trait-impl and 1 non-production excluded)\n");
}

TEST(DocsCmd, TheJsonDocumentKeysInByteOrderAtEveryDepth) {
  DocsIndex idx;
  // The undocumented selection leaves Store alone in the symbols array; the health object still
  // covers all the symbols.
  const auto p = printed([&] { return docs_cmd(idx.root, true, kAll, true, kAll, false); });
  EXPECT_EQ(p.error, "");
  ASSERT_TRUE(p.out.ends_with("}\n"));
  EXPECT_TRUE(p.out.starts_with("{\n  \"documentation_health\": {\n    \"authored_file_meaning\": {\n")) << p.out;
  const auto doc = base::json::parse(p.out);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ((*doc)["schema"], "morvex-docs/1");
  EXPECT_EQ((*doc)["symbols"].dump(),
            R"([{"doc_comment":null,"file":"ba.rs","kind":"type","name":"Store","signature":null}])");
  const auto health = dh::DocumentationHealth::from_index(idx.root, idx.files, idx.symbols, {});
  // Compares parsed values, so key order plays no part here; the text comparison below checks it.
  EXPECT_EQ((*doc)["documentation_health"], nlohmann::json::parse(base::json::codec::to_json(health)));
  // Pretty with two spaces, the keys of nested objects sorted too: the text is the value
  // dumped again.
  EXPECT_EQ(p.out, doc->dump(2) + "\n");
  // The newline and two spaces pin the search to the top-level key, which sorts last, so the rest
  // of the text is the whole array and the closing brace.
  const std::string symbols_text = p.out.substr(p.out.find("\n  \"symbols\""));
  EXPECT_EQ(
      symbols_text,
      "\n  \"symbols\": [\n    {\n      \"doc_comment\": null,\n      \"file\": \"ba.rs\",\n      \"kind\": \"type\",\n"
      "      \"name\": \"Store\",\n      \"signature\": null\n    }\n  ]\n}\n");
}

// Each step starts from the state the previous one left: files.json stays missing, while
// symbols.json goes from bad content to a directory to absent.
TEST(DocsCmd, TheIndexFileItIsAbout) {
  DocsIndex idx;
  fs::remove(idx.root / ".morvex/files.json");
  idx.write(".morvex/subsystems.json", "not json");
  auto p = printed([&] { return docs_cmd(idx.root, false, kAll, false, kAll, false); });
  EXPECT_EQ(p.error, "");  // files.json and subsystems.json are only consulted
  EXPECT_NE(p.out.find("## lib.rs\n"), std::string::npos);
  // Well-formed JSON with a number where the name must be text, so the conversion to records is
  // what fails.
  idx.write(".morvex/symbols.json", "[{\"name\": 5}]");
  p = printed([&] { return docs_cmd(idx.root, false, kAll, false, kAll, false); });
  EXPECT_TRUE(p.error.starts_with("failed to parse symbols.json: ")) << p.error;
  EXPECT_EQ(p.out, "");
  fs::remove(idx.root / ".morvex/symbols.json");
  // A directory of that name exists but cannot be read as a file, which keeps a read failure apart
  // from the missing index below.
  fs::create_directory(idx.root / ".morvex/symbols.json");
  p = printed([&] { return docs_cmd(idx.root, false, kAll, false, kAll, false); });
  EXPECT_TRUE(p.error.starts_with("failed to read symbols.json: ")) << p.error;
  fs::remove(idx.root / ".morvex/symbols.json");
  p = printed([&] { return docs_cmd(idx.root, false, kAll, false, kAll, false); });
  EXPECT_EQ(p.error, "No index found \u2014 run morvex generate first");
}

}  // namespace
