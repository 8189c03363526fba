// The issue edits on a real store: labels, status with the Resolution Contract check and
// the completed issue joining the active plan (checked like every save), deletion, and
// the edits of a linked project, written record by record and, for a cached clone of a
// bare repository, committed and pushed there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/content_mutations.hpp"
#include "src/ui/app/utils.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace cm = olvet::ui::app::content_mutations;
namespace utils = olvet::ui::app::utils;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::ui::app::state::LinkedProjectEntry;
using ui_project_test::ProjectTest;

// Holds all four fields the completion check asks for, so a test can save it first and then move
// the issue to done.
constexpr const char* kFullContract =
    "**What changed:** the thing\n\n**Why:** it was needed\n\n**Verification:** a test\n\n**Handoff:** none\n";

// The edits here go through content_mutations with the app state and the revision counter, and
// finish_saves() runs before a result is read, because the saves are not complete when the call
// returns.
class MutationsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
  }
  // Tests compare this counter before and after an edit: a counted save adds one, a refused one
  // leaves it as it was.
  std::uint64_t revision() const { return opened->local_revision.peek(); }
  // Reads the plan held in memory, in entry order, so a comparison checks the position of an issue
  // as well as its presence.
  std::vector<std::string> active_plan_ids() const {
    std::vector<std::string> ids;
    for (const auto& e : app().plans.peek().active_plan().entries) ids.push_back(e.issue_id);
    return ids;
  }
  // The entry is a snapshot of the store at this moment; what another process writes later does
  // not show in it. If the load fails, the test is marked failed and the entry comes back
  // available but with no issues.
  LinkedProjectEntry entry_of(const fs::path& root, const std::string& key) {
    auto ws = olvet::model::workspace::Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    LinkedProjectEntry e;
    e.key = key;
    e.label = key;
    if (ws.ok()) e.issues = ws->issues;
    e.root = root;
    e.available = true;
    return e;
  }
};

TEST_F(MutationsTest, LabelsStatusAndResolutionEdits) {
  open_headless();
  // The text is split at commas, each part is trimmed and blank parts are dropped, while case,
  // order and duplicates stay: four parts give ui, Backend, ui.
  cm::update_labels(app(), opened->local_revision, {"ISS-01", " ui, , Backend, ui "});
  finish_saves();
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"ui", "Backend", "ui"}));
  EXPECT_EQ(revision(), 1u);
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit UI store mutation");
  // Text with only spaces is a valid edit that clears the labels, not one that is ignored.
  cm::update_labels(app(), opened->local_revision, {"ISS-01", "  "});
  finish_saves();
  EXPECT_TRUE(shown("ISS-01")->labels.empty());
  EXPECT_EQ(toast_texts().back(), "ok:Edited ISS-01");

  // An unknown status text is Active.
  cm::update_status(app(), opened->local_revision, {"ISS-02", "whatever"});
  finish_saves();
  EXPECT_EQ(shown("ISS-02")->status, Status::Active);

  // Done without a contract, or with two fields missing, changes nothing.
  cm::update_resolution(app(), opened->local_revision, {"ISS-02", "   "});
  finish_saves();
  // Taken after the blank resolution was saved, so that save is not part of the count compared
  // below.
  const std::uint64_t before = revision();
  const std::string record = record_bytes("ISS-02");
  cm::update_status(app(), opened->local_revision, {"ISS-02", "done"});
  finish_saves();
  EXPECT_EQ(toast_texts().back(),
            "error:Can't mark ISS-02 done: it has no Resolution Contract.\nAdd What changed / Why / Verification / "
            "Handoff first.");
  cm::update_resolution(app(), opened->local_revision, {"ISS-02", "**What changed:** x\n\n**Verification:** y\n"});
  finish_saves();
  const std::uint64_t with_resolution = revision();
  // The refused completion added nothing and the partial contract added one: a resolution may be
  // saved incomplete, and only the move to done demands every field.
  EXPECT_EQ(with_resolution, before + 1);
  // The status word is matched without regard to case: "done", "DONE" and "Done" all reach the
  // same check in these tests.
  cm::update_status(app(), opened->local_revision, {"ISS-02", "DONE"});
  finish_saves();
  EXPECT_EQ(toast_texts().back(),
            "error:Can't mark ISS-02 done: incomplete Resolution Contract.\nMissing:\n  - Why\n  - Handoff");
  EXPECT_EQ(shown("ISS-02")->status, Status::Active);
  EXPECT_EQ(revision(), with_resolution);
  // The record differs because the partial contract was written, even though the completion after
  // it was refused.
  EXPECT_NE(record_bytes("ISS-02"), record);

  // A service refusal is "Save failed" and counts nothing.
  cm::update_labels(app(), opened->local_revision, {"not an id", "x"});
  finish_saves();
  // rfind with position 0 is a prefix test, so the service's own wording after the prefix is left
  // open.
  EXPECT_EQ(toast_texts().back().rfind("error:Save failed: ", 0), 0u) << toast_texts().back();
  EXPECT_EQ(revision(), with_resolution);
}

