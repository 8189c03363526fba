// The issue-changing tools through the tool server on a real store: edit with its budgets,
// references and shape facts, resolve with its contract and review line, shelve and
// decline, delete, rename and supersede with the plans, and decompose.
#include "src/mcp/mcp_fixture.hpp"
#include "src/model/model_types.hpp"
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
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::plan::AllPlans;

// Both the project key and the issue id must match, so an entry with the same id under another
// project does not count.
bool has(const olvet::model::plan::Plan& plan, const std::string& key, const std::string& id) {
  return std::any_of(plan.entries.begin(), plan.entries.end(),
                     [&](const auto& e) { return e.project_key == key && e.issue_id == id; });
}

// The four shape facts that together earn the `routine` label. Tests copy this object and change
// or add one key to see the label kept, lost or refused.
const Json kRoutine{{"execution", "mechanical"}, {"scope", "closed"}, {"acceptance", "decisive"}, {"risk", "ordinary"}};

// `project` is declared before `server` because members are initialised in that order and the
// server is given the project's root. The helpers below load the store from disk again, so the
// tests see what was really saved and not what a tool merely answered.
struct IssueToolsTest : ::testing::Test {
  Project project{false};
  Server server{project.root()};
  std::string a, b;

  void SetUp() override {
    // Filed in a plan "Home", then taken out of it, so the tests set up plans of their own.
    ASSERT_TRUE(AllPlans::new_plan(project.root(), "Home").ok());
    a = value("olvet_new", new_args("Alpha work", "Home")).at("id");
    b = value("olvet_new", new_args("Beta work", "Home")).at("id");
    AllPlans plans = AllPlans::load(project.root());
    // The plan stays and only its entries go. "Home" therefore remains the first named plan in
    // each test, and the plans a test adds come after it.
    plans.named_plans.front().plan.entries.clear();
    ASSERT_TRUE(plans.save(project.root()).ok());
    auto ws = registry::load_workspace(project.root());
    ASSERT_TRUE(ws.ok());
    // One registered person lets the owner edit be tested both ways: "ann" is accepted and "zed"
    // is refused.
    ws->people.push_back(Person{"ann", "Ann", {}, {}, {}});
    ASSERT_TRUE(ws->save().ok());
  }

  // A refused call is recorded as a failure without ending the test, and an empty object comes
  // back. A later `at` on a missing key then throws, which ends that test.
  Json value(const std::string& tool, Json args) const {
    const Answer answer = server.call(tool, std::move(args));
    EXPECT_TRUE(answer.value) << tool << ": " << answer.message;
    return answer.value.value_or(Json::object());
  }
  // The counterpart of `value`: the call must be refused, and with -32602, the JSON-RPC code for
  // invalid parameters. The message is returned for the test to compare.
  std::string error(const std::string& tool, Json args) const {
    const Answer answer = server.call(tool, std::move(args));
    EXPECT_FALSE(answer.value) << tool << " succeeded: " << answer.value.value_or(Json()).dump();
    EXPECT_EQ(answer.code, -32602);
    return answer.message;
  }
  Issue issue(const std::string& id) const {
    auto ws = registry::load_workspace(project.root());
    EXPECT_TRUE(ws.ok());
    for (const auto& i : ws->issues) {
      if (i.id == id) return i;
    }
    // An unknown id gives a default `Issue`. `exists` relies on this: it compares the returned id
    // with the one asked for.
    return {};
  }
  bool exists(const std::string& id) const { return issue(id).id == id; }
  // The id is filled in here, so these edits concern issue `a`; a test that needs another id calls
  // the tool through `value` or `error`.
  Json edit(Json args) const {
    args["id"] = a;
    return value("olvet_edit", std::move(args));
  }
  std::string edit_error(Json args) const {
    args["id"] = a;
    return error("olvet_edit", std::move(args));
  }
  // The description text of issue `a`, not the shape fact that is also called scope.
  std::string scope() const { return issue(a).description; }
};

