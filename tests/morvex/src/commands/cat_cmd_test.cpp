/*
 * Runs cat_index against a small project index on disk and compares the printed text and the error
 * exactly in nearly every check. The CatIndex fixture writes the sources, records their
 * fingerprints, then writes the JSON records that the cards are built from. Tests then ask for a
 * subsystem, a symbol or a file, with a region taking precedence over a symbol and a symbol over
 * the plain file card. Several tests change or delete files after the fixture is built, so the
 * index and the disk disagree and the banners and failures show.
 */
#include "morvex/src/commands/cat_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "morvex/src/index/freshness.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
namespace idx = morvex::index;
namespace types = morvex::types;
using morvex::commands::cat_cmd::cat_index;
using morvex_test::described;
using morvex_test::printed;
using morvex_test::symbol;

// Sources on disk with their fingerprints recorded, files with every field of the card.
struct CatIndex : morvex_test::TempRepo {
  // Collects fingerprints in memory; they reach disk only when the constructor writes
  // project.json. A source changed after that no longer matches its record.
  idx::ProjectIndex project;

  CatIndex() {
    // Every put_source call must come before project.json is written below, or its fingerprint
    // would be missing and the file would be reported as new.
    put_source("src/lib.rs", "//! Parses settings.\npub fn parse() {}\n");
    put_source("src/plain.rs", "pub fn plain() {}\n");
    put_source("src/hot.rs", "pub fn hot() {}\n");
    put_source("src/main.rs", "fn main() {}\n");
    write("src/new.rs", "fn fresh() {}\n");  // no fingerprint recorded
    project.entry_points = {"src/lib.rs"};
    write(".morvex/project.json", base::json::codec::to_json(project));

    // Sets every optional part of the file card. This is also the one source with a //! line, and
    // the one file card expected to read [authored].
    idx::FileEntry lib = described("src/lib.rs", "Parses settings.");
    lib.hotspot = true;
    lib.role = types::FileRole::Config;
    lib.subsystem = "core";
    lib.exports = {"parse", "Settings"};
    lib.surface_tags = {types::SurfaceTag::Filesystem, types::SurfaceTag::Shell};
    lib.evidence_lines = {"reads a file (L2)", "runs a shell"};
    lib.quality_tags = {types::QualityTag::ComplexFlow, types::QualityTag::Undocumented};
    lib.fan_in = 3;
    lib.weighted_fan_in = 5;
    // The three risk scores sit around the level limits: 0.39 is still low, 0.4 is already medium
    // and 0.7 is high.
    lib.risk_score = 0.4f;
    lib.semantic_summary = "settings \"parser\"";
    idx::FileEntry plain = described("src/plain.rs", "Something plain");
    plain.weighted_fan_in = 9;  // no fan-in line: not a hotspot, fan-in 0
    idx::FileEntry hot = described("src/hot.rs", "Hot");
    hot.hotspot = true;
    hot.risk_score = 0.7f;
    idx::FileEntry main = described("src/main.rs", "Entry");
    main.fan_in = 1;
    main.weighted_fan_in = 1;
    main.risk_score = 0.39f;
    write(".morvex/files.json",
          base::json::codec::to_json(std::vector{lib, plain, hot, main, described("src/new.rs", "New")}));
    idx::QualityEntry q;
    q.file = "src/lib.rs";
    q.cognitive_complexity_max = 5;
    idx::QualityEntry later = q;
    later.cognitive_complexity_max = 31;  // a later row replaces an earlier one
    // A row whose maximum is left at its default adds no Quality line to the card for plain.rs.
    idx::QualityEntry zero;
    zero.file = "src/plain.rs";
    // main.rs has a complexity maximum but no quality tags, so its Quality line holds the "(max
    // CC=12)" part alone.
    idx::QualityEntry only_suffix;
    only_suffix.file = "src/main.rs";
    only_suffix.cognitive_complexity_max = 12;
    write(".morvex/quality.json", base::json::codec::to_json(std::vector{q, later, zero, only_suffix}));

    idx::SymbolEntry parse = symbol("parse", "src/lib.rs", 2);
    parse.visibility = idx::SymbolVisibility::Public;
    parse.cognitive_complexity = 7;
    // The first and last ids name the main and hot symbols written below. "gone::id" matches no
    // record, yet it still counts towards the three callers and is printed as "?".
    parse.callers = {"src/main.rs::main#1", "gone::id", "src/hot.rs::hot#1"};
    parse.callees = {"src/hot.rs::hot#1", "gone::id"};
    parse.has_guard_coverage = true;
    parse.panic_sites = 2;
    // A second symbol with the same name in the same file: asking for parse must print both cards,
    // in index order. It has no complexity, callers or callees, so those lines are left out of its
    // card.
    idx::SymbolEntry overload = symbol("parse", "src/lib.rs", 9, idx::SymbolKind::Macro);
    write(".morvex/symbols.json",
          base::json::codec::to_json(std::vector{symbol("main", "src/main.rs", 1), parse,
                                                 symbol("Settings", "src/lib.rs", 5, idx::SymbolKind::Type),
                                                 symbol("hot", "src/hot.rs", 1), overload}));
    // src/main.rs is listed by both core and late, which decides the subsystem shown beside a
    // caller. The bare entry has no hotspots or interface, so its view ends after the counts, and
    // the density 0.456 prints as 0.46.
    write(".morvex/subsystems.json",
          base::json::codec::to_json(std::vector<idx::SubsystemIndex>{
              {"core", "Core types", {"src/lib.rs", "src/main.rs"}, {"parse", "Settings"}, {"src/lib.rs"}, 0.456, 0},
              {"bare", "", {"src/hot.rs"}, {}, {}, 0.0, 0},
              {"late", "Later", {"src/main.rs"}, {}, {}, 1.0, 0}}));
  }

