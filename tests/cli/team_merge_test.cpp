// What clones of one bare `origin` change apart, each with its own home, data folders and
// git identity: store.meta (plans, their entries, the focus, the charter) and comments
// join field by field, a conflict stays only where both changed one field and names it,
// and a fresh clone's first command of any kind reads origin's store. Each scenario ends
// with what origin holds and what a fresh clone shows.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliTeamMergeLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    ASSERT_EQ(olvet({"charter", "set", "--purpose", "Track the work"}).status, 0);
  }

  // `olvet args...` in a new clone of origin with an environment of its own: what anyone
  // joining now would see first.
  RunResult in_fresh_clone(const std::vector<std::string>& args) {
    const Member m = member("fresh-" + std::to_string(++fresh_));
    return as(m, args);
  }

  // Checked: a fresh clone's output of `args` holds every one of the parts.
  void expect_fresh_clone_shows(const std::vector<std::string>& args, const std::vector<std::string>& parts) {
    const RunResult r = in_fresh_clone(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& part : parts) EXPECT_TRUE(contains(r.out, part)) << args.front() << ":\n" << r.out;
  }

  // A's change is on origin and the member's clone, one fetch behind, has not seen it.
  void expect_published(const Member& m) {
    EXPECT_EQ(store_tip(m.dir), store_tip(origin)) << "the member's change is on origin";
    EXPECT_EQ(git(origin, {"log", "-1", "--format=%s", "refs/olvet/store"}), "chore(olvet): merge store ref (GIT-11)");
  }

  int fresh_ = 0;
};

TEST_F(CliTeamMergeLongTest, StoreMetaChangedApartJoinsFieldByFieldAndOnlyOneFieldBothChangedConflicts) {
  const Member b = member("b");
  ASSERT_EQ(as(b, {"list"}).status, 0);

  // A files into plan P; B, one fetch behind, makes an issue the focus.
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  const RunResult focused = as(b, {"set", "ISS-01", "active"});
  EXPECT_EQ(focused.status, 0) << focused.err;
  EXPECT_EQ(focused.err, "");
  expect_published(b);

  // Each edits another charter field.
  ASSERT_EQ(olvet({"charter", "edit", "--audience", "The whole team"}).status, 0);
  const RunResult charter = as(b, {"charter", "edit", "--success", "Nothing is lost"});
  EXPECT_EQ(charter.status, 0) << charter.err;
  expect_published(b);

  // Each creates a plan, which becomes its active plan: the plans join, the active plan is
  // the one field both changed.
  ASSERT_EQ(olvet({"plan", "new-plan", "QA"}).status, 0);
  const RunResult planned = as(b, {"plan", "new-plan", "QB"});
  EXPECT_EQ(planned.status, 1);
  EXPECT_TRUE(contains(planned.err, "cannot be merged: .olvet/store.meta (both changed named_plans.active_plan_id)"))
      << planned.err;
  const RunResult listed = as(b, {"resolve-store"});
  EXPECT_TRUE(contains(listed.out, ".olvet/store.meta (both changed named_plans.active_plan_id)")) << listed.out;
  const RunResult kept = as(b, {"resolve-store", "keep-mine"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_TRUE(contains(kept.out, "kept mine for named_plans.active_plan_id")) << kept.out;
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));

  expect_fresh_clone_shows({"plan", "list-plans"}, {"  P (3 items)", "  QA (0 items)", "* QB (0 items)"});
  expect_fresh_clone_shows({"charter", "show"},
                           {"**Purpose:** Track the work", "**For:** The whole team", "**Success:** Nothing is lost"});
  expect_fresh_clone_shows({"status"}, {"issue: ISS-01"});
  expect_fresh_clone_shows({"list"}, {"[ISS-01] First thing to build", "[ISS-02] Second thing to build",
                                      "[ISS-03] Third thing to build"});
}

