// The caller, grep, diff-impact, path and inspect queries on a large tree: this
// checkout's library and program sources copied 20 times into distinct folders of a
// scratch git repository, indexed by `generate` (no embeddings), with one more commit
// that changes three files. Every output goes to the null device; the cache is warm
// after the first iteration.
//
// grep runs beside ripgrep (`rg -j1`, `rg`) and `git grep` (`--threads=1` and default)
// on the same tree for a rare literal, a common identifier and a regular expression
// with \b and a class, each reporting the bytes of the tree as bytes processed (MB/s).
// Each other query's floor is the typed read of exactly the index files it reads (held
// together, as the query holds them), with the raw read of the files `callers` scans and
// the `git diff` of `diff-impact`; callers also runs beside `git grep -n -F NAME` over
// the same files.
//
//   bench_queries [--benchmark_filter=...]
//   MORVEX_BENCH_TREE=DIR keeps (or reuses) the tree in DIR instead of a temporary one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "bench/common/map_trees.hpp"
#include "bench/common/null_stdout.hpp"
#include "bench/common/source_dir.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/commands/diff_impact_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/grep_cmd.hpp"
#include "morvex/src/commands/inspect_cmd.hpp"
#include "morvex/src/commands/path_cmd.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/git.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = morvex::index::files;
namespace c = morvex::commands;

// The copies are named copy00 to copy19. The paths below and the files changed in tree() name
// copies 00, 03 and 07, so this must not drop below 8.
constexpr int kCopies = 20;
// The folder of this benchmark is not among those copied into the tree, so the patterns written
// here do not add matches of their own.
constexpr const char* kRare = "kMaxLspHeaderLine";
constexpr const char* kCommon = "path";
// Matches a whole word made of one capital, some small letters and "Entry". "FileEntry" matches;
// "DirFileEntry" does not, because the small letters cannot run across the second capital and no
// word boundary precedes it.
constexpr const char* kRegex = R"(\b[A-Z][a-z]+Entry\b)";
constexpr const char* kCallee = "lines_containing";
constexpr const char* kInspected = "copy00/morvex/src/commands/grep_cmd.cpp";
constexpr const char* kPathFrom = "copy00/morvex/src/commands/grep_cmd.cpp";
constexpr const char* kPathTo = "copy00/base/src/regex.hpp";

using olvet_bench::NullStdout;

// Runs one git command in root and waits up to ten minutes, since adding and committing twenty
// copies can take a while. args must not be empty, because the message prints its first element.
// The outcome is a variant: when it does not hold Finished there is no error text to show, and the
// message ends empty.
bool git(const fs::path& root, std::vector<std::string> args) {
  const auto outcome = morvex::index::git::run(root, args, std::chrono::minutes(10));
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  if (done == nullptr || !done->success()) {
    std::fprintf(stderr, "git %s failed: %s\n", args.front().c_str(), done != nullptr ? done->err.c_str() : "");
    return false;
  }
  return true;
}

struct Tree {
  fs::path root;
  std::uint64_t bytes = 0;  // of the copied sources
};

// Makes the tree on first use and shares it among all benchmarks of the process. The steps depend
// on their order: copy, commit, index, then change three files and commit again. HEAD~1 is thus
// the indexed state, and the difference to HEAD is exactly those three files.
const Tree& tree() {
  static const Tree made = [] {
    Tree t;
    const char* kept = std::getenv("MORVEX_BENCH_TREE");
    // An empty variable counts as unset. The temporary name contains the process id, so two runs
    // at the same time do not share a tree.
    t.root = kept != nullptr && *kept != '\0' ? fs::path(kept)
                                             : fs::temp_directory_path() / ("morvex-bench-queries-" + std::to_string(::getpid()));
    // The index's project file is the sign of a finished tree. A folder that lacks it is removed
    // with everything in it and built anew, so MORVEX_BENCH_TREE must name a folder that holds
    // nothing else of value.
    const bool reuse = fs::exists(t.root / ".morvex/project.json");
    if (!reuse) {
      fs::remove_all(t.root);
      for (int i = 0; i < kCopies; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "copy%02d", i);
        for (const char* dir : {"base", "tarnwick", "toolhost", "morvex", "src"}) {
          olvet_bench::copy_regular_files(fs::path(olvet_bench::source_dir) / dir, t.root / name / dir, false);
        }
      }
      // Written before the first commit, so that "add -A" and the later commit leave the index and
      // the generated document alone. ripgrep honours this file too and so skips the generated
      // document, which the tree's byte count also leaves out.
      std::ofstream(t.root / ".gitignore") << ".morvex/\nMORVEX.md\n";
      const std::vector<std::pair<std::string, std::string>> identity = {
          {"user.name", "bench"}, {"user.email", "bench@example.invalid"}};
      git(t.root, {"init", "-q", "-b", "main"});
      // Git refuses to commit without a name and an email. Setting them in this repository makes
      // the build independent of the user's global configuration.
      for (const auto& [k, v] : identity) git(t.root, {"config", k, v});
      git(t.root, {"add", "-A"});
      git(t.root, {"commit", "-q", "-m", "the tree"});
      c::generate_cmd::GenerateOptions options;
      options.purpose = "The olvet and morvex sources, twenty times";
      {
        // Lives only in this block, around the one call whose output should disappear. Failures
        // still show, as they are printed to stderr.
        const NullStdout quiet;
        const base::Status made_index = c::generate_cmd::generate(t.root, t.root / "MORVEX.md", options);
        if (!made_index.ok()) std::fprintf(stderr, "generate failed: %s\n", made_index.message().c_str());
      }
      for (const char* changed : {"copy00/base/src/regex.cpp", "copy03/tarnwick/src/lines.cpp",
                                  "copy07/morvex/src/commands/grep_cmd.cpp"}) {
        // Opened for appending, so the file keeps its content and gains one comment line. The
        // stream is a temporary and closes at the end of the statement, so the text is on disk
        // before git commits it.
        std::ofstream(t.root / changed, std::ios::app) << "// changed\n";
      }
      git(t.root, {"commit", "-q", "-am", "three changes"});
    }
    // Runs for a reused tree as well as a new one, because the byte count is not stored anywhere.
    // Calling disable_recursion_pending keeps the iterator from descending into the repository
    // data and the index, which no search is meant to read.
    for (auto it = fs::recursive_directory_iterator(t.root); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path().filename() == ".git" || it->path().filename() == ".morvex") {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && it->path().filename() != "MORVEX.md") t.bytes += it->file_size();
    }
    return t;
  }();
  return made;
}

