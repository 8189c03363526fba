// The read views against their floors. `gaps` over a git repository of 2,000 files,
// each with one documented public function, against `FileDocHistory::load` of the same
// files (the git runs the queue cannot avoid). `docs --json`, `summary` and `cat` over
// the synthetic index of 10,000 files and 200,000 symbols against the typed read of the
// index files each one reads. `read` and `preview` of a 24,000-line source file against
// the bare `extract_functions` plus `extract_types` of the same text, each run parsing
// afresh. Reports go to /dev/null.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/process.hpp"
#include "bench/common/synthetic_index.hpp"
#include "morvex/src/commands/cat_cmd.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "morvex/src/commands/docs_cmd.hpp"
#include "morvex/src/commands/gaps_cmd.hpp"
#include "morvex/src/commands/preview_cmd.hpp"
#include "morvex/src/commands/read_cmd.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/index/files.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
namespace idx = morvex::index;
namespace files = morvex::index::files;
namespace cmd = morvex::commands;

constexpr int kGapFiles = 2000;
// Each generated function takes eight lines with the blank one after it, so 3,000 of them under a
// four-line header give 24,004 lines.
constexpr int kSourceFunctions = 3000;

// The process id in the name keeps two runs at the same time apart. The fixtures write only
// beneath this directory, because main removes the whole tree at the end.
const fs::path& work_dir() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / fmt::format("morvex-readviews-bench-{}", ::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Missing parent directories are created and an existing file is replaced. The stream is a
// temporary, so it is flushed and closed before the function returns and a reader can open the
// file at once.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Standard output and error sent to /dev/null for the span of one call.
template <class F>
void quietly(F&& run) {
  // Text still in the stdio buffer belongs to the real output; without this flush it would go to
  // /dev/null with the command's own.
  std::fflush(stdout);
  // These duplicates keep the original outputs open while descriptors 1 and 2 point elsewhere, so
  // that they can be put back afterwards.
  const int saved_out = ::dup(1);
  const int saved_err = ::dup(2);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);
  ::dup2(null, 2);
  ::close(null);
  run();
  // What the call left in the buffer has to leave while descriptor 1 still points to /dev/null, or
  // it would turn up in the benchmark report.
  std::fflush(stdout);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
}

// ----- the synthetic index ---------------------------------------------------------

const fs::path& index_root() {
  // Built once, on the first call. Benchmarks therefore call index_root() before their timing
  // loop, so that writing the files is not measured.
  static const fs::path root = [] {
    const fs::path r = work_dir() / "index";
    idx::ProjectIndex project;
    project.name = "bench";
    project.one_liner = "A synthetic project";
    project.language_primary = "rust";
    project.total_files = synthetic_index::kFiles;
    project.total_lines = 1'234'567;
    project.generated_at = "2024-01-01T00:00:00Z";
    std::vector<idx::SubsystemIndex> subsystems;
    for (int m = 0; m < 200; ++m) {
      idx::SubsystemIndex s;
      s.name = fmt::format("module_{:03}", m);
      s.purpose = fmt::format("Handles the requests of module {}", m);
      s.interface_symbols = {"Registry", "handle_request"};
      project.subsystems.push_back(s.name);
      subsystems.push_back(std::move(s));
    }
    std::vector<idx::QualityEntry> quality;
    for (int i = 0; i < synthetic_index::kFiles; ++i) {
      const std::string path = synthetic_index::file_path(i);
      project.file_hashes[path] = std::string(64, 'a');
      // Files are dealt out in turn: with 10,000 files each of the 200 subsystems gets 50, and
      // file 4321 goes to module_121 (4321 % 200).
      subsystems[static_cast<std::size_t>(i % 200)].files.push_back(path);
      idx::QualityEntry q;
      q.file = path;
      // The complexity cycles through 0 to 39; file 4321, the one BM_Cat asks for, gets 1.
      q.cognitive_complexity_max = static_cast<std::uint32_t>(i % 40);
      quality.push_back(std::move(q));
    }
    project.entry_points = {synthetic_index::file_path(0)};
    // typed() looks in this same .morvex directory under the names in files::, so the names
    // written here have to agree with those constants.
    write(r / ".morvex/project.json", codec::to_json(project));
    write(r / ".morvex/subsystems.json", codec::to_json(subsystems));
    write(r / ".morvex/files.json", codec::to_json(synthetic_index::file_entries()));
    write(r / ".morvex/symbols.json", codec::to_json(synthetic_index::symbols()));
    write(r / ".morvex/quality.json", codec::to_json(quality));
    return r;
  }();
  return root;
}

// Loads and decodes one index file from scratch on each call. Nothing is kept between calls, so a
// floor pays for the file read and the typed parse in every iteration.
template <class T>
void typed(benchmark::State& state, std::string_view name) {
  auto text = base::json::reader::load_file(index_root() / ".morvex" / name);
  auto r = codec::from_json<T>(*text);
  // A failed decode is reported as an error, so it cannot pass for a very fast read.
  if (!r) state.SkipWithError(r.message().c_str());
  benchmark::DoNotOptimize(r);
}

