#include "src/model/cli/render.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "src/model/model_ids.hpp"

namespace olvet::model::cli::render {

namespace {

// The sort key of one kept issue, computed once; the sort then moves only indices.
struct Keyed {
  int status;
  std::string_view document;
  model_ids::IssueIdSortKey id;
  const model_types::Issue* issue;
};

}  // namespace

std::vector<const model_types::Issue*> sorted_issues(const std::vector<model_types::Issue>& issues,
                                                     const query::IssueQuery& query, bool by_document) {
  std::vector<Keyed> kept;
  kept.reserve(issues.size());
  for (const model_types::Issue& issue : issues) {
    if (!query.matches(issue)) continue;
    kept.push_back(Keyed{by_document ? 0 : static_cast<int>(issue.status),
                         by_document ? std::string_view(issue.source_file) : std::string_view(),
                         model_ids::issue_id_sort_key(issue.id), &issue});
  }
  std::vector<std::uint32_t> order(kept.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const Keyed& a = kept[x];
    const Keyed& b = kept[y];
    return std::tie(a.status, a.document, a.id) < std::tie(b.status, b.document, b.id);
  });
  std::vector<const model_types::Issue*> out;
  out.reserve(kept.size());
  for (std::uint32_t i : order) out.push_back(kept[i].issue);
  return out;
}

std::vector<HeatmapRow> heatmap_rows(const std::map<std::string, std::vector<std::string>>& heatmap) {
  std::vector<HeatmapRow> rows(heatmap.begin(), heatmap.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const HeatmapRow& a, const HeatmapRow& b) { return a.second.size() > b.second.size(); });
  return rows;
}

}  // namespace olvet::model::cli::render
