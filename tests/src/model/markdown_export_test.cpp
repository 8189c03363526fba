// The Markdown export's texts, whole files compared, and its guards on real folders:
// destinations inside the project or its repository, exclusive creation, a failed write.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/markdown_export.hpp"
#include "src/model/model_types.hpp"
#include "src/model/project_store/plan_types.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace me = olvet::model::markdown_export;
namespace mt = olvet::model::model_types;
namespace pt = olvet::model::project_store::plan_types;
using olvet::model::ownership::OwnershipAudit;
using olvet::model::ownership::OwnershipTransitionKind;
using olvet::model::workspace::Snapshot;
using olvet::model::workspace::Workspace;

// Every exported document here starts with this text. It is an HTML comment, so it does not show
// once the Markdown is rendered.
const std::string kBanner = "<!-- Readable Olvet export. Editing this copy does not change Olvet. -->\n";

// The helpers append to one shared string, so the comparison also fixes the blank lines between
// their outputs.
TEST(MarkdownExportPieces, FieldBlockAndPlanEntriesFollowTheirRules) {
  std::string out;
  // A value of nothing but whitespace writes no line at all, not a label with an empty value.
  me::field(out, "Blank", " \t\n");
  me::field(out, "Trimmed", "  value \n");
  // A blank block drops its heading too, so "Empty" appears nowhere in the result.
  me::block(out, "Empty", "   ");
  // Only the outer whitespace is trimmed; the line break between "two" and "lines" stays.
  me::block(out, "Notes", "\n  two\nlines  \n");
  me::plan_entries(out, {});
  // An entry of the project "local" shows its bare issue id. The match is by exact case, so
  // "Local" is printed as a prefix like any other project. The closing numbers 7, 0 and 1 do not
  // affect the order.
  me::plan_entries(out, {{"", "local", "A-1", 7}, {"id", "Local", "A-2", 0}, {"id", "web", "W-3", 1}});
  EXPECT_EQ(out,
            "- **Trimmed:** value\n"
            "\n### Notes\n\ntwo\nlines\n\n"
            "No entries.\n\n"
            "- A-1\n- Local:A-2\n- web:W-3\n\n");
}

// Fills the optional fields of an issue, mixing in blank and padded values to show which ones the
// export trims, keeps or leaves out.
mt::Issue full_issue() {
  mt::Issue i;
  i.id = "ISS-01";
  i.title = "Full issue";
  i.status = mt::Status::Done;
  i.source_file = "issues-done.md";
  i.section = "Shipped";
  i.recorded_at = "2024-01-01T00:00:00Z";
  i.started_at = "2024-01-02T00:00:00Z";
  i.closed_at = "2024-01-03T00:00:00Z";
  i.milestone = "MS-01";
  i.owner_id = "ana";
  i.ownership_epoch = 3;
  i.completed_by = "ana";
  i.base_commit = "abc123";
  i.decomposed_from = "ISS-00";
  i.superseded_by = "ISS-09";
  // A blank reason counts as absent, so the expected text has no line for it.
  i.retire_reason = "  ";
  i.files = {"src/a.rs", "src/b.rs"};
  i.labels = {"feat"};
  i.links = {"https://example.com/x"};
  i.depends_on = {"ISS-02"};
  i.decision_refs = {"DEC-01"};
  i.decomposed_into = {"ISS-03", "ISS-04"};
  // Extra fields follow the same rule as the built-in ones: "Area" is trimmed to "core" and
  // "Blank" is dropped.
  i.extra_fields = {{"Area", "  core  "}, {"Blank", "   "}};
  i.description = "  Do the thing.  \n";
  // A blank author is shown as "Unknown". The comment body is not trimmed, unlike the description:
  // its leading spaces stay, and its own newline plus the two added after it make three in the
  // expected text.
  i.comments = {{"  ", "2024-01-02T10:00:00Z", "  First note\n"}, {"ana", "t2", "Second"}};
  // After the kind come the actor, the previous owner, the new owner, the epoch, the time and the
  // reason. A missing owner is printed as `none`, and the reason follows a dash only when it is
  // set.
  i.ownership_history = {
      OwnershipAudit{OwnershipTransitionKind::Start, "ana", std::nullopt, "ana", 1, "2024-01-02T00:00:00Z",
                     std::nullopt},
      OwnershipAudit{OwnershipTransitionKind::Handoff, "ana", "ana", "bo", 2, "t3", "vacation"},
      OwnershipAudit{OwnershipTransitionKind::Done, "bo", "bo", std::nullopt, 3, "t4", std::nullopt},
  };
  i.version_impact = mt::VersionImpactAssessment{mt::VersionImpact::Minor, {"adds X", "adds Y"}};
  return i;
}

