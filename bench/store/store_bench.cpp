// Loading a store of 10,000 realistic issues against its floor, reading and
// decompressing every file with one reused context, and one issue's update.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "bench/common/realistic_issue.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"

namespace {

namespace fs = std::filesystem;
using namespace olvet::model::project_store;

constexpr int kIssues = 10000;

// A repository folder holding the store, written once per run: store.meta through the
// store writer, the record files encoded by it and written without a flush each.
const fs::path& repo() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("olvet-store-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    types::ProjectStore s = types::ProjectStore::create("bench", "Bench");
    if (!container::save_raw(s, dir)) std::abort();
    const fs::path issues = dir / ".olvet" / "records" / "issues";
    fs::create_directories(issues);
    for (int i = 0; i < kIssues; ++i) {
      auto r = bench_common::make_issue(i);
      const fs::path path = shard::record_path(dir / ".olvet", shard::RecordKind::Issue, r.issue_id);
      auto bytes = shard::encode_shard(path, r, s.schema.wire_format_version);
      if (!bytes) std::abort();
      std::ofstream(path, std::ios::binary) << *bytes;
    }
    std::atexit([] { fs::remove_all(repo()); });
    return dir;
  }();
  return root;
}

void BM_ReadAndDecompressFloor(benchmark::State& state) {
  const fs::path dir = repo() / ".olvet" / "records" / "issues";
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      auto packed = base::atomic_file::read_file(entry.path());
      auto text = shard::decompress(*packed, shard::max_record_bytes);
      bytes += packed->size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
  state.counters["bytes_per_file"] = static_cast<double>(bytes) / kIssues;
}

void BM_ProjectStoreLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto store = container::load(repo());
    if (!store || store->issues.entries.size() != kIssues) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(store);
  }
  state.SetItemsProcessed(state.iterations() * kIssues);
}

void BM_UpdateOneIssue(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    auto s = container::update_raw(repo(), [&n](types::ProjectStore& store) {
      store.issues.entries[0].title = "retitled " + std::to_string(n++);
      return base::ok();
    });
    if (!s) state.SkipWithError(s.message().c_str());
  }
}

BENCHMARK(BM_ReadAndDecompressFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectStoreLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOneIssue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
