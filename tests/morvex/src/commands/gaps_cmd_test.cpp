/*
 * Checks the ranked queue of documentation gaps, from the impact arithmetic up to the printed
 * command. The pure parts (impacts, report text, draft text) are called on literal values; the
 * rest runs against a temporary root whose .morvex JSON files are written first and then read by
 * the report. Findings come from those files, the manifest, morvex.toml and git history, and share
 * one ordering and one layout. Reports are compared as text, so a change of wording, order or
 * spacing fails here.
 */
#include "morvex/src/commands/gaps_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/morvex/src/git_repo.hpp"

namespace {

namespace fs = std::filesystem;
namespace idx = morvex::index;
namespace gc = morvex::commands::gaps_cmd;
namespace toml_value = base::toml::toml_value;
using gc::DocGap;
using gc::FileDocSignal;
using gc::FileRollup;
using gc::Gap;
using morvex_test::file_entry;
using morvex_test::printed;
using tarnwick::file_context::FileContextKind;

// Impacts stop at this ceiling; wrapping round would give the most used files a tiny impact and
// sink them in the queue.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// Without a doc argument the symbol is a candidate for a missing-doc finding. Tests that need real
// spans overwrite start_line and end_line afterwards.
idx::SymbolEntry api(std::string name, std::string file, std::optional<std::string> doc = std::nullopt) {
  idx::SymbolEntry s = morvex_test::symbol(std::move(name), std::move(file), 1);
  s.visibility = idx::SymbolVisibility::Public;
  s.doc_comment = std::move(doc);
  return s;
}

// The two fan-in numbers feed the file's reach. An authored description keeps the file out of
// file-meaning and weighs its undocumented symbols at 1 times the reach instead of 3.
idx::FileEntry ranked(std::string path, std::uint32_t fan_in, std::optional<std::uint32_t> weighted, bool authored,
                      FileContextKind kind = FileContextKind::Production) {
  idx::FileEntry f = file_entry(std::move(path), kind);
  f.fan_in = fan_in;
  f.weighted_fan_in = weighted;
  f.description_authored = authored;
  return f;
}

// Binary mode keeps the bytes as written, so drafts compare exactly. A file that cannot be opened
// reads as an empty string, just like an empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The report's lines from "Meaning gaps" on.
std::string queue_of(const std::string& report) {
  // A report with neither heading makes substr throw std::out_of_range, which fails the test
  // instead of passing on an empty queue.
  const std::size_t at = report.find("Meaning gaps (");
  return at == std::string::npos ? report.substr(report.find("No meaning gaps")) : report.substr(at);
}

// Changing project has no effect on a report until save_project writes it to project.json again.
struct GapsIndex : morvex_test::QueryIndex {
  idx::ProjectIndex project;
  void save_project() const { put("project.json", project); }
};

// Reach is the larger of the two fan-ins and at least 1, so an unknown file still ranks. A missing
// doc costs 3 times the reach under a synthesized description and 1 times under an authored one; a
// weak doc costs 2 times either way. Fan-ins 2 and 1, synthesized: 3 * 2 = 6 missing, 2 * 2 = 4
// weak.
TEST(GapsRanking, SaturatingUnsignedArithmetic) {
  const DocGap missing{DocGap::Missing{}};
  const DocGap weak{DocGap::TooShort{2}};
  struct Case {
    std::optional<FileDocSignal> signal;
    std::uint32_t reach, missing_impact, weak_impact;
  } cases[] = {
      {std::nullopt, 1, 3, 2},
      {FileDocSignal{0, 0, true}, 1, 1, 2},
      {FileDocSignal{0, 5, false}, 5, 15, 10},  // fan-in 0, weighted 5: reach 5
      {FileDocSignal{2, 1, false}, 2, 6, 4},
      {FileDocSignal{kMax, 7, false}, kMax, kMax, kMax},
      {FileDocSignal{kMax / 2, 0, true}, kMax / 2, kMax / 2, kMax - 1},
  };
  // The last two rows sit on either side of the limit: 2 * (kMax / 2) is kMax - 1, since halving
  // drops the odd unit, and still fits, while 3 * kMax has to stop at kMax.
  for (const auto& c : cases) {
    EXPECT_EQ(gc::reach(c.signal), c.reach);
    EXPECT_EQ(gc::symbol_impact(c.signal, missing), c.missing_impact);
    EXPECT_EQ(gc::symbol_impact(c.signal, weak), c.weak_impact);
  }
  EXPECT_EQ(gc::file_impact(FileDocSignal{2, 1, false}, 1, 0), 6u);
  // A file adds up its symbols. Authored with reach 2, one missing doc gives 2 and two weak docs
  // give 2 * 4 = 8, together 10.
  EXPECT_EQ(gc::file_impact(FileDocSignal{2, 1, true}, 1, 2), 10u);
  // A file without gaps still gets 1, not 0.
  EXPECT_EQ(gc::file_impact(std::nullopt, 0, 0), 1u);
  // The count must stay 64 bits wide until the limit is applied: 2^40 narrowed to 32 bits would be
  // 0.
  EXPECT_EQ(gc::file_impact(std::nullopt, std::uint64_t{1} << 40, 0), kMax);
  EXPECT_EQ(gc::file_impact(FileDocSignal{3, 3, false}, kMax, kMax), kMax);
}

// Entries sort by priority (the last number), then by impact (the fifth) and the fourth number,
// both descending, then by category and target. So w.rs::a leads P2 with impact 7, x.rs::a beats
// y.rs::a by 9 to 2 at equal impact, and b.rs::s precedes a.rs::s because its category sorts
// first.
TEST(GapsReport, TheQueueOrderTheCountsAndTheRollups) {
  std::vector<Gap> gaps = {
      {"z.rs::b", "d", gc::kPublicSymbolWeakDoc, 2, 6, 2},
      {"morvex.toml", "d", gc::kSubsystemDeclarations, 0, 0, 1},
      {"a.rs::s", "d", gc::kDocStalenessUnavailable, 0, 0, 3},
      {"z.rs", "d", gc::kFileMeaning, 0, 0, 1},
      {"b.rs::s", "d", gc::kDocStaleness, 0, 0, 3},
      {"a.rs::b", "d", gc::kPublicSymbolWeakDoc, 2, 6, 2},
      {"y.rs::a", "d", gc::kPublicSymbolDoc, 2, 6, 2},
      {"x.rs::a", "d", gc::kPublicSymbolDoc, 9, 6, 2},
      {"w.rs::a", "d", gc::kPublicSymbolDoc, 0, 7, 2},
      {"Cargo.toml", "d", gc::kManifestDescription, 0, 0, 0},
      {"a.rs", "d", gc::kFileMeaning, 0, 0, 1},
  };
  // Rollups sort by path, and their counts add up in the heading: 1 + 3 + 1 = 5.
  std::vector<FileRollup> rollups = {{"z.rs", "zd", 1}, {"a.rs", "ad", 3}, {"m.rs", "md", 1}};
  // The card's trailing spaces and blank lines shrink to one newline before the note, while its
  // inner indentation stays.
  const std::string report = gc::render_report("Documentation health [COMPLETE]:\n  x  \n\n", "note", gaps, rollups);
  EXPECT_EQ(report,
            "Documentation health [COMPLETE]:\n  x\n"
            "note\n"
            "Meaning gaps (11 actionable targets):\n"
            "Category counts: doc-staleness=1, doc-staleness-unavailable=1, file-meaning=2, manifest-description=1, "
            "public-symbol-doc=3, public-symbol-weak-doc=2, subsystem-declarations=1\n"
            "P0 [manifest-description] Cargo.toml - d\n"
            "P1 [file-meaning] a.rs - d\n"
            "P1 [file-meaning] z.rs - d\n"
            "P1 [subsystem-declarations] morvex.toml - d\n"
            "P2 [public-symbol-doc] w.rs::a - d\n"
            "P2 [public-symbol-doc] x.rs::a - d\n"
            "P2 [public-symbol-doc] y.rs::a - d\n"
            "P2 [public-symbol-weak-doc] a.rs::b - d\n"
            "P2 [public-symbol-weak-doc] z.rs::b - d\n"
            "P3 [doc-staleness] b.rs::s - d\n"
            "P3 [doc-staleness-unavailable] a.rs::s - d\n"
            "\nFile rollups (3 files, 5 underlying public-symbol gaps):\n"
            "[file-docs] a.rs - ad\n[file-docs] m.rs - md\n[file-docs] z.rs - zd\n");
  // The file count has a singular form; the gap count keeps its plural even at 1.
  std::vector<Gap> one = {{"a.rs::x", "d", gc::kPublicSymbolDoc, 0, 1, 2}};
  std::vector<FileRollup> single = {{"a.rs", "ad", 1}};
  EXPECT_TRUE(gc::render_report("card\n", std::nullopt, one, single)
                  .ends_with("\nFile rollups (1 file, 1 underlying public-symbol gaps):\n[file-docs] a.rs - ad\n"));
  // An empty queue drops the category counts and the rollup section too, and a card without a
  // final newline gets one so that the note starts its own line.
  std::vector<Gap> none;
  std::vector<FileRollup> no_rollups;
  EXPECT_EQ(gc::render_report("card", "note", none, no_rollups), "card\nnote\nNo meaning gaps found.\n");
}

// Of the seven symbols three become findings. The trait implementation, the private symbol, the
// one in a test file and the one with a full sentence of documentation drop out.
TEST(GapsCmd, TheSymbolFindingsRankedWithTheirRollups) {
  GapsIndex idx;
  idx.save_project();
  // lib.rs has reach 2, zero.rs reach 5 through its weighted fan-in alone. If the Test kind were
  // ignored, check would top the P2 entries with 3 * 9 = 27.
  idx.put("files.json", std::vector{ranked("src/lib.rs", 2, 1, false), ranked("src/zero.rs", 0, 5, true),
                                    ranked("tests/t.rs", 9, 9, false, FileContextKind::Test)});
  idx::SymbolEntry impl = api("fmt", "src/lib.rs");
  impl.trait_impl = true;
  idx::SymbolEntry hidden = api("inner", "src/lib.rs");
  hidden.visibility = idx::SymbolVisibility::Private;
  idx.put("symbols.json",
          std::vector{api("parse", "src/lib.rs"), impl, hidden, api("check", "tests/t.rs"),
                      api("short", "src/zero.rs", "Too short."), api("open", "src/zero.rs"),
                      api("fine", "src/zero.rs", "Reads the configuration and returns every setting it names.")});
  const auto report = gc::gaps_report(idx.root, false);
  ASSERT_TRUE(report.ok()) << report.message();
  // Impact outranks category: the weak doc at 2 * 5 = 10 precedes the missing docs at 3 * 2 = 6
  // and 1 * 5 = 5. The rollup for zero.rs adds 5 + 10 = 15 and, its fan_in being 0, shows neither
  // fan-in number, although the weighted one is 5.
  EXPECT_EQ(queue_of(*report),
            "Meaning gaps (4 actionable targets):\n"
            "Category counts: file-meaning=1, public-symbol-doc=2, public-symbol-weak-doc=1\n"
            "P1 [file-meaning] src/lib.rs - add //! module docs or document the dominant/file-stem-matching symbol\n"
            "P2 [public-symbol-weak-doc] src/zero.rs::short - weak doc comment: too short (2 words) "
            "(impact=10, fan_in=0, weighted_fan_in=5, desc=authored)\n"
            "P2 [public-symbol-doc] src/lib.rs::parse - missing doc comment "
            "(impact=6, fan_in=2, weighted_fan_in=1, desc=synthesized)\n"
            "P2 [public-symbol-doc] src/zero.rs::open - missing doc comment "
            "(impact=5, fan_in=0, weighted_fan_in=5, desc=authored)\n"
            "\nFile rollups (2 files, 3 underlying public-symbol gaps):\n"
            "[file-docs] src/lib.rs - 1 public doc gaps: 1 missing doc (impact=6, fan_in=2, weighted_fan_in=1, "
            "desc=synthesized)\n"
            "[file-docs] src/zero.rs - 2 public doc gaps: 1 missing doc, 1 weak doc (impact=15, desc=authored)\n");
  EXPECT_TRUE(report->starts_with("Documentation health [")) << *report;

  // Without files.json every public symbol counts, each with reach 1 and a synthesized file.
  fs::remove(idx.root / ".morvex/files.json");
  const auto bare = gc::gaps_report(idx.root, false);
  ASSERT_TRUE(bare.ok());
  EXPECT_NE(bare->find("P2 [public-symbol-doc] tests/t.rs::check - missing doc comment (impact=3, fan_in=0, "
                       "weighted_fan_in=0, desc=synthesized)\n"),
            std::string::npos)
      << *bare;
  // The same two symbols now add up to 3 * 1 + 2 * 1 = 5.
  EXPECT_NE(bare->find("[file-docs] src/zero.rs - 2 public doc gaps: 1 missing doc, 1 weak doc (impact=5, "
                       "desc=synthesized)\n"),
            std::string::npos);
  // File-meaning entries come from the records in files.json, so without it there are none.
  EXPECT_EQ(bare->find("file-meaning"), std::string::npos);
}

TEST(GapsCmd, TheManifestAndTheSubsystemDeclarations) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string manifest_line;  // empty: no manifest gap
  } cases[] = {
      {{{"Cargo.toml", "[package]\nname = \"x\"\ndescription = \"A tool\"\n"}, {"package.json", "{\"name\": \"x\"}"}},
       ""},
      {{{"Cargo.toml", "[package]\nname = \"x\"\ndescription = \"  \"\n"},
        {"package.json", "{\"description\": \"d\"}"}},
       "P0 [manifest-description] Cargo.toml - missing [package].description\n"},
      {{{"pyproject.toml", "[project]\nname = \"x\"\n"}},
       "P0 [manifest-description] pyproject.toml - missing [project].description\n"},
      {{{"package.json", "not json"}}, "P0 [manifest-description] package.json - missing top-level description\n"},
      {{{"CMakeLists.txt", "project(x VERSION 1)\n"}, {"go.mod", "module x\n"}},
       "P0 [manifest-description] CMakeLists.txt - missing project DESCRIPTION\n"},
      {{{"go.mod", "module x\n"}},
       "P0 [manifest-description] go.mod - go.mod has no description field; add README or morvex purpose\n"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    GapsIndex idx;
    idx.save_project();
    for (const auto& [name, text] : c.files) idx.write(name, text);
    const auto report = gc::gaps_report(idx.root, false);
    ASSERT_TRUE(report.ok());
    // Cuts out the first P0 line with its newline, or gives an empty string when the report has no
    // such line.
    const std::size_t at = report->find("P0 ");
    EXPECT_EQ(at == std::string::npos ? "" : report->substr(at, report->find('\n', at) + 1 - at), c.manifest_line);
  }

  GapsIndex idx;
  // Seven names against a display limit of six: in sorted order zeta comes last and turns into the
  // dots, while the count still says 7.
  idx.project.subsystems = {"zeta", "api", "core", "db", "ui", "net", "cli"};
  idx.save_project();
  // The purpose of db is blank, so the line counts 1 generated purpose rather than 2.
  idx.put("subsystems.json",
          std::vector<idx::SubsystemIndex>{{"api", "Serves", {}, {}, {}, 0.0, 0}, {"db", "  ", {}, {}, {}, 0.0, 0}});
  const std::string declarations =
      "P1 [subsystem-declarations] morvex.toml - 0 declared subsystems; 7 auto-detected (1 with generated "
      "purposes): api, cli, core, db, net, ui, ...\n";
  // What counts is a named table under subsystem. An empty file, a bare [subsystem], a string of
  // that name, a broken header and an unrelated table read as 0 declarations, and the malformed
  // text does not fail the report.
  for (const char* toml : {"", "[subsystem]\n", "subsystem = \"api\"\n", "[subsystem\n", "[other]\nx = 1\n"}) {
    idx.write("morvex.toml", toml);
    const auto report = gc::gaps_report(idx.root, false);
    EXPECT_NE(report->find(declarations), std::string::npos) << toml << "\n" << *report;
  }
  // One declaration closes the gap, even with six of the seven detected subsystems undeclared.
  idx.write("morvex.toml", "[subsystem.api]\nfiles = []\n");
  EXPECT_EQ(gc::gaps_report(idx.root, false)->find("subsystem-declarations"), std::string::npos);
  // No listed subsystem: no gap, whatever morvex.toml holds.
  fs::remove(idx.root / "morvex.toml");
  // subsystems.json still holds api and db here, so it is the project's own list that decides.
  idx.project.subsystems.clear();
  idx.save_project();
  EXPECT_EQ(queue_of(*gc::gaps_report(idx.root, false)), "No meaning gaps found.\n");
}