TEST(MarkdownExportText, IssuesShowEveryFieldDiscussionHistoryAndImpact) {
  Workspace ws;
  // An empty workspace still gives a complete document with a sentence in place of the list.
  EXPECT_EQ(me::issues_markdown(ws), kBanner + "# Issues\n\nNo issues were recorded.\n");
  mt::Issue bare;
  bare.id = "ISS-02";
  bare.title = "Bare";
  bare.status = mt::Status::Backlog;
  // Copied before the assessment is set, so `bare` has none and gets no "Version impact" section.
  mt::Issue no_facts = bare;
  no_facts.id = "ISS-03";
  no_facts.status = mt::Status::Declined;
  // An assessment without facts still gets its section, since None is a recorded result, but the
  // "Facts" line is left out.
  no_facts.version_impact = mt::VersionImpactAssessment{mt::VersionImpact::None, {}};
  ws.issues = {full_issue(), bare, no_facts};
  // The whole text is compared, so any change in spacing shows up. The ownership epoch is printed
  // even when it is 0, and the rule "---" follows each issue, including the last. Without a
  // description, "### Version impact" comes directly after the field list with no blank line
  // between.
  EXPECT_EQ(me::issues_markdown(ws), kBanner +
                                         "# Issues\n\n"
                                         "## [ISS-01] Full issue\n\n"
                                         "- **Status:** DONE\n"
                                         "- **Document:** issues-done.md\n"
                                         "- **Section:** Shipped\n"
                                         "- **Recorded:** 2024-01-01T00:00:00Z\n"
                                         "- **Started:** 2024-01-02T00:00:00Z\n"
                                         "- **Closed:** 2024-01-03T00:00:00Z\n"
                                         "- **Milestone:** MS-01\n"
                                         "- **Owner:** ana\n"
                                         "- **Ownership epoch:** 3\n"
                                         "- **Completed by:** ana\n"
                                         "- **Base commit:** abc123\n"
                                         "- **Decomposed from:** ISS-00\n"
                                         "- **Superseded by:** ISS-09\n"
                                         "- **Files:** src/a.rs, src/b.rs\n"
                                         "- **Labels:** feat\n"
                                         "- **Links:** https://example.com/x\n"
                                         "- **Depends on:** ISS-02\n"
                                         "- **Decisions:** DEC-01\n"
                                         "- **Decomposed into:** ISS-03, ISS-04\n"
                                         "- **Area:** core\n"
                                         "\n### Description\n\nDo the thing.\n\n"
                                         "### Discussion\n\n"
                                         "#### Unknown — 2024-01-02T10:00:00Z\n\n  First note\n\n\n"
                                         "#### ana — t2\n\nSecond\n\n"
                                         "### Ownership history\n\n"
                                         "- **2024-01-02T00:00:00Z — Start:** actor `ana`, owner `ana`, previous `none`, "
                                         "epoch 1\n"
                                         "- **t3 — Handoff:** actor `ana`, owner `bo`, previous `ana`, epoch 2 — "
                                         "vacation\n"
                                         "- **t4 — Done:** actor `bo`, owner `none`, previous `bo`, epoch 3\n"
                                         "\n"
                                         "### Version impact\n\n"
                                         "- **Impact:** minor\n"
                                         "- **Facts:** adds X, adds Y\n"
                                         "\n---\n\n"
                                         "## [ISS-02] Bare\n\n"
                                         "- **Status:** BACKLOG\n"
                                         "- **Ownership epoch:** 0\n"
                                         "\n---\n\n"
                                         "## [ISS-03] Bare\n\n"
                                         "- **Status:** DECLINED\n"
                                         "- **Ownership epoch:** 0\n"
                                         "### Version impact\n\n"
                                         "- **Impact:** none\n"
                                         "\n---\n\n");
}

