// The plan strip's rules (columns, pages, the first page, the counter, completion, the
// populate entries, the finished map) and its markup from its props in a headless runtime
// with a stand-in window: the empty plan, pages of cards with their steps and the ghost,
// the plan menu, the dialogs, and the resize hook's life.

#include "src/ui/views/plan.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/ui/kit/headless.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace plan = olvet::ui::views::plan;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::plan::AllPlans;
using olvet::model::plan::NamedPlan;
using olvet::model::plan::PlanEntry;
using olvet::model::plan::PlanExecutionState;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::Signal;
using olvet::ui::execution::PlanPresentationEntry;

Issue issue(std::string id, Status status = Status::Backlog) {
  Issue i;
  i.id = std::move(id);
  // Reads i.id because the parameter has already been moved from.
  i.title = "Title of " + i.id;
  i.status = status;
  return i;
}

// Sets only state and status, which is all that the first page and the counter are tested with.
PlanPresentationEntry row(PlanExecutionState state, Status status = Status::Backlog) {
  PlanPresentationEntry r;
  r.state = state;
  r.status = status;
  return r;
}

TEST(PlanStripRules, ColumnsFollowTheWindowWidth) {
  // A width of zero or less gives the default of five columns. Otherwise the count is held between
  // 2 and 20. The edges fit one column per 138 units: 798 gives 3, and 17 steps later 798 + 17 *
  // 138 = 3144 gives 20, while 3143 still gives 19.
  const std::pair<double, std::size_t> cases[] = {
      {0, 5},   {-10, 5},   {1, 2},    {797, 2},   {798, 3},     {1000, 4},
      {1200, 5}, {1338, 6}, {3143, 19}, {3144, 20}, {100000, 20},
  };
  for (const auto& [width, columns] : cases) EXPECT_EQ(plan::plan_column_count(width), columns) << width;
}

