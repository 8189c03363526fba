// The export's own steps around the bundle check, on hand-written bundles in a real
// repository: path normalisation and links, the separation of overlay and bundle, the
// manifest contract and the cross-checks of the two files, each failure's exact text.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/architecture_export.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace ae = olvet::model::architecture_export;
namespace fs = std::filesystem;

// Plain tables drive the pure path helpers, a temporary folder with real directory links drives
// the separation check, and structs built in memory drive the manifest rules. The last two tests
// go through BundleFixture, which writes a consistent bundle that a test then spoils file by file
// before rendering it. Error texts are compared whole, so rewording a message means changing it
// here too. In the refusal test every step inherits the files left by the step before, so its
// steps cannot be reordered freely.
TEST(GovernancePaths, NormaliseByComponents) {
  // Absolute paths stop at the root, so "/r/.." and "/.." both give "/". A relative path loses a
  // leading ".." ("../x" gives "x") and may end up empty.
  const std::pair<const char*, const char*> cases[] = {
      {"/r/a/./b/../c", "/r/a/c"}, {"/r/a/./b/../c/", "/r/a/c"}, {"/r/..", "/"},   {"/r/../", "/"},
      {"../x", "x"},               {"./x/./y/", "x/y"},          {"a//b///", "a/b"}, {".", ""},
      {"", ""},                    {"/", "/"},                   {"/..", "/"},     {"//r/./", "/r"},
  };
  // Path equality goes component by component: a leftover "." or a trailing slash, which adds an
  // empty last component, would fail, while a doubled slash alone would not.
  for (const auto& [in, out] : cases) EXPECT_EQ(ae::lexical_normalize(in), fs::path(out)) << in;
}