TEST(MarkdownExportText, DecisionsAreTheirAdrTextsWithCompleteTimestamps) {
  Workspace ws;
  EXPECT_EQ(me::adrs_markdown(ws), kBanner + "# Decisions and ADRs\n\nNo decisions or ADRs were recorded.\n");
  mt::Decision open;
  open.id = "DEC-01";
  open.title = "Keep records small";
  open.status = mt::DecisionStatus::Accepted;
  open.decision = "One record per file.";
  open.recorded_at = "2024-01-01T09:00:00Z";
  // Copied from `open`, so both decisions share their title, text and recorded time; only the
  // status, successor and closing time set them apart.
  mt::Decision closed = open;
  closed.id = "DEC-02";
  closed.status = mt::DecisionStatus::Superseded;
  closed.superseded_by = "DEC-01";
  closed.closed_at = "2024-02-01T09:00:00Z";
  ws.decisions = {open, closed};
  namespace sd = olvet::model::service_decisions;
  // The body comes from the same `adr_markdown` function on the expected side, so this test fixes
  // only what the export adds around it: the banner, the timestamps and the separators. A change
  // in the ADR layout itself does not make it fail. The "Closed" line appears only for the
  // decision that has a closing time.
  EXPECT_EQ(me::adrs_markdown(ws),
            kBanner + "# Decisions and ADRs\n\n" + sd::adr_markdown(open) +
                "\n### Complete timestamps\n\n- **Recorded:** 2024-01-01T09:00:00Z\n\n\n---\n\n" +
                sd::adr_markdown(closed) +
                "\n### Complete timestamps\n\n- **Recorded:** 2024-01-01T09:00:00Z\n"
                "- **Closed:** 2024-02-01T09:00:00Z\n\n\n---\n\n");
}