TEST_F(IssueToolsTest, EditTurnsArgumentsIntoFieldChanges) {
  // A value of the wrong type counts as no field at all: the number as title and the plain string
  // as labels get the same refusal as an empty edit.
  EXPECT_EQ(edit_error(Json::object()), "olvet_edit requires at least one field to change besides id");
  EXPECT_EQ(edit_error(Json{{"title", 5}}), "olvet_edit requires at least one field to change besides id");
  EXPECT_EQ(edit_error(Json{{"labels", "bug,ux"}}), "olvet_edit requires at least one field to change besides id");

  // Labels are split at commas and trimmed, and empty or non-string items are dropped: " ux ",
  // "bug,perf", "" and 3 become ux, bug, perf. The title loses its outer spaces too.
  const Json changed = edit(Json{{"title", "  New title "}, {"labels", Json::array({" ux ", "bug,perf", "", 3})}});
  EXPECT_FALSE(changed.contains("warnings"));
  EXPECT_EQ(changed.at("tier_invalidated"), false);
  EXPECT_FALSE(changed.contains("guidance"));
  EXPECT_EQ(issue(a).title, "New title");
  EXPECT_EQ(issue(a).labels, (std::vector<std::string>{"ux", "bug", "perf"}));

  EXPECT_EQ(edit_error(Json{{"title", ""}}), "Issue title cannot be empty");
  // The valid title travels with the bad owner to show that the edit is refused as a whole; the
  // check after it finds the old title.
  EXPECT_EQ(edit_error(Json{{"owner", "zed"}, {"title", "Other"}}),
            "Person 'zed' not found \u2014 register with `olvet people add` first");
  EXPECT_EQ(issue(a).title, "New title") << "a refused edit saves nothing";
  edit(Json{{"owner", "ann"}});
  EXPECT_EQ(issue(a).owner_id, "ann");
  // An empty string clears the owner, whereas an empty title is refused above.
  edit(Json{{"owner", ""}});
  EXPECT_EQ(issue(a).owner_id, std::nullopt);
  edit(Json{{"links", Json::array({a})}});
  EXPECT_EQ(issue(a).links, std::vector<std::string>{a}) << "a link to itself is accepted";
}

TEST_F(IssueToolsTest, EditChecksEveryBudgetAndReferenceTogether) {
  // The five violations are one title of 301 characters against a limit of 300, two unknown links,
  // one dependency and one decision. The dependency holds two existing ids joined by a comma;
  // unlike a label it is not split, so it counts as a single bad reference.
  const Answer answer = server.call(
      "olvet_edit", Json{{"id", a}, {"title", std::string(301, 'x')}, {"links", Json::array({"ISS-90", "ISS-91"})},
                         {"depends_on", Json::array({a + "," + b})}, {"decisions", Json::array({"DEC-9"})}});
  ASSERT_FALSE(answer.value);
  EXPECT_EQ(answer.message.rfind("validation failed with 5 violation(s):", 0), 0u) << answer.message;
  const Json& violations = answer.data.at("violations");
  ASSERT_EQ(violations.size(), 5u) << answer.data.dump();
  // The order of the violations is checked as well: title, links, depends_on, decisions.
  EXPECT_EQ(violations[0].at("field"), "title");
  EXPECT_EQ(violations[0].at("actual"), 301);
  EXPECT_EQ(violations[0].at("limit"), 300);
  EXPECT_EQ(violations[1].at("field"), "links");
  EXPECT_EQ(violations[2].at("field"), "links");
  EXPECT_EQ(violations[3].at("field"), "depends_on") << "one malformed reference, not split";
  EXPECT_EQ(violations[4].at("field"), "decisions");
  EXPECT_EQ(issue(a).title, "Alpha work");
}

