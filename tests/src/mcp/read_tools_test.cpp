// The reading tools on a real store: status, brief, one issue, the full and the compact
// list with its paging and plan names, and the next-work candidates.
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/files_read.hpp"
#include "src/mcp/mcp_fixture.hpp"
#include "src/model/model_time.hpp"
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

// Three issues: ISS-1 in plan "P" (and in the default plan), ISS-2 in plan "Q", and ISS-3
// in no plan, done.
struct ReadToolsTest : ::testing::Test {
  // Without an origin, as the reading tools need none. It comes before `server`, which is built
  // from its root.
  Project project{false};
  Server server{project.root()};
  // In the order of filing, which the tests also expect as the order of the list: Alpha, Beta,
  // Gamma.
  std::vector<std::string> ids;

  void SetUp() override {
    // Both plans have to exist before the loop, which names them without the `new:` form.
    ASSERT_TRUE(AllPlans::new_plan(project.root(), "P").ok());
    ASSERT_TRUE(AllPlans::new_plan(project.root(), "Q").ok());
    for (const auto& [title, plan] : {std::pair{"Alpha work", "P"}, {"Beta work", "Q"}, {"Gamma work", "Q"}}) {
      const Answer a = server.call("olvet_new", new_args(title, plan));
      ASSERT_TRUE(a.value) << a.message;
      ids.push_back(a.value->at("id"));
    }
    // Loaded only now, so that it includes what the three calls have put into the plans; saving an
    // older copy would lose that.
    AllPlans plans = AllPlans::load(project.root());
    plans.default_plan.add("local", ids[0]);
    // Gamma was filed in "Q" and is taken out of each named plan here, which leaves it in none.
    for (auto& named : plans.named_plans) named.plan.remove("local", ids[2]);
    ASSERT_TRUE(plans.save(project.root()).ok());
    auto ws = registry::load_workspace(project.root());
    ASSERT_TRUE(ws.ok());
    for (auto& issue : ws->issues) {
      if (issue.id != ids[2]) continue;
      issue.status = olvet::model::model_types::Status::Done;
      // As every command that closes an issue does: a record without its closing time gets
      // one at each load, and two loads would then differ.
      olvet::model::model_time::sync_issue_timestamps(issue, olvet::model::model_time::current_recorded_at());
    }
    ASSERT_TRUE(ws->save().ok());
  }

  // EXPECT, because a function that returns a value cannot use ASSERT. After a failed call it
  // returns an empty object, on which a later at() throws and so ends the test.
  Json value(const std::string& tool, Json args = Json::object()) const {
    const Answer a = server.call(tool, std::move(args));
    EXPECT_TRUE(a.value) << tool << ": " << a.message;
    return a.value.value_or(Json::object());
  }
};

