/*
 * Turns plan rows and issue rows into the node trees of a collapsible plan bar and a searchable
 * option picker. PlanAccordion works out from its signals and the page's filter whether it is
 * open, then looks up the issue rows, cuts a long list down to a window around the scroll offset
 * and has issue_row draw them. Clicks and scrolling set signals or call the page's callbacks.
 * FilterPopover keeps its own open flag and search text and narrows its options through
 * option_matches. The other functions are plain calculations that hold no state.
 */
#include "src/ui/home/plan_accordion.hpp"

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace olvet::ui::home::plan_accordion {

namespace {

using issue_projection::IssueRows;
using issue_projection::V3IssueRow;

Node span(std::string_view cls, std::string text) { return h("span").cls(cls).text_child(std::move(text)); }

// The click handler holds its own copies of the id and the callback, so it does not lean on `row`
// once the node is built. The status key doubles as a class name on the dot and on the status
// text.
Node issue_row(const V3IssueRow& row, const Callback<std::string>& on_open) {
  const std::string_view key = row.status_key;
  Node status = h("span").cls(fmt::format("rmap-issue-status {}", key)).text_child(
      std::string(status_caption(key, row.superseded_by.has_value())));
  if (const std::string_view glyph = status_glyph(key); !glyph.empty()) {
    status.child(span("rmap-issue-glyph", std::string(glyph)));
  }
  return h("button")
      .cls("rmap-issue")
      .attr("title", fmt::format("Open {}", row.id))
      .on("click", [on_open, id = row.id](const Event&) { on_open(id); })
      .child(h("span").cls(fmt::format("sdot {}", key)))
      .child(span("rmap-issue-id", row.id))
      .child(span(key == "declined" ? "rmap-issue-title retired" : "rmap-issue-title", row.title))
      .child(std::move(status));
}

}  // namespace

// The three heights (above, drawn rows, below) add up to count × 34, so the scroll height stays
// the same wherever the window lies. With 100 rows at offset 1700, top is row 50, rows [26, 90)
// are drawn, 884 px lie above and 340 px below.
WindowedRows windowed_rows(std::size_t count, int scroll_top) {
  const std::size_t top = static_cast<std::size_t>(std::max(0, scroll_top)) / kWindowRowHeight;
  WindowedRows w;
  // The comparison comes before the subtraction because these are unsigned: near the top, `top -
  // kWindowMargin` would wrap to a huge number. The cap at `count` keeps first <= last for an
  // offset past the end, which gives an empty range.
  w.first = std::min(count, top > kWindowMargin ? top - kWindowMargin : 0);
  w.last = std::min(count, top + kWindowShown + kWindowMargin);
  w.above_px = w.first * kWindowRowHeight;
  w.below_px = (count - w.last) * kWindowRowHeight;
  return w;
}

std::uint32_t done_percentage(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  const double percent = std::round(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  // Converting a double that does not fit the target integer is undefined, so the value is clamped
  // first. Nothing caps it at 100: a `done` above `total` gives more than 100.
  return static_cast<std::uint32_t>(std::clamp(percent, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Rounding down here while done_percentage rounds to nearest keeps the two bar parts within 100
// together, as long as done + retired <= total: 1 done and 7 retired of 8 give 13 and 87.
std::uint64_t retired_percentage(std::uint64_t retired, std::uint64_t total) {
  return retired * 100 / (total == 0 ? 1 : total);
}

// The total goes only when a completed plan has retired entries: 5 done and 2 retired of 7 read "5
// done · 2 retired", or "5/7 done · 2 retired" while live. A completed plan with none retired
// still reads "7/7 done".
std::string count_label(const roadmap::V3RoadmapPlanRow& row, bool completed) {
  if (row.retired > 0 && completed) return fmt::format("{} done \xc2\xb7 {} retired", row.done, row.retired);
  if (row.retired > 0) return fmt::format("{}/{} done \xc2\xb7 {} retired", row.done, row.total, row.retired);
  return fmt::format("{}/{} done", row.done, row.total);
}

std::vector<const V3IssueRow*> visible_plan_issue_ids(const std::vector<std::string>& issue_ids, const IssueRows& rows,
                                                      bool show_all) {
  std::vector<const V3IssueRow*> out;
  for (const std::string& id : issue_ids) {
    // The limit counts rows found, not ids tried, so unknown ids do not use up any of the eight
    // places.
    if (!show_all && out.size() == kFirstIssues) break;
    if (const V3IssueRow* row = rows.get(id)) out.push_back(row);
  }
  return out;
}

// `superseded` matters for "declined" alone. An unknown key comes back as a view of the caller's
// own text, so the result must not outlive that text.
std::string_view status_caption(std::string_view status_key, bool superseded) {
  if (status_key == "done") return "Done";
  if (status_key == "active") return "Active";
  if (status_key == "backlog") return "Backlog";
  if (status_key == "declined") return superseded ? "Superseded" : "Declined";
  return status_key;
}

// An empty view means no glyph, and issue_row then adds no glyph element.
std::string_view status_glyph(std::string_view status_key) {
  if (status_key == "done") return "\xe2\x9c\x93";
  if (status_key == "active") return "\xe2\x97\x8b";
  return {};
}

Node PlanAccordion(Cx& cx, const PlanAccordionProps& p) {
  // The plan the user opened stays open across every change of the filter (clearing a
  // search included); a close while filtering and "View all" hold only for the filter
  // they were given under, so each is kept with that filter's key.
  const Signal<bool> expanded = cx.state(false);
  const Signal<std::optional<std::string>> collapsed_while_filtering = cx.state<std::optional<std::string>>(std::nullopt);
  const Signal<std::optional<std::string>> shown_all = cx.state<std::optional<std::string>>(std::nullopt);

  const Signal<int> scroll_top = cx.state(0);

  const roadmap::V3RoadmapPlanRow& row = p.row;
  // An empty optional equals no key, not even an empty one. A key stored under an earlier filter
  // no longer matches, so that close lapses by itself without being reset.
  const bool collapsed = collapsed_while_filtering.get() == p.filter_key;
  // While filtering, plans open by themselves unless closed under this very filter; a plan the
  // user expanded is open either way.
  const bool open = expanded.get() || (p.filtering && !collapsed);
  const bool completed = p.completed;

  Node bar_track = h("span").cls("rmap-bar").child(
      h("span").cls("rmap-bar-fill").attr("style", fmt::format("width:{}%;", done_percentage(row.done, row.total))));
  if (row.retired > 0) {
    bar_track.child(h("span").cls("rmap-bar-retired").attr(
        "style", fmt::format("width:{}%;", retired_percentage(row.retired, row.total))));
  }
  Node bar = h("button")
                 .cls(open ? "rmap-up is-expanded" : completed ? "rmap-up is-completed" : "rmap-up")
                 .attr("title", open ? "Collapse plan issues" : "Expand plan issues")
                 .attr("aria-expanded", open ? "true" : "false")
                 .on("click",
                     [open, completed, id = row.id, on_pick = p.on_pick, expanded, collapsed_while_filtering,
                      shown_all, key = p.filter_key](const Event&) {
                       // A live plan is picked on every click of its bar, whether the click opens
                       // or closes it.
                       if (!completed) on_pick(id);
                       if (open) {
                         // Both signals must change on a close: clearing `expanded` alone would
                         // leave the plan open while a filter is on. Dropping `shown_all` makes
                         // the next opening start from the first eight rows.
                         shown_all.set(std::nullopt);
                         expanded.set(false);
                         collapsed_while_filtering.set(key);
                       } else {
                         expanded.set(true);
                         collapsed_while_filtering.set(std::nullopt);
                       }
                     })
                 .child(h("span").cls(completed ? "rmap-up-dot is-done" : "rmap-up-dot"))
                 .child(span("rmap-chevron", open ? "\xe2\x8c\x84" : "\xe2\x80\xba"))
                 .child(span("rmap-up-name", row.name))
                 .child(std::move(bar_track))
                 .child(span("rmap-up-count", count_label(row, completed)))
                 .child(span(completed ? "rmap-up-caret is-done" : "rmap-up-caret",
                             completed ? "\xe2\x9c\x93" : open ? "\xe2\x8c\x83" : "\xe2\x80\xba"));

  Node wrap = h("div").cls(open ? "rmap-up-wrap is-expanded" : "rmap-up-wrap").child(std::move(bar));
  // A closed plan ends here, before any issue row is looked up or built.
  if (!open) return wrap;

  const bool all = shown_all.get() == p.filter_key;
  const std::vector<const V3IssueRow*> visible = visible_plan_issue_ids(row.issue_ids, p.rows, all);
  Node issues = h("div").cls("rmap-issues");
  if (visible.empty()) issues.child(h("div").cls("rmap-issues-empty").text_child("No local issues in this plan."));
  // More than eight rows can be here only after "View all", so the window serves that case: 60
  // rows are drawn in full, 61 go through the window.
  if (visible.size() <= kWindowedFrom) {
    for (const V3IssueRow* issue : visible) issues.child(issue_row(*issue, p.on_open));
  } else {
    // A long list scrolls in a box of its own and holds only the rows near what it shows:
    // the rest are space of their height, drawn when scrolled to.
    const WindowedRows w = windowed_rows(visible.size(), scroll_top.get());
    Node box = h("div").cls("rmap-issues-window").on("scroll", [scroll_top](const Event& e) {
      // Text without a leading number parses as 0 and a fraction is cut off, so "340.5" gives 340.
      // Clamping in long long before the cast keeps the offset within int.
      const long long at = std::strtoll(e.value.c_str(), nullptr, 10);
      const int px = static_cast<int>(std::clamp<long long>(at, 0, std::numeric_limits<int>::max()));
      // Events that repeat the stored offset leave the signal alone.
      if (px != scroll_top.peek()) scroll_top.set(px);
    });
    box.child(h("div").key("above").cls("rmap-issues-space").attr("style", fmt::format("height:{}px;", w.above_px)));
    // Rows are keyed by issue id rather than by position, so a row keeps its key while the window
    // moves over it.
    for (std::size_t i = w.first; i < w.last; ++i) box.child(issue_row(*visible[i], p.on_open).key(visible[i]->id));
    box.child(h("div").key("below").cls("rmap-issues-space").attr("style", fmt::format("height:{}px;", w.below_px)));
    issues.child(std::move(box));
  }
  // `visible` may be cut at eight, so the known ids are counted afresh. Of 12 ids with 3 unknown,
  // the button says "View all 9 issues"; with eight or fewer known there is no button.
  const std::size_t known = static_cast<std::size_t>(std::count_if(
      row.issue_ids.begin(), row.issue_ids.end(), [&](const std::string& id) { return p.rows.get(id) != nullptr; }));
  if (known > kFirstIssues) {
    issues.child(h("button")
                     .cls("rmap-view-all")
                     .text_child(all ? fmt::format("Show first {} issues", kFirstIssues)
                                     : fmt::format("View all {} issues", known))
                     .on("click", [shown_all, all, key = p.filter_key](const Event&) {
                       // Storing the filter's key instead of a flag makes "View all" lapse as soon
                       // as the filter changes.
                       shown_all.set(all ? std::nullopt : std::optional<std::string>(key));
                     }));
  }
  wrap.child(std::move(issues));
  return wrap;
}

// Only the ends of the search are trimmed; blanks inside it must match. A blank search lets every
// option through.
bool option_matches(std::string_view search_text, std::string_view value) {
  const std::string needle = base::unicode::to_lower(base::unicode::trim_view(search_text));
  return needle.empty() || base::unicode::lower_contains(value, needle);
}

Node FilterPopover(Cx& cx, const FilterPopoverProps& p) {
  const Signal<bool> open = cx.state(false);
  const Signal<std::string> search_text = cx.state(std::string());

  const bool is_open = open.get();
  Node button = h("button")
                    .cls(p.selected ? "rmap-facet-button on" : "rmap-facet-button")
                    .text_child(p.selected ? *p.selected : p.label)
                    .child(h("span").text_child(is_open ? "\xe2\x96\xb4" : "\xe2\x96\xbe"))
                    .on("click", [open](const Event&) { open.set(!open.peek()); });
  Node facet = h("div").cls(is_open ? "rmap-facet is-open" : "rmap-facet").child(std::move(button));
  // The search text is not cleared on closing, so opening the picker again shows the same search.
  if (!is_open) return facet;

  const std::string& search = search_text.get();
  Node list = h("div").cls("rmap-facet-list");
  list.child(h("input")
                 .attr("type", "search")
                 .attr("placeholder", fmt::format("Find {}\xe2\x80\xa6", base::unicode::ascii_lower(p.label)))
                 .attr("value", search)
                 .on("input", [search_text](const Event& e) { search_text.set(e.value); }));
  // "All" stands outside the search loop, so it stays reachable even when no option matches. It
  // reports an empty optional, which is the unselected state.
  list.child(h("button")
                 .cls(p.selected ? "rmap-facet-option" : "rmap-facet-option on")
                 .child(h("span").text_child("All"))
                 .on("click", [open, on_select = p.on_select](const Event&) {
                   on_select(std::nullopt);
                   open.set(false);
                 }));
  for (const auto& [value, count] : p.options) {
    if (!option_matches(search, value)) continue;
    list.child(h("button")
                   .cls(p.selected && *p.selected == value ? "rmap-facet-option on" : "rmap-facet-option")
                   .child(h("span").text_child(value))
                   .child(h("span").text_child(std::to_string(count)))
                   .on("click", [open, on_select = p.on_select, value = value](const Event&) {
                     // The choice is reported before the list closes. Picking the option already
                     // selected reports it again; it does not clear the choice.
                     on_select(value);
                     open.set(false);
                   }));
  }
  facet.child(std::move(list));
  return facet;
}

}  // namespace olvet::ui::home::plan_accordion
