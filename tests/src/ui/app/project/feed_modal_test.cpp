// The issue modal with its host in the real window, on a store that `olvet` wrote with a
// bare origin: its id, classes and texts, keys and focus, the 250 ms close and a move
// during it, a jump into a project that is not linked, the chips' hints, edits saved on
// every input (real keys included), a resolution that keeps its line break while typed,
// every message the page can send with its handler, and a delete.

#include <gtest/gtest.h>

#include <algorithm>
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
namespace utils = olvet::ui::app::utils;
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
          const std::vector<Issue> issues = o.app.issues.get().to_vector();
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
  w->drain();
  EXPECT_EQ(open_id(), "issue-modal-ISS-02");
  w->key(".modal", "ArrowUp");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.modal').id", "issue-modal-ISS-01"), "issue-modal-ISS-01");
  EXPECT_EQ(wait_for(*w, "document.activeElement.id", "issue-modal-ISS-01"), "issue-modal-ISS-01");
  w->key(".modal", "ArrowLeft");
  w->drain();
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
  // Both in one script: as separate commands, a busy page could end the close before the
  // key came, and the key then found no dialog.
  EXPECT_EQ(w->eval("String(__olvet_driver.click('#mc') && __olvet_driver.key('.modal', 'ArrowDown'))"), "true");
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
  w->drain();
  EXPECT_EQ(open_id(), "issue-modal-ISS-02");
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"error:Project 'docs' is not linked or not resolved"});
  EXPECT_FALSE(app().active_linked_project.peek().has_value());
  w->click(".m-link-item");
  EXPECT_EQ(wait_for(*w, "document.querySelector('.modal').id", "issue-modal-ISS-01"), "issue-modal-ISS-01");
  w->click(".m-title");
  w->drain();
  EXPECT_FALSE(app().modal_closing.peek());
  w->click(".modal-back");
  EXPECT_TRUE(pump_until([&] { return !app().modal_issue_id.peek().has_value(); }, 5s));
}

TEST_F(FeedModalTest, EveryInputIsSavedAndKeysInFieldsStayThere) {
  auto* w = open_modal("ISS-01");
  ASSERT_NE(w, nullptr);
  w->click(".m-edit-btn");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.modal-input').length)", "1"), "1");
  EXPECT_EQ(property(*w, ".modal-input", "value"), "mid");
  const std::size_t before = commits();

  // Each input saves its text once typing pauses; leaving the field with the same text
  // saves nothing more.
  const auto saved = [&](std::size_t n) {
    return pump_until([&] { return commits() == before + n && !utils::saves_pending(app().issues); }, 10s);
  };
  w->input(".modal-input", "mid, u");
  EXPECT_TRUE(saved(1));
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"mid", "u"}));
  w->input(".modal-input", "mid, ui");
  EXPECT_TRUE(saved(2));
  w->change(".modal-input", "mid, ui");
  w->drain();
  EXPECT_FALSE(utils::saves_pending(app().issues)) << "a change of the same text saved again";
  EXPECT_EQ(commits(), before + 2);
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit UI store mutation");
  EXPECT_EQ(toast_texts().back(), "ok:Edited ISS-01");
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"mid", "ui"}));
  EXPECT_EQ(opened->local_revision.peek(), 2U);

  // An arrow typed in the resolution area stays there; a line break typed at its end stays
  // in the area although the saved resolution is trimmed.
  w->input(".res-input", "**What changed:** the thing\n");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 3; }, 10s));
  w->key(".res-input", "ArrowDown");
  w->key(".res-input", "ArrowLeft");
  w->drain();
  EXPECT_EQ(open_id(), "issue-modal-ISS-01");
  EXPECT_EQ(property(*w, ".res-input", "value"), "**What changed:** the thing\n");
  w->input(".res-input", "**What changed:** the thing\n\n**Why:** asked\n");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 4; }, 10s));
  EXPECT_EQ(property(*w, ".res-input", "value"), "**What changed:** the thing\n\n**Why:** asked\n");
  EXPECT_EQ(shown("ISS-01")->resolution, "**What changed:** the thing\n\n**Why:** asked");

  // Escape right after an input, before the pause: the input is saved, then the dialog goes.
  w->input(".modal-input", "mid, ui, api");
  w->key(".modal-input", "Escape");
  EXPECT_TRUE(pump_until([&] { return commits() == before + 5; }, 10s));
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
  EXPECT_TRUE(pump_until([&] { return commits() == before + 6; }, 10s));
  EXPECT_EQ(w->eval("String(window.hit)"), "undefined");
}