TEST_F(ReadToolsTest, TheCompactListPagesInWorkspaceOrderWithPlanNames) {
  const Json all = value("olvet_list", Json{{"compact", true}});
  EXPECT_EQ(all.at("total"), 3);
  EXPECT_EQ(all.at("returned"), 3);
  EXPECT_EQ(all.at("offset"), 0);
  // The compact form's limit when none is given; the full form has 20.
  EXPECT_EQ(all.at("limit"), 200);
  ASSERT_EQ(all.at("issues").size(), 3u);
  const Json& first = all.at("issues").at(0);
  EXPECT_EQ(first.at("id"), ids[0]);
  EXPECT_EQ(first.at("title"), "Alpha work");
  EXPECT_EQ(first.at("status"), "BACKLOG");
  EXPECT_EQ(first.at("plan"), "P");  // a named plan wins over the default plan
  EXPECT_TRUE(first.at("recorded_at").is_string());
  EXPECT_EQ(first.at("labels"), Json::array());
  EXPECT_EQ(all.at("issues").at(1).at("plan"), "Q");
  const Json& third = all.at("issues").at(2);
  EXPECT_EQ(third.at("status"), "DONE");
  // The name shown for an issue that is in no plan.
  EXPECT_EQ(third.at("plan"), "Backlog");

  struct Paging {
    // Null stands for an argument that is left out, here and in `offset`.
    Json limit;
    Json offset;
    int applied_limit;
    int applied_offset;
    int returned;
  };
  // An integer limit is brought into range: 0 becomes 1 and 5000 becomes 1000. A negative number,
  // a fraction or a string counts as not given, so the limit is 200 again and an offset of -1 is
  // 0. An offset at or past the end is echoed as it came, with an empty page.
  const Paging pages[] = {
      {0, Json(), 1, 0, 1},     {5000, Json(), 1000, 0, 3}, {-3, Json(), 200, 0, 3},
      {2.5, Json(), 200, 0, 3}, {"10", Json(), 200, 0, 3},  {1, 1, 1, 1, 1},
      {Json(), 3, 200, 3, 0},   {Json(), 9, 200, 9, 0},     {Json(), -1, 200, 0, 3},
  };
  for (const Paging& p : pages) {
    Json args{{"compact", true}};
    // The member is skipped for null, so the server sees a missing argument and not a null one.
    if (!p.limit.is_null()) args["limit"] = p.limit;
    if (!p.offset.is_null()) args["offset"] = p.offset;
    const Json page = value("olvet_list", args);
    EXPECT_EQ(page.at("limit"), p.applied_limit) << args;
    EXPECT_EQ(page.at("offset"), p.applied_offset) << args;
    EXPECT_EQ(page.at("returned"), p.returned) << args;
    EXPECT_EQ(page.at("issues").size(), static_cast<std::size_t>(p.returned)) << args;
    EXPECT_EQ(page.at("total"), 3) << args;
  }
  EXPECT_EQ(value("olvet_list", Json{{"compact", true}, {"limit", 1}, {"offset", 1}}).at("issues").at(0).at("id"),
            ids[1]);
}

