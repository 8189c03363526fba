// The dashboard's home projections over an in-memory project of 10,000 issues with
// comments, labels and landings, 20 people, a default plan and 50 named plans that
// together hold every issue. The floor is `project_issues` of the same issues, the
// display projection the issue rows start from.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/model/display.hpp"
#include "src/model/plan.hpp"
#include "src/ui/home/issues.hpp"

namespace {

namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
namespace plan = olvet::model::plan;

// Times three steps of the issue list: projecting raw issues to their display form, building the
// row set from that projection, and looking rows up by id. The three benchmarks share one constant
// project, built on first use before a timed loop starts, so its set-up is not measured. Generated
// values follow from the issue's index alone, which keeps the data the same from run to run.
constexpr std::size_t kIssues = 10'000;
constexpr std::size_t kPeople = 20;
constexpr std::size_t kNamedPlans = 50;

struct Project {
  std::vector<mt::Issue> issues;
  std::vector<mt::Person> people;
  plan::AllPlans plans;
  std::vector<olvet::model::display::DisplayIssue> display;
};

const Project& project() {
  static const Project p = [] {
    Project out;
    for (std::size_t k = 0; k < kPeople; ++k) {
      out.people.push_back({fmt::format("person{}", k), fmt::format("Person Number {}", k), {}, {}, {}});
    }
    out.issues.reserve(kIssues);
    for (std::size_t i = 0; i < kIssues; ++i) {
      mt::Issue issue;
      issue.id = fmt::format("ISS-{}", i);
      issue.title = fmt::format("Make the dashboard show thing number {}", i);
      issue.status = static_cast<mt::Status>(i % 4);
      // The day stays within 1 to 28, so the date is valid in every month: i = 30 gives
      // 2026-07-03T06:00:00Z.
      issue.recorded_at = fmt::format("2026-{:02}-{:02}T{:02}:00:00Z", 1 + i % 12, 1 + i % 28, i % 24);
      issue.description = fmt::format(
          "Context for {}.\n**Concrete change:** add it\n**Main surface:** src/ui/home\n**Proof of done:** a test\n"
          "**Out of scope:** the rest",
          i);
      if (issue.status == mt::Status::Done) {
        issue.resolution = "**What changed:** it\n**Why:** because\n**Verification:** tests";
        issue.completed_by = out.people[i % kPeople].user_id;
        // Forty hex digits is the length of a SHA-1 Git object name; i = 255 would give a commit
        // ending in 0ff and a tree ending in 6f9.
        issue.set_land_fact("olvet:land:commit", fmt::format("{:040x}", i));
        issue.set_land_fact("olvet:land:tree", fmt::format("{:040x}", i * 7));
      } else if (i % 3 != 0) {
        // Issues that are not Done and whose index is a multiple of three keep no owner.
        issue.owner_id = out.people[i % kPeople].user_id;
      }
      issue.labels = {"ui", i % 2 ? "important" : "mid"};
      issue.files = {fmt::format("src/ui/home/file{}.cpp", i % 50)};
      // The last index divisible by ten is 9990, so its children ISS-9991 and ISS-9992 still
      // exist.
      if (i % 10 == 0) issue.decomposed_into = {fmt::format("ISS-{}", i + 1), fmt::format("ISS-{}", i + 2)};
      if (i % 5 == 0) issue.depends_on = {fmt::format("ISS-{}", i / 2)};
      for (std::size_t c = 0; c < i % 4; ++c) {
        issue.comments.push_back({out.people[(i + c) % kPeople].user_id, "2026-03-01T10:00:00Z",
                                  fmt::format("Comment {} on the issue, with a few words.", c)});
      }
      issue.ownership_epoch = i % 7;
      out.issues.push_back(std::move(issue));
    }
    // Every issue in one named plan; every fourth also in the default plan.
    out.plans.named_plans.resize(kNamedPlans);
    for (std::size_t k = 0; k < kNamedPlans; ++k) {
      out.plans.named_plans[k].id = fmt::format("plan-p{}-1700000000000", k);
      out.plans.named_plans[k].name = fmt::format("Plan {}", k);
      // Plans 9, 19, 29, 39 and 49 are archived; at 200 entries per plan they hold 1,000 issues.
      out.plans.named_plans[k].archived = k % 10 == 9;
    }
    for (std::size_t i = 0; i < kIssues; ++i) {
      out.plans.named_plans[i % kNamedPlans].plan.entries.push_back({"local", out.issues[i].id});
      if (i % 4 == 0) out.plans.default_plan.entries.push_back({"local", out.issues[i].id});
    }
    out.display = olvet::model::display::project_issues(out.issues, false);
    return out;
  }();
  return p;
}

void BM_ProjectIssues(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) benchmark::DoNotOptimize(olvet::model::display::project_issues(p.issues, false));
  state.counters["issues"] = static_cast<double>(p.issues.size());
}

void BM_IssueRows(benchmark::State& state) {
  const Project& p = project();
  const std::optional<std::string> current = p.people[3].user_id;
  // The projection comes ready-made from the project, so the time covers building the rows,
  // wrapping them in IssueRows and destroying the result.
  for (auto _ : state) benchmark::DoNotOptimize(ip::IssueRows(ip::build_issue_rows(p.display, p.people, current, p.plans)));
  state.counters["issues"] = static_cast<double>(p.issues.size());
}

void BM_IssueRowsGet(benchmark::State& state) {
  const Project& p = project();
  const ip::IssueRows rows(ip::build_issue_rows(p.display, p.people, std::nullopt, p.plans));
  std::vector<std::string> ids;
  // The multiplier shares no factor with 10,100, so the 1,000 ids are distinct and scattered. The
  // extra 100 lets some lookups miss: i = 1 asks for ISS-7919, while i = 88 asks for ISS-10072,
  // which does not exist.
  for (std::size_t i = 0; i < 1000; ++i) ids.push_back(fmt::format("ISS-{}", (i * 7919) % (kIssues + 100)));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.get(ids[next]));
    next = next + 1 == ids.size() ? 0 : next + 1;
  }
}

}  // namespace

BENCHMARK(BM_ProjectIssues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueRowsGet);

BENCHMARK_MAIN();
