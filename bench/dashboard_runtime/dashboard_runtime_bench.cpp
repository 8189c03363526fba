// The dashboard runtime's per-render and per-reload work. The plan presentation plus one
// execution overlay per issue, for 1,000 and 10,000 local issues, a 1,000-entry plan and
// two linked projects of 1,000 issues each, against its floor: the dependency-safe order
// of the same issues and an id map of them. And the live reload of one changed issue in a
// store of 10,000 issues, against reading and decompressing that one record file and
// against the full reload.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "bench/common/realistic_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/home/feed.hpp"

namespace {

namespace ex = olvet::ui::execution;
namespace fs = std::filesystem;
namespace plan = olvet::model::plan;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

// Chains of 100, fan-in onto 50 hubs, some done, some with cross-project refs.
std::vector<Issue> issues_of(std::size_t n, const std::string& other) {
  std::vector<Issue> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Issue issue;
    issue.id = fmt::format("ISS-{}", i);
    issue.title = fmt::format("Issue {}", i);
    issue.status = i % 7 == 0 ? Status::Done : Status::Active;
    if (i % 100 != 0) issue.depends_on.push_back(fmt::format("ISS-{}", i - 1));
    issue.depends_on.push_back(fmt::format("ISS-{}", (i * 7919) % 50));
    if (i % 13 == 0) issue.depends_on.push_back(fmt::format("{}:ISS-{}", other, i % 1000));
    if (i % 3 == 0) issue.resolution = "written";
    issue.recorded_at = fmt::format("2026-01-{:02}T00:00:00Z", 1 + i % 28);
    out.push_back(std::move(issue));
  }
  return out;
}

struct Scene {
  std::vector<Issue> issues;
  std::vector<plan::PlanEntry> entries;
  std::vector<ex::ExecutionProject> projects;
};

const Scene& scene(std::size_t n) {
  static std::map<std::size_t, Scene> built;
  Scene& s = built[n];
  if (!s.issues.empty()) return s;
  s.issues = issues_of(n, "alpha");
  for (std::size_t i = 0; i < 1000; ++i) s.entries.push_back({"local", fmt::format("ISS-{}", (i * 7) % n)});
  for (const char* key : {"alpha", "beta"}) {
    ex::ExecutionProject p{key, key, issues_of(1000, "local"), fs::path("/linked") / key};
    s.projects.push_back(std::move(p));
  }
  return s;
}

const fs::path kRoot = "/work/projects/dashboard_bench";

void BM_Floor_DependencyOrderAndIdMap(benchmark::State& state) {
  const Scene& s = scene(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(plan::dependency_safe_plan_entries("local", s.issues));
    benchmark::DoNotOptimize(olvet::ui::home::feed::issues_by_id(s.issues));
  }
}

// The same floor over every issue the presentation reads: the local and the linked ones.
void BM_Floor_AllIssues(benchmark::State& state) {
  const Scene& s = scene(static_cast<std::size_t>(state.range(0)));
  std::vector<Issue> all = s.issues;
  for (const auto& p : s.projects) all.insert(all.end(), p.issues.begin(), p.issues.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(plan::dependency_safe_plan_entries("local", all));
    benchmark::DoNotOptimize(olvet::ui::home::feed::issues_by_id(all));
  }
}

// One context per render, as the dashboard root keeps it: the rows and every overlay.
void BM_PresentationAndOverlays(benchmark::State& state) {
  const Scene& s = scene(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const ex::ExecutionContext context(s.issues, s.projects, kRoot, s.entries);
    benchmark::DoNotOptimize(ex::build_plan_presentation(context));
    for (const Issue& issue : s.issues) {
      benchmark::DoNotOptimize(ex::resolve_issue_execution_overlay("local", s.issues, issue, context));
    }
  }
}

BENCHMARK(BM_Floor_DependencyOrderAndIdMap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_AllIssues)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentationAndOverlays)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int kStoreIssues = 10000;
const fs::path& store() { return bench_common::realistic_store_repo(kStoreIssues); }

fs::path one_record() {
  for (const auto& entry : fs::directory_iterator(store() / ".olvet" / "records" / "issues")) return entry.path();
  std::abort();
}

void BM_Floor_ReadOneRecord(benchmark::State& state) {
  const fs::path path = one_record();
  namespace shard = olvet::model::project_store::shard;
  for (auto _ : state) {
    auto packed = base::atomic_file::read_file(path);
    if (!packed || !shard::decompress(*packed, shard::max_record_bytes)) state.SkipWithError("read failed");
  }
}

void BM_ReloadOneChangedIssue(benchmark::State& state) {
  const std::string id = one_record().stem().string();
  for (auto _ : state) {
    auto r = olvet::ui::app::app_runtime::load_external_change(store(), {id}, false, false);
    if (!r.ok()) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_FullReload(benchmark::State& state) {
  for (auto _ : state) {
    auto r = olvet::ui::app::app_runtime::load_external_change(store(), {}, false, true);
    if (!r.ok()) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_Floor_ReadOneRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadOneChangedIssue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullReload)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
