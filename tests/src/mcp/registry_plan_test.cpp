// The family tool frame (dispatch messages and mutation rules of every family tool) and
// the plan tool's seventeen operations on a real store.
#include "src/mcp/family_fixture.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace {

using family_test::Family;
using family_test::Json;
using family_test::mutates;
using olvet::model::plan::AllPlans;

// The operations in the order in which the error message lists them. The messages are compared
// whole, so a new or moved operation has to be changed here as well.
constexpr const char* kPlanOps =
    "next/show/list/use/set/add/move/remove/clear/populate/new/rename/deactivate/archive/delete/drop/milestone";

// For each row the same arguments are first judged by the mutation rule and then sent to the tool,
// so the two cannot drift apart unnoticed. All rows share one project, which stays without
// decisions.
TEST(McpFamilyFrame, EachOpFormGivesItsMessageAndItsMutationRule) {
  Family f;
  struct Row {
    std::string tool;
    Json op;  // null: no `op` at all
    std::string message;  // empty: the call reaches its operation
    bool mutation;
  };
  const std::string plan_unknown = "olvet_plan: unknown op '{}'; expected one of " + std::string(kPlanOps);
  auto unknown = [](const std::string& label, const std::string& op, const std::string& ops) {
    return label + ": unknown op '" + op + "'; expected one of " + ops;
  };
  const std::string decision_ops = "show/list/adr/new/accept/edit/supersede/delete";
  const std::string op_type = "field 'op' must be a string, not number; send it as text in quotes";
  // An `op` that is missing, not a text or not known counts as a mutation, so a call nobody can
  // classify gets the stricter treatment. Names match exactly: "Next" and " list" are both
  // unknown. The rule looks at the operation and not at whether the call is complete: `show`
  // without an id fails but is still a read.
  const std::vector<Row> rows = {
      {"olvet_plan", nullptr, "olvet_plan requires an `op` field", true},
      {"olvet_plan", 5, op_type, true},
      {"olvet_plan", "Next", unknown("olvet_plan", "Next", kPlanOps), true},
      {"olvet_plan", " list", unknown("olvet_plan", " list", kPlanOps), true},
      {"olvet_plan", "next", "", false},
      {"olvet_plan", "show", "", false},
      {"olvet_plan", "list", "", false},
      {"olvet_plan", "clear", "", true},
      {"olvet_decision", nullptr, "olvet_decision requires an `op` field", true},
      {"olvet_decision", 5, op_type, true},
      {"olvet_decision", "Next", unknown("olvet_decision", "Next", decision_ops), true},
      {"olvet_decision", " list", unknown("olvet_decision", " list", decision_ops), true},
      {"olvet_decision", "list", "", false},
      {"olvet_decision", "show", "missing required field 'id' (received keys: none)", false},
      {"olvet_decision", "adr", "missing required field 'id' (received keys: none)", false},
      {"olvet_decision", "accept", "missing required field 'id' (received keys: none)", true},
      {"olvet_comment", nullptr, "olvet_comment requires an `op` field", true},
      {"olvet_comment", 5, op_type, true},
      {"olvet_comment", "Next", unknown("olvet_comment", "Next", "list/add/edit/remove"), true},
      {"olvet_comment", " list", unknown("olvet_comment", " list", "list/add/edit/remove"), true},
      {"olvet_comment", "list", "missing required field 'id' (received keys: none)", false},
      {"olvet_comment", "add", "missing required field 'id' (received keys: none)", true},
  };
  for (const auto& row : rows) {
    Json args = Json::object();
    // A null in the table leaves the key out, which tests a missing `op` and not one that is null.
    if (!row.op.is_null()) args["op"] = row.op;
    SCOPED_TRACE(row.tool + " " + args.dump());
    EXPECT_EQ(mutates(row.tool, args), row.mutation);
    const auto a = f.call(row.tool, args);
    if (row.message.empty()) {
      EXPECT_TRUE(a.value) << a.message;
      // An EXPECT does not stop the test, so the value is checked again before it is read.
      EXPECT_TRUE(a.value && a.value->contains("target"));
    } else {
      EXPECT_EQ(a.message, row.message);
      // The code is the one JSON-RPC gives to invalid parameters. These errors carry no data,
      // unlike the budget violations of the decision tool, which list each field.
      EXPECT_EQ(a.code, -32602);
      EXPECT_TRUE(a.data.is_null());
    }
  }
  // The single tools: the acting person is machine-local, so only a call that is not an
  // object counts as a mutation; version and activity signal calls always do.
  EXPECT_FALSE(mutates("olvet_people_whoami", Json::object()));
  EXPECT_FALSE(mutates("olvet_people_use", Json{{"user_id", "ada"}}));
  EXPECT_TRUE(mutates("olvet_version_assess", Json::object()));
  EXPECT_TRUE(mutates("olvet_hero_signal", Json::object()));
}

