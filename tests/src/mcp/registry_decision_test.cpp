// The decision tool on a real store: reading, the ADR text, authoring with budgets and
// labels, the confirmation requests, supersession, and a write that another process's
// decision does not lose.
#include <cstdlib>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "source_dir.hpp"
#include "src/mcp/family_fixture.hpp"
#include "src/mcp/registry_family.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/workspace.hpp"
#include "tests/base/src/child_test.hpp"

namespace {

using family_test::Family;
using family_test::Json;
using olvet::model::model_types::Decision;
using olvet::model::workspace::Workspace;
namespace registry = olvet::mcp::registry;

// Each test gets its own fixture, with the plan Home, one issue and no decisions, so the first id
// the tool gives is DEC-01. Tests act through the tool and check its answer or its error text.
// Where the answer alone would not prove a write, they also read the store back.
struct DecisionToolTest : ::testing::Test {
  Family f;
  std::string issue;

  void SetUp() override {
    // The plan comes first because the issue is put into it by name. A failed assertion in SetUp
    // also keeps the test body from running on half a project.
    ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
    issue = f.new_issue("Alpha", "Home");
  }
  Json decision(Json args) const { return f.value("olvet_decision", std::move(args)); }
  std::string decision_error(Json args) const { return f.error("olvet_decision", std::move(args)); }
  // Loads the store again at each call, so it sees what the tool or another process has written
  // since. A function that returns a value cannot use ASSERT, so a failed load is recorded with
  // EXPECT and gives an empty list, on which a later at() throws.
  std::vector<Decision> stored() const {
    auto ws = Workspace::load(f.root());
    EXPECT_TRUE(ws.ok());
    return ws.ok() ? ws->decisions : std::vector<Decision>{};
  }
};

TEST_F(DecisionToolTest, ReadsOfAnEmptyProjectAndTheSmallestNewDecision) {
  EXPECT_EQ(decision({{"op", "list"}}),
            (Json{{"decisions", Json::array()}, {"limit", 200}, {"offset", 0}, {"returned", 0}, {"total", 0}}));
  // The reads quote the id in a lower-case message. The writes further down say "Decision DEC-09
  // not found" without quotes, so the two texts are not interchangeable.
  EXPECT_EQ(decision_error({{"op", "show"}, {"id", "DEC-01"}}), "decision 'DEC-01' not found");
  EXPECT_EQ(decision_error({{"op", "adr"}, {"id", "DEC-01"}}), "decision 'DEC-01' not found");
  // The keys are listed in alphabetical order and without `op`, so a caller sees only the
  // arguments of the operation itself.
  EXPECT_EQ(decision_error({{"op", "new"}, {"title", "T"}, {"decision", "D"}}),
            "missing required field 'problem' (received keys: decision, title)");

  // The title is trimmed before it is stored. A scope that is not a text is not refused: it counts
  // as not given and reads "None." below.
  EXPECT_EQ(decision({{"op", "new"}, {"title", " Small "}, {"decision", "D"}, {"problem", "P"}, {"scope", 5}}),
            (Json{{"id", "DEC-01"}, {"status", "PROPOSED"}, {"stripped_labels", Json::array()}}));
  Json shown = decision({{"op", "show"}, {"id", "DEC-01"}});
  ASSERT_TRUE(shown.contains("recorded_at"));
  // The time of the call differs in each run, so it is taken out and the rest is compared as one
  // text. That also fixes which empty fields are null, which are "None." and which are an empty
  // list or text.
  shown.erase("recorded_at");
  EXPECT_EQ(shown.dump(),
            R"({"alternatives_rejected":"None.","closed_at":null,"consequences":"None.","decision":"D","id":"DEC-01",)"
            R"("operational_impact":"None.","problem":"P","related_files":[],"related_issues":[],"rule":"None.",)"
            R"("scope":"None.","status":"PROPOSED","superseded_by":null,"supersedes":null,"supporting_note":"",)"
            R"("tags":[],"title":"Small"})");
  // Ids are matched exactly, with neither blanks nor case forgiven, although the title above was
  // trimmed.
  EXPECT_EQ(decision_error({{"op", "show"}, {"id", " DEC-01"}}), "decision ' DEC-01' not found");
  EXPECT_EQ(decision_error({{"op", "show"}, {"id", "dec-01"}}), "decision 'dec-01' not found");
  // An ADR without links or a supporting note ends its Links block with five "None." lines.
  const std::string markdown = decision({{"op", "adr"}, {"id", "DEC-01"}}).at("markdown");
  EXPECT_TRUE(markdown.ends_with("### Links\n\n- Related issues: None.\n- Related files: None.\n- Tags: None.\n"
                                 "- Supersedes: None.\n- Superseded by: None.\n"))
      << markdown;
}

TEST_F(DecisionToolTest, BudgetsLabelsAndReferences) {
  const Json base{{"op", "new"}, {"title", "T"}, {"problem", "P"}};
  auto with = [&](Json extra) {
    Json args = base;
    args.update(extra);
    return args;
  };
  std::string e200;
  // Each of these letters takes two bytes in UTF-8, so the text is 400 bytes but 200 characters.
  // It passes only if the budget counts characters, and only after the blanks around it are
  // trimmed.
  for (int i = 0; i < 200; ++i) e200 += "\u00e9";
  EXPECT_EQ(decision(with({{"decision", "  " + e200 + "  "}})).at("id"), "DEC-01");

  // Two fields are over budget in one call, which shows that the check goes on after the first
  // violation: 201 - 200 gives 1 over, 602 - 600 gives 2 over.
  const auto over = f.call("olvet_decision", with({{"decision", e200 + "x"}, {"rule", std::string(602, 'r')}}));
  EXPECT_EQ(over.code, -32602);
  EXPECT_EQ(over.message,
            "validation failed with 2 violation(s):\n"
            "- ADR Decision field is 201 chars; limit is 200 (over by 1). Keep ADRs compact (DEC-12 / ADR-009); move "
            "longer prose to Supporting Note.\n"
            "- ADR Rule field is 602 chars; limit is 600 (over by 2). Keep ADRs compact (DEC-12 / ADR-009); move longer "
            "prose to Supporting Note.");
  EXPECT_EQ(over.data.at("kind"), "validation_failed");
  // The error data repeats each message next to its numbers, so a client can read the field and
  // the overage without parsing the prose.
  EXPECT_EQ(over.data.at("violations").at(0).dump(),
            R"({"actual":201,"field":"decision","limit":200,"message":"ADR Decision field is 201 chars; limit is 200 )"
            R"((over by 1). Keep ADRs compact (DEC-12 / ADR-009); move longer prose to Supporting Note.","overage":1})");
  EXPECT_EQ(over.data.at("violations").at(1).at("field"), "rule");

  // A label the tool does not know is dropped and named in the answer. The number 3 is not a text
  // and vanishes without being reported. Only "store" is kept, as the list below shows for DEC-02.
  EXPECT_EQ(decision(with({{"decision", "D"}, {"tags", Json::array({"store", "misc", 3})}})).at("stripped_labels"),
            Json::array({"misc"}));
  // The limit applies to the labels as sent: the message counts all six, not those that would be
  // left after stripping.
  EXPECT_EQ(decision_error(with({{"decision", "D"}, {"tags", Json::array({"a", "b", "c", "d", "e", "store"})}})),
            "too many decision labels: 6 given, max is 5");
  EXPECT_EQ(decision_error(with({{"decision", "D"}, {"related_issues", Json::array({"ISS-99"})}})),
            "Invalid related_issues ref 'ISS-99': local issue not found");
  const auto before = stored();
  // The three refused calls stored nothing and used up no id: the two accepted ones are DEC-01 and
  // DEC-02.
  EXPECT_EQ(before.size(), 2u);

  // The schema's descriptions quote the same budgets.
  const Json props = registry::decision_section_properties();
  EXPECT_NE(props.at("decision").at("description").get<std::string>().find("200"), std::string::npos);
  EXPECT_NE(props.at("rule").at("description").get<std::string>().find("600"), std::string::npos);
  // The count covers the arguments of all operations together, so adding or dropping one in the
  // schema means changing this number too.
  EXPECT_EQ(registry::olvet_decision_args_schema().at("properties").size(), 22u);

  // The label filter is trimmed before it is compared. The next two checks show that it keeps
  // case, that a label which is not a text filters nothing, and that `text` also searches the id:
  // "DEC-0" matches both decisions.
  EXPECT_EQ(decision({{"op", "list"}, {"label", " store "}}).dump(),
            R"({"decisions":[{"id":"DEC-02","labels":["store"],"status":"PROPOSED","title":"T"}],"limit":200,)"
            R"("offset":0,"returned":1,"total":1})");
  EXPECT_EQ(decision({{"op", "list"}, {"label", "Store"}}).at("decisions").size(), 0u);
  EXPECT_EQ(decision({{"op", "list"}, {"label", 7}, {"text", "DEC-0"}}).at("decisions").size(), 2u);
}