TEST_F(CliTeamMergeLongTest, CommentsAddedInClonesApartAreAllKeptInTimeOrder) {
  const Member b = member("b");
  const Member c = member("c");
  ASSERT_EQ(as(b, {"list"}).status, 0);
  ASSERT_EQ(as(c, {"list"}).status, 0);

  ASSERT_EQ(olvet({"comment", "add", "ISS-01", "Seen in A"}).status, 0);
  const RunResult from_b = as(b, {"comment", "add", "ISS-01", "Seen in B"});
  EXPECT_EQ(from_b.status, 0) << from_b.err;
  // C saw neither: it meets a store that two clones joined already.
  const RunResult from_c = as(c, {"comment", "add", "ISS-01", "Seen in C"});
  EXPECT_EQ(from_c.status, 0) << from_c.err;
  expect_published(c);

  const RunResult thread = in_fresh_clone({"comment", "list", "ISS-01"});
  EXPECT_EQ(thread.status, 0) << thread.err;
  const auto a_at = thread.out.find("Seen in A");
  const auto b_at = thread.out.find("Seen in B");
  const auto c_at = thread.out.find("Seen in C");
  ASSERT_NE(c_at, std::string::npos) << thread.out;
  EXPECT_TRUE(a_at < b_at && b_at < c_at) << thread.out;

  // One comment edited in two clones is a conflict of its text alone; B's choice keeps its
  // edit and every other comment.
  for (const fs::path& dir : {repo, b.dir}) git(dir, {"fetch", "-q", "origin"});
  ASSERT_EQ(olvet({"list"}).status, 0);
  ASSERT_EQ(as(b, {"list"}).status, 0);
  ASSERT_EQ(olvet({"comment", "edit", "ISS-01", "2", "Seen in C, said A"}).status, 0);
  const RunResult clash = as(b, {"comment", "edit", "ISS-01", "2", "Seen in C, said B"});
  EXPECT_EQ(clash.status, 1);
  EXPECT_TRUE(contains(clash.err, "ISS-01.rec (both changed comments[")) << clash.err;
  EXPECT_TRUE(contains(clash.err, "].text)")) << clash.err;
  ASSERT_EQ(as(b, {"resolve-store", "keep-mine"}).status, 0);
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));

  const RunResult after = in_fresh_clone({"comment", "list", "ISS-01"});
  for (const char* text : {"Seen in A", "Seen in B", "Seen in C, said B"}) {
    EXPECT_TRUE(contains(after.out, text)) << after.out;
  }
  EXPECT_TRUE(contains(after.out, "Comments on ISS-01 (3)")) << after.out;
  expect_fresh_clone_shows({"list"}, {"[ISS-01] First thing to build", "[ISS-02] Second thing to build"});
}

TEST_F(CliTeamMergeLongTest, EveryCommandReadsOriginsStoreFirstInAFreshCloneAndAfterAFetch) {
  // A clone that fetched origin's store reads it at its next command, whatever the command.
  const Member b = member("b");
  ASSERT_EQ(as(b, {"list"}).status, 0);
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  ASSERT_EQ(olvet({"charter", "edit", "--audience", "The whole team"}).status, 0);
  git(b.dir, {"fetch", "-q", "origin"});
  fs::create_directories(b.dir / "docs");
  const RunResult charter = as(b, {"charter", "show"}, "", b.dir / "docs");
  EXPECT_TRUE(contains(charter.out, "**For:** The whole team")) << charter.out << charter.err;
  const RunResult plan = as(b, {"plan", "show"});
  EXPECT_TRUE(contains(plan.out, "local/ISS-03")) << plan.out;

  const std::string published = store_tip(origin);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shows;
  } cases[] = {
      {{"plan", "show"}, {"Active plan: P", "local/ISS-01", "local/ISS-03"}},
      {{"plan", "list-plans"}, {"* P (3 items)"}},
      {{"charter", "show"}, {"**Purpose:** Track the work"}},
      {{"doctor"}, {"doctor: store healthy"}},
      {{"show", "ISS-02"}, {"[ISS-02] Second thing to build"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    expect_fresh_clone_shows(c.args, c.shows);
  }
  // From a folder of the clone as well.
  const Member deep = member("deep");
  fs::create_directories(deep.dir / "docs");
  const RunResult from_folder = as(deep, {"plan", "show"}, "", deep.dir / "docs");
  EXPECT_TRUE(contains(from_folder.out, "local/ISS-03")) << from_folder.out << from_folder.err;

  // The tool server's first call in a fresh clone reads origin's store too.
  const std::string session =
      nlohmann::json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
                     {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", nlohmann::json::object()},
                                 {"clientInfo", {{"name", "cli-test"}, {"version", "1"}}}}}}
          .dump() +
      "\n" + nlohmann::json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump() + "\n" +
      nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                     {"params", {{"name", "olvet_plan"}, {"arguments", {{"op", "show"}}}}}}
          .dump() +
      "\n";
  const Member agent = member("agent");
  const RunResult served = as(agent, {"mcp"}, session);
  EXPECT_TRUE(contains(served.out, R"(\"active_plan\": \"P\")")) << served.out << served.err;
  EXPECT_TRUE(contains(served.out, R"(\"issue_id\": \"ISS-03\")")) << served.out;

  EXPECT_EQ(store_tip(origin), published) << "reading changed nothing on origin";
  expect_fresh_clone_shows({"list"}, {"[ISS-01] First thing to build", "[ISS-03] Third thing to build"});
}

}  // namespace
}  // namespace cli_test
