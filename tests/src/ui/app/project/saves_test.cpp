// The dashboard's saves on a real repository with a bare origin: one record and one
// commit per save, conflicts instead of overwrites when another `olvet` process changed
// the issue, and a refused store commit reported with the record already written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "src/model/workspace.hpp"
#include "src/ui/app/decision_view/writes.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/views/plan.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace utils = olvet::ui::app::utils;
using olvet::model::model_types::Issue;
using ui_project_test::ProjectTest;

constexpr const char* kUi = "chore(olvet): commit UI store mutation";
constexpr const char* kCli = "chore(olvet): commit store mutation";

class SavesTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
  }
  std::string origin_tip() { return git(origin, {"rev-parse", "refs/olvet/store"}); }
};

TEST_F(SavesTest, OneSaveWritesOneRecordAndOneCommitAndAnUnknownIdNothing) {
  open_headless();
  const std::string other = record_bytes("ISS-02");
  const std::string before = record_bytes("ISS-01");
  const auto log = store_log(repo);
  edit("ISS-01", [](Issue& i) { i.labels = {"ui", "fresh"}; });
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }));
  EXPECT_EQ(store_log(repo).size(), log.size() + 1);
  EXPECT_EQ(store_log(repo).front(), kUi);
  EXPECT_EQ(origin_tip(), store_tip(repo));
  EXPECT_NE(record_bytes("ISS-01"), before);
  EXPECT_EQ(record_bytes("ISS-02"), other);
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"ok:Edited ISS-01"});
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"ui", "fresh"}));

  // An id the list does not hold: nothing written, nothing shown.
  const std::string tip = store_tip(repo);
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-99", "Edited ISS-99", done); }));
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue_checked(app(), "ISS-99", std::nullopt, "x", done); }));
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_EQ(toast_texts().size(), 1u);

  // An empty success message saves without a toast; no baseline never conflicts.
  edit("ISS-02", [](Issue& i) { i.labels = {"quiet"}; });
  EXPECT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue_checked(app(), "ISS-02", std::nullopt, "", done); }));
  EXPECT_EQ(toast_texts().size(), 1u);
  EXPECT_EQ(store_log(repo).size(), log.size() + 2);
}

TEST_F(SavesTest, AnotherWritersChangeIsAConflictAndEachResolutionDoesWhatItSays) {
  open_headless();
  const std::optional<Issue> baseline = shown("ISS-01");
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Renamed from the command line"}).status, 0);
  const std::string record = record_bytes("ISS-01");
  const std::string tip = store_tip(repo);

  edit("ISS-01", [](Issue& i) { i.labels = {"mine"}; });
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue_checked(app(), "ISS-01", baseline, "Edited ISS-01", done); }));
  ASSERT_TRUE(app().conflict.peek());
  const auto& conflict = *app().conflict.peek();
  EXPECT_EQ(conflict.issue_id, "ISS-01");
  EXPECT_EQ(conflict.fields, std::vector<std::string>{"title"});
  EXPECT_EQ(conflict.local.labels, std::vector<std::string>{"mine"});
  EXPECT_EQ(conflict.stored.title, "Renamed from the command line");
  EXPECT_EQ(record_bytes("ISS-01"), record);
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_TRUE(toast_texts().empty());
  EXPECT_EQ(shown("ISS-01")->labels, std::vector<std::string>{"mine"});

  // Take theirs: the stored version on screen, nothing written or committed.
  utils::resolve_conflict_take_theirs(app());
  EXPECT_FALSE(app().conflict.peek());
  EXPECT_EQ(shown("ISS-01")->title, "Renamed from the command line");
  EXPECT_EQ(record_bytes("ISS-01"), record);
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_EQ(toast_texts().back(), "ok:Adopted the latest ISS-01");

  // The taken version is the new baseline: an edit of it saves.
  edit("ISS-01", [](Issue& i) { i.labels = {"after"}; });
  EXPECT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }));

  // Another change elsewhere, then keep mine: written over it, the other kept in history.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Second rename"}).status, 0);
  edit("ISS-01", [](Issue& i) { i.labels = {"keep"}; });
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }));
  ASSERT_TRUE(app().conflict.peek());
  EXPECT_EQ(app().conflict.peek()->fields, std::vector<std::string>{"title"});

  // A third change before keep-mine: the conflict is renewed, nothing is written.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Third rename"}).status, 0);
  const std::string third = record_bytes("ISS-01");
  const std::string third_tip = store_tip(repo);
  (void)saved([&](utils::SaveDone done) { utils::resolve_conflict_keep_mine(app(), done); });
  ASSERT_TRUE(app().conflict.peek());
  EXPECT_EQ(app().conflict.peek()->stored.title, "Third rename");
  EXPECT_EQ(app().conflict.peek()->local.labels, std::vector<std::string>{"keep"});
  EXPECT_EQ(record_bytes("ISS-01"), third);
  EXPECT_EQ(store_tip(repo), third_tip);

  (void)saved([&](utils::SaveDone done) { utils::resolve_conflict_keep_mine(app(), done); });
  EXPECT_FALSE(app().conflict.peek());
  EXPECT_EQ(toast_texts().back(), "ok:Kept your version of ISS-01");
  const auto log = store_log(repo);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], kUi);
  EXPECT_EQ(log[1], kCli);
  // The command line's version is the parent commit's record.
  EXPECT_NE(git(repo, {"rev-parse", "refs/olvet/store~1:.olvet/records/issues/ISS-01.rec"}),
            git(repo, {"rev-parse", "refs/olvet/store:.olvet/records/issues/ISS-01.rec"}));
  auto stored = olvet::model::workspace::Workspace::load(repo);
  ASSERT_TRUE(stored.ok());
  for (const auto& i : stored->issues) {
    if (i.id == "ISS-01") {
      EXPECT_EQ(i.labels, std::vector<std::string>{"keep"});
    }
  }
}

