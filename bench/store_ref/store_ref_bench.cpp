// Snapshotting a 10,000-issue store into the object database, against the floor of
// reading the same files and hashing them as git blobs, and against git itself
// writing that tree through a temporary index; and the drift class of an in-sync store.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"

namespace {

namespace fs = std::filesystem;
namespace gl = olvet::model::git_remote::git_library;
namespace st = olvet::model::git_remote::store;

constexpr int kRecords = 10000;
constexpr std::size_t kRecordBytes = 1250;  // a compressed issue record of realistic size

bool run_git(const fs::path& root, std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
  base::process::Command c{"git", {"-C", root.string()}, std::move(env)};
  for (auto& a : args) c.arg(std::move(a));
  const auto o = base::process::run(c);
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr && f->success();
}

// A repository whose `.olvet/` holds store.meta and 10,000 record files of random
// bytes (compressed data looks random), with a few excluded entries beside them.
struct Store {
  fs::path root;
  std::size_t bytes = 0;

  Store() {
    const char* tmp = std::getenv("TMPDIR");
    root = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / fmt::format("bench-store-ref-{}", ::getpid());
    fs::remove_all(root);
    fs::create_directories(root / ".olvet/records/issues");
    fs::create_directories(root / ".olvet/cache");
    run_git(root, {"init", "-q", "-b", "main"});
    std::mt19937_64 random(42);
    std::string bytes_of(kRecordBytes, '\0');
    auto write = [&](const fs::path& path) {
      for (auto& b : bytes_of) b = static_cast<char>(random());
      (void)base::atomic_file::write_file_atomic(path, bytes_of);
      bytes += bytes_of.size();
    };
    write(root / ".olvet/store.meta");
    for (int i = 1; i <= kRecords; ++i) write(root / fmt::format(".olvet/records/issues/ISS-{}.rec", i));
    write(root / ".olvet/cache/store-base");
    write(root / ".olvet/window.local.toml");
  }
  ~Store() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Store& store() {
  static Store s;
  return s;
}

std::string read_all(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string out(kRecordBytes + 1, '\0');
  std::size_t used = 0;
  for (ssize_t n; (n = ::read(fd, out.data() + used, out.size() - used)) > 0;) used += static_cast<std::size_t>(n);
  ::close(fd);
  out.resize(used);
  return out;
}

// The floor: walk `.olvet/`, read every file and hash it as a blob.
void BM_ReadAndHashFloor(benchmark::State& state) {
  Store& s = store();
  for (auto _ : state) {
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(s.root / ".olvet")) {
      if (!e.is_regular_file()) continue;
      benchmark::DoNotOptimize(gl::blob_id(read_all(e.path())));
      ++files;
    }
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The snapshot of a store whose objects are already in the database (every load and
// every commit without a change).
void BM_SnapshotStoreTree(benchmark::State& state) {
  Store& s = store();
  auto repo = gl::open_repository(s.root);
  if (!repo.ok()) {
    state.SkipWithError(repo.message().c_str());
    return;
  }
  auto first = st::snapshot_store_tree(**repo, s.root);
  if (!first.ok()) {
    state.SkipWithError(first.message().c_str());
    return;
  }
  for (auto _ : state) {
    auto tree = st::snapshot_store_tree(**repo, s.root);
    benchmark::DoNotOptimize(tree);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// For reference: git hashing the same files into a fresh temporary index and writing the tree.
void BM_GitAddAndWriteTree(benchmark::State& state) {
  Store& s = store();
  const fs::path index = s.root / ".git" / "bench-index";
  const std::vector<std::pair<std::string, std::string>> env = {{"GIT_INDEX_FILE", index.string()}};
  for (auto _ : state) {
    fs::remove(index);
    if (!run_git(s.root, {"add", "-A", "-f", ".olvet/records", ".olvet/store.meta"}, env) ||
        !run_git(s.root, {"write-tree"}, env)) {
      state.SkipWithError("git add or git write-tree failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The drift class of a store in sync with its ref: what every load pays before it
// reads the records (the snapshot under the store's snapshot lock, the ref's tree and
// the store base).
void BM_ClassifyInSyncStore(benchmark::State& state) {
  Store& s = store();
  if (!run_git(s.root, {"config", "user.name", "Bench"}) || !run_git(s.root, {"config", "user.email", "b@x"})) {
    state.SkipWithError("git config failed");
    return;
  }
  auto commit = st::commit_store_mutation_inner_with_timeout(s.root, "bench", false, std::chrono::seconds(2));
  if (!commit.ok()) {
    state.SkipWithError(commit.message().c_str());
    return;
  }
  for (auto _ : state) {
    auto drift = olvet::model::git_remote::store_drift::classify_store_drift_at(s.root);
    if (!drift.ok() || *drift != olvet::model::git_remote::store_drift::StoreDrift::InSync) {
      state.SkipWithError("the store is not in sync");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_ReadAndHashFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotStoreTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitAddAndWriteTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyInSyncStore)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
