// The catalog reports and the linked-project summary as exact bytes, over real stores in
// temporary folders; remote projects are cloned for real from local repositories.
#include "src/model/cli/cli_render_catalog.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/model/cli/editing.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/cli/loaded_fixture.hpp"
#include "tests/src/model/plan_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace catalog = olvet::model::cli::cli_render_catalog;
namespace lp = olvet::model::linked_projects;
using catalog::RefKind;
using git_test::git;
using git_test::GitRepo;
using morvex_test::TempRepo;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;

// Builds an issue whose times agree with its status: Active gets a start time, Done and Declined
// get a closing time, and Backlog gets neither.
Issue issue(std::string id, std::string title, Status status) {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  i.source_file = "issues-active.md";
  // Complete times: loading the store does not write it again.
  i.recorded_at = "2026-01-01T00:00:00Z";
  if (status == Status::Active) i.started_at = i.recorded_at;
  if (status == Status::Done || status == Status::Declined) i.closed_at = "2026-01-02T00:00:00Z";
  return i;
}

// Hands the callable a string stream and returns the exact bytes it wrote, so a report can be
// compared with one literal.
template <class F>
std::string printed(F&& print) {
  std::ostringstream out;
  print(out);
  return out.str();
}

// A project linking to one project of each kind, and the folders behind them. The
// remote projects' bare repository is made by the summary test, the only one cloning.
struct Linked {
  // The project whose registry and local map list all the others; the linked summary and the key
  // set are read from its root.
  GitRepo main;
  plan_test::Project api;  // a local project with issues in all four statuses
  TempRepo broken;         // a folder whose store does not load
  TempRepo scratch;        // the bare repository (made by the summary test), the missing path, the marker
  // Initialised from `scratch.root`, as is `marker`, so both must stay declared after `scratch`:
  // members are initialised in declaration order.
  fs::path bare = scratch.root / "up.git";
  // The "dash" and "ext" addresses each carry a `touch` of this path, so its absence after the
  // summary shows that neither command ran.
  fs::path marker = scratch.root / "injected";

  // Also the project of the catalog reports.
  static std::vector<Issue> api_issues() {
    Issue one = issue("API-1", "Serve pages", Status::Active);
    // The labels here add up to the expected "UI (4)": one "UI" from this issue, one "ui" from
    // API-2 and two from API-3, whose repeated label counts twice. The printed spelling is "UI"
    // because this issue comes first.
    one.labels = {"UI", "core"};
    one.files = {"docs/a.md", "src/ünï/x.cpp"};
    one.links = {"API-2", "web:ISS-7"};
    one.depends_on = {"API-3"};
    Issue two = issue("API-2", "Cache pages", Status::Backlog);
    two.labels = {"Zeta", "ui"};
    // Paths are not normalised: "./docs/a.md" gets its own row, while "docs/a.md" reaches 2
    // through this issue and API-1. "Docs/A.md" in API-3 stays separate because case matters for
    // files, unlike labels.
    two.files = {"./docs/a.md", "docs/a.md"};
    two.links = {"API-1"};
    Issue three = issue("API-3", "Old routes", Status::Declined);
    three.labels = {"ui", "ui"};
    three.files = {"Docs/A.md"};
    three.links = {"API-2"};
    // With these five the summary header reads 2 active, 1 backlog, 2 done. The declined API-3 is
    // counted as done together with API-4, but only API-4 is listed under "Done".
    return {one, two, three, issue("API-4", "Log requests", Status::Done), issue("API-5", "Serve feeds", Status::Active)};
  }
  Linked() : main(std::vector<std::pair<std::string, std::string>>{}), api(api_issues(), "api") {
    broken.write(".olvet/project.olvet", "not a store\n");

    lp::LinkedProjectRegistry registry;
    lp::LocalResolutionMap map;
    // Registers one project. A failure is reported with EXPECT because the ASSERT macros return
    // from the enclosing function and cannot be used in a constructor. The order of the calls
    // below is the order in which the summary prints the projects.
    const auto add = [&](std::string key, std::string label, std::optional<std::string> repo) {
      EXPECT_TRUE(registry.add_project({key, label, {}, repo, {}}).ok()) << key;
    };
    add("api", "API", "https://example.invalid/never-used.git");  // local wins over the repo
    map.set_path("api", api.root);
    // It has a local path but no repository to fall back on, so a store that does not load leaves
    // it unresolved.
    add("broken", "Broken", {});
    map.set_path("broken", broken.root);
    add("bare", "Bare", bare.string());
    add("url", "Url", "file://" + bare.string());
    // This address is well formed but names nothing. Git does run and its own message appears in
    // the report, unlike the next two, which are refused beforehand.
    add("gone", "Gone", (scratch.root / "missing").string());
    // On a git command line, an argument starting with `--` would be read as an option instead of
    // a repository.
    add("dash", "Dash", "--upload-pack=touch " + marker.string());
    // Git's `ext::` transport runs the rest of the address as a command; `% ` stands for a space
    // inside one argument.
    add("ext", "Ext", "ext::sh -c touch% " + marker.string());
    add("lost", "Lost", {});
    map.set_path("lost", scratch.root / "no-such-folder");
    // The summary and the key set get only a root folder and read these saved files, so both saves
    // must come after the last entry is added.
    EXPECT_TRUE(registry.save(main.root).ok());
    EXPECT_TRUE(map.save(main.root).ok());
  }
};

