/*
 * Tests the label filter twice over: first as a plain model whose operations write signals, then
 * as the rendered bar and overlay driven by headless events. Bar mounts the component on signals
 * it keeps, so a test can set a signal, fire an event, and read back either the signal or the
 * markup. The topic pills and the overlay share one selection, one set of stars and one sort mode.
 * Signals set by hand need settle before the markup shows them, and changed plain inputs need
 * render.
 */
#include "src/ui/app/topbar_labels.hpp"

#include <gtest/gtest.h>

#include "src/ui/kit/headless.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"

namespace {

namespace tl = olvet::ui::app::topbar_labels;
using olvet::model::model_types::Status;
using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::h;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::Signal;
using olvet::ui::app::state::AppState;
using olvet::ui::app::state::kDefaultHint;
using tl::SortMode;
using tl::Topic;
using Names = std::vector<std::string>;

// Counts fall from n to 1 while the names rise from t1000, so order by frequency, by name and by
// position agree. Entry 101 is therefore t1100, which lets the paging tests work out what a page
// holds.
std::vector<Topic> numbered(std::size_t n) {
  std::vector<Topic> out;
  for (std::size_t i = 0; i < n; ++i) out.emplace_back("t" + std::to_string(1000 + i), n - i);
  return out;
}

Names names(const std::vector<Topic>& topics) {
  Names out;
  for (const auto& t : topics) out.push_back(t.first);
  return out;
}

// The signals are given by position and several share a type, so this order must follow the
// model's own: two swapped booleans would still compile.
tl::LabelFilterModel plain_model() {
  return {Signal<Names>::make({}),
          Signal<std::optional<Status>>::make(std::nullopt),
          Signal<Names>::make({}),
          Signal<bool>::make(false),
          Signal<bool>::make(false),
          Signal<SortMode>::make(SortMode::Frequency),
          Signal<std::set<std::string>>::make({}),
          Signal<bool>::make(false),
          Signal<bool>::make(false),
          Signal<std::size_t>::make(0)};
}

TEST(LabelFilterModelTest, SelectionTogglesIgnoreAsciiCaseOnly) {
  struct Row {
    Names selection;
    std::string clicked;
    bool multi;
    Names next;
  };
  // In single mode a click on a selected name empties the whole selection, even with others in it,
  // and any other name replaces it. In multi mode a click removes every ASCII case variant of the
  // name, or appends it spelled as clicked. The last row has ä selected and Ä clicked: they count
  // as different names, so Ä replaces ä.
  for (const Row& r : std::vector<Row>{{{"ui"}, "UI", false, {}},
                                       {{"ui"}, "db", false, {"db"}},
                                       {{"ui", "db"}, "DB", false, {}},
                                       {{"ui"}, "db", true, {"ui", "db"}},
                                       {{"ui", "UI"}, "Ui", true, {}},
                                       {{"ui", "db", "UI"}, "ui", true, {"db"}},
                                       {{}, "Db", true, {"Db"}},
                                       {{"\xc3\xa4"}, "\xc3\x84", false, {"\xc3\x84"}}}) {
    EXPECT_EQ(tl::toggle_label_selection(r.selection, r.clicked, r.multi), r.next) << r.clicked << r.multi;
  }
  // Categories take no multi flag: a click adds to or removes from the set, and removal takes all
  // the case variants at once.
  EXPECT_EQ(tl::toggle_category_selection({"api", "API"}, "Api"), Names{});
  EXPECT_EQ(tl::toggle_category_selection({"api"}, "core"), (Names{"api", "core"}));
  EXPECT_EQ(tl::toggle_category_selection({"api", "core", "API"}, "aPI"), Names{"core"});
}

TEST(LabelFilterModelTest, SortModesStarsAndTheHueOfATopic) {
  const std::vector<Topic> abc = {{"a", 9}, {"b", 5}, {"c", 3}};
  // The star lifts b (5) over a (9); the unstarred topics keep their order behind it.
  EXPECT_EQ(names(tl::displayed_topics(abc, SortMode::Frequency, {"b"})), (Names{"b", "a", "c"}));
  const std::vector<Topic> greek = {{"beta", 3}, {"Zeta", 2}, {"alpha", 1}};
  // The order compares bytes, so the capital Z comes before every small letter. A star still
  // outranks the alphabet, as the next check shows.
  EXPECT_EQ(names(tl::displayed_topics(greek, SortMode::Alphabetical, {})), (Names{"Zeta", "alpha", "beta"}));
  EXPECT_EQ(names(tl::displayed_topics(greek, SortMode::Alphabetical, {"beta"})), (Names{"beta", "Zeta", "alpha"}));
  // Stars are held lower-cased: "Zeta" is starred by "zeta".
  EXPECT_EQ(names(tl::displayed_topics(greek, SortMode::Starred, {"zeta", "alpha"})), (Names{"Zeta", "alpha"}));
  // Starred mode with no stars gives an empty list and does not fall back to all topics.
  EXPECT_TRUE(tl::displayed_topics(greek, SortMode::Starred, {}).empty());
  EXPECT_EQ(names(tl::displayed_topics({{"ab", 1}, {"abc", 1}, {"a", 1}}, SortMode::Alphabetical, {})),
            (Names{"a", "ab", "abc"}));

  // Names that are empty or only spaces get the neutral ink instead of a hue.
  EXPECT_EQ(tl::topic_chip_color(""), "var(--ink3)");
  EXPECT_EQ(tl::topic_chip_color("   "), "var(--ink3)");
  EXPECT_EQ(tl::topic_chip_color("chore"), "var(--teal)");  // t-teal-a
  EXPECT_EQ(tl::topic_chip_color("lint"), "var(--teal)");   // t-teal-c
  EXPECT_EQ(tl::topic_chip_color("feat"), "var(--blue)");
  EXPECT_EQ(tl::topic_chip_color("perf"), "var(--orange)");
  EXPECT_EQ(tl::topic_chip_color("config"), "var(--pink)");
  EXPECT_EQ(tl::topic_chip_color("test"), "var(--yellow)");
  EXPECT_EQ(tl::topic_chip_color("agent"), "var(--purple)");
}

TEST(LabelFilterModelTest, PagingClampsForDisplayOnlyAndMatchLabels) {
  struct Row {
    std::size_t topics, stored, pages, current;
  };
  // A page holds 50 topics and there is at least one page, even for an empty list. The page shown
  // is the smaller of the stored page and the last one, counted from zero: 120 topics make three
  // pages, so a stored 5 is shown as 2.
  for (const Row& r : std::vector<Row>{
           {0, 0, 1, 0}, {50, 0, 1, 0}, {51, 0, 2, 0}, {51, 1, 2, 1}, {120, 5, 3, 2}, {120, 2, 3, 2}, {7, 9, 1, 0}}) {
    const tl::Paging p = tl::overlay_paging(r.topics, r.stored);
    EXPECT_EQ(p.page_count, r.pages) << r.topics;
    EXPECT_EQ(p.current_page, r.current) << r.topics << " " << r.stored;
  }
  EXPECT_EQ(tl::match_label(0), "No matches");
  EXPECT_EQ(tl::match_label(1), "1 match");
  EXPECT_EQ(tl::match_label(2), "2 matches");

  // The pager steps from the page shown: the third of three pages while 5 is stored.
  const tl::LabelFilterModel m = plain_model();
  m.overlay_page.set(5);
  // Stepping back from the stored 5 would give 4, which is still shown as the last page, and the
  // click would seem to do nothing. From the shown 2 it gives 1.
  m.previous_page(tl::overlay_paging(120, 5));
  EXPECT_EQ(m.overlay_page.peek(), 1u);
  m.next_page(tl::overlay_paging(120, 1));
  EXPECT_EQ(m.overlay_page.peek(), 2u);
  // The last page is a stop: next leaves 2 in place and does not wrap to the start.
  m.next_page(tl::overlay_paging(120, 2));
  EXPECT_EQ(m.overlay_page.peek(), 2u);
  m.overlay_page.set(0);
  // The page number is unsigned, so a step back from 0 has to be held there; a plain subtraction
  // would wrap to a huge value.
  m.previous_page(tl::overlay_paging(120, 0));
  EXPECT_EQ(m.overlay_page.peek(), 0u);
}

TEST(LabelFilterModelTest, TheOperationsWriteTheirSignalsAndLeaveTheOthers) {
  const tl::LabelFilterModel m = plain_model();
  m.selected_labels.set({"ui"});
  m.selected_categories.set({"API"});
  // Choosing a status empties the selected labels but leaves the categories alone.
  m.choose_status(Status::Done);
  EXPECT_EQ(m.status_filter.peek(), Status::Done);
  EXPECT_TRUE(m.selected_labels.peek().empty());
  EXPECT_EQ(m.selected_categories.peek(), Names{"API"});
  m.selected_labels.set({"ui"});
  m.choose_status(Status::Active);
  EXPECT_EQ(m.status_filter.peek(), Status::Active);
  // Choosing the status that is already set clears it.
  m.choose_status(Status::Active);
  EXPECT_EQ(m.status_filter.peek(), std::nullopt);

  m.selected_labels.set({"ui"});
  // "api" matches the stored "API", so this click clears the category, and it empties the labels
  // as a status click does.
  m.choose_category("api");
  EXPECT_TRUE(m.selected_categories.peek().empty());
  EXPECT_TRUE(m.selected_labels.peek().empty());

  // A topic leaves the work filter alone; single mode never leaves two selected.
  m.choose_status(Status::Backlog);
  m.choose_category("core");
  m.choose_topic("db");
  m.choose_topic("ui");
  EXPECT_EQ(m.selected_labels.peek(), Names{"ui"});
  EXPECT_EQ(m.status_filter.peek(), Status::Backlog);
  EXPECT_EQ(m.selected_categories.peek(), Names{"core"});
  m.toggle_multi_select();
  m.choose_topic("db");
  EXPECT_EQ(m.selected_labels.peek(), (Names{"ui", "db"}));
  // Leaving multi mode drops the whole selection, so two labels cannot stay selected in single
  // mode.
  m.toggle_multi_select();
  EXPECT_FALSE(m.multi_select.peek());
  EXPECT_TRUE(m.selected_labels.peek().empty());
  // The status Backlog and the category core are still set at this point, so there is something
  // for the call to clear.
  m.clear_all_filters();
  EXPECT_FALSE(m.any_filter_active());

  // Starring Docs and then docs removes the one lower-cased star.
  m.toggle_star("Docs");
  EXPECT_EQ(m.starred.peek(), std::set<std::string>{"docs"});
  EXPECT_TRUE(m.is_starred("DOCS"));
  m.toggle_star("docs");
  EXPECT_TRUE(m.starred.peek().empty());

  m.toggle_star("a");
  m.set_sort_mode(SortMode::Starred);
  // The page has to be set after the sort mode, because set_sort_mode puts it back to 0.
  m.overlay_page.set(2);
  m.toggle_star("b");
  EXPECT_EQ(m.overlay_page.peek(), 2u);  // stars leave the page to the clamp
  // With no stars left, Starred mode would show nothing, so clearing them also returns to
  // Frequency and to the first page.
  m.clear_starred();
  EXPECT_EQ(m.sort_mode.peek(), SortMode::Frequency);
  EXPECT_EQ(m.overlay_page.peek(), 0u);
  EXPECT_TRUE(m.starred.peek().empty());
  m.overlay_page.set(1);
  // The mode is already Frequency here; the page goes back to 0 even when the mode does not
  // change.
  m.set_sort_mode(SortMode::Frequency);
  EXPECT_EQ(m.overlay_page.peek(), 0u);
}

// The component over the dashboard's signals, as the top bar mounts it.
struct Bar {
  // The categories, topics and match count are plain values read at each render, so a change to
  // them shows only after render().
  Names categories;
  std::vector<Topic> topics;
  std::size_t match_count = 0;
  // This and the signals below are filled in by the first render, and the tests use them as soon
  // as the constructor returns.
  AppState app;
  Signal<Names> cats;
  Signal<std::optional<Status>> status;
  Signal<Names> labels;
  Signal<bool> multi;
  Signal<bool> open;
  // Declared last so that it is destroyed first, while the members its render function uses still
  // exist.
  std::unique_ptr<HeadlessRuntime> rt;

