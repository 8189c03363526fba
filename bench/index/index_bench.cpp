// The code map's stored files at realistic size: 10,000 file records with full analysis
// summaries, a project.json of 10,000 fingerprints and 200,000 symbols with signatures,
// doc comments, members and callers and callees. Our typed read against nlohmann's
// parse of the same bytes and against a plain walk of them, our write against
// nlohmann's dump of a tree built beforehand, the raw file read as the floor; and the
// staleness decision on a fresh tree of 10,000 files against the walk plus the read and
// digest of every indexed file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/json/codec.hpp"
#include "bench/common/retained_memory.hpp"
#include "bench/common/synthetic_index.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/generator/collect.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/types.hpp"
#include "morvex/src/walk.hpp"

namespace {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
namespace reader = base::json::reader;
namespace idx = morvex::index;
namespace types = morvex::types;
using synthetic_index::file_entries;
using synthetic_index::file_path;
using synthetic_index::kFiles;
using synthetic_index::kSymbols;
using synthetic_index::symbols;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / fmt::format("morvex-index-bench-{}", ::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The source tree of the staleness case: the 10,000 files with a project.json that
// fingerprints them, written once.
const fs::path& tree_root() {
  static const fs::path root = [] {
    const fs::path r = work_dir() / "tree";
    const std::string body(1500, 'x');
    for (int i = 0; i < kFiles; ++i) {
      const fs::path p = r / file_path(i);
      fs::create_directories(p.parent_path());
      // The temporary stream closes at the end of the statement, so each file is complete on disk
      // before it is hashed below. With the 1,500-byte body a file comes to about 1.5 KB.
      std::ofstream(p, std::ios::binary) << "// file " << i << "\n" << body << "\n";
    }
    // Written before the files are listed, so the listing here and the later staleness checks work
    // under the same configuration.
    std::ofstream(r / ".morvex.toml") << "include_exts = [\"rs\"]\n";
    idx::ProjectIndex p;
    p.name = "bench";
    // The listing and the hashes come from the freshness module itself, the one that later judges
    // this tree. Fingerprints made in another way could make the tree look changed.
    for (const auto& rel : morvex::index::freshness::current_indexable_files(r)) {
      // A file that cannot be hashed still gets an entry, with this text in place of a hash.
      p.file_hashes[rel] = morvex::index::freshness::hash_current_file(r / rel).value_or("unreadable");
    }
    fs::create_directories(r / ".morvex");
    std::ofstream(r / ".morvex/project.json", std::ios::binary) << codec::to_json(p);
    return r;
  }();
  return root;
}

// Goes through the tree's own project.json instead of building a second value, so calling this
// also creates the tree if it does not exist yet.
const idx::ProjectIndex& project() {
  static const idx::ProjectIndex p = [] {
    auto text = reader::load_file(tree_root() / ".morvex/project.json");
    return codec::from_json<idx::ProjectIndex>(*text).value();
  }();
  return p;
}

// The static path exists once per type T, not once per name: the first call for a type writes the
// file, and later calls for that type return the same path whatever name or value they pass. This
// works because the three callers below store three different types. A second file of an already
// used type would need its own static.
template <class T>
const fs::path& stored(const char* name, const T& value) {
  static const fs::path path = [&] {
    const fs::path p = work_dir() / name;
    std::ofstream(p, std::ios::binary) << codec::to_json(value);
    return p;
  }();
  return path;
}

const fs::path& symbols_file() { return stored("symbols.json", symbols()); }
const fs::path& files_file() { return stored("files.json", file_entries()); }
// This is a fresh serialisation in the work folder, so the read benchmarks do not touch the tree's
// own copy.
const fs::path& project_file() { return stored("project.json", project()); }

std::size_t count(const std::vector<idx::SymbolEntry>& v) { return v.size(); }
std::size_t count(const std::vector<idx::FileEntry>& v) { return v.size(); }
// A project index is a single document, so its fingerprints are counted as the records. That
// matches the kFiles passed to its read benchmarks.
std::size_t count(const idx::ProjectIndex& p) { return p.file_hashes.size(); }

// Loading the file is part of every timed iteration, as it is in the other read helpers, so the
// floor read can be subtracted to leave the decoding cost. Releasing the text and the decoded
// value is timed too.
template <class T>
void typed_read(benchmark::State& state, const fs::path& path, std::size_t records) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = reader::load_file(path);
    bytes = text->view().size();
    auto r = codec::from_json<T>(*text);
    // SkipWithError marks the run as failed and ends the loop after this iteration; it does not
    // leave the body by itself.
    if (!r) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r);
  }
  // The file does not change between iterations, so the size seen in the last one holds for all of
  // them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