// The tests share one set of folders, built once for the suite. A test must not change what
// another reads; the summary test only adds the bare repository and the clone cache.
class Catalog : public testing::Test {
 protected:
  static void SetUpTestSuite() { fixture = std::make_unique<Linked>(); }
  // Releases the folders when the suite ends instead of leaving them to static destruction at
  // program exit.
  static void TearDownTestSuite() { fixture.reset(); }
  static std::unique_ptr<Linked> fixture;
};
std::unique_ptr<Linked> Catalog::fixture;

// Expected text for a project found neither locally nor remotely. The leading newline is the blank
// line that separates project blocks.
std::string unresolved(const std::string& key, const std::string& label) {
  return "\n[" + key + "] " + label + " (unresolved — run `olvet relink " + key + " <path>`)\n";
}

// A failed clone yields two blocks under the same key: first the address with the reason, then the
// usual unresolved line with the relink hint.
std::string clone_failed(const std::string& key, const std::string& label, const std::string& url,
                         const std::string& why) {
  return "\n[" + key + "] " + label + " (remote: " + url + " — clone failed: " + why + ")\n" +
         unresolved(key, label);
}

TEST_F(Catalog, ReportsGoldenText) {
  const Workspace ws = cli_test::loaded(fixture->api.root);
  ASSERT_EQ(ws.issues.size(), 5u);
  // A copy without issues, for the texts printed when there is nothing to count.
  Workspace empty = ws;
  empty.issues.clear();

  // `ws` is a reference, so both workspaces must outlive the rows. `print` is a plain function
  // pointer: the two-argument reports fit directly, while `cli_refs` needs a lambda without
  // captures to supply its kind.
  struct Row {
    const char* what;
    const Workspace& ws;
    void (*print)(const Workspace&, std::ostream&);
    std::string expected;
  };
  // The file rows come in byte order: '.' sorts before 'D', and 'D' before 'd'. Labels sort by
  // folded key instead, which puts "UI" between "core" and "Zeta".
  const Row rows[] = {
      {"labels fold ASCII case, keep the first spelling, sort by the folded key", ws, catalog::cli_labels,
       "core (1)\nUI (4)\nZeta (1)\n"},
      {"files are counted as written", ws, catalog::cli_files,
       "./docs/a.md (1)\nDocs/A.md (1)\ndocs/a.md (2)\nsrc/ünï/x.cpp (1)\n"},
      {"refs: both tables", ws, [](const Workspace& w, std::ostream& o) { catalog::cli_refs(w, RefKind::Both, o); },
       "Links\n  API-1 (1)\n  API-2 (2)\n  web:ISS-7 (1)\n\nDepends on\n  API-3 (1)\n"},
      {"refs: links only", ws, [](const Workspace& w, std::ostream& o) { catalog::cli_refs(w, RefKind::Links, o); },
       "Links\n  API-1 (1)\n  API-2 (2)\n  web:ISS-7 (1)\n"},
      {"refs: depends-on only", ws,
       [](const Workspace& w, std::ostream& o) { catalog::cli_refs(w, RefKind::DependsOn, o); },
       "Depends on\n  API-3 (1)\n"},
      {"no labels", empty, catalog::cli_labels, "No labels found.\n"},
      {"no files", empty, catalog::cli_files, "No files found.\n"},
      {"no refs", empty, [](const Workspace& w, std::ostream& o) { catalog::cli_refs(w, RefKind::Both, o); },
       "Links\n  None\n\nDepends on\n  None\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(printed([&](std::ostream& o) { row.print(row.ws, o); }), row.expected);
  }

  // The store keeps a reference once per issue; an issue listing one twice counts twice.
  Issue twice = issue("ISS-09", "Twice", Status::Active);
  twice.links = {"ISS-02", "ISS-02"};
  twice.depends_on = {"ISS-01"};
  // Called on an issue held in memory, because a store would have dropped the repeated link before
  // it could be counted. Both copies share one entry with a count of 2.
  const auto counted = catalog::collect_ref_counts({twice}, catalog::RefField::Links);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted.at("ISS-02").count, 2u);
  EXPECT_EQ(catalog::collect_ref_counts({twice}, catalog::RefField::DependsOn).at("ISS-01").count, 1u);

  const auto links = catalog::collect_ref_counts(ws.issues, catalog::RefField::Links);
  // An empty table prints the caller's message. The call after it must give the same text as the
  // links-only report above.
  EXPECT_EQ(printed([&](std::ostream& o) { catalog::print_counts({}, "Nothing.", o); }), "Nothing.\n");
  EXPECT_EQ(printed([&](std::ostream& o) { catalog::print_ref_counts("Heading", links, o); }),
            "Heading\n  API-1 (1)\n  API-2 (2)\n  web:ISS-7 (1)\n");
}