TEST_F(IssueToolsTest, ShapeFactsDeriveAndLoseTheRoutineLabel) {
  const Json shaped = edit(kRoutine);
  // `target` and `publish` are copied from the answer itself, so their content is not checked. The
  // comparison still pins the exact set of keys, including an empty `warnings` that an edit
  // without shape facts leaves out.
  EXPECT_EQ(shaped, (Json{{"id", a},
                          {"warnings", Json::array()},
                          {"tier_invalidated", false},
                          {"target", shaped.at("target")},
                          {"publish", shaped.at("publish")}}));
  // The derived label is added at the end of the list.
  EXPECT_EQ(issue(a).labels.back(), "routine");

  // Labels without facts: a backed routine label stays, a requested one is refused.
  const Json relabelled = edit(Json{{"labels", Json::array({"routine"})}});
  // The guidance comes back even though the label stays, because the call asked for it by name.
  EXPECT_EQ(relabelled.at("routine_label_guidance"),
            "`routine` is derived by Olvet and cannot be set directly; supply execution, scope, acceptance, and risk "
            "shape facts (DEC-105).");
  EXPECT_EQ(issue(a).labels, std::vector<std::string>{"routine"});

  // A material edit invalidates the certificate; facts in the same call record it again.
  Json material = kRoutine;
  // Changing the description is a material edit, yet the facts in the same call derive the label
  // anew. The answer therefore reports an invalidation while the issue still ends up as routine.
  material["description"] = scope() + " More.";
  const Json invalidated = edit(material);
  EXPECT_EQ(invalidated.at("tier_invalidated"), true);
  EXPECT_EQ(invalidated.at("guidance"),
            "The derived routine tier certificate was invalidated by this material edit; re-supply execution, scope, "
            "acceptance, and risk shape facts to re-derive it (DEC-105).");
  EXPECT_EQ(issue(a).labels, std::vector<std::string>{"routine"});
  // A change of `files` is material too. With no facts in the call nothing restores the label, so
  // the list ends up empty.
  const Json without = edit(Json{{"files", Json::array({"src/x.cpp"})}});
  EXPECT_EQ(without.at("tier_invalidated"), true);
  EXPECT_TRUE(issue(a).labels.empty());

  // The label is earned again first, so that its loss through the null fact can be seen.
  edit(kRoutine);
  edit(Json{{"execution", nullptr}});
  EXPECT_TRUE(issue(a).labels.empty()) << "a null fact is a shape call that records no facts";
  // Shape facts are stored as extra fields under this prefix. A nonzero `rfind` result means that
  // the key does not start with it, so no recorded fact is left over from the earlier calls.
  for (const auto& [key, value] : issue(a).extra_fields) EXPECT_NE(key.rfind("olvet:shape:", 0), 0u) << key;
  // The facts are valid and complete here, but a protected risk does not earn the label.
  Json protected_risk = kRoutine;
  protected_risk["risk"] = "protected";
  edit(protected_risk);
  EXPECT_TRUE(issue(a).labels.empty());
  EXPECT_EQ(error("olvet_edit", Json{{"id", "ISS-404"}, {"execution", "mechanical"}}), "Issue ISS-404 not found");
  EXPECT_EQ(edit_error(Json{{"risk", "huge"}}).rfind("invalid risk shape fact 'huge'", 0), 0u);
}

TEST_F(IssueToolsTest, ResolveWritesTheContractWithItsReviewLine) {
  // The spaces around "because" are deliberate: the resolution must keep the text as given, so two
  // spaces follow the **Why:** heading in the expected strings below.
  const Json fields{{"id", a}, {"what_changed", "Added it"}, {"why", " because "}, {"verification", "ran it"},
                    {"handoff", "none"}};
  const std::string verification_guidance =
      "Verification must record command + key output + exit code through the real surface; if you only compiled, "
      "write 'built, not behavior-verified'. If this issue's Why states a durable rule, boundary, or contract-shaped "
      "rationale that no ACCEPTED ADR or registered knowledge doc captures, propose capturing it: an ADR if it "
      "passes the DEC-12 rubric, a knowledge doc (DEC-87) if it is narrative.";
  const Json plain = value("olvet_resolve", fields);
  EXPECT_EQ(plain.at("guidance"), verification_guidance);
  EXPECT_FALSE(plain.contains("warnings"));
  EXPECT_FALSE(plain.contains("review"));
  EXPECT_EQ(issue(a).resolution,
            "**What changed:** Added it\n\n**Why:**  because \n\n**Verification:** ran it\n\n**Handoff:** none");

  // This one fact changes what resolving answers. Without a review the call still succeeds, but
  // its guidance gains a second paragraph.
  edit(Json{{"acceptance", "review_needed"}});
  const Json missing = value("olvet_resolve", fields);
  // Only the start of the guidance is compared: the usual verification text, a blank line and the
  // opening of the added paragraph.
  EXPECT_EQ(missing.at("guidance").get<std::string>().rfind(verification_guidance + "\n\nThis acceptance=review_needed "
                                                                                     "issue is resolved without",
                                                            0),
            0u);
  // The reviewer loses its outer spaces but keeps the tab inside, the verdict keeps its emoji, and
  // zero fixed findings is a valid count.
  Json reviewed = fields;
  reviewed["review"] = Json{{"reviewer", " sub\tagent "}, {"verdict", "approve \U0001F600"}, {"findings_fixed", 0}};
  const Json recorded = value("olvet_resolve", reviewed);
  EXPECT_EQ(recorded.at("review"), (Json{{"reviewer", "sub\tagent"}, {"verdict", "approve \U0001F600"}, {"findings_fixed", 0}}));
  EXPECT_EQ(recorded.at("guidance").get<std::string>(),
            verification_guidance +
                "\n\nIndependent review evidence was recorded in the **Review:** line. Before olvet_done, address "
                "relevant findings by fixing them or recording a disposition, and re-run verification if code "
                "changes. This remains advisory and never a done gate (DEC-120).");
  // Resolving again replaces the earlier resolution instead of adding to it. The review line
  // stands between verification and handoff.
  EXPECT_EQ(issue(a).resolution,
            "**What changed:** Added it\n\n**Why:**  because \n\n**Verification:** ran it\n\n**Review:** "
            "reviewer=sub\tagent; verdict=approve \U0001F600; findings_fixed=0\n\n**Handoff:** none");

  Json unknown = fields;
  unknown["id"] = "ISS-404";
  EXPECT_EQ(error("olvet_resolve", unknown), "Issue ISS-404 not found");
}