// The list answers one page of rows with the total and the way on, as olvet_list does:
// a store of many decisions does not come back whole.
TEST_F(DecisionToolTest, TheListAnswersOnePageWithTheTotalAndTheNextOffset) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(decision({{"op", "new"}, {"title", "T" + std::to_string(i)}, {"decision", "D"}, {"problem", "P"}})
                    .is_object());
  }
  // A null limit or offset means that the argument is left out of the call, not sent as null. An
  // empty `next` means that the answer must have no next_offset key at all.
  struct Paging {
    Json limit;
    Json offset;
    std::vector<std::string> ids;
    std::optional<int> next;
  };
  // With five decisions, limit 2 from the start gives rows 0 and 1 and goes on at 2. From offset 4
  // one row is left, 4 + 1 reaches the total, and no next offset follows. A limit of 0 still gives
  // one row. An offset of 9 is past the end and gives an empty page, not an error.
  const Paging pages[] = {
      {2, Json(), {"DEC-01", "DEC-02"}, 2},
      {2, 4, {"DEC-05"}, std::nullopt},
      {0, 1, {"DEC-02"}, 2},
      {5000, Json(), {"DEC-01", "DEC-02", "DEC-03", "DEC-04", "DEC-05"}, std::nullopt},
      {Json(), 9, {}, std::nullopt},
  };
  for (const Paging& p : pages) {
    Json args{{"op", "list"}};
    if (!p.limit.is_null()) args["limit"] = p.limit;
    if (!p.offset.is_null()) args["offset"] = p.offset;
    const Json page = decision(args);
    std::vector<std::string> ids;
    for (const Json& row : page.at("decisions")) ids.push_back(row.at("id"));
    EXPECT_EQ(ids, p.ids) << args;
    EXPECT_EQ(page.at("total"), 5) << args;
    EXPECT_EQ(page.at("returned"), p.ids.size()) << args;
    EXPECT_EQ(page.contains("next_offset"), p.next.has_value()) << args;
    if (p.next) {
      EXPECT_EQ(page.at("next_offset"), *p.next) << args;
    }
  }
  // The answer names the limit that was applied, 1000, and not the 5000 that was sent.
  EXPECT_EQ(decision({{"op", "list"}, {"limit", 5000}}).at("limit"), 1000);
}

