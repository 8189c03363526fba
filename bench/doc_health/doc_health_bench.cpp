// Documentation health over a git repository of 300 Rust files, each with four
// documented public functions and 20 commits of history (every commit changes one
// function body or doc of every file), against its floor: the same `git blame` and
// `git log` runs per file through the process runner, which freshness cannot avoid.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/index/git.hpp"

namespace {

namespace fs = std::filesystem;
namespace dh = morvex::commands::doc_health;
namespace idx = morvex::index;
using namespace std::chrono_literals;

constexpr int kFiles = 300;
// Must stay at 60 or below: the commit number becomes the minute of the commit date in git().
constexpr int kCommits = 20;
constexpr int kFunctions = 4;

// Runs one git command in root with a fixed identity and a date derived from the commit number, so
// the history doesn't depend on who runs the benchmark or when. Commit 7 is dated 00:07.
void git(const fs::path& root, std::vector<std::string> args, int commit) {
  base::process::Command c{"git", {"-C", root.string()}};
  for (auto& a : args) c.arg(std::move(a));
  const std::string date = fmt::format("2024-01-01T00:{:02}:00Z", commit);
  c.set_env("GIT_AUTHOR_NAME", "b").set_env("GIT_AUTHOR_EMAIL", "b@x").set_env("GIT_COMMITTER_NAME", "b");
  c.set_env("GIT_COMMITTER_EMAIL", "b@x").set_env("GIT_AUTHOR_DATE", date).set_env("GIT_COMMITTER_DATE", date);
  // HOME points into the repository so that the user's own git settings don't apply. The unset
  // variables would otherwise override -C and steer the command to another repository, for
  // instance when started from a git hook.
  c.set_env("HOME", root.string()).unset_env("GIT_DIR").unset_env("GIT_WORK_TREE").unset_env("GIT_INDEX_FILE");
  const auto r = base::process::run(c);
  const auto* done = std::get_if<base::process::Finished>(&r);
  // An incomplete history would make the timings meaningless, so a command that didn't finish or
  // returned an error ends the process.
  if (done == nullptr || !done->success()) std::abort();
}

// File `i` at commit `k`: one function's body or doc differs from the commit before.
std::string rust_file(int i, int k) {
  std::string out = fmt::format("//! Module {} of the benchmark.\n\nuse std::fmt;\n\n", i);
  for (int f = 0; f < kFunctions; ++f) {
    const bool doc_turn = (i + f + k) % 7 == 0;
    // The new number moves to the next function with each commit, and the one that held it returns
    // to 0. For file 0, commit 18 gives function 2 the offset 18; commit 19 gives function 3 the
    // offset 19 and sets function 2 back to 0. Every file thus changes in every commit, which git
    // needs, since it refuses an empty commit.
    const int version = (i + k) % kFunctions == f ? k : 0;
    out += fmt::format("/// Computes the {} value of part {} from the given input.\n", doc_turn ? "next" : "current", f);
    out += fmt::format("/// Revision {} of the documented contract.\n", doc_turn ? k : 0);
    out += fmt::format("pub fn compute_{}_{}(input: u64) -> u64 {{\n    let base = input * {};\n", i, f, f + 1);
    out += fmt::format("    let offset = {};\n    base + offset\n}}\n\n", version);
  }
  return out + "fn private_helper() {}\n";
}

// Owns the directory on disk: destroying any instance deletes it, so hand it around by reference
// and don't copy it.
struct Repository {
  fs::path root;
  std::vector<idx::FileEntry> files;
  std::vector<idx::SymbolEntry> symbols;
  std::vector<idx::SubsystemIndex> subsystems;

  ~Repository() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Repository& repository() {
  static const Repository data = [] {
    Repository r;
    // The process id keeps runs at the same time out of each other's directory.
    r.root = fs::temp_directory_path() / fmt::format("morvex-doc-health-bench-{}", ::getpid());
    fs::create_directories(r.root / "src");
    git(r.root, {"init", "-q"}, 0);
    std::ofstream(r.root / "morvex.toml") << "[subsystem.core]\nfiles = [\"src/**\"]\n";
    for (int k = 0; k < kCommits; ++k) {
      // The stream is a temporary that closes at the end of the statement, so the text is on disk
      // before git adds it.
      for (int i = 0; i < kFiles; ++i) std::ofstream(r.root / fmt::format("src/m{:03}.rs", i)) << rust_file(i, k);
      git(r.root, {"add", "-A"}, k);
      git(r.root, {"commit", "-q", "-m", fmt::format("commit {}", k)}, k);
    }
    // Built by hand to match the core subsystem in morvex.toml, which covers everything under src.
    idx::SubsystemIndex core;
    core.name = "core";
    for (int i = 0; i < kFiles; ++i) {
      const std::string rel = fmt::format("src/m{:03}.rs", i);
      const std::string absolute = (r.root / rel).string();
      idx::FileEntry e;
      e.path = rel;
      r.files.push_back(e);
      core.files.push_back(rel);
      // The symbols come from the text of the last commit, generated again instead of read back,
      // so their positions fit the working tree that git blames.
      for (auto& s : morvex::commands::generate_cmd::extract_file_symbols(
               absolute, rel, morvex::generator::extract_file_facts(absolute, rust_file(i, kCommits - 1), {}))) {
        r.symbols.push_back(std::move(s));
      }
    }
    r.subsystems.push_back(std::move(core));
    return r;
  }();
  return data;
}

// Runs two git processes per file, one after the other: 600 per iteration for the 300 files.
void BM_DocHealth_GitFloor(benchmark::State& state) {
  const Repository& r = repository();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& f : r.files) {
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"blame", "--line-porcelain", "--", f.path},
            std::vector<std::string>{"log", "--format=%H", "HEAD", "--", f.path}}) {
        const auto run = morvex::index::git::run(r.root, args, 60s);
        // std::get throws if the run didn't finish, so a timeout can't pass for a fast result.
        bytes += std::get<base::process::Finished>(run).out.size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["files"] = static_cast<double>(r.files.size());
}
BENCHMARK(BM_DocHealth_GitFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocHealth_FromIndex(benchmark::State& state) {
  const Repository& r = repository();
  // Declared outside the loop so that the counters can report the last iteration's result.
  dh::DocumentationHealth h;
  for (auto _ : state) {
    h = dh::DocumentationHealth::from_index(r.root, r.files, r.symbols, r.subsystems);
    benchmark::DoNotOptimize(h);
  }
  // The counters show how the docs were classified, so a run that was quick because freshness was
  // unavailable can be told apart.
  const auto& f = h.verified_doc_freshness;
  state.counters["fresh"] = static_cast<double>(f.numerator);
  state.counters["stale"] = static_cast<double>(f.stale);
  state.counters["unavailable"] = static_cast<double>(f.unavailable);
}
BENCHMARK(BM_DocHealth_FromIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