TEST_F(IssueToolsTest, TheReviewIsReadInItsOrder) {
  const std::string findings = "review.findings_fixed is required and must be a non-negative integer";
  // The rows pin which complaint wins when several apply: wrong type, then unknown field, then
  // `findings_fixed`, then the two texts. The empty object lacks three fields but is told about
  // the findings. With zeta and alpha both unknown, alpha is named although zeta is written first.
  // The count must be an integer in JSON, so 2.0 is refused like 2.5. The last row has 302
  // characters, of which 300 remain after trimming, so the limit applies to the trimmed text.
  const struct {
    Json review;
    std::string message;  // empty: accepted
  } cases[] = {
      {nullptr, "field 'review' must be an object, not null; send a JSON object in braces"},
      {Json::array(), "field 'review' must be an object, not array; send a JSON object in braces"},
      {Json::object(), findings},
      {Json{{"zeta", 1}, {"alpha", 1}}, "unknown review field 'alpha'; expected reviewer, verdict, findings_fixed"},
      {Json{{"findings_fixed", -1}, {"reviewer", "r"}, {"verdict", "v"}}, findings},
      {Json{{"findings_fixed", 2.5}, {"reviewer", "r"}, {"verdict", "v"}}, findings},
      {Json{{"findings_fixed", 2.0}, {"reviewer", "r"}, {"verdict", "v"}}, findings},
      {Json{{"findings_fixed", "2"}, {"reviewer", "r"}, {"verdict", "v"}}, findings},
      {Json{{"findings_fixed", 1}, {"verdict", "v"}}, "review.reviewer is required and must be a non-empty string"},
      {Json{{"findings_fixed", 1}, {"reviewer", "  "}, {"verdict", "v"}},
       "review.reviewer is required and must be a non-empty string"},
      {Json{{"findings_fixed", 1}, {"reviewer", "a;b"}, {"verdict", "v"}},
       "review.reviewer cannot contain semicolons or newlines"},
      {Json{{"findings_fixed", 1}, {"reviewer", "r"}, {"verdict", "a\rb"}},
       "review.verdict cannot contain semicolons or newlines"},
      {Json{{"findings_fixed", 1}, {"reviewer", "r"}, {"verdict", "a\nb"}},
       "review.verdict cannot contain semicolons or newlines"},
      {Json{{"findings_fixed", 1}, {"reviewer", std::string(301, 'r')}, {"verdict", "v"}},
       "review.reviewer exceeds the 300-character limit"},
      {Json{{"findings_fixed", 1}, {"reviewer", " " + std::string(300, 'r') + " "}, {"verdict", "v"}}, ""},
  };
  for (const auto& c : cases) {
    // The reader is called directly, without the server or a stored issue, so each row tests
    // nothing but the parsing of the review.
    Json args{{"review", c.review}};
    auto read = registry::ResolutionReviewInput::from_args(args);
    if (c.message.empty()) {
      EXPECT_TRUE(read.ok()) << c.review.dump();
    } else {
      // This must end the test on failure, because the next line reads the error, which a
      // successful result does not have.
      ASSERT_FALSE(read.ok()) << c.message;
      EXPECT_EQ(read.error().message, c.message);
    }
  }
  // A verdict of 301 two-byte characters is counted in characters, not bytes.
  std::string accented;
  // 300 characters of two bytes make 600 bytes and are accepted; one more makes 301 characters and
  // is refused.
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  Json args{{"review", Json{{"findings_fixed", 1}, {"reviewer", "r"}, {"verdict", accented}}}};
  EXPECT_TRUE(registry::ResolutionReviewInput::from_args(args).ok());
  args["review"]["verdict"] = accented + "\xC3\xA9";
  EXPECT_FALSE(registry::ResolutionReviewInput::from_args(args).ok());
  // A `reviewer` at the top level is not a review. The result is then a success holding an empty
  // optional, which is why `ok` and `has_value` are checked separately.
  auto none = registry::ResolutionReviewInput::from_args(Json{{"reviewer", "r"}});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value()) << "without a review key there is no review";
}

