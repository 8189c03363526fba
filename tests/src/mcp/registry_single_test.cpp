// The single tools on a real store: the machine-local acting person, version impact and
// the Home view's activity signals.
#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/mcp/family_fixture.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace {

using family_test::Family;
using family_test::Json;
using olvet::model::workspace::Workspace;

// Runs single tools by name against a temporary project and compares the complete result or the
// exact refusal text. The family fixture's value call gives a successful result and its error call
// gives the message of a refusal. Where a tool keeps state, the tests look at it again through a
// later call or a fresh load of the workspace, so the calls in a test build on each other and
// their order matters. The last test damages files on disk first, to separate what is read as
// empty from what blocks a write.
Json unselected() {
  return Json{{"display_label", nullptr},
              {"machine_local", true},
              {"selected", false},
              {"state", "unselected"},
              {"user_id", nullptr}};
}

// The expected answer for a chosen person, shared by whoami and use because both return the same
// shape.
Json selected(const std::string& id, const std::string& label) {
  return Json{{"display_label", label}, {"machine_local", true}, {"selected", true}, {"state", "selected"},
              {"user_id", id}};
}

TEST(McpPeopleTools, WhoamiAndUseOverTheMachineLocalFile) {
  Family f;
  auto ws = Workspace::load(f.root());
  ASSERT_TRUE(ws.ok());
  // The three entries cover the label rules: a name that differs from the id is shown with the id
  // in parentheses, a name equal to the id is shown once, and an empty name falls back to the id.
  ws->people = {{"ada", "Zud Vovi", {}, {}, {}}, {"bo", "bo", {}, {}, {}}, {"cy", "", {}, {}, {}}};
  ASSERT_TRUE(ws->save().ok());
  // The test writes this file directly to create states that the use tool would refuse to store.
  const auto file = f.root() / ".olvet/current-person.local.toml";

  EXPECT_EQ(f.value("olvet_people_whoami", Json::object()), unselected());
  // A blank id, text that is not TOML and an id of the wrong type all read as no selection instead
  // of failing the call.
  for (const char* damaged : {"user_id = \"   \"\n", "not toml [", "user_id = 5\n"}) {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(file, damaged).ok());
    EXPECT_EQ(f.value("olvet_people_whoami", Json::object()), unselected()) << damaged;
  }
  // An id that is well formed but not among the people still counts as selected; only its label
  // says that it is unregistered.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, "user_id = \"gone\"\n").ok());
  EXPECT_EQ(f.value("olvet_people_whoami", Json::object()), selected("gone", "gone (unregistered)"));

  // The id is trimmed and lower-cased before the lookup, so "  ADA " finds "ada", and the
  // following whoami shows that the choice was stored.
  EXPECT_EQ(f.value("olvet_people_use", Json{{"user_id", "  ADA "}}), selected("ada", "Zud Vovi (ada)"));
  EXPECT_EQ(f.value("olvet_people_whoami", Json::object()), selected("ada", "Zud Vovi (ada)"));
  EXPECT_EQ(f.value("olvet_people_use", Json{{"user_id", "bo"}}), selected("bo", "bo"));
  EXPECT_EQ(f.value("olvet_people_use", Json{{"user_id", "cy"}}), selected("cy", "cy"));

  // The refusal quotes the id in its normalized form, "nobody", not as it was sent.
  EXPECT_EQ(f.error("olvet_people_use", Json{{"user_id", " Nobody "}}),
            "Person 'nobody' not found \u2014 register with `olvet people add` first");
  // The last successful choice was "cy", so a refused use must leave the file as it was.
  EXPECT_EQ(f.value("olvet_people_whoami", Json::object()).at("user_id"), "cy");
  EXPECT_EQ(f.error("olvet_people_use", Json{{"user_id", ""}}), "field 'user_id' must not be empty");
  EXPECT_EQ(f.error("olvet_people_use", Json::object()), "missing required field 'user_id' (received keys: none)");
  EXPECT_EQ(f.error("olvet_people_use", Json{{"user_id", 5}}),
            "field 'user_id' must be a string, not number; send it as text in quotes");
}