TEST_F(ReadToolsTest, FiltersAndTheFullForm) {
  struct Case {
    Json args;
    std::vector<std::string> listed;  // ids, in the full form's order
  };
  // Text values are trimmed and compared without regard to case: "  DONE " finds the done issue. A
  // status that is no string is ignored, so all three are listed. `compact` counts only as the
  // boolean true; "true" and 1 give the full form.
  const Case cases[] = {
      {Json::object(), {ids[0], ids[1], ids[2]}},
      {Json{{"status", "  DONE "}}, {ids[2]}},
      {Json{{"status", 5}}, {ids[0], ids[1], ids[2]}},
      {Json{{"status", Json::array({"done"})}}, {ids[0], ids[1], ids[2]}},
      {Json{{"text", " Beta "}}, {ids[1]}},
      {Json{{"prefix", "ISS"}, {"status", "backlog"}}, {ids[0], ids[1]}},
      {Json{{"compact", "true"}, {"status", "done"}}, {ids[2]}},
      {Json{{"compact", 1}, {"limit", 1}}, {ids[0]}},
  };
  for (const Case& c : cases) {
    const Json list = value("olvet_list", c.args);
    ASSERT_TRUE(list.contains("stats")) << c.args;  // the full form
    std::vector<std::string> listed;
    for (const auto& issue : list.at("issues")) {
      listed.push_back(issue.at("id"));
      EXPECT_FALSE(issue.contains("source_file")) << c.args;
      EXPECT_TRUE(issue.contains("export_metadata")) << c.args;
    }
    // Compares the order as well as the ids.
    EXPECT_EQ(listed, c.listed) << c.args;
    EXPECT_EQ(list.at("stats"), value("olvet_list").at("stats")) << "stats count every issue: " << c.args;
  }
  // Read through the store's index, the full form's issues are the whole records, as a
  // text filter (which reads every record) lists them.
  const fs::path index = project.root() / ".olvet" / "cache" / "issue-index";
  // The index is not promised after any given call, so show is repeated until the file is there.
  // The deadline turns an index that never comes into a failed ASSERT instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(index) && std::chrono::steady_clock::now() < deadline) (void)value("olvet_show", Json{{"id", ids[0]}});
  ASSERT_TRUE(fs::exists(index));
  // All three titles contain "work", so this filter drops nothing and both lists can be compared
  // in full.
  const Json whole = value("olvet_list", Json{{"text", "work"}});
  EXPECT_EQ(value("olvet_list").at("issues"), whole.at("issues"));
  EXPECT_FALSE(whole.at("issues").at(0).at("description").get<std::string>().empty());
  // The full form is one page too: `total` counts every match, `next_offset` goes on.
  const Json first = value("olvet_list", Json{{"limit", 2}});
  EXPECT_EQ(first.at("issues").size(), 2u);
  EXPECT_EQ(first.at("total"), 3);
  EXPECT_EQ(first.at("limit"), 2);
  EXPECT_EQ(first.at("returned"), 2);
  // Two of three are shown, so the next page begins at 2. The page that reaches the end has no
  // `next_offset`, which tells a caller to stop.
  EXPECT_EQ(first.at("next_offset"), 2);
  const Json rest = value("olvet_list", Json{{"limit", 2}, {"offset", first.at("next_offset")}});
  ASSERT_EQ(rest.at("issues").size(), 1u);
  EXPECT_EQ(rest.at("issues").at(0).at("id"), ids[2]);
  EXPECT_EQ(rest.at("offset"), 2);
  EXPECT_FALSE(rest.contains("next_offset"));
  const Json defaults = value("olvet_list");
  EXPECT_EQ(defaults.at("limit"), 20);
  EXPECT_EQ(defaults.at("total"), 3);
  // The full form is capped at 100, where the compact form allows 1000.
  EXPECT_EQ(value("olvet_list", Json{{"limit", 5000}}).at("limit"), 100);
  EXPECT_EQ(value("olvet_list", Json{{"offset", 7}}).at("issues"), Json::array());
  // A string that names no status is an error, unlike a value of another type, which is ignored.
  // -32602 is JSON-RPC's code for invalid parameters.
  const Answer declined = server.call("olvet_list", Json{{"status", "declined"}});
  EXPECT_EQ(declined.code, -32602);
  EXPECT_EQ(declined.message, "Invalid status 'declined': expected active, backlog, or done");
}

