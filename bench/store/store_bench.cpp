// Loading a store of 10,000 realistic issues against its floor, reading and
// decompressing every file with one reused context, and one issue's update; the
// Workspace's load against the store load it maps, and its save of one changed title
// against the bare changed-records write of the same two prepared stores. The load runs
// on several threads, so those report the CPU time of the whole process beside the wall
// time: on a busy machine the CPU time is the steadier figure.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/realistic_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace olvet::model::project_store;

constexpr int kIssues = 10000;

const fs::path& repo() { return bench_common::realistic_store_repo(kIssues); }

void BM_ReadAndDecompressFloor(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bench_common::read_and_decompress_issue_records(repo());
  state.SetItemsProcessed(state.iterations() * kIssues);
  state.counters["bytes_per_file"] = static_cast<double>(bytes) / kIssues;
}

void BM_ProjectStoreLoad(benchmark::State& state) {
  (void)repo();  // the store is written before the timed loop
  for (auto _ : state) {
    auto store = container::load(repo());
    if (!store || store->issues.entries.size() != kIssues) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(store);
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
}

void BM_UpdateOneIssue(benchmark::State& state) {
  (void)repo();  // the store is written before the timed loop
  int n = 0;
  for (auto _ : state) {
    auto s = container::update_raw(repo(), [&n](types::ProjectStore& store) {
      store.issues.entries[0].title = "retitled " + std::to_string(n++);
      return base::ok();
    });
    if (!s) state.SkipWithError(s.message().c_str());
  }
}

using olvet::model::workspace::Workspace;

// The Workspace of the store, or nothing with the benchmark marked as failed.
std::optional<Workspace> loaded_workspace(benchmark::State& state) {
  auto ws = Workspace::load(repo());
  if (!ws) {
    state.SkipWithError(ws.message().c_str());
    return std::nullopt;
  }
  return std::move(*ws);
}

void BM_WorkspaceLoad(benchmark::State& state) {
  (void)repo();  // the store is written before the timed loop
  for (auto _ : state) {
    auto ws = Workspace::load(repo());
    if (!ws || ws->issues.size() != kIssues) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ws);
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
}

// The parts of those: the mapping of a loaded store, one copy of the lists, and the
// mapping back into a store.
void BM_WorkspaceDataFromStore(benchmark::State& state) {
  auto store = container::load(repo());
  if (!store) {
    state.SkipWithError(store.message().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    types::ProjectStore copy = *store;  // the load hands its store over
    state.ResumeTiming();
    auto data = olvet::model::workspace::workspace_store::workspace_data_from_store(std::move(copy));
    benchmark::DoNotOptimize(data);
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
}

void BM_WorkspaceDataCopy(benchmark::State& state) {
  auto ws = loaded_workspace(state);
  if (!ws) return;
  for (auto _ : state) {
    auto copy = ws->data();
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
}

void BM_ApplyWorkspaceDataToStore(benchmark::State& state) {
  auto ws = loaded_workspace(state);
  auto meta = container::load_meta(repo());
  if (!ws || !meta) {
    if (ws) state.SkipWithError(meta.message().c_str());
    return;
  }
  const auto data = ws->data();
  for (auto _ : state) {
    types::ProjectStore store = *meta;
    olvet::model::workspace::workspace_store::apply_workspace_data_to_store(store, data, nullptr);
    benchmark::DoNotOptimize(store);
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
}

// The title of the first issue alternates, so every save writes exactly one record.
std::string title_for(std::int64_t n) { return "retitled " + std::to_string(n % 2); }

void BM_WorkspaceSaveOneTitle(benchmark::State& state) {
  auto ws = loaded_workspace(state);
  if (!ws) return;
  std::int64_t n = 0;
  for (auto _ : state) {
    ws->issues[0].title = title_for(n++);
    if (auto s = ws->save(); !s) state.SkipWithError(s.message().c_str());
  }
}

// The floor of that save: the same base and changed store, built once, written by the bare
// changed-records write (which also reads the store to check it), alternating direction.
void BM_SaveChangesRawPrepared(benchmark::State& state) {
  auto ws = loaded_workspace(state);
  auto meta = container::load_meta(repo());
  if (!ws || !meta) {
    if (ws) state.SkipWithError(meta.message().c_str());
    return;
  }
  using olvet::model::workspace::workspace_store::apply_workspace_data_to_store;
  auto data = ws->data();
  data.issues[0].title = title_for(0);
  types::ProjectStore a = *meta;
  apply_workspace_data_to_store(a, data, nullptr);
  data.issues[0].title = title_for(1);
  types::ProjectStore b = *meta;
  apply_workspace_data_to_store(b, data, nullptr);
  // Bring the disk to `a` first.
  if (auto s = container::save_changes_raw(repo(), b, a); !s) {
    auto on_disk = container::load(repo());
    if (!on_disk || !container::save_changes_raw(repo(), *on_disk, a)) {
      state.SkipWithError("could not prepare the store");
      return;
    }
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    const bool forward = n++ % 2 == 0;
    if (auto s = container::save_changes_raw(repo(), forward ? a : b, forward ? b : a); !s) {
      state.SkipWithError(s.message().c_str());
    }
  }
}

BENCHMARK(BM_ReadAndDecompressFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectStoreLoad)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOneIssue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceLoad)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceDataFromStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceDataCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyWorkspaceDataToStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceSaveOneTitle)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChangesRawPrepared)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
