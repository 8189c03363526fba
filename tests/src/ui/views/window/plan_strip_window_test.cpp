// The plan strip in the real window, on a store that `olvet` wrote with a bare origin:
// the empty project's texts, nine rows at four columns and a real resize to five, the
// plan menu's switch, delete and create (no commit), the edits that commit the UI message
// (remove, add, prepend, a move, two removes at once), and a held lock on the store ref.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/model/plan.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "src/ui/views/plan.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"

namespace {

namespace fs = std::filesystem;
namespace plan = olvet::ui::views::plan;
using namespace std::chrono_literals;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::texts;
using home_window_test::wait_for;
using olvet::model::model_types::Issue;
using olvet::model::plan::AllPlans;
using olvet::ui::Cx;
using olvet::ui::Node;
using ui_project_test::Opened;
using ui_project_test::ProjectTest;

// store_log entries and the origin's last commit subject are both compared with this exact text,
// so a changed wording in the program has to be changed here too.
constexpr const char* kUiMessage = "chore(olvet): commit UI store mutation";

// `card_ids` and `card_menu` act on the fixture's `window`, so `open_strip` has to run first. The
// readers of stored plans load them from the repo again on each call and so check what was saved,
// not what the page shows.
class PlanStripWindowTest : public ProjectTest {
 protected:
  // The strip over the project, the board filtered to `filtered` ids when given.
  ui_host_test::MountedWindow* open_strip(double width, std::vector<std::string> filtered = {}) {
    // The lambda holds its own copy of `filtered`, because the window goes on rendering after
    // open_strip has returned and its argument is gone.
    auto* w = open_window(
        [this, filtered](Cx& cx, const Opened& o) {
          const auto view = cx.state(olvet::ui::View::Board);
          plan::PlanStripProps p;
          p.plans = o.app.plans;
          p.issues = o.app.issues.get().to_vector();
          for (const Issue& i : p.issues) {
            // Ids are matched against the project's issues, so the filtered list follows the
            // project's order and not the order of `filtered`; an id that no issue has adds
            // nothing.
            if (std::find(filtered.begin(), filtered.end(), i.id) != filtered.end()) p.filtered_issues.push_back(i);
          }
          p.has_filters = !filtered.empty();
          p.view = view;
          // Key and id are joined into one text, so a single vector comparison checks both of them
          // and the number of calls: a click on ISS-07 gives "local/ISS-07".
          p.on_open_issue = *cx.ref<olvet::ui::Callback<std::string, std::string>>(
              [this](std::string key, std::string id) { opened_entries.push_back(key + "/" + id); });
          // The strip's edits join the project's save queue, as the dashboard's do.
          p.app = o.app;
          return cx.component("PlanStrip", "", p, &plan::PlanStrip);
        },
        {false, false, false}, Styled{std::string(olvet::ui::app::kStylesheet), width, 700});
    // A null window goes back to the caller, whose ASSERT_NE ends the test. An ASSERT cannot stand
    // here, as it needs a function that returns void.
    if (w != nullptr) {
      // Waiting for the shell lets the tests read texts and attributes straight after open_strip,
      // without a wait of their own.
      EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.plan-shell').length)", "1"), "1");
    }
    return w;
  }
  // The ids keep the order of the stored entries, so a comparison also checks moves and whether an
  // issue was put in front or at the end.
  std::vector<std::string> stored_ids(const std::optional<std::string>& plan_id = std::nullopt) {
    AllPlans plans = AllPlans::load(repo);
    std::vector<std::string> out;
    for (const auto& e : plan::target_plan(plans, plan_id).entries) out.push_back(e.issue_id);
    return out;
  }
  std::string active_id() { return AllPlans::load(repo).active_plan_id.value_or("-"); }
  // The first plan of that name wins. A name that no plan has gives "-", which the delete test
  // uses to see that P is gone.
  std::string plan_id_named(const std::string& name) {
    for (const auto& p : AllPlans::load(repo).named_plans) {
      if (p.name == name) return p.id;
    }
    return "-";
  }
  // Lists the cards of the page on show, joined by " | ", and not the whole plan: nine issues at
  // four columns give four ids on page one. The ghost is left out because it stands for no issue.
  std::string card_ids() { return attrs(*window, ".plan-card:not(.plan-card-ghost)", "data-id"); }
  // Opens the menu of the card of `id` and clicks its item of the given class.
  void card_menu(const std::string& id, const std::string& item) {
    window->click(".plan-card[data-id='" + id + "'] .plan-card-more");
    // The count covers the whole document, so no other card's menu may be open when this helper is
    // called. A failed ASSERT leaves only the helper; the calling test goes on.
    ASSERT_EQ(wait_for(*window, "String(document.querySelectorAll('.plan-card-menu').length)", "1"), "1");
    window->click(".plan-card[data-id='" + id + "'] " + item);
  }

