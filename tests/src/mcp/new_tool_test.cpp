// `olvet_new` through the tool server on a real store: one issue per request however
// often it is sent, its key, labels and shape facts, the combined validation error, and
// the plan enrolment completed by a retry.
#include <regex>

#include "src/mcp/mcp_fixture.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace {

using mcp_test::Answer;
using mcp_test::Json;
using mcp_test::new_args;
using mcp_test::Project;
using mcp_test::Server;
namespace fs = std::filesystem;
namespace registry = olvet::mcp::registry;
using olvet::model::plan::AllPlans;
using olvet::model::model_types::Issue;

// A project with the plan "P", served from its root.
struct NewToolTest : ::testing::Test {
  // Without an origin there is no push to wait for, and answers report `no_remote`. The project
  // must stand before `server`, which is built from its root.
  Project project{false};
  Server server{project.root()};

  // A fatal failure here keeps the test body from running, so no test goes on without its plan.
  void SetUp() override { ASSERT_TRUE(AllPlans::new_plan(project.root(), "P").ok()); }

  // Loads the workspace anew on each call, so tests see what the tool stored. A failed load also
  // returns an empty list, but it is recorded as a failure, so an `empty()` check cannot hide it.
  std::vector<Issue> issues() const {
    auto ws = registry::load_workspace(project.root());
    EXPECT_TRUE(ws.ok());
    return ws.ok() ? ws->issues : std::vector<Issue>{};
  }
  // Returns a copy, as the list lives only as long as the loop. An unknown id is recorded as a
  // failure and gives a default issue, so the caller's comparisons still run.
  Issue issue(const std::string& id) const {
    for (const auto& i : issues()) {
      if (i.id == id) return i;
    }
    ADD_FAILURE() << "no issue " << id;
    return {};
  }
  // How often the named plan lists the issue; -1 when there is no such plan.
  int entries_of(const std::string& plan, const std::string& id) const {
    for (const auto& named : AllPlans::load(project.root()).named_plans) {
      if (named.name != plan) continue;
      int n = 0;
      // Counts instead of stopping at the first hit, so an issue enrolled twice shows up as 2.
      for (const auto& e : named.plan.entries) n += e.issue_id == id ? 1 : 0;
      return n;
    }
    return -1;
  }
  Json created(Json args) const {
    const Answer a = server.call("olvet_new", std::move(args));
    EXPECT_TRUE(a.value) << a.message;
    return a.value.value_or(Json::object());
  }
};

TEST_F(NewToolTest, TheSameRequestTwiceFilesOneIssue) {
  const Json first = created(new_args("Add the thing", "P"));
  const std::string id = first.at("id");
  const std::string key = first.at("mutation").at("id");
  // `regex_match` needs the whole key to fit: the tool's prefix and exactly 16 lowercase hex
  // digits, with nothing after them.
  EXPECT_TRUE(std::regex_match(key, std::regex("olvet_new:[0-9a-f]{16}"))) << key;
  EXPECT_EQ(first.at("mutation").at("status"), "created");
  EXPECT_EQ(first.at("status"), "Backlog");
  EXPECT_EQ(first.at("urgency_assessment").at("status"), "not_set");
  EXPECT_EQ(first.at("guidance").get<std::string>().rfind("You own this issue you just filed", 0), 0u);
  // The answer carries the root with symbolic links resolved, so the expected path has to be made
  // canonical too.
  EXPECT_EQ(first.at("target").at("root"), fs::canonical(project.root()).string());
  EXPECT_EQ(first.at("publish").at("state"), "no_remote");

  const Issue filed = issue(id);
  EXPECT_EQ(filed.title, "Add the thing");
  EXPECT_EQ(filed.description,
            "**Concrete change:** Add the thing.\n\n**Main surface:** src/thing.cpp\n\n**Proof of done:** The thing "
            "test passes.\n\n**Out of scope:** Other things.");
  // Fatal, because `back()` on an empty list is undefined.
  ASSERT_FALSE(filed.extra_fields.empty());
  EXPECT_EQ(filed.extra_fields.back(), (olvet::model::model_types::ExtraFieldPair{"olvet:mcp:mutation_id", key}));
  EXPECT_EQ(entries_of("P", id), 1);

  // Labels and files are not part of the key: the repeat changes nothing.
  Json again = new_args("Add the thing", "P");
  again["labels"] = Json::array({"ux"});
  again["files"] = Json::array({"src/other.cpp"});
  // The first call sent the "none" sentinel here; an empty list must lead to the same key.
  again["decisions"] = Json::array();
  const Json second = created(again);
  EXPECT_EQ(second.at("id"), id);
  EXPECT_EQ(second.at("mutation"), (Json{{"id", key}, {"status", "already_created"}}));
  // These members belong to a creation; an answer for an issue that already exists leaves them
  // out.
  for (const char* absent : {"guidance", "urgency_assessment", "stripped_labels", "similar_retired"}) {
    EXPECT_FALSE(second.contains(absent)) << absent;
  }
  EXPECT_EQ(issues().size(), 1u);
  EXPECT_EQ(issue(id).labels, filed.labels);
  EXPECT_EQ(issue(id).files, filed.files);
  EXPECT_EQ(entries_of("P", id), 1);
}

