// The lint driver over real stores: linked projects found locally, cloned from a bare
// repository or not at all; export drift in a real folder; the strict contract pass.
#include "src/model/cli/linting.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "src/model/lint.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace fs = std::filesystem;
namespace linting = olvet::model::cli::linting;
namespace lp = olvet::model::linked_projects;
using git_test::git;
using olvet::model::model_types::Issue;
using olvet::model::model_types::LintFinding;
using olvet::model::model_types::Status;
using olvet::model::workspace::kGeneratedExportHeader;

namespace {

// Builds projects and folders on disk, runs the lint driver over them and compares the findings,
// flattened to text by `lines`, with exact ordered lists. One test follows cross-project links,
// one calls the export check directly on a folder, and one runs the strict pass, where drift and
// contract findings join the normal ones in a single order. The driver receives just a root path,
// so stores, registry and path map must be saved before it is called. `issue` fills in fixed
// times, and a closing time for done issues, so a test sets the fields it is about.
Issue issue(std::string id, Status status = Status::Active) {
  Issue i;
  i.id = std::move(id);
  i.title = "Title " + i.id;
  i.status = status;
  i.recorded_at = "2026-01-01T00:00:00Z";
  i.started_at = i.recorded_at;
  if (status == Status::Done) i.closed_at = i.recorded_at;
  return i;
}

// Joins file, line and message into one string, so a single vector comparison checks content and
// order together. The issue id is not part of that text, which is why the tests compare it
// separately.
std::vector<std::string> lines(const std::vector<LintFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.file + ":" + std::to_string(f.line) + " " + f.message);
  return out;
}

// Held as a std::string so that the cases can append a body with + and cut it short with substr.
const std::string kHeader(kGeneratedExportHeader);

}  // namespace

TEST(LintDriver, LinkedProjectsLocalRemoteAndUnresolved) {
  Issue main_issue = issue("ISS-01");
  // Six links give four findings: API-1 and up:ISS-01 exist, API-9 and ISS-07 are absent from
  // projects that can be read, and `lost` and `broken` cannot be read at all.
  main_issue.links = {"api:API-1", "api:API-9", "up:ISS-01", "up:ISS-07", "lost:X-1", "broken:B-1"};
  plan_test::Project main({main_issue}, "main");
  plan_test::Project api({issue("API-1")}, "api");
  morvex_test::TempRepo scratch;
  // A file stands where the store belongs but does not hold one, so this project's folder is found
  // and its loading still fails.
  scratch.write("broken/.olvet/project.olvet", "not a store\n");

  // The remote project: a store committed in a repository, served by a bare clone of it.
  plan_test::Project upstream({issue("ISS-01")}, "up");
  // The -f adds files even when an ignore rule covers them; without the store in the commit, a
  // clone would have nothing to lint against.
  git(upstream.root, {"add", "-f", "-A"});
  git(upstream.root, {"commit", "-q", "-m", "store"});
  const fs::path bare = scratch.root / "up.git";
  git(scratch.root, {"clone", "-q", "--bare", upstream.root.string(), bare.string()});

  lp::LinkedProjectRegistry registry;
  lp::LocalResolutionMap map;
  ASSERT_TRUE(registry.add_project({"api", "API", {}, {}, {}}).ok());
  map.set_path("api", api.root);
  // No local path is mapped for `up`, so its issues can be reached through the repository address
  // alone.
  ASSERT_TRUE(registry.add_project({"up", "Up", {}, bare.string(), {}}).ok());
  ASSERT_TRUE(registry.add_project({"lost", "Lost", {}, {}, {}}).ok());
  // This folder is never created and the entry has no address, which closes both ways to the
  // project.
  map.set_path("lost", scratch.root / "removed-folder");
  ASSERT_TRUE(registry.add_project({"broken", "Broken", {}, {}, {}}).ok());
  map.set_path("broken", scratch.root / "broken");
  ASSERT_TRUE(registry.save(main.root).ok());
  ASSERT_TRUE(map.save(main.root).ok());

  const auto linked = linting::load_linked_issues_for_lint(main.root);
  // `lost` and `broken` are left out of the result; they do not make the whole load fail.
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[0].first, "api");
  EXPECT_EQ(linked[1].first, "up");
  ASSERT_EQ(linked[1].second.size(), 1u);

  const auto findings = linting::lint_findings(main.root);
  ASSERT_TRUE(findings.ok()) << findings.message();
  // The four findings share file and line, so the message decides: "broken" before "unresolved",
  // then api before up and 'broken' before 'lost'.
  EXPECT_EQ(lines(*findings),
            (std::vector<std::string>{
                "<workspace>:1 broken cross-project link: [ISS-01] references missing [api:API-9]",
                "<workspace>:1 broken cross-project link: [ISS-01] references missing [up:ISS-07]",
                "<workspace>:1 unresolved linked project: [ISS-01] references project 'broken'",
                "<workspace>:1 unresolved linked project: [ISS-01] references project 'lost'",
            }));
  for (const auto& f : *findings) EXPECT_EQ(f.issue_id, "ISS-01");
  // Without strict the full list is the same.
  const auto all = linting::all_lint_findings(main.root, false);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, *findings);

  // A root without a store: the loader's error.
  morvex_test::TempRepo empty;
  EXPECT_FALSE(linting::lint_findings(empty.root).ok());
}

