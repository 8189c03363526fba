// The feed, the hero and the timeline filter over 10,000 issues (half landed with land
// facts, verification results and kestrune copies, a fifth decomposed), 1,000 decisions,
// 100 plans and 50 releases. Each has its floor in the same run: `project_issues` of the
// same issues, one parse of every closing time, and one lower-casing of every event's id
// and title.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"
#include "src/model/display.hpp"
#include "src/model/gates.hpp"
#include "src/model/model_time.hpp"
#include "src/model/verification_signal.hpp"
#include "src/ui/home/feed.hpp"
#include "src/ui/home/hero.hpp"
#include "src/ui/home/timeline.hpp"

namespace {

namespace feed = olvet::ui::home::feed;
namespace hero = olvet::ui::home::hero;
namespace mt = olvet::model::model_types;
namespace vs = olvet::model::verification_signal;

// Times the home screen's feed, hero figures and timeline filter on generated data held entirely
// in memory. history() builds one constant History on first use, outside the timed loops, and all
// the benchmarks read from it. Values derive from the loop index alone, so runs see identical
// input. The feed and hero benchmarks use the issues and their related records, while the timeline
// pair uses a separate list of events.
constexpr std::size_t kIssues = 10'000;
constexpr std::size_t kDecisions = 1'000;
constexpr std::size_t kPlans = 100;
constexpr std::size_t kReleases = 50;
constexpr std::size_t kEvents = 25'000;

// The feed takes the first four lists together. The events list is generated on its own and not
// derived from them, so the filter's cost doesn't depend on what build_feed_events() returns.
struct History {
  std::vector<mt::Issue> issues;
  std::vector<mt::Decision> decisions;
  std::vector<feed::FeedPlanInput> plans;
  std::vector<mt::VersionHistoryEntry> releases;
  std::vector<feed::V3FeedEvent> events;  // for the timeline
};

const History& history() {
  static const History h = [] {
    History out;
    // Serialized once, because all landed issues carry the same text.
    const std::string cleared =
        vs::KestruneVerification{vs::KestruneVerification::Recorded{"kestrune.verification.v1", vs::KestruneStamp::Cleared, {}}}
            .recorded_json();
    out.issues.reserve(kIssues);
    for (std::size_t i = 0; i < kIssues; ++i) {
      mt::Issue issue;
      issue.id = fmt::format("ISS-{}", i);
      issue.title = fmt::format("Make the dashboard show thing number {}", i);
      // Days stop at 28 so that the date is valid in every month. The three moduli repeat together
      // after 168 issues, so many issues share a time and ordering code meets plenty of ties.
      // Issue 30 is recorded at 2026-07-03T06:00:00Z, started at 06:30 and closed at 06:45, which
      // keeps the three times in order.
      issue.recorded_at = fmt::format("2026-{:02}-{:02}T{:02}:00:00Z", 1 + i % 12, 1 + i % 28, i % 24);
      issue.labels = {"ui", i % 2 ? "important" : "mid"};
      issue.started_at = fmt::format("2026-{:02}-{:02}T{:02}:30:00Z", 1 + i % 12, 1 + i % 28, i % 24);
      issue.owner_id = fmt::format("person{}", i % 20);
      // Even indexes are landed, 5,000 in all. Those divisible by 4 carry false for their ui
      // result, so half of the landed issues have a mixed set of results.
      if (i % 2 == 0) {
        issue.status = mt::Status::Done;
        issue.closed_at = fmt::format("2026-{:02}-{:02}T{:02}:45:00Z", 1 + i % 12, 1 + i % 28, i % 24);
        issue.set_land_fact("files", std::to_string(1 + i % 9));
        // Among the even indexes, those divisible by 6 warn, which is about a third of the landed
        // issues.
        issue.set_land_fact("scope", i % 6 == 0 ? "WARN" : "PASS");
        issue.set_land_fact("tests", std::to_string(i % 40));
        issue.set_land_fact("kestrune_verification", cleared);
        // Each landing's own results (its own evidence); the cleared kestrune copies read the same.
        issue.extra_fields.emplace_back(
            "olvet:verification_results",
            olvet::model::gates::verification_json(std::vector<olvet::model::gates::VerificationResult>{
                {"unit", true, {}, fmt::format("ctest run {}", i)},
                {"lint", true, {}, fmt::format("clang-tidy run {}", i)},
                {"ui", i % 4 != 0, {}, fmt::format("xvfb run {}", i)}}));
        issue.version_impact = mt::VersionImpactAssessment{mt::VersionImpact::Patch, {"a fix"}};
      } else {
        // Of the odd indexes, multiples of 3 become active (1,667) and the other 3,333 stay in the
        // backlog. Neither group gets a closing time.
        issue.status = i % 3 == 0 ? mt::Status::Active : mt::Status::Backlog;
      }
      // Indexes divisible by 5 become parents of the next two issues. The bound keeps a parent
      // from naming issues past the end; with 10,000 issues the last parent is 9995, whose
      // children 9996 and 9997 exist.
      if (i % 5 == 0 && i + 2 < kIssues) {
        issue.decomposed_into = {fmt::format("ISS-{}", i + 1), fmt::format("ISS-{}", i + 2)};
      }
      // The back link must mirror the parent's list: issue 12 gives 12 - 2 = 10, and ISS-10 names
      // ISS-11 and ISS-12.
      if (i % 5 == 1 || i % 5 == 2) issue.decomposed_from = fmt::format("ISS-{}", i - i % 5);
      out.issues.push_back(std::move(issue));
    }
    for (std::size_t d = 0; d < kDecisions; ++d) {
      mt::Decision decision;
      decision.id = fmt::format("DEC-{}", d);
      decision.title = fmt::format("ADR-{}: Keep thing {}", d, d);
      // Cycles through the enum values 0 to 2, so reordering the enumerators changes the mix of
      // statuses.
      decision.status = static_cast<mt::DecisionStatus>(d % 3);
      decision.tags = {"api", "storage"};
      // Decisions are dated 2025, so they are all older than the issues and releases of 2026.
      decision.recorded_at = fmt::format("2025-{:02}-{:02}T08:00:00Z", 1 + d % 12, 1 + d % 28);
      out.decisions.push_back(std::move(decision));
    }
    for (std::size_t p = 0; p < kPlans; ++p) {
      // The id ends in a number that grows by 86,400,000 per plan. The product passes the 32-bit
      // range for later plans, which a 64-bit std::size_t holds.
      out.plans.push_back({fmt::format("plan-p{}-{}", p, 1700000000000 + p * 86400000), fmt::format("Plan {}", p), p % 9});
    }
    for (std::size_t r = 0; r < kReleases; ++r) {
      // Each release points at an even index, from ISS-0 to ISS-4900, so the issue it names is
      // always a landed one.
      out.releases.push_back({fmt::format("0.{}.0", r), "issue", fmt::format("ISS-{}", r * 100), "Thing",
                              fmt::format("2026-{:02}-{:02}T12:00:00Z", 1 + r % 12, 1 + r % 28)});
    }
    for (std::size_t e = 0; e < kEvents; ++e) {
      feed::V3FeedEvent event;
      event.id = fmt::format("ISS-{}", e);
      event.title = fmt::format("Make the dashboard show thing number {}", e);
      // The kinds rotate through the enum values 0 to 6, spreading the events almost evenly over
      // them.
      event.kind = static_cast<feed::V3FeedKind>(e % 7);
      out.events.push_back(std::move(event));
    }
    return out;
  }();
  return h;
}

void BM_FeedEventsFloor(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) benchmark::DoNotOptimize(olvet::model::display::project_issues(h.issues, false));
}

