#pragma once
// The label filter of the legacy top bar: the work filter (three status chips and one
// chip per issue category) and the topic filter (the first six label chips, a sort
// switch, star marks that pin topics, a multi-select mode and a paged overlay of every
// topic). The selection signals belong to the dashboard, which filters its issues with
// them; the sort mode, stars, expansion, column layout and overlay page are the
// component's own and start afresh with each instance. Names are compared ignoring ASCII
// case wherever a clicked chip meets a selection.

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::topbar_labels {

using model::model_types::Status;
// A label and the number of issues that carry it.
using Topic = std::pair<std::string, std::size_t>;

enum class SortMode { Frequency, Alphabetical, Starred };

inline constexpr std::size_t TOP_ROW_TOPICS = 6;
inline constexpr std::size_t TOPICS_PER_PAGE = 50;

struct StatusChip {
  std::string_view label;
  Status status;
};
// Declined has no chip.
inline constexpr std::array<StatusChip, 3> WORK_STATUS_CHIPS = {
    StatusChip{"Active", Status::Active}, StatusChip{"Backlog", Status::Backlog}, StatusChip{"Done", Status::Done}};

struct LabelFiltersProps {
  std::vector<std::string> categories;
  std::vector<Topic> topics;
  Signal<std::vector<std::string>> selected_categories;
  Signal<std::optional<Status>> status_filter;
  Signal<std::vector<std::string>> selected_labels;
  Signal<bool> multi_select;
  Signal<bool> topics_open;
  state::AppState app_state;
  std::size_t match_count = 0;

  // Lists by value, signals and the state record by identity: a changed signal value
  // reaches the component through its reads, not through this comparison.
  friend bool operator==(const LabelFiltersProps&, const LabelFiltersProps&) = default;
};

// The next label selection: with `multi`, the clicked label toggled in the list (every
// entry matching it removed, or the label appended as clicked); without, a click on a
// selected label clears the whole selection and any other click selects that one label.
std::vector<std::string> toggle_label_selection(const std::vector<std::string>& selection, std::string_view label,
                                                bool multi);
// The clicked category toggled in the list; categories have no single-choice mode.
std::vector<std::string> toggle_category_selection(const std::vector<std::string>& selection,
                                                   std::string_view category);
// "var(--blue)" and the other five hues by the family of the name's tone class, and
// "var(--ink3)" for any other class; the shade plays no part.
std::string_view topic_chip_color(std::string_view name);

// The topics in the order of the mode: starred first (Frequency keeps the given order
// otherwise, Alphabetical compares the unchanged names byte by byte), or only the starred
// ones (Starred). `starred` holds ASCII-lower-cased names.
std::vector<Topic> displayed_topics(const std::vector<Topic>& topics, SortMode mode,
                                    const std::set<std::string>& starred);

// The overlay's pages for the number of displayed topics: at least one page; the stored
// page clamped to the last (for display only, never written back).
struct Paging {
  std::size_t page_count = 1;
  std::size_t current_page = 0;
};
Paging overlay_paging(std::size_t displayed, std::size_t overlay_page);

// "No matches", "1 match", "{} matches".
std::string match_label(std::size_t count);

// The dashboard's selection signals and the component's own, with the operations the
// bar's handlers call; each writes signals and nothing else.
struct LabelFilterModel {
  Signal<std::vector<std::string>> selected_categories;
  Signal<std::optional<Status>> status_filter;
  Signal<std::vector<std::string>> selected_labels;
  Signal<bool> multi_select;
  Signal<bool> topics_open;
  Signal<SortMode> sort_mode;
  Signal<std::set<std::string>> starred;
  Signal<bool> work_expanded;
  Signal<bool> overlay_columns;
  Signal<std::size_t> overlay_page;

  bool is_label_selected(std::string_view name) const;
  bool is_category_selected(std::string_view name) const;
  bool is_starred(std::string_view name) const;
  bool any_filter_active() const;

  void choose_status(Status status) const;
  void choose_category(std::string_view category) const;
  void choose_topic(std::string_view topic) const;
  void toggle_star(std::string_view topic) const;
  void clear_starred() const;
  void set_sort_mode(SortMode mode) const;
  void toggle_multi_select() const;
  void clear_all_filters() const;
  // With the paging of the render that drew the pager.
  void previous_page(Paging shown) const;
  void next_page(Paging shown) const;
};

Node LabelFilters(Cx& cx, const LabelFiltersProps& props);

}  // namespace olvet::ui::app::topbar_labels