// Real keys, as a person types them, a click into the next field right after the last key
// and Escape right after the last key there: every character reaches the store.
TEST_F(FeedModalTest, RealTypingIntoLabelsAndResolutionThenEscapeSavesEveryCharacter) {
  auto* w = open_modal("ISS-01");
  ASSERT_NE(w, nullptr);
  w->click(".m-edit-btn");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.res-input').length)", "1"), "1");
  const std::uint64_t ignored = olvet::ui::host::ignored_messages(w->handle());
  const auto click_at = [&](const char* selector) {
    const auto [x, y] = w->screen_point(selector);
    w->xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  };
  click_at(".modal-input");
  w->xdotool({"key", "End", "type", "--delay", "20", ", docs, test"});
  // As a person does, the next field is clicked once the typed text shows: on a loaded machine
  // the browser engine can deliver a click ahead of keys still queued for the page.
  EXPECT_EQ(wait_for(*w, "document.querySelector('.modal-input').value", "mid, docs, test"), "mid, docs, test");
  click_at(".res-input");
  w->xdotool({"type", "--delay", "20", "Lazy dog jumps"});
  // Escape right after the text shows, well before the typing pause would save it.
  EXPECT_EQ(wait_for(*w, "document.querySelector('.res-input').value", "Lazy dog jumps"), "Lazy dog jumps");
  w->xdotool({"key", "Escape"});
  EXPECT_TRUE(pump_until([&] { return !app().modal_issue_id.peek().has_value(); }, 20s));
  EXPECT_TRUE(pump_until([&] { return shown("ISS-01")->resolution == "Lazy dog jumps"; }, 20s))
      << shown("ISS-01")->resolution;
  EXPECT_EQ(shown("ISS-01")->labels, (std::vector<std::string>{"mid", "docs", "test"}));
  EXPECT_EQ(olvet::ui::host::ignored_messages(w->handle()), ignored);
  // What the command line reads back from the store, once the queued saves have run.
  finish_saves();
  const auto r = olvet({"show", "ISS-01"});
  EXPECT_NE(r.out.find("Lazy dog jumps"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("test"), std::string::npos) << r.out;
}

// Every message the modal's page can send, and the handler the native side holds for it in
// the generation on screen: a control whose event reaches no handler loses what was done.
TEST_F(FeedModalTest, EveryMessageThePageCanSendHasAHandler) {
  auto* w = open_modal("ISS-02");
  ASSERT_NE(w, nullptr);
  w->click(".m-edit-btn");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.res-input').length)", "1"), "1");
  // "event element:id", one per handler attribute in document order.
  const std::string listed = w->eval(
      "Array.from(document.querySelectorAll('.modal-back, .modal-back *')).flatMap(el => el.getAttributeNames()"
      ".filter(n => n.startsWith('data-h-')).map(n => n.slice(7) + ' ' + el.localName + '.' +"
      " (el.getAttribute('class') || '').split(' ')[0] + ':' + el.getAttribute(n))).join('\\n')");
  std::vector<std::string> kinds;
  const olvet::ui::HandlerTable& table = w->runtime().current().handlers;
  std::size_t from = 0;
  while (from <= listed.size()) {
    const std::size_t end = std::min(listed.find('\n', from), listed.size());
    const std::string line = listed.substr(from, end - from);
    from = end + 1;
    if (line.empty()) continue;
    const std::string kind = line.substr(0, line.rfind(':'));
    const std::size_t id = std::stoul(line.substr(line.rfind(':') + 1));
    ASSERT_LT(id, table.size()) << line;
    ASSERT_NE(table[id], nullptr) << line;
    EXPECT_TRUE(static_cast<bool>(table[id]->fn)) << line;
    EXPECT_EQ(table[id]->event, kind.substr(0, kind.find(' '))) << line;
    kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{
                       "click div.modal-back",         // the backdrop closes
                       "keydown div.modal",            // arrows move, Escape closes
                       "click button.m-edit-btn",      // edit mode off
                       "click button.m-edit-btn",      // delete, behind a confirmation
                       "click button.close",           // close
                       "mouseenter span.exec-chip",    // the execution hint
                       "mouseleave span.exec-chip",
                       "mouseenter span.exec-chip",    // the plan hint
                       "mouseleave span.exec-chip",
                       "click button.m-link-item",     // the links' jumps
                       "click button.m-link-item",
                       "input input.modal-input",      // labels, saved on every input
                       "input textarea.res-input",     // resolution, saved on every input
                       "change select.sel",            // status
                   }));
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
  EXPECT_TRUE(pump_until([&] { return commits() == before + 1 && !utils::saves_pending(app().issues); }, 10s));
  EXPECT_FALSE(app().modal_issue_id.peek().has_value());
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.modal-back').length)", "0"), "0");
  EXPECT_FALSE(fs::exists(repo / ".olvet" / "records" / "issues" / "ISS-02.rec"));
  auto ws = olvet::model::workspace::Workspace::load(repo);
  ASSERT_TRUE(ws.ok()) << ws.message();
  ASSERT_EQ(ws->issues.size(), 1U);
  EXPECT_EQ(ws->issues[0].id, "ISS-01");
  EXPECT_EQ(git(origin, {"log", "-1", "--format=%s", "refs/olvet/store"}), "chore(olvet): commit UI store mutation");
  w->drain();
  EXPECT_FALSE(utils::saves_pending(app().issues));
  EXPECT_EQ(commits(), before + 1);
}

}  // namespace