TEST_F(MutationsTest, ACompletedIssueJoinsTheActivePlanAfterItsLastDoneEntry) {
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  open_headless();
  // The plan on screen: ISS-01 done, then ISS-02; ISS-03 is not in it.
  app().plans.update([](auto& plans) {
    // Changes only the plan in memory, and does nothing if ISS-03 has no entry there.
    auto& plan = plans.active_plan_mut();
    std::erase_if(plan.entries, [](const auto& e) { return e.issue_id == "ISS-03"; });
  });
  cm::update_resolution(app(), opened->local_revision, {"ISS-03", kFullContract});
  finish_saves();
  // Gives the plan a done entry to insert after: from ISS-01 (done), ISS-02 (active), the
  // completed ISS-03 lands between them and not at the end.
  edit("ISS-01", [](Issue& i) { i.status = Status::Done; });
  const std::uint64_t before = revision();
  cm::update_status(app(), opened->local_revision, {"ISS-03", "Done"});
  finish_saves();
  EXPECT_EQ(shown("ISS-03")->status, Status::Done);
  EXPECT_EQ(active_plan_ids(), (std::vector<std::string>{"ISS-01", "ISS-03", "ISS-02"}));
  // The status and the new plan entry count as one save, not two.
  EXPECT_EQ(revision(), before + 1);
  EXPECT_EQ(toast_texts().back(), "ok:Edited ISS-03");
  // Loads the plan from disk again, to prove that the new entry and its position were stored and
  // not just shown.
  const auto stored = olvet::model::plan::AllPlans::load(repo);
  std::vector<std::string> stored_ids;
  for (const auto& e : stored.active_plan().entries) stored_ids.push_back(e.issue_id);
  EXPECT_EQ(stored_ids, active_plan_ids());

  // Done again: no check, no entry; already planned: the plain checked save.
  cm::update_status(app(), opened->local_revision, {"ISS-03", "done"});
  finish_saves();
  EXPECT_EQ(active_plan_ids().size(), 3u);
  cm::update_resolution(app(), opened->local_revision, {"ISS-02", kFullContract});
  finish_saves();
  cm::update_status(app(), opened->local_revision, {"ISS-02", "done"});
  finish_saves();
  // ISS-02 keeps its place when completed; an issue that already has an entry is neither moved nor
  // added twice.
  EXPECT_EQ(active_plan_ids(), (std::vector<std::string>{"ISS-01", "ISS-03", "ISS-02"}));
  EXPECT_EQ(shown("ISS-02")->status, Status::Done);
}

TEST_F(MutationsTest, AMoveToDoneWithAPlanEntryIsCheckedToo) {
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  open_headless();
  // Without an entry for ISS-03, completing it has to change the plan as well as the issue, which
  // is the path under test.
  app().plans.update([](auto& plans) {
    std::erase_if(plans.active_plan_mut().entries, [](const auto& e) { return e.issue_id == "ISS-03"; });
  });
  cm::update_resolution(app(), opened->local_revision, {"ISS-03", kFullContract});
  finish_saves();
  ASSERT_EQ(olvet({"edit", "ISS-03", "--title", "Renamed by another writer"}).status, 0);
  // The record and the tip are taken after the other writer's edit, so any later difference could
  // only come from the refused save.
  const std::string record = record_bytes("ISS-03");
  const std::string tip = store_tip(repo);
  const std::uint64_t before = revision();
  cm::update_status(app(), opened->local_revision, {"ISS-03", "done"});
  finish_saves();
  // Must be an ASSERT, since the next line dereferences the optional. The conflict names the
  // title, which the other writer changed, although this edit was to the status.
  ASSERT_TRUE(app().conflict.peek());
  EXPECT_EQ(app().conflict.peek()->fields, std::vector<std::string>{"title"});
  EXPECT_EQ(record_bytes("ISS-03"), record);
  // An unchanged tip means nothing was committed to the store, the plan entry included.
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_EQ(revision(), before);
}

TEST_F(MutationsTest, DeletionSavesWithoutAToast) {
  open_headless();
  cm::delete_issue(app(), opened->local_revision, "ISS-02");
  finish_saves();
  EXPECT_FALSE(shown("ISS-02"));
  EXPECT_EQ(revision(), 1u);
  EXPECT_TRUE(toast_texts().empty());
  EXPECT_FALSE(fs::exists(repo / ".olvet" / "records" / "issues" / "ISS-02.rec"));
  // Deleting the same id again is an error with a toast, and the revision stays at 1.
  cm::delete_issue(app(), opened->local_revision, "ISS-02");
  finish_saves();
  EXPECT_EQ(revision(), 1u);
  EXPECT_EQ(toast_texts().back(), "error:Save failed: Issue ISS-02 not found");
}

