// The issue list over 10,000 realistic issues: no criteria, a text filter, a label filter
// and the document order. The floor is the least any such call must do: one pass that
// ASCII-folds the text filter's candidate fields and searches them for the same needle,
// plus a stable sort of the 10,000 pointers by the same key (computed beforehand).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "src/model/cli/render.hpp"
#include "src/model/model_ids.hpp"

namespace {

namespace render = olvet::model::cli::render;
namespace model_ids = olvet::model::model_ids;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

constexpr std::size_t kIssues = 10'000;
// In the description of one issue in ten; the others are scanned field by field to the end.
constexpr const char* kNeedle = "Flaky Watcher";

const std::vector<Issue>& issues() {
  static const std::vector<Issue> built = [] {
    constexpr const char* kLabels[] = {"ui", "store", "bug", "git", "plan", "agent-surface"};
    constexpr Status kStatuses[] = {Status::Active, Status::Backlog, Status::Backlog, Status::Done, Status::Declined};
    std::vector<Issue> out;
    out.reserve(kIssues);
    for (std::size_t i = 0; i < kIssues; ++i) {
      Issue issue;
      // Shuffled numbers and two categories, so the sort has work to do.
      const std::size_t n = (i * 7919) % kIssues + 1;
      issue.id = fmt::format("{}-{}", i % 4 == 0 ? "FIX" : "ISS", n);
      issue.title = fmt::format("Dashboard drops the label filter after reload #{}", n);
      issue.status = kStatuses[i % 5];
      issue.description = fmt::format(
          "## Problem\n\nAfter a reload the label filter of the dashboard is reset, so the list shows every issue "
          "again. Seen on build {}.\n\n## Steps\n\n1. Open the dashboard and pick the label `ui`.\n2. Edit any "
          "issue in another terminal with `olvet edit ISS-{}`.\n3. The view reloads and the filter is gone.\n\n"
          "## Expected\n\nThe filter stays as it was, and the \"selected\" state survives the reload.{}\n",
          i, n, i % 10 == 0 ? " A flaky watcher fires twice." : "");
      issue.resolution = i % 5 == 3 ? "What changed: the filter is kept in the store." : "";
      issue.files = {fmt::format("src/ui/views/filters_{}.cpp", i % 40), "src/ui/home/inspector.cpp",
                     fmt::format("tests/src/ui/filters_{}_test.cpp", i % 40)};
      issue.labels = {kLabels[i % 6], kLabels[(i + 1) % 6], kLabels[(i + 3) % 6]};
      issue.source_file = fmt::format("docs/issues/area-{}.md", i % 7);
      issue.recorded_at = "2026-01-02T03:04:05Z";
      out.push_back(std::move(issue));
    }
    return out;
  }();
  return built;
}

void run(benchmark::State& state, const IssueQuery& query, bool by_document) {
  const auto& all = issues();
  std::size_t selected = 0;
  for (auto _ : state) {
    auto sorted = render::sorted_issues(all, query, by_document);
    selected = sorted.size();
    benchmark::DoNotOptimize(sorted.data());
  }
  state.counters["selected"] = static_cast<double>(selected);
}

void BM_Floor_FoldSearchAndSort(benchmark::State& state) {
  const auto& all = issues();
  using Key = std::tuple<int, model_ids::IssueIdSortKey>;
  std::vector<Key> keys;
  for (const Issue& issue : all) keys.emplace_back(static_cast<int>(issue.status), model_ids::issue_id_sort_key(issue.id));
  auto fold = [](std::string& out, std::string_view text) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  };
  std::string needle;
  fold(needle, kNeedle);
  std::string hay;
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const Issue& issue : all) {
      auto holds = [&](std::string_view field) {
        fold(hay, field);
        return hay.find(needle) != std::string::npos;
      };
      bool hit = holds(issue.id) || holds(issue.title) || holds(issue.description) || holds(issue.resolution) ||
                 holds(issue.retire_reason) || (issue.superseded_by && holds(*issue.superseded_by));
      for (const auto& f : issue.files) hit = hit || holds(f);
      for (const auto& l : issue.labels) hit = hit || holds(l);
      hits += hit ? 1 : 0;
    }
    std::vector<const Issue*> pointers;
    pointers.reserve(all.size());
    for (const Issue& issue : all) pointers.push_back(&issue);
    std::stable_sort(pointers.begin(), pointers.end(), [&](const Issue* a, const Issue* b) {
      return keys[static_cast<std::size_t>(a - all.data())] < keys[static_cast<std::size_t>(b - all.data())];
    });
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(pointers.data());
  }
}

void BM_SortedIssues_NoCriteria(benchmark::State& state) { run(state, {}, false); }

void BM_SortedIssues_TextFilter(benchmark::State& state) {
  IssueQuery q;
  q.filter = kNeedle;
  run(state, q, false);
}

void BM_SortedIssues_LabelFilter(benchmark::State& state) {
  IssueQuery q;
  q.label = {"UI"};
  run(state, q, false);
}

void BM_SortedIssues_Document(benchmark::State& state) { run(state, {}, true); }

BENCHMARK(BM_Floor_FoldSearchAndSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_NoCriteria)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_TextFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_LabelFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_Document)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