TEST(GapsCmd, DocStalenessOnARealHistory) {
  morvex_test::GitRepo repo;
  repo.write("src/lib.rs",
             "/// Opens the store at the given path and reads its records.\n"
             "pub fn open() {\n    one();\n}\n\n"
             "/// Closes the store and flushes every pending record.\n"
             "pub fn close() {}\n");
  repo.commit("first");
  repo.write("src/lib.rs",
             "/// Opens the store at the given path and reads its records.\n"
             "pub fn open() {\n    two();\n}\n\n"
             "/// Closes the store and flushes every pending record.\n"
             "pub fn close() {}\n");
  repo.commit("the body changes, the comment stays");
  repo.write("src/new.rs", "/// Builds the new thing from its parts in order.\npub fn build() {}\n");  // untracked
  idx::SymbolEntry open = api("open", "src/lib.rs", "Opens the store at the given path and reads its records.");
  open.start_line = 2;
  open.end_line = 4;
  idx::SymbolEntry close = api("close", "src/lib.rs", "Closes the store and flushes every pending record.");
  close.start_line = 7;
  close.end_line = 7;
  idx::SymbolEntry build = api("build", "src/new.rs", "Builds the new thing from its parts in order.");
  build.start_line = 2;
  build.end_line = 2;
  // Authored descriptions and an empty project keep the other categories quiet, leaving staleness
  // alone in the queue.
  repo.write(".morvex/project.json", base::json::codec::to_json(idx::ProjectIndex{}));
  repo.write(".morvex/files.json", base::json::codec::to_json(std::vector{ranked("src/lib.rs", 0, 0, true),
                                                                          ranked("src/new.rs", 0, 0, true)}));
  repo.write(".morvex/symbols.json", base::json::codec::to_json(std::vector{build, open, close}));
  // Through a git that logs its runs: each file's history is loaded once, for the queue
  // and the health card alike.
  const fs::path log = repo.root() / "git-runs.log";
  const fs::path bin = morvex_test::stand_in_git(repo.root() / ".." / (repo.root().filename().string() + "-bin"),
                                                 "exec '" + morvex_test::real_git() + "' \"$@\"", log);
  std::optional<base::Result<std::string>> run;
  {
    morvex_test::EnvGuard path("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
    run = gc::gaps_report(repo.root(), false);
  }
  fs::remove_all(bin.parent_path());
  const auto& report = *run;
  ASSERT_TRUE(report.ok()) << report.message();
  // Two files give two blames, although lib.rs has two documented symbols and both the queue and
  // the health card use the results.
  std::size_t blames = 0;
  std::istringstream runs(read_file(log));
  for (std::string line; std::getline(runs, line);) blames += line.find(" blame ") != std::string::npos ? 1 : 0;
  EXPECT_EQ(blames, 2u) << read_file(log);
  fs::remove(log);
  const std::string queue = queue_of(*report);
  EXPECT_TRUE(
      queue.starts_with("Meaning gaps (2 actionable targets):\n"
                        "Category counts: doc-staleness=1, doc-staleness-unavailable=1\n"
                        "P3 [doc-staleness] src/lib.rs::open - symbol source changed after its exact "
                        "attached documentation span\n"
                        "P3 [doc-staleness-unavailable] src/new.rs::build - staleness unavailable: "))
      << queue;
  // The health card reads the same histories: one stale doc, one unavailable.
  EXPECT_NE(report->find("Freshness:  1 / 2 verified docs fresh (unavailable; 1 stale, 1 unavailable, 0 unsupported)"),
            std::string::npos)
      << *report;

  // Without .git at the root there is no staleness step.
  fs::rename(repo.root() / ".git", repo.root() / "dot-git");
  // Even the untracked file is no longer reported as unavailable: the step is skipped, not failed
  // symbol by symbol.
  const auto without = gc::gaps_report(repo.root(), false);
  EXPECT_EQ(queue_of(*without), "No meaning gaps found.\n");
  fs::rename(repo.root() / "dot-git", repo.root() / ".git");
}

// Blocks come out sorted by name, and the later of two records with the same name wins, so five go
// in and four come out. The last three fields of a record do not appear in the draft.
TEST(GapsDraft, TheLayoutOfTheDraft) {
  const std::vector<idx::SubsystemIndex> subsystems = {
      {"storage", "Keeps records", {"src/store.rs", "src/disk.rs"}, {"Store::open"}, {"src/store.rs"}, 0.5, 3},
      {"api", "", {}, {"serve", "route"}, {}, 0.0, 0},
      {"ui kit.v2", "The user's own view", {"ui/a.ts"}, {}, {}, 0.0, 0},
      {"dup", "first", {"x"}, {}, {}, 0.0, 0},
      {"dup", "second", {"y"}, {}, {}, 0.0, 0},
  };
  // A list of one stays on its line; a longer one gets a line per item. Strings take single quotes
  // unless they hold an apostrophe, which a TOML literal string cannot contain. The key "ui
  // kit.v2" needs quotes because a bare key allows no space and its dot would open a nested table.
  const auto text = gc::render_subsystem_draft(subsystems);
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_EQ(*text,
            "# Draft subsystem declarations from computed MORVEX clusters.\n"
            "# Review, edit, and copy accepted blocks into morvex.toml.\n"
            "\n"
            "[subsystem.api]\n"
            "files = []\n"
            "interface = [\n    'serve',\n    'route',\n]\n"
            "purpose = ''\n"
            "\n"
            "[subsystem.dup]\n"
            "files = ['y']\n"
            "interface = []\n"
            "purpose = 'second'\n"
            "\n"
            "[subsystem.storage]\n"
            "files = [\n    'src/store.rs',\n    'src/disk.rs',\n]\n"
            "interface = ['Store::open']\n"
            "purpose = 'Keeps records'\n"
            "\n"
            "[subsystem.\"ui kit.v2\"]\n"
            "files = ['ui/a.ts']\n"
            "interface = []\n"
            "purpose = \"The user's own view\"\n");
  // Reading the draft back shows that it is valid TOML; a repeated [subsystem.dup] header would be
  // a parse error.
  const auto parsed = toml_value::parse_document(*text);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(parsed->find("subsystem")->table()->size(), 4u);
  // TOML text must be UTF-8, so a name with the byte 0xFF gives an error instead of a draft.
  const auto bad = gc::render_subsystem_draft({{"bad\xff", "", {}, {}, {}, 0.0, 0}});
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.message().starts_with("failed to render subsystem draft: ")) << bad.message();
}