TEST_F(MutationsTest, ALinkedProjectGetsOnlyTheEditedRecord) {
  const fs::path other = tmp / "other";
  // This project has its own ISS-01 and ISS-02, the same ids as the open one, so an edit has to be
  // routed by project and not by id alone.
  make_project(other, 2);
  open_headless();
  // Nothing shown: nothing happens.
  cm::update_linked_labels(app(), opened->local_revision, {"ISS-01", "x"});
  finish_saves();
  EXPECT_EQ(revision(), 0u);

  const LinkedProjectEntry entry = entry_of(other, "other");
  // The entry is held twice, in the list and as the active project; an edit has to update both
  // copies, as checked below.
  app().linked_projects.set({entry});
  app().active_linked_project.set(entry);
  // Another writer changes ISS-02 there after the dashboard loaded it.
  ASSERT_EQ(olvet({"edit", "ISS-02", "--title", "Changed there"}, "", other).status, 0);
  const std::string second = read(other / ".olvet" / "records" / "issues" / "ISS-02.rec");
  cm::update_linked_labels(app(), opened->local_revision, {"ISS-01", "api, ux"});
  finish_saves();
  EXPECT_EQ(revision(), 1u);
  // Writing back the whole loaded snapshot would restore the old title of ISS-02; equal bytes show
  // that its record was not touched.
  EXPECT_EQ(read(other / ".olvet" / "records" / "issues" / "ISS-02.rec"), second);
  auto ws = olvet::model::workspace::Workspace::load(other);
  ASSERT_TRUE(ws.ok());
  EXPECT_EQ(ws->issues[0].labels, (std::vector<std::string>{"api", "ux"}));
  EXPECT_EQ(ws->issues[1].title, "Changed there");
  EXPECT_EQ(app().linked_projects.peek()[0].issues[0].labels, (std::vector<std::string>{"api", "ux"}));
  EXPECT_EQ(app().active_linked_project.peek()->issues[0].labels, (std::vector<std::string>{"api", "ux"}));

  // An id the project lacks still counts; a linked completion adds nothing to the local plan.
  cm::update_linked_resolution(app(), opened->local_revision, {"NOPE-1", "x"});
  finish_saves();
  EXPECT_EQ(revision(), 2u);
  const auto plan = active_plan_ids();
  cm::update_linked_resolution(app(), opened->local_revision, {"ISS-01", kFullContract});
  finish_saves();
  cm::update_linked_status(app(), opened->local_revision, {"ISS-01", "done"});
  finish_saves();
  EXPECT_EQ(active_plan_ids(), plan);
  EXPECT_EQ(app().active_linked_project.peek()->issues[0].status, Status::Done);
  // Moving to done also fills in the closing time, in the entry on screen.
  EXPECT_TRUE(app().active_linked_project.peek()->issues[0].closed_at);
  EXPECT_TRUE(toast_texts().empty());
}

TEST_F(MutationsTest, ACachedCloneIsCommittedAndPushedOrStopsAtNothingToCommit) {
  // A project whose store is committed on its main branch, reachable only by URL.
  const fs::path source = tmp / "linked-src";
  make_project(source, 1);
  // The -f adds these paths even if an ignore rule covers them; the clone needs the records in the
  // tree to load any issue.
  git(source, {"add", "-f", ".gitignore", ".olvet/store.meta", ".olvet/records"});
  git(source, {"commit", "-q", "-m", "store in the tree"});
  const fs::path bare = tmp / "linked.git";
  // A bare repository has no checked-out branch, so git accepts a push to its main.
  git(tmp, {"clone", "-q", "--bare", source.string(), bare.string()});
  // Only a URL is registered and no local folder, so loading the entries has to clone it.
  write(repo / ".olvet" / "linked-projects.toml",
        "[[projects]]\nkey = \"remote\"\nlabel = \"Remote\"\nrepo = \"" + bare.string() + "\"\n");
  open_headless();
  auto entries = utils::load_all_linked_entries(repo);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(entries[0].available) << "the clone did not load";
  ASSERT_TRUE(entries[0].root);
  EXPECT_TRUE(olvet::model::git_remote::runtime::is_cache_clone(*entries[0].root));
  ASSERT_EQ(entries[0].issues.size(), 1u);
  app().linked_projects.set(entries);
  app().active_linked_project.set(entries[0]);

  const std::string before = git(bare, {"log", "--format=%s", "-1", "main"});
  cm::update_linked_labels(app(), opened->local_revision, {"ISS-01", "pushed"});
  finish_saves();
  EXPECT_EQ(git(bare, {"log", "--format=%s", "-1", "main"}), "Update issues via olvet");
  // The subject was different before the edit, so finding it on the bare repository's main proves
  // that the push arrived.
  EXPECT_NE(before, "Update issues via olvet");
  // The same labels again: nothing to commit, nothing pushed.
  const std::string tip = git(bare, {"rev-parse", "main"});
  cm::update_linked_labels(app(), opened->local_revision, {"ISS-01", "pushed"});
  finish_saves();
  // Compares the commit id because a second commit would carry the same subject and go unnoticed.
  EXPECT_EQ(git(bare, {"rev-parse", "main"}), tip);
}

}  // namespace