  // The render function captures this, so a Bar must stay where it was built; a moved one would
  // leave the runtime writing to the old object.
  Bar(Names c, std::vector<Topic> t) : categories(std::move(c)), topics(std::move(t)) {
    rt = std::make_unique<HeadlessRuntime>([this](Cx& cx) {
      app = ui_test::make_app_state(cx);
      cats = cx.state(Names{});
      status = cx.state<std::optional<Status>>(std::nullopt);
      labels = cx.state(Names{});
      multi = cx.state(false);
      open = cx.state(false);
      tl::LabelFiltersProps props{categories, topics, cats, status, labels, multi, open, app, match_count};
      return h("div").child(cx.component("LabelFilters", "", props, &tl::LabelFilters));
    });
  }
  void render() {
    rt->runtime().request_render();
    rt->settle();
  }
  // A missing text records a failure and yields an empty node, so the test goes on without
  // following a null pointer.
  const Node& text(std::string_view t) {
    const Node* n = rt->find_text(t);
    EXPECT_NE(n, nullptr) << t;
    static const Node none;
    return n == nullptr ? none : *n;
  }
  // Tells a missing class attribute from an empty one: an inactive sort tab has "", while the CLR
  // ★ button has no class at all.
  std::string cls(std::string_view t) {
    const std::string* c = text(t).find_attr("class");
    return c == nullptr ? "(no class)" : *c;
  }
  // The class of the top-row chip that shows the name.
  std::string chip(std::string_view name) {
    // Each pill's text starts with its star, so the name is compared with the star in front.
    // "(none)" means the top row does not show that topic.
    for (const Node* n : rt->find_all_class("topic-pill")) {
      if (n->inner_text() == "★" + std::string(name)) return *n->find_attr("class");
    }
    return "(none)";
  }
  // Returns the first chip whose text ends with the name, so the name must not be the ending of an
  // earlier chip's. The star is the chip's first child. The class "topic-chip" covers the top row
  // as well as the overlay, and a star in either place changes the same set. Callers dereference
  // the result, so the chip has to be on screen.
  const Node* star_of(std::string_view cls_word, std::string_view name) {
    for (const Node* n : rt->find_all_class(cls_word)) {
      if (n->inner_text().ends_with(name)) return &n->children[0];
    }
    return nullptr;
  }
  // No mouseleave follows, so the hint stays until a later event changes it. A node without a hint
  // handler gives back whatever was there before.
  std::string hint_after_enter(const Node& n) {
    rt->fire(n, "mouseenter");
    return app.hint_text.peek();
  }
};

TEST(LabelFilterBarTest, WorkChipsShowTheirStateUpperCasedAndHintWithTheNameAsGiven) {
  // The literal is split because e is a hex digit: joined to \x9f it would be read as part of the
  // escape.
  Bar b({"api", "stra\xc3\x9f" "e"}, {{"ui", 3}});
  EXPECT_EQ(b.rt->find_class("meta")->inner_text(), "5 tags");
  EXPECT_NE(b.rt->find_text("STRASSE"), nullptr);  // full Unicode upper-casing
  EXPECT_EQ(b.cls("API"), "cat-pill");
  EXPECT_EQ(b.hint_after_enter(b.text("API")), "Filter the issue list to category api.");
  b.rt->fire(b.text("API"), "mouseleave");
  EXPECT_EQ(b.app.hint_text.peek(), kDefaultHint);
  // The stored "API" differs in case from the chip's "api" and still marks it active.
  b.cats.set({"API"});
  b.rt->settle();
  EXPECT_EQ(b.cls("API"), "cat-pill active");
  EXPECT_EQ(b.hint_after_enter(b.text("API")), "Category api is active. Click to clear it.");
  // The click adds to the stored categories and writes the name as given, not the capitals the
  // chip shows.
  b.rt->fire(b.text("STRASSE"), "click");
  EXPECT_EQ(b.cats.peek(), (Names{"API", "stra\xc3\x9f" "e"}));

  EXPECT_EQ(b.hint_after_enter(b.text("DONE")), "Filter the issue list to Done items.");
  // A label is selected first so that the click can be seen to empty it.
  b.labels.set({"ui"});
  b.rt->fire(b.text("DONE"), "click");
  EXPECT_EQ(b.status.peek(), Status::Done);
  EXPECT_TRUE(b.labels.peek().empty());
  EXPECT_EQ(b.cls("DONE"), "cat-pill active");
  EXPECT_EQ(b.cls("ACTIVE"), "cat-pill");
  EXPECT_EQ(b.hint_after_enter(b.text("DONE")), "Done is active. Click to clear it.");
  b.rt->fire(b.text("DONE"), "click");
  EXPECT_EQ(b.status.peek(), std::nullopt);

  EXPECT_EQ(b.cls("View all ▾"), "view-all");
  EXPECT_EQ(*b.rt->find_class("cat-row")->find_attr("class"), "pills cat-row");
  b.rt->fire(b.text("View all ▾"), "click");
  EXPECT_EQ(*b.rt->find_class("cat-row")->find_attr("class"), "pills cat-row expanded");
  EXPECT_NE(b.rt->find_text("Collapse ▴"), nullptr);
  // No hint on the expander.
  b.app.hint_text.set("before");
  EXPECT_EQ(b.hint_after_enter(b.text("Collapse ▴")), "before");

  // Without categories the work section goes, status chips included.
  b.status.set(Status::Active);
  // The list is a plain vector, so clearing it needs a render. The status stays set to Active
  // although its chip is gone; one filter group remains, that of the topics.
  b.categories.clear();
  b.render();
  EXPECT_EQ(b.rt->find_text("ACTIVE"), nullptr);
  EXPECT_EQ(b.rt->find_all_class("filter-group").size(), 1u);
}

TEST(LabelFilterBarTest, TopicChipsTabsAndTheirHints) {
  // Seven topics against a top row of six: one is left over for the "more" button.
  Bar b({}, {{"alpha", 9}, {"Beta", 5}, {"gamma", 3}, {"d", 2}, {"e", 2}, {"f", 1}, {"g", 1}});
  EXPECT_EQ(b.rt->find_all_class("topic-pill").size(), 6u);
  EXPECT_EQ(b.rt->find_class("topic-more")->inner_text(), "↓ 1 more");
  EXPECT_EQ(b.hint_after_enter(*b.rt->find_class("topic-more")), "Expand to browse all topics.");
  b.rt->fire(*b.rt->find_class("topic-more"), "mouseleave");
  EXPECT_EQ(b.app.hint_text.peek(), kDefaultHint);
  EXPECT_EQ(b.rt->find_class("multi-select-count"), nullptr);
  EXPECT_EQ(b.rt->find_text("Clear"), nullptr);
  EXPECT_EQ(b.rt->find_text("CLR ★"), nullptr);
  EXPECT_EQ(b.cls("FREQ"), "active");
  EXPECT_EQ(b.cls("A–Z"), "");
  EXPECT_EQ(b.cls("★"), "star");
  const Node& select = b.text("Select multiple");
  EXPECT_EQ(*select.find_attr("class"), "tabs-btn");
  EXPECT_EQ(*select.find_attr("style"),
            "background:none;border:none;cursor:pointer;font-family:var(--mono);font-size:10.5px;"
            "letter-spacing:var(--tracking-label);text-transform:uppercase;color:var(--ink3);");
  EXPECT_EQ(b.hint_after_enter(select), "Allow selecting more than one label at a time.");

  const Node* beta = nullptr;
  for (const Node* n : b.rt->find_all_class("topic-pill")) {
    if (n->inner_text() == "★Beta") beta = n;
  }
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(*beta->find_attr("style"), "--swatch:" + std::string(tl::topic_chip_color("Beta")) +
                                            ";--topic-tone:" + std::string(tl::topic_chip_color("Beta")) + ";");
  // The condition is read when the pointer enters: multi-select turned on after this
  // render still gives the multi hint.
  b.multi.set(true);
  EXPECT_EQ(b.hint_after_enter(*beta), "Add or remove label Beta from the multi-label filter.");
  b.multi.set(false);
  b.rt->settle();
  EXPECT_EQ(b.hint_after_enter(b.text("Select multiple")), "Allow selecting more than one label at a time.");

  // The chip selects with the name as shown; every state's class.
  b.rt->fire(b.text("Beta"), "click");
  EXPECT_EQ(b.labels.peek(), Names{"Beta"});
  EXPECT_EQ(b.chip("Beta"), "topic-pill topic-chip active");
  EXPECT_EQ(b.hint_after_enter(b.text("Clear")), "Clear all active status, category, and label filters.");
  // The star sits inside the pill, so if its click went on to the pill it would toggle the
  // selection too.
  b.rt->fire(*b.star_of("topic-pill", "Beta"), "click");
  EXPECT_EQ(b.labels.peek(), Names{"Beta"});  // the star does not select or unselect
  EXPECT_EQ(b.chip("Beta"), "topic-pill topic-chip active pinned");
  EXPECT_EQ(b.cls("CLR ★"), "(no class)");
  EXPECT_EQ(*b.text("CLR ★").find_attr("title"), "Clear all starred labels");
  b.rt->fire(*b.star_of("topic-pill", "alpha"), "click");
  EXPECT_EQ(b.chip("alpha"), "topic-pill topic-chip pinned");
  EXPECT_EQ(b.chip("gamma"), "topic-pill topic-chip");
  // Starred first.
  EXPECT_EQ(b.rt->find_all_class("topic-pill")[0]->inner_text(), "★alpha");
  EXPECT_EQ(b.rt->find_all_class("topic-pill")[1]->inner_text(), "★Beta");
  // Unstarring removes only the pinned class; the topic stays selected.
  b.rt->fire(*b.star_of("topic-pill", "Beta"), "click");
  EXPECT_EQ(b.chip("Beta"), "topic-pill topic-chip active");
  EXPECT_EQ(b.labels.peek(), Names{"Beta"});

  // Only alpha is still starred, so Starred mode leaves a single pill and nothing for the "more"
  // button to count.
  b.rt->fire(b.text("★"), "click");
  EXPECT_EQ(b.cls("★"), "star active");
  EXPECT_EQ(b.cls("FREQ"), "");
  EXPECT_EQ(b.rt->find_all_class("topic-pill").size(), 1u);
  EXPECT_EQ(b.rt->find_class("topic-more"), nullptr);
  // Removing the last stars while in Starred mode brings the Frequency tab back.
  b.rt->fire(b.text("CLR ★"), "click");
  EXPECT_EQ(b.cls("FREQ"), "active");

  // Multi-select shows the count and adds to the selection.
  b.match_count = 1;
  b.render();
  // Turning multi-select on keeps the selected Beta, so the click on gamma below adds to it.
  b.rt->fire(b.text("Select multiple"), "click");
  EXPECT_EQ(b.cls("Select multiple"), "tabs-btn active");
  EXPECT_EQ(b.hint_after_enter(b.text("Select multiple")),
            "Multiple label selection is on. Click to return to single-label filtering.");
  EXPECT_EQ(b.rt->find_class("multi-select-count")->inner_text(), "1 match");
  b.rt->fire(b.text("gamma"), "click");
  EXPECT_EQ(b.labels.peek(), (Names{"Beta", "gamma"}));
  EXPECT_EQ(b.hint_after_enter(b.text("gamma")), "Add or remove label gamma from the multi-label filter.");
  b.rt->fire(b.text("Clear"), "click");
  EXPECT_TRUE(b.labels.peek().empty());
  EXPECT_EQ(b.rt->find_text("Clear"), nullptr);
}

TEST(LabelFilterBarTest, TheOverlayPagesClosesOnEscapeInsideAndStartsOnTheFirstPage) {
  // 120 topics fill pages of 50, 50 and 20.
  Bar b({"ISS"}, numbered(120));
  b.rt->fire(*b.rt->find_class("topic-more"), "click");
  ASSERT_NE(b.rt->find_class("topics-overlay-panel"), nullptr);
  const Node& panel = *b.rt->find_class("topics-overlay-panel");
  EXPECT_EQ(*panel.find_attr("id"), "topics-overlay-panel");
  EXPECT_EQ(*panel.find_attr("tabindex"), "-1");
  EXPECT_EQ(panel.mount_marker, "focus");
  EXPECT_EQ(b.rt->find_class("topics-overlay-meta")->inner_text(), "120 topics");
  EXPECT_EQ(b.rt->find_class("topics-pg-num")->inner_text(), "1 / 3");
  EXPECT_EQ(b.rt->find_all_class("topic-chip").size(), 6u + 50u);
  // Looks the button up again on each call, because a click renders anew and an earlier node may
  // be gone. Index 0 steps back and 1 steps forward.
  const auto pager = [&](std::size_t i) { return b.rt->find_all_class("topics-pg-btn")[i]; };
  // Only the presence of the attribute counts: an enabled button has none, and the value is not
  // read.
  EXPECT_NE(pager(0)->find_attr("disabled"), nullptr);
  EXPECT_EQ(pager(1)->find_attr("disabled"), nullptr);
  b.rt->fire(*pager(1), "click");
  b.rt->fire(*pager(1), "click");
  EXPECT_EQ(b.rt->find_class("topics-pg-num")->inner_text(), "3 / 3");
  EXPECT_NE(pager(1)->find_attr("disabled"), nullptr);
  // This class is found on the overlay's chips alone, so the six pills of the top row are not
  // counted.
  std::vector<const Node*> grid = b.rt->find_all_class("topic-chip-label");
  ASSERT_EQ(grid.size(), 20u);
  EXPECT_EQ(grid.front()->inner_text(), "t1100");  // entries 101 to 120
  EXPECT_EQ(grid.back()->inner_text(), "t1119");
  // The overlay's own chips: no hint, the same selection, the same stars.
  EXPECT_EQ(*b.text("t1119").find_attr("class"), "topic-chip-label");
  EXPECT_EQ(b.hint_after_enter(*grid.back()), kDefaultHint);
  b.rt->fire(*grid.back(), "click");
  EXPECT_EQ(b.labels.peek(), Names{"t1119"});
  b.rt->fire(*b.star_of("topic-chip", "t1118"), "click");
  EXPECT_EQ(b.labels.peek(), Names{"t1119"});
  EXPECT_NE(b.rt->find_text("Clear ★"), nullptr);
  EXPECT_NE(b.rt->find_text("Clear filters"), nullptr);
  // Starred first: the star moved t1118 to the first page.
  EXPECT_EQ(b.rt->find_class("topics-pg-num")->inner_text(), "3 / 3");
  // The moved star pushes the topics before it one place on: page three now runs from t1099 to
  // t1117 and ends with t1119, which was behind t1118 and keeps its place.
  EXPECT_EQ(b.rt->find_all_class("topic-chip-label").back()->inner_text(), "t1119");

  // A click inside the panel and another key leave it open; Escape outside it too.
  EXPECT_EQ(b.rt->fire(*b.rt->find_class("topics-overlay-meta"), "click"), 0u);  // the panel stops it
  b.rt->fire(*b.rt->find_class("topics-overlay-grid"), "keydown", Event{"", "", false, "a"});
  b.rt->fire(*b.rt->find_class("view-all"), "keydown", Event{"", "", false, "Escape"});
  EXPECT_TRUE(b.open.peek());
  // Escape from inside the panel closes it; the page stays stored.
  b.rt->fire(*b.rt->find_class("topics-overlay-grid"), "keydown", Event{"", "", false, "Escape"});
  EXPECT_FALSE(b.open.peek());
  EXPECT_EQ(b.rt->find_class("topics-overlay-panel"), nullptr);
  // Reopened by anyone: page one.
  b.open.set(true);
  b.rt->settle();
  EXPECT_EQ(b.rt->find_class("topics-pg-num")->inner_text(), "1 / 3");
  b.rt->fire(*b.rt->find_class("topics-overlay-backdrop"), "click");
  EXPECT_FALSE(b.open.peek());
  b.open.set(true);
  b.rt->settle();
  b.rt->fire(*b.rt->find_class("topics-overlay-close"), "click");
  EXPECT_FALSE(b.open.peek());

  // Columns, select-multiple and the match count in the overlay.
  b.open.set(true);
  b.match_count = 2;
  b.render();
  b.rt->fire(b.text("⠇ Cols"), "click");
  EXPECT_EQ(*b.rt->find_class("topics-overlay-grid")->find_attr("class"),
            "topics-overlay-grid topics-overlay-grid--cols");
  EXPECT_EQ(b.cls("⠇ Cols"), "sort-pill active");
  // The overlay's button has a capital M and the top row's a small one, so the text finds the
  // right one. Both work on the same signal, hence the two match counts below.
  b.rt->fire(b.text("Select Multiple"), "click");
  EXPECT_EQ(b.cls("Select Multiple"), "select-mult active");
  EXPECT_EQ(b.rt->find_all_class("multi-select-count").size(), 2u);
  EXPECT_EQ(b.rt->find_all_class("multi-select-count")[1]->inner_text(), "2 matches");
  // Clearing the filters from the overlay empties the selection and leaves the overlay open.
  b.rt->fire(b.text("Clear filters"), "click");
  EXPECT_TRUE(b.open.peek());
  EXPECT_TRUE(b.labels.peek().empty());
}

TEST(LabelFilterBarTest, ThePagerStepsBackFromThePageShownAfterTheListShrinks) {
  Bar b({}, numbered(150));
  b.open.set(true);
  b.rt->settle();
  // Returns copies of the names, since the clicks that follow render anew and the nodes may not
  // outlive them.
  const auto shown_names = [&] {
    Names out;
    for (const Node* n : b.rt->find_all_class("topic-chip-label")) out.push_back(n->inner_text());
    return out;
  };
  // The names are collected before the first click, because each star can reorder or shorten the
  // list being walked.
  const auto toggle_stars_of_page = [&] {
    for (const std::string& name : shown_names()) b.rt->fire(*b.star_of("topic-chip", name), "click");
  };
  const auto next = [&] { b.rt->fire(*b.rt->find_all_class("topics-pg-btn")[1], "click"); };
  const auto pager_text = [&] { return b.rt->find_class("topics-pg-num")->inner_text(); };
  // Star all 150, page by page, then show only the starred ones on their third page.
  for (int page = 0; page < 3; ++page) {
    // Starring in list order moves nothing: each new star joins the end of the starred ones, which
    // is where the topic already stands. Page two therefore still holds t1050 to t1099.
    toggle_stars_of_page();
    if (page < 2) next();
  }
  b.rt->fire(b.text("★"), "click");  // the tabs' star: Starred, page 1
  EXPECT_EQ(pager_text(), "1 / 3");
  next();
  next();
  EXPECT_EQ(pager_text(), "3 / 3");
  // Unstarring the third page leaves two pages: the stored page 3 is shown as page 2.
  toggle_stars_of_page();
  EXPECT_EQ(pager_text(), "2 / 2");
  // The heading goes on counting all 150 topics, not the 100 that are starred.
  EXPECT_EQ(b.rt->find_class("topics-overlay-meta")->inner_text(), "150 topics");
  // The stored page is still index 2 while index 1 is shown. A step from the stored one would land
  // on 1 and show "2 / 2" again; a step from the shown one reaches the first page.
  b.rt->fire(*b.rt->find_all_class("topics-pg-btn")[0], "click");
  EXPECT_EQ(pager_text(), "1 / 2");
  // Nothing starred: an empty grid, no pager.
  toggle_stars_of_page();
  // The first 50 stars are gone and 50 remain, which fit on one page, so the pager goes before the
  // list is empty.
  EXPECT_EQ(b.rt->find_class("topics-overlay-pager"), nullptr);
  toggle_stars_of_page();
  EXPECT_TRUE(shown_names().empty());
  EXPECT_EQ(b.rt->find_class("topics-overlay-pager"), nullptr);
  EXPECT_EQ(b.rt->find_text("Clear ★"), nullptr);
  // The top row follows the same sort mode, so it empties along with the overlay's grid.
  EXPECT_TRUE(b.rt->find_all_class("topic-pill").empty());
}

}  // namespace

