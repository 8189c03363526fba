/*
 * Checks the issue and decision types: reading status words, keeping land facts, retiring an
 * issue, judging a version impact, comparing values and writing JSON. Two kinds of readers appear
 * side by side: lenient ones for typed words, which trim and ignore ASCII case, and exact ones for
 * stored words. Operations that can fail return a result with a message, and a failed retirement
 * must leave the issue as it was. The version impact is also read back from TOML, in table and
 * array form.
 */
#include "src/model/model_types.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/src/toml/record_round_trip.hpp"

namespace mt = olvet::model::model_types;
namespace own = olvet::model::ownership;
using base::json::Json;

namespace {

// Sets only the id and the title, so the other fields keep their defaults and each test shows what
// it changes.
mt::Issue sample_issue() {
  mt::Issue issue;
  issue.id = "ISS-07";
  issue.title = "Fix the flag";
  return issue;
}

}  // namespace

// Words are found anywhere in the text and without regard to case, which is why "undone" counts as
// Done. Done and Declined words win over backlog, so "backlog then done" gives Done. Text without
// a known word, empty text included, means Active, so this reading has no failure case.
TEST(IssueStatus, ParsesTypedWordsLeniently) {
  struct Case {
    const char* text;
    mt::Status status;
  } cases[] = {
      {"done", mt::Status::Done},         {"Done", mt::Status::Done},
      {"undone", mt::Status::Done},       {"descoped", mt::Status::Done},
      {"declined", mt::Status::Declined}, {"Declining", mt::Status::Declined},
      {"superseded", mt::Status::Declined}, {"  backlog \n", mt::Status::Backlog},
      {"active", mt::Status::Active},     {"open", mt::Status::Active},
      {"in progress", mt::Status::Active}, {"", mt::Status::Active},
      {"whatever", mt::Status::Active},   {"backlog then done", mt::Status::Done},
      {"declined backlog", mt::Status::Declined},
  };
  for (const auto& c : cases) EXPECT_EQ(mt::status_from_str(c.text), c.status) << c.text;
}

TEST(IssueStatus, JsonWords) {
  EXPECT_EQ(Json(mt::Status::Active), "Active");
  EXPECT_EQ(Json(mt::Status::Backlog), "Backlog");
  EXPECT_EQ(Json(mt::Status::Done), "Done");
  EXPECT_EQ(Json(mt::Status::Declined), "Declined");
}

// Land facts live among the extra fields under the prefix "olvet:land:", and callers pass the name
// without it. The plain field "note" is therefore not found as a land fact.
TEST(LandFacts, SetReplacesInPlaceAndAppendsNewKeys) {
  mt::Issue issue = sample_issue();
  issue.extra_fields = {{"note", "x"}};
  EXPECT_EQ(issue.land_fact("commit"), std::nullopt);

  issue.set_land_fact("commit", "abc");
  issue.set_land_fact("branch", "main");
  // Setting a known name replaces its value where it stands, so "def" stays ahead of the branch
  // entry that was added later.
  issue.set_land_fact("commit", "def");

  const std::vector<mt::ExtraFieldPair> expected = {
      {"note", "x"}, {"olvet:land:commit", "def"}, {"olvet:land:branch", "main"}};
  EXPECT_EQ(issue.extra_fields, expected);
  EXPECT_EQ(issue.land_fact("commit"), "def");
  EXPECT_EQ(issue.land_fact("branch"), "main");
  EXPECT_EQ(issue.land_fact("note"), std::nullopt);
}

// Reading and setting both stop at the first match. The second entry stays untouched, so setting a
// fact does not remove duplicates.
TEST(LandFacts, FirstOfDuplicateNamesWins) {
  mt::Issue issue = sample_issue();
  issue.extra_fields = {{"olvet:land:k", "1"}, {"olvet:land:k", "2"}};
  EXPECT_EQ(issue.land_fact("k"), "1");
  issue.set_land_fact("k", "3");
  const std::vector<mt::ExtraFieldPair> expected = {{"olvet:land:k", "3"}, {"olvet:land:k", "2"}};
  EXPECT_EQ(issue.extra_fields, expected);
}

