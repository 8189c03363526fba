// The issue modal's sections from their props and the two context values: the header,
// chips and hints, blockers, facts, links, decisions, the read and edit forms, and what
// each field reports.

#include "src/ui/views/feed/modal_sections.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/ui/app/context.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace ms = olvet::ui::views::feed::modal::modal_sections;
using olvet::model::display::DisplayIssue;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::plan::PlanExecutionState;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::Signal;

// A minimal issue that the tests then adjust. The title holds markup on purpose, so that a title
// rendered as HTML instead of text would show up in the checks.
DisplayIssue display(std::string id) {
  DisplayIssue d;
  d.issue.id = std::move(id);
  d.issue.title = "Make the <b>thing</b>";
  d.issue.recorded_at = "2025-06-08T10:00:00Z";
  d.section.color = "var(--teal)";
  return d;
}

// The sections mounted with their contexts; the props are changed through `props`.
struct Harness {
  // Shared with the render closure below, so a change made here by a test is what the next render
  // reads.
  std::shared_ptr<ms::IssueModalSectionsProps> props = std::make_shared<ms::IssueModalSectionsProps>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  // Starts with a text that the sections do not write themselves, which makes any write to the
  // hint visible.
  Signal<std::string> hint = Signal<std::string>::make("start");
  // The only registered person. An owner "ana" can be resolved to a name, any other id cannot.
  Signal<std::vector<Person>> people = Signal<std::vector<Person>>::make({Person{"ana", "Ana Li", {}, {}, {}}});
  std::unique_ptr<HeadlessRuntime> rt;

  // Fills the props first and builds the runtime last, since the tests read the rendered tree
  // straight after construction. The callbacks and the render closure capture shared pointers and
  // signals by value, not the harness itself, so they do not depend on its address.
  explicit Harness(DisplayIssue issue) {
    props->issue = std::move(issue);
    props->labels_input = Signal<std::string>::make("");
    props->resolution_input = Signal<ms::ResolutionDraft>::make({});
    const std::string id = props->issue.issue.id;
    // The drafts and the status carry the id of the issue they belong to; here all three match the
    // mounted issue.
    props->labels_issue_id = props->resolution_issue_id = props->status_issue_id = id;
    // Each callback appends one line, its kind and then its arguments joined by colons, so a
    // single comparison checks which callbacks ran, in what order and with what values.
    props->on_jump = [calls = calls](std::string ref) { calls->push_back("jump:" + ref); };
    props->on_status = [calls = calls](std::string i, std::string v) { calls->push_back("status:" + i + ":" + v); };
    props->on_resolution = [calls = calls](std::string i, std::string v) {
      calls->push_back("resolution:" + i + ":" + v);
    };
    props->on_labels = [calls = calls](std::string i, std::string v) { calls->push_back("labels:" + i + ":" + v); };
    // The copied signals still refer to the same values: a test reads through hint what a chip
    // wrote through the context.
    rt = std::make_unique<HeadlessRuntime>([p = props, hint = hint, people = people](olvet::ui::Cx& cx) {
      cx.provide(olvet::ui::app::HintText{hint});
      cx.provide(olvet::ui::app::ProjectPeople{people});
      // The props are read from *p on each run of this closure; that is how update gets its
      // changes to the component.
      return olvet::ui::h("div").child(cx.component("Sections", "", *p, &ms::IssueModalSections));
    });
  }
  // The props are a plain struct, so changing them announces nothing. The render has to be
  // requested, and settle then runs it before the test looks at the tree.
  void update(const std::function<void(ms::IssueModalSectionsProps&)>& change) {
    change(*props);
    rt->runtime().request_render();
    rt->settle();
  }
  std::string text(std::string_view cls) const {
    const Node* n = rt->find_class(cls);
    return n == nullptr ? "<none>" : n->inner_text();
  }
  // Returns the texts in the order find_all_class yields the nodes; tests compare the whole list,
  // so a wrong order fails as well as a wrong text.
  std::vector<std::string> texts(std::string_view cls) const {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class(cls)) out.push_back(n->inner_text());
    return out;
  }
  std::string attr(std::string_view cls, std::string_view name) const {
    const Node* n = rt->find_class(cls);
    const std::string* v = n == nullptr ? nullptr : n->find_attr(name);
    return v == nullptr ? "<none>" : *v;
  }
};

