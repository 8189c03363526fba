/*
 * Checks how the summary command turns a saved index into printed text. The first tests call its
 * helpers directly: declared subsystem names, the index's timestamp, the commit count and the
 * stale notice. The rest write an index into a temporary repository, run summary under an output
 * capture and compare the text. summary gets just the root path and reads the index from disk, so
 * a test that edits the project must save it before the next run.
 */
#include "morvex/src/commands/summary_cmd.hpp"

#include <gtest/gtest.h>

#include "base/src/datetime.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/git_repo.hpp"
#include "morvex/src/temp_repo.hpp"

namespace sc = morvex::commands::summary_cmd;
using morvex_test::TempRepo;

// A missing, malformed or wrongly typed manifest gives an empty result, the same as one that
// declares nothing. Dotted keys, table headers and quoted names can all declare a subsystem, and
// the names come out sorted.
TEST(DeclaredSubsystemNames, KeysOfTheSubsystemTableOrNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> toml;  // none: no file
    sc::SubsystemNames expected;
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"not TOML", "[subsystem\n", {}},
      {"not UTF-8", "[subsystem.a]\nfiles = [\"\xff\"]\n", {}},
      {"no subsystem table", "[architecture]\nallowed_dependency = []\n", {}},
      {"subsystem is not a table", "subsystem = \"core\"\n", {}},
      // The dotted key stands inside the api table, so it names no subsystem.
      {"tables in name order", "[subsystem.zeta]\nfiles = [\"z/**\"]\n[subsystem.api]\nsubsystem.core.files = []\n",
       {"api", "zeta"}},
      {"valid", "subsystem.core.files = [\"src/**\"]\n[subsystem.api]\n[subsystem.\"ui kit\"]\n",
       {"api", "core", "ui kit"}},
      {"an empty table", "[subsystem]\n", {}},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    if (c.toml) repo.write("morvex.toml", *c.toml);
    EXPECT_EQ(sc::declared_subsystem_names(repo.root), c.expected) << c.name;
  }
}

TEST(DeclaredSubsystemNames, OnlyARegularFileIsRead) {
  TempRepo repo;
  // /dev/zero has no end, so code that followed the link and read to end of file would not return.
  std::filesystem::create_symlink("/dev/zero", repo.root / "morvex.toml");
  EXPECT_TRUE(sc::declared_subsystem_names(repo.root).empty());
}

// ----- the summary --------------------------------------------------------------------