TEST_F(SavesTest, CreateAndDeleteSaveWithThePlans) {
  open_headless();
  Issue fresh;
  fresh.id = "ISS-03";
  fresh.title = "Made on screen";
  fresh.source_file = app().issues.peek().front().source_file;
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_created_issue(app(), fresh, done); })) << toast_texts().back();
  EXPECT_EQ(toast_texts().back(), "ok:Created #ISS-03 Made on screen");
  EXPECT_TRUE(shown("ISS-03"));
  EXPECT_EQ(store_log(repo).front(), kUi);
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_created_issue(app(), fresh, done); }));
  EXPECT_EQ(toast_texts().back(), "error:Save failed: Issue ISS-03 already exists");

  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_deleted_issue(app(), "ISS-02", "", done); }));
  EXPECT_FALSE(shown("ISS-02"));
  for (const auto& named : app().plans.peek().named_plans) {
    for (const auto& e : named.plan.entries) EXPECT_NE(e.issue_id, "ISS-02");
  }
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_deleted_issue(app(), "ISS-02", "", done); }));
  EXPECT_EQ(toast_texts().back(), "error:Save failed: Issue ISS-02 not found");
}

TEST_F(SavesTest, ARefusedStoreCommitIsReportedWithTheRecordWritten) {
  open_headless();
  const std::string record = record_bytes("ISS-01");
  const auto list = app().issues.peek();
  // Another git holds the store ref's lock.
  write(repo / ".git" / "refs" / "olvet" / "store.lock", "");
  edit("ISS-01", [](Issue& i) { i.labels = {"locked"}; });
  const auto edited = app().issues.peek();
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }));
  ASSERT_EQ(toast_texts().size(), 1u);
  EXPECT_EQ(toast_texts()[0].rfind("error:Store commit failed: ", 0), 0u) << toast_texts()[0];
  EXPECT_NE(record_bytes("ISS-01"), record);
  EXPECT_EQ(app().issues.peek(), edited);
}

