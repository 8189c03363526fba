/*
 * Draws the label filter of the top bar and holds the rules by which its clicks change the
 * filters. LabelFilters gathers the caller's filter signals and its own sort, star, page and
 * layout state into one LabelFilterModel, orders the topics once and hands both to the builders of
 * the sections and the overlay. Their handlers capture copies of the model or of single signals,
 * so a click reaches the same shared state. Model methods read the old value, compute the new one,
 * partly with the plain toggle functions, and set it. Names of labels, categories and stars are
 * matched ignoring ASCII case.
 */
#include "src/ui/app/topbar_labels.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"
#include "src/ui/components.hpp"

namespace olvet::ui::app::topbar_labels {

namespace {

using base::unicode::ascii_iequals;
using base::unicode::ascii_lower;

constexpr std::string_view kSelectMultipleStyle =
    "background:none;border:none;cursor:pointer;font-family:var(--mono);font-size:10.5px;"
    "letter-spacing:var(--tracking-label);text-transform:uppercase;color:var(--ink3);";

bool contains_ignoring_case(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return ascii_iequals(e, name); });
}

// Drops each entry that matches, so duplicates differing only in case, such as "ui" and "UI", go
// together; the rest keep their order.
std::vector<std::string> without(const std::vector<std::string>& list, std::string_view name) {
  std::vector<std::string> out;
  for (const std::string& e : list) {
    if (!ascii_iequals(e, name)) out.push_back(e);
  }
  return out;
}

// The hint on enter, made when the pointer enters; the default hint on leave.
template <class MakeHint>
Node& hinted(Node& n, const Signal<std::string>& hint_text, MakeHint make) {
  return n.on("mouseenter", [hint_text, make](const Event&) { hint_text.set(std::string(make())); })
      .on("mouseleave", [hint_text](const Event&) { hint_text.set(std::string(state::kDefaultHint)); });
}

Node& fixed_hint(Node& n, const Signal<std::string>& hint_text, std::string_view hint) {
  // Keeps only a view of the text until the pointer enters, so the hint must outlive the node; the
  // callers pass string literals.
  return hinted(n, hint_text, [hint] { return hint; });
}

// The star mark of a chip: its click toggles the star and never reaches the chip.
Node star_mark(std::string_view class_text, const LabelFilterModel& m, const std::string& name) {
  return h("span")
      .cls(class_text)
      .stop("click")
      .on("click", [m, name](const Event&) { m.toggle_star(name); })
      .child(h("span").cls("topic-dot-inner"))
      .child(h("span").cls("topic-star-glyph").text_child("★"));
}

std::string chip_class(std::string_view base, const LabelFilterModel& m, std::string_view name) {
  // The selected and starred marks are independent, so a chip can carry both classes.
  std::string cls(base);
  if (m.is_label_selected(name)) cls += " active";
  if (m.is_starred(name)) cls += " pinned";
  return cls;
}

Node match_count_element(std::size_t count) {
  return h("span").cls("multi-select-count").text_child(match_label(count));
}