TEST(LintDriver, ExportDriftAndStaleFiles) {
  morvex_test::TempRepo dir;
  // Pairs of file name and full expected text. Nothing is written below for deleted.md, and the
  // expected list shows that an absent export is not reported.
  const std::vector<std::pair<std::string, std::string>> projections = {
      {"issues-active.md", kHeader + "\n# Active\n"},
      {"issues-backlog.md", kHeader + "\n# Backlog\n"},
      {"issues-done.md", kHeader + "\n# Done\n"},
      {"deleted.md", kHeader + "\n"},
      {"device.md", kHeader + "\n"},
  };
  // A folder that does not exist gives an empty result, not five missing files.
  EXPECT_TRUE(linting::export_drift_findings(dir.root / "missing", projections).empty());

  // The header is intact and the body differs, which gives the "no longer matches" message. The
  // next file lacks the header and gets the other message; issues-done.md equals its projection
  // and gets none.
  dir.write("issues-active.md", kHeader + "\n# Active\nedited below the header\n");
  dir.write("issues-backlog.md", "# Backlog\n");
  dir.write("issues-done.md", kHeader + "\n# Done\n");
  // Has the header but no projection of that name, so it is stale. OLD.MD carries the same header
  // and is not reported.
  dir.write("old.md", kHeader + "\nleft behind\n");
  dir.write("OLD.MD", kHeader + "\n");
  dir.write("notes.md", "# hand-written\n");
  // The first 40 characters of the header do not mark a file as generated. Files in subfolders and
  // files with invalid UTF-8, such as the \xff below, are passed over too.
  dir.write("short.md", kHeader.substr(0, 40));
  dir.write("sub/nested.md", kHeader + "\n");
  dir.write("bad.md", kHeader + "\n\xff\n");
  // /dev/zero never reaches an end, so reading a link to it as a normal file would not finish. It
  // is tried both under a projected name and under an unknown one.
  fs::create_symlink("/dev/zero", dir.root / "device.md");
  fs::create_symlink("/dev/zero", dir.root / "zero.md");
  // A link to a regular file is followed and reported under the link's own name.
  fs::create_symlink(dir.root / "old.md", dir.root / "linked.md");

  auto findings = linting::export_drift_findings(dir.root, projections);
  // Sorted here, so the comparison does not depend on the order in which the folder is listed.
  olvet::model::lint::sort_findings(findings);
  EXPECT_EQ(lines(findings),
            (std::vector<std::string>{
                "issues-active.md:1 export drift: issues-active.md no longer matches canonical state; regenerate it "
                "from the desktop UI",
                "issues-backlog.md:1 export drift: issues-backlog.md is missing the generated header or was "
                "hand-edited; regenerate it from the desktop UI",
                "linked.md:1 stale generated export: linked.md is no longer produced from canonical state; remove it "
                "or regenerate exports from the desktop UI",
                "old.md:1 stale generated export: old.md is no longer produced from canonical state; remove it or "
                "regenerate exports from the desktop UI",
            }));
  for (const auto& f : findings) EXPECT_EQ(f.issue_id, std::nullopt);
}

TEST(LintDriver, StrictAddsDriftAndContractsInOneOrder) {
  Issue active = issue("ISS-01");
  // Two contract fields are present; the other two, Main surface and Out of scope, are named in
  // the expected finding.
  active.description = "**Concrete change:** a\n\n**Proof of done:** b\n";
  active.resolution = "   \n";
  active.depends_on = {"ISS-09"};
  active.source_file = "issues-active.md";
  Issue backlog = issue("ISS-02", Status::Backlog);
  // The same incomplete contract on a backlog issue, and the partial resolution of the done issue
  // below, add nothing to the expected list.
  backlog.description = active.description;
  Issue done = issue("ISS-03", Status::Done);
  done.resolution = "**What changed:** x\n";
  plan_test::Project project({active, backlog, done});

  const auto ws = olvet::model::workspace::Workspace::load(project.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  const std::string source = ws->issues.front().source_file;
  const fs::path exports = project.root / "docs/issues";
  fs::create_directories(exports);
  const auto projections = ws->rendered_markdown_projections();
  ASSERT_FALSE(projections.empty());
  // The real projection plus one line keeps its header, so this must come out as drift and not as
  // a missing header. The other projections are not written.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(exports / projections.front().first,
                                                   projections.front().second + "edited\n")
                  .ok());

  const auto strict = linting::all_lint_findings(project.root, true);
  ASSERT_TRUE(strict.ok()) << strict.message();
  const std::string drift = projections.front().first + ":1 export drift: " + projections.front().first +
                            " no longer matches canonical state; regenerate it from the desktop UI";
  // The expected list spells this name out and its order depends on it, so a different name fails
  // here first.
  ASSERT_EQ(source, "issues-active.md");
  ASSERT_EQ(projections.front().first, "issues-active.md");
  // By file, then line, then message: "<" sorts before letters, "ISS" before "export".
  EXPECT_EQ(lines(*strict),
            (std::vector<std::string>{
                "<workspace>:1 broken dependency: [ISS-01] depends on missing [ISS-09]",
                "issues-active.md:1 ISS-01: Scope Contract present but malformed \u2014 missing/unrecognized "
                "field(s): Main surface, Out of scope (use the **Field:** syntax)",
                drift,
            }));
  EXPECT_EQ((*strict)[0].issue_id, "ISS-01");
  const auto contract = std::find_if(strict->begin(), strict->end(),
                                     [](const LintFinding& f) { return f.message.starts_with("ISS-01: Scope"); });
  ASSERT_NE(contract, strict->end());
  EXPECT_EQ(contract->file, source);
  EXPECT_EQ(contract->issue_id, "ISS-01");
}
