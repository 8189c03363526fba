// Plan ordering over an in-memory project: N issues with 2N dependency refs (chains of
// 100 and fan-in onto 50 hubs) and a plan of N/2 entries, at 1,000 and 10,000 issues.
// The floor is building the id-to-issue map of the same issues, which every call needs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/model/cli/plan_ops.hpp"
#include "src/model/plan.hpp"

namespace {

namespace ops = olvet::model::cli::plan_ops;
namespace plan = olvet::model::plan;
using olvet::model::model_types::Issue;

// The issues, the plan over them and a resolver filled from the same issues under the project name
// "local". The entries use that name too, so they can be looked up in the resolver.
struct Project {
  std::vector<Issue> issues;
  std::vector<plan::PlanEntry> entries;
  ops::IssueResolver resolver;
};

// Builds each combination of size and flag once and shares it between benchmarks. References into
// a std::map stay valid when other keys are added, so a project handed out earlier survives the
// building of a larger one. Nothing is random, so each run measures the same graph.
const Project& project(std::size_t n, bool recorded) {
  static std::map<std::pair<std::size_t, bool>, Project> built;
  auto& p = built[{n, recorded}];
  if (!p.issues.empty()) return p;
  p.issues.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Issue issue;
    issue.id = fmt::format("ISS-{}", i);
    issue.title = fmt::format("Issue {}", i);
    issue.status = i % 7 == 0 ? olvet::model::model_types::Status::Done : olvet::model::model_types::Status::Active;
    // Every issue gets exactly two references. One that is not a multiple of 100 depends on its
    // predecessor and on a hub: issue 205 refers to ISS-204 and, as 205 * 7919 % 50 is 45, to
    // ISS-45.
    if (i % 100 != 0) issue.depends_on.push_back(fmt::format("ISS-{}", i - 1));
    issue.depends_on.push_back(fmt::format("ISS-{}", (i * 7919) % 50));
    // The first issue of each hundred has no predecessor link and points forward instead. Issue
    // 100 depends on ISS-101, which depends on ISS-100, so the graph contains cycles and the
    // ordering code has to cope with them.
    if (i % 100 == 0) issue.depends_on.push_back(fmt::format("ISS-{}", (i + 1) % n));
    if (i % 3 == 0) issue.resolution = "written";
    if (i % 11 == 0) issue.labels = {"important"};
    // The day runs from 01 to 28 and then starts again, which keeps every date valid. Issues 28
    // apart share a timestamp, so the recorded order contains many ties.
    if (recorded) issue.recorded_at = fmt::format("2026-01-{:02}T00:00:00Z", 1 + i % 28);
    p.issues.push_back(std::move(issue));
  }
  // For an even n this picks the odd ids: 1,000 issues give the 500 entries ISS-1, ISS-3 and so on
  // up to ISS-999.
  for (std::size_t i = 0; i < n / 2; ++i) p.entries.push_back({"local", fmt::format("ISS-{}", (i * 2 + 1) % n)});
  for (const auto& issue : p.issues) p.resolver.insert("local", issue);
  return p;
}

void BM_Floor_IssueMap(benchmark::State& state) {
  const auto& p = project(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(ops::issue_map_of(p.issues));
}

void BM_DependencySafeEntries(benchmark::State& state) {
  const auto& p = project(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(plan::dependency_safe_plan_entries("local", p.issues));
}

void BM_DerivedOrder_DependencyFirst(benchmark::State& state) {
  const auto& p = project(static_cast<std::size_t>(state.range(0)), false);
  const auto map = ops::issue_map_of(p.issues);
  for (auto _ : state) benchmark::DoNotOptimize(ops::derived_plan_order_with_issues(map, p.entries));
  // The order is computed once more after the timing loop, just to report its length.
  state.counters["entries"] = static_cast<double>(ops::derived_plan_order_with_issues(map, p.entries).size());
}

void BM_DerivedOrder_Recorded(benchmark::State& state) {
  const auto& p = project(static_cast<std::size_t>(state.range(0)), true);
  const auto map = ops::issue_map_of(p.issues);
  for (auto _ : state) benchmark::DoNotOptimize(ops::derived_plan_order_with_issues(map, p.entries));
}

void BM_ReadyFront(benchmark::State& state) {
  const auto& p = project(static_cast<std::size_t>(state.range(0)), false);
  // The map is made before the loop, so the timing leaves out its cost, which BM_Floor_IssueMap
  // measures separately.
  const auto map = p.resolver.local_issue_map();
  for (auto _ : state) benchmark::DoNotOptimize(ops::ready_front(p.entries, p.resolver, map));
}

void BM_SelectNext(benchmark::State& state) {
  const auto& p = project(static_cast<std::size_t>(state.range(0)), false);
  const auto map = p.resolver.local_issue_map();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ops::select_next_plan_item_with_resolver(p.entries, "Backlog", std::nullopt, p.resolver, map));
  }
}

BENCHMARK(BM_Floor_IssueMap)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DependencySafeEntries)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DerivedOrder_DependencyFirst)->Arg(1000)->Arg(10000)->Arg(30000);
BENCHMARK(BM_DerivedOrder_Recorded)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ReadyFront)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SelectNext)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