TEST_F(IssueToolsTest, ShelveAndDeclineEchoTheReason) {
  // Issue `a` does not carry the `shelved` label yet, so the first shelve is refused.
  EXPECT_EQ(error("olvet_shelve", Json{{"id", a}, {"reason", "later"}}),
            "shelve requires the 'shelved' label on " + a + " \u2014 add it (olvet edit " + a +
                " --labels shelved) or use decline to retire a non-shelved issue");
  EXPECT_EQ(error("olvet_shelve", Json{{"id", a}, {"reason", "   "}}), "field 'reason' must not be empty");
  // The id is not trimmed: the leading space makes it unknown and shows up as the double space in
  // the message.
  EXPECT_EQ(error("olvet_decline", Json{{"id", " " + a}, {"reason", "x"}}), "Issue  " + a + " not found");
  edit(Json{{"labels", Json::array({"shelved"})}});
  const Json shelved = value("olvet_shelve", Json{{"id", a}, {"reason", " keep it "}});
  // The answer repeats the reason as it was sent, while the stored reason is trimmed. Shelving
  // also ends in the status declined; the `shelved` flag in the answer tells it apart.
  EXPECT_EQ(shelved.at("reason"), " keep it ");
  EXPECT_EQ(shelved.at("shelved"), true);
  EXPECT_EQ(shelved.at("status"), "declined");
  EXPECT_EQ(issue(a).status, Status::Declined);
  EXPECT_EQ(issue(a).retire_reason, "keep it");
  // An issue that is already declined can be declined again, and the new reason replaces the old
  // one.
  const Json declined = value("olvet_decline", Json{{"id", a}, {"reason", "no"}});
  EXPECT_EQ(declined.at("worktree_removed"), false);
  EXPECT_EQ(issue(a).retire_reason, "no");
}

TEST_F(IssueToolsTest, DeletePrunesThePlansAndRenameFollowsIntoThem) {
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "P").ok());
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "Q").ok());
  AllPlans plans = AllPlans::load(project.root());
  // Issue `a` is entered in the default plan and in the three named ones, Home, P and Q, which
  // makes the four entries that the delete counts at the end. Q is archived to show that archived
  // plans are followed as well.
  plans.default_plan.add("local", a);
  for (auto& named : plans.named_plans) named.plan.add("local", a);
  plans.named_plans.back().archived = true;
  ASSERT_TRUE(plans.save(project.root()).ok());
  edit(Json{{"links", Json::array({a})}});
  auto ws = registry::load_workspace(project.root());
  ASSERT_TRUE(ws.ok());
  for (auto& i : ws->issues) {
    // Just the first of these links is the id itself. The others contain it, once as the start of
    // a longer id and once behind another project's key, and the rename must leave both alone.
    if (i.id == b) i.links = {a, a + "0", "other:" + a};
  }
  ASSERT_TRUE(ws->save().ok());

  const std::string renamed = "CLI-3";
  // A new id needs a prefix, and not any prefix will do: 42 has none and ABCDE-1 is refused, while
  // CLI-3 is accepted below. The issue's own id is refused because it already exists.
  EXPECT_EQ(error("olvet_rename_id", Json{{"id", a}, {"new_id", "42"}}),
            "Target id '42' must be a categorical id (e.g. ISS-42)");
  EXPECT_EQ(error("olvet_rename_id", Json{{"id", a}, {"new_id", "ABCDE-1"}}),
            "Target id 'ABCDE-1' must be a categorical id (e.g. ISS-42)");
  EXPECT_EQ(error("olvet_rename_id", Json{{"id", a}, {"new_id", a}}), "Issue '" + a + "' already exists");
  const Json moved = value("olvet_rename_id", Json{{"id", a}, {"new_id", renamed}});
  EXPECT_EQ(moved.at("old_id"), a);
  EXPECT_EQ(moved.at("new_id"), renamed);
  EXPECT_FALSE(exists(a));
  // The link from the issue to itself moves to the new id along with the links from others.
  EXPECT_EQ(issue(renamed).links, std::vector<std::string>{renamed});
  EXPECT_EQ(issue(b).links, (std::vector<std::string>{renamed, a + "0", "other:" + a}));
  plans = AllPlans::load(project.root());
  EXPECT_TRUE(has(plans.default_plan, "local", renamed));
  for (const auto& named : plans.named_plans) EXPECT_TRUE(has(named.plan, "local", renamed)) << named.name;

  // A landed issue is guarded by force, which only the JSON true gives.
  ws = registry::load_workspace(project.root());
  ASSERT_TRUE(ws.ok());
  for (auto& i : ws->issues) {
    // The status is written straight into the store, so the test needs none of the steps that
    // normally lead to a finished issue.
    if (i.id == renamed) i.status = Status::Done;
  }
  ASSERT_TRUE(ws->save().ok());
  // The string "true" and the number 1 are refused just like false, so no value is converted to a
  // boolean.
  for (const Json& force : {Json("true"), Json(1), Json(false)}) {
    EXPECT_EQ(error("olvet_delete", Json{{"id", renamed}, {"force", force}}),
              renamed + " is DONE; refusing to delete landed work without force:true");
  }
  const Json deleted = value("olvet_delete", Json{{"id", renamed}, {"force", true}});
  EXPECT_EQ(deleted.at("deleted"), true);
  EXPECT_EQ(deleted.at("title"), "Alpha work");
  EXPECT_EQ(deleted.at("pruned_plan_entries"), 4) << "the default plan and three named ones, one archived";
  EXPECT_FALSE(exists(renamed));
  plans = AllPlans::load(project.root());
  EXPECT_FALSE(has(plans.default_plan, "local", renamed));
  for (const auto& named : plans.named_plans) EXPECT_FALSE(has(named.plan, "local", renamed));
  EXPECT_EQ(error("olvet_delete", Json{{"id", renamed}}), "Issue " + renamed + " not found");

  const Json unplanned = value("olvet_delete", Json{{"id", b}});
  // Issue `b` was in no plan and is not done, so it is deleted without force and prunes nothing.
  EXPECT_EQ(unplanned.at("pruned_plan_entries"), 0);
}