// A text filter reads the texts the issue index does not keep: the first page of a list
// reads every record once, the next pages of the same list only their own while the store
// is as committed then, and a change is seen by the next call.
TEST_F(ReadToolsTest, ATextFilterReadsEveryRecordOncePerCommittedStore) {
  // Asks for pages of one issue and puts the total behind the ids, so one comparison covers both,
  // as in {"ISS-1", "total 3"}.
  const auto listed = [&](const std::string& text, int offset) {
    const Json page = value("olvet_list", Json{{"text", text}, {"limit", 1}, {"offset", offset}});
    std::vector<std::string> out;
    for (const auto& issue : page.at("issues")) out.push_back(issue.at("id"));
    out.push_back("total " + std::to_string(page.at("total").get<int>()));
    return out;
  };
  const auto file = [](const std::string& id) { return id + ".rec"; };
  // A commit of the setup's saves, then the index.
  ASSERT_TRUE(server.call("olvet_edit", Json{{"id", ids[1]}, {"title", "Beta work again"}}).value);
  const fs::path index = project.root() / ".olvet" / "cache" / "issue-index";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(index) && std::chrono::steady_clock::now() < deadline) (void)value("olvet_show", Json{{"id", ids[0]}});
  ASSERT_TRUE(fs::exists(index));

  // Created after the index is there, so that the reads made while waiting for it are not counted.
  base_test::FileOpens opened(project.root() / ".olvet" / "records" / "issues");
  const auto records_opened = [&] {
    std::map<std::string, int> out;
    // Takes the counts gathered since the last call; the exact maps expected below hold only if
    // each take begins afresh. Files that are not records are left out.
    for (const auto& [name, count] : opened.take()) {
      if (name.ends_with(".rec")) out[name] = count;
    }
    return out;
  };
  EXPECT_EQ(listed("work", 0), (std::vector<std::string>{ids[0], "total 3"}));
  const auto first = records_opened();
  // Only that each record was opened is checked here, not how often.
  for (const std::string& id : ids) EXPECT_TRUE(first.contains(file(id))) << id;
  EXPECT_EQ(listed("work", 1), (std::vector<std::string>{ids[1], "total 3"}));
  // The whole map is compared, so opening another record, or this one twice, would fail.
  EXPECT_EQ(records_opened(), (std::map<std::string, int>{{file(ids[1]), 1}})) << "the page's record alone";
  EXPECT_EQ(listed("work", 2), (std::vector<std::string>{ids[2], "total 3"}));
  EXPECT_EQ(records_opened(), (std::map<std::string, int>{{file(ids[2]), 1}}));

  // The new title loses "work" and gains "Gamma". So "gamma" now matches the first and third
  // issues, and "work" the second and third, each with a total of 2.
  ASSERT_TRUE(server.call("olvet_edit", Json{{"id", ids[0]}, {"title", "Alpha, now Gamma"}}).value);
  EXPECT_EQ(listed("gamma", 0), (std::vector<std::string>{ids[0], "total 2"}));
  EXPECT_EQ(listed("gamma", 1), (std::vector<std::string>{ids[2], "total 2"}));
  EXPECT_EQ(listed("work", 0), (std::vector<std::string>{ids[1], "total 2"})) << "after the change";
  // A change saved and not yet committed is read too.
  auto ws = registry::load_workspace(project.root());
  // Saved through the model and not by a tool call, so no commit follows. The third title loses
  // "work", which leaves one match; an answer kept from the last commit would still say 2.
  ASSERT_TRUE(ws.ok());
  for (auto& issue : ws->issues) {
    if (issue.id == ids[2]) issue.title = "Gamma no more";
  }
  ASSERT_TRUE(ws->save().ok());
  EXPECT_EQ(listed("work", 0), (std::vector<std::string>{ids[1], "total 1"}));
}

TEST_F(ReadToolsTest, ShowOneIssueWithItsGoverningDecisions) {
  const Json shown = value("olvet_show", Json{{"id", ids[0]}});
  EXPECT_EQ(shown.at("issue").at("id"), ids[0]);
  EXPECT_FALSE(shown.at("issue").contains("source_file"));
  EXPECT_EQ(shown.at("scope_complete"), true);
  EXPECT_EQ(shown.at("governing_decisions"), Json::array());
  // Only the presence of these members is checked, as their values are not this test's subject.
  for (const char* member : {"ownership", "supersedes", "scope_missing", "resolution_complete", "resolution_missing",
                             "umbrella_ready"}) {
    EXPECT_TRUE(shown.contains(member)) << member;
  }
  // Once the store's index is written, the answer comes from the issue's own records alone,
  // and is the same.
  const fs::path index = project.root() / ".olvet" / "cache" / "issue-index";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(index) && std::chrono::steady_clock::now() < deadline) {
    // Each answer given while waiting must equal the first one, whichever way it was read.
    ASSERT_EQ(value("olvet_show", Json{{"id", ids[0]}}), shown);
  }
  ASSERT_TRUE(fs::exists(index));
  for (const std::string& id : ids) {
    // Without the index the next show has to do without it; its answer is then compared with that
    // of a second call for the same issue.
    fs::remove(index);
    const Json whole = value("olvet_show", Json{{"id", id}});
    EXPECT_EQ(value("olvet_show", Json{{"id", id}}), whole) << id;
  }
  // An id is taken as it comes, blank included, while the list's filters are trimmed.
  const Answer blank = server.call("olvet_show", Json{{"id", " " + ids[0]}});
  EXPECT_EQ(blank.message, "issue ' " + ids[0] + "' not found");
  const Answer none = server.call("olvet_show");
  EXPECT_EQ(none.message, "missing required field 'id' (received keys: none)");
}

