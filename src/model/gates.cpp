#include "src/model/gates.hpp"

#include <algorithm>
#include <string_view>

namespace olvet::model::gates {

namespace {

using model_types::Issue;

bool is_hotfix(const Issue& issue) {
  return std::find(issue.labels.begin(), issue.labels.end(), "hotfix") != issue.labels.end();
}

// When the issue was finished: its close time, else its recorded time, else nothing.
std::string_view finish_key(const Issue& issue) {
  if (issue.closed_at) return *issue.closed_at;
  if (issue.recorded_at) return *issue.recorded_at;
  return {};
}

constexpr std::size_t kWindow = 15;
constexpr std::size_t kFrequentHotfixes = 3;

}  // namespace

std::vector<HotfixNag> current_hotfix_nags(const std::vector<Issue>& issues) {
  std::vector<const Issue*> done;
  for (const auto& issue : issues) {
    if (issue.status == model_types::Status::Done) done.push_back(&issue);
  }
  // Newest first; among equal times the larger id first.
  std::stable_sort(done.begin(), done.end(), [](const Issue* a, const Issue* b) {
    const auto ka = finish_key(*a);
    const auto kb = finish_key(*b);
    if (ka != kb) return ka > kb;
    return a->id > b->id;
  });
  if (done.size() > kWindow) done.resize(kWindow);
  if (done.empty() || !is_hotfix(*done.front())) return {};

  std::vector<HotfixNag> nags;
  if (done.size() > 1 && is_hotfix(*done[1])) nags.push_back(HotfixNag::Consecutive);
  const auto hotfixes = std::count_if(done.begin(), done.end(), [](const Issue* i) { return is_hotfix(*i); });
  if (static_cast<std::size_t>(hotfixes) >= kFrequentHotfixes) nags.push_back(HotfixNag::Frequency);
  return nags;
}

}  // namespace olvet::model::gates