  std::vector<std::string> opened_entries;
};

// With no issue the counters still have a form of their own: the position reads 00 / 00 while the
// pager already counts one page.
TEST_F(PlanStripWindowTest, AnEmptyProjectShowsItsDefaultPlanWithTheGhostAlone) {
  init_store();
  auto* w = open_strip(1000);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(texts(*w, ".plan-name-text"), "Default");
  EXPECT_EQ(count(*w, ".plan-complete-badge"), 0);
  EXPECT_EQ(texts(*w, ".plan-meta .count"), "0 ISSUES");
  EXPECT_EQ(texts(*w, ".lane > *"), "+ADD ISSUE");
  EXPECT_EQ(texts(*w, ".pos"), "00 / 00");
  EXPECT_EQ(texts(*w, ".plan-pg-num"), "1 / 1");
  // Two pager buttons match, each with an empty attribute value, so just the separator between
  // them is left.
  EXPECT_EQ(attrs(*w, ".plan-pg-btn", "disabled"), " | ");
  w->click(".all-plans");
  // The text of the whole menu is compared, which also shows that no plan is listed above the
  // create item. The escaped bytes are the ellipsis in UTF-8.
  EXPECT_EQ(wait_for(*w, "document.querySelector('.plan-menu').textContent", "+New plan\xe2\x80\xa6"),
            "+New plan\xe2\x80\xa6");
  EXPECT_EQ(count(*w, ".plan-menu .sep"), 1);
  w->snapshot("empty");
}

// Nine issues in fours make pages of 4, 4 and 1; in fives they make 5 and 4. The test walks to
// page 3 so that the wider window takes away the page it stands on.
TEST_F(PlanStripWindowTest, NineRowsAtFourColumnsAndAResizeToFive) {
  init_with_two_planned_issues();
  // The titles carry markup on purpose: the title attribute must show it as typed, and no card may
  // contain a real b element.
  for (int i = 3; i <= 9; ++i) file_issue("Planned <b>" + std::to_string(i) + "</b>", "P");
  auto* w = open_strip(1000);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(attrs(*w, "#plan-strip-list", "style"), "--plan-cols:4;");
  EXPECT_EQ(card_ids(), "ISS-01 | ISS-02 | ISS-03 | ISS-04");
  // Four cards have three steps between them. On the last page the one step stands between ISS-09
  // and the ghost.
  EXPECT_EQ(count(*w, ".lane-step"), 3);
  EXPECT_EQ(texts(*w, ".plan-pg-num"), "1 / 3");
  EXPECT_EQ(texts(*w, ".plan-name-text"), "P");
  EXPECT_EQ(texts(*w, ".plan-meta .count"), "9 ISSUES");
  // The bytes are an en dash. The space after them also ends the last hex escape, which would
  // otherwise take in any hex digits that follow.
  EXPECT_EQ(attrs(*w, ".plan-card[data-id='ISS-03']", "title"), "ISS-03 \xe2\x80\x93 Planned <b>3</b>");
  EXPECT_EQ(count(*w, ".plan-card b"), 0);
  w->snapshot("four-columns");
  // The second click follows without a wait, so both have to count: the page goes from 1 to 3.
  w->click(".lane-pager .plan-pg-btn:last-child");
  w->click(".lane-pager .plan-pg-btn:last-child");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.plan-pg-num').textContent", "3 / 3"), "3 / 3");
  EXPECT_EQ(card_ids(), "ISS-09");
  EXPECT_EQ(count(*w, ".lane-step"), 1);
  EXPECT_EQ(count(*w, ".plan-card-ghost"), 1);
  EXPECT_EQ(attrs(*w, ".lane-pager .plan-pg-btn:last-child", "disabled"), "");

  // A real resize of the window: five columns, the page clamped to the last one.
  w->xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(::getpid()), "", "windowsize", "%@", "1200",
              "700"});
  EXPECT_EQ(wait_for(*w, "document.querySelector('#plan-strip-list').getAttribute('style')", "--plan-cols:5;"),
            "--plan-cols:5;");
  // Page 3 no longer exists at five columns. Page 2 starts after the first five issues, hence
  // ISS-06.
  EXPECT_EQ(texts(*w, ".plan-pg-num"), "2 / 2");
  EXPECT_EQ(card_ids(), "ISS-06 | ISS-07 | ISS-08 | ISS-09");
  w->click(".plan-card[data-id='ISS-07']");
  EXPECT_EQ(opened_entries, std::vector<std::string>{"local/ISS-07"});
  w->snapshot("five-columns");
}

