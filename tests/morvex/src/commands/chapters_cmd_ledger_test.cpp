/*
 * Exercises the steps that lead from an index to a coverage ledger and a freshness verdict.
 * Subsystems are sorted, turned into a map from file to subsystem names, and that map, with the
 * file entries and hashes, decides how the ledger accounts for each file. Freshness instead
 * compares files on disk with the hashes recorded in a project index. Several of the maps hold
 * pointers into the vectors they were built from, so a fixture vector must stay alive and
 * unchanged while its map is used.
 */
#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/index_records.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;
namespace fs = std::filesystem;
using base::json::codec::to_json;
using morvex_test::TempRepo;
using morvex_test::file_entry;
using tarnwick::file_context::FileContextKind;

namespace {

// Sets only the name and file list; the remaining fields of the entry keep their defaults.
idx::SubsystemIndex subsystem(std::string name, std::vector<std::string> files) {
  idx::SubsystemIndex s;
  s.name = std::move(name);
  s.files = std::move(files);
  return s;
}

}  // namespace

TEST(SharedMaps, MembershipOrderAndLaterEntries) {
  // The input repeats on two levels: "a.rs" is listed twice inside one "core", and "core" itself
  // appears twice with different files.
  std::vector<idx::SubsystemIndex> subsystems = {subsystem("core", {"a.rs", "b.rs", "a.rs"}),
                                                 subsystem("api", {"b.rs"}), subsystem("core", {"c.rs"}),
                                                 subsystem("Zed", {"b.rs"})};
  // Sorts in place, and the maps below are built from the sorted vector. The file counts tell the
  // two "core" entries apart: 3 staying ahead of 1 shows that equal names keep their input order,
  // and "Zed" leads because byte 'Z' (0x5A) is below 'a' (0x61).
  ch::sort_into_subsystem_order(subsystems);
  std::vector<std::string> order;
  for (const auto& s : subsystems) order.push_back(s.name + ":" + std::to_string(s.files.size()));
  EXPECT_EQ(order, (std::vector<std::string>{"Zed:1", "api:1", "core:3", "core:1"}));  // stable, bytes

  // Names are collected without repeats, so "a.rs" maps to a single "core" although it is listed
  // twice. Both "core" entries feed the same name, which is how "c.rs" gets its owner.
  EXPECT_EQ(ch::file_membership_map(subsystems),
            (ch::FileMembership{{"a.rs", {"core"}}, {"b.rs", {"Zed", "api", "core"}}, {"c.rs", {"core"}}}));
  // Filtering happens per name: "b.rs" loses "Zed" but keeps its other two owners. A declared name
  // that no subsystem bears adds nothing.
  EXPECT_EQ(ch::declared_membership_map(subsystems, {"api", "core", "undeclared-but-absent"}),
            (ch::FileMembership{{"a.rs", {"core"}}, {"b.rs", {"api", "core"}}, {"c.rs", {"core"}}}));
  // An empty declaration list means that nothing is declared; it does not switch the filter off.
  EXPECT_TRUE(ch::declared_membership_map(subsystems, {}).empty());

  // "b.rs" occurs twice with different contexts, at indexes 0 and 2.
  const std::vector<idx::FileEntry> files = {file_entry("b.rs"), file_entry("a.rs"), file_entry("b.rs", FileContextKind::Test)};
  const ch::FileEntryMap entries = ch::file_entry_map(files);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.begin()->first, "a.rs");
  // Compares addresses, not contents: the map points at the element of `files` itself, and for a
  // repeated path the later entry replaces the earlier one.
  EXPECT_EQ(entries.at("b.rs"), &files[2]);
}

TEST(SharedMaps, CountedSymbolsByFileInLineThenNameOrder) {
  const std::vector<idx::FileEntry> files = {file_entry("a.rs"), file_entry("t.rs", FileContextKind::Test)};
  auto symbol = [](std::string name, std::string in, std::uint32_t line, idx::SymbolVisibility v) {
    idx::SymbolEntry s;
    s.name = std::move(name);
    s.file = std::move(in);
    s.start_line = line;
    s.visibility = v;
    return s;
  };
  const auto pub = idx::SymbolVisibility::Public;
  // Positions matter here, since the expectation names symbols by address. Index 3 is private and
  // index 4 lives in a test file; indexes 1 and 5 are equal in every field set here.
  const std::vector<idx::SymbolEntry> symbols = {
      symbol("zeta", "a.rs", 5, pub), symbol("beta", "a.rs", 5, pub), symbol("first", "a.rs", 1, pub),
      symbol("hidden", "a.rs", 2, idx::SymbolVisibility::Private), symbol("test", "t.rs", 1, pub),
      symbol("beta", "a.rs", 5, pub)};
  const auto population = morvex::commands::doc_population::DocumentationPopulation::from_index(files, symbols);
  const ch::SymbolsByFile by_file = ch::symbols_by_file(population);
  // "t.rs" gets no key at all, rather than a key with an empty list.
  ASSERT_EQ(by_file.size(), 1u);
  EXPECT_EQ(by_file.at("a.rs"),
            (std::vector<const idx::SymbolEntry*>{&symbols[2], &symbols[1], &symbols[5], &symbols[0]}));
}