  // The text is written first because the fingerprint is taken from the file on disk, and the
  // result is dereferenced without a check.
  void put_source(const std::string& path, std::string_view text) {
    write(path, text);
    project.file_hashes[path] = *idx::freshness::hash_current_file(root / path);
  }
};

// A typed empty optional. The braced list in the last test needs both elements to have one type,
// which a bare std::nullopt would not give.
const std::optional<std::string> kNone = std::nullopt;

// A file can be named by its full path or by its base name, and case does not matter: LIB.RS finds
// src/lib.rs. The expected text also fixes the order of the tags and lines.
TEST(CatCmd, TheFileCardLineByLine) {
  CatIndex idx;
  struct Case {
    const char* file;
    std::string out;
  } cases[] = {
      {"LIB.RS",
       "[HOTSPOT] [ENTRY] [ROLE:config] lib.rs [authored] \u2014 Parses settings.\n"
       "[computed] Subsystem: core\n"
       "[computed] Exports: parse, Settings\n"
       "[computed] Surface: filesystem, shell\n"
       "[computed] Evidence:\n  - reads a file (L2)\n  - runs a shell\n"
       "[computed] Quality: complex-flow (max CC=31), undocumented\n"
       "[computed] Fan-in: 3 architectural, 5 weighted\n"
       "[computed] Risk score: 0.40 (medium)\n"
       "[computed] Semantic: \"settings \"parser\"\"\n"},
      // No tags: the base name first. Fan-in 0 off a hotspot: no line, whatever the weight.
      {"src/plain.rs", "plain.rs [proposed] \u2014 Something plain\n"},
      // A hotspot with fan-in 0 and no weighted measure.
      {"hot.rs",
       "[HOTSPOT] hot.rs [proposed] \u2014 Hot\n"
       "[computed] Fan-in: 0 architectural, weighted unavailable; regenerate index\n"
       "[computed] Risk score: 0.70 (high)\n"},
      {"main.rs",
       "main.rs [proposed] \u2014 Entry\n"
       "[computed] Quality: (max CC=12)\n"
       "[computed] Fan-in: 1 architectural, 1 weighted\n"
       "[computed] Risk score: 0.39 (low)\n"},
      {"new.rs", "[NEW FILE: not yet indexed]\nnew.rs [proposed] \u2014 New\n"},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return cat_index(idx.root, c.file, kNone, kNone, false); });
    EXPECT_EQ(p.error, "") << c.file;
    EXPECT_EQ(p.out, c.out) << c.file;
  }
}

