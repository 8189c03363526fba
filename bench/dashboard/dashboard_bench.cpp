// The dashboard's render and reload work over stores of 1,000, 10,000 and 20,000 issues with
// scope-contract descriptions, labels and two comments, 20 named plans of 50 entries and
// two people. BM_KeystrokeRender is one render of the dashboard body after a signal that
// none of its projections reads changed: every render-time derivation, the plan rail
// projection and the home shell's tree serialised as the bridge receives it (the shell
// itself is unchanged, so its previous output stands); BM_RenderAfterPlanPick the same
// after a change the projections read. BM_ReloadRecompute is the five
// memos after the issues changed, and BM_Memo_* each of them alone. BM_FirstScreen is the
// launch's work after the load: the first screen's values from the loaded workspace;
// BM_BriefLoad and BM_FirstScreenFromBriefs the launch of a large project from the store's
// issue index (the issues in brief), without and with the first screen's values.
// Floors: one `project_issues` pass over the same issues,
// and `Workspace::load` of the same store.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench/common/realistic_issue.hpp"
#include "src/model/display.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/projections.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = olvet::ui::app;
using olvet::model::workspace::Workspace;

constexpr const char* kContract =
    "**Concrete change:** Keep the label filter across a reload of the dashboard.\n"
    "**Main surface:** src/ui/views/filters.cpp\n"
    "**Proof of done:** A window test reloads with a filter set and still sees it.\n"
    "**Out of scope:** The legacy layout.";

const fs::path& store(int count) {
  static std::map<int, fs::path> built;
  auto& dir = built[count];
  if (!dir.empty()) return dir;
  dir = fs::temp_directory_path() / fmt::format("olvet-dashboard-bench-{}-{}", ::getpid(), count);
  fs::remove_all(dir);
  if (!bench_common::write_realistic_store(dir, count, true,
                                           [](auto& r, int) { r.description_md = kContract; })) {
    std::abort();
  }
  auto ws = Workspace::load(dir);
  if (!ws.ok()) std::abort();
  ws->people = {{"ann", "Ann Archer", {}, std::string("Maintainer"), {}}, {"agent-7", "Agent Seven", {}, {}, {}}};
  olvet::model::plan::AllPlans plans = olvet::model::plan::AllPlans::load(dir);
  for (int p = 0; p < 20; ++p) {
    olvet::model::plan::NamedPlan named;
    named.id = fmt::format("plan-bench-{}", p);
    named.name = fmt::format("Plan {}", p);
    for (int e = 0; e < 50; ++e) named.plan.entries.push_back({"local", ws->issues[(p * 50 + e) % count].id});
    plans.named_plans.push_back(std::move(named));
  }
  plans.active_plan_id = "plan-bench-0";
  if (!ws->save_with_plans(plans).ok()) std::abort();
  std::atexit([] {
    for (const auto& [n, d] : built) fs::remove_all(d);
  });
  return dir;
}

struct Mounted {
  std::shared_ptr<olvet::ui::Signal<int>> tick;
  std::unique_ptr<olvet::ui::HeadlessRuntime> rt;
};

Mounted& mounted(int count) {
  static std::map<int, Mounted> all;
  Mounted& m = all[count];
  if (m.rt) return m;
  const fs::path root = store(count);
  olvet::ui::set_workspace_path(root);
  auto ws = Workspace::load(root);
  if (!ws.ok()) std::abort();
  auto props = std::make_shared<app::DashboardProps>(
      app::DashboardProps{root, std::make_shared<const Workspace>(std::move(*ws))});
  m.tick = std::make_shared<olvet::ui::Signal<int>>();
  auto tick = m.tick;
  // The body runs at every render of this root: its scope is not a component.
  m.rt = std::make_unique<olvet::ui::HeadlessRuntime>([props, tick](olvet::ui::Cx& cx) {
    *tick = cx.state(0);
    (void)tick->get();
    return cx.scope_of("Dashboard", "", [&](olvet::ui::Cx& inner) { return app::render_dashboard(inner, *props); });
  });
  m.rt->run_jobs();
  m.rt->run_jobs();
  return m;
}

void BM_KeystrokeRender(benchmark::State& state) {
  Mounted& m = mounted(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    m.tick->set(++n);
    m.rt->settle();
  }
  state.counters["html_bytes"] = static_cast<double>(m.rt->html().size());
}

// For comparison: a render after a signal the projections read changed (the plan the rail
// shows), so every derivation runs afresh and the shell renders again.
void BM_RenderAfterPlanPick(benchmark::State& state) {
  Mounted& m = mounted(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    const auto* shell = m.rt->props_of<olvet::ui::home::mod::HomeShellProps>("HomeShell");
    shell->on_pick_plan(fmt::format("plan-bench-{}", 1 + (++n % 2)));
    m.rt->settle();
  }
}

void BM_ReloadRecompute(benchmark::State& state) {
  const fs::path root = store(static_cast<int>(state.range(0)));
  auto ws = Workspace::load(root);
  const auto plans = olvet::model::plan::AllPlans::load(root);
  const olvet::model::cli::SectionMode mode{olvet::model::cli::SectionMode::Document};
  for (auto _ : state) {
    const auto people = app::projections::people_on_display(std::nullopt, ws->people);
    benchmark::DoNotOptimize(olvet::ui::home::adr::build_adr_rows(ws->decisions));
    const auto roadmap = app::projections::roadmap_of(root, ws->issues, plans);
    benchmark::DoNotOptimize(app::projections::feed_events_of(plans, roadmap, ws->issues, ws->decisions));
    benchmark::DoNotOptimize(app::projections::issue_rows_of(root, ws->issues, mode, people, plans));
  }
}