Node work_section(Cx& cx, const LabelFiltersProps& p, const LabelFilterModel& m) {
  const Signal<std::string>& hint = p.app_state.hint_text;
  const std::optional<Status>& status = m.status_filter.get();
  Node pills = h("div").attr("class", m.work_expanded.get() ? "pills cat-row expanded" : "pills cat-row");
  for (const StatusChip& chip : WORK_STATUS_CHIPS) {
    // An empty status filter equals no chip's status, so without a filter no status pill is
    // active.
    Node b = h("button")
                 .attr("class", status == chip.status ? "cat-pill active" : "cat-pill")
                 .text_child(base::unicode::ascii_upper(chip.label));
    // The text is chosen when the pointer enters, from the filter's value at that moment, so it
    // tells what a click would do then.
    hinted(b, hint, [m, chip] {
      return m.status_filter.peek() == chip.status ? std::string(chip.label) + " is active. Click to clear it."
                                                   : "Filter the issue list to " + std::string(chip.label) + " items.";
    });
    b.on("click", [m, s = chip.status](const Event&) { m.choose_status(s); });
    pills.child(std::move(b));
  }
  for (const std::string& category : p.categories) {
    Node b = h("button")
                 .attr("class", m.is_category_selected(category) ? "cat-pill active" : "cat-pill")
                 .text_child(base::unicode::to_upper(category));
    hinted(b, hint, [m, category] {
      return m.is_category_selected(category) ? "Category " + category + " is active. Click to clear it."
                                              : "Filter the issue list to category " + category + ".";
    });
    b.on("click", [m, category](const Event&) { m.choose_category(category); });
    pills.child(std::move(b));
  }
  const bool expanded = m.work_expanded.get();
  // The pills are in the page either way; the flag only changes the row's class and this button's
  // text.
  Node view_all = h("button").cls("view-all").text_child(expanded ? "Collapse ▴" : "View all ▾");
  view_all.on("click", [flag = m.work_expanded](const Event&) { flag.set(!flag.peek()); });
  // The count covers both kinds of pill: with three categories it is 3 plus the number of status
  // chips.
  return h("section")
      .cls("filter-group mod")
      .child(components::SectionTitle(
          cx, {"Filter by work", fragment(), std::to_string(p.categories.size() + WORK_STATUS_CHIPS.size()) + " tags"}))
      .child(h("div").cls("pills-wrap mod-head").child(std::move(pills)).child(std::move(view_all)));
}

Node sort_button(std::string_view text, std::string_view cls, std::string_view active_cls, SortMode mode,
                 const LabelFilterModel& m) {
  // The active class replaces the plain one instead of adding to it, so callers must pass the full
  // text for both, as in "star" and "star active".
  Node b = h("button").attr("class", std::string(m.sort_mode.get() == mode ? active_cls : cls));
  b.text_child(std::string(text)).on("click", [m, mode](const Event&) { m.set_sort_mode(mode); });
  return b;
}

Node clear_starred_button(std::string_view cls, std::string_view text, const LabelFilterModel& m) {
  Node b = h("button");
  if (!cls.empty()) b.cls(cls);
  return std::move(b)
      .attr("title", "Clear all starred labels")
      .text_child(std::string(text))
      .on("click", [m](const Event&) { m.clear_starred(); });
}