TEST(MarkdownExportText, ProjectDetailsShowEverySection) {
  Snapshot s;
  // The second member is blank and so leaves no line; "Success" directly follows "Purpose" in the
  // expected text.
  s.store.charter = olvet::model::project_store::types::Charter{"Track work", "  ", "Ship", "Billing", "c1", "u1"};
  // These entries appear under the "Backlog" heading, ahead of the named plans. "LOCAL" is not
  // equal to "local", so ISS-02 keeps its prefix.
  s.store.plan.entries = {{"", "local", "ISS-01", 0}, {"p2", "other", "X-1", 1}, {"", "LOCAL", "ISS-02", 2}};
  // The export looks this id up among the named plans to print the title, "Alpha", next to the id.
  s.store.named_plans.active_plan_id = "plan-a";
  // The boolean is the archived flag, shown as yes or no. Beta has no entries and no milestone, so
  // it gets "No entries." and no milestone line.
  s.store.named_plans.plans = {pt::NamedPlanRecord{"plan-a", "Alpha", {{"", "local", "ISS-02", 0}}, false, "MS-01"},
                               pt::NamedPlanRecord{"plan-b", "Beta", {}, true, std::nullopt}};
  Workspace& ws = s.workspace;
  ws.milestones = {{"MS-01", "First", mt::MilestoneStatus::Open, "1.0.0", "r1", std::nullopt},
                   {"MS-02", "Second", mt::MilestoneStatus::Closed, std::nullopt, "r2", "c2"}};
  ws.roadmap = {"Step one", "Step two"};
  ws.version_config = olvet::model::project_store::milestone_types::VersionConfig{"VERSION",
                                                                                  mt::VersionSourceKind::PlainText};
  // Members are the version, the source kind, its id, its title and the time, joined into one
  // line: "**1.0.0** — milestone MS-01 (First) — t1".
  ws.version_history = {{"1.0.0", "milestone", "MS-01", "First", "t1"}};
  // The second member, the name, becomes the heading, while the id is listed below it. Avatar,
  // title and bio are optional, and each person has a different set of them.
  ws.people = {{"ana", "Ana", std::nullopt, "Lead", "Bio text"}, {"bo", "Bo", "bo.png", std::nullopt, std::nullopt}};
  ws.epics = {{"API", "API work", "desc", "MS-01"}, {"UI", "UI work", std::nullopt, std::nullopt}};
  // Sections follow one another in a fixed order. A section ending in a field list runs straight
  // into the next heading, whereas plan entries, the roadmap and the version history end with a
  // blank line.
  EXPECT_EQ(me::project_markdown(s), kBanner +
                                         "# Project details\n\n"
                                         "## Charter\n\n"
                                         "- **Purpose:** Track work\n"
                                         "- **Success:** Ship\n"
                                         "- **Non-goals:** Billing\n"
                                         "- **Created:** c1\n"
                                         "- **Updated:** u1\n"
                                         "## Plans\n\n"
                                         "- **Active plan:** Alpha (`plan-a`)\n"
                                         "\n### Backlog\n\n"
                                         "- ISS-01\n- other:X-1\n- LOCAL:ISS-02\n\n"
                                         "### Alpha\n\n"
                                         "- **Plan ID:** plan-a\n- **Archived:** no\n- **Milestone:** MS-01\n"
                                         "- ISS-02\n\n"
                                         "### Beta\n\n"
                                         "- **Plan ID:** plan-b\n- **Archived:** yes\n"
                                         "No entries.\n\n"
                                         "## Milestones\n\n"
                                         "### MS-01 — First\n\n"
                                         "- **Status:** Open\n- **Target version:** 1.0.0\n- **Recorded:** r1\n"
                                         "### MS-02 — Second\n\n"
                                         "- **Status:** Closed\n- **Recorded:** r2\n- **Closed:** c2\n"
                                         "## Roadmap\n\n"
                                         "- Step one\n- Step two\n\n"
                                         "## Version\n\n"
                                         "- **Source file:** VERSION\n- **Source kind:** PlainText\n"
                                         "### Version history\n\n"
                                         "- **1.0.0** — milestone MS-01 (First) — t1\n\n"
                                         "## People\n\n"
                                         "### Ana\n\n- **User ID:** ana\n- **Title:** Lead\n- **Bio:** Bio text\n"
                                         "### Bo\n\n- **User ID:** bo\n- **Avatar:** bo.png\n"
                                         "## Epics\n\n"
                                         "### API — API work\n\n- **Description:** desc\n- **Milestone:** MS-01\n"
                                         "### UI — UI work\n\n");
  // An active id that matches no plan must not break the export. A placeholder title is printed
  // with the id, so the reader can still see what was stored. Only this line is searched for, as
  // the whole text was compared above.
  s.store.named_plans.active_plan_id = "plan-gone";
  EXPECT_NE(me::project_markdown(s).find("- **Active plan:** Unknown named plan (`plan-gone`)\n"), std::string::npos);
}