void BM_DocsJson(benchmark::State& state) {
  const fs::path& root = index_root();
  for (auto _ : state) {
    quietly([&] {
      benchmark::DoNotOptimize(cmd::docs_cmd::docs_cmd(root, false, std::nullopt, true, std::nullopt, false));
    });
  }
}
void BM_DocsJson_FloorTypedRead(benchmark::State& state) {
  // Called only for its effect: it puts the index on disk before the clock starts. Otherwise the
  // first typed() call would build it inside the loop.
  index_root();
  // The floor is comparable only while this list names the index files the command reads; a change
  // to what the command loads needs the same change here. That holds for the other typed-read
  // floors too.
  for (auto _ : state) {
    typed<std::vector<idx::SymbolEntry>>(state, files::kSymbolsFile);
    typed<std::vector<idx::FileEntry>>(state, files::kFilesFile);
    typed<std::vector<idx::SubsystemIndex>>(state, files::kSubsystemsFile);
  }
}

void BM_Summary(benchmark::State& state) {
  const fs::path& root = index_root();
  for (auto _ : state) quietly([&] { benchmark::DoNotOptimize(cmd::summary_cmd::summary(root)); });
}
void BM_Summary_FloorTypedRead(benchmark::State& state) {
  index_root();
  for (auto _ : state) {
    typed<idx::ProjectIndex>(state, files::kProjectFile);
    typed<std::vector<idx::SubsystemIndex>>(state, files::kSubsystemsFile);
    typed<std::vector<idx::FileEntry>>(state, files::kFilesFile);
    typed<std::vector<idx::SymbolEntry>>(state, files::kSymbolsFile);
  }
}

void BM_Cat(benchmark::State& state) {
  const fs::path& root = index_root();
  const std::optional<std::string> file = synthetic_index::file_path(4321);
  for (auto _ : state) {
    quietly([&] { benchmark::DoNotOptimize(cmd::cat_cmd::cat_index(root, file, std::nullopt, std::nullopt, false)); });
  }
}
// The symbol file is not part of this floor, so it is free of the largest list, the 200,000
// symbols.
void BM_Cat_FloorTypedRead(benchmark::State& state) {
  index_root();
  for (auto _ : state) {
    typed<std::vector<idx::FileEntry>>(state, files::kFilesFile);
    typed<std::vector<idx::QualityEntry>>(state, files::kQualityFile);
    typed<idx::ProjectIndex>(state, files::kProjectFile);
  }
}

// ----- gaps over a git history ------------------------------------------------------

struct GapsRepo {
  // The entries of paths are relative to root, in the order the files were made; the history floor
  // walks them one by one.
  fs::path root;
  std::vector<std::string> paths;
};

// Runs one git command inside root and aborts the whole program if it fails, since timings over a
// half-built repository would mean nothing.
void git(const fs::path& root, std::vector<std::string> args) {
  base::process::Command c{"git", {"-C", root.string()}};
  for (auto& a : args) c.arg(std::move(a));
  // A commit needs an author and a committer, which a machine without git settings lacks. Pointing
  // HOME at the repository keeps the user's own global settings out of the fixture.
  c.set_env("GIT_AUTHOR_NAME", "b").set_env("GIT_AUTHOR_EMAIL", "b@x").set_env("GIT_COMMITTER_NAME", "b");
  c.set_env("GIT_COMMITTER_EMAIL", "b@x").set_env("HOME", root.string());
  // These variables take precedence over the directory given with -C. Inherited from a git hook,
  // for example, they would send the commands to the outer repository.
  c.unset_env("GIT_DIR").unset_env("GIT_WORK_TREE").unset_env("GIT_INDEX_FILE");
  const auto r = base::process::run(c);
  // A null pointer means the result is something other than Finished; that and an unsuccessful
  // exit are treated alike.
  const auto* done = std::get_if<base::process::Finished>(&r);
  if (done == nullptr || !done->success()) std::abort();
}

