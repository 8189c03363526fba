// diff-impact on real git repositories whose index `generate` wrote.

#include "morvex/src/commands/diff_impact_cmd.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"

#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/morvex/src/git_repo.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::diff_impact_cmd::diff_impact_cmd;
using base_test::printed;
using tarnwick::file_context::FileContextKind;

// A small Rust crate under git, indexed once by the real generator. store.rs is the hub: the
// caf\xC3\xA9 module, report.rs and the integration test all use open_store, while lib.rs merely
// declares the modules. The accented file name is there because git by default quotes such paths
// in its listings, so the report must still match the raw bytes held in the index.
struct Shop {
  morvex_test::GitRepo git;
  Shop() {
    git.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\ndescription = \"A shop.\"\n");
    git.write("src/lib.rs", "pub mod store;\npub mod caf\xC3\xA9;\npub mod report;\n");
    git.write("src/store.rs",
              "/// Opens the store.\npub fn open_store() -> u32 {\n    check_store()\n}\n\nfn check_store() -> u32 {\n"
              "    7\n}\n");
    git.write("src/caf\xC3\xA9.rs", "use crate::store::open_store;\n\n/// Brews.\npub fn brew() -> u32 {\n    open_store() + 1\n}\n");
    git.write("src/report.rs", "use crate::store::open_store;\n\npub fn report() -> u32 {\n    open_store()\n}\n");
    git.write("tests/store_test.rs",
              "use shop::store::open_store;\n\n#[test]\nfn opens() {\n    assert_eq!(open_store(), 7);\n}\n");
    git.commit("a shop");
    morvex_test::generate_index(git.root());
    // The index is written after the sources are committed and ignored before anything else is.
    // Without this commit a later commit could pick up .morvex/ and MORVEX.md, and they would show
    // up among the changed files.
    git.write(".gitignore", ".morvex/\nMORVEX.md\n");
    git.commit("ignore the index");
  }
};

TEST(DiffImpactCmd, ReportsEveryChangedFileWithItsSubsystemRiskInterfaceAndCallers) {
  Shop shop;
  std::string base = shop.git.git({"rev-parse", "HEAD"});
  // rev-parse ends its output with a newline, which would otherwise become part of the ref and of
  // the expected heading.
  base.pop_back();
  // An empty range stops at one line, with no summary after it.
  EXPECT_EQ(printed([&] { return diff_impact_cmd(shop.git.root(), "HEAD"); }).out,
            "No changed files between HEAD and HEAD.\n");
  // The index is not generated again after these edits, so risks, subsystems and callers come from
  // the state before the change and just the list of changed files comes from git. That is why
  // new.rs, unknown to the index, has no subsystem and no callers.
  shop.git.write("src/store.rs", "/// Opens the store.\npub fn open_store() -> u32 {\n    check_store() + 0\n}\n\n"
                                 "fn check_store() -> u32 {\n    7\n}\n");
  shop.git.write("src/caf\xC3\xA9.rs", "use crate::store::open_store;\n\npub fn brew() -> u32 {\n    open_store() + 2\n}\n");
  shop.git.write("src/new.rs", "pub fn fresh() {}\n");
  shop.git.commit("change");
  const auto p = printed([&] { return diff_impact_cmd(shop.git.root(), base); });
  EXPECT_EQ(p.error, "");
  // Callers are counted once across the whole change: lib.rs stands under two changed files, yet
  // the production callers are caf\xC3\xA9.rs, lib.rs, report.rs and store.rs, four in all.
  // Together with the one test they make up the five affected files. Callers are shown by bare
  // file name, affected files by full path. A caller without a subsystem gets a dash, a changed
  // file without one gets words. open_store is flagged although its signature stayed the same and
  // just its body was edited.
  EXPECT_EQ(p.out, "Impact analysis: " + base + "..HEAD\n\n"
                   "Impact summary:\n"
                   "  Changed files: 3\n"
                   "  Direct callers: 4 production, 1 tests\n"
                   "  Files without direct callers: 1\n"
                   "  Caller resolution: static-analysis candidates (import edges + name-matched symbol refs); no LSP "
                   "type resolution applied\n"
                   "  Risk flags: 1 hotspots, 2 high-risk, 1 interface changes\n"
                   "  Affected files: src/caf\xC3\xA9.rs, src/lib.rs, src/report.rs, src/store.rs, tests/store_test.rs\n"
                   "\n"
                   "  src/caf\xC3\xA9.rs [HIGH RISK]   subsystem: store-src\n"
                   "    Callers:\n"
                   "      lib.rs   (store-src)\n"
                   "  src/new.rs   subsystem: (no subsystem)\n"
                   "  src/store.rs [HOTSPOT] [HIGH RISK]   subsystem: store-src\n"
                   "    [INTERFACE CHANGE] open_store\n"
                   "    Callers:\n"
                   "      caf\xC3\xA9.rs   (store-src)\n"
                   "      lib.rs   (store-src)\n"
                   "      report.rs   (\u2014)\n"
                   "      store.rs   (store-src)\n"
                   "    Tests covering changed path:\n"
                   "      store_test.rs\n");
  // A ref is never an option, and git's own refusal is passed on.
  for (const char* ref : {"-x", "--output=/tmp/leak", "-"}) {
    // git diff would read --output= as an option naming a file to write, so the check has to come
    // before git runs. A lone dash is refused too, and no heading is printed first.
    const auto refused = printed([&] { return diff_impact_cmd(shop.git.root(), ref); });
    EXPECT_EQ(refused.error, fmt::format("refusing git ref '{}': a ref may not begin with '-'", ref));
    EXPECT_EQ(refused.out, "");
  }
  const auto unknown = printed([&] { return diff_impact_cmd(shop.git.root(), "nope"); });
  // This ref passes the dash check and fails inside git. Just the prefix and the end are compared,
  // since the wording between them is git's own.
  EXPECT_TRUE(unknown.error.starts_with("git diff failed: fatal: ")) << unknown.error;
  EXPECT_TRUE(unknown.error.ends_with("\n")) << "git's text, untrimmed";
  EXPECT_EQ(unknown.out, "");
}

