// A plan row's card: its look by state and status, its sequence text and ring, its menu
// and what its clicks report.

#include "src/ui/views/plan_row.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/ui/kit/headless.hpp"

namespace {

namespace pr = olvet::ui::views::plan::plan_row;
namespace ps = olvet::ui::views::plan::plan_support;
using olvet::model::model_types::Status;
using olvet::model::plan::PlanExecutionState;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

TEST(PlanRowLook, StateAndStatusGiveClassLabelTintAndMark) {
  struct Case {
    PlanExecutionState state;
    Status status;
    pr::CardLook look;
  };
  // Blocked, Landed and Missing decide the look in these rows whatever status stands beside them:
  // Blocked with Done is still BLOCKED. Open and Ready leave it to the status, where Active gives
  // IN PROGRESS and Backlog or Declined gives OPEN.
  const Case cases[] = {
      {PlanExecutionState::Blocked, Status::Active, {"s-blocked", "BLOCKED", true, "x"}},
      {PlanExecutionState::Blocked, Status::Done, {"s-blocked", "BLOCKED", true, "x"}},
      {PlanExecutionState::Landed, Status::Declined, {"s-done", "DONE", false, "check"}},
      {PlanExecutionState::Missing, Status::Active, {"s-missing", "MISSING", false, "x"}},
      {PlanExecutionState::Open, Status::Active, {"s-progress", "IN PROGRESS", false, "half"}},
      {PlanExecutionState::Ready, Status::Active, {"s-progress", "IN PROGRESS", false, "half"}},
      {PlanExecutionState::Open, Status::Backlog, {"s-open", "OPEN", false, ""}},
      {PlanExecutionState::Ready, Status::Declined, {"s-open", "OPEN", false, ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pr::card_look(c.state, c.status), c.look) << c.look.label;
  }
  // The ring's shapes, in order: the tint only when blocked, the fill, then the mark.
  EXPECT_EQ(pr::ring_svg({"s-blocked", "BLOCKED", true, "x"}),
            "<svg viewBox=\"0 0 44 44\" aria-hidden=\"true\"><circle class=\"inner-tint\" cx=\"22\" cy=\"22\" r=\"17\">"
            "</circle><circle class=\"fill\" cx=\"22\" cy=\"22\" r=\"18\"></circle><path class=\"x\" "
            "d=\"M16 16l12 12M28 16L16 28\"></path></svg>");
  // With no tint and an empty mark only the fill circle is left; no empty path element is written.
  EXPECT_EQ(pr::ring_svg({"s-open", "OPEN", false, ""}),
            "<svg viewBox=\"0 0 44 44\" aria-hidden=\"true\"><circle class=\"fill\" cx=\"22\" cy=\"22\" r=\"18\">"
            "</circle></svg>");
  // The remaining two marks are checked by their path data alone, since the frame around them is
  // already compared in full above.
  EXPECT_NE(pr::ring_svg({"s-done", "DONE", false, "check"}).find("M14 22.5l5.5 5.5L31 16.5"), std::string::npos);
  EXPECT_NE(pr::ring_svg({"s-progress", "IN PROGRESS", false, "half"}).find("M22 4 a18 18 0 0 1 0 36 z"),
            std::string::npos);

  // The index counts from zero and the text from one, padded to at least two digits: 0 gives "01",
  // 9 gives "10" and 99 gives "100". Without an index the text is a fixed sign instead of a
  // number.
  const std::pair<ps::PlanPosition, const char*> sequences[] = {
      {{0, 3}, "01"}, {{9, 20}, "10"}, {{99, 200}, "100"}, {{std::nullopt, 3}, "\xe2\x80\x94"}};
  for (const auto& [position, text] : sequences) EXPECT_EQ(pr::sequence_text(position), text);
}

// Mounts a single row and logs what its callbacks report. Props and log are held by shared
// pointer, and the closures capture those pointers, not the harness itself.
struct Harness {
  std::shared_ptr<pr::PlanRowProps> props = std::make_shared<pr::PlanRowProps>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<HeadlessRuntime> rt;

  // The runtime is made last, once the props are filled in, because the tests read the rendered
  // card straight after construction. The title carries markup on purpose, to show that it ends up
  // as text.
  Harness(ps::PlanPosition position, bool cross_project = false) {
    props->entry.issue_id = "ISS-3";
    props->entry.title = "<img src=x onerror=alert(1)> title";
    props->entry.project_key = cross_project ? "docs" : "local";
    props->entry.cross_project = cross_project;
    props->entry.state = PlanExecutionState::Open;
    props->entry.status = Status::Backlog;
    props->position = position;
    props->on_open = [c = calls] { c->push_back("open"); };
    props->on_remove = [c = calls] { c->push_back("remove"); };
    props->on_reorder = [c = calls](bool earlier) { c->push_back(earlier ? "earlier" : "later"); };
    rt = std::make_unique<HeadlessRuntime>(
        [p = props](olvet::ui::Cx& cx) { return olvet::ui::h("div").child(cx.component("PlanRow", "", *p, &pr::PlanRow)); });
  }
  // The class must be present, since the result is dereferenced unchecked. Where an element may be
  // absent the tests ask find_class first.
  const Node& at(std::string_view cls) const { return *rt->find_class(cls); }
  // Hands over the log and leaves it empty, so each check sees only the calls made since the
  // previous one.
  std::vector<std::string> take() { return std::exchange(*calls, {}); }
};

TEST(PlanRow, TheCardItsMenuAndWhatItsClicksReport) {
  Harness h({0, 1});
  const Node& card = h.at("plan-card");
  EXPECT_EQ(*card.find_attr("class"), "card s-open plan-card");
  EXPECT_EQ(*card.find_attr("data-id"), "ISS-3");
  EXPECT_EQ(*card.find_attr("title"), "ISS-3 \xe2\x80\x93 <img src=x onerror=alert(1)> title");
  // The attribute above holds the title unescaped; escaping happens when the tree is written out
  // as HTML, so the raw tag must not show up there.
  EXPECT_EQ(h.rt->html().find("<img"), std::string::npos);
  EXPECT_EQ(h.at("plan-card-seq").inner_text(), "01");
  EXPECT_EQ(h.at("plan-card-id-label").inner_text(), "ISS-3");
  EXPECT_EQ(h.at("state-label").inner_text(), "OPEN");
  EXPECT_EQ(h.rt->find_class("plan-card-menu"), nullptr);

  h.rt->fire(h.at("plan-card"), "click");
  EXPECT_EQ(h.take(), std::vector<std::string>{"open"});
  h.rt->fire(h.at("plan-card-more"), "click");
  ASSERT_NE(h.rt->find_class("plan-card-menu"), nullptr);
  // The button sits on the card, yet its click must not count as a click on the card, which would
  // have logged "open".
  EXPECT_TRUE(h.take().empty());
  // One entry: both moves are disabled and report nothing; Remove works.
  const auto items = h.rt->find_all_class("plan-card-menu-item");
  ASSERT_EQ(items.size(), 3U);
  EXPECT_NE(items[0]->find_attr("disabled"), nullptr);
  EXPECT_NE(items[1]->find_attr("disabled"), nullptr);
  EXPECT_EQ(items[2]->find_attr("disabled"), nullptr);
  EXPECT_EQ(*items[2]->find_attr("class"), "plan-card-menu-item plan-card-menu-remove");
  h.rt->fire(*items[0], "click");
  // The items are looked up again because the click before may have rendered the tree anew,
  // leaving the earlier pointers stale.
  h.rt->fire(*h.rt->find_all_class("plan-card-menu-item")[1], "click");
  EXPECT_TRUE(h.take().empty());
  // A click in the menu panel stays there; one on the card only closes the menu.
  h.rt->fire(h.at("plan-card-menu"), "click");
  ASSERT_NE(h.rt->find_class("plan-card-menu"), nullptr);
  h.rt->fire(h.at("plan-card"), "click");
  EXPECT_EQ(h.rt->find_class("plan-card-menu"), nullptr);
  EXPECT_TRUE(h.take().empty());
  // With the menu closed, the same click on the card reports "open" again.
  h.rt->fire(h.at("plan-card"), "click");
  EXPECT_EQ(h.take(), std::vector<std::string>{"open"});
  h.rt->fire(h.at("plan-card-more"), "click");
  // Choosing Remove both reports and closes the menu, with no "open" logged from the card beneath.
  h.rt->fire(h.at("plan-card-menu-remove"), "click");
  EXPECT_EQ(h.take(), std::vector<std::string>{"remove"});
  EXPECT_EQ(h.rt->find_class("plan-card-menu"), nullptr);
}

TEST(PlanRow, MovesAreOfferedWithinThePlanAndACrossProjectCardHasNoMenu) {
  // Index 1 of 3 has a neighbour on both sides, so both moves are enabled: item 0 reports
  // "earlier", item 1 "later".
  Harness middle({1, 3});
  middle.rt->fire(middle.at("plan-card-more"), "click");
  middle.rt->fire(*middle.rt->find_all_class("plan-card-menu-item")[0], "click");
  // The menu has to be opened again because choosing a move closes it. Had it stayed open, this
  // click would close it and the next lookup would find no items.
  middle.rt->fire(middle.at("plan-card-more"), "click");
  middle.rt->fire(*middle.rt->find_all_class("plan-card-menu-item")[1], "click");
  EXPECT_EQ(middle.take(), (std::vector<std::string>{"earlier", "later"}));

  // Index 2 of 3 is the last place: moving earlier is possible, moving later is not.
  Harness last({2, 3});
  last.rt->fire(last.at("plan-card-more"), "click");
  EXPECT_EQ(last.rt->find_all_class("plan-card-menu-item")[0]->find_attr("disabled"), nullptr);
  EXPECT_NE(last.rt->find_all_class("plan-card-menu-item")[1]->find_attr("disabled"), nullptr);

  // A row of another project has no index in the sequence. It gets the extra class and the sign in
  // place of a number, and neither the menu button nor its wrapper is rendered.
  Harness cross({std::nullopt, 3}, true);
  EXPECT_EQ(*cross.at("plan-card").find_attr("class"), "card s-open plan-card plan-card-injected");
  EXPECT_EQ(cross.at("plan-card-seq").inner_text(), "\xe2\x80\x94");
  EXPECT_EQ(cross.rt->find_class("plan-card-more"), nullptr);
  EXPECT_EQ(cross.rt->find_class("plan-card-menu-wrap"), nullptr);
}

}  // namespace