// The tests change plans through the tool and then compare order with active_ids(), using the ids
// kept here because the store gives them out. No single test depends on another, since each one
// sets up its own project.
struct PlanToolTest : ::testing::Test {
  Family f;
  std::string a, b, c, done;

  // Four issues in the plan Home, the last one done; the default plan, empty, is active.
  void SetUp() override {
    ASSERT_TRUE(AllPlans::new_plan(f.root(), "Home").ok());
    a = f.new_issue("Alpha", "Home");
    b = f.new_issue("Beta", "Home");
    c = f.new_issue("Gamma", "Home");
    done = f.new_issue("Delta", "Home");
    auto ws = olvet::model::workspace::Workspace::load(f.root());
    ASSERT_TRUE(ws.ok());
    // Delta goes into Home while it is open and is marked done only afterwards, because a plan
    // takes no issue that is already done.
    for (auto& issue : ws->issues) {
      if (issue.id == done) issue.status = olvet::model::model_types::Status::Done;
    }
    ASSERT_TRUE(ws->save().ok());
    // The tests count on this: the first `show` and `next` find an empty default plan, and `use`
    // has something to switch away from.
    ASSERT_TRUE(AllPlans::deactivate(f.root()).ok());
  }

  Json plan(Json args) const { return f.value("olvet_plan", std::move(args)); }
  std::string plan_error(Json args) const { return f.error("olvet_plan", std::move(args)); }
  // The ids in plan order, read from the store at each call, so the result is what the tool saved
  // and not what it answered.
  std::vector<std::string> active_ids() const {
    std::vector<std::string> ids;
    // Held first: a range over a member of a temporary's member would outlive the temporary.
    const AllPlans plans = AllPlans::load(f.root());
    for (const auto& entry : plans.active_plan().entries) ids.push_back(entry.issue_id);
    return ids;
  }
};