// A change of ISS-01 committed here while origin was out of reach, and another clone's
// change of the same record published meanwhile: the next save commits, but its commit
// cannot be merged with origin's, so it has not landed, and the toast says so and what
// to do.
TEST_F(SavesTest, ASaveThatConflictsWithOriginIsReportedAsNotSaved) {
  open_headless();
  const std::string reachable = git(repo, {"remote", "get-url", "origin"});
  git(repo, {"remote", "set-url", "origin", (tmp / "nowhere.git").string()});
  edit("ISS-01", [](Issue& i) { i.title = "Title from the dashboard"; });
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); })) << "a deferred push is no failure";
  git(repo, {"remote", "set-url", "origin", reachable});

  const fs::path other = tmp / "other";
  git(tmp, {"clone", "-q", origin.string(), other.string()});
  ASSERT_EQ(olvet({"list"}, "", other).status, 0);
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Title from the other clone"}, "", other).status, 0);
  const std::string theirs = store_tip(origin);
  git(repo, {"fetch", "-q", "origin", "refs/olvet/store:refs/olvet/remotes/origin/store"});

  edit("ISS-02", [](Issue& i) { i.labels = {"later"}; });
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-02", "Edited ISS-02", done); }));
  ASSERT_EQ(toast_texts().size(), 2u);
  const std::string said = toast_texts()[1];
  EXPECT_EQ(said.rfind("error:", 0), 0u) << said;
  for (const char* part : {"not saved", ".olvet/records/issues/ISS-01.rec", "olvet resolve-store"}) {
    EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
  }
  EXPECT_EQ(store_tip(origin), theirs) << "origin keeps the other clone's version";
}

// Another clone publishes while the dashboard edits: first an edit of another issue, then
// an issue under the id of one this clone filed while origin was away. Each save lands on
// origin all the same, the other clone's edit merged in and shown, the clone's issue under
// the next free id, said in a toast and shown.
TEST_F(SavesTest, ASaveLandsOnOriginWhateverAnotherCloneDidMeanwhile) {
  const fs::path other = tmp / "other";
  git(tmp, {"clone", "-q", origin.string(), other.string()});
  ASSERT_EQ(olvet({"list"}, "", other).status, 0);
  int fresh = 0;
  auto on_origin = [&](const std::vector<std::string>& args) {
    const fs::path dir = tmp / ("fresh-" + std::to_string(++fresh));
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    return olvet(args, "", dir).out;
  };
  open_headless();

  ASSERT_EQ(olvet({"edit", "ISS-02", "--title", "Second, from the other clone"}, "", other).status, 0);
  edit("ISS-01", [](Issue& i) { i.labels = {"from-the-dashboard"}; });
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }))
      << toast_texts().back();
  EXPECT_EQ(store_tip(repo), origin_tip());
  EXPECT_NE(on_origin({"show", "ISS-01"}).find("from-the-dashboard"), std::string::npos);
  EXPECT_NE(on_origin({"show", "ISS-02"}).find("Second, from the other clone"), std::string::npos);
  // What the publish merged in is on screen with the save's own change, no reload needed
  // (none runs here: a reload that ran during the save was set aside for it).
  EXPECT_EQ(shown("ISS-02")->title, "Second, from the other clone");
  EXPECT_EQ(shown("ISS-01")->labels, std::vector<std::string>{"from-the-dashboard"});

  const std::string reachable = git(repo, {"remote", "get-url", "origin"});
  git(repo, {"remote", "set-url", "origin", (tmp / "nowhere.git").string()});
  ASSERT_EQ(file_issue("Filed here while origin was away", "P"), "ISS-03");
  git(repo, {"remote", "set-url", "origin", reachable});
  const auto filed = olvet({"new", "Filed in the other clone", "--description-file", contract_file().string(), "--plan",
                            "P", "--labels", "mid", "--decisions", "none", "--depends-on", "none"},
                           "", other);
  ASSERT_EQ(filed.out, "Created [ISS-03] Filed in the other clone\n") << filed.err;

  edit("ISS-01", [](Issue& i) { i.labels = {"again"}; });
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }))
      << toast_texts().back();
  EXPECT_EQ(store_tip(repo), origin_tip());
  const auto toasts = toast_texts();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(),
                      "ok:Note: ISS-03 was filed on origin by another clone meanwhile (a different issue); this "
                      "clone's ISS-03 is now ISS-04."),
            toasts.end())
      << ::testing::PrintToString(toasts);
  ASSERT_TRUE(shown("ISS-04"));
  EXPECT_EQ(shown("ISS-04")->title, "Filed here while origin was away");
  const std::string listed = on_origin({"list"});
  for (const char* row : {"[ISS-01]", "[ISS-02] Second, from the other clone", "[ISS-03] Filed in the other clone",
                          "[ISS-04] Filed here while origin was away"}) {
    EXPECT_NE(listed.find(row), std::string::npos) << row << " in " << listed;
  }
}

