// The status report from the issues it reads (through the store's issue index) is the
// report from every issue, whatever the store holds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/main_dispatch/card.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace hs = olvet::main_dispatch::handlers::handlers_status;
namespace types = olvet::model::project_store::types;
namespace issue_types = olvet::model::project_store::issue_types;
namespace plan_types = olvet::model::project_store::plan_types;
using issue_types::IssueRecord;
using issue_types::IssueRef;
using issue_types::IssueStatus;
using olvet::model::workspace::Workspace;

// Pads the number to two digits, so local(5) names ISS-05. entry() below formats ids the same way,
// and both must match the ids stored in the demo issues.
IssueRef local(int n) { return IssueRef{IssueRef::Local{fmt::format("ISS-{:02}", n)}}; }

// Issue numbers start at 1 and the list at 0, so issue(s, 20) is entries[19]. This holds only
// while the demo store keeps its issues in number order. A number past the end throws from at()
// instead of editing a wrong record.
IssueRecord& issue(types::ProjectStore& s, int n) { return s.issues.entries.at(static_cast<std::size_t>(n - 1)); }

// Closes a record by hand: the start time goes and the given close time is set, so a finished
// issue doesn't keep a trace of being in progress. The caller picks the close time because several
// shapes depend on which issue finished last.
void finish(IssueRecord& r, IssueStatus status, std::string closed) {
  r.status = status;
  r.started_at.reset();
  r.closed_at = std::move(closed);
}

// The project id comes from the store itself, so the entry points at an issue of the same project.
// The order is the caller's to keep distinct within one plan.
plan_types::PlanEntryStore entry(const types::ProjectStore& s, int n, std::uint32_t order) {
  return {s.project.project_id, std::string(olvet::model::plan::kLocalKey), fmt::format("ISS-{:02}", n), order};
}

// One way the store can look. The function edits the demo store before it is saved, and each
// worktree name becomes a directory under .olvet/worktrees.
struct Shape {
  std::string name;
  std::function<void(types::ProjectStore&)> shape;
  std::vector<std::string> worktrees;
};

