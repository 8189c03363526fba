// The issue modal with its host in the real window, on a store that `olvet` wrote with a
// bare origin: its id, classes and texts, keys and focus, the 250 ms close and a move
// during it, a jump into a project that is not linked, the chips' hints, edits saved once
// per finished edit, a resolution that keeps its line break while typed, and a delete.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/model/display.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using home_window_test::wait_for;
using olvet::model::model_types::Issue;
using olvet::ui::Cx;
using olvet::ui::Node;
using ui_project_test::Opened;
using ui_project_test::ProjectTest;

class FeedModalTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
    write(tmp / "desc.md", "## Steps\n\n- read `the code`\n- write **it**\n\n<script>window.hit=1</script>\n");
    const auto r = olvet({"edit", "ISS-02", "--title", "Second <img src=x onerror=window.hit=1>", "--links", "ISS-01",
                          "--description-file", (tmp / "desc.md").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // A reference into a project this one does not link, as another clone may have written.
    auto ws = olvet::model::workspace::Workspace::load(repo);
    ASSERT_TRUE(ws.ok()) << ws.message();
    for (Issue& i : ws->issues) {
      if (i.id == "ISS-02") i.links.push_back("docs:ISS-3");
    }
    ASSERT_TRUE(ws->save().ok());
  }

  // The modal over the project's issues, all of them visible, with the hint text shown.
  ui_host_test::MountedWindow* open_modal(const std::string& id) {
    auto* w = open_window(
        [this](Cx& cx, const Opened& o) {
          const std::vector<Issue>& issues = o.app.issues.get();
          const auto shown = olvet::model::display::project_issues(issues, false);
          const std::vector<olvet::ui::execution::ExecutionProject> none;
          const auto& entries = o.app.plans.get().active_plan().entries;
          olvet::ui::execution::ExecutionContext context(issues, none, repo, entries);
          std::unordered_map<std::string, olvet::ui::execution::ExecutionOverlay> overlays;
          for (const Issue& i : issues) {
            overlays[i.id] = olvet::ui::execution::resolve_issue_execution_overlay("local", issues, i, context);
          }
          return olvet::ui::h("div")
              .child(olvet::ui::h("div").cls("hint").text_child(o.app.hint_text.get()))
              .child(olvet::ui::app::app_runtime::render_feed_modal(cx, shown, shown, overlays, o.app.decisions.get(),
                                                                   o.app));
        },
        {false, false, false}, Styled{std::string(olvet::ui::app::kStylesheet), 1100, 760});
    if (w == nullptr) return nullptr;
    app().modal_issue_id.set(id);
    EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('#issue-modal-" + id + "').length)", "1"), "1");
    return w;
  }
  std::string open_id() { return window->eval("(document.querySelector('.modal') || {id: 'none'}).id"); }
  std::size_t commits() { return store_log(repo).size(); }
};