void floor_read(benchmark::State& state, const fs::path& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = reader::load_file(path);
    bytes = text->view().size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void plain_walk(benchmark::State& state, const fs::path& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = reader::load_file(path);
    bytes = text->view().size();
    auto s = reader::validate(*text);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The tree is built and destroyed inside the iteration, like the typed result in typed_read.
// Malformed input would throw from parse and not come back as a status.
void nlohmann_parse(benchmark::State& state, const fs::path& path, std::size_t records) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = reader::load_file(path);
    bytes = text->view().size();
    auto tree = nlohmann::json::parse(text->view());
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

// Only the serialisation to a string in memory is timed; nothing is written to disk.
template <class T>
void our_write(benchmark::State& state, const T& value) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = codec::to_json(value);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count(value)));
}

template <class T>
void nlohmann_dump(benchmark::State& state, const T& value) {
  // The tree is made from our own output before the loop, so both writers start from the same
  // content and only the dump is timed.
  const auto tree = nlohmann::json::parse(codec::to_json(value));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tree.dump(2);
    // This is the size of the library's own two-space indented text, which may differ from what
    // our_write counts. The items per second are therefore the steadier figure for comparing the
    // two writers.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count(value)));
}

void BM_Symbols_FloorRead(benchmark::State& s) { floor_read(s, symbols_file()); }
void BM_Symbols_PlainWalk(benchmark::State& s) { plain_walk(s, symbols_file()); }
void BM_Symbols_TypedRead(benchmark::State& s) { typed_read<std::vector<idx::SymbolEntry>>(s, symbols_file(), kSymbols); }
void BM_Symbols_NlohmannParse(benchmark::State& s) { nlohmann_parse(s, symbols_file(), kSymbols); }
void BM_Symbols_Write(benchmark::State& s) { our_write(s, symbols()); }
void BM_Symbols_NlohmannDump(benchmark::State& s) { nlohmann_dump(s, symbols()); }

void BM_Files_FloorRead(benchmark::State& s) { floor_read(s, files_file()); }
void BM_Files_PlainWalk(benchmark::State& s) { plain_walk(s, files_file()); }
void BM_Files_TypedRead(benchmark::State& s) { typed_read<std::vector<idx::FileEntry>>(s, files_file(), kFiles); }
void BM_Files_NlohmannParse(benchmark::State& s) { nlohmann_parse(s, files_file(), kFiles); }
void BM_Files_Write(benchmark::State& s) { our_write(s, file_entries()); }
void BM_Files_NlohmannDump(benchmark::State& s) { nlohmann_dump(s, file_entries()); }

void BM_Project_FloorRead(benchmark::State& s) { floor_read(s, project_file()); }
void BM_Project_PlainWalk(benchmark::State& s) { plain_walk(s, project_file()); }
void BM_Project_TypedRead(benchmark::State& s) { typed_read<idx::ProjectIndex>(s, project_file(), kFiles); }
void BM_Project_NlohmannParse(benchmark::State& s) { nlohmann_parse(s, project_file(), kFiles); }
void BM_Project_Write(benchmark::State& s) { our_write(s, project()); }
void BM_Project_NlohmannDump(benchmark::State& s) { nlohmann_dump(s, project()); }

// The floor of the staleness decision: the same walk, then a read and SHA-256 digest of
// every indexed file.
void BM_Staleness_Floor(benchmark::State& state) {
  const fs::path& root = tree_root();
  for (auto _ : state) {
    std::size_t files = 0;
    morvex::walk::walk_tree(
        root, [](const morvex::walk::WalkEntry& e) { return morvex::generator::collect::is_excluded(e, {}); },
        [&](const morvex::walk::WalkEntry& e) {
          // The walk also reports entries that are not regular files, such as directories, and
          // those have nothing to digest.
          if (!e.is_regular_file) return;
          auto text = reader::load_file(e.path);
          benchmark::DoNotOptimize(base::sha256::digest(text->view()));
          ++files;
        });
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFiles));
}

void BM_Staleness_Fresh(benchmark::State& state) {
  const fs::path& root = tree_root();
  for (auto _ : state) {
    auto mode = morvex::index::freshness::staleness_mode(root);
    // Any other verdict may take a different path through the check, so its time would not be
    // comparable; the run is reported as an error.
    if (!std::holds_alternative<morvex::index::freshness::StalenessMode::Fresh>(mode.value)) {
      state.SkipWithError("the tree is not fresh");
    }
    benchmark::DoNotOptimize(mode);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFiles));
}

}  // namespace

BENCHMARK(BM_Symbols_FloorRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Symbols_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Symbols_TypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Symbols_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Symbols_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Symbols_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_FloorRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_TypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_FloorRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_TypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Staleness_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Staleness_Fresh)->Unit(benchmark::kMillisecond);

// A main of its own is needed because the memory setting must be in place before the benchmarks
// run and the work folder removed after them.
int main(int argc, char** argv) {
  olvet_bench::retain_freed_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, so a leftover folder does
  // not change the exit status. If a filter selected no benchmark that uses the folder, work_dir
  // creates it here just before it is removed.
  fs::remove_all(work_dir(), ec);
  return 0;
}
