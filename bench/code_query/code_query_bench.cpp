// The ranked code queries on the index that `generate` writes for a copy of this
// checkout's sources (no embeddings), their output sent to the null device. The floor
// of each, in the same run, is the typed read of exactly the index files it loads.
//
//   bench_code_query [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>

#include "base/src/json/codec.hpp"
#include "bench/common/map_trees.hpp"
#include "bench/common/null_stdout.hpp"
#include "bench/common/source_dir.hpp"
#include "morvex/src/commands/context_cmd.hpp"
#include "morvex/src/commands/find_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/search_cmd.hpp"
#include "morvex/src/commands/where_cmd.hpp"
#include "morvex/src/index/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = morvex::index::files;

using olvet_bench::NullStdout;

// Copies the sources and generates their index on the first call, then hands out the same root.
// The process id keeps runs side by side apart, and a directory left under the same name is
// cleared first.
const fs::path& project() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("morvex-bench-code-query-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path r = olvet_bench::copy_map_trees(olvet_bench::source_dir, dir).project;
    morvex::commands::generate_cmd::GenerateOptions options;
    options.purpose = "The olvet and morvex sources";
    // Silences the output of generate until the lambda returns.
    const NullStdout quiet;
    const base::Status made = morvex::commands::generate_cmd::generate(r, r / "MORVEX.md", options);
    // The failure goes to stderr, and the root is returned all the same, so the benchmarks still
    // start.
    if (!made.ok()) std::fprintf(stderr, "generate failed: %s\n", made.message().c_str());
    return r;
  }();
  return root;
}

// Runs one command per iteration. The project is fetched first, so that generation stays outside
// the loop, and standard output is silenced for the whole measurement. A failing command marks the
// benchmark as skipped with its message.
template <class F>
void query(benchmark::State& state, F&& run) {
  const fs::path& root = project();
  const NullStdout quiet;
  for (auto _ : state) {
    const base::Status s = run(root);
    if (!s.ok()) state.SkipWithError(s.message().c_str());
  }
}

// A reader that may keep fewer fields keeps them all here.
template <class Reader>
auto read_whole(Reader reader, const fs::path& dir) {
  // Chosen at compile time by signature: a reader callable with the directory alone is called that
  // way, and any other gets a default FieldSet as its second argument.
  if constexpr (std::is_invocable_v<Reader, const fs::path&>) {
    return reader(dir);
  } else {
    return reader(dir, base::json::codec::FieldSet{});
  }
}

// The typed reads a query makes, with nothing else.
template <class... Readers>
void floor(benchmark::State& state, Readers... readers) {
  // Calling project() here makes sure that the index is written before the first read.
  const fs::path dir = project() / ".morvex";
  for (auto _ : state) {
    std::error_code ec;
    // One existence test is part of the floor; the readers then run in the order of the arguments,
    // as the comma fold evaluates from left to right.
    benchmark::DoNotOptimize(fs::exists(dir / files::kProjectFile, ec));
    (benchmark::DoNotOptimize(read_whole(readers, dir)), ...);
  }
}

void Context(benchmark::State& s) {
  query(s, [](const fs::path& r) {
    return morvex::commands::context_cmd::context_cmd(r, "where the index files are read and ranked for a task");
  });
}
void ContextFloor(benchmark::State& s) {
  // The reader list is the definition of the floor. When a query starts or stops loading an index
  // file, its list has to change with it, or the comparison no longer holds.
  floor(s, files::read_file_entries, files::read_quality, files::read_subsystems, files::read_symbols);
}
void Find(benchmark::State& s) {
  query(s, [](const fs::path& r) { return morvex::commands::find_cmd::find_cmd(r, "parse json record"); });
}
void FindFloor(benchmark::State& s) { floor(s, files::read_symbols, files::read_file_entries, files::read_quality); }
void Where(benchmark::State& s) {
  query(s, [](const fs::path& r) { return morvex::commands::where_cmd::where_cmd(r, "main", std::nullopt); });
}
// The same three files as for Find, so the two floors should come out alike.
void WhereFloor(benchmark::State& s) { floor(s, files::read_symbols, files::read_file_entries, files::read_quality); }
void Search(benchmark::State& s) {
  query(s, [](const fs::path& r) { return morvex::commands::search_cmd::search_cmd(r, "index store freshness"); });
}
// Search is set against a single file, the document concepts.
void SearchFloor(benchmark::State& s) { floor(s, files::read_doc_concepts); }

// Each query is registered right before its floor, so the pairs stand together in the report.
BENCHMARK(Context)->Unit(benchmark::kMillisecond);
BENCHMARK(ContextFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(Find)->Unit(benchmark::kMillisecond);
BENCHMARK(FindFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(Where)->Unit(benchmark::kMillisecond);
BENCHMARK(WhereFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(Search)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