TEST_F(FeedModalTest, ShowsTheIssueWithItsHintsAndWalksItsNeighbours) {
  auto* w = open_modal("ISS-02");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(classes(*w, ".modal-back"), "modal-back modal-overlay open");
  EXPECT_EQ(wait_for(*w, "document.activeElement.id", "issue-modal-ISS-02"), "issue-modal-ISS-02");
  EXPECT_EQ(texts(*w, ".modal .m-title"), "Second <img src=x onerror=window.hit=1>");
  EXPECT_EQ(count(*w, ".modal img"), 0);
  EXPECT_EQ(count(*w, ".modal script"), 0);
  EXPECT_EQ(w->eval("String(window.hit)"), "undefined");
  EXPECT_EQ(texts(*w, ".m-id") + texts(*w, ".m-id-num"), "ISS-02");
  EXPECT_EQ(texts(*w, ".exec-chip"), "OPEN | Plan #2");
  EXPECT_EQ(texts(*w, ".md-rendered h2"), "Steps");
  EXPECT_EQ(texts(*w, ".md-rendered code.md-inline-code"), "the code");
  EXPECT_EQ(texts(*w, ".m-link-label"), "Mentions");
  EXPECT_EQ(classes(*w, ".m-link-item"), "m-link-item | m-link-item m-link-xp");
  EXPECT_EQ(texts(*w, ".m-nav-keys"), "\xe2\x86\x91\xe2\x86\x93prev / next | escclose");
  EXPECT_EQ(texts(*w, ".m-read-empty"), "No resolution recorded");
  EXPECT_EQ(texts(*w, ".m-read-labels .label"), "mid");
  w->snapshot("issue-modal");

  // The chips' hints, and the sections' default after leaving.
  w->hover(".exec-chip-queue");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.hint').textContent",
                     "Plan position #2. This is the issue's current spot in the actionable plan."),
            "Plan position #2. This is the issue's current spot in the actionable plan.");
  w->leave(".exec-chip-queue");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.hint').textContent",
                     "\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close"),
            "\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close");

  // ArrowDown at the last issue does nothing; ArrowUp shows the first, where ArrowLeft
  // does nothing; the new dialog takes the focus.
  w->key(".modal", "ArrowDown");
  w->pump(100ms);
  EXPECT_EQ(open_id(), "issue-modal-ISS-02");
  w->key(".modal", "ArrowUp");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.modal').id", "issue-modal-ISS-01"), "issue-modal-ISS-01");
  EXPECT_EQ(wait_for(*w, "document.activeElement.id", "issue-modal-ISS-01"), "issue-modal-ISS-01");
  w->key(".modal", "ArrowLeft");
  w->pump(100ms);
  EXPECT_EQ(open_id(), "issue-modal-ISS-01");

}

TEST_F(FeedModalTest, ClosesAfterItsAnimationAndJumpsLocallyButNotIntoAnUnlinkedProject) {
  auto* w = open_modal("ISS-01");
  ASSERT_NE(w, nullptr);
  // Escape: the closing class at once, the dialog gone 250 ms later.
  const auto started = std::chrono::steady_clock::now();
  w->key(".modal", "Escape");
  const std::string closing_class = classes(*w, ".modal-back");
  if (std::chrono::steady_clock::now() - started < 240ms) {
    EXPECT_EQ(closing_class, "modal-back modal-overlay closing");
  }
  EXPECT_TRUE(pump_until([&] { return !app().modal_issue_id.peek().has_value(); }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 240ms);
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.modal-back').length)", "0"), "0");
  EXPECT_FALSE(app().modal_closing.peek());

  // "×" and then ↓ within 250 ms: the next issue shows with the open class, and the
  // pending close still clears it.
  app().modal_issue_id.set("ISS-01");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('#issue-modal-ISS-01').length)", "1"), "1");
  const auto clicked = std::chrono::steady_clock::now();
  w->click("#mc");
  w->key(".modal", "ArrowDown");
  const std::string moved_to = open_id();
  const std::string moved_class = classes(*w, ".modal-back");
  // The page's answers are checked only when they came within the delay (a slow,
  // sanitized run may pass it; the host's own test times it exactly).
  if (std::chrono::steady_clock::now() - clicked < 240ms) {
    EXPECT_EQ(moved_to, "issue-modal-ISS-02");
    EXPECT_EQ(moved_class, "modal-back modal-overlay open");
  }
  EXPECT_TRUE(pump_until([&] { return !app().modal_issue_id.peek().has_value(); }, 5s));
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.modal-back').length)", "0"), "0");

  // A jump into a project that is not linked leaves the dialog where it was, with a toast;
  // a local jump shows the issue; a click on the backdrop closes.
  app().modal_issue_id.set("ISS-02");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('#issue-modal-ISS-02').length)", "1"), "1");
  w->click(".m-link-xp");
  w->pump(100ms);
  EXPECT_EQ(open_id(), "issue-modal-ISS-02");
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"error:Project 'docs' is not linked or not resolved"});
  EXPECT_FALSE(app().active_linked_project.peek().has_value());
  w->click(".m-link-item");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.modal').id", "issue-modal-ISS-01"), "issue-modal-ISS-01");
  w->click(".m-title");
  w->pump(100ms);
  EXPECT_FALSE(app().modal_closing.peek());
  w->click(".modal-back");
  EXPECT_TRUE(pump_until([&] { return !app().modal_issue_id.peek().has_value(); }, 5s));
}