// Builds the short topic row from the front of the ordered list and puts the tabs and the
// multi-select button into the section title. A selected label is not moved forward, so one past
// the limit shows no chip here; starring it is what brings it to the front.
Node topic_section(Cx& cx, const LabelFiltersProps& p, const LabelFilterModel& m, const std::vector<Topic>& shown) {
  const Signal<std::string>& hint = p.app_state.hint_text;
  const bool multi = m.multi_select.get();
  Node tabs = h("div").cls("tabs");
  tabs.child(sort_button("FREQ", "", "active", SortMode::Frequency, m))
      .child(sort_button("A–Z", "", "active", SortMode::Alphabetical, m))
      .child(sort_button("★", "star", "star active", SortMode::Starred, m));
  if (!m.starred.get().empty()) tabs.child(clear_starred_button("", "CLR ★", m));
  Node select = h("button")
                    .attr("class", multi ? "tabs-btn active" : "tabs-btn")
                    .attr("style", std::string(kSelectMultipleStyle))
                    .text_child("Select multiple");
  hinted(select, hint, [m] {
    return m.multi_select.peek() ? "Multiple label selection is on. Click to return to single-label filtering."
                                 : "Allow selecting more than one label at a time.";
  });
  select.on("click", [m](const Event&) { m.toggle_multi_select(); });

  Node row = h("div").cls("topic-pills topics-row");
  for (std::size_t i = 0; i < shown.size() && i < TOP_ROW_TOPICS; ++i) {
    // Refers into the list made for this render, so the handlers below capture their own copy of
    // the name.
    const std::string& name = shown[i].first;
    const std::string_view colour = topic_chip_color(name);
    Node chip = h("button")
                    .attr("class", chip_class("topic-pill topic-chip", m, name))
                    .attr("style", "--swatch:" + std::string(colour) + ";--topic-tone:" + std::string(colour) + ";");
    hinted(chip, hint, [m, name] {
      return m.multi_select.peek() ? "Add or remove label " + name + " from the multi-label filter."
                                   : "Filter the issue list to label " + name + ".";
    });
    chip.on("click", [m, name](const Event&) { m.choose_topic(name); })
        .child(star_mark("swatch topic-star", m, name))
        .text_child(name);
    row.child(std::move(chip));
  }
  if (multi) row.child(match_count_element(p.match_count));
  // Status and category filters count too, so the button appears even when no label is selected,
  // and it clears all three kinds.
  if (m.any_filter_active()) {
    Node clear = h("button").cls("topic-overflow filter-clear-inline").text_child("Clear");
    fixed_hint(clear, hint, "Clear all active status, category, and label filters.").on("click", [m](const Event&) {
      m.clear_all_filters();
    });
    row.child(std::move(clear));
  }
  // The test also guards the subtraction, which is unsigned: with five topics past the limit the
  // text says "↓ 5 more", and with none past it the button is left out.
  if (shown.size() > TOP_ROW_TOPICS) {
    Node more = h("span")
                    .cls("topic-more topic-overflow")
                    .text_child("↓ " + std::to_string(shown.size() - TOP_ROW_TOPICS) + " more");
    fixed_hint(more, hint, "Expand to browse all topics.").on("click", [open = m.topics_open](const Event&) {
      open.set(true);
    });
    row.child(std::move(more));
  }
  Node extra = fragment();
  extra.child(std::move(tabs)).child(h("span").cls("right").child(std::move(select)));
  return h("section")
      .cls("filter-group mod")
      .child(components::SectionTitle(cx, {"Filter by topic", std::move(extra), std::nullopt}))
      .child(std::move(row));
}

