#include "src/model/cli/render.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "src/model/model_ids.hpp"

namespace olvet::model::cli::render {

namespace {

// The sort key computed once per issue: comparisons then allocate nothing.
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
  for (const model_types::Issue& issue : issues) {
    if (!query.matches(issue)) continue;
    kept.push_back(Keyed{by_document ? 0 : static_cast<int>(issue.status),
                         by_document ? std::string_view(issue.source_file) : std::string_view(),
                         model_ids::issue_id_sort_key(issue.id), &issue});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.status, a.document, a.id) < std::tie(b.status, b.document, b.id);
  });
  std::vector<const model_types::Issue*> out;
  out.reserve(kept.size());
  for (const Keyed& k : kept) out.push_back(k.issue);
  return out;
}

std::vector<HeatmapRow> heatmap_rows(const std::map<std::string, std::vector<std::string>>& heatmap) {
  std::vector<HeatmapRow> rows(heatmap.begin(), heatmap.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const HeatmapRow& a, const HeatmapRow& b) { return a.second.size() > b.second.size(); });
  return rows;
}

}  // namespace olvet::model::cli::render