TEST_F(PlanToolTest, ListShowNextAndTheBacklogFallbacks) {
  const Json listed = plan({{"op", "list"}, {"verbose", true}});
  // The default plan comes first and is marked as such. The entries of Home are its done and open
  // issues together: 1 + 3 = 4.
  EXPECT_EQ(listed.dump(),
            R"({"active_plan":"Backlog","plans":[)"
            R"({"active":true,"archived":false,"default":true,"done":0,"entries":0,"name":"Backlog","open":0},)"
            R"({"active":false,"archived":false,"default":false,"done":1,"entries":4,"name":"Home","open":3}]})");
  // An active plan with nothing to do is a normal answer with a null id, not an error.
  EXPECT_EQ(plan({{"op", "next"}}), (Json{{"issue_id", nullptr}}));
  const Json empty = plan({{"op", "show"}, {"name", 42}});  // not a text: the active plan
  EXPECT_EQ(empty.dump(), R"({"active_plan":"Backlog","items":[],"limit":200,"next":null,"offset":0,"returned":0,"total":0})");

  // `show` trims the name and ignores case. The answer's active_plan is the plan shown, in its
  // stored spelling, even though the default plan was active when the call was made.
  const Json shown = plan({{"op", "show"}, {"name", " home "}});
  EXPECT_EQ(shown.at("active_plan"), "Home");
  ASSERT_EQ(shown.at("items").size(), 4u);
  EXPECT_EQ(shown.at("items").at(0).dump(), R"({"blocked_by":[],"execution_state":"Open","issue_id":")" + a +
                                                R"(","project_key":"local","status":"Backlog","title":"Alpha"})");
  EXPECT_EQ(shown.at("next").at("issue_id"), a);
  // One page of the items at a time, in plan order; the next issue is the plan's whole.
  const Json second = plan({{"op", "show"}, {"name", "Home"}, {"limit", 2}, {"offset", 1}});
  ASSERT_EQ(second.at("items").size(), 2u);
  EXPECT_EQ(second.at("items").at(0), shown.at("items").at(1));
  EXPECT_EQ(second.at("items").at(1), shown.at("items").at(2));
  EXPECT_EQ(second.at("total"), 4);
  // Offset 1 plus two rows gives 3. From there one row is left, 3 + 1 reaches the total of 4, and
  // the last page has no next_offset.
  EXPECT_EQ(second.at("next_offset"), 3);
  EXPECT_EQ(second.at("next"), shown.at("next"));
  const Json last = plan({{"op", "show"}, {"name", "Home"}, {"limit", 2}, {"offset", 3}});
  EXPECT_EQ(last.at("returned"), 1);
  EXPECT_FALSE(last.contains("next_offset"));
  EXPECT_EQ(plan({{"op", "show"}, {"name", "Home"}, {"limit", 5000}}).at("limit"), 1000);
  EXPECT_EQ(plan({{"op", "show"}, {"name", "BACKLOG"}}).at("active_plan"), "Backlog");
  EXPECT_EQ(plan_error({{"op", "show"}, {"name", " nothing "}}), "No plan named 'nothing'.");

  // `use` ignores case as `show` does but does not trim: "backlog " with a blank at its end is
  // refused below.
  EXPECT_EQ(plan({{"op", "use"}, {"name", "HOME"}}), (Json{{"active_plan", "Home"}}));
  // `next` looks only at the active plan. A name in the call is neither used nor refused.
  const Json next = plan({{"op", "next"}, {"name", "ignored"}});
  EXPECT_EQ(next.at("issue_id"), a);
  EXPECT_EQ(next.at("source_plan"), "Home");
  EXPECT_EQ(next.at("tier"), nullptr);
  EXPECT_FALSE(next.contains("urgent_via"));
  EXPECT_EQ(plan({{"op", "list"}}).at("active_plan"), "Home");

  EXPECT_EQ(plan({{"op", "use"}, {"name", "backlog"}}), (Json{{"active_plan", "Backlog"}}));
  EXPECT_EQ(plan_error({{"op", "use"}, {"name", "backlog "}}),
            "No plan named 'backlog '. Use `olvet plan list-plans` to see available plans.");
  // A named plan called Backlog wins over the default plan.
  ASSERT_TRUE(AllPlans::new_plan(f.root(), "backlog").ok());
  // The default plan is made active again first, so the next answer shows the choice made by
  // `use`. The lower-case spelling tells the named plan from the default one, which is "Backlog".
  ASSERT_TRUE(AllPlans::deactivate(f.root()).ok());
  EXPECT_EQ(plan({{"op", "use"}, {"name", "BACKLOG"}}), (Json{{"active_plan", "backlog"}}));
  // A missing name, a blank one and a misspelled key give three different messages. The last also
  // suggests the key that was sent.
  EXPECT_EQ(plan_error({{"op", "use"}}), "missing required field 'name' (received keys: none)");
  EXPECT_EQ(plan_error({{"op", "use"}, {"name", "  "}}), "field 'name' must not be empty");
  EXPECT_EQ(plan_error({{"op", "use"}, {"nme", "x"}}),
            "missing required field 'name' (received keys: nme); did you mean 'nme'?");
}