// The rows also fix which error comes first when two apply: shelving checks the reason before the
// label, and superseding checks the replacement before the reason. The label must match in full
// and in case, so "Shelved" and "shelved-x" do not count. A no-break space counts as blank.
TEST(RetireIssue, Failures) {
  const std::string label_message =
      "shelve requires the 'shelved' label on ISS-07 — add it (olvet edit ISS-07 --labels shelved) or use decline to "
      "retire a non-shelved issue";
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::function<base::Status(mt::Issue&)> op;
    std::string message;
  } cases[] = {
      {"decline blank", {}, [](mt::Issue& i) { return i.decline(" \t\n"); },
       "declining an issue requires a non-empty reason"},
      {"shelve blank reason, no label", {}, [](mt::Issue& i) { return i.shelve("  "); },
       "shelving an issue requires a non-empty reason"},
      {"shelve without label", {"docs"}, [](mt::Issue& i) { return i.shelve("later"); }, label_message},
      {"shelve label case", {"Shelved"}, [](mt::Issue& i) { return i.shelve("later"); }, label_message},
      {"shelve label part", {"shelved-x"}, [](mt::Issue& i) { return i.shelve("later"); }, label_message},
      {"supersede both blank", {}, [](mt::Issue& i) { return i.supersede(" ", " "); },
       "superseding an issue requires a replacement issue id"},
      {"supersede blank reason", {}, [](mt::Issue& i) { return i.supersede("ISS-08", "\u00a0"); },
       "superseding an issue requires a non-empty reason"},
  };
  for (const auto& c : cases) {
    mt::Issue issue = sample_issue();
    issue.labels = c.labels;
    issue.status = mt::Status::Active;
    // Presetting a replacement lets the later comparison catch an operation that clears the field
    // before it has checked its input.
    issue.superseded_by = "ISS-01";
    const mt::Issue before = issue;
    auto result = c.op(issue);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
    EXPECT_EQ(issue, before) << c.name;
  }
}

// All three operations end in Declined and store trimmed text. Declining and shelving clear an
// earlier replacement, so an issue does not keep pointing to one that no longer applies, while
// superseding sets it.
TEST(RetireIssue, Successes) {
  mt::Issue superseded = sample_issue();
  superseded.superseded_by = "ISS-01";
  superseded.closed_at = "2025-01-01T00:00:00Z";

  mt::Issue declined = superseded;
  ASSERT_TRUE(declined.decline("  not needed \n").ok());
  EXPECT_EQ(declined.status, mt::Status::Declined);
  EXPECT_EQ(declined.retire_reason, "not needed");
  EXPECT_EQ(declined.superseded_by, std::nullopt);
  EXPECT_EQ(declined.closed_at, "2025-01-01T00:00:00Z");  // timestamps are left to the next sync

  mt::Issue shelved = superseded;
  shelved.labels = {"ui", "shelved"};
  ASSERT_TRUE(shelved.shelve(" later ").ok());
  EXPECT_EQ(shelved.status, mt::Status::Declined);
  EXPECT_EQ(shelved.retire_reason, "later");
  EXPECT_EQ(shelved.superseded_by, std::nullopt);

  // Starting from an issue that is already declined shows that it can be retired again, and that
  // the new reason takes the place of "not needed".
  mt::Issue replaced = declined;
  ASSERT_TRUE(replaced.supersede("  web:ISS-9 ", " merged ").ok());
  EXPECT_EQ(replaced.status, mt::Status::Declined);
  EXPECT_EQ(replaced.superseded_by, "web:ISS-9");
  EXPECT_EQ(replaced.retire_reason, "merged");

  mt::Issue unchecked = sample_issue();
  ASSERT_TRUE(unchecked.supersede("not an id", "x").ok());  // callers validate the replacement
  EXPECT_EQ(unchecked.superseded_by, "not an id");
}

// These members are written even when empty, as empty arrays, empty strings or null. Optional
// members outside this set, such as started_at, are left out and not written as null.
TEST(IssueJson, MinimalIssueHasFifteenMembers) {
  mt::Issue issue = sample_issue();
  Json j = issue;
  EXPECT_EQ(j.size(), 15u);
  EXPECT_EQ(base::json::dump_compact(j),
            R"({"closed_at":null,"decision_refs":[],"depends_on":[],"description":"","files":[],"id":"ISS-07",)"
            R"("labels":[],"links":[],"ownership_epoch":0,"recorded_at":null,"resolution":"","section":"",)"
            R"("source_file":"","status":"Active","title":"Fix the flag"})");
}