// Runs one command function per iteration and turns a failed status into a benchmark error. The
// tree is made before the loop, so its building is not timed.
template <class F>
void query(benchmark::State& state, F&& run) {
  const Tree& t = tree();
  const NullStdout quiet;
  for (auto _ : state) {
    const base::Status s = run(t.root);
    // A search without a hit comes back as a failed status with this exact message. It is a valid
    // result here, so the comparison must follow the command's wording.
    if (!s.ok() && s.message() != "No matches found.") state.SkipWithError(s.message().c_str());
  }
}

// A program's run over the tree, its output on the null device.
void program(benchmark::State& state, std::vector<std::string> argv) {
  const Tree& t = tree();
  base::process::Command command{argv.front(), {argv.begin() + 1, argv.end()}};
  // The arguments name "." or paths relative to the root, so the program has to start there.
  command.cwd = t.root.string();
  command.stdout_to(base::process::Output::null_device()).stderr_to(base::process::Output::null_device());
  for (auto _ : state) {
    const auto outcome = base::process::run(command);
    const auto* done = std::get_if<base::process::Finished>(&outcome);
    // grep-like programs exit with 1 when nothing matched.
    if (done == nullptr || (!done->success() && done->exit_code() != 1)) state.SkipWithError("the program failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

void Grep(benchmark::State& state, const char* pattern) {
  query(state, [&](const fs::path& r) { return c::grep_cmd::grep_cmd(r, pattern, false, false, false, false, false); });
  // Each search is credited with the size of the whole tree, the same figure that program() uses,
  // so the MB/s columns can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree().bytes));
}
// The explicit "." matters: without a path ripgrep may decide to read standard input when that is
// not a terminal.
void RgOneThread(benchmark::State& s, const char* pattern) { program(s, {"rg", "-j1", "-n", pattern, "."}); }
void Rg(benchmark::State& s, const char* pattern) { program(s, {"rg", "-n", pattern, "."}); }
void GitGrepOneThread(benchmark::State& s, const char* pattern) {
  // With -E the pattern is an extended expression. In git's default basic syntax the + of the
  // class pattern would stand for a literal plus sign.
  program(s, {"git", "grep", "--threads=1", "-n", "-E", pattern});
}
void GitGrep(benchmark::State& s, const char* pattern) { program(s, {"git", "grep", "-n", "-E", pattern}); }

// Registers the five searchers for one pattern, so that their rows stand together under the same
// name. The last line has no semicolon, as the place of use supplies it.
#define GREP_ROW(name, pattern)                                                      \
  BENCHMARK_CAPTURE(Grep, name, pattern)->Unit(benchmark::kMillisecond)->UseRealTime();             \
  BENCHMARK_CAPTURE(RgOneThread, name, pattern)->Unit(benchmark::kMillisecond)->UseRealTime();      \
  BENCHMARK_CAPTURE(Rg, name, pattern)->Unit(benchmark::kMillisecond)->UseRealTime();               \
  BENCHMARK_CAPTURE(GitGrepOneThread, name, pattern)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(GitGrep, name, pattern)->Unit(benchmark::kMillisecond)->UseRealTime()
GREP_ROW(rare_literal, kRare);
GREP_ROW(common_identifier, kCommon);
GREP_ROW(word_class_regex, kRegex);

// The files `callers` scans, as files.json lists them.
std::vector<fs::path> scanned(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& f : files::or_empty(files::read_file_entries(root / ".morvex"))) {
    const auto category = morvex::file_classify::classify(f.path);
    if (category == morvex::file_classify::FileCategory::Source ||
        category == morvex::file_classify::FileCategory::Test ||
        category == morvex::file_classify::FileCategory::BenchmarkOrExample) {
      out.push_back(root / f.path);
    }
  }
  return out;
}

void Callers(benchmark::State& s) {
  query(s, [](const fs::path& r) { return c::callers_cmd::callers_cmd(r, kCallee, "1", std::nullopt, false); });
}
// Does the reading of the callers query without its searching. The symbols and subsystems stay
// alive until the iteration ends, while each source file's text is released before the next one is
// read.
void CallersFloor(benchmark::State& s) {
  const fs::path root = tree().root;
  const fs::path dir = root / ".morvex";
  for (auto _ : s) {
    benchmark::DoNotOptimize(files::has_project(dir));
    const auto symbols = files::read_symbols(dir);
    const auto subsystems = files::read_subsystems(dir);
    for (const fs::path& p : scanned(root)) benchmark::DoNotOptimize(base::atomic_file::read_regular_file(p));
    // Passing the address makes the compiler assume that the object is looked at, so the read
    // above cannot be removed, and no copy is made.
    benchmark::DoNotOptimize(&symbols);
    benchmark::DoNotOptimize(&subsystems);
  }
}
void CallersGitGrep(benchmark::State& s) {
  // -F takes the name as plain text, and "--" ends the options so that what follows is read as
  // paths. The paths are made relative because the program runs in the root.
  std::vector<std::string> argv = {"git", "grep", "-n", "-F", kCallee, "--"};
  for (const fs::path& p : scanned(tree().root)) argv.push_back(fs::relative(p, tree().root).string());
  program(s, argv);
}
BENCHMARK(Callers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CallersFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CallersGitGrep)->Unit(benchmark::kMillisecond)->UseRealTime();

void DiffImpact(benchmark::State& s) {
  // HEAD~1 is the commit made before the three files were changed, so the query has a small and
  // known difference to work on.
  query(s, [](const fs::path& r) { return c::diff_impact_cmd::diff_impact_cmd(r, "HEAD~1"); });
}
void DiffImpactFloor(benchmark::State& s) {
  const fs::path root = tree().root;
  const fs::path dir = root / ".morvex";
  for (auto _ : s) {
    benchmark::DoNotOptimize(files::has_project(dir));
    // The arguments come from the command's own helper, so the floor follows along if the query's
    // diff options change. The time limit is only a bound on a hanging git.
    benchmark::DoNotOptimize(morvex::index::git::run(root, c::diff_impact_cmd::git_diff_args("HEAD~1"),
                                                     std::chrono::seconds(90)));
    const auto entries = files::read_file_entries(dir);
    const auto subsystems = files::read_subsystems(dir);
    const auto symbols = files::read_symbols(dir);
    const auto edges = files::read_edges(dir);
    benchmark::DoNotOptimize(&entries);
    benchmark::DoNotOptimize(&subsystems);
    benchmark::DoNotOptimize(&symbols);
    benchmark::DoNotOptimize(&edges);
  }
}
BENCHMARK(DiffImpact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DiffImpactFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both ends lie in copy00, so the query looks for a connection inside a single copy while the
// edges it loads are those of all twenty.
void Path(benchmark::State& s) {
  query(s, [](const fs::path& r) { return c::path_cmd::path_cmd(r, kPathFrom, kPathTo); });
}
// Reads the index parts in sequence and keeps them all until the iteration ends, so the cost of
// releasing them is included too. If the query starts to read another index file, it has to be
// added here, or the floor no longer matches.
void PathFloor(benchmark::State& s) {
  const fs::path dir = tree().root / ".morvex";
  for (auto _ : s) {
    benchmark::DoNotOptimize(files::has_project(dir));
    const auto edges = files::read_edges(dir);
    const auto entries = files::read_file_entries(dir);
    const auto project = files::read_project(dir);
    benchmark::DoNotOptimize(&edges);
    benchmark::DoNotOptimize(&entries);
    benchmark::DoNotOptimize(&project);
  }
}
BENCHMARK(Path)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PathFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void Inspect(benchmark::State& s) {
  query(s, [](const fs::path& r) { return c::inspect_cmd::inspect_cmd(r, kInspected); });
}
// Inspecting a single file still loads whole index files, so this floor grows with the tree and
// not with the file inspected.
void InspectFloor(benchmark::State& s) {
  const fs::path dir = tree().root / ".morvex";
  for (auto _ : s) {
    benchmark::DoNotOptimize(files::has_project(dir));
    const auto entries = files::read_file_entries(dir);
    const auto symbols = files::read_symbols(dir);
    const auto quality = files::read_quality(dir);
    const auto project = files::read_project(dir);
    benchmark::DoNotOptimize(&entries);
    benchmark::DoNotOptimize(&symbols);
    benchmark::DoNotOptimize(&quality);
    benchmark::DoNotOptimize(&project);
  }
}
BENCHMARK(Inspect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InspectFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