TEST(PlanStripRules, PagesFirstPageCounterAndCompletion) {
  // Page counts round up, 9 rows at 4 columns needing 3 pages, and an empty plan still has one
  // page to show.
  EXPECT_EQ(plan::plan_page_count(0, 4), 1U);
  EXPECT_EQ(plan::plan_page_count(8, 4), 2U);
  EXPECT_EQ(plan::plan_page_count(9, 4), 3U);

  std::vector<PlanPresentationEntry> rows(8, row(PlanExecutionState::Landed, Status::Done));
  EXPECT_EQ(plan::initial_plan_page(rows, 4), 0U);  // all landed
  // Row 5 is now the first that has not landed, and 5 / 4 puts it on page 1, counting from zero.
  // With nothing left to do, or no rows, the first page is used.
  rows[5] = row(PlanExecutionState::Open);
  EXPECT_EQ(plan::initial_plan_page(rows, 4), 1U);
  EXPECT_EQ(plan::initial_plan_page({}, 4), 0U);

  // Done issues count, a Declined (landed) one does not.
  std::vector<PlanPresentationEntry> twelve(12, row(PlanExecutionState::Open));
  // Three Done rows and one Declined row have landed, but the counter reads "03 / 12" because it
  // goes by the status, not the state.
  twelve[0] = twelve[3] = twelve[7] = row(PlanExecutionState::Landed, Status::Done);
  twelve[9] = row(PlanExecutionState::Landed, Status::Declined);
  EXPECT_EQ(plan::position_counter_text(twelve), "03 / 12");
  EXPECT_EQ(plan::position_counter_text({}), "00 / 00");
  // Two digits are a minimum width, not a limit, so 120 is written in full.
  EXPECT_EQ(plan::position_counter_text(std::vector<PlanPresentationEntry>(120, row(PlanExecutionState::Open))),
            "00 / 120");

  // The later issue of a duplicated id decides whether it is finished.
  Issue superseded = issue("ISS-3");
  // The status stays Backlog, so only the superseded_by value can make this issue finished.
  superseded.superseded_by = "ISS-9";
  // ISS-4 is Done and then Active, which ends as unfinished; ISS-5 has the reverse order and ends
  // as finished.
  const std::vector<Issue> issues = {issue("ISS-1", Status::Done), issue("ISS-2", Status::Declined), superseded,
                                     issue("ISS-4", Status::Done), issue("ISS-4", Status::Active),
                                     issue("ISS-5", Status::Active), issue("ISS-5", Status::Done)};
  const auto finished = olvet::model::plan::issue_finished_map(issues);
  const std::map<std::string, bool> expected = {
      {"ISS-1", true}, {"ISS-2", true}, {"ISS-3", true}, {"ISS-4", false}, {"ISS-5", true}};
  // Copied into an ordered map so that the comparison does not depend on the container the
  // function returns.
  const std::map<std::string, bool> got(finished.begin(), finished.end());
  EXPECT_EQ(got, expected);

  AllPlans plans;
  // The default plan holds one finished issue, so its result below cannot be put down to an empty
  // or unfinished plan.
  plans.default_plan.entries = {{"local", "ISS-1"}};
  const auto named = [](std::string id, std::vector<PlanEntry> entries, bool archived = false) {
    NamedPlan p;
    p.id = id;
    p.name = "Name " + id;
    p.plan.entries = std::move(entries);
    p.archived = archived;
    return p;
  };
  plans.named_plans = {named("done", {{"local", "ISS-1"}, {"LOCAL", "ISS-2"}, {"local", "ISS-3"}}),
                       named("linked", {{"local", "ISS-1"}, {"docs", "ISS-1"}}), named("empty", {}),
                       named("open", {{"local", "ISS-1"}, {"local", "ISS-4"}}), named("archived", {{"local", "ISS-5"}}, true),
                       named("unknown", {{"local", "ISS-404"}})};
  // A plan is complete when it has entries and each is a finished local issue. "done" passes
  // although one key is written LOCAL. "linked" fails on its docs entry, "open" on ISS-4,
  // "unknown" on an id the map lacks, and "empty" for having nothing to finish. Being archived
  // does not matter, but the default plan is not complete even with its one issue done.
  const std::pair<std::optional<std::string>, bool> completion[] = {
      {std::nullopt, false}, {"done", true},     {"linked", false}, {"empty", false},
      {"open", false},       {"archived", true}, {"unknown", false}, {"nowhere", false},
  };
  for (const auto& [id, complete] : completion) EXPECT_EQ(plan::plan_complete(plans, id, finished), complete) << id.value_or("default");

  // Populate: every filtered issue but Done ones, dependencies first.
  Issue second = issue("ISS-8", Status::Declined);
  // ISS-8 comes before ISS-9 in the input but depends on it, so the two must change places in the
  // result. Declined does not keep it out.
  second.depends_on = {"ISS-9"};
  const auto entries = plan::populate_entries({issue("ISS-7", Status::Done), second, issue("ISS-9", Status::Active)});
  EXPECT_EQ(entries, (std::vector<PlanEntry>{{"local", "ISS-9"}, {"local", "ISS-8"}}));
  EXPECT_TRUE(plan::populate_entries({issue("ISS-7", Status::Done)}).empty());

  // The target of an edit: the named plan of the id (archived too), else the default.
  EXPECT_EQ(&plan::target_plan(plans, "archived"), &plans.named_plans[4].plan);
  // Addresses are compared, not contents: the function returns a reference into the given plans,
  // so that an edit through it reaches them.
  EXPECT_EQ(&plan::target_plan(plans, "gone"), &plans.default_plan);
  EXPECT_EQ(&plan::target_plan(plans, std::nullopt), &plans.default_plan);
}

