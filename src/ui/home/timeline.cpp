/*
 * Draws the full timeline: a search box, kind chips, a summary line and a list that grows a page
 * at a time. Each render filters the events by the chosen kind and query, counts what passed and
 * shows the first part of it. The filtered list holds pointers into the caller's events, so it is
 * rebuilt on each render and not kept in state. Changing the query or the kind also returns the
 * list to its first page.
 */
#include "src/ui/home/timeline.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/src/unicode.hpp"
#include "src/ui/kit/node.hpp"

namespace olvet::ui::home::timeline {

namespace {

// The order here is the order of the chips. A kind left out would have no chip, and its events
// would appear only under "all" or a search.
constexpr std::array<std::pair<V3FeedKind, std::string_view>, 7> kChips = {{
    {V3FeedKind::Start, "started"},
    {V3FeedKind::Land, "landed"},
    {V3FeedKind::Release, "releases"},
    {V3FeedKind::Split, "splits"},
    {V3FeedKind::File, "filed"},
    {V3FeedKind::Plan, "plans"},
    {V3FeedKind::Decision, "decisions"},
}};

}  // namespace

// The pointers refer to elements of events, so they are valid only while that vector lives
// unchanged. The input order is kept.
std::vector<const V3FeedEvent*> filter_timeline(const std::vector<V3FeedEvent>& events,
                                                std::optional<V3FeedKind> kind, std::string_view query) {
  // The query is trimmed and lowercased once, before the loop, so " ISS-1 " searches for "iss-1".
  // A query of blanks becomes empty and lets everything through.
  const std::string needle = base::unicode::to_lower(base::unicode::trim_view(query));
  std::vector<const V3FeedEvent*> out;
  for (const V3FeedEvent& event : events) {
    if (kind && event.kind != *kind) continue;
    // A match in either the id or the title is enough, and it applies on top of the kind filter.
    if (!needle.empty() && !base::unicode::lower_contains(event.id, needle) &&
        !base::unicode::lower_contains(event.title, needle)) {
      continue;
    }
    out.push_back(&event);
  }
  return out;
}

std::string counts_line(const std::vector<const V3FeedEvent*>& passed) {
  std::size_t landed = 0;
  std::size_t cleared = 0;
  for (const V3FeedEvent* event : passed) {
    if (event->kind == V3FeedKind::Land) ++landed;
    if (event->cleared) ++cleared;
  }
  std::string line = std::to_string(passed.size()) + " events";
  // Without landings the clearance part would have nothing to refer to, so the line ends after the
  // total.
  if (landed == 0) return line;
  line += " · " + std::to_string(landed) + " landed · ";
  // For 10 events with 4 landed and 4 cleared, the line reads "10 events · 4 landed · all
  // kestrune-cleared"; with 3 cleared it ends "3 kestrune-cleared".
  line += cleared == landed ? std::string("all kestrune-cleared") : std::to_string(cleared) + " kestrune-cleared";
  return line;
}

Node TimelineView(Cx& cx, const TimelineViewProps& props) {
  const Signal<std::optional<V3FeedKind>> kind_filter = cx.state<std::optional<V3FeedKind>>(std::nullopt);
  const Signal<std::string> query = cx.state<std::string>(std::string());
  // An upper limit, not a count of rows: it may exceed the number of events that passed.
  const Signal<std::uint64_t> visible = cx.state<std::uint64_t>(kPageSize);

  const std::optional<V3FeedKind> kind = kind_filter.get();
  const std::vector<const V3FeedEvent*> passed = filter_timeline(props.events, kind, query.get());

  Node head = h("div")
                  .cls("ftl-head")
                  .child(h("button").cls("ftl-back").text_child("← Home").on("click", [close = props.on_close](const Event&) {
                    close();
                  }))
                  .child(h("span").cls("lbl").text_child("Full timeline"))
                  .child(h("span").cls("grow"))
                  .child(h("input")
                             .cls("ftl-search")
                             .attr("type", "text")
                             .flag("autofocus", true)
                             .focus_on_mount()  // the page honours autofocus only once per document
                             .attr("placeholder", "Search id or title")
                             .attr("value", query.get())
                             .on("input", [query, visible](const Event& e) {
                               query.set(e.value);
                               visible.set(kPageSize);
                             }));

  // The helper itself captures by reference, but the click handler copies the signals and the
  // choice, because it runs after this function has returned.
  auto chip = [&](std::string_view text, bool on, std::optional<V3FeedKind> choice) {
    return h("span").cls(on ? "fchip on" : "fchip").text_child(std::string(text)).on("click", [kind_filter, visible, choice](const Event&) {
      kind_filter.set(choice);
      visible.set(kPageSize);
    });
  };
  Node filters = h("div").cls("feed-filters").child(chip("all", !kind, std::nullopt));
  // An empty kind equals no chip's kind, so with no filter only "all" is marked as on.
  for (const auto& [chip_kind, text] : kChips) filters.child(chip(text, kind == chip_kind, chip_kind));

  Node root = h("div")
                  .cls("fhome ftl")
                  .child(std::move(head))
                  .child(std::move(filters))
                  .child(h("div").cls("feed-honest").text_child(counts_line(passed)));
  // Must come before the next test: with no events at all the filtered list is empty too, and the
  // message would wrongly blame the filter.
  if (props.events.empty()) return std::move(root).child(h("div").cls("feed-empty").text_child("Nothing recorded yet."));
  if (passed.empty()) return std::move(root).child(h("div").cls("feed-empty").text_child("No events match this filter."));

  const std::uint64_t n = passed.size();
  // The minimum keeps the unsigned subtraction below from wrapping. With a page size of 50 and 130
  // events, 50 are shown and 80 remain; two clicks raise the limit to 150, 130 are shown, 0 remain
  // and the button goes away.
  const std::uint64_t shown = std::min(n, visible.get());
  const std::uint64_t remaining = n - shown;
  Node list = h("div").cls("feed");
  for (std::uint64_t i = 0; i < shown; ++i) {
    // Identifies a row by its event and not by its position, so a row keeps its identity when
    // filtering moves it.
    const std::string key = feed::row_key(*passed[i]);
    list.child(cx.component("FeedRow", key, feed::FeedRowProps{*passed[i], props.on_open, std::nullopt}, &feed::FeedRow)
                   .key(key));
  }
  root.child(std::move(list));
  if (remaining > 0) {
    root.child(h("div")
                   .cls("ftl-more")
                   .child(h("button")
                              .cls("ftl-more-btn")
                              .text_child("Show " + std::to_string(std::min(remaining, kPageSize)) + " more")
                              .on("click", [visible](const Event&) { visible.set(visible.peek() + kPageSize); }))
                   .child(h("span").cls("ftl-more-meta").text_child(std::to_string(remaining) + " older")));
  }
  return root;
}

}  // namespace olvet::ui::home::timeline