const GapsRepo& gaps_repo() {
  static const GapsRepo repo = [] {
    GapsRepo g{work_dir() / "gaps", {}};
    fs::create_directories(g.root);
    git(g.root, {"init", "-q", "-b", "main"});
    std::vector<idx::FileEntry> entries;
    std::vector<idx::SymbolEntry> symbols;
    for (int i = 0; i < kGapFiles; ++i) {
      // Fifty directories of 40 files each: i = 123 gives src/m23/file_0123.rs.
      const std::string path = fmt::format("src/m{:02}/file_{:04}.rs", i % 50, i);
      write(g.root / path, fmt::format("//! File {}.\n\n/// Computes the value of part {} from the given input.\n"
                                       "pub fn compute_{}(input: u64) -> u64 {{\n    input + {}\n}}\n",
                                       i, i, i, i));
      idx::FileEntry e;
      e.path = path;
      e.description = fmt::format("File {}.", i);
      e.description_authored = true;
      entries.push_back(std::move(e));
      idx::SymbolEntry s;
      s.stable_id = fmt::format("fn::compute_{}", i);
      s.name = fmt::format("compute_{}", i);
      s.file = path;
      s.start_line = 4;
      s.end_line = 6;
      s.visibility = idx::SymbolVisibility::Public;
      // The same sentence as the `///` line in the source, so index and file agree.
      s.doc_comment = fmt::format("Computes the value of part {} from the given input.", i);
      symbols.push_back(std::move(s));
      g.paths.push_back(path);
    }
    git(g.root, {"add", "-A"});
    git(g.root, {"commit", "-q", "-m", "all"});
    // The index is written after the commit, so it stays untracked and the history holds only the
    // source files.
    write(g.root / ".morvex/project.json", codec::to_json(idx::ProjectIndex{}));
    write(g.root / ".morvex/files.json", codec::to_json(entries));
    write(g.root / ".morvex/symbols.json", codec::to_json(symbols));
    return g;
  }();
  return repo;
}

void BM_Gaps(benchmark::State& state) {
  const GapsRepo& repo = gaps_repo();
  for (auto _ : state) benchmark::DoNotOptimize(cmd::gaps_cmd::gaps_report(repo.root, false));
}
void BM_Gaps_FloorHistoryLoads(benchmark::State& state) {
  const GapsRepo& repo = gaps_repo();
  // One iteration is 2,000 separate loads, one per file, done in sequence.
  for (auto _ : state) {
    for (const std::string& path : repo.paths) {
      benchmark::DoNotOptimize(cmd::doc_staleness::FileDocHistory::load(repo.root, path));
    }
  }
}

// ----- read and preview of one large source file --------------------------------------

const fs::path& large_source() {
  static const fs::path path = [] {
    std::string text = "//! A large module.\n\nuse std::collections::HashMap;\n\n";
    for (int i = 0; i < kSourceFunctions; ++i) {
      // Doubled braces come out as single ones. The three placeholders all take i: the request in
      // the comment, the function's name and the threshold in its body.
      text += fmt::format(
          "/// Handles request {} and answers with its record.\n"
          "pub fn handle_{}(map: &HashMap<String, u64>, key: &str) -> Option<u64> {{\n"
          "    let value = map.get(key)?;\n    if *value > {} {{ return Some(*value); }}\n"
          "    std::fs::metadata(key).ok()?;\n    None\n}}\n\n",
          i, i, i);
    }
    const fs::path p = work_dir() / "large/src/handlers.rs";
    write(p, text);
    return p;
  }();
  return path;
}

std::string large_text() {
  std::ifstream in(large_source(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_Read(benchmark::State& state) {
  // Two steps up from large/src/handlers.rs is large, the root against which "src/handlers.rs" is
  // resolved.
  const fs::path root = large_source().parent_path().parent_path();
  // handle_2999 is the last function in the file, so a scan in source order has to pass all the
  // others first.
  const std::string symbol = fmt::format("handle_{}", kSourceFunctions - 1);
  for (auto _ : state) {
    // Facts remembered from the previous iteration would spare the parse, and only the first run
    // would show its cost. The reset is timed, here as in the preview and the floor.
    tarnwick::facts::facts_memo().reset();
    quietly([&] { benchmark::DoNotOptimize(cmd::read_cmd::read_cmd(root, "src/handlers.rs", symbol)); });
  }
}
void BM_Preview(benchmark::State& state) {
  const fs::path root = large_source().parent_path().parent_path();
  for (auto _ : state) {
    tarnwick::facts::facts_memo().reset();
    quietly([&] {
      benchmark::DoNotOptimize(cmd::preview_cmd::preview({large_source()}, false, root, true, std::nullopt));
    });
  }
}
void BM_ReadPreview_FloorExtract(benchmark::State& state) {
  // The text is loaded before the loop, so the floor holds extraction alone and no file read.
  const std::string text = large_text();
  const std::string path = large_source().string();
  for (auto _ : state) {
    tarnwick::facts::facts_memo().reset();
    benchmark::DoNotOptimize(tarnwick::functions::extract::extract_functions(path, text));
    benchmark::DoNotOptimize(tarnwick::types::extract::extract_types(path, text));
  }
}

// The fixed count stops the library from choosing its own number of iterations, each of which
// covers the histories of 2,000 files.
BENCHMARK(BM_Gaps)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Gaps_FloorHistoryLoads)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DocsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocsJson_FloorTypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary_FloorTypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cat_FloorTypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPreview_FloorExtract)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN() because the work directory must be removed after the
// last benchmark has run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // With the error code a failed removal does not throw, and the exit status stays 0. If no
  // fixture was built, work_dir() creates the directory here just to have it deleted.
  fs::remove_all(work_dir(), ec);
  return 0;
}
