// The whole architecture data document rendered from an index of real source
// (source_corpus.hpp) whose hashes match, in a root that is no git repository, so that
// documentation health runs no blame. Against the floor of parsing the five index files
// and reading, hashing and parsing the production files.

#include <benchmark/benchmark.h>

#include <map>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"
#include "bench/architecture/source_corpus.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"

namespace {

namespace fs = std::filesystem;
namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;
using olvet_bench::architecture::SourceCorpus;

// Sizes of the written index, kept only to be reported as counters.
struct Index {
  std::size_t symbols = 0;
  std::size_t edges = 0;
};

// Writes root/.morvex once: the corpus's files with their symbols as generation extracts
// them, a subsystem per top folder pair, its call edges and as many imports.
const Index& index_of(const SourceCorpus& c) {
  // The lambda runs for the first corpus passed; later calls return the same counts without
  // looking at their argument or writing again. Use it with one corpus per process.
  static const Index written = [&c] {
    Index out;
    idx::ProjectIndex project;
    project.name = "bench";
    project.one_liner = "Real source for the benchmark.";
    project.language_primary = "c++";
    project.file_hashes = c.hashes;
    // Ordered by name, so the subsystem list written below comes out in name order.
    std::map<std::string, idx::SubsystemIndex> subsystems;
    // A copy, because the descriptions are filled in while the corpus stays const.
    std::vector<idx::FileEntry> files = c.files;
    std::vector<idx::SymbolEntry> symbols;
    for (idx::FileEntry& f : files) {
      f.description = "What " + f.path + " does.";
      // Each path must have an entry with at least one name: at() throws for a missing path, and
      // front() needs a non-empty list. The corpus gives each file exactly one.
      const std::string& name = c.membership.at(f.path).front();
      subsystems[name].name = name;
      subsystems[name].files.push_back(f.path);
      auto text = base::atomic_file::read_regular_file(c.root / f.path);
      // An unreadable file keeps its place in the file list and its subsystem, but adds no
      // symbols.
      if (!text.ok()) continue;
      const std::string absolute = (c.root / f.path).string();
      const auto facts = morvex::generator::extract_file_facts(absolute, std::move(*text), {});
      for (auto& s : morvex::commands::generate_cmd::extract_file_symbols(absolute, f.path, facts)) {
        symbols.push_back(std::move(s));
      }
    }
    std::vector<idx::SubsystemIndex> subsystem_list;
    for (auto& [name, s] : subsystems) subsystem_list.push_back(std::move(s));
    std::vector<idx::EdgeRecord> edges = c.edges;
    // Walks the corpus's own list while appending to the copy, so the growth cannot disturb the
    // iteration. The corpus has four call edges per file, so the index gets eight: 2,000 files
    // would give 16,000 edges.
    for (const idx::EdgeRecord& e : c.edges) edges.push_back({e.from, e.to, idx::EdgeKind::Import, std::nullopt});
    // Lies under the corpus root, so the corpus's destructor removes it too.
    const fs::path dir = c.root / ".morvex";
    fs::create_directories(dir);
    const auto save = [&dir](const char* name, const std::string& text) {
      // A partly written index would make both benchmarks measure something else, so a failed
      // write ends the program.
      if (!base::atomic_file::write_file_atomic(dir / name, text).ok()) std::abort();
    };
    save("project.json", base::json::codec::to_json(project));
    save("subsystems.json", base::json::codec::to_json(subsystem_list));
    save("files.json", base::json::codec::to_json(files));
    save("symbols.json", base::json::codec::to_json(symbols));
    save("edges.json", base::json::codec::to_json(edges));
    out.symbols = symbols.size();
    out.edges = edges.size();
    return out;
  }();
  return written;
}

// Loads one index file and decodes it into T. Either failure aborts, since a floor that skipped a
// file would look too fast.
template <class T>
void parse(const fs::path& path) {
  auto text = base::json::reader::load_file(path);
  if (!text.ok()) std::abort();
  auto records = base::json::codec::from_json<T>(*text);
  if (!records.ok()) std::abort();
  benchmark::DoNotOptimize(records);
}

void BM_RenderArchitecture_Floor(benchmark::State& state) {
  const SourceCorpus& c = olvet_bench::architecture::source_corpus();
  // Needed for its side effect as well as its counts: it writes the five files that the loop
  // parses.
  const Index& index = index_of(c);
  const fs::path dir = c.root / ".morvex";
  for (auto _ : state) {
    parse<idx::ProjectIndex>(dir / "project.json");
    parse<std::vector<idx::SubsystemIndex>>(dir / "subsystems.json");
    parse<std::vector<idx::FileEntry>>(dir / "files.json");
    parse<std::vector<idx::SymbolEntry>>(dir / "symbols.json");
    parse<std::vector<idx::EdgeRecord>>(dir / "edges.json");
    // Added to the parses in the same iteration, so the floor is the sum of the two.
    const std::size_t sites = olvet_bench::architecture::read_hash_parse(c);
    benchmark::DoNotOptimize(sites);
  }
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["symbols"] = static_cast<double>(index.symbols);
  state.counters["edges"] = static_cast<double>(index.edges);
}
BENCHMARK(BM_RenderArchitecture_Floor)->Unit(benchmark::kMillisecond);

// Reads the index from disk through the root, so index_of has to run before the loop. Nothing is
// carried over by this function between iterations except the size of the last document, reported
// as a counter.
void BM_RenderArchitecture(benchmark::State& state) {
  const SourceCorpus& c = olvet_bench::architecture::source_corpus();
  const Index& index = index_of(c);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = ch::render_data_json(c.root, std::nullopt, ch::Document::ArchitectureData);
    if (!text.ok()) std::abort();
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["symbols"] = static_cast<double>(index.symbols);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderArchitecture)->Unit(benchmark::kMillisecond);

}  // namespace