TEST_F(PlanStripWindowTest, TheMenuSwitchesDeletesAndCreatesPlansWithoutACommit) {
  init_with_two_planned_issues();
  // Creating a plan from the command line also makes it the active one, which the ASSERT on
  // active_id below relies on.
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);
  file_issue("Third", "Q");
  const std::string p = plan_id_named("P");
  const std::string q = plan_id_named("Q");
  ASSERT_EQ(active_id(), q);
  // Both baselines are taken after the set-up commands, which write to the store themselves, and
  // before the window opens, so that later differences come from the menu alone.
  const std::size_t commits = store_log(repo).size();
  const std::string meta_before = read(repo / ".olvet" / "store.meta");
  auto* w = open_strip(1000);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(texts(*w, ".plan-name-text"), "Q");
  w->click(".all-plans");
  // Three options are the two plans and the create item. The create item has no issue count, so
  // the meta texts below are two.
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.plan-menu .opt').length)", "3"), "3");
  EXPECT_EQ(classes(*w, ".plan-menu .opt"), "opt | opt active | opt new");
  EXPECT_EQ(texts(*w, ".plan-menu .opt .meta"), "2 issues | 1 issues");
  w->snapshot("plan-menu");

  // Switch: the plan becomes active, the menu closes.
  w->click(".plan-menu .opt:first-child");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.plan-name-text').textContent", "P"), "P");
  EXPECT_EQ(count(*w, ".plan-menu"), 0);
  // The active plan is read from the repo without a further wait: it must already be stored when
  // the strip shows the new name.
  EXPECT_EQ(active_id(), p);

  // Delete the active plan: gone, none active, the menu stays open.
  w->click(".all-plans");
  ASSERT_EQ(wait_for(*w, "String(document.querySelectorAll('.plan-menu .opt').length)", "3"), "3");
  w->click(".plan-menu .opt:first-child .plan-name-del");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.plan-menu .opt').length)", "2"), "2");
  EXPECT_EQ(active_id(), "-");
  EXPECT_EQ(plan_id_named("P"), "-");

  // Create: a trimmed name, active, the dialog closed.
  w->click(".plan-menu .opt.new");
  ASSERT_EQ(wait_for(*w, "String(document.querySelectorAll('.Plan-modal').length)", "1"), "1");
  w->input(".Plan-modal .modal-input", "  Release 2  ");
  w->click(".Plan-modal .m-edit-btn.active");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.Plan-modal').length)", "0"), "0");
  EXPECT_EQ(texts(*w, ".plan-name-text"), "Release 2");
  EXPECT_EQ(active_id(), plan_id_named("Release 2"));

  // Together these two checks state the rule for plan switches, deletes and creates: the store's
  // meta file changes, yet the log gains no entry.
  EXPECT_NE(read(repo / ".olvet" / "store.meta"), meta_before);
  EXPECT_EQ(store_log(repo).size(), commits);
}