TEST(GovernancePaths, LinkFromTheOverlayToTheBundle) {
  struct Case {
    const char* from;
    const char* to;
    const char* link;
  };
  // The shared leading components fall away, each name left in `from` becomes one "..", and the
  // rest of `to` follows: "/a/b" to "/a/c/d" shares "/a", leaves "b" and gives "../c/d". An
  // absolute target seen from a relative folder is returned whole.
  const Case cases[] = {
      {"/r/docs/architecture-governed", "/r/docs/architecture", "../architecture"},
      {"/r/docs/architecture-governed/", "/r/docs/./architecture/", "../architecture"},
      {"/r/gov", "/r/docs/arch", "../docs/arch"},
      {"/r/./gov", "/r/docs/arch", "../docs/arch"},
      {"/r/x", "/r/x", "."},
      {"/r/x/", "/r/x", "."},
      {"/a/b", "/a/c/d", "../c/d"},
      {"a", "/x", "/x"},
      {"./a", "b/../c", "../b/../c"},
      // Taken as given, a ".." after a name is no step back: the driver links normalised paths.
      {"/r/docs/arch/../gov", "/r/docs/arch", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(ae::relative_link(c.from, c.to), c.link) << c.from << " -> " << c.to;
}

TEST(GovernancePaths, AFileListedTwiceMapsToTheLaterSubsystem) {
  const std::vector<ae::MorvexSubsystem> subsystems = {{"A", {{"x"}, {"y"}}}, {"B", {{"x"}}}};
  EXPECT_EQ(ae::subsystem_by_file(subsystems), (ae::FileSubsystemMap{{"x", "B"}, {"y", "A"}}));
}

TEST(GovernancePaths, TheOverlayStaysOutOfTheBundle) {
  morvex_test::TempRepo dir;
  const fs::path bundle = dir.root / "docs" / "arch";
  fs::create_directories(bundle);
  // One link leads to the bundle itself and the other to its parent, so comparing only the
  // spelling of the paths would let both through.
  fs::create_directory_symlink(bundle, dir.root / "docs" / "arch-link");
  fs::create_directory_symlink(dir.root / "docs", dir.root / "docs-link");
  struct Case {
    fs::path out;
    bool refused;
  };
  // An output is refused when it is the bundle, lies inside it or contains it. "docs/archive"
  // passes although its text begins with "docs/arch", so whole components must be compared.
  // Several outputs do not exist yet, and "arch-link/gov" must still be resolved through its
  // existing parent.
  const Case cases[] = {
      {bundle, true},
      {bundle / "gov", true},
      {dir.root / "docs", true},
      {dir.root / "docs/arch/./", true},
      {dir.root / "docs" / "arch-link", true},
      {dir.root / "docs" / "arch-link" / "gov", true},
      {dir.root / "docs-link", true},
      {dir.root / "docs/arch/../gov", false},
      {dir.root / "docs" / "archive", false},
      {dir.root / "docs-link" / "gov", false},
  };
  for (const auto& c : cases) {
    const auto status = ae::check_output_separation(bundle, c.out);
    if (!c.refused) {
      EXPECT_TRUE(status.ok()) << c.out << ": " << status.message();
      continue;
    }
    ASSERT_FALSE(status.ok()) << c.out;
    // Both paths appear as the caller spelled them, not resolved, so "docs/arch/./" keeps its
    // "./".
    EXPECT_EQ(status.message(), "governance output must be separate from the canonical Morvex bundle (bundle: " +
                                    bundle.string() + "; output: " + c.out.string() + ")");
  }
}

ae::MorvexBundleManifest manifest(std::string profile, std::vector<std::string> documents) {
  ae::MorvexBundleManifest m{"morvex-architecture-docs/1", "morvex-architecture/1", "c", std::move(profile), {}};
  // The list was taken by value, so these moves empty a local copy and the table below can pass
  // `all` repeatedly.
  for (auto& d : documents) m.documents.push_back({std::move(d)});
  return m;
}

TEST(GovernanceBundleContract, NamesTheFirstBrokenRule) {
  const std::vector<std::string> all = {"HEALTH.md", "README.md", "SYSTEM.md", "architecture.json", "Core.md"};
  auto schema = manifest("ai", all);
  schema.schema = "morvex-architecture-docs/2";
  auto architecture = manifest("ai", all);
  architecture.architecture_schema = "morvex-architecture/0";
  // The profile ignores letter case but not a leading space. Only the first missing document is
  // named: an empty list reports README.md, and a list lacking both SYSTEM.md and HEALTH.md
  // reports SYSTEM.md. Extra documents such as Core.md are accepted.
  const std::pair<ae::MorvexBundleManifest, std::string> cases[] = {
      {manifest("ai", all), ""},
      {manifest("AI", all), ""},
      {schema, "unsupported Morvex bundle schema 'morvex-architecture-docs/2' (expected morvex-architecture-docs/1)"},
      {architecture, "unsupported Morvex architecture schema 'morvex-architecture/0' (expected morvex-architecture/1)"},
      {manifest(" ai", all), "unsupported Morvex rendering profile ' ai' (expected ai)"},
      {manifest("ai", {"README.md", "architecture.json"}), "Morvex bundle manifest is missing required document 'SYSTEM.md'"},
      {manifest("ai", {"README.md", "SYSTEM.md", "HEALTH.md", "readme.md"}),
       "Morvex bundle manifest is missing required document 'architecture.json'"},
      {manifest("ai", {}), "Morvex bundle manifest is missing required document 'README.md'"},
  };
  for (const auto& [m, message] : cases) {
    const auto status = ae::validate_bundle_manifest(m);
    // An accepted manifest counts as the empty message, which lets one table hold accepted and
    // refused cases.
    EXPECT_EQ(status.ok() ? std::string() : status.message(), message);
  }
}

// A repository with one commit and a hand-written bundle in docs/arch.
struct BundleFixture {
  // Keeps the user's own git settings out of the test. Members are initialised in declaration
  // order, so this must stay ahead of `repo`, whose commit needs it in place.
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", "/dev/null"};
  git_test::GitRepo repo{{{"src/core/a.rs", "fn a() {}\n"}}};
  fs::path bundle = repo.root / "docs" / "arch";
  olvet::model::workspace::Workspace ws;

  BundleFixture() {
    // Both files name the same source commit, and the one subsystem lists the committed file, so
    // an untouched fixture renders.
    write_manifest("");
    write_architecture(R"({"schema":"morvex-architecture/1","project":{"source_commit":""},)"
                       R"("subsystems":[{"name":"Core engine","files":[{"path":"src/core/a.rs"}]}]})");
  }
  // The arguments are pasted into the JSON unescaped, so they must hold no quote or backslash. The
  // listed HEALTH.md, README.md and SYSTEM.md are never created, and rendering still succeeds:
  // being listed is enough for this step.
  void write_manifest(const std::string& source_commit, const std::string& profile = "ai") const {
    repo.write("docs/arch/manifest.json",
               R"({"schema":"morvex-architecture-docs/1","architecture_schema":"morvex-architecture/1",)"
               R"("source_commit":")" + source_commit + R"(","profile":")" + profile +
                   R"(","format":"both","documents":[{"path":"HEALTH.md","sha256":"0"},{"path":"README.md"},)"
                   R"({"path":"SYSTEM.md"},{"path":"architecture.json"}]})");
  }
  // Takes the raw text, so that a test can also store broken JSON or invalid bytes.
  void write_architecture(const std::string& text) const { repo.write("docs/arch/architecture.json", text); }
  base::Result<ae::ArchitectureExport> render(const fs::path& out) const {
    return ae::render_checked_bundle(repo.root, bundle, out, ws);
  }
};

TEST(GovernanceBundleRead, RendersAConsistentBundleWithTheLinkOfTheNormalisedPaths) {
  BundleFixture f;
  // Taken literally, this output would link to the bundle as "..", because the bundle path is a
  // prefix of it. Normalised to docs/gov, it gives "../arch".
  auto overlay = f.render(f.repo.root / "docs/arch/../gov");
  ASSERT_TRUE(overlay.ok()) << overlay.message();
  // One subsystem page, then README.md, APPENDIX.md and governance.json.
  ASSERT_EQ(overlay->pages.size(), 4U);
  EXPECT_EQ(overlay->pages[0].first, "Core engine.md");
  // The overlay page keeps the space of the subsystem name, while the link to the canonical page
  // has a hyphen in its place.
  EXPECT_NE(overlay->pages[0].second.find("[Canonical Morvex architecture](../arch/Core-engine.md)\n"),
            std::string::npos);
  EXPECT_NE(overlay->pages[0].second.find("- `"), std::string::npos) << "the repository's commit touches src/core";
  EXPECT_EQ(overlay->enrichment.store_revision, std::nullopt);
  EXPECT_NE(overlay->pages[0].second.find("Olvet store revision (store revision unavailable)."), std::string::npos);
  auto sibling = f.render(f.repo.root / "docs" / "archive");
  ASSERT_TRUE(sibling.ok()) << sibling.message();
  EXPECT_NE(sibling->pages[1].second.find("[its index](../arch/README.md)"), std::string::npos);
}

TEST(GovernanceBundleRead, RefusesWhatDoesNotFitWithTheFileAndValue) {
  BundleFixture f;
  const fs::path out = f.repo.root / "gov";
  const std::string manifest_path = (f.bundle / "manifest.json").string();
  const std::string architecture_path = (f.bundle / "architecture.json").string();
  // Each call also checks that a failed render leaves no output folder. An unexpected success
  // returns "(rendered)", so it shows up as a text mismatch.
  auto message = [&] {
    auto r = f.render(out);
    EXPECT_FALSE(fs::exists(out));
    return r.ok() ? std::string("(rendered)") : r.message();
  };

  f.write_manifest("abc");
  EXPECT_EQ(message(), "Morvex bundle source commit mismatch: manifest 'abc' != architecture.json ''");
  // The commits agree again here, otherwise the mismatch could hide the profile error.
  f.write_manifest("", "human");
  EXPECT_EQ(message(), "unsupported Morvex rendering profile 'human' (expected ai)");
  // A valid manifest is back in place, so the next failures come from architecture.json alone.
  f.write_manifest("");
  f.write_architecture(R"({"schema":"morvex-architecture/2","project":{"source_commit":""},"subsystems":[]})");
  EXPECT_EQ(message(),
            "unsupported morvex architecture schema 'morvex-architecture/2' (expected morvex-architecture/1) — "
            "upgrade morvex or olvet");
  // Column 46 is the inner closing brace, where the project object ends without its field. The
  // missing subsystems list goes unmentioned because parsing has already stopped.
  f.write_architecture(R"({"schema":"morvex-architecture/1","project":{}})");
  EXPECT_EQ(message(),
            "Morvex bundle architecture.json is not valid JSON: missing field `source_commit` at line 1 column 46");
  // The byte 0xff cannot occur in UTF-8, so the failure belongs to reading the file and not to
  // parsing it.
  f.write_architecture("{\"schema\":\"\xff\"}");
  EXPECT_EQ(message(), "failed to read " + architecture_path + ": stream did not contain valid UTF-8");
  fs::remove(architecture_path);
  EXPECT_EQ(message(), "failed to read " + architecture_path + ": No such file or directory");

  // architecture.json is still absent at this point, yet the manifest's error is reported, which
  // pins the manifest as the file read first. Column 39 is its closing brace.
  f.repo.write("docs/arch/manifest.json", R"({"schema":"morvex-architecture-docs/1"})");
  EXPECT_EQ(message(), "invalid Morvex bundle manifest: missing field `architecture_schema` at line 1 column 39");
  fs::remove(manifest_path);
  // A plain open of a pipe without a writer would block, so the file type has to be found out
  // without waiting, or this test hangs.
  ASSERT_EQ(::mkfifo(manifest_path.c_str(), 0644), 0);
  EXPECT_EQ(message(), "failed to read " + manifest_path + ": not a regular file");
  fs::remove(manifest_path);
  EXPECT_EQ(message(), "failed to read " + manifest_path + ": No such file or directory");
}

}  // namespace
