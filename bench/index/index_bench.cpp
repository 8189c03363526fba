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

constexpr int kFiles = 10000;
constexpr int kSymbols = 200000;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / fmt::format("morvex-index-bench-{}", ::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string file_path(int i) { return fmt::format("src/module_{:03}/file_{:05}.rs", i % 200, i); }

types::FileAnalysis analysis(int i) {
  types::FileAnalysis a;
  a.functions = types::FunctionSummary{12u + i % 7, 5, 23, 6};
  a.types = types::TypeSummary{4, 2};
  a.calls = types::CallSummary{80, 61, 19, 61.0f / 80.0f};
  a.control_flow = types::ControlFlowSummary{4, 57};
  a.error_handling = types::ErrorSummary{9, 2, 1, 5};
  a.concurrency = types::ConcurrencySummary{3, true, i % 2 == 0, false};
  a.docs = types::DocSummary{8, 3};
  a.syntax = types::SyntaxSummary{0, 1};
  a.activation = types::ActivationSummary{2, {"lifecycle-hook", "registration-site"}};
  a.guards = types::GuardSummary{6};
  return a;
}

const std::vector<idx::FileEntry>& file_entries() {
  static const std::vector<idx::FileEntry> all = [] {
    std::vector<idx::FileEntry> v;
    v.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      idx::FileEntry e;
      e.path = file_path(i);
      e.layer = static_cast<std::uint8_t>(1 + i % 3);
      e.description = fmt::format("Parses and validates the settings of module {} before the workers start.", i);
      e.exports = {"Settings", "parse_settings", fmt::format("Module{}", i)};
      e.role = types::FileRole::Config;
      e.surface_tags = {types::SurfaceTag::Filesystem};
      e.quality_tags = {types::QualityTag::ComplexFlow, types::QualityTag::ErrorBoundary};
      e.hotspot = i % 10 == 0;
      e.description_authored = i % 3 == 0;
      e.weighted_fan_in = static_cast<std::uint32_t>(i % 40);
      e.fan_in = static_cast<std::uint32_t>(i % 25);
      e.risk_score = 0.125f * static_cast<float>(i % 8);
      e.evidence_lines = {"panic `unwrap` (L42)", "lock in `Registry::insert` (L88-L97)", "filesystem surface in `load` (L12)"};
      e.semantic_summary = "Holds state, propagates errors, touches the filesystem.";
      e.analysis = analysis(i);
      v.push_back(std::move(e));
    }
    return v;
  }();
  return all;
}

const std::vector<idx::SymbolEntry>& symbols() {
  static const std::vector<idx::SymbolEntry> all = [] {
    std::vector<idx::SymbolEntry> v;
    v.reserve(kSymbols);
    for (int i = 0; i < kSymbols; ++i) {
      idx::SymbolEntry s;
      const bool is_type = i % 5 == 0;
      s.name = is_type ? fmt::format("Registry{}", i) : fmt::format("handle_request_{}", i);
      s.kind = is_type ? idx::SymbolKind::Type : idx::SymbolKind::Function;
      s.start_line = static_cast<std::uint32_t>(10 + i % 900);
      s.end_line = s.start_line + 24;
      s.stable_id = fmt::format("{}{}@{}", is_type ? "type::" : "fn::", s.name, s.start_line);
      s.file = file_path(i % kFiles);
      s.visibility = i % 2 == 0 ? idx::SymbolVisibility::Public : idx::SymbolVisibility::Private;
      s.cognitive_complexity = static_cast<std::uint32_t>(i % 17);
      for (int k = 1; k <= 2 + i % 2; ++k) s.callers.push_back(fmt::format("fn::handle_request_{}@{}", (i + k) % kSymbols, 10 + k));
      for (int k = 1; k <= 2 + (i + 1) % 2; ++k) s.callees.push_back(fmt::format("fn::handle_request_{}@{}", (i + 7 * k) % kSymbols, 20 + k));
      s.doc_comment = "Handles one request: checks the token, loads the record and answers with its JSON form.";
      if (is_type) {
        s.members = {{"id", idx::MemberKind::Field, "u64", std::nullopt},
                     {"entries", idx::MemberKind::Field, "Vec<Entry>", std::nullopt},
                     {"lock", idx::MemberKind::Field, "Mutex<()>", std::nullopt}};
      } else {
        s.signature = fmt::format("fn {}(req: &Request, store: &Store) -> Result<Response, Error>", s.name);
      }
      s.has_guard_coverage = true;
      s.panic_sites = static_cast<std::uint32_t>(i % 3);
      v.push_back(std::move(s));
    }
    return v;
  }();
  return all;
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
      std::ofstream(p, std::ios::binary) << "// file " << i << "\n" << body << "\n";
    }
    std::ofstream(r / ".morvex.toml") << "include_exts = [\"rs\"]\n";
    idx::ProjectIndex p;
    p.name = "bench";
    for (const auto& rel : morvex::index::freshness::current_indexable_files(r)) {
      p.file_hashes[rel] = morvex::index::freshness::hash_current_file(r / rel).value_or("unreadable");
    }
    fs::create_directories(r / ".morvex");
    std::ofstream(r / ".morvex/project.json", std::ios::binary) << codec::to_json(p);
    return r;
  }();
  return root;
}

const idx::ProjectIndex& project() {
  static const idx::ProjectIndex p = [] {
    auto text = reader::load_file(tree_root() / ".morvex/project.json");
    return codec::from_json<idx::ProjectIndex>(*text).value();
  }();
  return p;
}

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
const fs::path& project_file() { return stored("project.json", project()); }

std::size_t count(const std::vector<idx::SymbolEntry>& v) { return v.size(); }
std::size_t count(const std::vector<idx::FileEntry>& v) { return v.size(); }
std::size_t count(const idx::ProjectIndex& p) { return p.file_hashes.size(); }

template <class T>
void typed_read(benchmark::State& state, const fs::path& path, std::size_t records) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = reader::load_file(path);
    bytes = text->view().size();
    auto r = codec::from_json<T>(*text);
    if (!r) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r);
  }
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
  const auto tree = nlohmann::json::parse(codec::to_json(value));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tree.dump(2);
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

int main(int argc, char** argv) {
  olvet_bench::retain_freed_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work_dir(), ec);
  return 0;
}
