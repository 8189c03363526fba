// The "Plans & Issues" page over 200 named plans of 50 entries and 10,000 issue rows (the
// last 50 plans completed). BM_RoadmapKeystroke is one keystroke in the search box: the
// filter over the live and completed plans and the page's tree (every matching accordion
// open with all its matching rows), serialised to the HTML the bridge receives; each
// keystroke changes the filter's text, so every accordion starts afresh, as typing does.
// Arguments: 0 for a query matching 1% of the issues, 1 for one matching half.
// BM_FilterPlans is the filter alone; the floor is a bare scan that searches the same
// issue ids and titles for the query in lower case, as the filter does.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/display.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/home/issues.hpp"
#include "src/ui/home/roadmap.hpp"
#include "src/ui/home/roadmap_view.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace ip = olvet::ui::home::issue_projection;
namespace rm = olvet::ui::home::roadmap;
namespace rv = olvet::ui::home::roadmap_view;
namespace mt = olvet::model::model_types;
namespace plan = olvet::model::plan;

constexpr std::size_t kIssues = 10'000;
constexpr std::size_t kPlans = 200;
constexpr std::size_t kEntries = 50;
constexpr std::size_t kCompletedFrom = 150;

// "zq07" is in the titles of every hundredth issue; "filter" in every other one.
constexpr const char* kQueries[] = {"zq07", "filter"};

struct Project {
  rm::V3RoadmapData data;
  ip::IssueRows rows;
};

const Project& project() {
  static const Project p = [] {
    std::vector<mt::Issue> issues;
    issues.reserve(kIssues);
    for (std::size_t i = 0; i < kIssues; ++i) {
      mt::Issue issue;
      issue.id = fmt::format("ISS-{}", i);
      issue.title = fmt::format("{} the zq{:02} step of the plan work number {}", i % 2 ? "Check" : "Filter", i % 100, i);
      issue.status = i / kEntries >= kCompletedFrom ? mt::Status::Done : static_cast<mt::Status>(i % 4);
      issue.labels = {"ui", i % 3 ? "important" : "mid"};
      issue.recorded_at = fmt::format("2026-{:02}-{:02}T{:02}:00:00Z", 1 + i % 12, 1 + i % 28, i % 24);
      issue.closed_at = "2026-02-01T00:00:00Z";
      issues.push_back(std::move(issue));
    }
    plan::AllPlans plans;
    for (std::size_t k = 0; k < kPlans; ++k) {
      plan::NamedPlan named;
      named.id = fmt::format("plan-p{}-1700000000000", k);
      named.name = fmt::format("Plan {}", k);
      for (std::size_t e = 0; e < kEntries; ++e) named.plan.entries.push_back({"local", issues[k * kEntries + e].id});
      plans.named_plans.push_back(std::move(named));
    }
    Project out;
    olvet::model::workspace::Workspace ws;
    ws.root = "/nonexistent-olvet-roadmap-bench";
    ws.issues = issues;
    out.data = rm::build_roadmap_data(ws, plans);
    out.rows = ip::IssueRows(ip::build_issue_rows(olvet::model::display::project_issues(issues, false), {}, {}, plans));
    return out;
  }();
  return p;
}

void BM_RoadmapKeystroke(benchmark::State& state) {
  const Project& p = project();
  const std::string query = kQueries[state.range(0)];
  auto props = std::make_shared<rv::RoadmapViewProps>(rv::RoadmapViewProps{p.data, p.rows, {}, {}});
  olvet::ui::HeadlessRuntime rt(
      [props](olvet::ui::Cx& cx) { return cx.component("RoadmapView", "", *props, &rv::RoadmapView); });
  olvet::ui::Event typed;
  bool blank = false;
  for (auto _ : state) {
    // A trailing blank matches the same issues but changes the text, as a keystroke does.
    typed.value = blank ? query + " " : query;
    blank = !blank;
    rt.fire(*rt.find_class("rmap-search"), "input", typed);
  }
  state.counters["html_bytes"] = static_cast<double>(rt.html().size());
  state.counters["rows"] = static_cast<double>(rt.find_all_class("rmap-issue").size());
}

void BM_FilterPlans(benchmark::State& state) {
  const Project& p = project();
  rm::PlanFilterState filter;
  filter.query = kQueries[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(rm::filter_plans(p.data.live, p.rows, filter));
    benchmark::DoNotOptimize(rm::filter_plans(p.data.completed, p.rows, filter));
  }
}

void BM_Floor_LowerScan(benchmark::State& state) {
  const Project& p = project();
  const std::string needle = kQueries[state.range(0)];
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const ip::V3IssueRow& row : p.rows.rows()) {
      hits += base::unicode::lower_contains(row.id, needle) || base::unicode::lower_contains(row.title, needle);
    }
    benchmark::DoNotOptimize(hits);
  }
}

BENCHMARK(BM_Floor_LowerScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPlans)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadmapKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