TEST_F(Catalog, LinkedSummaryReportsEveryProjectAndGoesOn) {
  const Linked& f = *fixture;
  // The remote project: all its issues declined, its store committed, served by a bare repository.
  GitRepo upstream(std::vector<std::pair<std::string, std::string>>{});
  // Two issues, both set to Declined below, so the remote project has counts to show but no issue
  // to list.
  auto store = workspace_test::demo_store(2);
  for (auto& record : store.issues.entries) {
    record.status = olvet::model::project_store::issue_types::IssueStatus::Declined;
    record.closed_at = "2026-01-02T00:00:00Z";
  }
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, upstream.root).ok());
  // `-f` stages files even where an ignore rule matches them. Staging and committing are both
  // needed, since a clone carries only committed content.
  git(upstream.root, {"add", "-f", "-A"});
  git(upstream.root, {"commit", "-q", "-m", "store"});
  // Must run before the summary: until now the address registered for "bare" and "url" points at
  // nothing.
  git(f.scratch.root, {"clone", "-q", "--bare", upstream.root.string(), f.bare.string()});

  // These three strings must match the addresses registered in `Linked` character for character,
  // because the report echoes them.
  const std::string missing = (f.scratch.root / "missing").string();
  const std::string dash = "--upload-pack=touch " + f.marker.string();
  const std::string ext = "ext::sh -c touch% " + f.marker.string();
  const std::string declined_only = " (0 active, 0 backlog, 2 done)\n";
  // Blocks appear in registration order, not sorted by key, and a project that fails does not stop
  // the ones after it.
  const std::string expected =
      "\n[api] API (2 active, 1 backlog, 2 done)\n"
      "  Active\n"
      "    [api/API-1] Serve pages\n"
      "    [api/API-5] Serve feeds\n"
      "  Backlog\n"
      "    [api/API-2] Cache pages\n"
      "  Done\n"
      "    [api/API-4] Log requests\n" +
      unresolved("broken", "Broken") + "\n[bare] Bare" + declined_only + "\n[url] Url" + declined_only +
      clone_failed("gone", "Gone", missing, "git clone failed: fatal: repository '" + missing + "' does not exist") +
      clone_failed("dash", "Dash", dash, "git clone refused for " + dash + ": unsupported repository address") +
      clone_failed("ext", "Ext", ext, "git clone refused for " + ext + ": unsupported repository address") +
      unresolved("lost", "Lost");

  // The capture works on the process's stderr descriptor, so it would also catch text from a git
  // child that inherited it. Clone errors belong in the report only.
  testing::internal::CaptureStderr();
  const std::string out = printed([&](std::ostream& o) { catalog::cli_linked_summary(f.main.root, o); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, expected);
  EXPECT_EQ(err, "");

  // Both remote forms were cloned for real into this project's cache; the refused
  // addresses reached no git, so no option was injected and no clone was begun.
  namespace rm = olvet::model::git_remote::remote;
  EXPECT_TRUE(fs::exists(rm::cache_dir(f.main.root, f.bare.string()) / ".git"));
  EXPECT_TRUE(fs::exists(rm::cache_dir(f.main.root, "file://" + f.bare.string()) / ".git"));
  EXPECT_FALSE(fs::exists(f.marker));
  // Neither a refused address nor a clone that git itself gave up on may leave a repository in the
  // cache.
  for (const std::string& url : {dash, ext, missing}) {
    EXPECT_FALSE(fs::exists(rm::cache_dir(f.main.root, url) / ".git")) << url;
  }
}

