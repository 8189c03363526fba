// The dashboard's issue rows of a project the command line recorded: loaded the way the
// dashboard loads it (workspace, display issues, plans, current person).

#include <algorithm>
#include <string>
#include <vector>

#include "src/model/current_person.hpp"
#include "src/model/display.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/home/issues.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace olvet::ui::home::inspector {
// googletest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// V3IssuePlan; in the test's own namespace it would not be found. A failed comparison of plan
// lists then shows entries such as `{<id>, Old, archived}`.
void PrintTo(const V3IssuePlan& plan, std::ostream* out) {
  *out << "{" << plan.id << ", " << plan.name << (plan.archived ? ", archived}" : "}");
}
}  // namespace olvet::ui::home::inspector

namespace cli_test {
namespace {

namespace ip = olvet::ui::home::issue_projection;
namespace insp = olvet::ui::home::inspector;
namespace render = olvet::model::cli::render;

class CliHomeRowsLongTest : public CliTest {};

// Commands write the store, the model loads it back from `repo`, and the rows built from that are
// compared with what the commands were given. Ids and times that the commands chose are read from
// the loaded data, not written out here.
TEST_F(CliHomeRowsLongTest, TheRowsHoldWhatTheCommandLineRecorded) {
  init_store();
  // People and the plan come first because later commands name them; the ASSERT ends the test at
  // the first failure.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"people", "add", "ann", "Ann Marie Smith"},
           {"people", "add", "bo", "bo diddley"},
           {"people", "use", "ann"},
           {"plan", "new-plan", "Sprint"},
       }) {
    const RunResult r = olvet(args);
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
  }
  const std::string parent = file_issue("Parent work", "Sprint");
  const std::string other = file_issue("Other work", "Sprint");
  ASSERT_EQ(olvet({"plan", "new-plan", "Old"}).status, 0);
  const std::string old = file_issue("Old work", "Old");
  // The order matters: the child is made while its parent is in Sprint, Old is archived after it
  // got its issue, and `deactivate` comes before `plan add`, so that `other` lands in Default and
  // not in a named plan.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"decompose", parent, "Child one", "--description-file", contract_file().string(), "--decisions", "none",
            "--depends-on", "none"},
           {"comment", "add", parent, "first <b>note</b>", "--author", "bo"},
           {"comment", "add", parent, "second note", "--author", "ann"},
           {"edit", parent, "--owner", "ann"},
           {"edit", other, "--owner", "bo"},
           {"plan", "archive", "Old"},
           {"plan", "deactivate"},
           {"plan", "add", other},
       }) {
    const RunResult r = olvet(args);
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
  }

  auto ws = olvet::model::workspace::Workspace::load(repo);
  ASSERT_TRUE(ws.ok()) << ws.message();
  const auto display = olvet::model::display::project_issues(ws->issues, false);
  const auto plans = olvet::model::plan::AllPlans::load(repo);
  const auto current = olvet::model::current_person::load_current_person(repo);
  ASSERT_EQ(current, "ann");
  const ip::IssueRows rows(ip::build_issue_rows(display, ws->people, current, plans));
  // Parent, other, old and the child: an issue in an archived plan still has its row.
  ASSERT_EQ(rows.rows().size(), 4u);

  // Newest first, by the recorded times as the command line wrote them.
  std::vector<std::pair<std::string, std::string>> by_time;
  for (const auto& issue : ws->issues) by_time.emplace_back(issue.recorded_at.value_or(""), issue.id);
  // Recorded times are compared as text, latest first. The stable sort keeps issues with equal
  // times in their loaded order, which the rows must share.
  std::stable_sort(by_time.begin(), by_time.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < by_time.size(); ++i) EXPECT_EQ(rows.rows()[i].id, by_time[i].second);

  const ip::V3IssueRow* p = rows.get(parent);
  const ip::V3IssueRow* o = rows.get(other);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(p->lineage.size(), 1u);
  // The child's id was not kept when `decompose` ran, so it is taken from the parent's lineage.
  const ip::V3IssueRow* child = rows.get(p->lineage[0].id);
  ASSERT_NE(child, nullptr);

  const auto stored = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == parent; });
  ASSERT_NE(stored, ws->issues.end());
  EXPECT_EQ(p->title, "Parent work");
  EXPECT_EQ(p->category, "ISS");
  EXPECT_EQ(p->recorded_date.size(), 10u);
  EXPECT_EQ(p->recorded_date, stored->recorded_at->substr(0, 10));
  EXPECT_EQ(p->labels, std::vector<std::string>{"mid"});
  // Initials come from the first two words of the name, in capitals: `Ann Marie Smith` gives AM,
  // not AS, and `bo diddley` gives BD.
  EXPECT_EQ(p->owner_initials, "AM");
  EXPECT_EQ(p->ownership.state, render::OwnershipState::Mine);
  EXPECT_EQ(o->owner_initials, "BD");
  EXPECT_EQ(o->ownership.state, render::OwnershipState::Other);
  EXPECT_EQ(o->ownership.label, "bo diddley is working on this");
  // The child has no owner although ann owns its parent: ownership is not passed down, unlike the
  // plan.
  EXPECT_EQ(child->ownership.state, render::OwnershipState::Available);
  EXPECT_EQ(child->decomposed_from, parent);
  EXPECT_EQ(p->lineage[0].status, "backlog");
  EXPECT_NE(p->search_text.find("parent work"), std::string::npos);

  ASSERT_EQ(p->comments.size(), 2u);
  EXPECT_EQ(p->comments[0].author, "bo");
  // The markup must come through as typed, neither escaped nor stripped.
  EXPECT_EQ(p->comments[0].text, "first <b>note</b>");
  EXPECT_EQ(p->comments[1].author, "ann");
  // The date is the part before the `T`. Without a `T` the whole text would be taken, which the
  // length check of 10 would catch.
  const std::string& at = stored->comments[1].at;
  EXPECT_EQ(p->comments[1].date, at.substr(0, at.find('T')));
  EXPECT_EQ(p->comments[1].date.size(), 10u);

  // Adding `other` to the default plan took it out of Sprint; Old is archived.
  ASSERT_EQ(plans.named_plans.size(), 2u);
  const insp::V3IssuePlan sprint{plans.named_plans[0].id, "Sprint", false};
  EXPECT_EQ(p->plans, std::vector<insp::V3IssuePlan>{sprint});
  EXPECT_EQ(o->plans, (std::vector<insp::V3IssuePlan>{{"", "Default", false}}));
  ASSERT_NE(rows.get(old), nullptr);
  EXPECT_EQ(rows.get(old)->plans, (std::vector<insp::V3IssuePlan>{{plans.named_plans[1].id, "Old", true}}));
  EXPECT_EQ(child->plans, std::vector<insp::V3IssuePlan>{sprint});  // a child inherits the parent's plan

  const insp::V3Inspector record = p->target();
  EXPECT_EQ(record.status_label, "BACKLOG");
  // std::get throws if the record holds another kind of body, so this line also checks that the
  // target is an issue.
  const auto& body = std::get<insp::V3InspectorBody::Issue>(record.body.value);
  const auto scope = insp::split_fields(body.description, insp::kScopeLabels);
  const std::vector<insp::SplitField> contract = {{"Concrete change", "add the thing"},
                                                  {"Main surface", "olvet new"},
                                                  {"Proof of done", "a test shows it"},
                                                  {"Out of scope", "everything else"}};
  // Vectors compare element by element, so the order of the four fields counts as well as their
  // text.
  EXPECT_EQ(scope.fields, contract);
  EXPECT_EQ(scope.leading, "");
}

}  // namespace
}  // namespace cli_test