// A window of the given logical width whose hooks the test can run.
struct StandInWindow {
  // Shared, so that the functions handed out by window() see later changes of the width, even
  // through a copied window.
  std::shared_ptr<double> width = std::make_shared<double>(1000);
  std::shared_ptr<std::map<std::uint64_t, std::function<void(olvet::ui::WindowEvent)>>> hooks =
      std::make_shared<std::map<std::uint64_t, std::function<void(olvet::ui::WindowEvent)>>>();
  olvet::ui::Window window() const {
    olvet::ui::Window w;
    w.id = 7;
    // The size is reported in physical pixels at twice the logical width: 1000 becomes 2000. The
    // strip has to divide by this factor to arrive at four columns.
    w.scale_factor = [] { return 2.0; };
    w.inner_size = [width = width] {
      return olvet::ui::PhysicalSize{static_cast<std::int64_t>(*width * 2), 1400};
    };
    w.add_event_hook = [hooks = hooks](std::function<void(olvet::ui::WindowEvent)> fn) {
      const std::uint64_t id = hooks->size() + 1;
      (*hooks)[id] = std::move(fn);
      return id;
    };
    // Erasing by id lets a test see from the size of the map whether the strip has taken its hook
    // away.
    w.remove_event_hook = [hooks = hooks](std::uint64_t id) { hooks->erase(id); };
    return w;
  }
  // The new width is stored before any hook runs, because the event carries no size and a hook has
  // to ask the window for it.
  void resize(double logical) {
    *width = logical;
    // Iterates over a copy, so a hook may add or remove hooks without invalidating the loop.
    const auto copy = *hooks;
    for (const auto& [id, fn] : copy) fn(olvet::ui::WindowEvent::Resized);
  }
};

// Runs the strip with its props, its window and a log of opened issues. The render closure shares
// the props and the mounted flag, so a test can change either and ask for another render.
struct Harness {
  std::shared_ptr<plan::PlanStripProps> props = std::make_shared<plan::PlanStripProps>();
  std::shared_ptr<bool> mounted = std::make_shared<bool>(true);
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
  StandInWindow stand_in;
  std::unique_ptr<HeadlessRuntime> rt;

  // Width and props are set before the runtime exists, since the first page and the column count
  // are derived from them when the strip first renders.
  Harness(AllPlans plans, std::vector<Issue> issues, double width = 1000) {
    *stand_in.width = width;
    props->plans = Signal<AllPlans>::make(std::move(plans));
    props->issues = std::move(issues);
    props->view = Signal<olvet::ui::View>::make(olvet::ui::View::Board);
    props->on_open_issue = [o = opened](std::string key, std::string id) { o->push_back(key + "/" + id); };
    rt = std::make_unique<HeadlessRuntime>(
        [p = props, m = mounted](olvet::ui::Cx& cx) {
          // Leaving the component out of the tree is how a test unmounts the strip, with the
          // runtime itself still alive.
          if (!*m) return olvet::ui::h("div");
          return olvet::ui::h("div").child(cx.component("PlanStrip", "", *p, &plan::PlanStrip));
        },
        stand_in.window());
  }
  // Throws with the class name when nothing matches, so a failing test says which element was
  // missing. The reference is good only until the tree is rendered again.
  const Node& at(std::string_view cls) const {
    const Node* n = rt->find_class(cls);
    if (n == nullptr) throw std::runtime_error("no element of class " + std::string(cls));
    return *n;
  }
  std::string text(std::string_view cls) const { return at(cls).inner_text(); }
  std::size_t count(std::string_view cls) const { return rt->find_all_class(cls).size(); }
  // The props are changed in place, which by itself renders nothing; hence the explicit request,
  // followed by settling before the test looks again.
  void rerender(const std::function<void(plan::PlanStripProps&)>& change) {
    change(*props);
    rt->runtime().request_render();
    rt->settle();
  }
  // The lane's children as letters: c a card, s a step, g the ghost.
  std::string lane() const {
    std::string out;
    // The ghost is tested for first, so it would be told apart even if it also carried the card's
    // class. A child of no known kind becomes '?', which makes any comparison with an expected
    // lane fail.
    for (const Node& n : at("lane").children) {
      if (n.has_class("plan-card-ghost")) out += 'g';
      else if (n.has_class("plan-card")) out += 'c';
      else if (n.has_class("lane-step")) out += 's';
      else out += '?';
    }
    return out;
  }
};