// Every optional member is filled here, which adds 13 names to the 15 of a minimal issue.
TEST(IssueJson, FullIssueListsEveryMemberInByteOrder) {
  mt::Issue issue = sample_issue();
  issue.status = mt::Status::Done;
  issue.files = {"src/a.rs"};
  issue.labels = {"ui"};
  issue.links = {"ISS-01"};
  issue.description = "d";
  issue.resolution = "r";
  issue.section = "Active";
  issue.depends_on = {"web:ISS-02"};
  issue.decomposed_from = "ISS-03";
  issue.decomposed_into = {"ISS-04"};
  issue.decision_refs = {"DEC-01"};
  issue.source_file = "issues-active.md";
  issue.recorded_at = "2025-06-08T23:10:00Z";
  issue.started_at = "2025-06-09T00:00:00Z";
  issue.closed_at = "2025-06-10T00:00:00Z";
  issue.extra_fields = {{"olvet:land:commit", "abc"}};
  issue.milestone = "MS-01";
  issue.owner_id = "alice";
  issue.ownership_epoch = 3;
  issue.ownership_history = {
      own::OwnershipAudit{own::OwnershipTransitionKind::Start, "alice", std::nullopt, "alice", 1, "t", std::nullopt}};
  issue.completed_by = "alice";
  issue.base_commit = "0123";
  issue.retire_reason = "why";
  issue.superseded_by = "ISS-05";
  issue.comments = {mt::Comment{"bob", "t2", "hi"}};
  issue.version_impact = mt::VersionImpactAssessment{mt::VersionImpact::Patch, {"flag --x"}};

  Json j = issue;
  std::vector<std::string> names;
  // Collecting the names while iterating makes the comparison cover their order as well as their
  // presence.
  for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
  const std::vector<std::string> expected = {
      "base_commit",  "closed_at",     "comments",          "completed_by", "decision_refs",  "decomposed_from",
      "decomposed_into", "depends_on", "description",       "extra_fields", "files",          "id",
      "labels",       "links",         "milestone",         "owner_id",     "ownership_epoch", "ownership_history",
      "recorded_at",  "resolution",    "retire_reason",     "section",      "source_file",    "started_at",
      "status",       "superseded_by", "title",             "version_impact"};
  EXPECT_EQ(names, expected);
  // Extra fields are written as arrays of name and value, not as an object, which keeps their
  // order and leaves room for duplicate names.
  EXPECT_EQ(base::json::dump_compact(j["extra_fields"]), R"([["olvet:land:commit","abc"]])");
  EXPECT_EQ(base::json::dump_compact(j["comments"]), R"([{"at":"t2","author":"bob","text":"hi"}])");
  EXPECT_EQ(base::json::dump_compact(j["version_impact"]), R"({"facts":["flag --x"],"impact":"patch"})");
  // An absent previous owner is written as null, while the last field of the audit entry, absent
  // too, does not appear.
  EXPECT_EQ(base::json::dump_compact(j["ownership_history"]),
            R"([{"actor_id":"alice","kind":"start","owner_id":"alice","ownership_epoch":1,"previous_owner_id":null,)"
            R"("recorded_at":"t"}])");
  EXPECT_EQ(j["ownership_epoch"], 3);
  EXPECT_EQ(j["status"], "Done");
}

TEST(IssueJson, StatsObject) {
  // The five values are given by position, with done before declined. As they all differ, a
  // swapped pair would show in the output.
  Json j = mt::Stats{1, 2, 3, 4, 10};
  EXPECT_EQ(base::json::dump_compact(j), R"({"active":1,"backlog":2,"declined":4,"done":3,"total":10})");
}

// Each round starts again from a copy of a, so only one field differs at a time. Even a default
// entry counts as a difference, because a list with one element is not an empty list.
TEST(IssueEquality, ComparesEveryField) {
  mt::Issue a = sample_issue();
  mt::Issue b = a;
  EXPECT_EQ(a, b);
  b.comments = {mt::Comment{"x", "t", "y"}};
  EXPECT_NE(a, b);
  b = a;
  b.ownership_history = {own::OwnershipAudit{}};
  EXPECT_NE(a, b);
  b = a;
  // A default assessment that is present differs from none at all.
  b.version_impact = mt::VersionImpactAssessment{};
  EXPECT_NE(a, b);
  b = a;
  b.labels = {"x", "y"};
  a.labels = {"y", "x"};
  EXPECT_NE(a, b);
}