TEST_F(NewToolTest, AGivenKeyIsTrimmedAndWinsOverTheContent) {
  Json args = new_args("First title", "P");
  args["mutation_id"] = "  k1 ";
  const Json first = created(args);
  EXPECT_EQ(first.at("mutation").at("id"), "k1");
  // Another title would give another derived key, so getting the first issue back shows that the
  // given key decides. "  k1 " and "k1" match only because the key is trimmed.
  Json other = new_args("Another title entirely", "P");
  other["mutation_id"] = "k1";
  other["labels"] = Json::array({"urgent"});
  const Json second = created(other);
  EXPECT_EQ(second.at("id"), first.at("id"));
  EXPECT_EQ(second.at("title"), "First title");
  EXPECT_EQ(second.at("mutation").at("status"), "already_created");
  EXPECT_EQ(issues().size(), 1u);
}

// FNV-1a 64 from the tool's own start value, written out here as the oracle.
std::string fnv_key(const std::string& bytes) {
  std::uint64_t h = 0xd85c1d04cee8cd95ULL;
  // FNV-1a xors the byte in before it multiplies; the other order is a different hash. `unsigned
  // char` keeps 0xFF from being sign-extended, and the unsigned product wraps modulo 2^64 as the
  // hash requires.
  for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  // Sixteen digits and the terminator; `%016llx` keeps leading zeros, so the key's length is
  // constant.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return std::string("olvet_new:") + out;
}

TEST(McpNewMutationKey, BytesFieldsListsAndFactsInTheirDeclaredOrder) {
  namespace it = olvet::model::project_store::issue_types;
  registry::NewMutationContent c{"T", "iss", "P", "c", "m", "p", "o", {"DEC-1"}, {}, {}};
  // 0xFF occurs in no valid UTF-8 text, so a field cannot contain the separator. Keeping it in a
  // variable also stops a following hex digit such as "c" from being read as part of the escape.
  const std::string sep = "\xFF";
  const std::string fields = "T" + sep + "iss" + sep + "P" + sep + "c" + sep + "m" + sep + "p" + sep + "o" + sep;
  // Each item is followed by the separator, 0x1F stands between the two lists, and absent facts
  // are written as "{}". With one decision and no blockers the tail is DEC-1, FF, 1F, FF, {}, FF.
  EXPECT_EQ(registry::default_new_mutation_id(c), fnv_key(fields + "DEC-1" + sep + "\x1F" + sep + "{}" + sep));

  // The separator byte keeps the two lists apart.
  registry::NewMutationContent swapped = c;
  swapped.decisions = {};
  // Without the 0x1F mark both requests would end in the same bytes, DEC-1, FF, {}, FF, and a
  // decision could not be told from a blocker.
  swapped.depends_on = {"DEC-1"};
  EXPECT_NE(registry::default_new_mutation_id(swapped), registry::default_new_mutation_id(c));
  EXPECT_EQ(registry::default_new_mutation_id(swapped), fnv_key(fields + "\x1F" + sep + "DEC-1" + sep + "{}" + sep));

  // All four facts, in the order execution, scope, acceptance, risk; sorted keys would give another key.
  c.facts = {it::ExecutionShape::Mechanical, it::ScopeShape::Closed, it::AcceptanceShape::Decisive,
             it::RiskShape::Ordinary};
  const std::string declared = R"({"execution":"mechanical","scope":"closed","acceptance":"decisive","risk":"ordinary"})";
  const std::string sorted = R"({"acceptance":"decisive","execution":"mechanical","risk":"ordinary","scope":"closed"})";
  const std::string lists = "DEC-1" + sep + "\x1F" + sep;
  EXPECT_EQ(registry::default_new_mutation_id(c), fnv_key(fields + lists + declared + sep));
  // Guards against building the facts with a JSON object that sorts its keys, as nlohmann's
  // default one does: every such key would change, and a retry would file a second issue.
  EXPECT_NE(registry::default_new_mutation_id(c), fnv_key(fields + lists + sorted + sep));
}