TEST(CatCmd, SourceAfterTheCardAndItsFailures) {
  CatIndex idx;
  auto p = printed([&] { return cat_index(idx.root, "plain.rs", kNone, kNone, true); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "plain.rs [proposed] \u2014 Something plain\n---\npub fn plain() {}\n");

  // Deleted after indexing: the stale banner, the card, then the failure.
  fs::remove(idx.root / "src/plain.rs");
  p = printed([&] { return cat_index(idx.root, "plain.rs", kNone, kNone, true); });
  EXPECT_EQ(p.out,
            "[STALE: src/plain.rs modified since last index \u2014 run morvex generate]\n"
            "plain.rs [proposed] \u2014 Something plain\n");
  EXPECT_EQ(p.error, "cannot read " + (idx.root / "src/plain.rs").string() + ": No such file or directory");

  // Not UTF-8: the card, and not even the "---" line.
  idx.write("src/hot.rs", "pub fn hot() { \"\xfe\" }\n");
  p = printed([&] { return cat_index(idx.root, "hot.rs", kNone, kNone, true); });
  // The rewritten file no longer matches its recorded fingerprint, so the card need not be the
  // first thing printed; only the end of the output is compared.
  EXPECT_TRUE(p.out.ends_with("(high)\n")) << p.out;
  EXPECT_EQ(p.out.find("---"), std::string::npos);
  EXPECT_EQ(p.error, "cannot read " + (idx.root / "src/hot.rs").string() + ": stream did not contain valid UTF-8");

  // An indexed file turned into a link out of the root: the card, never the file it names.
  morvex_test::TempRepo other;
  other.write("secret", "the secret\n");
  // The old file has to go first, since create_symlink fails when the path already exists.
  fs::remove(idx.root / "src/main.rs");
  fs::create_symlink(other.root / "secret", idx.root / "src/main.rs");
  p = printed([&] { return cat_index(idx.root, "main.rs", kNone, kNone, true); });
  EXPECT_EQ(p.out.find("the secret"), std::string::npos) << p.out;
  // The message gives the requested path as it was built, but the root in resolved form. The
  // expected text therefore resolves the root too, which matters when the temporary directory is
  // itself reached through a link.
  EXPECT_EQ(p.error, "cannot read " + (idx.root / "src/main.rs").string() + ": it lies outside the root " +
                         fs::weakly_canonical(idx.root).string() + "; name a path inside the project");
}

// Without a morvex.toml the core view reads [proposed]; an empty [subsystem.bare] table is enough
// to make bare read [authored], even with no description. Unlike file names, subsystem names are
// case-sensitive, so Core is refused.
TEST(CatCmd, TheSubsystemView) {
  CatIndex idx;
  struct Case {
    const char* toml;
    const char* region;
    std::string out;
    std::string error;
  } cases[] = {
      {nullptr, "core",
       "core [proposed] \u2014 Core types\n[computed] Files: 2 | Density: 0.46\n"
       "\n[computed] Hotspots:\n  [HOTSPOT] lib.rs\n"
       "\n[computed] Interface: parse, Settings\n",
       ""},
      {"[subsystem.bare]\n", "bare", "bare [authored] \u2014 \n[computed] Files: 1 | Density: 0.00\n", ""},
      {nullptr, "Core", "", "subsystem 'Core' not found. Available: core, bare, late"},
  };
  for (const auto& c : cases) {
    // Clears the toml left by the case before. Removing a file that does not exist is not an
    // error, so the first pass is fine.
    fs::remove(idx.root / "morvex.toml");
    if (c.toml != nullptr) idx.write("morvex.toml", c.toml);
    // --region wins over a file and a symbol; the view prints no banner.
    const auto p = printed([&] { return cat_index(idx.root, "new.rs", std::string(c.region), "parse", true); });
    EXPECT_EQ(p.error, c.error) << c.region;
    EXPECT_EQ(p.out, c.out) << c.region;
  }
  // A missing subsystems.json acts as an empty list: the error is "not found" with no names after
  // it, not a read failure.
  fs::remove(idx.root / ".morvex/subsystems.json");
  const auto p = printed([&] { return cat_index(idx.root, kNone, std::string("core"), kNone, false); });
  EXPECT_EQ(p.error, "subsystem 'core' not found. Available: ");
}

TEST(CatCmd, TheSymbolCards) {
  CatIndex idx;
  // The source flag is on, yet the expected text has no "---" or source: symbol cards ignore it.
  auto p = printed([&] { return cat_index(idx.root, "lib.rs", kNone, std::string("parse"), true); });
  EXPECT_EQ(p.error, "");
  // Two symbols of one name, one banner (none here: the file is fresh); callers by file
  // and subsystem (a later subsystem listing a path wins), "?" and "—" for a lost id.
  EXPECT_EQ(p.out,
            "parse [function] [public] lines 2-6\n"
            "Cognitive complexity: 7\n"
            "Callers: 3\n  main.rs (late)\n  ? (\u2014)\n  hot.rs (bare)\n"
            "Callees: 2\n  hot.rs\n  ?\n"
            "Guards: yes | Panic sites: 2\n"
            "parse [macro] [private] lines 9-13\n"
            "Guards: no | Panic sites: 0\n");
  // new.rs has a file record but no symbols, so the list of names is empty. Nothing is printed
  // before the failure, not even the new-file banner.
  p = printed([&] { return cat_index(idx.root, "new.rs", kNone, std::string("fresh"), false); });
  EXPECT_EQ(p.error, "symbol 'fresh' not found in src/new.rs. Available: ");
  EXPECT_EQ(p.out, "");
  // Symbol names are case-sensitive. The names offered are those of this file alone, in index
  // order, with the repeated parse kept.
  p = printed([&] { return cat_index(idx.root, "lib.rs", kNone, std::string("Parse"), false); });
  EXPECT_EQ(p.error, "symbol 'Parse' not found in src/lib.rs. Available: parse, Settings, parse");
}

TEST(CatCmd, LevelsAndTheFailuresOfEach) {
  CatIndex idx;
  // A symbol alone is not enough; it needs a file to be looked up in.
  auto p = printed([&] { return cat_index(idx.root, kNone, kNone, std::string("parse"), false); });
  EXPECT_EQ(p.error, "provide a file path or --region <subsystem>");
  // Every indexed path ends in "rs", but a name has to match whole path components, so this finds
  // nothing.
  p = printed([&] { return cat_index(idx.root, "rs", kNone, kNone, false); });
  EXPECT_EQ(p.error, "'rs' not found in index \u2014 run morvex generate first");

  // An unreadable files.json fails the file card by its name, and leaves the symbol card
  // without the file.
  idx.write(".morvex/files.json", "[{\"path\": 1}]");
  p = printed([&] { return cat_index(idx.root, "lib.rs", kNone, kNone, false); });
  EXPECT_TRUE(p.error.starts_with("failed to parse files.json: ")) << p.error;
  p = printed([&] { return cat_index(idx.root, "lib.rs", kNone, std::string("parse"), false); });
  EXPECT_EQ(p.error, "'lib.rs' not found in index \u2014 run morvex generate first");
  fs::remove(idx.root / ".morvex/files.json");
  p = printed([&] { return cat_index(idx.root, "lib.rs", kNone, kNone, false); });
  EXPECT_EQ(p.error, "failed to read files.json: No such file or directory");

  morvex_test::TempRepo empty;
  // The missing index is reported the same way for a file and for a region, before either is
  // looked up.
  for (const auto& region : {kNone, std::optional<std::string>("core")}) {
    p = printed([&] { return cat_index(empty.root, "lib.rs", region, kNone, false); });
    EXPECT_EQ(p.error, "No index found \u2014 run morvex generate first");
  }
  // A failed lookup must not create the index directory as a side effect.
  EXPECT_FALSE(fs::exists(empty.root / ".morvex"));
}

}  // namespace