TEST_F(Catalog, LinkedKeySetHoldsEveryRegisteredProjectWhateverItsState) {
  const Linked& f = *fixture;
  const std::set<std::string> all = {"api", "bare", "broken", "dash", "ext", "gone", "lost", "url"};
  EXPECT_EQ(catalog::linked_project_keys(f.main.root), all);

  // The reference check of the editing commands accepts exactly these keys.
  Workspace ws;
  // The root is all this check needs: the registered keys are found through it, and no issues are
  // loaded.
  ws.root = f.main.root;
  for (const std::string& key : all) {
    // The issue id behind the key is not looked up. The "api" project has only API- ids, yet
    // "api:ISS-1" passes.
    EXPECT_TRUE(olvet::model::cli::editing::validate_reference_values(ws, "", {key + ":ISS-1"}, "links").ok()) << key;
  }
  EXPECT_EQ(olvet::model::cli::editing::validate_reference_values(ws, "", {"web:ISS-1"}, "links").message(),
            "Invalid links ref 'web:ISS-1': linked project 'web' is not registered");
}

TEST_F(Catalog, LinkedSummaryReadsMissingOrBrokenFilesAsNone) {
  const Linked& f = *fixture;
  const std::string none = "\nNo linked projects configured. Run `olvet link <path>` to add one.\n";
  TempRepo broken_registry;
  // The table header lacks its second closing bracket, so the file cannot be parsed.
  broken_registry.write(std::string(lp::kRegistryFile), "[[projects]\nkey = \n");
  TempRepo broken_map;
  {
    lp::LinkedProjectRegistry registry;
    ASSERT_TRUE(registry.add_project({"api", "API", {}, {}, {}}).ok());
    ASSERT_TRUE(registry.save(broken_map.root).ok());
    lp::LocalResolutionMap map;
    // A valid map comes first: if it were still read, "api" would resolve and its issues would be
    // listed.
    map.set_path("api", f.api.root);
    ASSERT_TRUE(map.save(broken_map.root).ok());
    // Overwrites the valid map with bytes that are not UTF-8. The registry stays intact and "api"
    // has no repository, so the project is still named but unresolved.
    broken_map.write(std::string(lp::kLocalMapFile), "\xff\xfe garbage = [\n");
  }
  TempRepo empty_registry;
  // Here the registry file exists and is readable but lists no project, unlike the first row's
  // project, which was never given links.
  ASSERT_TRUE(lp::LinkedProjectRegistry{}.save(empty_registry.root).ok());

  struct Row {
    const char* what;
    fs::path root;
    std::string expected;
  } rows[] = {
      {"a project without links", f.api.root, none},
      {"a broken registry", broken_registry.root, none},
      {"an empty registry", empty_registry.root, none},
      {"a broken local map: the project is not found here", broken_map.root, unresolved("api", "API")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(printed([&](std::ostream& o) { catalog::cli_linked_summary(row.root, o); }), row.expected);
  }
  // The key set treats an unreadable registry as the summary does: as no projects, without an
  // error.
  EXPECT_TRUE(catalog::linked_project_keys(broken_registry.root).empty());
}

}  // namespace
