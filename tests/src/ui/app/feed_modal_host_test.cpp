// The issue modal's host over a dashboard state of the test's runtime: which issue it
// mounts with what, the 250 ms close and what a second close or a move does meanwhile,
// local and cross-project jumps, and a delete from a linked project's modal. (The edits
// and the local delete, which save, run on a real store in the project tests.)

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/model/display.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/kit/headless.hpp"
#include "src/ui/views/feed/modal.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using olvet::model::display::DisplayIssue;
using olvet::model::model_types::Decision;
using olvet::ui::HeadlessRuntime;
using olvet::ui::app::state::AppState;
using olvet::ui::app::state::LinkedProjectEntry;
using olvet::ui::execution::ExecutionOverlay;
using olvet::ui::views::feed::modal::IssueModalProps;

DisplayIssue display(std::string id, std::vector<std::string> links = {}) {
  DisplayIssue d;
  d.issue.id = std::move(id);
  d.issue.links = std::move(links);
  return d;
}

Decision decision(std::string id) {
  Decision d;
  d.id = std::move(id);
  d.title = "About " + d.id;
  return d;
}

struct Host {
  std::vector<DisplayIssue> shown = {display("A", {"C"}), display("B", {"C"}), display("C", {"A"}),
                                     display("H")};
  std::vector<DisplayIssue> visible = {shown[0], shown[1], shown[2]};
  std::unordered_map<std::string, ExecutionOverlay> overlays = {
      {"A", ExecutionOverlay{2, {"x:Y-1"}, olvet::model::plan::PlanExecutionState::Blocked}}};
  std::vector<Decision> decisions = {decision("DEC-1"), decision("DEC-2")};
  AppState app;
  std::unique_ptr<HeadlessRuntime> rt;

  Host() {
    rt = std::make_unique<HeadlessRuntime>([this](olvet::ui::Cx& cx) {
      app = ui_test::make_app_state(cx);
      return olvet::ui::h("div").child(
          olvet::ui::app::app_runtime::render_feed_modal(cx, shown, visible, overlays, decisions, app));
    });
  }
  const IssueModalProps* props() const { return rt->props_of<IssueModalProps>("IssueModal"); }
  void open(std::optional<std::string> id) {
    app.modal_issue_id.set(std::move(id));
    rt->settle();
  }
  std::string open_id() const { return app.modal_issue_id.peek().value_or("-"); }
};

TEST(FeedModalHost, MountsTheOpenIssueWithItsBacklinksNeighboursOverlayAndDecisions) {
  Host h;
  EXPECT_EQ(h.props(), nullptr);
  EXPECT_EQ(h.rt->find_class("modal"), nullptr);

  h.shown[0].issue.decision_refs = {"DEC-2", "DEC-9", "DEC-2"};
  h.open("A");
  const IssueModalProps* a = h.props();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->issue.issue.id, "A");
  EXPECT_EQ(a->backlinks, std::vector<std::string>{"C"});
  EXPECT_EQ(a->prev_id, std::nullopt);
  EXPECT_EQ(a->next_id, "B");
  EXPECT_EQ(a->overlay, h.overlays["A"]);
  ASSERT_EQ(a->decisions.size(), 2U);
  EXPECT_EQ(a->decisions[0].id, "DEC-2");
  EXPECT_EQ(a->decisions[1].id, "DEC-2");
  EXPECT_FALSE(a->closing);

  // No overlay: state Open, no position; filtered out: no neighbours; no backlinks.
  h.open("H");
  const IssueModalProps* hidden = h.props();
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->overlay, ExecutionOverlay{});
  EXPECT_EQ(hidden->prev_id, std::nullopt);
  EXPECT_EQ(hidden->next_id, std::nullopt);
  EXPECT_TRUE(hidden->backlinks.empty());
  EXPECT_TRUE(hidden->decisions.empty());

  // An id no shown issue has: no dialog.
  h.open("ISS-9");
  EXPECT_EQ(h.rt->find_class("modal"), nullptr);
}

TEST(FeedModalHost, ClosesAfter250MillisecondsAndAMoveMeanwhileStillCloses) {
  Host h;
  h.open("B");
  h.props()->on_close();
  h.rt->settle();
  EXPECT_TRUE(h.app.modal_closing.peek());
  EXPECT_EQ(*h.rt->find_class("modal-back")->find_attr("class"), "modal-back modal-overlay closing");
  // A second close during the animation changes nothing.
  h.props()->on_close();
  h.rt->advance(249ms);
  EXPECT_EQ(h.open_id(), "B");
  h.rt->advance(1ms);
  EXPECT_EQ(h.open_id(), "-");
  EXPECT_FALSE(h.app.modal_closing.peek());
  h.rt->advance(500ms);  // the second request started no timer of its own
  EXPECT_EQ(h.rt->find_class("modal"), nullptr);

  // Close, then the next issue within 250 ms: open class again, then the pending close.
  h.open("A");
  h.props()->on_close();
  h.rt->advance(100ms);
  h.props()->on_next();
  h.rt->settle();
  EXPECT_EQ(h.open_id(), "B");
  EXPECT_FALSE(h.app.modal_closing.peek());
  EXPECT_EQ(*h.rt->find_class("modal-back")->find_attr("class"), "modal-back modal-overlay open");
  h.rt->advance(150ms);
  EXPECT_EQ(h.open_id(), "-");

  // Moves without a neighbour do nothing.
  h.open("A");
  h.props()->on_prev();
  h.rt->settle();
  EXPECT_EQ(h.open_id(), "A");
}

