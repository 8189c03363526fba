#pragma once
// The plan picker of the plan strip: the project's issues it offers (all but Done ones),
// filtered by the typed text, and one button per offered issue; and where a plan row
// stands in the visible plan.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::views::plan::plan_support {

inline constexpr std::size_t kPickerLimit = 40;

struct PickerItem {
  std::string project_key;
  std::string project_label;
  std::string issue_id;
  std::string title;

  friend bool operator==(const PickerItem&, const PickerItem&) = default;
};

// A row's entry index in the visible plan (none for a cross-project row) and the plan's
// number of entries.
struct PlanPosition {
  std::optional<std::size_t> index;
  std::size_t count = 0;

  bool first() const { return !index || *index == 0; }
  bool last() const { return !index || *index + 1 >= count; }

  friend bool operator==(const PlanPosition&, const PlanPosition&) = default;
};

// Every issue that is not Done, in order, as a local item.
std::vector<PickerItem> build_all_issues(const std::vector<model::model_types::Issue>& issues);
// The items in whose key, label, id or title the search text occurs, both sides lower-cased
// in ASCII only (the text is not trimmed); at most 40.
std::vector<const PickerItem*> filtered_picker_items(const std::vector<PickerItem>& items, std::string_view search);

// button.Plan-picker-item: the label, the key unless it is "local", the id and the title;
// a click gives the item's key and id.
ui::Node picker_item_node(const PickerItem& item, const ui::Callback<std::string, std::string>& on_pick);

}  // namespace olvet::ui::views::plan::plan_support