// The issue write comes last: when it fails, the same call repeated completes the change.
// A held record lock is waited out before the write fails, hence the long suite.
struct IssueToolsLongTest : IssueToolsTest {};

TEST_F(IssueToolsLongTest, ARetryAfterAFailedLastWriteCompletesDeleteAndRename) {
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "P").ok());
  AllPlans plans = AllPlans::load(project.root());
  plans.default_plan.add("local", a);
  plans.named_plans.back().plan.add("local", a);
  plans.named_plans.back().plan.add("local", b);
  ASSERT_TRUE(plans.save(project.root()).ok());
  const fs::path records = project.root() / ".olvet" / "records" / "issues";
  // Counts entries rather than asking whether there is one, so that a retry which adds the same id
  // twice is noticed.
  auto held = [](const AllPlans& p, const std::string& id) {
    return std::count_if(p.named_plans.back().plan.entries.begin(), p.named_plans.back().plan.entries.end(),
                         [&](const auto& e) { return e.issue_id == id; });
  };

  // A directory where a record's lock file goes makes the issue write fail.
  fs::create_directories(records / (a + ".lock"));
  const std::string refused = error("olvet_delete", Json{{"id", a}});
  EXPECT_NE(refused.find(a), std::string::npos) << refused;
  EXPECT_TRUE(exists(a));
  EXPECT_FALSE(has(AllPlans::load(project.root()).default_plan, "local", a)) << "the plans went first";
  fs::remove_all(records / (a + ".lock"));
  const Json deleted = value("olvet_delete", Json{{"id", a}});
  // The failed first call had already removed the plan entries, so the retry finds none left to
  // prune.
  EXPECT_EQ(deleted.at("pruned_plan_entries"), 0);
  EXPECT_FALSE(exists(a));

  // For the rename the blocked lock belongs to the new id, so writing the renamed record is what
  // fails.
  fs::create_directories(records / "CLI-9.lock");
  EXPECT_FALSE(error("olvet_rename_id", Json{{"id", b}, {"new_id", "CLI-9"}}).empty());
  EXPECT_TRUE(exists(b));
  // After the failed call the two stores disagree for a while: the plan already names CLI-9 while
  // the issue still exists under its old id. The retry has to start from this state.
  EXPECT_EQ(held(AllPlans::load(project.root()), "CLI-9"), 1);
  fs::remove_all(records / "CLI-9.lock");
  value("olvet_rename_id", Json{{"id", b}, {"new_id", "CLI-9"}});
  EXPECT_TRUE(exists("CLI-9"));
  EXPECT_FALSE(exists(b));
  plans = AllPlans::load(project.root());
  // Exactly one entry must remain: the retry neither adds a second CLI-9 nor leaves the old id
  // behind.
  EXPECT_EQ(held(plans, "CLI-9"), 1);
  EXPECT_EQ(held(plans, b), 0);
}

