// The scope check of a 40-file change (20 Rust files, half of them changed only inside
// their #[cfg(test)] module) in a repository of 10,000 tracked files with a code-map index
// of the same size (50 subsystems): the working-tree form, the form against a staged tree,
// and the classification alone; against the floor of the same run: the git children the
// check prescribes for that change, started bare one after another, plus one parse of
// the two index files.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/process.hpp"
#include "morvex/src/index.hpp"
#include "src/model/scope_check.hpp"

namespace {

namespace fs = std::filesystem;
namespace sc = olvet::model::scope_check;
namespace idx = morvex::index;

constexpr int kFiles = 10000;
constexpr int kSubsystems = 50;
constexpr int kChangedRust = 20;
constexpr int kChangedOther = 20;
const sc::ScopeLimits kLimits{3, 10, 6, 25};

std::string git_out(const fs::path& dir, std::vector<std::string> args, bool* ok = nullptr) {
  base::process::Command c{"git", {"-C", dir.string()}};
  for (auto& a : args) c.arg(std::move(a));
  const auto o = base::process::run(c);
  const auto* f = std::get_if<base::process::Finished>(&o);
  const bool success = f != nullptr && f->success();
  if (ok != nullptr) *ok = success;
  return success ? f->out : std::string();
}

void must(const fs::path& dir, std::vector<std::string> args) {
  bool ok = false;
  git_out(dir, std::move(args), &ok);
  if (!ok) std::abort();
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// File i: subsystem i % 50; every fourth file Rust with a test module, the rest Go.
std::string path_of(int i) {
  const int subsystem = i % kSubsystems;
  return i % 4 == 0 ? fmt::format("crates/s{:02}/src/f{:05}.rs", subsystem, i)
                    : fmt::format("pkg/s{:02}/f{:05}.go", subsystem, i);
}

std::string rust_text(int i, bool in_test, bool outside) {
  return fmt::format(
      "/// Item {0}.\npub fn item_{0}() -> u32 {{\n    {0}\n}}\n{1}\n#[cfg(test)]\nmod tests {{\n    use super::*;\n\n"
      "    #[test]\n    fn checks_{0}() {{\n        assert_eq!(item_{0}(), {0});\n    }}\n{2}}}\n",
      i, outside ? "pub fn extra() {}\n" : "", in_test ? "    fn helper() {}\n" : "");
}

std::string go_text(int i, bool changed) {
  return fmt::format("package s{:02}\n\n// F{} does its part.\nfunc F{}() int {{ return {} }}\n", i % kSubsystems, i, i,
                     changed ? i + 1 : i);
}

struct Project {
  fs::path root;
  std::string base;
  std::string tree;
  std::vector<std::string> measured;  // what the check measures, for the classification alone
  std::vector<std::string> rust_changed;

  Project() {
    root = fs::temp_directory_path() / ("olvet-scope-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    must(root, {"init", "-q", "-b", "main"});
    must(root, {"config", "user.name", "Bench"});
    must(root, {"config", "user.email", "bench@example.invalid"});
    // No packing in the background, which would race the timings and the removal.
    must(root, {"config", "gc.auto", "0"});
    must(root, {"config", "maintenance.auto", "false"});
    std::vector<idx::FileEntry> entries(kFiles);
    std::vector<idx::SubsystemIndex> subsystems(kSubsystems);
    for (int s = 0; s < kSubsystems; ++s) subsystems[s].name = fmt::format("subsystem-{:02}", s);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = path_of(i);
      put(root / path, i % 4 == 0 ? rust_text(i, false, false) : go_text(i, false));
      entries[i].path = path;
      entries[i].description = "A file of the benchmark's repository.";
      subsystems[i % kSubsystems].files.push_back(path);
    }
    put(root / ".gitignore", ".morvex/\n");
    must(root, {"add", "-A"});
    must(root, {"commit", "-q", "-m", "first"});
    base = trimmed(git_out(root, {"rev-parse", "HEAD"}));
    put(root / ".morvex/project.json", base::json::codec::to_json(idx::ProjectIndex{}));
    put(root / ".morvex/files.json", base::json::codec::to_json(entries));
    put(root / ".morvex/subsystems.json", base::json::codec::to_json(subsystems));

    // The branch: 20 Rust files (the first ten changed inside their tests only)
    // and 20 Go files, spread over the subsystems.
    must(root, {"checkout", "-q", "-b", "olvet/ISS-1"});
    for (int k = 0; k < kChangedRust; ++k) {
      const int i = k * 4 * 7;  // a Rust file
      const bool test_only = k < kChangedRust / 2;
      put(root / path_of(i), rust_text(i, true, !test_only));
      rust_changed.push_back(path_of(i));
      if (!test_only) measured.push_back(path_of(i));
    }
    for (int k = 0; k < kChangedOther; ++k) {
      const int i = k * 4 * 11 + 1;  // a Go file
      put(root / path_of(i), go_text(i, true));
      measured.push_back(path_of(i));
    }
    must(root, {"add", "-A"});
    must(root, {"commit", "-q", "-m", "change"});
    tree = trimmed(git_out(root, {"rev-parse", "HEAD^{tree}"}));
    const auto check = sc::check_scope_tree_with(root, base, tree, kLimits);
    if (check.file_count != measured.size()) std::abort();
  }
  ~Project() { fs::remove_all(root); }
};

const Project& project() {
  static const Project p;
  return p;
}

void BM_CheckScopeWorkingTree(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    auto result = sc::check_scope_working_tree_with(p.root, p.base, kLimits);
    if (result.file_count != p.measured.size()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(result);
  }
}

void BM_CheckScopeStagedTree(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    auto result = sc::check_scope_tree_with(p.root, p.base, p.tree, kLimits);
    if (result.file_count != p.measured.size()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(result);
  }
}

void BM_ClassifyMeasuredFiles(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    auto result = sc::classify_measured_files(p.root, p.measured, kLimits);
    if (result.subsystem_count == 0) state.SkipWithError("no subsystems");
    benchmark::DoNotOptimize(result);
  }
}

void parse_index(const fs::path& root) {
  auto files = base::atomic_file::read_file(root / ".morvex/files.json");
  auto subsystems = base::atomic_file::read_file(root / ".morvex/subsystems.json");
  auto a = base::json::codec::from_json<std::vector<idx::FileEntry>>(std::string_view(*files));
  auto b = base::json::codec::from_json<std::vector<idx::SubsystemIndex>>(std::string_view(*subsystems));
  if (!a.ok() || !b.ok()) std::abort();
  benchmark::DoNotOptimize(a);
  benchmark::DoNotOptimize(b);
}

// The children of the check, bare: the integration branch, the scope base, the name
// listing (and the untracked listing without a target), and for each Rust file its
// zero-context diff and its old version (and its new one from the tree).
void floor_children(const Project& p, bool staged) {
  const std::string target = staged ? p.tree : std::string();
  auto with_target = [&](std::vector<std::string> args) {
    if (staged) args.push_back(target);
    return args;
  };
  git_out(p.root, {"rev-parse", "--verify", "refs/heads/main"});
  const std::string mb = trimmed(git_out(p.root, {"merge-base", "main", "HEAD"}));
  git_out(p.root, {"rev-parse", "HEAD"});
  git_out(p.root, {"merge-base", "--is-ancestor", p.base, mb});
  auto names = with_target({"diff", "--name-only", "-z", p.base});
  names.push_back("--");
  git_out(p.root, names);
  if (!staged) git_out(p.root, {"ls-files", "-z", "--others", "--exclude-standard"});
  for (const auto& path : p.rust_changed) {
    auto diff = with_target({"diff", "--unified=0", p.base});
    diff.push_back("--");
    diff.push_back(path);
    git_out(p.root, diff);
    git_out(p.root, {"show", p.base + ":" + path});
    if (staged) git_out(p.root, {"show", target + ":" + path});
  }
}

void BM_Floor_WorkingTree(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    floor_children(p, false);
    parse_index(p.root);
  }
}

void BM_Floor_StagedTree(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    floor_children(p, true);
    parse_index(p.root);
  }
}

void BM_Floor_IndexParse(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) parse_index(p.root);
}

}  // namespace

BENCHMARK(BM_CheckScopeWorkingTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_WorkingTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckScopeStagedTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_StagedTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassifyMeasuredFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_IndexParse)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
