// The milestone record commands on a real store: numbering, the blank title, what is saved
// and the list lines with and without a target version.
#include "src/model/cli/milestones.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/src/model/cli/loaded_fixture.hpp"

namespace {

namespace milestones = olvet::model::cli::milestones;
using olvet::model::model_types::Milestone;
using olvet::model::model_types::MilestoneStatus;
using olvet::model::service_release::NewMilestoneInput;
using olvet::model::workspace::Workspace;
using Opt = std::optional<std::string>;

// Runs the milestone commands on a project on disk and checks the returned result, the printed
// text and what a fresh load finds in the store. One test seeds three milestones, then passes four
// inputs to cli_milestone_new, each on a newly loaded workspace, so accepted ones build on each
// other: MS-08, then MS-09. Refused inputs must print nothing and leave the stored count as it
// was.
Milestone milestone(std::string id, std::string title, MilestoneStatus status, Opt target) {
  return Milestone{std::move(id), std::move(title), status, std::move(target), "2026-01-01T00:00:00Z", {}};
}

std::string listed(const Workspace& ws) {
  std::ostringstream out;
  milestones::cli_milestone_list(ws, out);
  return out.str();
}

TEST(CliMilestone, NewNumbersSavesAndLists) {
  plan_test::Project project;
  {
    Workspace ws = cli_test::loaded(project.root);
    EXPECT_EQ(listed(ws), "No milestones.\n");
    // The next number follows the highest MS id, 7, and does not fill the gap after MS-01; REL-99
    // has another prefix and does not count. Its empty target differs from no target: the list
    // still prints "→ v" for it.
    ws.milestones = {milestone("MS-01", "Alpha", MilestoneStatus::Closed, "1.0"),
                     milestone("MS-07", "Seven", MilestoneStatus::Open, {}),
                     milestone("REL-99", "Other category", MilestoneStatus::Open, "")};
    ASSERT_TRUE(ws.save().ok());
  }
  struct Case {
    NewMilestoneInput input;
    std::string error;  // empty: created
    std::string line;
  };
  // The title is trimmed before it is checked and stored, while the target keeps its leading blank
  // and is later listed as "v 2.0".
  const Case cases[] = {
      {{"  \t ", "9.9"}, "Milestone title must not be empty", ""},
      {{"", {}}, "Milestone title must not be empty", ""},
      {{"  Beta  ", " 2.0"}, "", "Created milestone [MS-08] Beta\n"},
      {{"Gamma — ünïcode", {}}, "", "Created milestone [MS-09] Gamma — ünïcode\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.title);
    Workspace ws = cli_test::loaded(project.root);
    const std::size_t before = ws.milestones.size();
    std::ostringstream out;
    auto made = milestones::cli_milestone_new(ws, c.input, out);
    // Read back from disk, so a milestone added in memory but not saved would fail the count
    // below.
    const Workspace stored = cli_test::loaded(project.root);
    if (!c.error.empty()) {
      ASSERT_FALSE(made.ok());
      EXPECT_EQ(made.message(), c.error);
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(stored.milestones.size(), before);
      continue;
    }
    ASSERT_TRUE(made.ok()) << made.message();
    EXPECT_EQ(out.str(), c.line);
    ASSERT_EQ(stored.milestones.size(), before + 1);
    // The command appends to the workspace, so the new one is last here. In the store it must be
    // looked up by id, since MS-08 comes before REL-99 there.
    const Milestone& made_one = ws.milestones.back();
    bool found = false;
    for (const Milestone& m : stored.milestones) {
      if (m.milestone_id != made_one.milestone_id) continue;
      found = true;
      EXPECT_EQ(m.status, MilestoneStatus::Open);
      EXPECT_EQ(m.target_version, c.input.target_version);  // as typed
    }
    EXPECT_TRUE(found) << made_one.milestone_id;
  }
  // The store gives its milestones back in id order.
  EXPECT_EQ(listed(cli_test::loaded(project.root)),
            "[MS-01] Alpha [CLOSED] → v1.0\n"
            "[MS-07] Seven [OPEN]\n"
            "[MS-08] Beta [OPEN] → v 2.0\n"
            "[MS-09] Gamma — ünïcode [OPEN]\n"
            "[REL-99] Other category [OPEN] → v\n");
}

}  // namespace