TEST(GapsDraft, WrittenByRenameWithItsNote) {
  GapsIndex idx;
  idx.save_project();
  idx.put("subsystems.json", std::vector<idx::SubsystemIndex>{{"core", "Core", {"a.rs"}, {}, {}, 0.0, 0}});
  // A link planted at the draft's name is replaced; its target stays as it was.
  idx.write("victim.txt", "untouched");
  // Opening this path for writing would follow the link and overwrite victim.txt, whereas a rename
  // replaces the link itself.
  fs::create_symlink(idx.root / "victim.txt", idx.root / ".morvex/subsystems.draft.toml");
  auto p = printed([&] { return gc::gaps_cmd(idx.root, true); });
  EXPECT_EQ(p.error, "");
  const fs::path draft = idx.root / ".morvex/subsystems.draft.toml";
  EXPECT_NE(p.out.find("\nDraft subsystem declarations: " + draft.string() + "\n"), std::string::npos) << p.out;
  EXPECT_FALSE(fs::is_symlink(draft));
  EXPECT_EQ(read_file(idx.root / "victim.txt"), "untouched");
  // The draft matches a direct rendering of the same record, so its trip through subsystems.json
  // loses nothing the draft shows.
  EXPECT_EQ(read_file(draft), *gc::render_subsystem_draft({{"core", "Core", {"a.rs"}, {}, {}, 0.0, 0}}));
  // The note shows the root as given.
  morvex_test::TempRepo cwd_repo;
  // The current directory belongs to the whole process, so it goes back before the check and
  // before cwd_repo is destroyed; otherwise later code would run from the wrong place.
  const fs::path before = fs::current_path();
  fs::current_path(cwd_repo.root);
  const auto note = gc::write_subsystem_draft(".", {{"core", "", {}, {}, {}, 0.0, 0}});
  fs::current_path(before);
  EXPECT_EQ(note.value_or(""), "Draft subsystem declarations: ./.morvex/subsystems.draft.toml");

  // Nothing to write: the note, and no .morvex left behind where there was none.
  morvex_test::TempRepo bare;
  // An empty list is a success with its own note, not an error.
  EXPECT_EQ(gc::write_subsystem_draft(bare.root, {}).value_or(""),
            "Draft subsystem declarations: no subsystems to write");
  EXPECT_FALSE(fs::exists(bare.root / ".morvex"));
  // A plain file where the directory goes: the failure, and no report.
  bare.write(".morvex", "a file");
  const auto blocked = gc::write_subsystem_draft(bare.root, {{"core", "", {}, {}, {}, 0.0, 0}});
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.message().starts_with("failed to create " + (bare.root / ".morvex").string() + ": "));
  // No index: the hyphen message, nothing written even with --draft.
  morvex_test::TempRepo none;
  p = printed([&] { return gc::gaps_cmd(none.root, true); });
  EXPECT_EQ(p.error, "No index found - run morvex generate first");
  EXPECT_TRUE(fs::is_empty(none.root));
}

}  // namespace