TEST(MarkdownExportGuards, RefusesDestinationsInsideTheProjectOrItsRepository) {
  // Git reads its user-level configuration from this path, and /dev/null is empty, so personal
  // settings cannot change the outcome. Declared ahead of `repo` so that it is in place before the
  // repository is built.
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", "/dev/null"};
  git_test::GitRepo repo;
  // The project is a subfolder of the repository, which makes the two boundaries differ:
  // `repo.root / "x.md"` is outside the project but inside its repository.
  const auto project = repo.root / "project";
  std::filesystem::create_directories(project / "sub");
  repo.write("project/notes.md", "x");
  // This path begins with the same characters as the repository's but is a different folder. A
  // plain string prefix test would wrongly refuse it, so the guard has to compare whole path
  // components.
  const auto sibling = repo.root.string() + "-export";
  std::filesystem::create_directories(sibling);
  // A linked worktree has its own folder but shares the repository, so an export run from it must
  // not land in the main working tree either.
  const auto worktree = repo.root.string() + "-wt";
  git_test::git(repo.root, {"worktree", "add", "-q", worktree, "-b", "side"});
  // The link lies outside the repository and points into it, so the refusal depends on resolving
  // links before comparing.
  std::filesystem::create_directory_symlink(project, repo.root.string() + "-link");
  const std::string refused = "Choose a destination outside this project so the export cannot change project files.";
  struct Case {
    const char* name;
    std::filesystem::path root;
    std::filesystem::path destination;
    std::string message;  // empty: accepted
  };
  // Several destinations lie below folders that do not exist yet, so the guard cannot require the
  // full path to be present. The relative path has no existing ancestor among its own components
  // and gets a separate error, as does a project folder that is missing.
  const Case cases[] = {
      {"the project folder itself", project, project, refused},
      {"a file inside it", project, project / "export.md", refused},
      {"below a missing folder inside", project, project / "missing" / "deeper" / "x.md", refused},
      {"inside the repository, outside the project folder", project, repo.root / "x.md", refused},
      {"through a link into the project", project, repo.root.string() + "-link/x.md", refused},
      {"the main working tree of a linked worktree", worktree, repo.root / "x.md", refused},
      {"an existing file inside", project, project / "notes.md", refused},
      {"a sibling whose name starts with the repository's", project, sibling + "/x.md", ""},
      {"a missing sibling", project, repo.root.string() + "-new/x.md", ""},
      {"a relative path with no existing ancestor", project, "no-such-folder-here/x.md",
       "Could not locate the destination for no-such-folder-here/x.md"},
      {"a missing project", repo.root / "gone", sibling + "/x.md",
       "Could not locate the project folder: No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto status = me::reject_project_destination(c.root, c.destination);
    // Acceptance is mapped to an empty string, so one comparison covers both outcomes and a
    // failure prints the message received. EXPECT lets the loop go on to the cleanup below.
    EXPECT_EQ(status.ok() ? std::string() : status.message(), c.message) << c.name;
  }
  // The sibling, the link and the worktree stand beside the repository folder, not in it, so they
  // are removed by hand. The error code overloads do not throw for filesystem errors.
  std::error_code ec;
  std::filesystem::remove_all(sibling, ec);
  // `remove` deletes the link itself and leaves the project folder it points to.
  std::filesystem::remove(repo.root.string() + "-link", ec);
  git_test::git(repo.root, {"worktree", "remove", "--force", worktree});
}

TEST(MarkdownExportGuards, WritesNewFilesOnlyAndRemovesAPartialOne) {
  morvex_test::TempRepo dir;
  // The permission check below depends on the umask: 0666 with 022 masked out gives 0644. The mask
  // belongs to the whole process, so the old one is put back afterwards.
  const mode_t previous = ::umask(022);
  const auto path = dir.root / "issues.md";
  ASSERT_TRUE(me::write_new_contents(path, "issues export", "fresh\n").ok());
  EXPECT_EQ(git_test::file_text(path), "fresh\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644U);
  ::umask(previous);

  // The second write to the same path must fail and leave the first content in place; the read
  // below confirms that "fresh" survived.
  auto again = me::write_new_contents(path, "issues export", "other\n");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), path.string() + " already exists. Choose a new name so nothing is overwritten.");
  EXPECT_EQ(git_test::file_text(path), "fresh\n");
  // Missing parent folders are not created. The message uses the label passed in, "ADR export",
  // and the system's reason.
  auto missing = me::write_new_contents(dir.root / "nope" / "adrs.md", "ADR export", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "Could not create ADR export: No such file or directory");

  // A write cut short by the file-size limit leaves no partial file behind.
  struct rlimit saved {};
  // Kept so that the limit can be restored; it applies to every file the process writes, including
  // later tests and redirected output.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise the
  // soft one again.
  small.rlim_cur = 4;
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG instead, the "File too large" in the expected message.
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto big = dir.root / "big.md";
  // The text is 20 bytes long against a limit of 4, so the file is created and the write then
  // fails partway.
  auto cut = me::write_new_contents(big, "issues export", "more than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  // The limit and the handler are restored before this point, because a failed ASSERT leaves the
  // test at once and would otherwise keep them in force.
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.message(), "Could not write the issues export: File too large");
  // The path is free again after the failure, so a retry under the same name is not refused as
  // already existing.
  EXPECT_FALSE(std::filesystem::exists(big));
}

}  // namespace