TEST_F(IssueToolsTest, SupersedeRecordsTheTrimmedReplacement) {
  EXPECT_EQ(error("olvet_supersede", Json{{"id", a}, {"replacement", a}, {"reason", "r"}}),
            "an issue cannot supersede itself");
  EXPECT_EQ(error("olvet_supersede", Json{{"id", a}, {"replacement", "ISS-404"}, {"reason", "r"}}),
            "Replacement issue ISS-404 not found");
  // The replacement id is trimmed before it is looked up and stored. The reason is repeated as
  // sent but stored trimmed, as with shelving.
  const Json superseded = value("olvet_supersede", Json{{"id", a}, {"replacement", "  " + b + " "}, {"reason", " dup "}});
  EXPECT_EQ(superseded.at("superseded_by"), b);
  EXPECT_EQ(superseded.at("reason"), " dup ");
  EXPECT_EQ(superseded.at("status"), "declined");
  EXPECT_EQ(superseded.at("worktree_removed"), false);
  EXPECT_EQ(issue(a).superseded_by, b);
  EXPECT_EQ(issue(a).retire_reason, "dup");
}

// Builds a complete child with default texts. A key in `extra` replaces the default of the same
// name or is added, so a test spells out just what differs.
Json child(const std::string& title, Json extra = Json::object()) {
  Json c{{"title", title},
         {"concrete_change", "Part of it."},
         {"main_surface", "src/part.cpp"},
         {"proof_of_done", "Its test passes."},
         {"out_of_scope", "The rest."},
         {"decisions", Json::array()},
         {"depends_on", Json::array({"none"})}};
  for (const auto& [key, value] : extra.items()) c[key] = value;
  return c;
}

TEST_F(IssueToolsTest, DecomposeMakesChildrenInOneWriteAndEnrolsThem) {
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "Empty").ok());
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "P").ok());
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "Q").ok());
  AllPlans plans = AllPlans::load(project.root());
  // The named plans are now Home, Empty, P and Q, at indexes 0 to 3. The parent is in P and Q, so
  // the children must go into P, the first plan that holds it, and not simply into the first plan.
  plans.named_plans[2].plan.add("local", a);
  plans.named_plans[3].plan.add("local", a);
  ASSERT_TRUE(plans.save(project.root()).ok());
  const std::string p_id = AllPlans::load(project.root()).named_plans[2].id;

  // The number in `link` is not a string and is dropped, which leaves neither children nor links.
  EXPECT_EQ(error("olvet_decompose", Json{{"parent", a}, {"children", Json::array()}, {"link", Json::array({1})}}),
            "decompose requires at least one of 'children' (new) or 'link' (existing ids)");
  // Every child is checked first: a bad second child leaves no first child behind.
  const std::size_t before = registry::load_workspace(project.root())->issues.size();
  // The parent id is bad as well, but the message is about the second child's risk: the children
  // are checked before the parent is looked at.
  EXPECT_EQ(error("olvet_decompose",
                  Json{{"parent", "bad id"}, {"children", Json::array({child("One"), child("Two", {{"risk", "x"}})})}})
                .rfind("invalid risk shape fact 'x'", 0),
            0u);
  EXPECT_EQ(error("olvet_decompose", Json{{"parent", a},
                                          {"children", Json::array({child("One")})},
                                          {"link", Json::array({a})}}),
            "Cannot link '" + a + "' as its own child (self-link)");
  // The count covers both refusals above, including the one where a valid child came with a
  // self-link.
  EXPECT_EQ(registry::load_workspace(project.root())->issues.size(), before);

  const Json labels = Json::array({"routine", "api", "model", "config", "lint", "no-such-label"});
  // The first child asks for `routine` by name and loses it, together with the unknown label; the
  // second supplies the facts and earns it. The id linked twice is recorded once.
  const Json made = value("olvet_decompose",
                          Json{{"parent", a},
                               {"children", Json::array({child("One", {{"labels", labels}, {"category", "  "}}),
                                                          child("Two", kRoutine)})},
                               {"link", Json::array({b, b})}});
  ASSERT_EQ(made.at("children").size(), 2u) << made.dump();
  EXPECT_EQ(made.at("parent_id"), a);
  EXPECT_EQ(made.at("inherited_plan_id"), p_id);
  EXPECT_EQ(made.at("linked"), (Json{{"parent_id", a}, {"linked", Json::array({b})}}));
  // The stripped labels are not reported in the order they were sent, where `routine` came first.
  EXPECT_EQ(made.at("stripped_labels"), Json::array({"no-such-label", "routine"}));
  EXPECT_TRUE(made.contains("routine_label_guidance"));
  EXPECT_EQ(made.at("guidance").get<std::string>().rfind("For each child, attest four shape facts", 0), 0u);
  const std::string one = made.at("children")[0].at("id");
  const std::string two = made.at("children")[1].at("id");
  EXPECT_EQ(one.rfind("ISS-", 0), 0u);
  EXPECT_EQ(issue(one).decomposed_from, a);
  EXPECT_EQ(issue(b).decomposed_from, a);
  EXPECT_EQ(issue(two).labels, std::vector<std::string>{"routine"});
  // New children come first, in the order given, followed by the linked issue.
  EXPECT_EQ(issue(a).decomposed_into, (std::vector<std::string>{one, two, b}));
  plans = AllPlans::load(project.root());
  EXPECT_TRUE(has(plans.named_plans[2].plan, "local", one));
  EXPECT_TRUE(has(plans.named_plans[2].plan, "local", two));
  EXPECT_FALSE(has(plans.named_plans[3].plan, "local", one));

  // Linking `b` a second time is accepted. Without new children `linked` is a plain array of ids,
  // not the object with a parent id that the call above returned.
  const Json linked = value("olvet_decompose", Json{{"parent", a}, {"children", Json::array()}, {"link", Json::array({b})}});
  EXPECT_EQ(linked.at("linked"), Json::array({b}));
  EXPECT_FALSE(linked.contains("children"));
  EXPECT_TRUE(linked.contains("guidance"));
}