// Each of the memos alone, after the issues changed.
void BM_Memo_Roadmap(benchmark::State& state) {
  const fs::path root = store(static_cast<int>(state.range(0)));
  auto ws = Workspace::load(root);
  const auto plans = olvet::model::plan::AllPlans::load(root);
  for (auto _ : state) benchmark::DoNotOptimize(app::projections::roadmap_of(root, ws->issues, plans));
}

void BM_Memo_Feed(benchmark::State& state) {
  const fs::path root = store(static_cast<int>(state.range(0)));
  auto ws = Workspace::load(root);
  const auto plans = olvet::model::plan::AllPlans::load(root);
  const auto roadmap = app::projections::roadmap_of(root, ws->issues, plans);
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::projections::feed_events_of(plans, roadmap, ws->issues, ws->decisions));
  }
}

void BM_Memo_IssueRows(benchmark::State& state) {
  const fs::path root = store(static_cast<int>(state.range(0)));
  auto ws = Workspace::load(root);
  const auto plans = olvet::model::plan::AllPlans::load(root);
  const olvet::model::cli::SectionMode mode{olvet::model::cli::SectionMode::Document};
  const auto people = app::projections::people_on_display(std::nullopt, ws->people);
  for (auto _ : state) benchmark::DoNotOptimize(app::projections::issue_rows_of(root, ws->issues, mode, people, plans));
}

void BM_Floor_ProjectIssues(benchmark::State& state) {
  auto ws = Workspace::load(store(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(olvet::model::display::project_issues(ws->issues, true));
}

void BM_Floor_WorkspaceLoad(benchmark::State& state) {
  const fs::path root = store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto ws = Workspace::load(root);
    if (!ws.ok()) state.SkipWithError(ws.message().c_str());
    benchmark::DoNotOptimize(ws);
  }
}

// The launch's work after the load: the first screen's values worked out from the loaded
// workspace (its issues taken over), as the window's first render shows them.
void BM_FirstScreen(benchmark::State& state) {
  const fs::path root = store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto ws = Workspace::load(root);
    if (!ws.ok()) state.SkipWithError(ws.message().c_str());
    state.ResumeTiming();
    auto first = app::first_screen(root, *ws);
    state.PauseTiming();
    first = {};  // let go of outside the timing
    state.ResumeTiming();
  }
}

// The launch's work for a large project, from the store's issue index: the store opened,
// every issue in brief and the other records whole, then the first screen's values from
// them. The store is committed in git first (an index stands for a store base), and the
// index is built once outside the timing, as the clone's first command builds it.
const fs::path& committed_store(int count) {
  static std::map<int, fs::path> done;
  auto& dir = done[count];
  if (!dir.empty()) return dir;
  dir = store(count);
  ::setenv("GIT_AUTHOR_NAME", "Bench", 1);
  ::setenv("GIT_AUTHOR_EMAIL", "bench@example.invalid", 1);
  ::setenv("GIT_COMMITTER_NAME", "Bench", 1);
  ::setenv("GIT_COMMITTER_EMAIL", "bench@example.invalid", 1);
  if (!olvet::model::git_remote::runtime::init_repository(dir).ok()) std::abort();
  if (!olvet::model::git_remote::store::commit_store_mutation(dir, "bench: store").ok()) std::abort();
  auto opened = olvet::model::opened_store::open_store(dir);
  if (!opened.ok() || !opened->issue_index()) std::abort();
  return dir;
}

// The launch's load of a large project: its issues in brief from the opened store.
Workspace brief_launch_load(benchmark::State& state, const fs::path& root) {
  auto opened = olvet::model::opened_store::open_store(root);
  if (!opened.ok()) std::abort();
  auto ws = Workspace::load_briefs(*opened);
  if (!ws.ok() || !ws->briefs) state.SkipWithError("the store's issue index does not stand for it");
  return ws.ok() ? std::move(*ws) : Workspace{};
}

void BM_FirstScreenFromBriefs(benchmark::State& state) {
  const fs::path root = committed_store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Workspace ws = brief_launch_load(state, root);
    auto first = app::first_screen(root, ws);
    state.PauseTiming();
    first = {};
    state.ResumeTiming();
  }
}

// Only the briefs, without the first screen's values.
void BM_BriefLoad(benchmark::State& state) {
  const fs::path root = committed_store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(brief_launch_load(state, root));
}

// The store's metadata alone, as the launch reads it once for the briefs and the first screen.
void BM_StoreMetaRead(benchmark::State& state) {
  const fs::path root = committed_store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(olvet::model::project_store::container::load_meta(root));
}

BENCHMARK(BM_Floor_ProjectIssues)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeRender)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAfterPlanPick)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadRecompute)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memo_Roadmap)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memo_Feed)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memo_IssueRows)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BriefLoad)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMetaRead)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreenFromBriefs)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_WorkspaceLoad)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