TEST_F(ReadToolsTest, AnUnreadableRecordIsNamedQuarantinedByListAndShow) {
  const std::string file = ".olvet/records/issues/" + ids[1] + ".rec";
  // Bytes that cannot be parsed and a file of no length must be treated alike.
  for (const char* bytes : {"garbage", ""}) {
    SCOPED_TRACE(bytes);
    // Written straight to the disk while the server is running, so the next call must notice it
    // without a restart.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(project.root() / file, bytes).ok());
    const std::string notice = "Quarantined: " + file + " could not be read, so issue " + ids[1] + " is not shown";
    for (const Json& args : {Json::object(), Json{{"compact", true}}}) {
      SCOPED_TRACE(args.dump());
      const Json listed = value("olvet_list", args);
      ASSERT_EQ(listed.at("issues").size(), 2u);
      ASSERT_EQ(listed.at("quarantined_records").size(), 1u) << listed.dump();
      // This path is relative to the store's folder, while the notice names the file from the
      // project's root, with `.olvet/` in front.
      EXPECT_EQ(listed.at("quarantined_records").at(0).at("path"), "records/issues/" + ids[1] + ".rec");
      const std::string text = listed.at("quarantine_notice");
      EXPECT_TRUE(text.starts_with(notice)) << text;
      EXPECT_NE(text.find("Run `olvet doctor --fix`"), std::string::npos) << text;
    }
    // Asking for the damaged issue gives the notice as its error, so a caller can tell it from an
    // id that does not exist.
    const Answer shown = server.call("olvet_show", Json{{"id", ids[1]}});
    EXPECT_FALSE(shown.value);
    EXPECT_TRUE(shown.message.starts_with(notice)) << shown.message;
    EXPECT_NE(shown.message.find("Run `olvet doctor --fix`"), std::string::npos) << shown.message;
    // Another issue still shows, and a readable store's list carries no such member.
    EXPECT_EQ(value("olvet_show", Json{{"id", ids[0]}}).at("issue").at("id"), ids[0]);
  }
  // Once the file is gone there is nothing unreadable left, and the member disappears rather than
  // staying as an empty list.
  fs::remove(project.root() / file);
  EXPECT_FALSE(value("olvet_list").contains("quarantined_records"));
}

TEST_F(ReadToolsTest, BriefWithoutAWorkspaceStatusWithIt) {
  const Json status = value("olvet_status");
  EXPECT_EQ(status.at("root"), project.root().string());
  EXPECT_FALSE(status.contains("mcp_startup_store_sync"));
  const std::string brief = value("olvet_brief").at("brief");
  EXPECT_FALSE(brief.empty());

  // A damaged store: the brief still answers, the status reports why it cannot.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(project.root() / ".olvet" / "store.meta", "\x01 not toml [[[").ok());
  // A second server on the same folder, so that neither answer can rest on what the first one has
  // loaded.
  Server fresh(project.root());
  EXPECT_EQ(fresh.call("olvet_brief").value.value_or(Json()).value("brief", ""), brief);
  const Answer broken = fresh.call("olvet_status");
  EXPECT_EQ(broken.code, -32602);
  // The text in front is fixed; the reason behind it is not compared.
  EXPECT_EQ(broken.message.rfind("could not load workspace: ", 0), 0u) << broken.message;
}

TEST(McpFloatScore, TheShortestDecimalOfTheFloat) {
  struct Case {
    float value;
    const char* json;
  };
  // A float widened to double would print 0.1f as 0.10000000149011612; expected is the shortest
  // text that still reads back as the same float. Whole numbers keep their ".0". JSON has no
  // infinity or NaN, so both become null.
  const Case cases[] = {{0.1f, "0.1"},
                        {0.3f, "0.3"},
                        {1.0f, "1.0"},
                        {0.123456789f, "0.12345679"},
                        {-2.5f, "-2.5"},
                        {std::numeric_limits<float>::infinity(), "null"},
                        {std::nanf(""), "null"}};
  for (const Case& c : cases) EXPECT_EQ(base::json::dump_compact(registry::float_score(c.value)), c.json) << c.json;
}