// Paths made of letters, digits and the marks seen in the first two rows stay bare. A space, a
// quote, a dollar sign or a non-ASCII byte puts the whole path in single quotes, where the shell
// expands nothing. A quote inside closes the quoting, is escaped and opens it again, so it's
// becomes 'it'\''s'. An empty path becomes '' so that it still counts as one word.
TEST(StartGuidance, ShellQuotingOfTheWorktreePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/work/.olvet/worktrees/ISS-1", "/tmp/work/.olvet/worktrees/ISS-1"},
      {"a+b-c.d/e:f@g_h", "a+b-c.d/e:f@g_h"},
      {"/tmp/my work", "'/tmp/my work'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"/tmp/caf\xC3\xA9", "'/tmp/caf\xC3\xA9'"},
      {"/tmp/$HOME", "'/tmp/$HOME'"},
      {"", "''"},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(registry::shell_quote_path(path), quoted) << path;
}

TEST(StartGuidance, TheScopeBlockKeepsEmptyFieldsAndDropsTrailingSpace) {
  Issue issue;
  issue.id = "ISS-1";
  issue.description = "no fields";
  // A description without the fields leaves both headings in place with nothing after them.
  // Without a worktree path the block ends at the full stop, with no blank lines behind it.
  EXPECT_EQ(registry::start_scope_block(issue, std::nullopt),
            "Out of scope: \nProof of done: \nStay inside this boundary; verification must drive the surface named in "
            "proof-of-done.");
  issue.extra_fields = {{"olvet:shape:acceptance", "decisive"}};
  // A decisive acceptance adds no review paragraph; `review_needed` does.
  EXPECT_EQ(registry::start_scope_block(issue, std::nullopt).find("Because acceptance"), std::string::npos);
  issue.extra_fields = {{"olvet:shape:acceptance", "review_needed"}};
  const std::string review = registry::start_scope_block(issue, std::string("/w/it's"));
  EXPECT_NE(review.find("proof-of-done.\n\nBecause acceptance=review_needed,"), std::string::npos);
  // The path appears in its shell-quoted form, so the `cd` command can be copied as it stands even
  // when the path contains a quote.
  EXPECT_NE(review.find("(DEC-120).\n\nWork from this issue's worktree: `cd '/w/it'\\''s'` before"), std::string::npos);
  EXPECT_TRUE(review.ends_with("install/build from a shared/external location, not the worktree."));
}

}  // namespace