// Builds a default plan of local entries ISS-1 up to the count and appends a matching Backlog
// issue for each to the caller's list.
AllPlans planned(int count, std::vector<Issue>& issues) {
  AllPlans plans;
  for (int i = 1; i <= count; ++i) {
    const std::string id = "ISS-" + std::to_string(i);
    issues.push_back(issue(id));
    plans.default_plan.entries.push_back({"local", id});
  }
  return plans;
}

TEST(PlanStrip, AnEmptyProjectShowsTheDefaultPlanWithTheGhostAlone) {
  Harness h(AllPlans{}, {});
  EXPECT_EQ(h.text("plan-section-title"), "Plan");
  EXPECT_EQ(h.text("plan-name-text"), "Default");
  EXPECT_EQ(h.count("plan-complete-badge"), 0U);
  EXPECT_EQ(h.text("count"), "0 ISSUES");
  EXPECT_EQ(h.text("plan-meta"), "0 ISSUESlocal order with linked blockers");
  EXPECT_EQ(h.lane(), "g");
  EXPECT_EQ(h.text("plan-card-ghost"), "+ADD ISSUE");
  EXPECT_EQ(h.text("pos"), "00 / 00");
  // An empty plan still counts as one page, so there is nowhere to turn to and both page buttons
  // are disabled.
  EXPECT_EQ(h.text("plan-pg-num"), "1 / 1");
  for (const Node* b : h.rt->find_all_class("plan-pg-btn")) EXPECT_NE(b->find_attr("disabled"), nullptr);
  EXPECT_EQ(h.count("plan-populate-btn"), 0U);
  EXPECT_EQ(*h.at("lane").find_attr("style"), "--plan-cols:4;");
  EXPECT_EQ(*h.at("lane").find_attr("id"), "plan-strip-list");
  EXPECT_EQ(h.text("all-plans"), " ALL PLANS ");

  h.rt->fire(h.at("all-plans"), "click");
  const Node& menu = h.at("plan-menu");
  // Without named plans the menu holds just the separator and the entry for a new one; the default
  // plan gets no option of its own. The second click on the button closes the menu.
  ASSERT_EQ(menu.children.size(), 2U);
  EXPECT_TRUE(menu.children[0].has_class("sep"));
  EXPECT_EQ(menu.children[1].inner_text(), "+New plan\xe2\x80\xa6");
  h.rt->fire(h.at("all-plans"), "click");
  EXPECT_EQ(h.count("plan-menu"), 0U);
}

TEST(PlanStrip, NineRowsAtFourColumnsMakeThreePagesAndTheThirdEndsWithTheGhost) {
  std::vector<Issue> issues;
  AllPlans plans = planned(9, issues);
  Harness h(plans, issues);
  EXPECT_EQ(h.text("count"), "9 ISSUES");
  // Four cards with a step between each two. Nothing follows the fourth card, although more pages
  // come after it.
  EXPECT_EQ(h.lane(), "cscscsc");
  EXPECT_EQ(h.text("plan-pg-num"), "1 / 3");
  EXPECT_NE(h.rt->find_all_class("plan-pg-btn")[0]->find_attr("disabled"), nullptr);
  // The button is looked up for each click, since turning the page renders it anew.
  h.rt->fire(*h.rt->find_text("Next \xe2\x80\xba"), "click");
  h.rt->fire(*h.rt->find_text("Next \xe2\x80\xba"), "click");
  EXPECT_EQ(h.text("plan-pg-num"), "3 / 3");
  // Rows 1 to 8 fill two pages, which leaves one card here, then a step leading to the ghost.
  EXPECT_EQ(h.lane(), "csg");
  EXPECT_NE(h.rt->find_all_class("plan-pg-btn")[1]->find_attr("disabled"), nullptr);
  // The counter is about finished issues in the whole plan, not about the page shown.
  EXPECT_EQ(h.text("pos"), "00 / 09");
  const Node& card = h.at("plan-card");
  EXPECT_EQ(*card.find_attr("data-id"), "ISS-9");
  // Numbering runs through the whole plan: this is the first card on its page but has index 8,
  // hence "09".
  EXPECT_EQ(h.text("plan-card-seq"), "09");
  h.rt->fire(card, "click");
  EXPECT_EQ(*h.opened, std::vector<std::string>{"local/ISS-9"});

  // A wider window: five columns, and the current page clamps to the last one; narrower
  // again, the third page is back.
  h.stand_in.resize(1200);
  h.rt->settle();
  EXPECT_EQ(*h.at("lane").find_attr("style"), "--plan-cols:5;");
  // Nine rows at five columns need two pages, so the page with index 2 is shown as index 1.
  EXPECT_EQ(h.text("plan-pg-num"), "2 / 2");
  // The second page holds rows 6 to 9, four cards, and the ghost takes the fifth column.
  EXPECT_EQ(h.lane(), "cscscscsg");
  h.stand_in.resize(1000);
  h.rt->settle();
  // The clamp applies to what is shown and leaves the chosen page alone; otherwise this would read
  // "2 / 3".
  EXPECT_EQ(h.text("plan-pg-num"), "3 / 3");

  // Eight rows at four columns: two full pages and no ghost on either.
  std::vector<Issue> eight_issues;
  Harness eight(planned(8, eight_issues), eight_issues);
  EXPECT_EQ(eight.lane(), "cscscsc");
  eight.rt->fire(*eight.rt->find_text("Next \xe2\x80\xba"), "click");
  EXPECT_EQ(eight.lane(), "cscscsc");
  EXPECT_EQ(eight.count("plan-card-ghost"), 0U);
}