TEST(CoverageLedger, AccountsForEveryFile) {
  const std::vector<idx::SubsystemIndex> subsystems = {
      subsystem("api", {"src/shared.rs", "src/api.rs"}), subsystem("core", {"src/shared.rs", "src/core.rs",
                                                                           "tests/core_test.rs"}),
      subsystem("ui", {"src/ui.rs"})};
  // Deliberately out of path order, while the ledger lists its files sorted by path. Five entries
  // are production: ui, core, shared, api and loose.
  const std::vector<idx::FileEntry> files = {
      file_entry("src/ui.rs"), file_entry("src/core.rs"), file_entry("tests/core_test.rs", FileContextKind::Test),
      file_entry("src/shared.rs"), file_entry("src/api.rs"), file_entry("gen/x.rs", FileContextKind::Generated),
      file_entry("src/loose.rs")};
  // Only three files have a hash; for the others the ledger leaves out the "source_sha" member
  // instead of writing an empty one.
  const ch::FileHashes hashes = {{"src/core.rs", "c0"}, {"tests/core_test.rs", "t0"}, {"gen/x.rs", "g0"}};

  // "ui" is indexed but not declared.
  const auto ledger =
      ch::coverage_ledger(files, ch::declared_membership_map(subsystems, {"api", "core"}), hashes);
  // The whole text is compared, so member order, indentation and omitted members are part of the
  // contract. The totals add up: 2 assigned + 3 unassigned = 5 production, and 5 + 2
  // non-production = 7 indexed. Context is decided before membership: "tests/core_test.rs" belongs
  // to "core" yet is excluded. A file with two declared owners counts as unassigned, and its
  // reason names both.
  EXPECT_EQ(to_json(ledger), R"({
  "totals": {
    "indexed": 7,
    "production": 5,
    "declared_assigned_production": 2,
    "unassigned_production": 3,
    "non_production": 2
  },
  "contexts": [
    {
      "context": "generated",
      "count": 1
    },
    {
      "context": "production",
      "count": 5
    },
    {
      "context": "test",
      "count": 1
    }
  ],
  "files": [
    {
      "path": "gen/x.rs",
      "source_sha": "g0",
      "context": "generated",
      "disposition": "excluded",
      "reason": "classified as generated; excluded from production chapters",
      "reason_provenance": "computed"
    },
    {
      "path": "src/api.rs",
      "context": "production",
      "disposition": "assigned",
      "subsystem": "api"
    },
    {
      "path": "src/core.rs",
      "source_sha": "c0",
      "context": "production",
      "disposition": "assigned",
      "subsystem": "core"
    },
    {
      "path": "src/loose.rs",
      "context": "production",
      "disposition": "unassigned",
      "reason": "not matched by any declared subsystem",
      "reason_provenance": "computed"
    },
    {
      "path": "src/shared.rs",
      "context": "production",
      "disposition": "unassigned",
      "reason": "matched multiple declared subsystems: api, core",
      "reason_provenance": "computed"
    },
    {
      "path": "src/ui.rs",
      "context": "production",
      "disposition": "unassigned",
      "reason": "not matched by any declared subsystem",
      "reason_provenance": "computed"
    },
    {
      "path": "tests/core_test.rs",
      "source_sha": "t0",
      "context": "test",
      "disposition": "excluded",
      "reason": "classified as test; excluded from production chapters",
      "reason_provenance": "computed"
    }
  ]
})");

  // Without declarations every production file is unassigned.
  const auto undeclared = ch::coverage_ledger(files, ch::declared_membership_map(subsystems, {}), hashes);
  // The values follow the order of the JSON totals: 7 indexed, 5 production, 0 assigned, 5
  // unassigned, 2 non-production.
  EXPECT_EQ(undeclared.totals, (ch::CoverageTotals{7, 5, 0, 5, 2}));
  for (const auto& e : undeclared.files) {
    if (e.context == FileContextKind::Production) {
      // This includes "src/shared.rs", whose reason named two subsystems above; with an empty map
      // it has no owners left to name.
      EXPECT_EQ(e.reason, "not matched by any declared subsystem");
    }
  }
  // Contexts are listed only when they occur, so no files gives an empty array rather than zero
  // counts.
  const auto empty = ch::coverage_ledger({}, {}, {});
  EXPECT_EQ(to_json(empty),
            "{\n  \"totals\": {\n    \"indexed\": 0,\n    \"production\": 0,\n    \"declared_assigned_production\": 0,\n"
            "    \"unassigned_production\": 0,\n    \"non_production\": 0\n  },\n  \"contexts\": [],\n  \"files\": []\n}");
}

