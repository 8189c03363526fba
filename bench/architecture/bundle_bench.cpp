// The architecture bundle. The check of a fresh bundle over 10,000 indexed files
// against its floor, the walk of the indexable files plus the read and SHA-256 of each;
// and every page of a large model (200 subsystems, 10,000 files, 100,000 symbols, 50
// curated flows) rendered in each profile against the typed decode of the same
// architecture.json.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/index/freshness.hpp"

namespace {

namespace fs = std::filesystem;
namespace ag = morvex::commands::architecture_generate_cmd;
namespace types = morvex::types;
namespace codec = base::json::codec;

constexpr int kFiles = 10000;
// File i belongs to subsystem i % kSubsystems, in its path and in the model alike, which gives 50
// files each. The evidence in large_model reaches file 7 * kSubsystems - 1, so kFiles must not be
// smaller than 7 * kSubsystems.
constexpr int kSubsystems = 200;
constexpr int kSymbolsPerFile = 10;
constexpr int kFlows = 50;

// File 205 becomes src/sub_005/file_00205.rs. The zero padding makes the names sort in numeric
// order.
std::string file_path(int i) { return fmt::format("src/sub_{:03}/file_{:05}.rs", i % kSubsystems, i); }

// Owns the directory at `root` and removes it on destruction. A copy would delete the files under
// the other object, so tree() hands out a reference to its one static instance.
struct Tree {
  fs::path root;
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

types::ArchitectureSourceAnchor anchor(int file, std::uint32_t line) { return {file_path(file), line, line + 4, {}}; }

types::ArchitectureFact fact(int file, std::uint32_t line) {
  return {{"A fact about the code.", "authored"}, anchor(file, line)};
}

// 200 subsystems of 50 files of 10 symbols, with dependencies, evidence and flows.
types::ArchitectureData large_model() {
  types::ArchitectureData m;
  m.schema = "morvex-architecture/1";
  m.project.source_commit = "0123abc";
  m.project.purpose = {"A large synthetic project. With two sentences.", "authored"};
  m.subsystems.resize(kSubsystems);
  for (int s = 0; s < kSubsystems; ++s) {
    auto& sub = m.subsystems[s];
    sub.name = fmt::format("subsystem {:03}", s);
    // Every third subsystem, from 0 on, is "proposed", so both kinds of provenance occur in the
    // pages.
    sub.purpose = {"Does its part of the work. More detail follows.", s % 3 ? "authored" : "proposed"};
    // Each subsystem depends on the next three, wrapping at the end: 199 depends on 0, 1 and 2.
    // The dependency graph therefore contains cycles.
    for (int k = 1; k <= 3; ++k) {
      types::ArchitectureDependency d{fmt::format("subsystem {:03}", (s + k) % kSubsystems), "implementation-import",
                                      7, "computed", {}};
      for (int e = 0; e < 7; ++e) {
        types::ArchitectureDependencyEvidence ev;
        // Adding multiples of kSubsystems stays inside one subsystem. For s = 199, k = 1 and e = 6
        // the evidence runs from file 1399, in subsystem 199, to file 1200, in subsystem 0.
        ev.from_file = file_path(s + e * kSubsystems);
        ev.to_file = file_path((s + k) % kSubsystems + e * kSubsystems);
        ev.kind = "import";
        ev.provenance = "computed";
        d.evidence.push_back(ev);
      }
      sub.dependencies.push_back(d);
    }
  }
  // Files are dealt out in turn, so every subsystem's list is in ascending order: subsystem 5 gets
  // files 5, 205, 405 and so on.
  for (int i = 0; i < kFiles; ++i) {
    auto& sub = m.subsystems[i % kSubsystems];
    types::ArchitectureFile f;
    f.path = file_path(i);
    f.language = "rust";
    f.description = {"What the file does.", i % 5 ? "computed" : "proposed"};
    f.hotspot = i % 37 == 0;
    for (int k = 0; k < kSymbolsPerFile; ++k) {
      types::ArchitectureSymbol sym;
      sym.name = fmt::format("symbol_{}_{}", i, k);
      sym.source = {f.path, static_cast<std::uint32_t>(10 * k + 1), static_cast<std::uint32_t>(10 * k + 8), {}};
      if (k % 2 == 0) sym.documentation = types::ArchitectureDocumentation{"Does one thing.\nIn detail.\n", "Does one thing.", "authored"};
      f.symbols.push_back(std::move(sym));
    }
    // The first eight files of a subsystem each give their first symbol. This has to come before
    // the next line, which moves `f` away.
    if (sub.interface_symbols.size() < 8) sub.interface_symbols.push_back(f.symbols.front().name);
    sub.files.push_back(std::move(f));
  }
  for (int fl = 0; fl < kFlows; ++fl) {
    types::ArchitectureFlow flow;
    flow.id = fmt::format("flow-{}", fl);
    flow.label = fmt::format("Flow {}", fl);
    flow.provenance = "authored";
    flow.confidence = "partial";
    flow.trigger = types::ArchitectureClaim{"Something happens.", "authored"};
    for (int n = 0; n < 10; ++n) {
      const int file = (fl * 197 + n * 31) % kFiles;
      flow.nodes.push_back({n == 0 ? "entry:cli" : "call:exact", fmt::format("symbol_{}_{}", file, n % kSymbolsPerFile),
                            anchor(file, static_cast<std::uint32_t>(10 * (n % kSymbolsPerFile) + 2)), "computed",
                            "exact"});
      flow.steps.push_back({m.subsystems[file % kSubsystems].name, fact(file, 3)});
    }
    flow.state_reads = {fact(fl, 11)};
    flow.result = fact(fl + 1, 21);
    m.flows.push_back(std::move(flow));
  }
  // Copied after the loop, when every flow is complete; the model thus carries the 50 flows twice.
  m.reference_flows = m.flows;
  return m;
}

const std::string& model_json() {
  static const std::string text = codec::to_json(large_model());
  return text;
}

const types::ArchitectureData& model() {
  // Decoded from the JSON text instead of taken from large_model, so the rendered model holds just
  // what the text carries, and the decode benchmark works on the same data.
  static const types::ArchitectureData m = codec::from_json<types::ArchitectureData>(model_json()).value();
  return m;
}

// The 10,000-file tree with its index hashes and a fresh bundle of the large model.
const Tree& tree() {
  // Built once, on the first call, and shared by both bundle checks. The order matters: sources
  // and settings first, then their hashes, then the pages, and last the manifest, which is made
  // from both.
  static const Tree t = [] {
    Tree out;
    out.root = fs::temp_directory_path() / fmt::format("morvex-bundle-bench-{}", ::getpid());
    const std::string body(1500, 'x');
    for (int i = 0; i < kFiles; ++i) {
      const fs::path p = out.root / file_path(i);
      fs::create_directories(p.parent_path());
      // The number in the first line makes every file's content, and so its digest, different.
      std::ofstream(p, std::ios::binary) << "// file " << i << "\n" << body << "\n";
    }
    std::ofstream(out.root / ".morvex.toml") << "include_exts = [\"rs\"]\n";
    morvex::index::ProjectIndex project;
    project.name = "bench";
    for (const auto& rel : morvex::index::freshness::current_indexable_files(out.root)) {
      // A file that can't be hashed keeps an entry with a marker text instead of dropping out of
      // the index.
      project.file_hashes[rel] = morvex::index::freshness::hash_current_file(out.root / rel).value_or("unreadable");
    }
    const fs::path bundle = out.root / "docs/architecture";
    const ag::BundleFormat format{ag::BundleFormat::Markdown};
    const ag::RenderProfile profile{ag::RenderProfile::Ai};
    const ag::DocumentSet docs = ag::render_documents(model(), model_json(), format, profile);
    std::vector<std::string> paths;
    for (const auto& [p, bytes] : docs) {
      paths.push_back(p);
      (void)ag::write_atomic(bundle / p, bytes);
    }
    const auto manifest =
        ag::manifest_for(model(), project, format, profile, docs, ag::projection_output_paths(out.root, bundle, paths));
    (void)ag::write_atomic(bundle / "manifest.json", *ag::manifest_json(manifest));
    return out;
  }();
  return t;
}

void BM_BundleCheck_Fresh(benchmark::State& state) {
  // The first call of tree() writes the whole tree, so it has to stay ahead of the timed loop.
  const fs::path& root = tree().root;
  for (auto _ : state) {
    auto r = ag::architecture_check(root, "docs/architecture", {"ai", false, false});
    // The check returns either a report or an error. An error ends the benchmark with its message
    // instead of being timed as a result.
    if (!std::holds_alternative<ag::ArchitectureCheckReport>(r)) {
      state.SkipWithError(std::get<ag::ArchitectureCheckError>(r).message.c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFiles));
}

void BM_BundleCheck_FloorWalkReadHash(benchmark::State& state) {
  const fs::path& root = tree().root;
  for (auto _ : state) {
    std::size_t n = 0;
    // Lists the same root with the same function that supplied the hashes for the manifest, so the
    // floor covers the same set of files. One that can't be read is still counted, but not hashed.
    for (const std::string& rel : morvex::index::freshness::current_indexable_files(root)) {
      auto text = base::atomic_file::read_regular_file(root / rel);
      if (text.ok()) benchmark::DoNotOptimize(base::sha256::hex_digest(*text));
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFiles));
}

void BM_RenderPages(benchmark::State& state) {
  // The benchmark argument is cast straight to the profile's enumeration, so each Arg registered
  // below must be the value of an existing profile.
  const ag::RenderProfile profile{static_cast<ag::RenderProfile::Value>(state.range(0))};
  const types::ArchitectureData& m = model();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto pages = ag::ordered_markdown_pages(m, profile);
    // Reset in each iteration, so the label shows the size of one rendering and not the sum over
    // all of them.
    bytes = 0;
    for (const auto& p : pages) bytes += p.text.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(fmt::format("{} ({} KB of pages)", profile.name(), bytes / 1024));
}

void BM_RenderPages_FloorTypedDecode(benchmark::State& state) {
  // Fetched before the loop: the first call builds and serializes the model, which must not count
  // as decoding.
  const std::string& text = model_json();
  for (auto _ : state) {
    auto m = codec::from_json<types::ArchitectureData>(text);
    benchmark::DoNotOptimize(m);
  }
  state.SetLabel(fmt::format("{} KB of architecture.json", text.size() / 1024));
}

}  // namespace

BENCHMARK(BM_BundleCheck_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleCheck_FloorWalkReadHash)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, reported as BM_RenderPages/0, /1 and /2, with the profile's
// name in the label.
BENCHMARK(BM_RenderPages)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPages_FloorTypedDecode)->Unit(benchmark::kMillisecond);