// The steps build on each other and cannot be reordered: DEC-01 is accepted, then superseded by
// DEC-02, and DEC-02 is deleted last. Once superseded, DEC-01 can no longer be accepted.
TEST_F(DecisionToolTest, AcceptEditSupersedeDeleteAndTheAdrText) {
  ASSERT_TRUE(decision({{"op", "new"},
                        {"title", "Records are compressed"},
                        {"decision", "Store every record compressed."},
                        {"problem", "Records grow."},
                        {"rule", "Use zstd for every record."},
                        {"supporting_note", "Measured on a large store."},
                        {"related_issues", Json::array({issue})},
                        {"related_files", Json::array({"src/store.cpp", "docs/store.md"})},
                        {"tags", Json::array({"store"})}})
                  .is_object());
  ASSERT_TRUE(decision({{"op", "new"}, {"title", "Faster"}, {"decision", "D2"}, {"problem", "P2"}}).is_object());
  // The word stands only in the rule of DEC-01 and in lower case, so the text search covers the
  // rule and ignores case.
  EXPECT_EQ(decision({{"op", "list"}, {"text", "ZSTD"}}).at("decisions").size(), 1u);

  EXPECT_EQ(decision({{"op", "accept"}, {"id", "DEC-01"}}), (Json{{"id", "DEC-01"}, {"status", "ACCEPTED"}}));
  // Accepting an accepted decision is no error and gives the same status, so a client may repeat
  // the call.
  EXPECT_EQ(decision({{"op", "accept"}, {"id", "DEC-01"}}).at("status"), "ACCEPTED");
  EXPECT_EQ(decision_error({{"op", "accept"}, {"id", "DEC-09"}}), "Decision DEC-09 not found");

  // An issue that refers to the old decision is affected while it is live.
  auto ws = Workspace::load(f.root());
  ASSERT_TRUE(ws.ok());
  ws->issues.at(0).decision_refs = {"DEC-01"};
  ASSERT_TRUE(ws->save().ok());

  // `confirm` does not count as a change. The first row has no confirmation and still gets this
  // error, so the check for an empty edit comes before the request to confirm.
  const std::vector<std::pair<Json, std::string>> edits = {
      {Json{{"op", "edit"}, {"id", "DEC-02"}}, "olvet_decision_edit requires at least one field to change besides id"},
      {Json{{"op", "edit"}, {"id", "DEC-02"}, {"confirm", true}},
       "olvet_decision_edit requires at least one field to change besides id"},
  };
  for (const auto& [args, message] : edits) EXPECT_EQ(decision_error(args), message);
  // Only the boolean true confirms. The text "true", the number 1 and null are answered with a
  // request to confirm rather than an error, and the title read back below shows that nothing was
  // written.
  for (const Json& confirm : {Json("true"), Json(1), Json(nullptr)}) {
    const Json asked = decision({{"op", "edit"}, {"id", "DEC-02"}, {"title", "New"}, {"confirm", confirm}});
    EXPECT_EQ(asked.at("status"), "confirmation_required");
    EXPECT_EQ(asked.at("to_change_meaning"), "olvet_decision_new + olvet_decision_supersede");
  }
  EXPECT_EQ(stored().at(1).title, "Faster");
  // A blank rule is stored as "None.", the same text an omitted one gets. The new title is
  // trimmed, and labels are stripped as they are in `new`.
  EXPECT_EQ(decision({{"op", "edit"}, {"id", "DEC-02"}, {"confirm", true}, {"rule", "  "}, {"title", " Fast "},
                      {"tags", Json::array({"git", "x"})}}),
            (Json{{"id", "DEC-02"}, {"stripped_labels", Json::array({"x"})}}));
  EXPECT_EQ(stored().at(1).title, "Fast");
  EXPECT_EQ(stored().at(1).rule, "None.");
  EXPECT_EQ(stored().at(1).tags, (std::vector<std::string>{"git"}));

  const Json superseded = decision(
      {{"op", "supersede"}, {"superseded_id", "DEC-01"}, {"new_id", "DEC-02"}, {"reason", "  faster codec  "}});
  EXPECT_EQ(superseded, (Json{{"affected_live_issue_count", 1},
                              {"affected_live_issues", Json::array({issue})},
                              {"reason", "faster codec"},
                              {"status", "SUPERSEDED"},
                              {"superseded", "DEC-01"},
                              {"superseded_by", "DEC-02"}}));
  // The same supersession sent again gives the same answer, including the affected issue.
  EXPECT_EQ(decision({{"op", "supersede"}, {"superseded_id", "DEC-01"}, {"new_id", "DEC-02"}, {"reason", "faster codec"}}),
            superseded);
  // The whole note is compared, so this also proves that the repeated call added no second line.
  // The reason is stored trimmed.
  EXPECT_EQ(stored().at(1).supporting_note, "**Supersession:** Supersedes DEC-01: faster codec");
  EXPECT_EQ(decision_error({{"op", "supersede"}, {"superseded_id", "DEC-01"}, {"new_id", "DEC-99"}, {"reason", "r"}}),
            "Decision DEC-99 not found");
  EXPECT_EQ(decision_error({{"op", "accept"}, {"id", "DEC-01"}}), "Decision DEC-01 is superseded and cannot be accepted");

  const Json adr = decision({{"op", "adr"}, {"id", "DEC-01"}});
  std::string markdown = adr.at("markdown");
  // The first ten characters of the timestamp are its date, as in 2026-01-01.
  const std::string recorded = stored().at(0).recorded_at.substr(0, 10);
  auto golden = base::atomic_file::read_file(test_support::source_dir() / "tests/src/mcp/golden/decision_adr.md");
  ASSERT_TRUE(golden.ok());
  std::string expected = *golden;
  // The golden file holds the word DATE where the day of the run belongs, and only its first
  // occurrence is replaced. If the word were gone from the file, find would give npos and replace
  // would throw.
  expected.replace(expected.find("DATE"), 4, recorded);
  EXPECT_EQ(markdown, expected);

  // Without a boolean true, delete removes nothing and points to supersession instead.
  for (const Json& confirm : {Json(false), Json("true")}) {
    EXPECT_EQ(decision({{"op", "delete"}, {"id", "DEC-02"}, {"confirm", confirm}}).at("prefer"),
              "olvet_decision_supersede");
  }
  EXPECT_EQ(decision({{"op", "delete"}, {"id", "DEC-02"}, {"confirm", true}}),
            (Json{{"deleted", true}, {"id", "DEC-02"}, {"title", "Fast"}}));
  EXPECT_EQ(decision_error({{"op", "delete"}, {"id", "DEC-02"}, {"confirm", true}}), "Decision DEC-02 not found");
  EXPECT_EQ(stored().size(), 1u);
}

