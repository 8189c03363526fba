// The map pass (generator::generate_with_facts) over two whole trees copied to a
// temporary folder: this checkout's sources and the grammar packages under
// node_modules without their generated parsers. Floors in the same run: universal-ctags
// -R over the same copy with the same excluded names (wall time), and the bare
// single-threaded tree-sitter parse of the files the pass maps (CPU time).
//
//   bench_generate [--benchmark_filter=...]
//
// Each benchmark takes the tree as its argument: 0 the project sources, 1 the grammars,
// then one tree per archive of the corpus of public repositories (`*.tar.zst`, in name
// order, unpacked with tar into the copy) when the folder is there: MORVEX_BENCH_CORPUS,
// else ../shared/corpus beside the checkout. The trees are listed on standard error.
// MapPass reports wall time, the process's CPU time over all threads, MB/s of mapped
// source and the worker count; MapPassOneWorker is the same pass on one thread.
// Generate is a whole `generate` run (index files, MORVEX.md, .gitignore) with
// embeddings off (no python3 on PATH) and without the analysis an earlier run kept in the
// index folder; GenerateAgainKept the same again in the process that made the last one,
// with the analysis it kept. The tool server's calls, in this process on a
// tree it generated: WarmCall is the staleness check and a `where` on a fresh index;
// FirstCallAfter the same after a change (the second argument: 0 one edited file, 1 ten,
// 2 an added file, 3 a deleted one, 4 a touched one), the refresh included; ParseOfChanged
// the parse of the 1 or 10 files edited (the floor the refresh adds to a warm call);
// FirstCallsSideBySide four copies making their first call after one edit at once.
// ArchitectureCheck is `architecture check` of a bundle made and committed over the tree,
// against ArchitectureCheckFloor, reading and hashing the inputs its manifest lists.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/parallel.hpp"
#include "base/src/process.hpp"
#include "base/src/sha256.hpp"
#include "bench/common/bare_parse.hpp"
#include "bench/common/map_trees.hpp"
#include "bench/common/quiet_run.hpp"
#include "bench/common/source_dir.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/commands/where_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/generate_cmd_kept.hpp"
#include "morvex/src/config.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/generator/collect.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace fs = std::filesystem;

