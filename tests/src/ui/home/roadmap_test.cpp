/*
 * Checks the data behind the roadmap without any rendering. Small builders make issues and named
 * plans, build_roadmap_data sorts the plans into live and completed and reads the project version,
 * filter_plans narrows plan rows by a query and facets, and the option functions count the id
 * prefixes and labels to offer. The filter and option tests turn issues into rows first, because
 * plans hold only ids and the titles, statuses and labels to match come from those rows.
 */
#include "src/ui/home/roadmap.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "src/model/workspace.hpp"
#include "src/ui/home/issues.hpp"

namespace {

namespace rm = olvet::ui::home::roadmap;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
namespace plan = olvet::model::plan;
using olvet::model::workspace::Workspace;

// An empty title is replaced by one made from the id. It reads i.id and not id, because the
// parameter has already been moved from by then.
mt::Issue issue(std::string id, mt::Status status, std::vector<std::string> labels = {},
                std::optional<std::string> closed_at = std::nullopt, std::string title = "") {
  mt::Issue i;
  i.id = std::move(id);
  i.title = title.empty() ? "Title of " + i.id : std::move(title);
  i.status = status;
  i.labels = std::move(labels);
  i.closed_at = std::move(closed_at);
  return i;
}

plan::NamedPlan named(std::string id, std::string name, std::vector<plan::PlanEntry> entries, bool archived = false) {
  plan::NamedPlan p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.plan.entries = std::move(entries);
  p.archived = archived;
  return p;
}

// The entry takes its project key first and the issue id second, the reverse of this helper's
// parameters, so that most calls can leave the key at "local".
plan::PlanEntry local(std::string id, std::string key = "local") { return {std::move(key), std::move(id)}; }

std::vector<std::string> ids(const std::vector<rm::V3RoadmapPlanRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// The workspace gets no version config, so the version fields stay empty here whatever the disk
// holds.
rm::V3RoadmapData build(std::vector<mt::Issue> issues, std::vector<plan::NamedPlan> plans) {
  Workspace ws;
  ws.root = "/nonexistent-olvet-roadmap";
  ws.issues = std::move(issues);
  plan::AllPlans all;
  all.named_plans = std::move(plans);
  return rm::build_roadmap_data(ws, all);
}

// A plan is completed when it has entries and each one is a known local issue that is Done or
// Declined; otherwise it is live. Archiving hides a plan only while it is unfinished:
// p-done-archived is still listed as completed, but p-active-archived is in neither list.
TEST(RoadmapData, LiveAndCompletedPlans) {
  const std::vector<mt::Issue> issues = {
      issue("A-1", mt::Status::Done, {}, "2024-03-01T10:00:00Z"),
      issue("A-2", mt::Status::Declined, {}, "  2024-05-02T09:00:00Z  "),
      issue("A-3", mt::Status::Active),
      issue("A-4", mt::Status::Done),
  };
  const rm::V3RoadmapData data = build(issues, {
      named("p-done-archived", "Done archived", {local("A-1")}, true),
      named("p-active-archived", "Active archived", {local("A-3")}, true),
      named("p-empty", "Empty", {}),
      named("p-foreign", "Foreign", {local("A-1"), local("X-9", "docs")}),
      named("p-capital", "Capital key", {local("A-1", "LOCAL")}),
      named("p-missing", "Missing", {local("Z-1")}),
      named("p-later", "Later close", {local("A-2")}),
      named("p-no-date", "No date", {local("A-4")}),
  });
  EXPECT_EQ(ids(data.live), (std::vector<std::string>{"p-empty", "p-foreign", "p-missing"}));
  // Latest close first (trimmed), a plan without any close last, equal ones in stored order.
  EXPECT_EQ(ids(data.completed),
            (std::vector<std::string>{"p-later", "p-done-archived", "p-capital", "p-no-date"}));
  const auto& foreign = data.live[1];
  // X-9 belongs to another project, so it is left out of the ids but still counts in the total.
  // One of two is done, which keeps the plan live although its only local issue is finished.
  EXPECT_EQ(foreign.issue_ids, std::vector<std::string>{"A-1"});
  EXPECT_EQ(foreign.total, 2u);
  EXPECT_EQ(foreign.done, 1u);
  const auto& missing = data.live[2];
  // An unknown local id is kept and counted in the total, yet adds to neither done nor retired, so
  // the plan can't complete.
  EXPECT_EQ(missing.issue_ids, std::vector<std::string>{"Z-1"});
  EXPECT_EQ(missing.done + missing.retired, 0u);
  EXPECT_EQ(missing.total, 1u);
  // p-later holds the Declined A-2: it counts as retired and not as done, and still lets the plan
  // complete.
  EXPECT_EQ(data.completed[0].retired, 1u);
  // No version source: both texts empty.
  EXPECT_TRUE(data.current_version.empty());
  EXPECT_TRUE(data.version_source.empty());
}

TEST(RoadmapData, AFailedVersionReadKeepsTheSource) {
  Workspace ws;
  ws.root = "/nonexistent-olvet-roadmap";
  ws.version_config = olvet::model::project_store::milestone_types::VersionConfig{"VERSION.txt", {}};
  ws.version_history = {mt::VersionHistoryEntry{"1.0.0", "milestone", "MS-1", "First", "2024-01-01T00:00:00Z"}};
  const rm::V3RoadmapData data = rm::build_roadmap_data(ws, {});
  EXPECT_TRUE(data.current_version.empty());
  EXPECT_EQ(data.version_source, "VERSION.txt");
  EXPECT_EQ(data.version_history, ws.version_history);
  // A source that is a folder, or text that is not UTF-8: no version either.
  const auto dir = std::filesystem::temp_directory_path() / "olvet-roadmap-version";
  // Creating a directory with the source's own name makes the path exist but not readable as a
  // file. The same call creates the parent folder that BAD.txt is written into on the next line.
  std::filesystem::create_directories(dir / "VERSION.txt");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // anything reads the file. The byte 0xff can't occur in UTF-8.
  std::ofstream(dir / "BAD.txt") << "1.0.\xff\n";
  ws.root = dir;
  EXPECT_TRUE(rm::build_roadmap_data(ws, {}).current_version.empty());
  ws.version_config->source_file = "BAD.txt";
  ws.version_config->source_kind = olvet::model::project_store::milestone_types::VersionSourceKind::PlainText;
  EXPECT_TRUE(rm::build_roadmap_data(ws, {}).current_version.empty());
  std::filesystem::remove_all(dir);
}

// A plan absent from expected must be dropped, while a plan with an empty id list must stay with
// no issues left; the two outcomes are different.
struct FilterCase {
  const char* name;
  rm::PlanFilterState filter;
  std::vector<std::pair<std::string, std::vector<std::string>>> expected;  // row id, kept ids
};

TEST(RoadmapFilter, QueriesAndFacets) {
  const std::vector<mt::Issue> issues = {
      issue("ISS-1", mt::Status::Done, {"urgent"}, std::nullopt, "Wheel steps"),
      issue("ISS-2", mt::Status::Active, {"Urgent", "ui"}, std::nullopt, "Status chip"),
      issue("DOC-3", mt::Status::Backlog, {}, std::nullopt, "Readme"),
  };
  const ip::IssueRows rows(ip::build_issue_rows(olvet::model::display::project_issues(issues, false), {}, {}, {}));
  // The GONE ids have no issue row. They survive an inactive filter, which copies the rows as they
  // are, and vanish under an active one, since there is no row to test.
  const std::vector<rm::V3RoadmapPlanRow> plans = {
      {"plan-rail", "rail polish", {"ISS-1", "ISS-2", "GONE-1"}, 1, 0, 3},
      {"plan-docs", "Docs", {"DOC-3"}, 0, 0, 1},
      {"plan-ghost", "Ghost work", {"GONE-2"}, 0, 0, 1},
  };
  const auto with = [](std::string query, std::string status = "", std::string tier = "",
                       std::optional<std::string> prefix = std::nullopt, std::optional<std::string> label = std::nullopt) {
    return rm::PlanFilterState{std::move(query), std::move(status), std::move(tier), std::move(prefix), std::move(label)};
  };
  const FilterCase cases[] = {
      {"no filter copies everything",
       {},
       {{"plan-rail", {"ISS-1", "ISS-2", "GONE-1"}}, {"plan-docs", {"DOC-3"}}, {"plan-ghost", {"GONE-2"}}}},
      {"spaces are no query",
       with("   "),
       {{"plan-rail", {"ISS-1", "ISS-2", "GONE-1"}}, {"plan-docs", {"DOC-3"}}, {"plan-ghost", {"GONE-2"}}}},
      {"a plan name in capitals keeps its known issues", with("RAIL"), {{"plan-rail", {"ISS-1", "ISS-2"}}}},
      {"with a status only its done issues", with("RAIL", "done"), {{"plan-rail", {"ISS-1"}}}},
      {"a plan without such issues drops", with("RAIL", "declined"), {}},
      {"an issue title matches", with("readme"), {{"plan-docs", {"DOC-3"}}}},
      {"an id matches", with("iss-2"), {{"plan-rail", {"ISS-2"}}}},
      {"a matching name with no known issue stays empty", with("ghost"), {{"plan-ghost", {}}}},
      {"tier none keeps the capitalised word", with("", "", "none"), {{"plan-rail", {"ISS-2"}}, {"plan-docs", {"DOC-3"}}}},
      {"a tier exactly", with("", "", "urgent"), {{"plan-rail", {"ISS-1"}}}},
      {"a prefix", with("", "", "", "DOC"), {{"plan-docs", {"DOC-3"}}}},
      {"a label exactly", with("", "", "", std::nullopt, "ui"), {{"plan-rail", {"ISS-2"}}}},
  };
  for (const FilterCase& c : cases) {
    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    for (const auto& row : rm::filter_plans(plans, rows, c.filter)) {
      got.emplace_back(row.id, row.issue_ids);
      // Filtering narrows the ids and leaves the counts of the whole plan: "RAIL" keeps two of
      // plan-rail's ids, and its total is still 3.
      EXPECT_EQ(row.total, std::find_if(plans.begin(), plans.end(), [&](const auto& p) { return p.id == row.id; })->total)
          << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(RoadmapFilter, FacetOptionsComeFromThePlannedIssues) {
  const std::vector<mt::Issue> issues = {
      issue("ISS-1", mt::Status::Done, {"urgent", "ui", "Api"}),
      issue("ISS-2", mt::Status::Active, {"ui", "api", "shelved"}),
      issue("DOC-3", mt::Status::Backlog, {"mid"}),
      issue("OUT-4", mt::Status::Backlog, {"outside"}),
  };
  const ip::IssueRows rows(ip::build_issue_rows(olvet::model::display::project_issues(issues, false), {}, {}, {}));
  const std::vector<rm::V3RoadmapPlanRow> live = {{"p1", "One", {"ISS-2", "ISS-1"}, 0, 0, 2}};
  const std::vector<rm::V3RoadmapPlanRow> completed = {{"p2", "Two", {"DOC-3", "ISS-1"}, 0, 0, 2}};
  // The result holds pointers, so what they point to must outlive the option calls below; rows
  // lives until the test ends. ISS-1 is in both plans but must be counted once, which gives three
  // rows and not four.
  const auto planned = rm::issue_rows_in_plans(live, completed, rows);
  std::vector<std::string> planned_ids;
  for (const auto* row : planned) planned_ids.push_back(row->id);
  // In the order of the issue rows, each once; the unplanned one is left out.
  EXPECT_EQ(planned_ids.size(), 3u);
  EXPECT_EQ(std::count(planned_ids.begin(), planned_ids.end(), "OUT-4"), 0);
  using Options = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(rm::prefix_options(planned), (Options{{"ISS", 2}, {"DOC", 1}}));
  // Tier labels never; a capital letter sorts before a small one at the same count.
  EXPECT_EQ(rm::label_options(planned), (Options{{"ui", 2}, {"Api", 1}, {"api", 1}}));
}

}  // namespace