// The other process of the next test: stores the decision its environment names.
TEST(DecisionStoreChild, StoresTheDecisionOfTheEnvironment) {
  // This test is part of the same binary and is listed in ordinary runs too, where it has no
  // parameters and must skip.
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of AnotherWritersDecisionSurvivesTheToolsWrite";
  const std::string root = base_test::child_parameter("OLVET_DECISION_CHILD_ROOT");
  Decision d;
  d.id = base_test::child_parameter("OLVET_DECISION_CHILD_ID");
  d.title = base_test::child_parameter("OLVET_DECISION_CHILD_TITLE");
  d.decision = "Elsewhere.";
  d.recorded_at = "2026-01-01T00:00:00Z";
  // Background workers the save started may still run: leave without static destructors.
  auto store = olvet::model::opened_store::open_store(root);
  // Leaving this way also skips the test framework's own report, so the exit code is all the
  // parent learns: 0 when the store opened and took the decision, 3 when either failed.
  std::_Exit(store.ok() && Workspace::persist_decisions(*store, {d}).ok() ? 0 : 3);
}

// Another process stores a decision; the tool's write does not overwrite or reuse it.
void store_in_another_process(const std::filesystem::path& root, const std::string& id, const std::string& title) {
  // The text is the suite and name of the test above, so renaming that test means changing it here
  // too.
  auto child = base_test::child_test("DecisionStoreChild.StoresTheDecisionOfTheEnvironment");
  child.set_env("OLVET_DECISION_CHILD_ROOT", root.string())
      .set_env("OLVET_DECISION_CHILD_ID", id)
      .set_env("OLVET_DECISION_CHILD_TITLE", title);
  const auto outcome = base::process::run(child);
  // The outcome may be something other than a finished process, and get_if then gives null. The
  // child's own output is printed when it ends with a failure code.
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(done->success()) << done->out << done->err;
}