// The impact word is trimmed and lowercased before it is matched. Facts are trimmed and blank ones
// dropped, but case, order and duplicates stay: " a ", "", "b" becomes "a", "b". An impact of none
// may carry facts but does not need them.
TEST(VersionImpact, BuildsCleanAssessments) {
  struct Case {
    const char* impact;
    std::vector<std::string> facts;
    mt::VersionImpact want;
    std::vector<std::string> want_facts;
  } cases[] = {
      {" Patch ", {"  renames the output flag  "}, mt::VersionImpact::Patch, {"renames the output flag"}},
      {"none", {}, mt::VersionImpact::None, {}},
      {"NONE", {" a ", "", "b"}, mt::VersionImpact::None, {"a", "b"}},
      {"minor", {"a", "a", "b"}, mt::VersionImpact::Minor, {"a", "a", "b"}},
      {"\u2003major\u00a0", {"Drops API X"}, mt::VersionImpact::Major, {"Drops API X"}},
  };
  for (const auto& c : cases) {
    auto got = mt::build_version_impact(c.impact, c.facts);
    ASSERT_TRUE(got.ok()) << c.impact << ": " << got.message();
    EXPECT_EQ(got->impact, c.want) << c.impact;
    EXPECT_EQ(got->facts, c.want_facts) << c.impact;
  }
}

// The need for a fact is judged after blank facts are dropped, so "MAJOR" with two blank facts
// fails. Messages show the trimmed word with only ASCII letters lowercased, hence "patchÉ".
// Shortened words such as "MAJ" are refused.
TEST(VersionImpact, RefusesBadInput) {
  struct Case {
    const char* impact;
    std::vector<std::string> facts;
    const char* message;
  } cases[] = {
      {"MAJOR", {"", "   "}, "a major version impact requires at least one hard fact justifying it"},
      {"patch", {}, "a patch version impact requires at least one hard fact justifying it"},
      {" huge ", {"x"}, "invalid version impact 'huge': expected one of none, patch, minor, major"},
      {"", {}, "invalid version impact '': expected one of none, patch, minor, major"},
      {"  ", {}, "invalid version impact '': expected one of none, patch, minor, major"},
      {"MAJ", {}, "invalid version impact 'maj': expected one of none, patch, minor, major"},
      {"PATCH\u00c9", {"x"}, "invalid version impact 'patch\u00c9': expected one of none, patch, minor, major"},
  };
  for (const auto& c : cases) {
    auto got = mt::build_version_impact(c.impact, c.facts);
    ASSERT_FALSE(got.ok()) << c.impact;
    EXPECT_EQ(got.message(), c.message);
  }
}

// Empty facts are left out of the JSON altogether, and those present keep their order: "b" stays
// before "a".
TEST(VersionImpact, JsonLeavesOutEmptyFacts) {
  EXPECT_EQ(base::json::dump_compact(Json(mt::VersionImpactAssessment{mt::VersionImpact::None, {}})),
            R"({"impact":"none"})");
  EXPECT_EQ(base::json::dump_compact(Json(mt::VersionImpactAssessment{mt::VersionImpact::Minor, {"b", "a"}})),
            R"({"facts":["b","a"],"impact":"minor"})");
}

// This is the exact counterpart to the lenient reading above: a capital letter or a leading blank
// is enough to give nothing.
TEST(VersionImpact, StoredWordsAreExact) {
  EXPECT_EQ(mt::version_impact_from_word("minor"), mt::VersionImpact::Minor);
  EXPECT_EQ(mt::version_impact_from_word("Patch"), std::nullopt);
  EXPECT_EQ(mt::version_impact_from_word(" none"), std::nullopt);
}

namespace {

// Reads the value under the key "v" of `text` as the given reader would.
base::Result<mt::VersionImpactAssessment> read_impact(const std::string& text, base::toml::record_codec::Reader reader) {
  namespace tv = base::toml::toml_value;
  // The parsed order has to suit the reader: record files use byte order, the other reader keeps
  // the order of the document.
  auto doc = tv::parse_document(text, reader == base::toml::record_codec::Reader::RecordFile
                                          ? tv::ParsedOrder::Bytes
                                          : tv::ParsedOrder::Document);
  if (!doc) return doc.error();
  // The result of the lookup is dereferenced at once, so the text passed in must have a top-level
  // key named v.
  return base::toml::record_codec::read_value<mt::VersionImpactAssessment>(*doc->find("v"), reader);
}

}  // namespace

