// inspect on an index that `generate` wrote for files of several languages, and on
// records that fill every section.

#include "morvex/src/commands/inspect_cmd.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "tarnwick/src/capability.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::inspect_cmd::inspect_cmd;
using base_test::printed;
using tarnwick::semantic_language::SemanticLanguage;

// Builds the expected second line of the report. The capability comes from the same library
// function for a known language, so these tests do not pin its figures, and a file with no
// language counts as 1.0, printed as "unknown (capability: 1.00)".
std::string language_line(const char* name, std::optional<SemanticLanguage> language) {
  const float capability = language ? tarnwick::capability::capability_completeness(*language) : 1.0f;
  return fmt::format("Language:    {} (capability: {:.2f})\n", name, capability);
}

TEST(InspectCmd, EachLanguageAndTheSectionsOfAGeneratedIndex) {
  morvex_test::TempRepo repo;
  // The extension list has to cover each file written below, since the cases expect all of them to
  // be found in the index, the Markdown guide included.
  repo.write(".morvex.toml", "include_exts = [\"rs\", \"mjs\", \"tsx\", \"hpp\", \"go\", \"py\", \"swift\", \"md\"]\n"
                             "exclude_dirs = [\".git\"]\n");
  // Only add carries a doc comment. That leaves bare and Point for the undocumented list, while
  // the function count still sees two public functions because Point is a struct.
  repo.write("src/lib.rs", "/// Adds.\npub fn add(a: u32) -> u32 { a + 1 }\n\npub fn bare() {}\n\npub struct Point { x: u8 }\n");
  repo.write("web/app.mjs", "export function start() { return 1; }\n");
  repo.write("web/view.tsx", "export const View = () => <div/>;\n");
  repo.write("include/shape.hpp", "#pragma once\nint area(int w, int h);\n");
  repo.write("cmd/main.go", "package main\n\nfunc main() {}\n");
  repo.write("tools/run.py", "def run():\n    return 1\n");
  repo.write("App/App.swift", "func hello() {}\n");
  repo.write("docs/guide.md", "# Guide\n\nHow it works.\n");
  // The index is a snapshot, so this has to come after the writes above. The stale check further
  // down depends on changing a file without running it again.
  morvex_test::generate_index(repo.root);
  const struct {
    // What the user would type, as opposed to the indexed path expected in the report. The forms
    // vary on purpose: a bare file name, a path in another letter case, a path with a backslash.
    const char* file;
    const char* path;
    const char* name;
    std::optional<SemanticLanguage> language;
  } cases[] = {
      {"lib.rs", "src/lib.rs", "Rust", SemanticLanguage::Rust},
      {"app.mjs", "web/app.mjs", "JavaScript", SemanticLanguage::JavaScript},
      {"WEB/VIEW.TSX", "web/view.tsx", "TypeScript", SemanticLanguage::TypeScript},
      {"shape.hpp", "include/shape.hpp", "C/C++", SemanticLanguage::Cpp},
      {"cmd\\main.go", "cmd/main.go", "Go", SemanticLanguage::Go},
      {"run.py", "tools/run.py", "Python", SemanticLanguage::Python},
      {"App.swift", "App/App.swift", "Swift", SemanticLanguage::Swift},
      {"guide.md", "docs/guide.md", "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return inspect_cmd(repo.root, c.file); });
    ASSERT_EQ(p.error, "") << c.file;
    // Matching from the very start of the output also proves that no stale or new-file notice
    // comes before "File:" while the sources are unchanged.
    EXPECT_TRUE(p.out.starts_with(fmt::format("File:        {}\n", c.path) + language_line(c.name, c.language)))
        << p.out;
    // The leading newline ties each label to the start of a line, and a double newline also
    // demands the blank line that separates the sections.
    for (const char* section : {"\nSubsystem:   ", "\nKind:        ", "\nSummary:     ", "\n\nPrimitive counts:\n",
                                "\n  Guard sites:     ", "\n\nQuality signals:\n"}) {
      EXPECT_NE(p.out.find(section), std::string::npos) << c.file << " " << section << "\n" << p.out;
    }
  }
  // The Rust file: its undocumented public symbols, in index order, and its exports.
  const auto rust = printed([&] { return inspect_cmd(repo.root, "src/lib.rs"); });
  EXPECT_NE(rust.out.find("  Functions:       2 (2 public, 0 private)\n"), std::string::npos) << rust.out;
  // Both lists hold the same two names in opposite orders, bare first here and Point first under
  // the exports, so neither can be printed from the other's order.
  EXPECT_NE(rust.out.find("\nUndocumented public (2):\n  bare\n  Point\n"), std::string::npos) << rust.out;
  EXPECT_NE(rust.out.find("\nExports (2):\n  Point\n  bare\n"), std::string::npos) << rust.out;
  // A changed file is reported stale first; an unknown or ambiguous one fails.
  repo.write("src/lib.rs", "pub fn add() {}\n");
  // The content now differs from what was indexed, yet the file still resolves by its bare name
  // and the report follows the notice.
  EXPECT_TRUE(printed([&] { return inspect_cmd(repo.root, "lib.rs"); })
                  .out.starts_with("[STALE: src/lib.rs modified since last index \u2014 run morvex generate]\nFile:"));
  repo.write("other/lib.rs", "");
  // "ib.rs" is the tail of "src/lib.rs" as plain text but does not start at a path separator. A
  // bare suffix comparison would find it, so this pins matching on whole path components.
  for (const char* missing : {"nope.rs", "ib.rs"}) {
    EXPECT_EQ(printed([&] { return inspect_cmd(repo.root, missing); }).error,
              fmt::format("'{}' not found in index \u2014 run morvex generate first", missing));
  }
}

TEST(InspectCmd, EverySectionFromRecords) {
  using morvex::types::QualityTag;
  using morvex::types::SurfaceTag;
  // Only JSON records are put here, with no source files beside them, which is why the exact
  // reports below open with the new-file notice.
  morvex_test::QueryIndex idx;
  morvex::index::FileEntry full = morvex_test::file_entry("src/store.rs");
  full.subsystem = "storage";
  full.description = "Keeps records.";
  // One tag for each detail text the report can be seen to print below; the quality lines are
  // expected in this same order.
  full.quality_tags = {QualityTag::Undocumented, QualityTag::ComplexFlow, QualityTag::ErrorBoundary,
                       QualityTag::ConcurrencyHeavy, QualityTag::SyntaxDegraded};
  full.surface_tags = {SurfaceTag::Filesystem, SurfaceTag::CppNtfs};
  full.evidence_lines = {"writes files", "locks"};
  // Ten names overrun the list: e0 to e7 are printed, then "... (2 more)", while the heading still
  // gives the full count of 10.
  for (int i = 0; i < 10; ++i) full.exports.push_back("e" + std::to_string(i));
  full.risk_score = 0.7f;
  morvex::types::FileAnalysis analysis;
  // The public count of 5 exceeds the total of 3. The report must show both as stored and a
  // private count of 0, not a negative or wrapped 3 - 5.
  analysis.functions = morvex::types::FunctionSummary{3, 5, 0, 0};
  analysis.types = morvex::types::TypeSummary{2, 1};
  // Six of eight would be 75%, but the stored rate of 0.755 is expected as 76%, so the percentage
  // has to come from the rate and be rounded.
  analysis.calls = morvex::types::CallSummary{8, 6, 2, 0.755f};
  // Two panics and two propagated errors already make four against a total of 3, and "other" must
  // still come out as 0 instead of -1.
  analysis.error_handling = morvex::types::ErrorSummary{3, 2, 0, 2};
  analysis.concurrency = morvex::types::ConcurrencySummary{4, false, true, false};
  analysis.activation = morvex::types::ActivationSummary{2, {"cli", "http"}};
  // The guard line joins two summaries: this 1 is set against the two panics of the error summary,
  // giving "1 / 2 panics guarded".
  analysis.guards = morvex::types::GuardSummary{1};
  full.analysis = analysis;
  // Has no analysis, subsystem, symbols or quality row. Counts must fall back to zero, the
  // subsystem to "none", and sections without content must vanish.
  morvex::index::FileEntry bare = morvex_test::file_entry("src/bare.rs", tarnwick::file_context::FileContextKind::Fixture);
  bare.quality_tags = {QualityTag::ComplexFlow};
  bare.risk_score = 0.4f;
  // Has a quality row but no tags, the case in which the figures appear on a single "[metrics]"
  // line.
  morvex::index::FileEntry metrics = morvex_test::file_entry("src/metrics.rs");
  metrics.risk_score = 0.1f;
  idx.put("files.json", std::vector{full, bare, metrics});
  auto sym = [](const char* name, morvex::index::SymbolVisibility visibility, std::optional<std::string> doc) {
    morvex::index::SymbolEntry s = morvex_test::symbol(name, "src/store.rs", 1);
    s.visibility = visibility;
    s.doc_comment = std::move(doc);
    return s;
  };
  using morvex::index::SymbolVisibility;
  // Only open and close should be listed, in stored order and not sorted. An empty doc comment
  // still counts as documentation, and hidden is private.
  idx.put("symbols.json", std::vector{sym("open", SymbolVisibility::Public, std::nullopt),
                                      sym("empty_doc", SymbolVisibility::Public, std::string()),
                                      sym("hidden", SymbolVisibility::Private, std::nullopt),
                                      sym("close", SymbolVisibility::Public, std::nullopt)});
  // Two rows name the same file. The later one must win, since the expected 25%, 31, 0.46 and 7
  // are set in row alone and early keeps its defaults.
  morvex::index::QualityEntry early, row, other;
  early.file = row.file = "src/store.rs";
  row.quality_score = 0.456f;
  row.import_fan_in = 7;
  row.cognitive_complexity_max = 31;
  row.doc_coverage = 0.25f;
  other = row;
  other.file = "src/metrics.rs";
  idx.put("quality.json", std::vector{early, row, other});

  auto p = printed([&] { return inspect_cmd(idx.root, "store.rs"); });
  EXPECT_EQ(p.error, "");
  // The whole text is compared, so section order, blank lines and column padding are all fixed;
  // tag names are padded to 17 characters, the length of "concurrency-heavy".
  EXPECT_EQ(p.out, "[NEW FILE: not yet indexed]\n"
                   "File:        src/store.rs\n" + language_line("Rust", SemanticLanguage::Rust) +
                   "Subsystem:   storage\n"
                   "Kind:        production\n"
                   "Summary:     Keeps records.\n"
                   "\n"
                   "Primitive counts:\n"
                   "  Functions:       3 (5 public, 0 private)\n"
                   "  Types:           2 (1 public)\n"
                   "  Call sites:      8 (6 resolved, 76%)\n"
                   "  Error sites:     3 (2 panic, 2 propagated, 0 swallowed, 0 other)\n"
                   "  Concurrency:     4\n"
                   "  Activation sites:2 (cli, http)\n"
                   "  Guard sites:     1 / 2 panics guarded\n"
                   "\n"
                   "Quality signals:\n"
                   "  [QUALITY:undocumented     ] doc coverage=25%\n"
                   "  [QUALITY:complex-flow     ] max CC=31\n"
                   "  [QUALITY:error-boundary   ] quality=0.46, import fan-in=7\n"
                   "  [QUALITY:concurrency-heavy] multiple concurrency primitive categories\n"
                   "  [QUALITY:syntax-degraded  ] syntax errors detected\n"
                   "\n"
                   "Undocumented public (2):\n"
                   "  open\n"
                   "  close\n"
                   "\n"
                   "Semantic evidence:\n"
                   "  Surface:  filesystem, cpp:ntfs\n"
                   "  - writes files\n"
                   "  - locks\n"
                   "\n"
                   "Exports (10):\n"
                   "  e0\n  e1\n  e2\n  e3\n  e4\n  e5\n  e6\n  e7\n"
                   "  ... (2 more)\n"
                   "\n"
                   "Risk score: 0.70 (high)\n");
  p = printed([&] { return inspect_cmd(idx.root, "src/bare.rs"); });
  // With no quality row there is no complexity figure to quote, so the tag reads "present" where
  // the full record showed "max CC=31".
  EXPECT_EQ(p.out, "[NEW FILE: not yet indexed]\n"
                   "File:        src/bare.rs\n" + language_line("Rust", SemanticLanguage::Rust) +
                   "Subsystem:   none\n"
                   "Kind:        fixture\n"
                   "Summary:     \n"
                   "\n"
                   "Primitive counts:\n"
                   "  Functions:       0 (0 public, 0 private)\n"
                   "  Types:           0 (0 public)\n"
                   "  Call sites:      0 (0 resolved, 0%)\n"
                   "  Error sites:     0 (0 panic, 0 propagated, 0 swallowed, 0 other)\n"
                   "  Concurrency:     0\n"
                   "  Activation sites:0\n"
                   "  Guard sites:     0 / 0 panics guarded\n"
                   "\n"
                   "Quality signals:\n"
                   "  [QUALITY:complex-flow     ] present\n"
                   "\n"
                   "Risk score: 0.40 (medium)\n");
  p = printed([&] { return inspect_cmd(idx.root, "metrics.rs"); });
  EXPECT_NE(p.out.find("\nQuality signals:\n"
                       "  [metrics]                  quality=0.46, import fan-in=7, max CC=31, doc coverage=25%\n"
                       "\nRisk score: 0.10 (low)\n"),
            std::string::npos)
      << p.out;

  // The files it is about fail it by their full path; symbols.json only drops a section.
  idx.write(".morvex/symbols.json", "{");
  // The search is case-sensitive: it looks for the section heading and does not trip over the
  // lower-case "undocumented" in the quality line, which stays.
  EXPECT_EQ(printed([&] { return inspect_cmd(idx.root, "store.rs"); }).out.find("Undocumented"), std::string::npos);
  const fs::path quality = idx.root / ".morvex/quality.json";
  fs::remove(quality);
  // The damage adds up from here on. symbols.json is still broken, but the missing quality.json is
  // what stops the command.
  EXPECT_TRUE(printed([&] { return inspect_cmd(idx.root, "store.rs"); })
                  .error.starts_with(fmt::format("Could not read {}: ", quality.string())));
  idx.write(".morvex/files.json", "[{}]");
  // "[{}]" is valid JSON whose entry lacks the fields of a file record, so decoding fails, not
  // syntax. quality.json is still missing, which shows that files.json is reported first.
  EXPECT_TRUE(printed([&] { return inspect_cmd(idx.root, "store.rs"); })
                  .error.starts_with(fmt::format("Could not parse {}: ", (idx.root / ".morvex/files.json").string())));
  fs::remove(idx.root / ".morvex/project.json");
  // Without project.json the command reports that there is no index at all, ahead of the broken
  // files that remain.
  EXPECT_EQ(printed([&] { return inspect_cmd(idx.root, "store.rs"); }).error,
            "No index found \u2014 run morvex generate first");
}

}  // namespace