namespace {

struct Tree {
  fs::path root;
  std::vector<std::string> paths;  // the collected files
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

// The corpus archives in name order; none when the folder is missing.
const std::vector<fs::path>& corpus_archives() {
  static const std::vector<fs::path> archives = [] {
    const char* chosen = std::getenv("MORVEX_BENCH_CORPUS");
    const fs::path dir = chosen != nullptr && *chosen != '\0' ? fs::path(chosen)
                                                              : fs::path(olvet_bench::source_dir) / ".." / "shared" / "corpus";
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->path().native().ends_with(".tar.zst") && it->is_regular_file(ec)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return archives;
}

struct Copy {
  fs::path dir;
  std::vector<Tree> trees;

  Copy() {
    dir = fs::temp_directory_path() / ("morvex-bench-generate-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const olvet_bench::MapTrees copied = olvet_bench::copy_map_trees(olvet_bench::source_dir, dir);
    trees.resize(2 + corpus_archives().size());
    trees[0].root = copied.project;
    trees[1].root = copied.grammars;
    for (std::size_t i = 0; i < corpus_archives().size(); ++i) {
      const fs::path& archive = corpus_archives()[i];
      std::string name = archive.filename().string();
      name.resize(name.size() - std::string_view(".tar.zst").size());
      Tree& t = trees[2 + i];
      t.root = dir / "corpus" / name;
      fs::create_directories(t.root);
      base::process::Command tar{"tar", {"--zstd", "-xf", fs::absolute(archive).native(), "-C", t.root.native()}};
      const base::process::Outcome outcome = base::process::run(tar);
      const auto* done = std::get_if<base::process::Finished>(&outcome);
      if (done == nullptr || !done->success()) std::fprintf(stderr, "could not unpack %s\n", archive.c_str());
    }
    const morvex::config::GeneratorConfig settings;
    for (std::size_t i = 0; i < trees.size(); ++i) {
      Tree& t = trees[i];
      for (const fs::path& p : morvex::generator::collect::collect_files(t.root, settings)) {
        auto text = base::atomic_file::read_regular_file(p);
        if (!text) continue;
        t.bytes += text->size();
        t.paths.push_back(p.native());
        t.texts.push_back(std::move(*text));
      }
      std::fprintf(stderr, "tree %zu %s: %zu files, %.2f MB\n", i, t.root.filename().c_str(), t.paths.size(),
                   t.bytes / 1e6);
    }
  }
  ~Copy() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Copy& copy() {
  static const Copy c;
  return c;
}

const Tree& tree(const benchmark::State& state) { return copy().trees[state.range(0)]; }

void map_pass(benchmark::State& state, std::size_t workers) {
  const Tree& t = tree(state);
  for (auto _ : state) {
    auto result = morvex::generator::generate_with_facts(t.root, morvex::config::GeneratorConfig{},
                                                         morvex::generator::PassWorkers{workers});
    benchmark::DoNotOptimize(result.first.layers.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["files"] = static_cast<double>(t.paths.size());
}

void BM_MapPass(benchmark::State& state) { map_pass(state, base::parallel::usable_cpus()); }
void BM_MapPassOneWorker(benchmark::State& state) { map_pass(state, 1); }

// universal-ctags -R over the same copy, skipping the same names.
void BM_CtagsFloor(benchmark::State& state) {
  const Tree& t = tree(state);
  base::process::Command ctags{"ctags",
                              {"-R", "-f", (copy().dir / "tags").native(), "--exclude=.*", "--exclude=MORVEX.md"}};
  for (const std::string& name : morvex::config::default_exclude_dirs()) ctags.arg("--exclude=" + name);
  ctags.arg(t.root.native());
  for (auto _ : state) {
    const base::process::Outcome outcome = base::process::run(ctags);
    const auto* done = std::get_if<base::process::Finished>(&outcome);
    if (done == nullptr || !done->success()) {
      state.SkipWithError("universal-ctags did not run (scripts/install-deps.sh installs it)");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

// The bare single-threaded tree-sitter parse of every mapped file.
void BM_BareParseFloor(benchmark::State& state) {
  const Tree& t = tree(state);
  for (auto _ : state) {
    std::size_t nodes = 0;
    for (std::size_t i = 0; i < t.paths.size(); ++i) {
      nodes += olvet_bench::bare_parse(tarnwick::semantic_language::extension_of(t.paths[i]), t.texts[i]);
    }
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

// A folder with a link to git alone, for the runs' PATH: no embedding helper runs.
const fs::path& git_only_bin() {
  static const fs::path bin = [] {
    const fs::path dir = copy().dir / "bin";
    fs::create_directories(dir);
    if (auto git = morvex::commands::callers_cmd::find_on_path({"git"}); git && !fs::exists(dir / "git")) {
      fs::create_symlink(*git, dir / "git");
    }
    return dir;
  }();
  return bin;
}

// While alive: the runs' summary and warnings on the null device, and that PATH.
struct QuietRun : olvet_bench::QuietRun {
  QuietRun() : olvet_bench::QuietRun(git_only_bin()) {}
};

morvex::commands::generate_cmd::GenerateOptions bench_options() {
  morvex::commands::generate_cmd::GenerateOptions o;
  o.purpose = "Benchmark tree";
  return o;
}

void BM_Generate(benchmark::State& state) {
  const Tree& t = tree(state);
  for (auto _ : state) {
    const QuietRun quiet;
    morvex::commands::generate_cmd::clear_kept_results();
    fs::remove(t.root / morvex::index::kIndexDirName / morvex::commands::generate_cmd::kKeptAnalysisFile);
    const base::Status s = morvex::commands::generate_cmd::generate(t.root, t.root / "MORVEX.md", bench_options());
    if (!s) {
      state.SkipWithError(s.message().c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

// The files a change touches in a tree that has an index: `count` indexed source files
// spread over the keys of its fingerprints (no manifest, no settings).
std::vector<std::string> spread_sources(const fs::path& root, std::size_t count) {
  auto project = morvex::index::files::read_project(root / ".morvex");
  const auto* index = std::get_if<morvex::index::ProjectIndex>(&project);
  std::vector<std::string> candidates;
  if (index == nullptr) return candidates;
  for (const auto& [key, fingerprint] : index->file_hashes) {
    const std::string ext = fs::path(key).extension().string();
    const bool source = ext == ".rs" || ext == ".go" || ext == ".py" || ext == ".ts" || ext == ".tsx" || ext == ".js" ||
                        ext == ".c" || ext == ".cc" || ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".swift";
    if (source && !morvex::index::freshness::reaches_beyond_itself(key) && fingerprint.size() == 64) {
      candidates.push_back(key);
    }
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count && i < candidates.size(); ++i) {
    out.push_back(candidates[(2 * i + 1) * candidates.size() / (2 * count)]);
  }
  return out;
}

// A comment line in the file's language.
void append_comment(const fs::path& file, int round) {
  std::ofstream(file, std::ios::app) << (file.extension() == ".py" ? "\n# refresh " : "\n// refresh ") << round << "\n";
}

// What a tool call does on a fresh index: the staleness check and a query that reads
// the symbols (where).
void warm_call(const fs::path& root) {
  namespace fresh = morvex::index::freshness;
  if (fresh::staleness_mode(root) != fresh::StalenessMode{fresh::StalenessMode::Fresh{}}) return;
  (void)morvex::commands::where_cmd::where_cmd(root, "main", std::nullopt);
}

// The same after a change: the staleness check, the refresh it asks for, the query.
bool first_call(const fs::path& root) {
  namespace gen = morvex::commands::generate_cmd;
  namespace fresh = morvex::index::freshness;
  const fresh::StalenessMode mode = fresh::staleness_mode(root);
  const auto* incremental = std::get_if<fresh::StalenessMode::Incremental>(&mode.value);
  if (incremental == nullptr || !gen::incremental_refresh(root, incremental->paths)) return false;
  (void)morvex::commands::where_cmd::where_cmd(root, "main", std::nullopt);
  return true;
}

// A fresh index of the tree in this process, the staleness check's fingerprints taken.
bool indexed(const Tree& t) {
  const QuietRun quiet;
  if (!morvex::commands::generate_cmd::generate(t.root, t.root / "MORVEX.md", bench_options())) return false;
  warm_call(t.root);
  return true;
}

// A generation again over the unchanged tree by the process that made the last one,
// with the analysis it kept: what a second run costs when the per-file results are at hand.
void BM_GenerateAgainKept(benchmark::State& state) {
  const Tree& t = tree(state);
  if (!indexed(t)) {
    state.SkipWithError("the generation failed");
    return;
  }
  for (auto _ : state) {
    const QuietRun quiet;
    if (!morvex::commands::generate_cmd::generate(t.root, t.root / "MORVEX.md", bench_options())) {
      state.SkipWithError("the generation failed");
      return;
    }
  }
}

void BM_WarmCall(benchmark::State& state) {
  const Tree& t = tree(state);
  if (!indexed(t)) {
    state.SkipWithError("the generation failed");
    return;
  }
  for (auto _ : state) {
    const QuietRun quiet;
    warm_call(t.root);
  }
}

// The change a first call finds, by the second argument: 0 one edited file, 1 ten edited
// files, 2 an added file, 3 a deleted file, 4 a touched file (no refresh).
enum Change : int { kOneEdit, kTenEdits, kAdded, kDeleted, kTouched };

void BM_FirstCallAfter(benchmark::State& state) {
  namespace gen = morvex::commands::generate_cmd;
  const Tree& t = tree(state);
  const auto change = static_cast<Change>(state.range(1));
  if (!indexed(t)) {
    state.SkipWithError("the generation failed");
    return;
  }
  const std::vector<std::string> files = spread_sources(t.root, change == kTenEdits ? 10 : 1);
  if (files.empty()) {
    state.SkipWithError("no source file to change");
    return;
  }
  const fs::path first = t.root / files.front();
  const fs::path added = first.parent_path() / ("bench_added" + first.extension().string());
  const std::string text = base::atomic_file::read_regular_file(first).value_or("");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    switch (change) {
      case kOneEdit:
      case kTenEdits:
        for (const std::string& f : files) append_comment(t.root / f, round);
        break;
      case kAdded: std::ofstream(added, std::ios::trunc) << text; break;
      case kDeleted: fs::remove(first); break;
      case kTouched: std::filesystem::last_write_time(first, fs::file_time_type::clock::now()); break;
    }
    ++round;
    state.ResumeTiming();
    {
      const QuietRun quiet;
      if (change == kTouched) {
        warm_call(t.root);
      } else if (!first_call(t.root)) {
        state.SkipWithError("the index did not refresh");
        return;
      }
    }
    state.PauseTiming();
    // Back to the tree the next round changes.
    if (change == kAdded || change == kDeleted) {
      if (change == kAdded) fs::remove(added);
      if (change == kDeleted) std::ofstream(first, std::ios::trunc) << text;
      const QuietRun quiet;
      (void)first_call(t.root);
    }
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(change == kTenEdits ? files.size() : 1);
}

// The parse of the files a change hands the refresh (the facts of each file, as the
// refresh takes them).
void BM_ParseOfChanged(benchmark::State& state) {
  const Tree& t = tree(state);
  if (!fs::exists(t.root / ".morvex/project.json") && !indexed(t)) {
    state.SkipWithError("the generation failed");
    return;
  }
  const std::vector<std::string> files = spread_sources(t.root, static_cast<std::size_t>(state.range(1)));
  std::vector<std::pair<std::string, std::string>> texts;
  for (const std::string& f : files) {
    texts.emplace_back((t.root / f).native(), base::atomic_file::read_regular_file(t.root / f).value_or(""));
  }
  for (auto _ : state) {
    for (const auto& [path, text] : texts) {
      tarnwick::facts::tree_memo().reset();
      tarnwick::facts::facts_memo().reset();
      auto facts = morvex::generator::extract_file_facts(path, text, base::sha256::digest(text));
      benchmark::DoNotOptimize(facts.digest);
    }
  }
}

// Copies of the tool server on one root, each making its first call after one edit at
// the same time: one refreshes, the others find it done.
void BM_FirstCallsSideBySide(benchmark::State& state) {
  const Tree& t = tree(state);
  if (!indexed(t)) {
    state.SkipWithError("the generation failed");
    return;
  }
  const std::vector<std::string> files = spread_sources(t.root, 1);
  if (files.empty()) {
    state.SkipWithError("no source file to change");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    append_comment(t.root / files.front(), round++);
    state.ResumeTiming();
    const QuietRun quiet;
    std::vector<std::thread> copies;
    for (int i = 0; i < 4; ++i) {
      copies.emplace_back([&] {
        namespace gen = morvex::commands::generate_cmd;
        namespace fresh = morvex::index::freshness;
        const fresh::StalenessMode mode = fresh::staleness_mode(t.root);
        if (const auto* incremental = std::get_if<fresh::StalenessMode::Incremental>(&mode.value)) {
          (void)gen::incremental_refresh(t.root, incremental->paths);
        }
        (void)morvex::commands::where_cmd::where_cmd(t.root, "main", std::nullopt);
      });
    }
    for (std::thread& c : copies) c.join();
  }
}

// The tree as a project that keeps its architecture bundle in git: the tree committed,
// its index, the bundle made from it and committed on top.
bool bundled(const Tree& t) {
  static std::set<fs::path> done;
  if (done.contains(t.root)) return true;
  if (!indexed(t)) return false;
  const auto git = [&](std::vector<std::string> args) {
    base::process::Command c = base::process::git_command({"-C", t.root.native()});
    for (std::string& a : args) c.arg(std::move(a));
    c.set_env("GIT_AUTHOR_NAME", "b").set_env("GIT_AUTHOR_EMAIL", "b@x");
    c.set_env("GIT_COMMITTER_NAME", "b").set_env("GIT_COMMITTER_EMAIL", "b@x");
    const base::process::Outcome outcome = base::process::run(c);
    const auto* finished = std::get_if<base::process::Finished>(&outcome);
    return finished != nullptr && finished->success();
  };
  namespace ag = morvex::commands::architecture_generate_cmd;
  if (!git({"init", "-q"}) || !git({"add", "-A"}) || !git({"commit", "-qm", "tree"})) return false;
  {
    const QuietRun quiet;
    if (!morvex::commands::generate_cmd::generate(t.root, t.root / "MORVEX.md", bench_options())) return false;
    if (!ag::architecture_generate(t.root, "docs/architecture", ag::ArchitectureGenerateOptions{})) return false;
  }
  if (!git({"add", "-A"}) || !git({"commit", "-qm", "bundle"})) return false;
  done.insert(t.root);
  return true;
}

// `architecture check` of the committed bundle, evaluation and documentation health
// included, as the command runs it.
void BM_ArchitectureCheck(benchmark::State& state) {
  namespace ag = morvex::commands::architecture_generate_cmd;
  const Tree& t = tree(state);
  if (!bundled(t)) {
    state.SkipWithError("the bundle could not be made");
    return;
  }
  for (auto _ : state) {
    auto outcome = ag::architecture_check_evaluate(t.root, "docs/architecture", ag::ArchitectureCheckOptions{});
    if (!outcome || !std::holds_alternative<ag::outcome::Fresh>(*outcome)) {
      state.SkipWithError("the bundle is not fresh");
      return;
    }
  }
}

// Its floor: reading and hashing every input the bundle's manifest lists.
void BM_ArchitectureCheckFloor(benchmark::State& state) {
  namespace ag = morvex::commands::architecture_generate_cmd;
  const Tree& t = tree(state);
  if (!bundled(t)) {
    state.SkipWithError("the bundle could not be made");
    return;
  }
  auto manifest = ag::read_manifest(t.root / "docs/architecture/manifest.json");
  if (!manifest) {
    state.SkipWithError(manifest.message().c_str());
    return;
  }
  for (auto _ : state) {
    for (const ag::ManifestInput& input : manifest->inputs) {
      benchmark::DoNotOptimize(morvex::index::freshness::hash_current_file(t.root / input.path));
    }
  }
  state.counters["inputs"] = static_cast<double>(manifest->inputs.size());
}

void changes(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < 2 + corpus_archives().size(); ++i) {
    for (int change = kOneEdit; change <= kTouched; ++change) b->Args({static_cast<std::int64_t>(i), change});
  }
  b->Unit(benchmark::kMillisecond);
}

void changed_counts(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < 2 + corpus_archives().size(); ++i) {
    for (const std::int64_t count : {1, 10}) b->Args({static_cast<std::int64_t>(i), count});
  }
  b->Unit(benchmark::kMillisecond);
}

void trees(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < 2 + corpus_archives().size(); ++i) b->Arg(static_cast<std::int64_t>(i));
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_MapPass)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_MapPassOneWorker)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CtagsFloor)->Apply(trees)->UseRealTime();
BENCHMARK(BM_BareParseFloor)->Apply(trees)->MeasureProcessCPUTime();
// Last: these write the index, the map and .gitignore into the copies.
BENCHMARK(BM_Generate)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_GenerateAgainKept)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WarmCall)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_FirstCallAfter)->Apply(changes)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ParseOfChanged)->Apply(changed_counts)->MeasureProcessCPUTime();
BENCHMARK(BM_FirstCallsSideBySide)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
// Last: these commit the trees and write a bundle into them.
BENCHMARK(BM_ArchitectureCheck)->Apply(trees)->UseRealTime();
BENCHMARK(BM_ArchitectureCheckFloor)->Apply(trees)->UseRealTime();

BENCHMARK_MAIN();