TEST_F(PlanToolTest, NamedPlansThroughTheirLifecycle) {
  const Json made = plan({{"op", "new"}, {"name", "Sprint"}});
  EXPECT_EQ(made.at("active"), true);
  EXPECT_EQ(made.at("name"), "Sprint");
  // Only the start of the id is fixed by the name, in lower case, so the rest is not compared.
  EXPECT_EQ(made.at("plan_id").get<std::string>().rfind("plan-sprint-", 0), 0u);
  // Plan names are unique without regard to case, and the message quotes the name as it was sent.
  EXPECT_EQ(plan_error({{"op", "new"}, {"name", "sprint"}}), "A plan named 'sprint' already exists.");

  // set: every reference checked first; repeats counted as sent and stored once.
  EXPECT_EQ(plan_error({{"op", "set"}, {"ids", Json::array({a, "bad id!"})}}).rfind("plan set rejected 1 of 2 id(s)", 0),
            0u);
  // The first id was valid, yet it was not stored either: one bad reference rejects the whole
  // list.
  EXPECT_TRUE(active_ids().empty());
  // Three ids are sent and counted, while the plan holds two. The replacement flag is false
  // because the plan was empty. It is true further down, where a set with Gamma replaces Beta and
  // Alpha.
  EXPECT_EQ(plan({{"op", "set"}, {"ids", Json::array({a, a, b})}}),
            (Json{{"active_plan", "Sprint"}, {"entry_count", 3}, {"wholesale_replacement", false}}));
  EXPECT_EQ(active_ids(), (std::vector<std::string>{a, b}));
  // A null list is a wrong type, while a missing one gets a hint to send [], so emptying a plan by
  // `set` has to be said outright.
  EXPECT_EQ(plan_error({{"op", "set"}, {"ids", nullptr}}),
            "field 'ids' must be an array of strings, not null; send a JSON list of texts such as [\"a\"]");
  EXPECT_EQ(plan_error({{"op", "set"}, {"ids", Json::array({1})}}),
            "field 'ids[0]' must be a string, not number; send it as text in quotes");
  EXPECT_EQ(plan_error({{"op", "set"}}),
            "missing required field 'ids' (use [] to assert none) (received keys: none)");

  // add, move, remove with their anchors.
  EXPECT_EQ(plan_error({{"op", "add"}, {"ref", c}, {"after", a}, {"before", b}}),
            "pass at most one of 'after'/'before', not both");
  // A blank anchor counts as not given, so this is not the conflict of the call before. Gamma goes
  // before Beta and the order a, b becomes a, c, b. The `ids` argument belongs to `set` and is
  // ignored here.
  EXPECT_EQ(plan({{"op", "add"}, {"ref", c}, {"after", "  "}, {"before", b}, {"ids", 7}}),
            (Json{{"active_plan", "Sprint"}, {"changed", true}, {"issue_id", c}, {"project_key", "local"},
                  {"ref", "local/" + c}}));
  EXPECT_EQ(active_ids(), (std::vector<std::string>{a, c, b}));
  // The plan already holds Alpha and the answer still says changed, so the flag does not mean that
  // the issue is new to the plan.
  EXPECT_EQ(plan({{"op", "add"}, {"ref", a}}).at("changed"), true);
  EXPECT_EQ(plan_error({{"op", "add"}, {"ref", done}}),
            "Cannot add local/" + done + " to plan: done issues do not belong in the live sequence");
  // The anchor is checked before the reference, so the unknown issue is not what gets reported.
  EXPECT_EQ(plan_error({{"op", "move"}, {"ref", "ISS-404"}}),
            "olvet_plan_move requires an anchor: pass exactly one of 'after'/'before'");
  EXPECT_EQ(plan({{"op", "move"}, {"ref", a}, {"after", b}}).at("changed"), true);
  EXPECT_EQ(active_ids(), (std::vector<std::string>{c, b, a}));
  // Removing an issue that is not in the plan succeeds and reports no change.
  EXPECT_EQ(plan({{"op", "remove"}, {"ref", done}}).at("changed"), false);
  EXPECT_EQ(plan({{"op", "remove"}, {"ref", c}}).at("changed"), true);
  EXPECT_EQ(plan({{"op", "set"}, {"ids", Json::array({c})}}).at("wholesale_replacement"), true);

  // populate: every live issue with no filter; a present `labels` must be a list of texts.
  EXPECT_EQ(plan_error({{"op", "populate"}, {"labels", nullptr}}),
            "field 'labels' must be an array of strings, not null; send a JSON list of texts such as [\"a\"]");
  EXPECT_EQ(plan_error({{"op", "populate"}, {"labels", Json::array({true})}}),
            "field 'labels[0]' must be a string, not boolean; send it as text in quotes");
  // The three live issues are counted, Gamma among them although the plan already holds it. Delta
  // is done and stays out.
  EXPECT_EQ(plan({{"op", "populate"}}), (Json{{"active_plan", "Sprint"}, {"prepended", 3}}));
  EXPECT_EQ(plan({{"op", "populate"}, {"labels", Json::array({"nothing-has-this"})}}).at("prepended"), 0);
  EXPECT_EQ(plan({{"op", "clear"}}), (Json{{"active_plan", "Sprint"}, {"cleared", true}}));
  EXPECT_TRUE(active_ids().empty());

  // The call names only the new name: the plan to rename is the active one. The name is trimmed
  // before it is stored.
  EXPECT_EQ(plan({{"op", "rename"}, {"name", "  Renamed  "}}), (Json{{"active_plan", "Renamed"}}));
  // The plan is found despite the blank in front, but the answer repeats the name as sent. A blank
  // milestone takes the milestone away and is answered as null.
  EXPECT_EQ(plan({{"op", "milestone"}, {"plan", " Renamed"}, {"milestone", "  "}}),
            (Json{{"milestone", nullptr}, {"plan", " Renamed"}}));
  EXPECT_EQ(plan_error({{"op", "milestone"}, {"plan", "Renamed"}, {"milestone", "MS-9"}}), "Milestone 'MS-9' not found");
  EXPECT_EQ(plan({{"op", "deactivate"}}), (Json{{"active_plan", "Backlog"}}));
  // The answer again repeats the name as sent, while the list below shows the stored spelling. The
  // archived plan stays in the list as the third row, after Backlog and Home.
  EXPECT_EQ(plan({{"op", "archive"}, {"name", "renamed"}}), (Json{{"archived", "renamed"}}));
  const Json listed = plan({{"op", "list"}});
  EXPECT_EQ(listed.at("plans").at(2).at("archived"), true);
  EXPECT_EQ(listed.at("plans").at(2).at("name"), "Renamed");

  // A new plan becomes active at once, so the `add` on the next line goes into it without naming
  // it.
  ASSERT_TRUE(plan({{"op", "new"}, {"name", "Full"}}).is_object());
  ASSERT_TRUE(plan({{"op", "add"}, {"ref", b}}).is_object());
  // `delete` refuses a plan that still has entries, and `drop` removes it with them. Renamed was
  // cleared earlier, so `delete` accepts it. Only the reference in the message is searched for.
  EXPECT_NE(plan_error({{"op", "delete"}, {"name", "Full"}}).find("(DEC-26)"), std::string::npos);
  EXPECT_EQ(plan({{"op", "drop"}, {"name", "Full"}}), (Json{{"dropped", "Full"}}));
  EXPECT_EQ(plan({{"op", "delete"}, {"name", "Renamed"}}), (Json{{"deleted", "Renamed"}}));
  EXPECT_EQ(plan_error({{"op", "drop"}, {"name", "Gone"}}), "No plan named 'Gone'.");
  // Backlog and Home are left.
  EXPECT_EQ(plan({{"op", "list"}}).at("plans").size(), 2u);
}

}  // namespace