// Builds the full topic browser: a backdrop that closes it on a click, and beside it the panel
// with sorting, pager, controls and one page of chips. The pages follow the topics shown in the
// current sort mode, while the number in the head counts all topics, so in starred mode the two
// can differ.
Node overlay(const LabelFiltersProps& p, const LabelFilterModel& m, const std::vector<Topic>& shown) {
  const Paging paging = overlay_paging(shown.size(), m.overlay_page.get());
  const bool multi = m.multi_select.get();
  Node sorts = h("div").cls("sort-pills");
  sorts.child(sort_button("Freq", "sort-pill", "sort-pill active", SortMode::Frequency, m))
      .child(sort_button("A–Z", "sort-pill", "sort-pill active", SortMode::Alphabetical, m))
      .child(sort_button("★", "sort-pill", "sort-pill active", SortMode::Starred, m));
  if (!m.starred.get().empty()) sorts.child(clear_starred_button("sort-pill", "Clear ★", m));
  sorts.child(h("button")
                  .attr("class", m.overlay_columns.get() ? "sort-pill active" : "sort-pill")
                  .attr("title", "Toggle column layout")
                  .text_child("⠇ Cols")
                  .on("click", [flag = m.overlay_columns](const Event&) { flag.set(!flag.peek()); }));
  Node head = h("div")
                  .cls("topics-overlay-head")
                  .child(h("span").cls("mod-label").text_child("Filter by Topic"))
                  .child(h("span").cls("topics-overlay-meta").text_child(std::to_string(p.topics.size()) + " topics"))
                  .child(std::move(sorts));
  // With a single page there is nothing to turn, so the pager is left out. The handlers capture
  // the paging drawn here and step from the page the user sees.
  if (paging.page_count >= 2) {
    head.child(
        h("div")
            .cls("topics-overlay-pager")
            .child(h("button")
                       .cls("topics-pg-btn")
                       .flag("disabled", paging.current_page == 0)
                       .text_child("‹")
                       .on("click", [m, paging](const Event&) { m.previous_page(paging); }))
            .child(h("span")
                       .cls("topics-pg-num")
                       .text_child(std::to_string(paging.current_page + 1) + " / " + std::to_string(paging.page_count)))
            .child(h("button")
                       .cls("topics-pg-btn")
                       .flag("disabled", paging.current_page + 1 >= paging.page_count)
                       .text_child("›")
                       .on("click", [m, paging](const Event&) { m.next_page(paging); })));
  }
  head.child(h("button")
                 .cls("topics-overlay-close")
                 .attr("title", "Close (Esc)")
                 .text_child("×")
                 .on("click", [open = m.topics_open](const Event&) { open.set(false); }));

  Node controls = h("div").cls("topics-overlay-controls");
  controls.child(h("button")
                     .attr("class", multi ? "select-mult active" : "select-mult")
                     .text_child("Select Multiple")
                     .on("click", [m](const Event&) { m.toggle_multi_select(); }));
  if (multi) controls.child(match_count_element(p.match_count));
  if (m.any_filter_active()) {
    controls.child(h("button")
                       .cls("topic-overflow filter-clear-inline")
                       .text_child("Clear filters")
                       .on("click", [m](const Event&) { m.clear_all_filters(); }));
  }
  Node grid = h("div").attr(
      "class", m.overlay_columns.get() ? "topics-overlay-grid topics-overlay-grid--cols" : "topics-overlay-grid");
  const std::size_t begin = paging.current_page * TOPICS_PER_PAGE;
  // The last page may be short. With P topics per page and P + 1 topics, page 1 runs from P to P +
  // 1 and holds one chip. An empty list gives 0 to 0 and an empty grid.
  const std::size_t end = std::min(begin + TOPICS_PER_PAGE, shown.size());
  for (std::size_t i = begin; i < end; ++i) {
    const std::string& name = shown[i].first;
    grid.child(h("button")
                   .attr("class", chip_class("topic-chip", m, name))
                   .attr("style", "--topic-tone:" + std::string(topic_chip_color(name)) + ";")
                   .on("click", [m, name](const Event&) { m.choose_topic(name); })
                   .child(star_mark("topic-star", m, name))
                   .child(h("span").cls("topic-chip-label").text_child(name)));
  }
  // The Escape handler needs the keyboard focus inside the panel, so the panel takes it on mount.
  // A div can take focus only with a tabindex, and -1 keeps it out of the tab order.
  Node panel = h("div")
                   .attr("id", "topics-overlay-panel")
                   .cls("topics-overlay-panel")
                   .attr("tabindex", "-1")
                   .focus_on_mount()
                   .stop("click")
                   .on("keydown",
                       [open = m.topics_open](const Event& e) {
                         if (e.key == "Escape") open.set(false);
                       })
                   .child(std::move(head))
                   .child(h("div").cls("topics-overlay-body").child(std::move(controls)).child(std::move(grid)));
  Node out = fragment();
  out.child(
      h("div").cls("topics-overlay-backdrop").on("click", [open = m.topics_open](const Event&) { open.set(false); }));
  out.child(std::move(panel));
  return out;
}

}  // namespace

// Computes the selection after a click on a label. With "ui" and "api" selected, clicking "UI"
// leaves "api" in multi mode and nothing in single mode; clicking "db" adds it at the end in multi
// mode and makes it the only label in single mode.
std::vector<std::string> toggle_label_selection(const std::vector<std::string>& selection, std::string_view label,
                                                bool multi) {
  const bool selected = contains_ignoring_case(selection, label);
  if (!multi) return selected ? std::vector<std::string>{} : std::vector<std::string>{std::string(label)};
  if (selected) return without(selection, label);
  std::vector<std::string> out = selection;
  out.emplace_back(label);
  return out;
}

// Categories have no single mode: each click adds or removes one, whatever the multi-select flag
// says, because that flag governs labels alone.
std::vector<std::string> toggle_category_selection(const std::vector<std::string>& selection,
                                                   std::string_view category) {
  if (contains_ignoring_case(selection, category)) return without(selection, category);
  std::vector<std::string> out = selection;
  out.emplace_back(category);
  return out;
}