// The first call sends "NONE" and "none", the second two empty lists. The sentinel is matched in
// either case and dropped before the key is made.
TEST_F(NewToolTest, TheNoneSentinelAndAnEmptyListAreOneRequest) {
  Json args = new_args("Sentinel", "P");
  args["decisions"] = Json::array({"NONE"});
  const Json first = created(args);
  args["decisions"] = Json::array();
  args["depends_on"] = Json::array();
  const Json second = created(args);
  EXPECT_EQ(second.at("mutation").at("status"), "already_created");
  EXPECT_EQ(second.at("mutation").at("id"), first.at("mutation").at("id"));
}

TEST_F(NewToolTest, LabelsRoutineAndUrgency) {
  struct Case {
    const char* name;
    Json labels;
    bool routine_facts;
    std::vector<std::string> kept;
    Json stripped;  // null: no member
    bool routine_guidance;
    bool urgency_assessment;
  };
  // A requested "routine" is always taken out; only the four facts bring the label, which is then
  // added at the end. That is why the third row both strips and keeps it. It is also removed
  // before counting: the fifth row sends six labels and passes with five. Label matching is
  // case-sensitive, so "UX" is stripped.
  const Case cases[] = {
      {"routine asked, facts not routine", {"routine", "ux"}, false, {"ux"}, {"routine"}, true, true},
      {"routine derived", {"ux"}, true, {"ux", "routine"}, Json(), false, true},
      {"routine asked and derived", {"routine"}, true, {"routine"}, {"routine"}, true, true},
      {"unknown and wrong case", {"ui", "UX", "fix"}, false, {"fix"}, {"ui", "UX"}, false, true},
      {"five after routine", {"routine", "ux", "fix", "docs", "test", "perf"}, false,
       {"ux", "fix", "docs", "test", "perf"}, {"routine"}, true, true},
      {"urgency tier", {"urgent"}, false, {"urgent"}, Json(), false, false},
  };
  for (const Case& c : cases) {
    // The row's name goes into the title because labels are not part of the key: with one shared
    // title, rows with equal facts would get back the issue of an earlier row.
    Json args = new_args(std::string("Labels: ") + c.name, "P");
    args["labels"] = c.labels;
    if (c.routine_facts) {
      args.update(Json{{"execution", "mechanical"}, {"scope", "closed"}, {"acceptance", "decisive"},
                       {"risk", "ordinary"}});
    }
    const Json r = created(args);
    EXPECT_EQ(issue(r.value("id", "")).labels, c.kept) << c.name;
    // An absent member reads as null here, which matches the rows whose expected value is
    // `Json()`.
    EXPECT_EQ(r.value("stripped_labels", Json()), c.stripped) << c.name;
    EXPECT_EQ(r.contains("routine_label_guidance"), c.routine_guidance) << c.name;
    EXPECT_EQ(r.contains("urgency_assessment"), c.urgency_assessment) << c.name;
  }
  Json six = new_args("Too many", "P");
  // Six labels with no "routine" among them, so none drops out before the count. The call is
  // refused as a whole instead of being cut to five.
  six["labels"] = Json::array({"ux", "fix", "docs", "test", "perf", "api"});
  const Answer refused = server.call("olvet_new", six);
  EXPECT_EQ(refused.code, -32602);
  EXPECT_EQ(refused.message, "too many labels: 6 given, max is 5");
}

