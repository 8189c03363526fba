#include "src/ui/app/utils.hpp"

#include <algorithm>
#include <map>

#include "base/src/unicode.hpp"

namespace olvet::ui::app::utils {

namespace {

// Count descending, then text ascending; stable.
template <class Row>
void sort_by_count(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
}

}  // namespace

void remove_toast(const Signal<std::vector<toast::Toast>>& toasts, std::uint64_t id) {
  const auto& list = toasts.peek();
  if (std::none_of(list.begin(), list.end(), [id](const toast::Toast& t) { return t.id == id; })) return;
  toasts.update(
      [id](std::vector<toast::Toast>& l) { std::erase_if(l, [id](const toast::Toast& t) { return t.id == id; }); });
}

void add_toast(const state::AppState& app, std::string message, bool is_error) {
  const std::uint64_t id = app.next_toast_id.peek();
  app.next_toast_id.set(id + 1);
  app.toasts.update([&](std::vector<toast::Toast>& list) {
    list.push_back(toast::Toast{std::move(message), id, is_error});
  });
  Runtime* runtime = owner_runtime(app.toasts);
  if (runtime == nullptr || !runtime->platform().executor.after) return;
  // The timer holds the list weakly: once the dashboard's state is gone it changes nothing.
  std::weak_ptr<detail::Cell<std::vector<toast::Toast>>> weak = app.toasts.cell;
  runtime->platform().executor.after(kToastLifetime, [weak, id] {
    Signal<std::vector<toast::Toast>> toasts;
    toasts.cell = weak.lock();
    if (toasts.cell) remove_toast(toasts, id);
  });
}

std::vector<std::pair<std::string, std::size_t>> collect_labels(const std::vector<model::model_types::Issue>& issues,
                                                                const std::set<std::string>& registry_keys) {
  std::map<std::string, std::size_t> index;  // key to its row
  std::vector<std::pair<std::string, std::size_t>> rows;
  for (const auto& issue : issues) {
    for (const std::string& label : issue.labels) {
      std::string key = base::unicode::ascii_lower(label);
      if (!registry_keys.empty() && registry_keys.count(key) == 0) continue;
      auto [it, fresh] = index.try_emplace(std::move(key), rows.size());
      if (fresh) rows.emplace_back(label, 0);
      ++rows[it->second].second;
    }
  }
  sort_by_count(rows);
  return rows;
}

std::string issue_category(std::string_view id) { return base::unicode::ascii_upper(id.substr(0, id.find('-'))); }

std::vector<std::string> collect_categories(const std::vector<model::model_types::Issue>& issues) {
  std::map<std::string, std::size_t> counts;
  for (const auto& issue : issues) {
    std::string category = issue_category(issue.id);
    if (!category.empty()) ++counts[std::move(category)];
  }
  std::vector<std::pair<std::string, std::size_t>> rows(counts.begin(), counts.end());
  sort_by_count(rows);
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (auto& row : rows) names.push_back(std::move(row.first));
  return names;
}

}  // namespace olvet::ui::app::utils