// An assessment can be stored as a table with named fields or as an array with the fields by
// position, impact first. Facts that are missing from either form are read as an empty list.
TEST(VersionImpactAssessment, StoredForms) {
  using base::toml::record_codec::Reader;
  auto bare = read_impact("v = { impact = 'patch' }\n", Reader::RecordFile);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->impact, mt::VersionImpact::Patch);
  EXPECT_TRUE(bare->facts.empty());
  auto alone = read_impact("v = ['minor']\n", Reader::RecordFile);
  EXPECT_EQ(alone->impact, mt::VersionImpact::Minor);
  // Stored facts are taken as they are: " f " keeps its blanks, whereas building an assessment
  // from typed input would trim them.
  auto with = read_impact("v = ['minor', [' f ']]\n", Reader::WholeStore);
  EXPECT_EQ(with->facts, std::vector<std::string>{" f "});

  using base::toml::record_codec::round_trip_test::make_case;
  base::toml::record_codec::round_trip_test::run_all({
      make_case("impact none", mt::VersionImpactAssessment{}),
      make_case("impact with facts",
                mt::VersionImpactAssessment{mt::VersionImpact::Minor, {"adds --json flag", "new endpoint /x"}}),
  });
}

// Unlike an issue status, an unknown decision status is an error and has no default. The whole
// word must match after trimming and ASCII lowercasing, so "accept" and "superseded by DEC-03"
// both fail.
TEST(DecisionStatus, ParsesTypedWords) {
  struct Case {
    const char* text;
    std::optional<mt::DecisionStatus> status;
    const char* shown;  // the word in the error message
  } cases[] = {
      {"  Accepted\n", mt::DecisionStatus::Accepted, ""},
      {"PROPOSED", mt::DecisionStatus::Proposed, ""},
      {"Superseded", mt::DecisionStatus::Superseded, ""},
      {"", std::nullopt, ""},
      {" \t ", std::nullopt, ""},
      {"  Rejected ", std::nullopt, "rejected"},
      {"accept", std::nullopt, "accept"},
      {"superseded by DEC-03", std::nullopt, "superseded by dec-03"},
      {"\u00c4ccepted", std::nullopt, "\u00c4ccepted"},
  };
  for (const auto& c : cases) {
    auto got = mt::decision_status_from_str(c.text);
    if (c.status) {
      ASSERT_TRUE(got.ok()) << c.text;
      EXPECT_EQ(*got, *c.status);
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      // The message quotes the cleaned word and not the typed text, so "  Rejected " appears as
      // 'rejected' and a blank input as an empty pair of quotes.
      EXPECT_EQ(got.message(),
                std::string("Unknown decision status '") + c.shown + "'; expected: proposed, accepted, superseded");
    }
  }
}

// Each kind has a lowercase word for storing and a label for showing, and the labels differ in
// style: "ACCEPTED", "Closed", "PlainText". The word readers accept only the stored form, so a
// label such as "PlainText" cannot be read back.
TEST(DecisionStatus, WordsAndLabels) {
  EXPECT_EQ(mt::decision_status_word(mt::DecisionStatus::Superseded), "superseded");
  EXPECT_EQ(mt::decision_status_label(mt::DecisionStatus::Accepted), "ACCEPTED");
  EXPECT_EQ(mt::decision_status_from_word("proposed"), mt::DecisionStatus::Proposed);
  EXPECT_EQ(mt::decision_status_from_word("Proposed"), std::nullopt);
  EXPECT_EQ(mt::milestone_status_label(mt::MilestoneStatus::Closed), "Closed");
  EXPECT_EQ(mt::milestone_status_from_word("open"), mt::MilestoneStatus::Open);
  EXPECT_EQ(mt::version_source_kind_label(mt::VersionSourceKind::PlainText), "PlainText");
  EXPECT_EQ(mt::version_source_kind_from_word("plain_text"), mt::VersionSourceKind::PlainText);
  EXPECT_EQ(mt::version_source_kind_from_word("PlainText"), std::nullopt);
}

// Tags are compared as a list and not as a set, so the same two tags in another order make the
// decisions unequal.
TEST(DecisionEquality, TagOrderMatters) {
  mt::Decision a;
  a.id = "DEC-01";
  a.tags = {"api", "security"};
  mt::Decision b = a;
  EXPECT_EQ(a, b);
  b.tags = {"security", "api"};
  EXPECT_NE(a, b);
}