TEST(PlanStrip, OpensOnThePageOfTheFirstRowNotLandedAndTheHookGoesWithTheStrip) {
  std::vector<Issue> issues;
  AllPlans plans = planned(8, issues);
  // Rows 0 to 4 are Done, so the first open one has index 5 and 5 / 4 selects the second page.
  // This must happen before the harness is built, as the strip picks its page when it opens.
  for (int i = 0; i < 5; ++i) issues[static_cast<std::size_t>(i)].status = Status::Done;
  Harness h(plans, issues);
  EXPECT_EQ(h.text("plan-pg-num"), "2 / 2");
  EXPECT_EQ(h.text("pos"), "05 / 08");
  // One hook while the strip is mounted. It must be gone after the unmount, or a later resize
  // would call into a component that no longer exists.
  EXPECT_EQ(h.stand_in.hooks->size(), 1U);
  *h.mounted = false;
  h.rt->runtime().request_render();
  h.rt->settle();
  EXPECT_TRUE(h.stand_in.hooks->empty());
}

TEST(PlanStrip, TheMenuListsLivePlansWithTheirCountsAndBadges) {
  std::vector<Issue> issues = {issue("ISS-1", Status::Done), issue("ISS-2", Status::Active)};
  AllPlans plans;
  const auto named = [](std::string id, std::vector<PlanEntry> entries, bool archived = false) {
    NamedPlan p;
    p.id = id;
    p.name = "Plan <b>" + id + "</b>";
    p.plan.entries = std::move(entries);
    p.archived = archived;
    return p;
  };
  // "a" is complete, "b" is held back by the Active ISS-2, and "c" is complete but archived.
  // Together they cover the badge, its absence and the missing option.
  plans.named_plans = {named("a", {{"local", "ISS-1"}}), named("b", {{"local", "ISS-1"}, {"local", "ISS-2"}}),
                       named("c", {{"local", "ISS-1"}}, true)};
  plans.active_plan_id = "a";
  Harness h(plans, issues);
  EXPECT_EQ(h.text("plan-current"), "Plan <b>a</b>\xe2\x9c\x93 complete");
  h.rt->fire(h.at("all-plans"), "click");
  const auto options = h.rt->find_all_class("opt");
  // Two live plans plus the entry for a new one; the archived plan is left out.
  ASSERT_EQ(options.size(), 3U);
  EXPECT_EQ(*options[0]->find_attr("class"), "opt active");
  // The leading mark is part of every plan option, active or not, and the active one differs by
  // its class. The second mark, after the count, is the completion badge, which "b" lacks.
  EXPECT_EQ(options[0]->inner_text(), "\xe2\x9c\x93Plan <b>a</b>1 issues\xe2\x9c\x93\xc3\x97");
  EXPECT_EQ(*options[1]->find_attr("class"), "opt");
  EXPECT_EQ(options[1]->inner_text(), "\xe2\x9c\x93Plan <b>b</b>2 issues\xc3\x97");
  EXPECT_EQ(*options[2]->find_attr("class"), "opt new");
  // The names contain real tags, which inner_text shows raw; in the written HTML they must be
  // escaped.
  EXPECT_EQ(h.rt->html().find("<b>"), std::string::npos);

  // The archived active plan stays visible with its badge but has no option.
  h.rt->fire(h.at("all-plans"), "click");
  h.rerender([](plan::PlanStripProps& p) {
    // Works on a copy and passes it in a new signal, so the strip must follow the signal in its
    // current props and not hold on to the first one.
    AllPlans next = p.plans.peek();
    next.active_plan_id = "c";
    p.plans = Signal<AllPlans>::make(next);
  });
  EXPECT_EQ(h.text("plan-name-text"), "Plan <b>c</b>");
  EXPECT_EQ(h.count("plan-complete-badge"), 1U);

  // "New plan…" closes the menu and opens its dialog, whose Create waits for a name.
  h.rt->fire(h.at("all-plans"), "click");
  h.rt->fire(h.at("new"), "click");
  EXPECT_EQ(h.count("plan-menu"), 0U);
  EXPECT_EQ(h.text("m-title"), "New Plan");
  EXPECT_EQ(*h.at("modal-input").find_attr("placeholder"), "Plan name...");
  EXPECT_NE(h.rt->find_text("Create")->find_attr("disabled"), nullptr);
  olvet::ui::Event typed;
  // A name of blanks only is treated like an empty one, so Create stays disabled. With " Next "
  // there is something left besides the blanks.
  typed.value = "   ";
  h.rt->fire(h.at("modal-input"), "input", typed);
  EXPECT_NE(h.rt->find_text("Create")->find_attr("disabled"), nullptr);
  typed.value = " Next ";
  h.rt->fire(h.at("modal-input"), "input", typed);
  EXPECT_EQ(h.rt->find_text("Create")->find_attr("disabled"), nullptr);
  // Cancel clears the name; the panel keeps its clicks; the overlay closes.
  h.rt->fire(h.at("Plan-modal"), "click");
  EXPECT_EQ(h.count("Plan-modal"), 1U);
  h.rt->fire(*h.rt->find_text("Cancel"), "click");
  EXPECT_EQ(h.count("Plan-modal"), 0U);
  h.rt->fire(h.at("all-plans"), "click");
  h.rt->fire(h.at("new"), "click");
  // The typed " Next " is gone after Cancel, so the dialog opens with an empty field.
  EXPECT_EQ(*h.at("modal-input").find_attr("value"), "");
  h.rt->fire(h.at("modal-overlay"), "click");
  EXPECT_EQ(h.count("Plan-modal"), 0U);
}

