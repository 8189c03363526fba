// The decision registry's rules and markup on the headless runtime: history order,
// columns, paging, the preview, the form, the texts the cards and the read surface show,
// and the registry's selection, creating mode and pager; and the content pane around it.

#include "src/ui/app/decision_view/mod.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/content.hpp"
#include "src/ui/app/decision_view/history_card.hpp"
#include "src/ui/app/decision_view/read_surface.hpp"
#include "src/ui/app/decision_view/writes.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"
#include "tests/src/ui/recording_window.hpp"

namespace {

namespace dv = olvet::ui::app::decision_view;
namespace content = olvet::ui::app::content;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::app::state::AppState;

// The defaults are relied on below. `ids` treats the title "Title" as unnamed, the date part of
// the time is what the read surface shows, and the decision text is the only section filled in, so
// the other sections of such a record count as empty.
Decision decision(std::string id, std::string title = "Title", DecisionStatus status = DecisionStatus::Proposed) {
  Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.status = status;
  d.decision = "Use one ref.";
  d.recorded_at = "2025-03-04T10:20:30Z";
  return d;
}

// Adds the title only when it differs from the fixture's default. Two records of one id can then
// be told apart: the second DEC-2 prints as "DEC-2:second".
std::vector<std::string> ids(const std::vector<Decision>& list) {
  std::vector<std::string> out;
  for (const Decision& d : list) out.push_back(d.id + (d.title == "Title" ? "" : ":" + d.title));
  return out;
}

TEST(DecisionRulesTest, HistoryIsOrderedByIdNumberAndKeepsTheOrderOfEqualKeys) {
  const std::vector<Decision> stored = {decision("DEC-10"), decision("DEC-2"), decision("DEC-1"),
                                        decision("DEC-2", "second"), decision("ADR-7")};
  // DEC-2 comes before DEC-10, which a comparison of the plain strings would reverse. ADR-7 comes
  // before DEC-1 although 7 is greater than 1, so the number alone does not decide the order. The
  // two DEC-2 records keep their stored order, which needs a stable sort.
  EXPECT_EQ(ids(dv::historical_decisions(stored)),
            (std::vector<std::string>{"ADR-7", "DEC-1", "DEC-2", "DEC-2:second", "DEC-10"}));
  EXPECT_EQ(ids(stored).front(), "DEC-10");  // the input is left as it was
  EXPECT_TRUE(dv::historical_decisions({}).empty());
}

// The width is divided by the scale before the thresholds apply: 2206 at scale 2 is 1103 and gives
// 4 columns, 2208 is 1104 and gives 5. Between the limits of 4 and 7, another column is gained at
// 1104, 1266 and 1428, so every 162 units. A width of zero or less counts as not yet known and
// gives 5, not the minimum of 4, and a scale of 0 must still give an answer.
TEST(DecisionRulesTest, ColumnsFollowTheLogicalWidth) {
  struct Case {
    double width;
    double scale;
    std::size_t columns;
  } cases[] = {{0, 1, 5},       {-20, 1, 5},     {1103, 1, 4},   {1104, 1, 5},    {1265, 1, 5},
               {1266, 1, 6},    {1427, 1, 6},    {1428, 1, 7},   {3000, 1, 7},    {300, 1, 4},
               {2206, 2, 4},    {2208, 2, 5},    {2856, 2, 7},   {0, 0, 5},       {1500, 0, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(dv::history_columns(c.width, c.scale), c.columns) << c.width << " at " << c.scale;
  }
}

TEST(DecisionRulesTest, PagesHoldOneRowOfColumnsAndTheAskedPageIsClamped) {
  struct Case {
    std::size_t size, columns, requested;
    // In order: the number of pages, the zero-based page really shown, the index of its first
    // decision, and the index just past its last one.
    dv::HistoryPage page;
  } cases[] = {
      {0, 4, 0, {1, 0, 0, 0}}, {0, 4, 3, {1, 0, 0, 0}}, {4, 4, 0, {1, 0, 0, 4}}, {5, 4, 0, {2, 0, 0, 4}},
      {5, 4, 1, {2, 1, 4, 5}}, {5, 4, 9, {2, 1, 4, 5}}, {8, 4, 1, {2, 1, 4, 8}}, {15, 7, 2, {3, 2, 14, 15}},
  };
  // Five decisions in 4 columns make 2 pages, so a request for page 9 falls back to page 1, which
  // holds the range 4 to 5. Eight fill exactly 2 pages, with no empty third. An empty list still
  // has one page, with an empty range, so the page count is never 0 here.
  for (const Case& c : cases) {
    EXPECT_EQ(dv::history_page(c.size, c.columns, c.requested), c.page) << c.size << "/" << c.columns << "@" << c.requested;
  }
}

// Lists become one text joined with ", " and the status its lower-case word. `split_list` must
// undo the joining exactly, or opening a decision in the editor would change its lists.
TEST(DecisionRulesTest, TheFormCopiesADecisionAndItsListsComeBackAsTyped) {
  Decision d = decision("DEC-4", "Keep", DecisionStatus::Accepted);
  d.tags = {"ui", "store"};
  d.related_issues = {"ISS-1"};
  d.related_files = {"src/a.cpp", "docs/b.md"};
  d.supporting_note = "note";
  const dv::DecisionForm f = dv::DecisionForm::from_decision(d);
  EXPECT_EQ(f.title, "Keep");
  EXPECT_EQ(f.decision, "Use one ref.");
  EXPECT_EQ(f.supporting_note, "note");
  EXPECT_EQ(f.tags, "ui, store");
  EXPECT_EQ(f.related_files, "src/a.cpp, docs/b.md");
  EXPECT_EQ(f.status, "accepted");
  EXPECT_EQ(f.supersede_target, "");
  EXPECT_EQ(dv::split_list(f.tags), d.tags);
  EXPECT_EQ(dv::split_list(f.related_issues), d.related_issues);
  EXPECT_EQ(dv::split_list(f.related_files), d.related_files);
  // Each piece between commas is trimmed, and pieces with nothing left are dropped. This text
  // splits into " a ", "", " ", "b" and "", of which a and b remain.
  EXPECT_EQ(dv::split_list(" a ,, ,b,"), (std::vector<std::string>{"a", "b"}));

  const dv::DecisionForm blank = dv::DecisionForm::blank();
  EXPECT_EQ(blank.title, "");
  // These seven sections start with the literal text "None.", which is content and not an empty
  // field. The supporting note and the three lists start empty instead.
  for (const std::string* s : {&blank.decision, &blank.problem, &blank.scope, &blank.rule, &blank.consequences,
                               &blank.alternatives_rejected, &blank.operational_impact}) {
    EXPECT_EQ(*s, "None.");
  }
  EXPECT_EQ(blank.supporting_note, "");
  EXPECT_EQ(blank.tags + blank.related_issues + blank.related_files, "");
  EXPECT_EQ(blank.status, "proposed");
}

// The form supplies what the user can type; the id, the recorded time and the supersession links
// come from the selected decision. Without a selection the preview takes the placeholder id
// DEC-NEW and the time passed in, and has no links.
TEST(DecisionRulesTest, ThePreviewIsTheFormOverTheSelectedDecision) {
  dv::DecisionForm f = dv::DecisionForm::blank();
  f.title = "  Typed title ";
  // A status word that is not known falls back to Proposed and does not fail.
  f.status = "maybe";
  f.tags = "a, , b";
  const Decision fresh = dv::preview_decision(f, std::nullopt, "2026-01-02T03:04:05Z");
  EXPECT_EQ(fresh.id, "DEC-NEW");
  EXPECT_EQ(fresh.title, "Typed title");
  EXPECT_EQ(fresh.status, DecisionStatus::Proposed);
  EXPECT_EQ(fresh.recorded_at, "2026-01-02T03:04:05Z");
  EXPECT_EQ(fresh.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(fresh.supersedes);

  Decision stored = decision("DEC-3");
  stored.supersedes = "DEC-1";
  stored.superseded_by = "DEC-5";
  // The status is matched after trimming and without regard to case. Of the texts, the title is
  // trimmed but the decision keeps its spaces.
  f.status = " Accepted ";
  f.decision = "  as typed  ";
  // The time passed here must not show up in the result, because a stored decision keeps the time
  // at which it was recorded.
  const Decision edited = dv::preview_decision(f, stored, "ignored");
  EXPECT_EQ(edited.id, "DEC-3");
  EXPECT_EQ(edited.status, DecisionStatus::Accepted);
  EXPECT_EQ(edited.decision, "  as typed  ");
  EXPECT_EQ(edited.recorded_at, stored.recorded_at);
  EXPECT_EQ(edited.supersedes, "DEC-1");
  EXPECT_EQ(edited.superseded_by, "DEC-5");
}

TEST(DecisionRulesTest, SentencesDatesLinesNotesAndStatusWords) {
  const std::optional<std::string> none;
  EXPECT_EQ(dv::supersession_sentence(std::string("DEC-1"), std::string("DEC-3")), "Supersedes DEC-1; superseded by DEC-3");
  EXPECT_EQ(dv::supersession_sentence(none, std::string("DEC-3")), "Superseded by DEC-3");
  EXPECT_EQ(dv::supersession_sentence(std::string("DEC-1"), none), "Supersedes DEC-1");
  // With neither link there is no sentence at all, not an empty one, so a caller can leave the
  // whole row out.
  EXPECT_EQ(dv::supersession_sentence(none, none), std::nullopt);

  // The date is the first ten characters of the time, with no parsing: a shorter text comes back
  // whole.
  EXPECT_EQ(dv::recorded_date("2025-03-04T10:20:30Z"), "2025-03-04");
  EXPECT_EQ(dv::recorded_date("2025-03"), "2025-03");
  EXPECT_EQ(dv::recorded_date(""), "");
  // Eleven characters of two bytes each are cut to ten characters, which is twenty bytes. Counting
  // bytes would keep only five of them, and an odd limit would split one in half.
  EXPECT_EQ(dv::recorded_date("\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"),
            "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84");

  struct Line {
    std::string text;
    std::optional<std::string> first;
  } lines[] = {{"\n  \n  First point  \n", "First point"}, {"one\r\ntwo", "one"}, {" \r\n\t\n ", std::nullopt},
               {"", std::nullopt},                        {"last", "last"},
               {" \r\n\n x \r\ny", "x"},                {" \n\r\n", std::nullopt}};
  // Lines are trimmed before they are tested, so one made of spaces, tabs or a carriage return
  // counts as empty. A text without any other line gives no value, which is what lets
  // `history_note` go on to its next source.
  for (const Line& l : lines) EXPECT_EQ(dv::first_nonempty_line(l.text), l.first) << l.text;

  // The card's note is the first non-empty line of the decision, then of the problem, then of the
  // supporting note, and a fixed sentence when all three are blank. The steps below blank one
  // source at a time to reach the next.
  Decision d = decision("DEC-1");
  d.decision = "\n\n   Pick zstd  \nmore";
  EXPECT_EQ(dv::history_note(d), "Pick zstd");
  d.decision = " \n";
  d.problem = "Drift";
  EXPECT_EQ(dv::history_note(d), "Drift");
  d.problem = "";
  d.supporting_note = "\n From the note";
  EXPECT_EQ(dv::history_note(d), "From the note");
  d.supporting_note = "  ";
  EXPECT_EQ(dv::history_note(d), "No decision recorded yet.");
  // "None." is ordinary text to this rule, so it stops the search. A decision saved from an
  // untouched form would show it as its note.
  d.decision = "None.";
  EXPECT_EQ(dv::history_note(d), "None.");

  // One row for each status: the upper-case chip text, the lower-case word that ends a class name
  // such as decision-status-proposed, and the accent colour used by the card's dot and the read
  // surface.
  struct Look {
    DecisionStatus status;
    const char* chip;
    const char* word;
    const char* accent;
  } looks[] = {{DecisionStatus::Proposed, "PROPOSED", "proposed", "var(--orange)"},
               {DecisionStatus::Accepted, "ACCEPTED", "accepted", "var(--green)"},
               {DecisionStatus::Superseded, "SUPERSEDED", "superseded", "var(--ink4)"}};
  for (const Look& l : looks) {
    EXPECT_EQ(dv::status_chip(l.status), l.chip);
    EXPECT_EQ(dv::status_class_word(l.status), l.word);
    EXPECT_EQ(dv::status_accent(l.status), l.accent);
  }
}

// The registry over a dashboard state of its own, in a window of the given width.
struct Registry {
  // Members are destroyed in reverse order, so the runtime goes first, while the window and the
  // state it was built over still exist.
  ui_test::RecordingWindow window;
  // Shared with the render function, which assigns the state's handles into it on each render. A
  // test can therefore change the registry's data through `app` from outside the tree.
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::unique_ptr<HeadlessRuntime> rt;

  // The default width is the widest that still gives 4 columns, so a fifth decision is enough to
  // bring up the pager.
  explicit Registry(std::vector<Decision> decisions, std::int64_t width = 1103) {
    window.inner = {width, 800};
    rt = std::make_unique<HeadlessRuntime>(
        [app = app, decisions = std::move(decisions)](Cx& cx) {
          *app = ui_test::make_app_state(cx);
          // The ref outlives a render, so the decisions are put in only once. Without it, a new
          // render of the root would bring the first list back over whatever a test has set since.
          // Seeding happens before the component is made, so the registry already sees the
          // decisions when it first picks its selection.
          const auto seeded = cx.ref(false);
          if (!*seeded) {
            app->decisions.set(decisions);
            *seeded = true;
          }
          return cx.component("DecisionView", "", dv::DecisionViewProps{*app}, &dv::DecisionView);
        },
        window.window());
    rt->settle();
  }

  std::vector<std::string> texts(std::string_view cls) const {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class(cls)) out.push_back(n->inner_text());
    return out;
  }
  std::string text(std::string_view cls) const {
    const Node* n = rt->find_class(cls);
    return n == nullptr ? "<none>" : n->inner_text();
  }
  // A label that is not found fails the test but does not end it, so the reference must still
  // point at something: the static empty node serves for that.
  const Node& button(std::string_view label) const {
    const Node* n = rt->find_text(label);
    EXPECT_NE(n, nullptr) << label;
    static const Node none;
    return n == nullptr ? none : *n;
  }
  void click(std::string_view label) { rt->fire(button(label), "click"); }
  // Null means that either the element or the attribute is missing. Callers that dereference the
  // result need both to be there.
  const std::string* attr(std::string_view cls, std::string_view name) const {
    const Node* n = rt->find_class(cls);
    return n == nullptr ? nullptr : n->find_attr(name);
  }
};

TEST(DecisionViewTest, OpensOnTheNewestDecisionWithCountsCardsAndTheReadSurface) {
  Decision accepted = decision("DEC-2", "Second", DecisionStatus::Accepted);
  accepted.tags = {"ui", "<b>store</b>"};
  Decision superseded = decision("DEC-1", "First", DecisionStatus::Superseded);
  superseded.superseded_by = "DEC-10";
  Registry r({decision("DEC-10", "Tenth <i>"), accepted, superseded});

  EXPECT_EQ(r.text("viz-title"), "ADR Registry");
  EXPECT_EQ(r.texts("decision-metric-value"), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(r.texts("decision-metric-label"), (std::vector<std::string>{"Accepted", "Proposed", "Superseded"}));
  EXPECT_EQ(r.texts("decision-history-title"), (std::vector<std::string>{"First", "Second", "Tenth <i>"}));
  EXPECT_EQ(*r.attr("decision-history-list", "style"), "--plan-cols:4;");
  EXPECT_EQ(r.rt->find_class("decision-history-pager"), nullptr);
  // These pointers are read only until the first click. After an event the cards are looked up
  // again, because a new render makes a new output tree.
  const auto cards = r.rt->find_all_class("decision-history-card");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(*cards[2]->find_attr("class"), "plan-card decision-history-card active");
  EXPECT_EQ(*cards[0]->find_attr("class"), "plan-card decision-history-card");
  EXPECT_EQ(cards[0]->key_text, "DEC-1");
  EXPECT_EQ(r.texts("plan-card-status"), (std::vector<std::string>{"SUPERSEDED", "ACCEPTED", "PROPOSED"}));
  // The first dot in the tree belongs to the first card, the superseded DEC-1, and not to the
  // selected one.
  EXPECT_EQ(*r.rt->find_class("dot")->find_attr("style"), "background:var(--ink4)");

  // The read surface of DEC-10, the newest.
  EXPECT_EQ(r.text("focus-briefing-id"), "DEC-10");
  EXPECT_EQ(r.text("decision-focus-title"), "Tenth <i>");
  EXPECT_EQ(r.text("decision-status-proposed"), "PROPOSED");  // the card's chip
  // The button is offered for a proposed decision and, further down, for a superseded one. It is
  // absent when the decision is already accepted.
  EXPECT_NE(r.rt->find_text("Accept Now"), nullptr);
  EXPECT_EQ(r.texts("decision-meta-value"), (std::vector<std::string>{"2025-03-04"}));
  EXPECT_EQ(r.texts("focus-briefing-section-label"),
            (std::vector<std::string>{"Decision", "Problem", "Scope", "Rule", "Consequences", "Alternatives Rejected",
                                      "Operational Impact", "Links"}));
  // Seven sections hold text and the fixture fills only Decision, which leaves six with the empty
  // copy. The Links section adds none.
  EXPECT_EQ(r.texts("decision-empty-copy").size(), 6u);
  EXPECT_NE(r.rt->html().find("<div class=\"decision-rendered-markdown\"><p>Use one ref.</p>\n</div>"),
            std::string::npos);
  // The title of DEC-10 holds this tag, so finding it unescaped anywhere in the page would mean
  // that stored text had become markup.
  EXPECT_EQ(r.rt->html().find("<i>"), std::string::npos);

  // A card click: the read surface of that card, its supersession and tags shown as text.
  r.rt->fire(*r.rt->find_all_class("decision-history-card")[1], "click");
  EXPECT_EQ(r.text("focus-briefing-id"), "DEC-2");
  EXPECT_EQ(r.rt->find_text("Accept Now"), nullptr);
  EXPECT_EQ(r.texts("decision-tag-pill"), (std::vector<std::string>{"ui", "<b>store</b>"}));
  EXPECT_EQ(r.texts("decision-meta-list-item"), (std::vector<std::string>{"ui", "<b>store</b>"}));
  EXPECT_EQ(*r.attr("focus-briefing-accent", "style"), "background-color:var(--green)");
  r.rt->fire(*r.rt->find_all_class("decision-history-card")[0], "click");
  EXPECT_EQ(r.texts("decision-meta-value"), (std::vector<std::string>{"2025-03-04", "Superseded by DEC-10"}));
  EXPECT_EQ(r.texts("focus-briefing-meta-value").back(), "Superseded by DEC-10");
  EXPECT_NE(r.rt->find_text("Accept Now"), nullptr);

  // Edit and back: the editor for the same decision, with its rows.
  r.click("Edit");
  EXPECT_EQ(r.text("focus-briefing-kicker"), "Edit Decision");
  EXPECT_EQ(*r.attr("decision-input", "value"), "First");
  // The row appears only for a stored decision. The form of a new one leaves it out.
  EXPECT_NE(r.rt->find_class("decision-supersede-row"), nullptr);
  EXPECT_EQ(r.texts("decision-meta-label"), (std::vector<std::string>{"Recorded", "Superseded By"}));
  r.click("Reading");
  EXPECT_EQ(r.text("focus-briefing-kicker"), "Decision Record");
}

TEST(DecisionViewTest, NewDecisionComposesABlankFormAndTypingChangesOnlyItsField) {
  Registry r({decision("DEC-1"), decision("DEC-2")});
  r.click("New Decision");
  EXPECT_EQ(*r.rt->find_text("New Decision")->find_attr("class"), "plan-pg-btn decision-history-action active");
  // DEC-2 was selected when the registry opened, yet creating mode leaves no card marked.
  for (const Node* card : r.rt->find_all_class("decision-history-card")) EXPECT_FALSE(card->has_class("active"));
  EXPECT_EQ(r.text("focus-briefing-kicker"), "Create Decision");
  EXPECT_EQ(r.text("focus-briefing-id"), "DEC-NEW");
  EXPECT_EQ(r.text("decision-focus-title"), "New Canonical Decision");
  EXPECT_EQ(r.rt->find_text("Reading"), nullptr);
  EXPECT_EQ(r.rt->find_text("Accept Now"), nullptr);
  EXPECT_EQ(r.text("decision-primary"), "Create Decision");
  EXPECT_EQ(r.rt->find_class("decision-meta-row"), nullptr);
  EXPECT_EQ(r.rt->find_class("decision-supersede-row"), nullptr);
  const auto areas = r.rt->find_all_class("decision-textarea");
  // The seven sections that start as "None." come first, and the supporting note, which starts
  // empty, is the last at index 7.
  ASSERT_EQ(areas.size(), 8u);
  EXPECT_EQ(*areas[0]->find_attr("value"), "None.");
  EXPECT_EQ(*areas[7]->find_attr("value"), "");
  EXPECT_EQ(*r.attr("decision-select", "value"), "proposed");
  EXPECT_EQ(*r.attr("focus-briefing-accent", "style"), "background-color:var(--orange)");

  // Typing: one field each, the accent following the chosen status.
  r.rt->fire(*r.rt->find_class("decision-input"), "input", {"input", "A title", false, ""});
  r.rt->fire(*r.rt->find_all_class("decision-textarea")[1], "input", {"input", "Drift", false, ""});
  r.rt->fire(*r.rt->find_class("decision-select"), "change", {"change", "accepted", false, ""});
  EXPECT_EQ(*r.rt->find_class("decision-input")->find_attr("value"), "A title");
  EXPECT_EQ(*r.rt->find_all_class("decision-textarea")[0]->find_attr("value"), "None.");
  EXPECT_EQ(*r.rt->find_all_class("decision-textarea")[1]->find_attr("value"), "Drift");
  EXPECT_EQ(*r.attr("focus-briefing-accent", "style"), "background-color:var(--green)");
  // While creating, the heading stays fixed whatever title is typed. Only the editor of a stored
  // decision follows the input, trimmed.
  EXPECT_EQ(r.text("decision-focus-title"), "New Canonical Decision");

  // A card click leaves creating mode and discards the form.
  r.rt->fire(*r.rt->find_all_class("decision-history-card")[0], "click");
  EXPECT_EQ(r.text("focus-briefing-id"), "DEC-1");
  EXPECT_EQ(r.text("focus-briefing-kicker"), "Decision Record");
  r.click("Edit");
  // The field shows the stored title and not "A title", so the editor was filled again from the
  // selected decision.
  EXPECT_EQ(*r.rt->find_class("decision-input")->find_attr("value"), "Title");
  // In the editor of a stored decision the heading follows the typed title.
  r.rt->fire(*r.rt->find_class("decision-input"), "input", {"input", "  Renamed ", false, ""});
  EXPECT_EQ(r.text("decision-focus-title"), "Renamed");
}

TEST(DecisionViewTest, ThePagerMovesOneRowOfCardsAtATime) {
  std::vector<Decision> five;
  for (int i = 1; i <= 5; ++i) five.push_back(decision("DEC-" + std::to_string(i)));
  Registry r(five);
  // The strip opens on its first page even though the selected DEC-5, the newest, is on the
  // second.
  EXPECT_EQ(r.text("plan-pg-num"), "1 / 2");
  EXPECT_NE(r.button("\xe2\x80\xb9 Prev").find_attr("disabled"), nullptr);
  EXPECT_EQ(r.button("Next \xe2\x80\xba").find_attr("disabled"), nullptr);
  EXPECT_EQ(r.rt->find_all_class("decision-history-card").size(), 4u);
  r.click("Next \xe2\x80\xba");
  EXPECT_EQ(r.text("plan-pg-num"), "2 / 2");
  EXPECT_EQ(r.texts("plan-card-id"), (std::vector<std::string>{"DEC-5"}));
  EXPECT_NE(r.button("Next \xe2\x80\xba").find_attr("disabled"), nullptr);
  // The newest is selected and active on its page.
  EXPECT_TRUE(r.rt->find_class("decision-history-card")->has_class("active"));
  r.click("\xe2\x80\xb9 Prev");
  EXPECT_EQ(r.text("plan-pg-num"), "1 / 2");

  // At most `columns` decisions: no pager; a width of 0 gives 5 columns.
  Registry wide(five, 0);
  EXPECT_EQ(*wide.attr("decision-history-list", "style"), "--plan-cols:5;");
  EXPECT_EQ(wide.rt->find_class("decision-history-pager"), nullptr);
}

TEST(DecisionViewTest, AnEmptyRegistryBriefsAndADecisionArrivingLaterIsNotSelected) {
  Registry r({});
  EXPECT_EQ(r.text("decision-empty-history"), "No decision records yet.");
  EXPECT_EQ(r.texts("decision-metric-value"), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(r.text("focus-briefing-kicker"), "Decision Record");
  EXPECT_EQ(r.text("focus-briefing-note"), "Select a decision from the history strip or start a new one.");
  EXPECT_NE(r.rt->find_class("decision-empty-shell"), nullptr);

  // A selection is made on opening, not whenever the list changes, so this first decision shows up
  // as a card and the briefing stays until it is clicked.
  r.app->decisions.set({decision("DEC-1")});
  r.rt->settle();
  EXPECT_EQ(r.texts("plan-card-id"), (std::vector<std::string>{"DEC-1"}));
  EXPECT_FALSE(r.rt->find_class("decision-history-card")->has_class("active"));
  EXPECT_NE(r.rt->find_class("decision-empty-shell"), nullptr);
  r.rt->fire(*r.rt->find_class("decision-history-card"), "click");
  EXPECT_EQ(r.text("focus-briefing-id"), "DEC-1");

  // The selected decision removed by a reload: the briefing, no card active.
  r.app->decisions.set({decision("DEC-2")});
  r.rt->settle();
  // The selected id no longer matches a decision. The registry does not move on to DEC-2 by
  // itself.
  EXPECT_NE(r.rt->find_class("decision-empty-shell"), nullptr);
  EXPECT_FALSE(r.rt->find_class("decision-history-card")->has_class("active"));
  r.click("New Decision");
  EXPECT_EQ(r.text("focus-briefing-id"), "DEC-NEW");
}

TEST(ContentPaneTest, HoldsTheRegistryOnlyForTheDecisionsViewAndSkipsEqualProps) {
  // The fields are shared pointers because the render function holds a copy of this struct. The
  // handles it assigns on a render are then the ones the test sets through `p`.
  struct Parent {
    std::shared_ptr<AppState> app = std::make_shared<AppState>();
    std::shared_ptr<olvet::ui::Signal<olvet::ui::View>> view = std::make_shared<olvet::ui::Signal<olvet::ui::View>>();
    std::shared_ptr<olvet::ui::Signal<int>> tick = std::make_shared<olvet::ui::Signal<int>>();
    // A plain vector, not a signal: adding a row causes no render by itself, so the test also has
    // to change `tick` before the pane is given the new rows.
    std::shared_ptr<std::vector<olvet::model::display::DisplayIssue>> rows =
        std::make_shared<std::vector<olvet::model::display::DisplayIssue>>();
  } p;
  HeadlessRuntime rt([p](Cx& cx) {
    *p.app = ui_test::make_app_state(cx);
    *p.view = cx.state(olvet::ui::View::Board);
    *p.tick = cx.state(0);
    (void)p.tick->get();  // the parent renders again on every tick
    const auto section = cx.state(olvet::model::cli::SectionMode{});
    return olvet::ui::h("main").child(cx.component(
        "ContentPane", "", content::ContentPaneProps{*p.view, *p.rows, std::nullopt, {}, section, *p.app},
        &content::ContentPane));
  });
  EXPECT_EQ(rt.html(), "<main><div class=\"content\"></div></main>");

  // The address of the pane's output tree tells whether it rendered, which the HTML cannot, since
  // it is the same either way. The pane is the root's only component, so it is the first child
  // scope.
  const auto pane_output = [&] {
    return rt.runtime().root_scope().children.empty() ? nullptr
                                                      : rt.runtime().root_scope().children.begin()->second->output.get();
  };
  const Node* before = pane_output();
  p.tick->set(1);
  rt.settle();
  EXPECT_EQ(pane_output(), before);  // equal props: the pane's last output stands

  olvet::model::display::DisplayIssue row;
  row.issue.id = "ISS-1";
  p.rows->push_back(row);
  p.tick->set(2);
  rt.settle();
  EXPECT_NE(pane_output(), before);  // other rows: rendered again, showing the same
  EXPECT_EQ(rt.html(), "<main><div class=\"content\"></div></main>");

  p.app->decisions.set({decision("DEC-1")});
  p.view->set(olvet::ui::View::Decisions);
  rt.settle();
  // These stop the test when an element is missing, because the next line dereferences what it
  // finds.
  ASSERT_NE(rt.find_class("content"), nullptr);
  ASSERT_NE(rt.find_class("decision-view"), nullptr);
  EXPECT_EQ(rt.find_class("focus-briefing-id")->inner_text(), "DEC-1");
  // Leaving the view takes the registry out of the tree; it is not merely hidden.
  p.view->set(olvet::ui::View::Board);
  rt.settle();
  EXPECT_EQ(rt.find_class("decision-view"), nullptr);
}

}  // namespace