TEST(IssueModalSections, HeaderChipsFactsAndTheirEdgeCases) {
  struct Case {
    const char* name;
    std::string id;
    std::optional<std::string> recorded;
    std::optional<std::string> owner;
    olvet::ui::execution::ExecutionOverlay overlay;
    Status status;
    // expected
    std::string id_text;
    std::string recorded_text;
    std::vector<std::string> chips;  // texts of every exec-chip, in order
    std::string exec_class;
    std::vector<std::string> cells;  // the grid's captions
  };
  // The rows pair an input with its edge: a bare "7" gains the ISS prefix, "ISS-3" is shown as
  // "ISS-03", and "soon" cannot be parsed as a time and reads "unknown", just as no time does. An
  // owner of blanks counts as none, so both its chip and its Owner cell are gone, while an
  // unregistered one keeps both.
  const Case cases[] = {
      {"digits only take ISS", "7", "2025-06-08T10:00:00Z", "ana", {3, {}, PlanExecutionState::Ready}, Status::Active,
       "ISS-7", "Jun 8, 2025", {"READY", "Plan #3", "Ana Li (ana)"}, "exec-chip exec-chip-ready",
       {"Recorded", "Files", "Owner", "Notes"}},
      {"unparsable time, unregistered owner", "ENG-12", "soon", "zed", {std::nullopt, {"X-1"}, PlanExecutionState::Blocked},
       Status::Backlog, "ENG-12", "unknown", {"BLOCKED", "1 blocker", "zed (unregistered)"},
       "exec-chip exec-chip-blocked", {"Recorded", "Files", "Owner", "Notes"}},
      {"no time, blank owner, landed", "ISS-3", std::nullopt, "  ", {std::nullopt, {}, PlanExecutionState::Landed},
       Status::Done, "ISS-03", "unknown", {"Done"}, "exec-chip exec-chip-done", {"Recorded", "Files", "Notes"}},
      {"two blockers", "ISS-4", std::nullopt, std::nullopt, {1, {"a:ISS-1", "ISS-2"}, PlanExecutionState::Blocked},
       Status::Declined, "ISS-04", "unknown", {"BLOCKED", "Plan #1", "2 blockers"}, "exec-chip exec-chip-blocked",
       {"Recorded", "Files", "Notes"}},
      {"missing", "ISS-5", std::nullopt, std::nullopt, {std::nullopt, {}, PlanExecutionState::Missing}, Status::Active,
       "ISS-05", "unknown", {"MISSING"}, "exec-chip exec-chip-missing", {"Recorded", "Files", "Notes"}},
  };
  for (const Case& c : cases) {
    DisplayIssue d = display(c.id);
    d.issue.recorded_at = c.recorded;
    d.issue.owner_id = c.owner;
    d.issue.status = c.status;
    d.issue.files = {"src/a.cpp", "src/<b>.cpp"};
    Harness h(d);
    // The overlay arrives through update, after the first render, so the chips are also checked to
    // follow changed props.
    h.update([&](auto& p) { p.overlay = c.overlay; });
    // The shown id is split over two elements; only joined do they give the whole text.
    EXPECT_EQ(h.text("m-id") + h.text("m-id-num"), c.id_text) << c.name;
    // The first cell value is the recorded date and the second the number of files, 2 for the two
    // paths set above.
    EXPECT_EQ(h.texts("m-cell-v")[0], c.recorded_text) << c.name;
    EXPECT_EQ(h.texts("m-cell-v")[1], "2") << c.name;
    EXPECT_EQ(h.texts("exec-chip"), c.chips) << c.name;
    EXPECT_EQ(h.attr("exec-chip", "class"), c.exec_class) << c.name;
    std::vector<std::string> captions;
    // A cell's first child is its caption. Comparing the full list proves that the Owner cell is
    // left out, not merely empty.
    for (const Node* cell : h.rt->find_all_class("m-cell")) captions.push_back(cell->children[0].inner_text());
    EXPECT_EQ(captions, c.cells) << c.name;
    EXPECT_EQ(h.text("m-title"), "Make the <b>thing</b>") << c.name;
    EXPECT_EQ(h.attr("m-dot", "style"), "background:var(--teal)") << c.name;
    // The blocker row exists exactly when there is a blocker, and the next check wants the
    // references unchanged, prefix included, as in "a:ISS-1".
    EXPECT_EQ(h.rt->find_class("m-blocker-row") != nullptr, !c.overlay.blocked_by.empty()) << c.name;
    EXPECT_EQ(h.texts("m-blocker-ref"), c.overlay.blocked_by) << c.name;
    // inner_text joins the two file entries without a separator. The path with <b> has to come
    // through as plain characters.
    EXPECT_EQ(h.text("files"), "src/a.cppsrc/<b>.cpp") << c.name;
  }
  // The status badge, and the title as text only.
  Harness h(display("ISS-9"));
  EXPECT_EQ(h.attr("label", "class"), "label b-active");
  EXPECT_EQ(h.text("m-status-text"), "ACTIVE");
  // inner_text alone could not tell escaped markup from text, so the serialized HTML is searched
  // for a real b tag.
  EXPECT_EQ(h.rt->html().find("<b>thing"), std::string::npos);
}