// Saves each shape to its own repository, then builds the report twice: from the workspace
// status_workspace reads and from a full load. Both must agree in every form. A new shape belongs
// here when the report starts to depend on another kind of issue.
TEST(StatusScope, TheReadIssuesGiveTheReportOfEveryIssue) {
  // 40 issues: most of them are read by no part of the report.
  const std::vector<Shape> shapes = {
      {"open issues only, no plan, no focus", [](types::ProjectStore&) {}, {}},
      {"every status; the first open one after finished ones",
       [](types::ProjectStore& s) {
         // Odd numbers become Done and even ones Declined, each closed on its own day: ISS-01 is
         // Done on 1 February, ISS-12 Declined on the 12th.
         for (int n = 1; n <= 12; ++n) finish(issue(s, n), n % 2 ? IssueStatus::Done : IssueStatus::Declined,
                                              fmt::format("2026-02-{:02}T00:00:00Z", n));
         issue(s, 13).status = IssueStatus::Backlog;
         issue(s, 13).started_at.reset();
       },
       {}},
      {"plans, an explicit focus split into children, dependency chains",
       [](types::ProjectStore& s) {
         // Finished later than the focus's children: more than the hotfix reminder reads.
         for (int n = 1; n <= 17; ++n) finish(issue(s, n), IssueStatus::Done, fmt::format("2026-03-{:02}T00:00:00Z", n));
         // The focus is named outright, and both of its children are finished below, in February.
         // The seventeen issues closed in March are all later, so the children can't be read
         // merely for being recent.
         s.metadata.current_focus_issue_id = "ISS-20";
         issue(s, 20).decomposed_into = {local(21), local(22)};
         finish(issue(s, 21), IssueStatus::Done, "2026-02-01T00:00:00Z");
         finish(issue(s, 22), IssueStatus::Done, "2026-02-02T00:00:00Z");
         // ISS-30 waits on ISS-31, whose own dependency ISS-32 is finished. Judging ISS-30
         // therefore needs records that are in no plan.
         issue(s, 30).depends_on = {local(31)};
         issue(s, 31).depends_on = {local(32)};
         finish(issue(s, 32), IssueStatus::Done, "2026-02-03T00:00:00Z");
         // ISS-30 stands in both the default plan and plan-a, at different positions, while ISS-36
         // is only in plan-b, which is not the active plan.
         s.plan.entries = {entry(s, 35, 0), entry(s, 30, 1)};
         s.named_plans.plans.push_back({"plan-a", "Next", {entry(s, 30, 0), entry(s, 34, 1)}, false, std::nullopt});
         s.named_plans.plans.push_back({"plan-b", "Old", {entry(s, 36, 0)}, true, std::nullopt});
         s.named_plans.active_plan_id = "plan-a";
       },
       {}},
      {"an active plan whose entries are all finished, a focus that is done",
       [](types::ProjectStore& s) {
         finish(issue(s, 25), IssueStatus::Done, "2026-02-01T00:00:00Z");
         // ISS-26 gets a successor but keeps its status, unlike ISS-25, which is closed by status.
         issue(s, 26).superseded_by = local(27);
         s.metadata.current_focus_issue_id = "ISS-25";
         s.named_plans.plans.push_back({"plan-a", "Done one", {entry(s, 25, 0), entry(s, 26, 1)}, false, std::nullopt});
         s.named_plans.active_plan_id = "plan-a";
       },
       {}},
      {"urgent issues ready and blocked, a blocker far down a chain",
       [](types::ProjectStore& s) {
         // Four urgent issues that end up differently: ISS-05 has no dependency added, ISS-09
         // heads a chain through ISS-10 to ISS-11, ISS-14 is also shelved, and ISS-38 is finished.
         for (int n : {5, 9, 14, 38}) issue(s, n).label_keys = {"urgent"};
         issue(s, 9).depends_on = {local(10)};
         issue(s, 10).depends_on = {local(11)};
         issue(s, 14).label_keys = {"urgent", "shelved"};
         finish(issue(s, 38), IssueStatus::Done, "2026-02-01T00:00:00Z");
         issue(s, 5).recorded_at = "2026-01-05T00:00:00Z";
         // Rows the index keeps with escapes are read whole.
         issue(s, 9).title = "Tab\there, back\\slash";
         issue(s, 39).title = "Line\nbreak";
         issue(s, 39).label_keys = {"urgent"};
         // The dependency is the last of the forty issues, and the issue that waits on it has a
         // line break in its title.
         issue(s, 39).depends_on = {local(40)};
         s.plan.entries = {entry(s, 9, 0)};
       },
       {}},
      {"hotfixes among the latest finished, an older one out of the window, an unstamped one",
       [](types::ProjectStore& s) {
         // Close days rise with the number, so ISS-20 has the latest stamp. Once ISS-04 counts as
         // the latest of all, ISS-20 down to ISS-07 are fourteen more, which makes ISS-07 the
         // fifteenth.
         for (int n = 1; n <= 20; ++n) finish(issue(s, n), IssueStatus::Done, fmt::format("2026-03-{:02}T00:00:00Z", n));
         // ISS-07 is the last the reminder reads, ISS-01 out of its window.
         for (int n : {1, 4, 20, 7}) issue(s, n).label_keys = {"hotfix"};
         issue(s, 4).closed_at.reset();  // a load fills its close time: the latest
       },
       {}},
      {"worktrees of an owned, a finished and an unknown issue",
       [](types::ProjectStore& s) {
         // ISS-28 is owned and left unfinished, and ISS-29 has the same owner but is finished.
         // ISS-99 has a directory only, since the store ends at ISS-40.
         issue(s, 28).owner_id = "ann";
         issue(s, 29).owner_id = "ann";
         finish(issue(s, 29), IssueStatus::Done, "2026-02-01T00:00:00Z");
       },
       {"ISS-28", "ISS-29", "ISS-99"}},
  };

  for (const Shape& shape : shapes) {
    // Names the shape in any failure below. A failed ASSERT leaves the whole test, so the shapes
    // after it don't run.
    SCOPED_TRACE(shape.name);
    base_test::TempDir home;
    // Both variables point into the temporary directory before the repository is made, so the
    // settings of whoever runs the test stay out of the result.
    base_test::EnvGuard home_env{"HOME", (home.path / "home").c_str()};
    base_test::EnvGuard config_env{"XDG_CONFIG_HOME", (home.path / "config").c_str()};
    git_test::GitRepo repo;
    types::ProjectStore s = workspace_test::demo_store(40);
    shape.shape(s);
    // The shaped store has to be written and committed before open_store, because both reports are
    // built from what is on disk and not from s.
    ASSERT_TRUE(olvet::model::project_store::container::save_raw(s, repo.root).ok());
    ASSERT_TRUE(olvet::model::git_remote::store::commit_store_locally(repo.root, "store").ok());
    for (const auto& id : shape.worktrees) fs::create_directories(repo.root / ".olvet/worktrees" / id);

    auto store = olvet::model::opened_store::open_store(repo.root);
    ASSERT_TRUE(store.ok()) << store.message();
    auto read = hs::status_workspace(*store, repo.root);
    ASSERT_TRUE(read.ok()) << read.message();
    // The index stood for the store, and the report read a part of it only.
    ASSERT_TRUE(read->briefs);
    // Without this check the test could pass by comparing one full load with another.
    EXPECT_LT(read->issues.size(), 40u);
    auto whole = Workspace::load_with_recorded_timestamps(repo.root);
    ASSERT_TRUE(whole.ok()) << whole.message();
    ASSERT_EQ(whole->issues.size(), 40u);

    // The workspaces are moved into the reports, so the checks on read->briefs and on both issue
    // counts have to come before this.
    const auto from_read = hs::status_report_with_workspace(repo.root, std::move(*read));
    const auto from_whole = hs::status_report_with_workspace(repo.root, std::move(*whole));
    EXPECT_EQ(olvet::main_dispatch::card::render(hs::render_status_card(from_read)),
              olvet::main_dispatch::card::render(hs::render_status_card(from_whole)));
    EXPECT_EQ(hs::to_json(from_read).dump(), hs::to_json(from_whole).dump());
    // Covers report fields that neither the card nor the JSON may show. A mismatch here prints
    // only false, while the two string checks above show where the texts differ.
    EXPECT_TRUE(from_read == from_whole);
  }
}

}  // namespace
