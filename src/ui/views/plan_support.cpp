/*
 * Supplies the issue picker: the project's issues become picker items, a search narrows them, and
 * each match is drawn as a button that reports its project key and issue id. The search returns
 * pointers into the item list it was given, so that list must outlive the result and stay
 * unchanged meanwhile.
 */
#include "src/ui/views/plan_support.hpp"

#include "base/src/unicode.hpp"
#include "src/model/plan.hpp"

namespace olvet::ui::views::plan::plan_support {

using model::model_types::Issue;
using model::model_types::Status;

std::vector<PickerItem> build_all_issues(const std::vector<Issue>& issues) {
  std::vector<PickerItem> items;
  items.reserve(issues.size());
  for (const Issue& issue : issues) {
    // Done issues are never offered; the rest keep their input order.
    if (issue.status == Status::Done) continue;
    items.push_back(PickerItem{std::string(model::plan::kLocalKey), "Local", issue.id, issue.title});
  }
  return items;
}

// Only ASCII letters are folded, so "FIX" finds "fix-1", while other letters must match exactly.
std::vector<const PickerItem*> filtered_picker_items(const std::vector<PickerItem>& items, std::string_view search) {
  const std::string needle = base::unicode::ascii_lower(search);
  std::vector<const PickerItem*> out;
  for (const PickerItem& item : items) {
    // The limit counts matches, not items looked at: the first kPickerLimit matches in list order
    // are kept, without ranking.
    if (out.size() == kPickerLimit) break;
    const auto has = [&](const std::string& field) {
      return base::unicode::ascii_lower(field).find(needle) != std::string::npos;
    };
    // An empty search matches everything. Otherwise the whole text must occur within a single
    // field.
    if (needle.empty() || has(item.project_key) || has(item.project_label) || has(item.issue_id) || has(item.title)) {
      out.push_back(&item);
    }
  }
  return out;
}

ui::Node picker_item_node(const PickerItem& item, const ui::Callback<std::string, std::string>& on_pick) {
  ui::Node button = ui::h("button")
                        .cls("Plan-picker-item")
                        .on("click", [on_pick, key = item.project_key, id = item.issue_id](const ui::Event&) {
                          on_pick(key, id);
                        })
                        .child(ui::h("span").cls("Plan-proj-badge").text_child(item.project_label));
  // The key is shown only for items of other projects; local ones carry just the label.
  if (item.project_key != model::plan::kLocalKey) button.child(ui::h("span").cls("Plan-proj-key").text_child(item.project_key));
  return std::move(button)
      .child(ui::h("span").cls("Plan-issue-id").text_child(item.issue_id))
      .child(ui::h("span").cls("Plan-issue-title").text_child(item.title));
}

}  // namespace olvet::ui::views::plan::plan_support
