// The status report of a 10,000-issue store (a tenth urgent) in a repository pushed to a
// bare origin, with a focus whose worktree exists: the assembly from a loaded workspace
// and the card, against one workspace load and one bare `git status`; and, for their
// shares of the assembly, the store load it makes again for the quarantine and
// `plan_next` (which this focus, with its worktree present, does not reach).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/process.hpp"
#include "bench/common/realistic_issue.hpp"
#include "src/main_dispatch/card.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/cli/plan_ops.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace fs = std::filesystem;
namespace hs = olvet::main_dispatch::handlers::handlers_status;
using namespace olvet::model::project_store;
using olvet::model::workspace::Workspace;

constexpr int kIssues = 10000;

bool run_git(const fs::path& dir, std::vector<std::string> args) {
  base::process::Command c{"git", {"-C", dir.string()}};
  for (auto& a : args) c.arg(std::move(a));
  const auto o = base::process::run(c);
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr && f->success();
}

// The realistic issues, every tenth urgent, with the times a timestamped load expects.
bool write_store(const fs::path& root) {
  return bench_common::write_realistic_store(root, kIssues, true, [](issue_types::IssueRecord& r, int i) {
    if (i % 10 == 5) r.label_keys = {"urgent", "bug"};
  });
}

struct Project {
  fs::path place;
  fs::path root;

  Project() {
    place = fs::temp_directory_path() / ("olvet-status-bench-" + std::to_string(::getpid()));
    fs::remove_all(place);
    root = place / "repo";
    fs::create_directories(root);
    // The agent-host readiness reads the user's host files and creates the hubs' token
    // files: a home of its own.
    ::setenv("HOME", (place / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (place / "config").c_str(), 1);
    ::unsetenv("CODEX_HOME");
    const fs::path origin = place / "origin.git";
    const bool ok = run_git(place, {"init", "-q", "--bare", "-b", "main", origin.string()}) &&
                    run_git(root, {"init", "-q", "-b", "main"}) &&
                    run_git(root, {"config", "user.name", "Bench"}) &&
                    run_git(root, {"config", "user.email", "bench@example.invalid"}) &&
                    run_git(root, {"commit", "-q", "--allow-empty", "-m", "first"}) &&
                    run_git(root, {"remote", "add", "origin", origin.string()}) &&
                    run_git(root, {"push", "-q", "-u", "origin", "main"}) && write_store(root) &&
                    olvet::model::git_remote::store::commit_store_mutation(root, "store").ok();
    if (!ok) std::abort();
    // ISS-01, the first Active issue, is the focus; its worktree directory exists.
    fs::create_directories(root / ".olvet" / "worktrees" / "ISS-01");
  }
  ~Project() { fs::remove_all(place); }
};

const Project& project() {
  static const Project p;
  return p;
}

const Workspace& workspace() {
  static const Workspace ws = [] {
    auto loaded = Workspace::load_with_recorded_timestamps(project().root);
    if (!loaded || loaded->issues.size() != kIssues) std::abort();
    return std::move(*loaded);
  }();
  return ws;
}

void BM_StatusReport(benchmark::State& state) {
  const Workspace& ws = workspace();
  std::size_t urgent_ready = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Workspace copy = ws;  // the assembly consumes its workspace
    state.ResumeTiming();
    auto report = hs::status_report_with_workspace(project().root, std::move(copy));
    if (!report.focus || report.focus->id != "ISS-01") state.SkipWithError("no focus");
    urgent_ready = report.urgent_review.ready_count;
    benchmark::DoNotOptimize(report);
  }
  state.counters["urgent_ready"] = static_cast<double>(urgent_ready);
}

void BM_RenderStatusCard(benchmark::State& state) {
  const auto report = hs::status_report_with_workspace(project().root, workspace());
  for (auto _ : state) {
    auto text = olvet::main_dispatch::card::render(hs::render_status_card(report));
    benchmark::DoNotOptimize(text);
  }
}

void BM_Floor_WorkspaceLoad(benchmark::State& state) {
  (void)project();
  for (auto _ : state) {
    auto ws = Workspace::load_with_recorded_timestamps(project().root);
    if (!ws || ws->issues.size() != kIssues) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ws);
  }
}

void BM_Floor_GitStatus(benchmark::State& state) {
  (void)project();
  for (auto _ : state) {
    if (!run_git(project().root, {"status", "--porcelain", "--untracked-files=all"})) state.SkipWithError("git");
  }
}

// Parts of the assembly, for their shares.
void BM_Part_ProjectStoreLoad(benchmark::State& state) {
  (void)project();
  for (auto _ : state) {
    auto store = container::load(project().root);
    if (!store) state.SkipWithError(store.message().c_str());
    benchmark::DoNotOptimize(store);
  }
}

void BM_Part_PlanNext(benchmark::State& state) {
  (void)project();
  for (auto _ : state) {
    auto next = olvet::model::cli::plan_ops::plan_next(project().root);
    benchmark::DoNotOptimize(next);
  }
}

BENCHMARK(BM_StatusReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderStatusCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_WorkspaceLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_GitStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Part_ProjectStoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Part_PlanNext)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
