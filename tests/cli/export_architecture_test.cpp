// `olvet export-architecture` over a bundle that the code map wrote: the overlay and its
// report after the code map's own check, and the refusals of a bundle that is not
// consumable, which leave the output folder untouched.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "morvex/src/commands/architecture_fixture.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace ag = morvex::commands::architecture_generate_cmd;
namespace fx = morvex_test::architecture_fixture;
namespace fs = std::filesystem;

class ExportArchitectureTest : public CliTest {
 protected:
  // The code-map fixture with an index that records every indexable file, and its bundle.
  void map_and_bundle(const std::string& profile, const std::string& format) {
    fx::Records records = fx::write(repo);
    for (const std::string& f : morvex::index::freshness::current_indexable_files(repo)) {
      records.project.file_hashes[f] = *morvex::index::freshness::hash_current_file(repo / f);
    }
    fx::write_index(repo, records);
    const auto report = ag::architecture_generate(repo, "docs/architecture", {profile, format, false});
    ASSERT_TRUE(report.ok()) << report.message();
  }
};

TEST_F(ExportArchitectureTest, WritesTheOverlayOverAVerifiedBundle) {
  init_store();
  map_and_bundle("ai", "both");
  fs::create_directories(repo / "api");
  for (int run = 0; run < 2; ++run) {
    // From a subfolder: the relative folders are the repository root's.
    const RunResult r = olvet({"export-architecture", "--morvex-bundle", "docs/architecture"}, "", repo / "api");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path out = repo / "docs/architecture-governed";
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 6u);  // three subsystems, README, APPENDIX and governance.json
    EXPECT_TRUE(r.out.starts_with("Wrote 6 page(s) to ")) << r.out;
    EXPECT_NE(r.out.find("docs/architecture-governed (source commit: 0123abc)\nFreshness \u2014 three independent "
                         "dimensions (DEC-127):\n  Projection [morvex]: "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  Enrichment [olvet]: store revision "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out / "README.md"));
  }
}

TEST_F(ExportArchitectureTest, RefusesABundleTheCheckRejects) {
  init_store();
  map_and_bundle("human", "both");
  RunResult r = olvet({"export-architecture", "--morvex-bundle", "docs/architecture"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: Morvex bundle is not consumable: architecture bundle check failed:\n- rendering profile mismatch: "
            "manifest 'human', expected 'ai'\n");

  map_and_bundle("ai", "both");
  std::ofstream(repo / "docs/architecture/SYSTEM.md", std::ios::app) << "edited\n";
  r = olvet({"export-architecture", "--morvex-bundle", repo.string() + "/docs/architecture", "--out-dir", "gov"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: Morvex bundle is not consumable: architecture bundle check failed:\n- modified document: SYSTEM.md "
            "(digest mismatch)\n");
  EXPECT_FALSE(fs::exists(repo / "gov"));

  map_and_bundle("ai", "markdown");
  r = olvet({"export-architecture", "--morvex-bundle", "docs/architecture"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Morvex bundle manifest is missing required document 'architecture.json'\n");
}

}  // namespace
}  // namespace cli_test