TEST(IssueModalSections, ChipsWriteTheirHintsAndLeavingRestoresTheDefault) {
  DisplayIssue d = display("ISS-1");
  Harness h(d);
  h.update([](auto& p) { p.overlay = {2, {"ISS-7", "docs:ISS-8"}, PlanExecutionState::Blocked}; });
  const auto chips = h.rt->find_all_class("exec-chip");
  // State, plan position and blockers give one chip each; there is no fourth because the issue has
  // no owner. The count is asserted since the loop below indexes the list.
  ASSERT_EQ(chips.size(), 3U);
  const std::string expected[] = {
      "Execution state: blocked. This reflects the plan workflow rather than the issue's saved status.",
      "Plan position #2. This is the issue's current spot in the actionable plan.",
      "Blocked by 2 unresolved dependencies: ISS-7, docs:ISS-8.",
  };
  for (std::size_t i = 0; i < 3; ++i) {
    // The chip is looked up again for each event, so that the event goes to a node of the current
    // tree and not to one found before an earlier event.
    h.rt->fire(*h.rt->find_all_class("exec-chip")[i], "mouseenter");
    EXPECT_EQ(h.hint.peek(), expected[i]);
    // Leaving always writes the sections' default, whatever was hovered before.
    h.rt->fire(*h.rt->find_all_class("exec-chip")[i], "mouseleave");
    EXPECT_EQ(h.hint.peek(), "\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close");
  }
  // One blocker takes the singular "dependency"; the loop above covered the plural.
  EXPECT_EQ(ms::blocked_hint({"ISS-7"}), "Blocked by 1 unresolved dependency: ISS-7.");
  // Landed is worded as "done" in the hint, in line with the "Done" chip.
  EXPECT_EQ(ms::execution_hint(PlanExecutionState::Landed),
            "Execution state: done. This reflects the plan workflow rather than the issue's saved status.");
}