TEST(LabelFilterBarTest, EmptyBlankLongAndNonAsciiNamesRenderSelectAndPage) {
  const std::string long_name(10'000, 'l');
  // Five odd names and 120 numbered ones make 125 topics. The last odd name is a lone byte that is
  // not valid UTF-8.
  std::vector<Topic> topics = {{"", 4}, {"   ", 3}, {long_name, 2}, {"\xc3\xa9t\xc3\xa9", 2}, {"\xff", 1}};
  for (const Topic& t : numbered(120)) topics.push_back(t);
  Bar b({"", " ", long_name, "\xc3\x9f"}, topics);
  // "ß" becomes two letters in capitals, so a chip's text can be longer than the name behind it.
  EXPECT_NE(b.rt->find_text("SS"), nullptr);
  EXPECT_NE(b.rt->find_text(std::string(10'000, 'L')), nullptr);
  EXPECT_EQ(b.rt->find_all_class("topic-pill").size(), 6u);
  EXPECT_EQ(b.rt->find_class("topic-more")->inner_text(), "↓ 119 more");
  // The long name has a count of 2 and still stands among the first six, ahead of t1000 with 120:
  // Frequency mode keeps the order it is given and does not sort by count.
  b.rt->fire(*b.rt->find_text(long_name), "click");
  // Compared inside EXPECT_TRUE, so a failure does not print the ten thousand letters.
  EXPECT_TRUE(b.labels.peek() == Names{long_name});
  EXPECT_TRUE(b.cats.peek().empty());
  b.rt->fire(*b.rt->find_text(long_name), "click");
  EXPECT_TRUE(b.labels.peek().empty());
  b.open.set(true);
  b.rt->settle();
  EXPECT_EQ(b.rt->find_class("topics-pg-num")->inner_text(), "1 / 3");
  // Two clicks reach the last page; the other three fall on the disabled button and change
  // nothing.
  for (int i = 0; i < 5; ++i) b.rt->fire(*b.rt->find_all_class("topics-pg-btn")[1], "click");
  EXPECT_EQ(b.rt->find_class("topics-pg-num")->inner_text(), "3 / 3");
  // 125 topics less two full pages of 50 leave 25.
  EXPECT_EQ(b.rt->find_all_class("topic-chip-label").size(), 25u);
}