TEST_F(DecisionToolTest, AnotherWritersDecisionSurvivesTheToolsWrite) {
  // The call's own load sees no decision; the decision stored after it is seen by the
  // write, which therefore takes the next id.
  auto call_load = registry::load_workspace(f.root());
  ASSERT_TRUE(call_load.ok());
  // Shows what a workspace loaded too early would choose: the very id the other process takes on
  // the next line.
  EXPECT_EQ(call_load->allocate_decision_id(), "DEC-01");
  store_in_another_process(f.root(), "DEC-01", "From elsewhere");
  std::string id;
  // The callback gets a workspace loaded for this write, and the id is allocated from that one. It
  // holds DEC-01 from the other process, so the new decision becomes DEC-02. Reusing call_load
  // here would bring the taken id back.
  auto saved = registry::save_decision_change(f.root(), [&](Workspace& fresh) {
    olvet::model::service_decisions::NewDecisionInput input;
    input.title = "Mine";
    input.decision = "D";
    input.problem = "P";
    auto built = olvet::model::service_decisions::build_decision(fresh, input);
    if (!built.ok()) return base::Status(built.error());
    id = built->id;
    fresh.decisions.push_back(*built);
    return base::ok();
  });
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(id, "DEC-02");

  // A writer between the write's load and its save gets the save refused, not lost.
  auto refused = registry::save_decision_change(f.root(), [&](Workspace& fresh) {
    for (auto& d : fresh.decisions) d.title += " (edited)";
    // This runs after the load and before the save, and replaces the title of DEC-01 under the
    // same id.
    store_in_another_process(f.root(), "DEC-01", "Changed elsewhere");
    return base::ok();
  });
  EXPECT_FALSE(refused.ok());
  const auto decisions = stored();
  ASSERT_EQ(decisions.size(), 2u);
  // Neither title ends in " (edited)": the save was refused as a whole, so DEC-02 kept its text
  // too, although the other process had touched only DEC-01.
  EXPECT_EQ(decisions.at(0).title, "Changed elsewhere");
  EXPECT_EQ(decisions.at(1).title, "Mine");
  // The refused save leaves the store usable, and numbering goes on after the highest stored id.
  EXPECT_EQ(decision({{"op", "new"}, {"title", "Third"}, {"decision", "D"}, {"problem", "P"}}).at("id"), "DEC-03");
}

}  // namespace