TEST(McpVersionAssess, TheImpactAndItsFacts) {
  Family f;
  ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
  const std::string id = f.new_issue("Versioned", "Home");
  // Fills in the test's issue unless the case brings its own id, which lets the "ISS-99" cases
  // through unchanged.
  auto assess = [&](Json args) {
    args["id"] = args.value("id", id);
    return args;
  };
  // The impact is trimmed and lower-cased, so " Major " comes back as "major".
  EXPECT_EQ(f.value("olvet_version_assess", assess({{"impact", " Major "}, {"facts", Json::array({"API removed"})}})),
            (Json{{"facts", Json::array({"API removed"})}, {"id", id}, {"impact", "major"}}));
  // The table also pins the order of checks: "huge" with the unknown "ISS-99" is refused for its
  // impact, so the impact is judged before the issue is looked up. Null facts count as missing,
  // and blank facts are dropped before the count, so [" ", ""] is the same as no fact. Wrong types
  // are named down to the element, as in facts[1].
  const std::vector<std::pair<Json, std::string>> refusals = {
      {Json{{"impact", "huge"}}, "invalid version impact 'huge': expected one of none, patch, minor, major"},
      {Json{{"impact", "HUGE"}}, "invalid version impact 'huge': expected one of none, patch, minor, major"},
      {Json{{"impact", "patch"}}, "a patch version impact requires at least one hard fact justifying it"},
      {Json{{"impact", "patch"}, {"facts", nullptr}}, "a patch version impact requires at least one hard fact justifying it"},
      {Json{{"impact", "patch"}, {"facts", Json::array({" ", ""})}},
       "a patch version impact requires at least one hard fact justifying it"},
      {Json{{"impact", "patch"}, {"facts", "one"}},
       "field 'facts' must be an array of strings, not string; send a JSON list of texts such as [\"a\"]"},
      {Json{{"impact", "patch"}, {"facts", Json::object()}},
       "field 'facts' must be an array of strings, not object; send a JSON list of texts such as [\"a\"]"},
      {Json{{"impact", "patch"}, {"facts", Json::array({"a", 1})}},
       "field 'facts[1]' must be a string, not number; send it as text in quotes"},
      {Json{{"impact", "patch"}, {"facts", Json::array({"a"})}, {"id", "ISS-99"}}, "Issue ISS-99 not found"},
      {Json{{"impact", "huge"}, {"id", "ISS-99"}}, "invalid version impact 'huge': expected one of none, patch, minor, major"},
      {Json{{"impact", "  "}}, "field 'impact' must not be empty"},
  };
  for (const auto& [args, message] : refusals) EXPECT_EQ(f.error("olvet_version_assess", assess(args)), message) << args;
  // "none" is the impact that is accepted here without a fact.
  EXPECT_EQ(f.value("olvet_version_assess", assess({{"impact", "none"}})),
            (Json{{"facts", Json::array()}, {"id", id}, {"impact", "none"}}));
  // Facts are trimmed and empty ones removed, but repeats are kept: " a ", "", "b", "b" becomes
  // "a", "b", "b".
  EXPECT_EQ(f.value("olvet_version_assess", assess({{"impact", "minor"}, {"facts", Json::array({" a ", "", "b", "b"})}})),
            (Json{{"facts", Json::array({"a", "b", "b"})}, {"id", id}, {"impact", "minor"}}));
  // A fresh load shows that the latest assessment, the minor one, reached the disk with its
  // cleaned facts.
  auto ws = Workspace::load(f.root());
  ASSERT_TRUE(ws.ok());
  ASSERT_TRUE(ws->issues.at(0).version_impact.has_value());
  EXPECT_EQ(ws->issues.at(0).version_impact->facts, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(McpHeroSignal, RecordsReplacesAndRefuses) {
  Family f;
  // The padding is deliberate: the recorded signal must hold the trimmed texts. These arguments
  // also serve as the valid base of the refusal cases below.
  const Json args{{"operation_id", " op-1 "}, {"kind", " working "}, {"source", " agent "}};
  const Json first = f.value("olvet_hero_signal", args);
  EXPECT_EQ(first.at("contributes_state"), "active");
  EXPECT_EQ(first.at("replaced"), false);
  EXPECT_EQ(first.at("pruned_expired"), 0);
  const Json recorded = first.at("recorded");
  EXPECT_EQ(recorded.at("operation_id"), "op-1");
  EXPECT_EQ(recorded.at("kind"), "working");
  EXPECT_EQ(recorded.at("source"), "agent");
  // Keys in byte order at every depth.
  const std::string text = first.dump();
  EXPECT_LT(text.find("\"expires_at\""), text.find("\"kind\""));
  EXPECT_LT(text.find("\"active_signals\""), text.find("\"contributes_state\""));
  EXPECT_LT(first.at("active_signals").at(0).dump().find("expires_at"),
            first.at("active_signals").at(0).dump().find("source"));

  // The operation id is the key of a signal. "op-1" equals the trimmed " op-1 " from the first
  // call, so this one takes its place although the kind differs, and one signal remains. The
  // lifetime of 3600 is the highest accepted value.
  const Json again = f.value("olvet_hero_signal", Json{{"operation_id", "op-1"}, {"kind", "handoff_ready"},
                                                        {"source", "agent"}, {"ttl_secs", 3600}});
  EXPECT_EQ(again.at("replaced"), true);
  EXPECT_EQ(again.at("active_signals").size(), 1u);

  const std::string range = "ttl_secs must be between 1 and 3600 seconds";
  // Builds the type refusal. A negative number gets this message rather than the range message,
  // because it already fails as a non-negative integer.
  const auto not_integer = [](std::string_view sent) {
    return fmt::format("field 'ttl_secs' must be a non-negative integer, not {}; send a whole number without quotes",
                       sent);
  };
  // 0 and 3601 lie just outside the accepted range. An explicit null lifetime is refused, not
  // treated as left out, and the kind must match in case. Unknown fields are refused by name
  // instead of being ignored.
  const std::vector<std::pair<Json, std::string>> refusals = {
      {Json{{"ttl_secs", 0}}, range},
      {Json{{"ttl_secs", 3601}}, range},
      {Json{{"ttl_secs", -5}}, not_integer("-5")},
      {Json{{"ttl_secs", 2.5}}, not_integer("2.5")},
      {Json{{"ttl_secs", nullptr}}, not_integer("null")},
      {Json{{"kind", "Working"}},
       "invalid signal kind 'Working'; expected one of: working, running_checks, preparing_resolution, "
       "waiting_on_tool, handoff_ready"},
      {Json{{"text", "display prose"}}, "unsupported field(s): text"},
      {Json{{"source", "  "}}, "field 'source' must not be empty"},
  };
  for (const auto& [extra, message] : refusals) {
    // Each case starts from a fresh copy of the valid call and overrides or adds one field, so the
    // expected message can only come from that field.
    Json call = args;
    call.update(extra);
    EXPECT_EQ(f.error("olvet_hero_signal", call), message) << extra;
  }
}

}  // namespace

namespace {

// Damaged files read as nothing, or refuse the write with the store's own message.
TEST(McpDamagedFiles, ReadAsNothingOrRefuseWithTheStoresMessage) {
  Family f;
  ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
  const std::string id = f.new_issue("Checked", "Home");

  // Linked-project files that do not parse are no links.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(f.root() / ".olvet/linked-projects.toml", "[[projects]\nkey = ").ok());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(f.root() / ".olvet/linked-projects.local.toml", "\x01\x02").ok());
  EXPECT_EQ(f.value("olvet_project", {{"op", "list"}}), (Json{{"op", "list"}, {"projects", Json::array()}}));

  // Verification facts that do not parse are empty lists.
  auto ws = Workspace::load(f.root());
  ASSERT_TRUE(ws.ok());
  // The candidate is valid and matches the call below, so the call gets past the candidate check
  // and reaches the damaged requirements.
  ws->issues.at(0).extra_fields.push_back({"olvet:verification_candidate", R"({"commit":"c","tree":"t"})"});
  ws->issues.at(0).extra_fields.push_back({"olvet:verification_requirements", "[{not json"});
  ASSERT_TRUE(ws->save().ok());
  // The answer is the one given when nothing was configured, so a damaged list does not surface as
  // a parse error.
  EXPECT_EQ(f.error("olvet_verification", {{"op", "record"}, {"id", id}, {"name", "unit"}, {"passed", true},
                                          {"commit", "c"}, {"tree", "t"}, {"evidence", "e"}}),
            "'unit' is not a configured verification requirement; no verification requirements are configured; call "
            "olvet_verification with op='configure' before recording a result");

  // A record file that does not read quarantines the store: the signal is refused with
  // the store's message and nothing is stored.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(f.root() / ".olvet/records/issues/ISS-77.rec", "garbage").ok());
  const std::string refused =
      f.error("olvet_hero_signal", {{"operation_id", "op"}, {"kind", "working"}, {"source", "agent"}});
  // The message must name the record that failed to read, so that a user can find the file. The
  // signal's own arguments are valid, which leaves the store as the reason for the refusal.
  EXPECT_NE(refused.find("ISS-77"), std::string::npos) << refused;
}

}  // namespace
