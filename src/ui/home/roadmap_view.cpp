/*
 * Draws the plan page from one filter signal: each render narrows the live and completed plans by
 * it, works out whether anything is filtering, how many facets are set and a text key, and hands
 * the rows with these facts to the plan accordions. Control comes back through event handlers that
 * edit the filter or one of two open flags, which a later render reads. The filter dialog is built
 * last and only while it is open.
 */
#include "src/ui/home/roadmap_view.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/ui/home/plan_accordion.hpp"

namespace olvet::ui::home::roadmap_view {

namespace {

using roadmap::PlanFilterState;
using roadmap::V3RoadmapPlanRow;

// The caption is what the user reads and the value is what the filter stores; the two can differ,
// as with "Retired", which stores "declined".
struct Chip {
  std::string_view caption;
  std::string_view value;
};

// The empty value means no restriction. It equals the field's default, so "All" is lit until
// another chip is clicked, and clicking it removes the facet.
constexpr Chip kStatusChips[] = {
    {"All", ""}, {"Active", "active"}, {"Backlog", "backlog"}, {"Done", "done"}, {"Retired", "declined"},
};

// "None" stores the text "none", a facet like the others: unlike the empty value of "All", it
// counts in facet_count and makes the filter active.
constexpr Chip kTierChips[] = {
    {"All", ""},         {"Urgent", "urgent"},   {"Important", "important"}, {"Mid", "mid"},
    {"Later", "later"},  {"Shelved", "shelved"}, {"None", "none"},
};

Node span(std::string_view cls, std::string text) { return h("span").cls(cls).text_child(std::move(text)); }

// One chip row writing one text field of the filter.
template <std::size_t N>
Node chips(const Chip (&table)[N], const Signal<PlanFilterState>& filter, std::string PlanFilterState::*field) {
  Node row = h("div").cls("rmap-filter-chips");
  // The member pointer picks the text field that is compared here and written on a click. Prefix
  // and label are optional values of another type, so they cannot use this row and have pickers
  // instead.
  const std::string& current = filter.get().*field;
  for (const Chip& chip : table) {
    // The values within a table are distinct, so at most one chip is lit. A click overwrites the
    // field, which makes the chips of a row exclude each other. The handler keeps its own string
    // copy of the value.
    row.child(h("button")
                  .cls(current == chip.value ? "rmap-filter-chip on" : "rmap-filter-chip")
                  .text_child(std::string(chip.caption))
                  .on("click", [filter, field, value = std::string(chip.value)](const Event&) {
                    filter.update([&](PlanFilterState& f) { f.*field = value; });
                  }));
  }
  return row;
}

Node group(std::string label, Node body) {
  return h("div").cls("rmap-filter-group").child(span("rmap-filter-label", std::move(label))).child(std::move(body));
}

}  // namespace

// The query is judged after trimming, so typing only spaces does not switch the page to its
// filtered state. Prefix and label count by being present, whatever their text.
bool filters_active(const PlanFilterState& f) {
  return !base::unicode::trim_view(f.query).empty() || !f.status.empty() || !f.tier.empty() || f.prefix || f.label;
}

// Each set facet adds one: status "done" with tier "none" and no prefix or label gives 1 + 1 + 0 +
// 0 = 2.
std::size_t facet_count(const PlanFilterState& f) {
  return static_cast<std::size_t>(!f.status.empty()) + static_cast<std::size_t>(!f.tier.empty()) +
         static_cast<std::size_t>(f.prefix.has_value()) + static_cast<std::size_t>(f.label.has_value());
}

// The separators stay even when parts are empty: query "ab" with status "done" and nothing else
// gives "ab|done|||".
std::string filter_key(const PlanFilterState& f) {
  return fmt::format("{}|{}|{}|{}|{}", f.query, f.status, f.tier, f.prefix.value_or(""), f.label.value_or(""));
}

Node RoadmapView(Cx& cx, const RoadmapViewProps& p) {
  const Signal<PlanFilterState> filter = cx.state(PlanFilterState{});
  const Signal<bool> filters_open = cx.state(false);
  const Signal<bool> completed_open = cx.state(false);

  // This reference serves the current render only. The handlers below capture the signal instead,
  // so they change the filter as it stands when the event arrives.
  const PlanFilterState& f = filter.get();
  const bool dialog = filters_open.get();
  const std::vector<V3RoadmapPlanRow> live = roadmap::filter_plans(p.data.live, p.rows, f);
  const std::vector<V3RoadmapPlanRow> completed = roadmap::filter_plans(p.data.completed, p.rows, f);
  const bool active = filters_active(f);
  const std::size_t facets = facet_count(f);
  // A filter with completed matches forces the section open, so those matches are not hidden
  // behind a closed toggle. The user's own choice stays in completed_open and decides again once
  // the filter is cleared.
  const bool completed_shown = completed_open.get() || (active && !completed.empty());
  // Reaches the accordions as a property and not as part of their identity, so they can notice a
  // new filter without being replaced.
  const std::string key = filter_key(f);

  const auto accordion = [&](const V3RoadmapPlanRow& row, bool is_completed) {
    // Keyed by the plan alone: a change of the filter keeps what the user opened.
    return cx
        .component("PlanAccordion", row.id,
                   plan_accordion::PlanAccordionProps{row, p.rows, is_completed, active, key, p.on_pick, p.on_open},
                   &plan_accordion::PlanAccordion)
        .key(row.id);
  };

  // The button is lit by set facets or by the open dialog; search text alone does not light it,
  // since that is already visible in the box beside it.
  Node filter_button = h("button")
                           .cls(facets > 0 || dialog ? "rmap-filter-button on" : "rmap-filter-button")
                           .attr("title", "Filter the plan list")
                           .child(span("rmap-filter-glyph", "\xe2\x98\xb7"))
                           .text_child("Filters")
                           .on("click", [filters_open](const Event&) { filters_open.set(!filters_open.peek()); });
  if (facets > 0) filter_button.child(span("rmap-filter-count", std::to_string(facets)));
  Node head = h("header")
                  .cls("rmap-head")
                  .child(h("h1").text_child("Plans & Issues"))
                  .child(h("input")
                             .cls("rmap-search")
                             .attr("type", "search")
                             .attr("placeholder", "Search plan or issue id or title\xe2\x80\xa6")
                             .attr("value", f.query)
                             .on("input", [filter](const Event& e) {
                               // Stored exactly as typed, spaces included, because the same text
                               // is written back as the input's value on render.
                               filter.update([&](PlanFilterState& s) { s.query = e.value; });
                             }))
                  .child(std::move(filter_button));

  Node live_section = h("section").cls("rmap-section");
  // Also appears when there are no live plans at all, as only the narrowed list is checked.
  if (live.empty()) live_section.child(h("div").cls("rmap-empty").text_child("No live plans match."));
  for (const V3RoadmapPlanRow& row : live) live_section.child(accordion(row, false));

  // The number beside the title is the count of completed plans left after filtering, and it shows
  // while the section is closed too.
  Node completed_section =
      h("section")
          .cls("rmap-section rmap-completed")
          .child(h("button")
                     .cls(completed_shown ? "rmap-completed-toggle is-open" : "rmap-completed-toggle")
                     .attr("aria-expanded", completed_shown ? "true" : "false")
                     .child(span("rmap-chevron", completed_shown ? "\xe2\x8c\x84" : "\xe2\x80\xba"))
                     .child(h("span").text_child("Completed plans"))
                     .child(span("rmap-completed-count", std::to_string(completed.size())))
                     .on("click", [completed_open](const Event&) { completed_open.set(!completed_open.peek()); }));
  if (completed_shown) {
    if (completed.empty()) completed_section.child(h("div").cls("rmap-empty").text_child("No completed plans match."));
    for (const V3RoadmapPlanRow& row : completed) completed_section.child(accordion(row, true));
  }

  Node page = h("div").cls("rmap").child(std::move(head)).child(std::move(live_section)).child(
      std::move(completed_section));
  // With the dialog closed, the walk over all issue rows and the counting of options below are
  // skipped.
  if (!dialog) return page;

  // The pickers' options come from the unfiltered lists, so their counts hold while filtering.
  const auto in_plans = roadmap::issue_rows_in_plans(p.data.live, p.data.completed, p.rows);
  const auto close = [filters_open](const Event&) { filters_open.set(false); };
  // Each picker returns an optional value that replaces the facet as a whole, so an absent value
  // clears it.
  Node facets_row =
      h("div")
          .cls("rmap-filter-facets")
          .child(cx.component("FilterPopover", "prefix",
                              plan_accordion::FilterPopoverProps{
                                  "ID prefix", roadmap::prefix_options(in_plans), f.prefix,
                                  [filter](std::optional<std::string> v) {
                                    filter.update([&](PlanFilterState& s) { s.prefix = std::move(v); });
                                  }},
                              &plan_accordion::FilterPopover))
          .child(cx.component("FilterPopover", "label",
                              plan_accordion::FilterPopoverProps{
                                  "Label", roadmap::label_options(in_plans), f.label,
                                  [filter](std::optional<std::string> v) {
                                    filter.update([&](PlanFilterState& s) { s.label = std::move(v); });
                                  }},
                              &plan_accordion::FilterPopover));
  // The scrim is a sibling of the dialog, not its parent, so a click inside the dialog does not
  // bubble to it and close the dialog.
  page.child(h("div").cls("rmap-modal-scrim").on("click", close));
  // Choices take effect as they are made, so "Done" merely closes the dialog. "Clear all" resets
  // the search text along with the four facets and leaves the dialog open.
  page.child(h("div")
                 .cls("rmap-modal")
                 .child(h("div")
                            .cls("rmap-modal-head")
                            .child(span("rmap-modal-title", "Filters"))
                            .child(h("button")
                                       .cls("rmap-modal-x")
                                       .attr("title", "Close filters")
                                       .text_child("\xc3\x97")
                                       .on("click", close)))
                 .child(group("Status", chips(kStatusChips, filter, &PlanFilterState::status)))
                 .child(group("Tier", chips(kTierChips, filter, &PlanFilterState::tier)))
                 .child(group("Id prefix and label", std::move(facets_row)))
                 .child(h("div")
                            .cls("rmap-modal-foot")
                            .child(h("button")
                                       .cls("rmap-clear")
                                       .text_child("Clear all")
                                       .flag("disabled", !active)
                                       .on("click", [filter](const Event&) { filter.set(PlanFilterState{}); }))
                            .child(h("button").cls("rmap-modal-done").text_child("Done").on("click", close))));
  return page;
}

}  // namespace olvet::ui::home::roadmap_view