TEST(McpCandidates, TheSafetyBackstopTheBlockedAndTheArgumentRules) {
  Project project(false);
  Server server(project.root());
  ASSERT_TRUE(AllPlans::new_plan(project.root(), "P").ok());
  // Returns the new id, or an empty string when the call failed, so that later calls can name the
  // issue in `depends_on`.
  auto file = [&](const std::string& title, Json labels, Json depends_on) {
    Json args = new_args(title, "P");
    args["labels"] = std::move(labels);
    args["depends_on"] = std::move(depends_on);
    const Answer a = server.call("olvet_new", args);
    EXPECT_TRUE(a.value) << a.message;
    return a.value.value_or(Json::object()).value("id", "");
  };
  const std::string parser = file("Speed up the parser cache", Json::array(), Json::array());
  // Its title matches the lens, but it depends on the first issue, which is not done, so it must
  // be dropped.
  const std::string blocked = file("Parser cache eviction", Json::array(), Json::array({parser}));
  // Shares no word with the lens "parser cache"; its "safety" label has to bring it in, which
  // `by_anchor` then tells.
  const std::string guard = file("Guard the store against torn writes", Json::array({"safety"}), Json::array());

  const Answer a = server.call("olvet_candidates", Json{{"lens", "parser cache"}});
  ASSERT_TRUE(a.value) << a.message;
  const Json& r = *a.value;
  EXPECT_EQ(r.at("lens"), "parser cache");
  // Counts the blocked issue too, although it is not offered.
  EXPECT_EQ(r.at("total_live"), 3);
  EXPECT_EQ(r.at("dropped_blocked"), Json::array({blocked}));
  EXPECT_EQ(r.at("candidate_count"), r.at("candidates").size());
  std::map<std::string, Json> by_id;
  // Keyed by id, because the checks below look issues up whatever their rank.
  for (const auto& c : r.at("candidates")) by_id[c.at("id")] = c;
  EXPECT_FALSE(by_id.count(blocked));
  ASSERT_TRUE(by_id.count(guard));
  EXPECT_EQ(by_id[guard].at("by_anchor"), true);
  EXPECT_EQ(by_id[guard].at("labels"), Json::array({"safety"}));
  for (const auto& [id, c] : by_id) {
    EXPECT_TRUE(c.at("rank_score").is_number()) << id;
    // The concept score may be null, while the rank score has to be a number for each candidate.
    EXPECT_TRUE(c.at("concept_score").is_number() || c.at("concept_score").is_null()) << id;
    for (const char* key : {"id", "title", "labels", "concept_score", "rank_score", "by_concept", "by_anchor"}) {
      EXPECT_TRUE(c.contains(key)) << key;
    }
    // With the seven names checked above, this size means that there is no further member.
    EXPECT_EQ(c.size(), 7u) << id;
  }

  // `top` 0 is 1; anything but a non-negative integer is the default.
  const auto candidates_with = [&](Json top) {
    const Answer t = server.call("olvet_candidates", Json{{"lens", "parser cache"}, {"top", top}});
    EXPECT_TRUE(t.value) << t.message;
    return t.value.value_or(Json::object()).value("candidates", Json());
  };
  EXPECT_EQ(candidates_with(0), candidates_with(1));
  // These values are ignored, and the answer must equal the one for an explicit 12.
  for (const Json& top : {Json(-4), Json(2.5), Json("3")}) EXPECT_EQ(candidates_with(top), candidates_with(12)) << top;

  EXPECT_EQ(server.call("olvet_candidates").message, "missing required field 'lens' (received keys: none)");
  // A lens of blanks alone counts as empty and gets a message of its own, apart from the one for a
  // missing field.
  EXPECT_EQ(server.call("olvet_candidates", Json{{"lens", "  "}}).message, "field 'lens' must not be empty");
}

}  // namespace