TEST_F(NewToolTest, EveryViolationInOneErrorAndNothingWritten) {
  // The title is one character over its limit of 300, and three other fields are wrong as well, so
  // a check that stopped at the first problem would report fewer than four.
  Json args = new_args(std::string(301, 't'), "P");
  args["main_surface"] = std::string(4001, 'm');
  args["decisions"] = Json::array({"DEC-404"});
  args["depends_on"] = Json::array({"ISS-404"});
  const Answer a = server.call("olvet_new", args);
  EXPECT_EQ(a.code, -32602);
  ASSERT_EQ(a.data.at("kind"), "validation_failed");
  std::vector<std::string> fields;
  for (const auto& v : a.data.at("violations")) fields.push_back(v.at("field"));
  // The order is part of the contract, and the message must give the same count as the list.
  EXPECT_EQ(fields, (std::vector<std::string>{"title", "main_surface", "decisions", "depends_on"}));
  EXPECT_EQ(a.data.at("violations").at(0).at("actual"), 301);
  EXPECT_EQ(a.data.at("violations").at(0).at("limit"), 300);
  EXPECT_EQ(a.message.rfind("validation failed with 4 violation(s):\n- ", 0), 0u) << a.message;
  EXPECT_TRUE(issues().empty());

  // A plan home that is no plan is one of the violations, with the plan rule's own text.
  const Answer backlog = server.call("olvet_new", new_args("Homeless", "backlog"));
  // Everything else in these arguments is valid, so the plan must be the only violation.
  ASSERT_EQ(backlog.data.at("violations").size(), 1u);
  EXPECT_EQ(backlog.data.at("violations").at(0).at("field"), "plan");
  EXPECT_EQ(backlog.data.at("violations").at(0).at("message").get<std::string>().rfind("Error: ", 0), 0u);
  EXPECT_TRUE(issues().empty());
}

TEST_F(NewToolTest, ArgumentErrorsComeBeforeAnyWrite) {
  struct Case {
    const char* name;
    Json change;  // merged into complete arguments; a null value removes the key
    std::string message_start;
  };
  // A plan of spaces only counts as empty, and list errors name the item from zero: in ["ISS-1",
  // 2] the number is `depends_on[1]`.
  const Case cases[] = {
      {"no title", {{"title", nullptr}}, "missing required field 'title'"},
      {"title a number", {{"title", 5}}, "field 'title' must be a string, not number"},
      {"blank plan", {{"plan", "  "}}, "field 'plan' must not be empty"},
      {"no decisions", {{"decisions", nullptr}}, "missing required field 'decisions' (use [] to assert none)"},
      {"a number among blockers", {{"depends_on", {"ISS-1", 2}}}, "field 'depends_on[1]' must be a string, not number"},
      {"a wrong fact", {{"risk", "high"}}, "invalid risk shape fact 'high'; expected one of: ordinary, protected"},
  };
  for (const Case& c : cases) {
    Json args = new_args("Checked", "P");
    for (const auto& [key, value] : c.change.items()) {
      if (value.is_null()) {
        args.erase(key);
      } else {
        args[key] = value;
      }
    }
    const Answer a = server.call("olvet_new", args);
    EXPECT_EQ(a.code, -32602) << c.name;
    // The expected text may stand anywhere in the message, in spite of the field's name.
    EXPECT_NE(a.message.find(c.message_start), std::string::npos) << c.name << ": " << a.message;
  }
  // Checked once after all rows, since a single issue written by any of them would remain in the
  // store.
  EXPECT_TRUE(issues().empty());
}

// The category picks the id's prefix. Only spaces count as none and give "ISS-", while " fix " is
// trimmed and gives "FIX-".
TEST_F(NewToolTest, CategoryAndFiles) {
  Json blank = new_args("Blank category", "P");
  blank["category"] = "   ";
  blank["files"] = Json::array();
  const std::string plain = created(blank).at("id");
  EXPECT_EQ(plain.rfind("ISS-", 0), 0u) << plain;
  EXPECT_TRUE(issue(plain).files.empty());

  Json fix = new_args("Fix category", "P");
  fix["category"] = " fix ";
  fix["files"] = Json::array({"src/a.rs", "src/b.rs"});
  const std::string id = created(fix).at("id");
  EXPECT_EQ(id.rfind("FIX-", 0), 0u) << id;
  EXPECT_EQ(issue(id).files, (std::vector<std::string>{"src/a.rs", "src/b.rs"}));
}