TEST(IssueModalSections, LinksListOnlyWhatIsThereAndJumpWithTheReferenceAsListed) {
  struct Case {
    const char* name;
    std::vector<std::string> depends_on;
    std::vector<std::string> links;
    std::vector<std::string> backlinks;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {"none: no section", {}, {}, {}, {}},
      {"only mentions", {}, {"ISS-2"}, {}, {"Mentions"}},
      {"all three", {"ISS-1"}, {"ISS-2"}, {"ISS-3"}, {"Depends On", "Mentions", "Mentioned By"}},
      {"only backlinks", {}, {}, {"ISS-3"}, {"Mentioned By"}},
  };
  for (const Case& c : cases) {
    DisplayIssue d = display("ISS-9");
    d.issue.depends_on = c.depends_on;
    d.issue.links = c.links;
    Harness h(d);
    h.update([&](auto& p) { p.backlinks = c.backlinks; });
    // With all three lists empty the whole section is absent; a single filled list is enough to
    // bring it in, with only its own caption.
    EXPECT_EQ(h.rt->find_class("m-links") != nullptr, !c.captions.empty()) << c.name;
    std::vector<std::string> captions;
    if (const Node* links = h.rt->find_class("m-links")) {
      for (const Node* l : h.rt->find_all_class("m-link-label")) captions.push_back(l->inner_text());
      (void)links;
    }
    EXPECT_EQ(captions, c.captions) << c.name;
  }
  DisplayIssue d = display("ISS-9");
  // What matters is text before the colon. "docs:ISS-3" has some and gets the extra class and the
  // arrow; ":ISS-3" has an empty prefix and is treated like the plain "ISS-3".
  d.issue.links = {"docs:ISS-3", ":ISS-3", "ISS-3"};
  Harness h(d);
  const auto buttons = h.rt->find_all_class("m-link-item");
  ASSERT_EQ(buttons.size(), 3U);
  EXPECT_EQ(*buttons[0]->find_attr("class"), "m-link-item m-link-xp");
  EXPECT_EQ(*buttons[1]->find_attr("class"), "m-link-item");
  EXPECT_EQ(*buttons[2]->find_attr("class"), "m-link-item");
  EXPECT_EQ(buttons[0]->inner_text(), "\xe2\x86\x97 docs:ISS-3");
  for (int i = 0; i < 3; ++i) h.rt->fire(*h.rt->find_all_class("m-link-item")[static_cast<std::size_t>(i)], "click");
  // The arrow is display only: the jump receives the reference exactly as listed, even with its
  // leading colon.
  EXPECT_EQ(*h.calls, (std::vector<std::string>{"jump:docs:ISS-3", "jump::ISS-3", "jump:ISS-3"}));
}

TEST(IssueModalSections, DecisionsShowBadgeIdTitleAndTheFirstFilledLine) {
  const auto decision = [](std::string id, DecisionStatus status, std::string text) {
    Decision d;
    d.id = std::move(id);
    // Built from d.id because the parameter id was moved from two lines above and no longer has a
    // dependable value.
    d.title = "Title of " + d.id;
    d.status = status;
    d.decision = std::move(text);
    return d;
  };
  Harness h(display("ISS-1"));
  h.update([&](auto& p) {
    // The summary is the first line with something other than whitespace, trimmed at both ends.
    // Here the empty line and the line of blanks with a carriage return are skipped, and "  Use
    // md4c.  \r" becomes "Use md4c.".
    p.decisions = {decision("DEC-1", DecisionStatus::Accepted, "\n  \r\n  Use md4c.  \r\nMore"),
                   decision("DEC-2", DecisionStatus::Superseded, " \n\t\n"),
                   decision("DEC-3", DecisionStatus::Proposed, "One line")};
  });
  const auto items = h.rt->find_all_class("m-decision-item");
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(*items[0]->find_attr("class"), "m-decision-item");
  EXPECT_EQ(*items[1]->find_attr("class"), "m-decision-item m-decision-superseded");
  EXPECT_EQ(h.texts("m-decision-badge"), (std::vector<std::string>{"ACCEPTED", "SUPERSEDED", "PROPOSED"}));
  EXPECT_EQ(h.attr("m-decision-badge", "class"), "m-decision-badge m-decision-badge-accepted");
  // Two summaries for three decisions: the text of DEC-2 is whitespace only, so it gets no summary
  // element at all.
  EXPECT_EQ(h.texts("m-decision-summary"), (std::vector<std::string>{"Use md4c.", "One line"}));
  EXPECT_EQ(h.texts("m-decision-title")[2], "Title of DEC-3");
  EXPECT_EQ(h.text("m-link-label"), "Decision Context");
}

