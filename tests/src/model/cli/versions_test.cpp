// The version record commands on a real store in a real repository: choosing the version
// source (files outside the repository refused) and recording version impacts.
#include "src/model/cli/versions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/src/model/cli/loaded_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace versions = olvet::model::cli::versions;
using olvet::model::model_types::VersionImpact;
using olvet::model::model_types::VersionImpactAssessment;
using olvet::model::model_types::VersionSourceKind;
using olvet::model::project_store::milestone_types::VersionConfig;
using olvet::model::workspace::Workspace;
using Opt = std::optional<std::string>;

// Reads the workspace from disk again. The tests call it after each command, so an expectation can
// be checked against what was stored and not only against the object the command was handed.
Workspace load(const plan_test::Project& p) { return cli_test::loaded(p.root); }

TEST(CliVersion, SetSourceAcceptsKindsAndRefusesPathsOutsideTheRepository) {
  plan_test::Project project;
  morvex_test::TempRepo elsewhere;
  fs::create_directories(project.root / "sub");
  // The link sits inside the repository and points at another one, so `out-link/VERSION` looks
  // harmless as text. The row using it is refused only if links are resolved before the path is
  // judged.
  fs::create_symlink(elsewhere.root, project.root / "out-link");
  // One workspace serves the whole table, so each row starts from what the rows before it left
  // behind.
  Workspace ws = load(project);

  struct Case {
    std::string path;
    std::string kind;
    Opt error_start;  // none: accepted
    // After a refused row this is the last accepted value: the `NPMX` row expects `plain` because
    // the `VERSION` row before it stored that.
    std::optional<VersionConfig> stored;  // afterwards
  };
  const std::optional<VersionConfig> cargo = VersionConfig{"Cargo.toml", VersionSourceKind::Cargo};
  const std::optional<VersionConfig> plain = VersionConfig{"VERSION", VersionSourceKind::PlainText};
  // The path is stored as typed. `sub/../package.json` ends inside the repository, so it is
  // accepted, and the `..` stays in the record.
  const std::optional<VersionConfig> npm = VersionConfig{"sub/../package.json", VersionSourceKind::Npm};
  const std::string outside = "Version source ";
  // Row order matters because of the carried-over value. The kind is trimmed and lower-cased
  // before lookup, so `  Plain-Text ` is accepted and ` NPMX` is reported as 'npmx'. `plain_text`
  // counts as a known kind too, since its row fails on the path and not on the kind.
  // `sub/../../other/VERSION` goes down one level and up two, which ends beside the root.
  const Case cases[] = {
      {"x", "yaml ", "Unknown version source kind 'yaml'; expected: cargo, npm, plaintext", std::nullopt},
      {"Cargo.toml", "cargo", {}, cargo},
      {"VERSION", "  Plain-Text ", {}, plain},
      {"x", " NPMX", "Unknown version source kind 'npmx'; expected: cargo, npm, plaintext", plain},
      {"/etc/hostname", "plaintext", outside, plain},
      {(elsewhere.root / "VERSION").string(), "plain_text", outside, plain},
      {"../VERSION", "plaintext", outside, plain},
      {"sub/../../other/VERSION", "plaintext", outside, plain},
      {"out-link/VERSION", "plaintext", outside, plain},
      {"sub/../package.json", "npm", {}, npm},
      {(project.root / "Cargo.toml").string(), "CARGO", {}, VersionConfig{(project.root / "Cargo.toml").string(),
                                                                          VersionSourceKind::Cargo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.kind);
    std::ostringstream out;
    auto s = versions::cli_version_set_source(ws, c.path, c.kind, out);
    if (c.error_start) {
      ASSERT_FALSE(s.ok());
      EXPECT_TRUE(s.message().starts_with(*c.error_start)) << s.message();
      if (*c.error_start == outside) {
        EXPECT_NE(s.message().find("outside the repository"), std::string::npos) << s.message();
      }
      EXPECT_EQ(out.str(), "");
    } else {
      ASSERT_TRUE(s.ok()) << s.message();
      // The confirmation repeats the caller's own text, blanks included, although the lookup used
      // the trimmed kind.
      EXPECT_EQ(out.str(), "Version source set to " + c.path + " (" + c.kind + ")\n");
    }
    // A refusal must leave both the workspace in memory and the stored copy as they were, and an
    // acceptance must change both.
    EXPECT_EQ(ws.version_config, c.stored);
    EXPECT_EQ(load(project).version_config, c.stored);
  }
}

TEST(CliVersion, AssessChecksTheAssessmentBeforeTheIssue) {
  // ISS-02 is never assessed. It is there to show that a write for ISS-01 does not spill over to
  // its neighbour.
  plan_test::Project project({plan_test::issue("ISS-01"), plan_test::issue("ISS-02")});
  Workspace ws = load(project);
  struct Case {
    std::string id;
    std::string impact;
    std::vector<std::string> facts;
    Opt error;
    std::optional<VersionImpactAssessment> stored;  // ISS-01's, afterwards
  };
  // An impact of none without facts is still a stored assessment, which differs from the empty
  // optional of an issue nobody has assessed.
  const VersionImpactAssessment none{VersionImpact::None, {}};
  const VersionImpactAssessment patch{VersionImpact::Patch, {"fixes the crash", "no API change"}};
  // ISS-99 does not exist, yet its first four rows report the bad assessment; only the fifth, with
  // a valid one, gets as far as the missing issue. Blank facts are dropped, so {" ", ""} counts as
  // no fact at all, and the kept ones are trimmed. The issue id is not trimmed, hence the two
  // spaces in "Issue  ISS-01 not found".
  const Case cases[] = {
      {"ISS-99", "minor", {" ", ""}, "a minor version impact requires at least one hard fact justifying it", {}},
      {"ISS-99", " MAJOR ", {}, "a major version impact requires at least one hard fact justifying it", {}},
      {"ISS-99", "huge", {"f"}, "invalid version impact 'huge': expected one of none, patch, minor, major", {}},
      {"ISS-99", "", {}, "invalid version impact '': expected one of none, patch, minor, major", {}},
      {"ISS-99", "none", {}, "Issue ISS-99 not found", {}},
      {"ISS-01", "none", {}, {}, none},
      {"ISS-01", " Patch ", {" fixes the crash ", " ", "no API change"}, {}, patch},
      {" ISS-01", "patch", {"f"}, "Issue  ISS-01 not found", patch},
      {"ISS-01", "minor", {}, "a minor version impact requires at least one hard fact justifying it", patch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.impact);
    auto got = versions::cli_version_assess(ws, c.id, c.impact, c.facts);
    if (c.error) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.message(), *c.error);
    } else {
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_EQ(*got, c.stored);
    }
    const auto stored = load(project).issues;
    // The rows count on ISS-01 staying first after a reload.
    EXPECT_EQ(stored.at(0).version_impact, c.stored);
    EXPECT_EQ(stored.at(1).version_impact, std::nullopt);
    EXPECT_EQ(ws.issues.at(0).version_impact, c.stored);
  }
}

}  // namespace