// Picks the colour by the start of the label's tone class, so whatever follows the prefix does not
// matter. A tone outside the six listed gets the neutral ink. The result points at literals and
// stays valid.
std::string_view topic_chip_color(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kHues[] = {
      {"t-blue-", "var(--blue)"}, {"t-orange-", "var(--orange)"}, {"t-pink-", "var(--pink)"},
      {"t-teal-", "var(--teal)"}, {"t-yellow-", "var(--yellow)"}, {"t-purple-", "var(--purple)"}};
  const std::string_view tone = components::label_tone_class(name);
  for (const auto& [prefix, colour] : kHues) {
    if (tone.starts_with(prefix)) return colour;
  }
  return "var(--ink3)";
}

// Puts starred topics first, or keeps only those in starred mode. For b, a, c with c starred,
// frequency mode gives c, b, a, alphabetical mode c, a, b, and starred mode just c. The starred
// set must hold lower-case keys, since the lookup lowers only the topic's name.
std::vector<Topic> displayed_topics(const std::vector<Topic>& topics, SortMode mode,
                                    const std::set<std::string>& starred) {
  const auto is_starred = [&](const Topic& t) { return starred.count(ascii_lower(t.first)) != 0; };
  std::vector<Topic> out;
  if (mode == SortMode::Starred) {
    std::copy_if(topics.begin(), topics.end(), std::back_inserter(out), is_starred);
    return out;
  }
  // The starred test once per entry, not per comparison.
  std::vector<std::pair<bool, const Topic*>> keyed;
  keyed.reserve(topics.size());
  for (const Topic& t : topics) keyed.emplace_back(is_starred(t), &t);
  // In frequency mode two topics with equal stars compare as equal, and the stable sort then
  // leaves them in the caller's order; the counts are not read here, so the caller must pass the
  // topics already ordered. Names compare byte by byte, so "Z" comes before "a".
  std::stable_sort(keyed.begin(), keyed.end(), [mode](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first;
    return mode == SortMode::Alphabetical && a.second->first < b.second->first;
  });
  out.reserve(keyed.size());
  for (const auto& [s, t] : keyed) out.push_back(*t);
  return out;
}

Paging overlay_paging(std::size_t displayed, std::size_t overlay_page) {
  Paging p;
  // Rounds up: one topic more than a full page makes two pages. An empty list still has one page,
  // which keeps the subtraction below from wrapping around.
  p.page_count = std::max<std::size_t>(1, (displayed + TOPICS_PER_PAGE - 1) / TOPICS_PER_PAGE);
  // The stored page may lie past the end after the list has shrunk, for example when stars are
  // removed in starred mode. A stored page 4 with two pages becomes page 1, counted from zero.
  p.current_page = std::min(overlay_page, p.page_count - 1);
  return p;
}

std::string match_label(std::size_t count) {
  if (count == 0) return "No matches";
  if (count == 1) return "1 match";
  return std::to_string(count) + " matches";
}

bool LabelFilterModel::is_label_selected(std::string_view name) const {
  return contains_ignoring_case(selected_labels.get(), name);
}

bool LabelFilterModel::is_category_selected(std::string_view name) const {
  return contains_ignoring_case(selected_categories.get(), name);
}

bool LabelFilterModel::is_starred(std::string_view name) const { return starred.get().count(ascii_lower(name)) != 0; }

bool LabelFilterModel::any_filter_active() const {
  return !selected_categories.get().empty() || !selected_labels.get().empty() || status_filter.get().has_value();
}

// Choosing the active status again clears it. The selected labels are dropped in both cases, while
// the categories stay, so a status and categories can be active together.
void LabelFilterModel::choose_status(Status status) const {
  status_filter.set(status_filter.peek() == status ? std::nullopt : std::optional<Status>(status));
  selected_labels.set({});
}