TEST(IssueModalSections, ReadModeAndEditModeAndWhatTheFieldsReport) {
  DisplayIssue d = display("ISS-1");
  d.issue.description = "# Plan\n\nDo *it*.";
  d.issue.resolution = "   ";
  Harness h(d);
  // A resolution of blanks is not empty: it is rendered.
  EXPECT_EQ(h.rt->find_class("m-read-resolution") != nullptr, true);
  EXPECT_EQ(h.text("m-read-empty"), "No labels");
  // The description passes through the Markdown conversion, so its heading and emphasis arrive as
  // elements.
  EXPECT_EQ(h.rt->html().find("<h1>Plan</h1><p>Do <em>it</em>.</p>") != std::string::npos, true);
  h.update([](auto& p) {
    // An empty resolution, unlike one of blanks, gets the placeholder. The labels are filled in
    // the same step, so exactly one placeholder is left to compare.
    p.issue.issue.resolution.clear();
    p.issue.issue.labels = {"ui", "bug"};
  });
  EXPECT_EQ(h.texts("m-read-empty"), (std::vector<std::string>{"No resolution recorded"}));
  ASSERT_NE(h.rt->find_class("m-read-labels"), nullptr);

  h.update([](auto& p) {
    p.editing = true;
    // Declined is a status the selector does not offer. The value still says DECLINED, but none of
    // the three options may be marked as selected.
    p.issue.issue.status = Status::Declined;
    p.issue.issue.resolution = "**Why:** saved";
  });
  EXPECT_EQ(h.texts("m-body-label"),
            (std::vector<std::string>{"Description", "Labels", "Resolution", "Update Status"}));
  const Node* sel = h.rt->find_class("sel");
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(*sel->find_attr("value"), "DECLINED");
  ASSERT_EQ(sel->children.size(), 3U);
  for (const Node& option : sel->children) EXPECT_EQ(option.find_attr("selected"), nullptr);
  EXPECT_EQ(sel->inner_text(), "ActiveBacklogDone");
  EXPECT_EQ(h.attr("res-input", "rows"), "4");
  EXPECT_EQ(h.attr("res-input", "placeholder"), "Log your solution...");
  // No resolution draft exists yet, so the area falls back to the issue's saved text.
  EXPECT_EQ(h.attr("res-input", "value"), "**Why:** saved");
  EXPECT_EQ(h.attr("modal-input", "placeholder"), "core, frontend, ux");

  // Every input keeps its draft and reports it; leaving a text field reports nothing more.
  olvet::ui::Event typed;
  typed.value = "ui, docs";
  h.rt->fire(*h.rt->find_class("modal-input"), "input", typed);
  EXPECT_EQ(h.props->labels_input.peek(), "ui, docs");
  typed.value = "**Why:** typed\n";
  h.rt->fire(*h.rt->find_class("res-input"), "input", typed);
  // The area shows the draft, with its trailing newline, although the issue in the props still
  // holds the saved text.
  EXPECT_EQ(h.attr("res-input", "value"), "**Why:** typed\n");
  EXPECT_EQ(*h.calls, (std::vector<std::string>{"labels:ISS-1:ui, docs", "resolution:ISS-1:**Why:** typed\n"}));
  h.calls->clear();
  typed.value = "ui, docs";
  // fire returns 0 here: no handler of the field answered the change event, so nothing can be
  // reported a second time.
  EXPECT_EQ(h.rt->fire(*h.rt->find_class("modal-input"), "change", typed), 0U);
  // The selector, in contrast, reports on change and passes the option's value.
  typed.value = "DONE";
  h.rt->fire(*h.rt->find_class("sel"), "change", typed);
  EXPECT_EQ(*h.calls, (std::vector<std::string>{"status:ISS-1:DONE"}));
  h.update([](auto& p) { p.issue.issue.status = Status::Backlog; });
  // Backlog is the second option, so the mark has to be on child 1.
  EXPECT_NE(h.rt->find_all_class("sel")[0]->children[1].find_attr("selected"), nullptr);
}

TEST(IssueModalSections, TheResolutionAreaShowsItsDraftUntilTheIssueMovesOn) {
  using D = ms::ResolutionDraft;
  struct Case {
    const char* name;
    D draft;
    std::string issue;
    std::string shown;
  };
  // A draft holds the typed text, the text last reported and the issue's text it is compared with.
  // Typed text that differs from the reported one wins. Once reported, it stays while the issue
  // holds either the old text ("a") or the reported one trimmed ("x" for " x\n"); any other text,
  // such as "y", came from elsewhere and replaces it.
  const Case cases[] = {
      {"no draft follows the issue", {std::nullopt, "a", "a"}, "b", "b"},
      {"an unreported draft wins", {"typed\n", "a", "a"}, "changed elsewhere", "typed\n"},
      {"reported, and the save stored it trimmed", {" x\n", " x\n", "a"}, "x", " x\n"},
      {"reported, and the save did not take", {"x\n", "x\n", "a"}, "a", "x\n"},
      {"reported, then changed elsewhere", {"x\n", "x\n", "a"}, "y", "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(ms::shown_resolution(c.draft, c.issue), c.shown) << c.name;
}

}  // namespace