// The commit count is cumulative from one baseline: +1 after the move, +3 after the two removes,
// +4 after the add and +5 after populate. A new edit in the middle shifts the later numbers.
TEST_F(PlanStripWindowTest, EditsCommitTheUiMessageAndTwoQuickRemovesBothLand) {
  init_with_two_planned_issues();
  for (int i = 3; i <= 5; ++i) file_issue("Planned " + std::to_string(i), "P");
  // This becomes ISS-06, after the two issues of the set-up and the three of the loop.
  file_issue("Elsewhere", "P", {"--status", "active"});
  const std::string p = plan_id_named("P");
  // ISS-07 is in no plan; ISS-06 leaves P so that populate can bring it back.
  ASSERT_EQ(olvet({"plan", "new-plan", "Side"}).status, 0);
  file_issue("Unplanned", "Side");
  // Creating Side made it active, so P has to be chosen again for the strip to open on it.
  ASSERT_EQ(olvet({"plan", "use", "P"}).status, 0);
  AllPlans plans = AllPlans::load(repo);
  // Just the plan entry goes. The issue itself stays in the project, so the filter can still find
  // it.
  plan::target_plan(plans, p).remove("local", "ISS-06");
  ASSERT_TRUE(plans.save(repo).ok());
  ASSERT_EQ(stored_ids(p), (std::vector<std::string>{"ISS-01", "ISS-02", "ISS-03", "ISS-04", "ISS-05"}));
  const std::size_t commits = store_log(repo).size();

  // This width gives five columns, so all five cards are on one page and ISS-04 and ISS-05 can
  // both be clicked without paging.
  auto* w = open_strip(1200, {"ISS-06"});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(card_ids(), "ISS-01 | ISS-02 | ISS-03 | ISS-04 | ISS-05");

  // A move earlier swaps two entries in the stored order, and commits once.
  card_menu("ISS-02", ".plan-card-menu-item:first-child");
  // The click only queues the save, so the test has to pump until the commit turns up in the log
  // before it reads the stored order.
  EXPECT_TRUE(pump_until([&] { return store_log(repo).size() == commits + 1; }));
  EXPECT_EQ(stored_ids(p), (std::vector<std::string>{"ISS-02", "ISS-01", "ISS-03", "ISS-04", "ISS-05"}));
  EXPECT_EQ(store_log(repo).front(), kUiMessage);

  // Two removes one right after the other: both land, each committed.
  window->click(".plan-card[data-id='ISS-04'] .plan-card-more");
  window->click(".plan-card[data-id='ISS-05'] .plan-card-more");
  window->click(".plan-card[data-id='ISS-04'] .plan-card-menu-remove");
  window->click(".plan-card[data-id='ISS-05'] .plan-card-menu-remove");
  EXPECT_TRUE(pump_until([&] { return store_log(repo).size() == commits + 3; }));
  EXPECT_EQ(stored_ids(p), (std::vector<std::string>{"ISS-02", "ISS-01", "ISS-03"}));
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.plan-card:not(.plan-card-ghost)').length)", "3"), "3");

  // The picker adds an issue of another plan.
  w->click(".plan-card-ghost");
  // Seven is the number of issues in the project, so the picker also lists those already in P.
  ASSERT_EQ(wait_for(*w, "String(document.querySelectorAll('.Plan-picker-item').length)", "7"), "7");
  // The search ignores case. It leaves one item because "Planned 3" and its like do not contain
  // the whole word.
  w->input(".Plan-modal .modal-input", "UNPLANNED");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.Plan-picker-item').length)", "1"), "1");
  w->snapshot("picker");
  w->click(".Plan-picker-item");
  EXPECT_TRUE(pump_until([&] { return store_log(repo).size() == commits + 4; }));
  // An issue from the picker goes to the end of the plan, whereas populate below puts ISS-06 in
  // front.
  EXPECT_EQ(stored_ids(p), (std::vector<std::string>{"ISS-02", "ISS-01", "ISS-03", "ISS-07"}));
  EXPECT_EQ(count(*w, ".Plan-modal"), 0);

  // Populate asks first in a plan with entries, then prepends the filtered issue.
  w->click(".plan-populate-btn");
  ASSERT_EQ(wait_for(*w, "String(document.querySelectorAll('.Plan-confirm-modal').length)", "1"), "1");
  EXPECT_EQ(texts(*w, ".Plan-confirm-copy"),
            "Populate Plan will prepend 1 live filtered issue(s) to the front of the planned sequence and keep the "
            "existing plan behind them.");
  w->click(".Plan-confirm-actions .m-edit-btn.active");
  EXPECT_TRUE(pump_until([&] { return store_log(repo).size() == commits + 5; }));
  EXPECT_EQ(stored_ids(p), (std::vector<std::string>{"ISS-06", "ISS-02", "ISS-01", "ISS-03", "ISS-07"}));
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(store_log(repo)[i], kUiMessage);
  // The bare origin's ref shows the same subject, so the edits are pushed as well as committed.
  EXPECT_EQ(git(origin, {"log", "-1", "--format=%s", "refs/olvet/store"}), kUiMessage);
  w->snapshot("after-edits");
}

// Git creates this .lock file itself when it updates a ref and gives up if it already exists, so a
// plain file is enough to make the commit fail while the plan's own files can still be written.
TEST_F(PlanStripWindowTest, AHeldStoreRefLockLeavesTheSaveAndWritesOneLine) {
  init_with_two_planned_issues();
  const std::string p = plan_id_named("P");
  const std::size_t commits = store_log(repo).size();
  auto* w = open_strip(1000);
  ASSERT_NE(w, nullptr);
  const fs::path lock = repo / ".git" / "refs" / "olvet" / "store.lock";
  write(lock, "held by another writer\n");
  testing::internal::CaptureStderr();
  card_menu("ISS-01", ".plan-card-menu-remove");
  // The result is kept for later, so that the stderr capture is over and the lock removed before
  // any check reports.
  const bool saved = pump_until([&] { return stored_ids(p) == std::vector<std::string>{"ISS-02"}; });
  // The save has ended once the queue is empty: its line is written by then.
  finish_saves();
  const std::string err = testing::internal::GetCapturedStderr();
  fs::remove(lock);
  EXPECT_TRUE(saved);
  EXPECT_EQ(store_log(repo).size(), commits);
  // Just the start is compared, because the rest of the line is the cause of the failure. The
  // newline count then makes sure that the cause adds no further lines.
  EXPECT_TRUE(err.starts_with("Plan store commit failed: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The strip keeps the edit although its commit failed: ISS-01 does not come back.
  EXPECT_EQ(card_ids(), "ISS-02");
}

}  // namespace
