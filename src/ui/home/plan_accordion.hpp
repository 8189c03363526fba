#pragma once
// Two parts of the "Plans & Issues" page. The plan accordion: one plan as a bar with its
// progress and counts that opens onto the plan's issue rows (the first eight, or all);
// a live plan's bar also picks the plan. The filter popover: a drop-down picker of one
// facet (id prefix or label) with its own search box, "All" and the counted options.
// Both keep only presentation state of their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/ui/home/issues.hpp"
#include "src/ui/home/roadmap.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::plan_accordion {

using ui::Callback;
using ui::Cx;
using ui::Node;

// Issues an accordion lists before "View all".
inline constexpr std::size_t kFirstIssues = 8;

// done / total × 100, halves away from zero, within 32 bits; 0 for no entries.
std::uint32_t done_percentage(std::uint64_t done, std::uint64_t total);
// retired × 100 / total rounded down (total 0 divides by 1).
std::uint64_t retired_percentage(std::uint64_t retired, std::uint64_t total);
// "{done}/{total} done", with " · {retired} retired" when some are; a completed plan
// drops the total.
std::string count_label(const roadmap::V3RoadmapPlanRow& row, bool completed);
// The rows of the ids that `rows` knows, in plan order: the first eight unless all are
// asked for. A search that matches thousands lists eight per plan too, so each key stays
// quick; "View all" lists the rest. They point into `rows`.
std::vector<const issue_projection::V3IssueRow*> visible_plan_issue_ids(const std::vector<std::string>& issue_ids,
                                                                        const issue_projection::IssueRows& rows,
                                                                        bool show_all);
// The caption of a status key: "Done", "Active", "Backlog", "Superseded" or "Declined",
// else the key itself; and its glyph, if any.
std::string_view status_caption(std::string_view status_key, bool superseded);
std::string_view status_glyph(std::string_view status_key);

struct PlanAccordionProps {
  roadmap::V3RoadmapPlanRow row;  // issue ids narrowed by the page's filter
  issue_projection::IssueRows rows;
  bool completed = false;
  bool filtering = false;
  // The roadmap's filter as one text: what a close while filtering and "View all" hold for.
  std::string filter_key;
  Callback<std::string> on_pick;  // a live plan's bar, with the plan id
  Callback<std::string> on_open;  // an issue row, with the issue id

  friend bool operator==(const PlanAccordionProps&, const PlanAccordionProps&) = default;
};

Node PlanAccordion(Cx& cx, const PlanAccordionProps& props);

// A list longer than `kWindowedFrom` rows scrolls in a box that holds only the rows near
// its scroll offset: rows of `kWindowRowHeight` pixels (the stylesheet gives them that
// height), `kWindowShown` of them in view, `kWindowMargin` more on each side.
inline constexpr std::size_t kWindowedFrom = 60;
inline constexpr std::size_t kWindowRowHeight = 34;
inline constexpr std::size_t kWindowShown = 16;
inline constexpr std::size_t kWindowMargin = 24;
struct WindowedRows {
  std::size_t first = 0;  // the rows drawn: [first, last)
  std::size_t last = 0;
  std::size_t above_px = 0;  // the space of the rows before and after them
  std::size_t below_px = 0;
  friend bool operator==(const WindowedRows&, const WindowedRows&) = default;
};
WindowedRows windowed_rows(std::size_t count, int scroll_top);

// Whether an option's value passes the picker's search: the search trimmed, both in full
// Unicode lower case.
bool option_matches(std::string_view search_text, std::string_view value);

struct FilterPopoverProps {
  std::string label;  // "ID prefix", "Label"
  std::vector<std::pair<std::string, std::uint64_t>> options;
  std::optional<std::string> selected;  // none: all
  Callback<std::optional<std::string>> on_select;

  friend bool operator==(const FilterPopoverProps&, const FilterPopoverProps&) = default;
};

Node FilterPopover(Cx& cx, const FilterPopoverProps& props);

}  // namespace olvet::ui::home::plan_accordion