TEST(PlanStrip, ThePickerAndThePopulateButtonWithoutTouchingTheStore) {
  std::vector<Issue> issues = {issue("ISS-1", Status::Done), issue("ISS-2", Status::Declined), issue("ISS-3")};
  Harness h(AllPlans{}, issues);
  h.rt->fire(h.at("plan-card-ghost"), "click");
  EXPECT_EQ(h.text("m-title"), "Add To Plan");
  EXPECT_EQ(*h.at("modal-input").find_attr("placeholder"), "Search local issues...");
  // ISS-1 is Done and not offered, while the Declined ISS-2 and the open ISS-3 are.
  EXPECT_EQ(h.count("Plan-picker-item"), 2U);
  olvet::ui::Event typed;
  typed.value = "nothing like it";
  h.rt->fire(h.at("modal-input"), "input", typed);
  EXPECT_EQ(h.text("Plan-picker-empty"), "No matching issues.");
  // Closing keeps the search text for the next opening.
  h.rt->fire(h.at("m-close"), "click");
  EXPECT_EQ(h.count("Plan-modal"), 0U);
  h.rt->fire(h.at("plan-card-ghost"), "click");
  // Unlike the name in the new plan dialog, the search text survives closing.
  EXPECT_EQ(*h.at("modal-input").find_attr("value"), "nothing like it");
  h.rt->fire(h.at("modal-overlay"), "click");

  // With filters: a Declined issue is a populate entry, a Done one is not.
  h.rerender([&](plan::PlanStripProps& p) {
    p.has_filters = true;
    p.filtered_issues = {issues[0]};
  });
  // The filter matches only a Done issue, so there is nothing to add: the button is shown but
  // disabled.
  EXPECT_NE(h.at("plan-populate-btn").find_attr("disabled"), nullptr);
  h.rerender([&](plan::PlanStripProps& p) { p.filtered_issues = {issues[0], issues[1]}; });
  EXPECT_EQ(h.at("plan-populate-btn").find_attr("disabled"), nullptr);

  // A plan with entries asks first; Cancel leaves everything as it was.
  AllPlans one;
  // The plan must not be empty here, because the confirmation is about entries that are already in
  // it.
  one.default_plan.entries = {{"local", "ISS-3"}};
  h.rerender([&](plan::PlanStripProps& p) { p.plans = Signal<AllPlans>::make(one); });
  h.rt->fire(h.at("plan-populate-btn"), "click");
  EXPECT_EQ(h.text("m-title"), "Prepend Plan?");
  EXPECT_TRUE(h.at("Plan-modal").has_class("Plan-confirm-modal"));
  // Two issues pass the filter, but the count is 1: it covers the entries that would really be
  // added, without the Done ISS-1.
  EXPECT_EQ(h.text("Plan-confirm-copy"),
            "Populate Plan will prepend 1 live filtered issue(s) to the front of the planned sequence and keep the "
            "existing plan behind them.");
  h.rt->fire(*h.rt->find_text("Cancel"), "click");
  EXPECT_EQ(h.count("Plan-modal"), 0U);
  // Cancel must come before any change to the signal, so the plan still holds ISS-3 alone.
  EXPECT_EQ(h.props->plans.peek().default_plan.entries, one.default_plan.entries);
}