// Drops the selected labels as choose_status does, and leaves the status alone.
void LabelFilterModel::choose_category(std::string_view category) const {
  selected_categories.set(toggle_category_selection(selected_categories.peek(), category));
  selected_labels.set({});
}

// Leaves status and categories as they are, so a label can be added on top of them; the reverse
// order loses the label, since choosing a status or category clears it.
void LabelFilterModel::choose_topic(std::string_view topic) const {
  selected_labels.set(toggle_label_selection(selected_labels.peek(), topic, multi_select.peek()));
}

void LabelFilterModel::toggle_star(std::string_view topic) const {
  starred.update([key = ascii_lower(topic)](std::set<std::string>& set) {
    // erase reports how many keys it removed, so one call both tests and removes; zero means the
    // topic was not starred and is added now. The key is lower case, as is_starred and
    // displayed_topics expect.
    if (set.erase(key) == 0) set.insert(key);
  });
}

void LabelFilterModel::clear_starred() const {
  starred.set({});
  // With no stars left, starred mode would show an empty list, so it falls back to frequency;
  // another sort mode is kept.
  if (sort_mode.peek() == SortMode::Starred) sort_mode.set(SortMode::Frequency);
  overlay_page.set(0);
}

void LabelFilterModel::set_sort_mode(SortMode mode) const {
  sort_mode.set(mode);
  // A new order puts other topics on each page, so the old page number has no meaning any more.
  overlay_page.set(0);
}

void LabelFilterModel::toggle_multi_select() const {
  if (multi_select.peek()) {
    multi_select.set(false);
    // Several labels may be selected by now, and single mode allows one at most, so all are
    // dropped. Turning multi mode on keeps the label already chosen.
    selected_labels.set({});
  } else {
    multi_select.set(true);
  }
}

// Resets exactly what any_filter_active tests. Stars, sort mode and the multi-select flag are
// kept.
void LabelFilterModel::clear_all_filters() const {
  status_filter.set(std::nullopt);
  selected_categories.set({});
  selected_labels.set({});
}

void LabelFilterModel::previous_page(Paging shown) const {
  // Steps from the page drawn, not from the stored number: with 5 stored but page 2 shown as the
  // last, this goes to 1 instead of to 4. On the first page nothing happens, which also keeps the
  // unsigned number from wrapping.
  if (shown.current_page > 0) overlay_page.set(shown.current_page - 1);
}

void LabelFilterModel::next_page(Paging shown) const {
  // Adding on the left avoids a subtraction; on the last page the stored number stays as it is.
  if (shown.current_page + 1 < shown.page_count) overlay_page.set(shown.current_page + 1);
}

Node LabelFilters(Cx& cx, const LabelFiltersProps& props) {
  // The first five are the caller's signals, shared with the dashboard; the last five are this
  // component's own state. They are matched by position, and the two flags in a row would swap
  // unnoticed.
  LabelFilterModel m{props.selected_categories,
                     props.status_filter,
                     props.selected_labels,
                     props.multi_select,
                     props.topics_open,
                     cx.state(SortMode::Frequency),
                     cx.state(std::set<std::string>{}),
                     cx.state(false),
                     cx.state(false),
                     cx.state<std::size_t>(0)};
  // Every opening of the overlay starts on the first page.
  cx.effect([open = m.topics_open, page = m.overlay_page] {
    // The page is peeked and not read with get, so that turning a page does not run the effect
    // again and throw the user back to the first one.
    if (open.get() && page.peek() != 0) page.set(0);
  });
  // Ordered once here, so the short row and the overlay agree on the order.
  const std::vector<Topic> shown = displayed_topics(props.topics, m.sort_mode.get(), m.starred.get());
  Node root = h("div").cls("label-filter-shell");
  // Without categories the whole work section is left out, its status pills included; the topic
  // section is drawn in any case.
  if (!props.categories.empty()) root.child(work_section(cx, props, m));
  root.child(topic_section(cx, props, m, shown));
  if (m.topics_open.get()) root.child(overlay(props, m, shown));
  return root;
}

}  // namespace olvet::ui::app::topbar_labels