TEST(ProjectionFreshness, ProductionFilesAgainstTheirRecordedHashes) {
  TempRepo repo;
  const fs::path root = repo.root / "r";  // its parent holds a file that matches "../outside.rs"
  repo.write("r/src/b.rs", "fn b() {}\n");
  repo.write("r/src/a.rs", "fn a() {}\n");
  repo.write("r/src/gone.rs", "fn g() {}\n");
  repo.write("r/tests/t.rs", "fn t() {}\n");
  repo.write("r/src/new.rs", "fn n() {}\n");
  idx::ProjectIndex project;
  for (const char* rel : {"src/a.rs", "src/b.rs", "src/gone.rs", "tests/t.rs"}) {
    // Hashes the same bytes that were written above, so these four records match the disk at
    // first. Wrapping one side in std::string makes == compare text; two plain char pointers would
    // compare addresses.
    project.file_hashes[rel] = base::sha256::hex_digest(rel == std::string("src/a.rs") ? "fn a() {}\n"
                                                        : rel == std::string("src/b.rs") ? "fn b() {}\n"
                                                        : rel == std::string("src/gone.rs") ? "fn g() {}\n"
                                                                                            : "fn t() {}\n");
  }
  // The file exists and its recorded hash is right, so only the path leaving the root can make
  // this entry stale.
  project.file_hashes["../outside.rs"] = base::sha256::hex_digest("fn o() {}\n");
  repo.write("outside.rs", "fn o() {}\n");
  const std::vector<idx::FileEntry> files = {file_entry("src/b.rs"), file_entry("src/a.rs"), file_entry("src/gone.rs"),
                                             file_entry("tests/t.rs", FileContextKind::Test), file_entry("src/new.rs"),
                                             file_entry("../outside.rs")};
  // Captures by reference and reads the disk at the time of the call. The expected count of 5
  // leaves out the test file, and the stale paths come back sorted, not in the order of `files`.
  auto check = [&] { return to_json(ch::projection_freshness(root, files, project)); };

  // An unrecorded file and a path that leaves the root are stale from the start.
  EXPECT_EQ(check(), R"({
  "status": "stale",
  "provenance": "computed",
  "checked_files": 5,
  "stale_files": [
    "../outside.rs",
    "src/new.rs"
  ]
})");
  // Leaves out "src/gone.rs" and "../outside.rs", which stay recorded in the project. The result
  // is still fresh with 2 checked, so the file entries drive the check, not the recorded hashes.
  const std::vector<idx::FileEntry> clean = {file_entry("src/b.rs"), file_entry("src/a.rs"),
                                             file_entry("tests/t.rs", FileContextKind::Test)};
  EXPECT_EQ(ch::projection_freshness(root, clean, project),
            (morvex::types::ArchitectureProjectionFreshness{"fresh", "computed", 2, {}}));
  // A changed test file does not count; an edited and a deleted production file do.
  repo.write("r/tests/t.rs", "fn t2() {}\n");
  EXPECT_EQ(ch::projection_freshness(root, clean, project).status, "fresh");
  repo.write("r/src/a.rs", "fn a2() {}\n");
  EXPECT_EQ(ch::projection_freshness(root, clean, project).stale_files, (std::vector<std::string>{"src/a.rs"}));
  // Putting the old content back makes the file match again, so the next check can blame
  // "src/b.rs" alone.
  repo.write("r/src/a.rs", "fn a() {}\n");
  fs::remove(root / "src/b.rs");
  // A deleted file still counts as checked, hence 2.
  EXPECT_EQ(ch::projection_freshness(root, clean, project),
            (morvex::types::ArchitectureProjectionFreshness{"stale", "computed", 2, {"src/b.rs"}}));
  // With nothing to check the status is fresh, even though a recorded file is now missing from
  // disk.
  EXPECT_EQ(ch::projection_freshness(root, {}, project),
            (morvex::types::ArchitectureProjectionFreshness{"fresh", "computed", 0, {}}));
}