// The page runs the handlers of the dialog it still shows: a key or a link clicked there
// after the close has ended (a slow page had not shown it yet) opens nothing again, while
// one from a dialog a move replaced still acts.
TEST(FeedModalHost, AMoveOrJumpFromADialogWhoseCloseEndedOpensNothing) {
  LinkedProjectEntry docs;
  docs.key = "docs";
  docs.available = true;
  struct Case {
    const char* name;
    void (*act)(const IssueModalProps&);
  };
  const Case cases[] = {
      {"next", [](const IssueModalProps& p) { p.on_next(); }},
      {"previous", [](const IssueModalProps& p) { p.on_prev(); }},
      {"a local jump", [](const IssueModalProps& p) { p.on_jump("C"); }},
      {"a linked jump", [](const IssueModalProps& p) { p.on_jump("docs:ISS-3"); }},
  };
  for (const Case& c : cases) {
    Host h;
    h.app.linked_projects.set({docs});
    h.open("B");
    const IssueModalProps shown_by_page = *h.props();
    shown_by_page.on_close();
    h.rt->advance(250ms);
    ASSERT_EQ(h.open_id(), "-") << c.name;
    c.act(shown_by_page);
    h.rt->settle();
    EXPECT_EQ(h.open_id(), "-") << c.name;
    EXPECT_FALSE(h.app.modal_closing.peek()) << c.name;
    EXPECT_FALSE(h.app.active_linked_project.peek().has_value()) << c.name;
    EXPECT_EQ(h.rt->find_class("modal"), nullptr) << c.name;
    h.rt->advance(500ms);
    EXPECT_EQ(h.open_id(), "-") << c.name;
  }

  // A's link after a move to B, before the page showed B: the jump the user asked for.
  Host h;
  h.open("A");
  const IssueModalProps a = *h.props();
  a.on_next();
  h.rt->settle();
  a.on_jump("C");
  h.rt->settle();
  EXPECT_EQ(h.open_id(), "C");
}

TEST(FeedModalHost, JumpsLocallyOrIntoAnAvailableLinkedProject) {
  const auto linked = [](std::string key, bool available) {
    LinkedProjectEntry e;
    e.key = std::move(key);
    e.label = "Label of " + e.key;
    e.available = available;
    return e;
  };
  struct Case {
    const char* name;
    std::vector<LinkedProjectEntry> projects;
    std::string ref;
    std::string open_after;
    std::optional<std::string> viewed;
    std::optional<std::string> linked_id;
    std::size_t toasts;
  };
  const Case cases[] = {
      {"a local id", {}, "C", "C", std::nullopt, std::nullopt, 0},
      {"a colon first is local", {linked("docs", true)}, ":ISS-3", ":ISS-3", std::nullopt, std::nullopt, 0},
      {"no linked project", {}, "docs:ISS-3", "A", std::nullopt, std::nullopt, 1},
      {"linked but not available", {linked("docs", false)}, "docs:ISS-3", "A", std::nullopt, std::nullopt, 1},
      {"an available project", {linked("api", true), linked("docs", true)}, "docs:ISS-3", "A", "docs", "ISS-3", 0},
      {"an empty issue id", {linked("docs", true)}, "docs:", "A", "docs", "", 0},
  };
  for (const Case& c : cases) {
    Host host;
    host.open("A");
    host.app.linked_projects.set(c.projects);
    host.rt->settle();
    host.props()->on_jump(c.ref);
    host.rt->settle();
    EXPECT_EQ(host.open_id(), c.open_after) << c.name;
    const auto& viewed = host.app.active_linked_project.peek();
    EXPECT_EQ(viewed ? std::optional<std::string>(viewed->key) : std::nullopt, c.viewed) << c.name;
    EXPECT_EQ(host.app.linked_issue_id.peek(), c.linked_id) << c.name;
    ASSERT_EQ(host.app.toasts.peek().size(), c.toasts) << c.name;
    if (c.toasts == 1) {
      EXPECT_EQ(host.app.toasts.peek()[0].message, "Project 'docs' is not linked or not resolved") << c.name;
      EXPECT_TRUE(host.app.toasts.peek()[0].is_error) << c.name;
    }
  }
}

TEST(FeedModalHost, ADeleteInALinkedProjectsModalOnlyClosesIt) {
  Host h;
  LinkedProjectEntry viewed;
  viewed.key = "docs";
  viewed.available = true;
  h.open("A");
  h.app.active_linked_project.set(viewed);
  h.rt->settle();
  h.app.modal_closing.set(true);
  h.props()->on_delete("A");
  h.rt->settle();
  EXPECT_EQ(h.open_id(), "-");
  EXPECT_FALSE(h.app.modal_closing.peek());
  EXPECT_TRUE(h.app.toasts.peek().empty());
}

}  // namespace