void BM_FeedEvents(benchmark::State& state) {
  const History& h = history();
  std::size_t n = 0;
  for (auto _ : state) {
    auto events = feed::build_feed_events(h.issues, h.decisions, h.plans, h.releases);
    n = events.size();
    benchmark::DoNotOptimize(events);
  }
  // The input never changes, so the count from the last pass stands for all of them.
  state.counters["events"] = static_cast<double>(n);
}

void BM_HeroStatsFloor(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) {
    std::size_t read = 0;
    for (const mt::Issue& issue : h.issues) {
      // Only the 5,000 landed issues have a closing time to parse. Counting the successes gives
      // the loop a result that DoNotOptimize can keep alive.
      if (issue.closed_at && base::datetime::parse_rfc3339(base::unicode::trim_view(*issue.closed_at))) ++read;
    }
    benchmark::DoNotOptimize(read);
  }
}

void BM_HeroStats(benchmark::State& state) {
  const History& h = history();
  olvet::ui::home::roadmap::V3RoadmapData roadmap;
  roadmap.version_history = h.releases;
  // A fixed time instead of the clock keeps the work the same on whatever day the benchmark runs.
  // It falls in the middle of the generated year, so there are closing times on both sides of it.
  const std::string now = "2026-06-15T12:00:00Z";
  for (auto _ : state) benchmark::DoNotOptimize(hero::build_hero_stats(h.issues, {}, roadmap, now, 7));
}

void BM_TimelineFilterFloor(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) {
    std::size_t bytes = 0;
    // Makes 50,000 lower-casing calls per pass. Adding up the sizes uses the results without
    // adding a search to the floor.
    for (const auto& e : h.events) bytes += base::unicode::to_lower(e.id).size() + base::unicode::to_lower(e.title).size();
    benchmark::DoNotOptimize(bytes);
  }
}

// One keystroke: a text that matches nowhere, so every id and title is searched.
void BM_TimelineFilter(benchmark::State& state) {
  const History& h = history();
  for (auto _ : state) {
    // The capitals in the text make letter case matter, and the generated titles don't contain it
    // in any case.
    benchmark::DoNotOptimize(olvet::ui::home::timeline::filter_timeline(h.events, std::nullopt, "Nothing Like It"));
  }
}

}  // namespace

// Each floor is registered just before its counterpart, so the two land next to each other in the
// report. The default CPU time fits here, since the work is computation inside this process.
BENCHMARK(BM_FeedEventsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeroStatsFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeroStats)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineFilterFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineFilter)->Unit(benchmark::kMicrosecond);