TEST(PlanStripEdits, AFailedSaveIsOneLineAndTheStoredPlansComeBackAMoveOutsideThePlanDoesNothing) {
  base_test::TempDir dir;  // no project store here: every save fails
  AllPlans plans;
  plans.default_plan.entries = {{"local", "ISS-1"}, {"local", "ISS-2"}};
  const auto signal = Signal<AllPlans>::make(plans);

  // Capturing the error output proves that ignored moves do not even try to save: in this
  // directory an attempt would print a line.
  testing::internal::CaptureStderr();
  plan::move_plan_entry(signal, dir.path, std::nullopt, 2, true);   // 1 and 2: 2 lies outside
  plan::move_plan_entry(signal, dir.path, std::nullopt, 1, false);  // 1 and 2
  plan::move_plan_entry(signal, dir.path, std::nullopt, 0, true);   // before the first
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The signal must be unchanged as well, since a rejected move has nothing to store or to reload.
  EXPECT_EQ(signal.peek(), plans);

  testing::internal::CaptureStderr();
  // This edit does apply, as ISS-1 is in the plan, so it goes on to the save, which fails.
  plan::edit_plan(signal, dir.path, std::nullopt, [](olvet::model::plan::Plan& p) { p.remove("local", "ISS-1"); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("Plan save failed: ")) << err;
  // Exactly one newline: the failure is reported once and its reason does not spill over several
  // lines.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // What the store holds (here: nothing), not the edit that did not land.
  EXPECT_EQ(signal.peek(), AllPlans::load(dir.path));
  // Tells a reload from a mere undo or a kept edit: an undo would bring back both entries, the
  // edit would leave ISS-2, and only the reload gives none.
  EXPECT_TRUE(signal.peek().default_plan.entries.empty());
}

}  // namespace