TEST_F(NewToolTest, ARetryCompletesAnEnrolmentThatWasLost) {
  const Json first = created(new_args("Enrol me", "P"));
  const std::string id = first.at("id");
  // The state after a failed plans save: the issue exists, its plan does not list it.
  ASSERT_TRUE(AllPlans::prune_issue_everywhere(project.root(), "local", id).ok());
  // 0 and not -1: the plan itself is still there and only the entry is gone.
  ASSERT_EQ(entries_of("P", id), 0);
  // Equal arguments give the same key, so this call finds the existing issue and must still put it
  // back into the plan, exactly once.
  const Json retry = created(new_args("Enrol me", "P"));
  EXPECT_EQ(retry.at("mutation").at("status"), "already_created");
  EXPECT_EQ(entries_of("P", id), 1);
}

TEST_F(NewToolTest, ANewPlanSurvivesARetryQuotedEitherWay) {
  for (const std::string& plan : {std::string("new:\"Sprint A\""), std::string("new:'Sprint B'")}) {
    // `plan[4]` is the first character after "new:". Double quotes are dropped from the name,
    // while single quotes stay part of it.
    const std::string name = plan[4] == '"' ? "Sprint A" : "'Sprint B'";  // the creation rule strips "…" only
    const Json first = created(new_args("Planned " + plan, plan));
    const std::string id = first.at("id");
    EXPECT_EQ(entries_of(name, id), 1) << plan;

    // The answer was lost: the retry uses the plan the first call made.
    const Json retry = created(new_args("Planned " + plan, plan));
    EXPECT_EQ(retry.at("id"), id) << plan;
    EXPECT_EQ(retry.at("mutation").at("status"), "already_created") << plan;
    EXPECT_EQ(entries_of(name, id), 1) << plan;

    // The first call's plans save failed: the plan does not exist; the retry makes it.
    ASSERT_TRUE(AllPlans::drop_plan(project.root(), name).ok()) << plan;
    // -1 shows that the whole plan is gone, not just its entry.
    ASSERT_EQ(entries_of(name, id), -1);
    const Json again = created(new_args("Planned " + plan, plan));
    EXPECT_EQ(again.at("mutation").at("status"), "already_created") << plan;
    EXPECT_EQ(entries_of(name, id), 1) << plan;
  }
}

// Works on plans held in memory, so no project or server is needed.
TEST(McpRetryPlanTarget, ThePlanTheFirstCallMadeOrThePlanRule) {
  AllPlans plans;
  ASSERT_TRUE(plans.add_named_plan("Sprint A").ok());
  ASSERT_TRUE(plans.add_named_plan("'Sprint B'").ok());
  using olvet::model::new_plan::NewPlanTarget;
  struct Case {
    const char* argument;
    std::optional<NewPlanTarget> target;  // nothing: an error
  };
  // A plan whose name includes the quotes is found as written, as with 'Sprint B'. For " NEW:
  // 'sprint a' " there is none, so the quotes come off and the name matches "Sprint A" without
  // regard to case, keeping the argument's spelling. An unknown name such as "Sprint C" stays a
  // plan to create.
  const Case cases[] = {
      {"new:\"Sprint A\"", NewPlanTarget{NewPlanTarget::Existing{"Sprint A"}}},
      {" NEW: 'sprint a' ", NewPlanTarget{NewPlanTarget::Existing{"sprint a"}}},
      {"new:'Sprint B'", NewPlanTarget{NewPlanTarget::Existing{"'Sprint B'"}}},
      {"new:\"Sprint C\"", NewPlanTarget{NewPlanTarget::New{"Sprint C"}}},
      {"Sprint A", NewPlanTarget{NewPlanTarget::Existing{"Sprint A"}}},
      {"new\xC3\xA9:x", std::nullopt},  // the fifth byte inside a character: not a new: form
      {"backlog", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = registry::resolve_retry_new_plan_target(plans, c.argument);
    if (c.target) {
      ASSERT_TRUE(got.ok()) << c.argument << ": " << got.message();
      EXPECT_EQ(*got, *c.target) << c.argument;
    } else {
      EXPECT_FALSE(got.ok()) << c.argument;
    }
  }
}

}  // namespace