TEST_F(FeedModalTest, EditsAreSavedOncePerFinishedEditAndKeysInFieldsStayThere) {
  auto* w = open_modal("ISS-01");
  ASSERT_NE(w, nullptr);
  w->click(".m-edit-btn");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.modal-input').length)", "1"), "1");
  EXPECT_EQ(property(*w, ".modal-input", "value"), "mid");
  const std::size_t before = commits();

  // Typing saves nothing; leaving the field saves once.
  w->input(".modal-input", "m");
  w->input(".modal-input", "mid, u");
  w->input(".modal-input", "mid, ui");
  w->pump(100ms);
  EXPECT_EQ(commits(), before);
  w->change(".modal-input", "mid, ui");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 1; }, 10s));
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit UI store mutation");
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"ok:Edited ISS-01"});
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"mid", "ui"}));
  EXPECT_EQ(opened->local_revision.peek(), 1U);

  // An arrow typed in the resolution area stays there; a line break typed at its end stays
  // while the edit goes on; the finished edit is one save.
  w->input(".res-input", "**What changed:** the thing\n");
  w->key(".res-input", "ArrowDown");
  w->key(".res-input", "ArrowLeft");
  w->pump(150ms);
  EXPECT_EQ(open_id(), "issue-modal-ISS-01");
  EXPECT_EQ(property(*w, ".res-input", "value"), "**What changed:** the thing\n");
  w->input(".res-input", "**What changed:** the thing\n\n**Why:** asked\n");
  w->pump(100ms);
  EXPECT_EQ(property(*w, ".res-input", "value"), "**What changed:** the thing\n\n**Why:** asked\n");
  EXPECT_EQ(commits(), before + 1);
  w->change(".res-input", "**What changed:** the thing\n\n**Why:** asked\n");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 2; }, 10s));
  EXPECT_EQ(shown("ISS-01")->resolution, "**What changed:** the thing\n\n**Why:** asked");

  // A draft still open when Escape closes: saved first, then the dialog goes.
  w->input(".modal-input", "mid, ui, api");
  w->key(".modal-input", "Escape");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 3; }, 10s));
  EXPECT_TRUE(pump_until([&] { return !app().modal_issue_id.peek().has_value(); }, 5s));
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"mid", "ui", "api"}));

  // The next issue starts with its own labels text, not the last one typed.
  app().modal_issue_id.set("ISS-02");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('#issue-modal-ISS-02').length)", "1"), "1");
  w->click(".m-edit-btn");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.modal-input').value", "mid"), "mid");
  w->snapshot("issue-modal-editing");
  // The status selector saves at once.
  w->change(".sel", "ACTIVE");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 4; }, 10s));
  EXPECT_EQ(w->eval("String(window.hit)"), "undefined");
}

TEST_F(FeedModalTest, DeleteAsksThenRemovesTheRecordInOneCommit) {
  auto* w = open_modal("ISS-02");
  ASSERT_NE(w, nullptr);
  const std::size_t before = commits();
  w->click(".m-delete-btn");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.m-actions').textContent", "Delete?Yes, deleteCancel\xc3\x97"),
            "Delete?Yes, deleteCancel\xc3\x97");
  w->click(".m-actions .m-edit-btn:not(.m-delete-confirm-yes)");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.m-delete-btn').length)", "1"), "1");
  w->click(".m-delete-btn");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.m-delete-confirm-yes').length)", "1"), "1");
  w->snapshot("delete-confirmation");
  w->click(".m-delete-confirm-yes");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 1; }, 10s));
  EXPECT_FALSE(app().modal_issue_id.peek().has_value());
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.modal-back').length)", "0"), "0");
  EXPECT_FALSE(fs::exists(repo / ".olvet" / "records" / "issues" / "ISS-02.rec"));
  auto ws = olvet::model::workspace::Workspace::load(repo);
  ASSERT_TRUE(ws.ok()) << ws.message();
  ASSERT_EQ(ws->issues.size(), 1U);
  EXPECT_EQ(ws->issues[0].id, "ISS-01");
  EXPECT_EQ(git(origin, {"log", "-1", "--format=%s", "refs/olvet/store"}), "chore(olvet): commit UI store mutation");
  w->pump(300ms);
  EXPECT_EQ(commits(), before + 1);
}

}  // namespace