namespace {

namespace idx = morvex::index;

// A failed format yields an empty string instead of dereferencing a result without a value.
std::string utc(std::int64_t seconds) {
  auto text = base::datetime::format_utc(seconds, 0);
  return text.ok() ? *text : "";
}

// Strict on shape, loose on padding: the Z is required and fractions or offsets are refused, yet
// 2024-1-2T3:4:5Z parses to the same second as the padded form. Fields are range checked, and a
// huge year gives no value instead of overflowing.
TEST(SummaryGeneratedAt, OnlyTheWholeSecondUtcFormParses) {
  const std::int64_t t = 1704164645;  // 2024-01-02T03:04:05Z
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"2024-01-02T03:04:05Z", t},
      {"2024-1-2T3:4:5Z", t},
      {"1970-01-01T00:00:00Z", 0},
      {"2024-01-02T03:04:05", std::nullopt},
      {"2024-01-02T03:04:05.5Z", std::nullopt},
      {"2024-01-02T03:04:05+00:00", std::nullopt},
      {"2024-01-02 03:04:05Z", std::nullopt},
      {"2024-01-02T03:04Z", std::nullopt},
      {"2024-01-02-07T03:04:05Z", std::nullopt},
      {"2024-13-02T03:04:05Z", std::nullopt},
      {"2024-00-02T03:04:05Z", std::nullopt},
      {"2024-01-32T03:04:05Z", std::nullopt},
      {"2024-01-00T03:04:05Z", std::nullopt},
      {"2024-01-02T24:04:05Z", std::nullopt},
      {"2024-01-02T03:60:05Z", std::nullopt},
      {"2024-01-02T03:04:60Z", std::nullopt},
      {"+2024-01-02T03:04:05Z", std::nullopt},
      {"9999999999999-01-02T03:04:05Z", std::nullopt},
      {"", std::nullopt},
      {"Z", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::parse_generated_at(c.text), c.seconds) << c.text;
  // Days count from 1970-01-01. 2000-01-01 is day 10957, and 31 days of January plus 29 of a leap
  // February make 1 March day 11017. Dates before the epoch are negative.
  EXPECT_EQ(sc::days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(sc::days_from_civil(1969, 12, 31), -1);
}

TEST(SummaryCommitCount, AnUnsignedThirtyTwoBitDecimalAfterTrimming) {
  // 4294967295 is the largest unsigned 32-bit value; one more gives no count instead of wrapping
  // to 0. The last literal is split because a hex escape takes every hex digit that follows, so
  // the 1 would join it.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> count;
  } cases[] = {{"3\n", 3},           {"  25 \n", 25},   {"4294967295\n", 4294967295u}, {"4294967296\n", std::nullopt},
               {"-1\n", std::nullopt}, {"+1\n", std::nullopt}, {"1 2\n", std::nullopt}, {"\n", std::nullopt},
               {"\xff" "1\n", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(sc::parse_commit_count(c.text), c.count) << c.text;
}

TEST(SummaryStaleNotice, CommitsBehindOrDaysOldOnceBothAreKnown) {
  morvex_test::GitRepo repo;
  std::vector<std::string> ids;
  // Of these 26 commits, ids[i] lies 25 - i behind the head: ids[22] is 3 behind, ids[5] is 20.
  for (int i = 0; i <= 25; ++i) {
    repo.write("f.txt", std::to_string(i));
    ids.push_back(repo.commit("c" + std::to_string(i)));
  }
  const std::int64_t now = 1'800'000'000;
  // The notice needs more than 20 commits or an age over 7 days, 604800 seconds. At 20 commits,
  // exactly 604800 seconds says nothing and 604801 speaks; 21 commits speak at age zero. White
  // space around the id is trimmed, while an empty id or one with a leading dash gives no notice.
  struct Case {
    std::string commit;
    std::string generated_at;
    std::string notice;
  } cases[] = {
      {ids[22], utc(now - 8 * 86400), "[INDEX: 3 commits stale \u2014 morvex generate recommended]\n"},
      {ids[0], utc(now - 3600), "[INDEX: 25 commits stale \u2014 morvex generate recommended]\n"},
      {ids[5], utc(now - 604800), ""},
      {ids[5], utc(now - 604801), "[INDEX: 20 commits stale \u2014 morvex generate recommended]\n"},
      {ids[4], utc(now), "[INDEX: 21 commits stale \u2014 morvex generate recommended]\n"},
      {ids[25], utc(now), ""},
      {"  " + ids[0] + "\n", utc(now), "[INDEX: 25 commits stale \u2014 morvex generate recommended]\n"},
      // Without "Z" the time does not parse, so nothing is said, however many commits.
      {ids[0], utc(now).substr(0, 19), ""},
      {"", utc(now - 30 * 86400), ""},
      {"-" + ids[0], utc(now - 30 * 86400), ""},
      {"0000000000000000000000000000000000000000", utc(now - 30 * 86400), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sc::stale_notice(repo.root(), c.commit, c.generated_at, now), c.notice) << c.commit << " " << c.generated_at;
  }
  // Not a repository: no notice.
  TempRepo plain;
  EXPECT_EQ(sc::stale_notice(plain.root, ids[0], utc(now - 30 * 86400), now), "");
}

// An index whose two files do not match: the project lists ghost, which has no record, and the
// records hold core twice. The project's list decides the rows, and the first record of a name
// supplies its purpose.
struct SummaryIndex : TempRepo {
  idx::ProjectIndex project;
  std::vector<idx::SubsystemIndex> subsystems = {{"core", "Core types", {}, {}, {}, 0.0, 0},
                                                 {"indexer", "", {}, {}, {}, 0.0, 0},
                                                 {"core", "A second record", {}, {}, {}, 0.0, 0}};
  SummaryIndex() {
    project.name = "demo";
    project.one_liner = "Maps code";
    project.language_primary = "rust";
    project.total_files = 3;
    project.total_lines = 12345;
    project.subsystems = {"core", "indexer", "ghost"};
    project.entry_points = {"src/main.rs", "src/cli.rs"};
    project.flat_repo_note = "grouped by directory";
    save();
    write(".morvex/subsystems.json", base::json::codec::to_json(subsystems));
  }
  void save() const { write(".morvex/project.json", base::json::codec::to_json(project)); }
  // Renders the card with the production code, so the tests check where it stands in the summary,
  // not its wording.
  std::string card() const {
    const auto health = morvex::commands::doc_health::DocumentationHealth::from_index(root, {}, {}, subsystems);
    return "\n[computed] " + std::string(base::unicode::trim_end_view(morvex::commands::doc_health::render_health_card(health))) +
           "\n";
  }
};

TEST(SummaryCmd, TheTopLevelView) {
  SummaryIndex idx;
  idx.write("morvex.toml", "[subsystem.core]\nfiles = []\n");
  // Names are padded to indexer, the longest, plus three spaces. ghost counts as proposed in the
  // totals though it has no record.
  auto p = base_test::printed([&] { return sc::summary(idx.root); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            "demo [proposed] \u2014 Maps code ([computed] rust, 12k lines, 3 files)\n"
            "\nSubsystems:\n"
            "  core      [authored] [declared] Core types\n"
            "  indexer   [proposed] [proposed]\n"  // an empty purpose
            "  ghost     [proposed] [proposed]\n"  // no record
            "\n[computed] Subsystem declarations: 1 declared, 2 proposed\n"
            "\n[computed] Entry points: src/main.rs, src/cli.rs\n"
            "\n[computed] Note: grouped by directory\n" +
                idx.card());

  // `subsystem` as a string declares nothing; a manifest that describes the project
  // makes its purpose authored; no subsystems, no entry points, no note.
  idx.write("morvex.toml", "subsystem = \"core\"\n");
  p = base_test::printed([&] { return sc::summary(idx.root); });
  EXPECT_NE(p.out.find("  core      [proposed] [proposed] Core types\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("0 declared, 3 proposed"), std::string::npos);
  // The outer spaces of the description do not keep the tag from turning to authored.
  idx.write("Cargo.toml", "[package]\nname = \"demo\"\ndescription = \"  Maps code \"\n");
  idx.project.subsystems.clear();
  idx.project.entry_points.clear();
  idx.project.flat_repo_note.reset();
  idx.save();
  p = base_test::printed([&] { return sc::summary(idx.root); });
  // Without subsystems the count line goes too, and the card follows the first line.
  EXPECT_EQ(p.out, "demo [authored] \u2014 Maps code ([computed] rust, 12k lines, 3 files)\n" + idx.card());
}

TEST(SummaryCmd, SizesAndFailures) {
  SummaryIndex idx;
  // From 1000 up, the count is shown in whole thousands and the rest is cut off, not rounded: 1999
  // gives 1k.
  for (const auto& [lines, text] : {std::pair<std::uint64_t, const char*>{999, "999 lines"},
                                    {1000, "1k lines"},
                                    {1999, "1k lines"},
                                    {12345, "12k lines"},
                                    {0, "0 lines"}}) {
    idx.project.total_lines = lines;
    idx.save();
    const auto p = base_test::printed([&] { return sc::summary(idx.root); });
    EXPECT_NE(p.out.find(std::string("rust, ") + text + ", 3 files)"), std::string::npos) << lines;
  }
  // A negative count fails the parse, and nothing may be printed before that error.
  idx.write(".morvex/project.json", "{\"total_files\": -1}");
  auto p = base_test::printed([&] { return sc::summary(idx.root); });
  EXPECT_TRUE(p.error.starts_with("failed to parse project.json: ")) << p.error;
  EXPECT_EQ(p.out, "");
  TempRepo empty;
  p = base_test::printed([&] { return sc::summary(empty.root); });
  EXPECT_EQ(p.error, "No index found \u2014 run morvex generate first");
}

TEST(SummaryCmd, AStaleIndexIsSaidFirst) {
  morvex_test::GitRepo repo;
  repo.write("a.txt", "a");
  idx::ProjectIndex project;
  project.name = "demo";
  // The index records the first commit and three more follow. Being 3 behind is under the commit
  // limit, so the age set below is what brings the notice.
  project.generated_at_commit = repo.commit("first");
  for (int i = 0; i < 3; ++i) {
    repo.write("a.txt", std::to_string(i));
    repo.commit("more");
  }
  // Eight days old by the clock of this run.
  project.generated_at = utc(base::datetime::now_utc().unix_seconds - 8 * 86400);
  repo.write(".morvex/project.json", base::json::codec::to_json(project));
  const auto p = base_test::printed([&] { return sc::summary(repo.root()); });
  EXPECT_TRUE(p.out.starts_with("[INDEX: 3 commits stale \u2014 morvex generate recommended]\ndemo [proposed] \u2014 "))
      << p.out;
}

}  // namespace