TEST(DiffImpactCmd, RiskThresholdsFixtureCallersSelfEdgesAndEmptyIndexFiles) {
  morvex_test::GitRepo git;
  for (const char* f : {"a.rs", "b.rs", "c.rs", "d.rs", "fixture.rs", "t.rs"}) git.write(f, "1\n");
  const std::string base = git.commit("files");
  // fixture.rs and t.rs stay unchanged, so they can appear in the report as callers but not as
  // changed files.
  for (const char* f : {"a.rs", "b.rs", "c.rs", "d.rs"}) git.write(f, "2\n");
  git.commit("change");
  // Odd records: risks at the thresholds, a fixture and a test calling, a file importing itself.
  auto entry = [](const char* path, float risk, FileContextKind kind = FileContextKind::Production) {
    auto e = morvex_test::file_entry(path, kind);
    e.risk_score = risk;
    return e;
  };
  // 0.39 earns no flag, 0.4 is already medium and 0.7 already high, so both limits are inclusive.
  // 0.7f lies slightly below the double 0.7, so comparing it with a double limit would turn c.rs
  // medium. NaN earns no flag, and the flags on b.rs and c.rs show that the file list still loads
  // with it inside.
  const std::vector<morvex::index::FileEntry> files = {
      entry("a.rs", 0.39f), entry("b.rs", 0.4f), entry("c.rs", 0.7f), entry("d.rs", std::nanf("")),
      entry("fixture.rs", 0, FileContextKind::Fixture), entry("t.rs", 0, FileContextKind::Test)};
  auto edge = [](const char* from, const char* to, morvex::index::EdgeKind kind) {
    return morvex::index::EdgeRecord{from, to, kind, std::nullopt};
  };
  using morvex::index::EdgeKind;
  // Import, Call and Trait edges all make a caller, but a.rs importing itself does not. The
  // fixture counts as production, and once although it reaches both b.rs and c.rs, which gives 1
  // production and 1 test. a.rs and d.rs are the two files without callers.
  const std::vector<morvex::index::EdgeRecord> edges = {edge("a.rs", "a.rs", EdgeKind::Import),
                                                        edge("fixture.rs", "b.rs", EdgeKind::Call),
                                                        edge("t.rs", "b.rs", EdgeKind::Trait),
                                                        edge("fixture.rs", "c.rs", EdgeKind::Import)};
  // These files are written after the last commit, so the range base..HEAD does not contain them.
  git.write(".morvex/project.json", base::json::codec::to_json(morvex::index::ProjectIndex{}));
  git.write(".morvex/files.json", base::json::codec::to_json(files));
  git.write(".morvex/edges.json", base::json::codec::to_json(edges));
  const auto p = printed([&] { return diff_impact_cmd(git.root(), base); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "Impact analysis: " + base + "..HEAD\n\n"
                   "Impact summary:\n"
                   "  Changed files: 4\n"
                   "  Direct callers: 1 production, 1 tests\n"
                   "  Files without direct callers: 2\n"
                   "  Caller resolution: static-analysis candidates (import edges + name-matched symbol refs); no LSP "
                   "type resolution applied\n"
                   "  Risk flags: 0 hotspots, 1 high-risk, 0 interface changes\n"
                   "  Affected files: fixture.rs, t.rs\n"
                   "\n"
                   "  a.rs   subsystem: (no subsystem)\n"
                   "  b.rs [MEDIUM RISK]   subsystem: (no subsystem)\n"
                   "    Callers:\n"
                   "      fixture.rs   (\u2014)\n"
                   "    Tests covering changed path:\n"
                   "      t.rs\n"
                   "  c.rs [HIGH RISK]   subsystem: (no subsystem)\n"
                   "    Callers:\n"
                   "      fixture.rs   (\u2014)\n"
                   "  d.rs   subsystem: (no subsystem)\n");
  // Damaged index files count as empty: every file without callers.
  git.write(".morvex/files.json", "{");
  // One file is cut short and the other is valid JSON of the wrong shape; both are treated alike.
  git.write(".morvex/edges.json", "[{\"from\": 1}]");
  const auto empty = printed([&] { return diff_impact_cmd(git.root(), base); });
  EXPECT_TRUE(empty.out.ends_with("  d.rs   subsystem: (no subsystem)\n\nNo direct callers found for changed files.\n"))
      << empty.out;
  EXPECT_NE(empty.out.find("  Affected files: none found\n"), std::string::npos);
  // No index at all.
  fs::remove(git.root() / ".morvex/project.json");
  // project.json decides whether there is an index: the same two damaged files were accepted a
  // moment ago while it was present.
  EXPECT_EQ(printed([&] { return diff_impact_cmd(git.root(), base); }).error,
            "No index found \u2014 run morvex generate first");
}

}  // namespace