// Every kind of save whose publish merges what another clone published first: the window
// shows that clone's records with its own change once the save is done, with no reload.
TEST_F(SavesTest, EachKindOfSaveShowsWhatItsPublishMergedIn) {
  ASSERT_EQ(olvet({"decision", "new", "Kept by this clone", "--decision", "d", "--problem", "p", "--scope", "s",
                   "--rule", "r", "--consequences", "c"})
                .status,
            0);
  const fs::path other = tmp / "other";
  git(tmp, {"clone", "-q", origin.string(), other.string()});
  ASSERT_EQ(olvet({"list"}, "", other).status, 0);
  open_headless();
  const auto plans = app().plans.peek();
  struct Case {
    const char* name;
    std::function<void(utils::SaveDone)> save;
    std::function<void()> check;
  };
  Issue fresh;
  fresh.id = "ISS-03";
  fresh.title = "Made on screen";
  fresh.source_file = app().issues.peek().front().source_file;
  const std::vector<Case> cases = {
      {"a checked edit",
       [&](utils::SaveDone done) {
         const auto baseline = shown("ISS-01");
         edit("ISS-01", [](Issue& i) { i.labels = {"checked"}; });
         utils::persist_issue_checked(app(), "ISS-01", baseline, "", done);
       },
       [&] { EXPECT_EQ(shown("ISS-01")->labels, std::vector<std::string>{"checked"}); }},
      {"an edit with the plans",
       [&](utils::SaveDone done) {
         edit("ISS-01", [](Issue& i) { i.labels = {"with plans"}; });
         utils::persist_issue_with_plans_checked(app(), "ISS-01", plans, "", done);
       },
       [&] { EXPECT_EQ(shown("ISS-01")->labels, std::vector<std::string>{"with plans"}); }},
      {"a new issue", [&](utils::SaveDone done) { utils::persist_created_issue(app(), fresh, done); },
       [&] { EXPECT_TRUE(shown("ISS-03")); }},
      {"a plan edit",
       [&](utils::SaveDone done) {
         olvet::ui::views::plan::edit_plan(app().plans, repo, app().plans.peek().named_plans.at(0).id,
                                           [](olvet::model::plan::Plan& plan) { plan.remove("local", "ISS-01"); },
                                           app());
         done(true);
       },
       [&] {
         for (const auto& named : app().plans.peek().named_plans) {
           for (const auto& e : named.plan.entries) EXPECT_NE(e.issue_id, "ISS-01");
         }
       }},
      {"a decision",
       [&](utils::SaveDone done) {
         auto decisions = app().decisions.peek();
         ASSERT_EQ(decisions.size(), 1u);
         decisions[0].title = "Retitled on screen";
         olvet::ui::app::decision_view::persist_decisions(app(), opened->local_revision, decisions, "", done);
       },
       [&] { EXPECT_EQ(app().decisions.peek().at(0).title, "Retitled on screen"); }},
      {"a deletion", [&](utils::SaveDone done) { utils::persist_deleted_issue(app(), "ISS-01", "", done); },
       [&] { EXPECT_FALSE(shown("ISS-01")); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = "Renamed in the other clone, round " + std::to_string(++round);
    ASSERT_EQ(olvet({"edit", "ISS-02", "--title", title}, "", other).status, 0);
    ASSERT_TRUE(saved(c.save)) << ::testing::PrintToString(toast_texts());
    EXPECT_EQ(store_tip(repo), origin_tip());
    EXPECT_EQ(shown("ISS-02")->title, title);
    c.check();
  }
  // A decision the other clone recorded comes with the next save's merge too.
  ASSERT_EQ(olvet({"decision", "new", "Merged with a save", "--decision", "d", "--problem", "p", "--scope", "s",
                   "--rule", "r", "--consequences", "c"},
                  "", other)
                .status,
            0);
  edit("ISS-02", [](Issue& i) { i.labels = {"last"}; });
  ASSERT_TRUE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-02", "", done); }));
  const auto& decisions = app().decisions.peek();
  EXPECT_TRUE(std::any_of(decisions.begin(), decisions.end(),
                          [](const auto& d) { return d.title == "Merged with a save"; }));
  EXPECT_EQ(shown("ISS-02")->labels, std::vector<std::string>{"last"});
}

}  // namespace
