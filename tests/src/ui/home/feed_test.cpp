/*
 * Fixes the rules by which issues, decisions, plans and version history merge into one activity
 * feed, newest first. Small builders make the inputs, one wrapper calls the feed builder, and
 * another helper flattens events to short strings so that order and wording are compared in one
 * step. The feed builder takes no current time and reads the clock itself, so tests of ages build
 * their times relative to now, while tests of order use fixed dates. Where two events share an
 * instant, the order in which they were made decides.
 */
#include "src/ui/home/feed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/src/datetime.hpp"
#include "src/model/gates.hpp"
#include "src/model/model_time.hpp"
#include "src/model/verification_signal.hpp"

namespace {

namespace feed = olvet::ui::home::feed;
namespace mt = olvet::model::model_types;
namespace vs = olvet::model::verification_signal;
using feed::V3FactTone;
using feed::V3FeedEvent;
using feed::V3FeedKind;
using feed::V3LandFact;

// A time `seconds` before the call, far from any age boundary when the test picks it so.
std::string ago(std::int64_t seconds) {
  // The clock is read here and again later inside the feed builder, so the age seen there can be
  // slightly larger than `seconds`. Values just below a unit boundary would make a test fail now
  // and then; 90 minutes leaves half an hour of room before "1h" changes.
  const auto now = base::datetime::now_utc();
  return olvet::model::model_time::recorded_at_from(now.unix_seconds - seconds, 0);
}

mt::Issue issue(std::string id, std::optional<std::string> recorded_at, mt::Status status = mt::Status::Backlog) {
  mt::Issue i;
  i.id = std::move(id);
  // Reads `i.id`, not the parameter, because the parameter has already been moved from by this
  // point.
  i.title = "Title of " + i.id;
  i.status = status;
  i.recorded_at = std::move(recorded_at);
  return i;
}

// Leaves the recording time empty so that the issue adds no File event, and a test that wants just
// the landing gets one event.
mt::Issue landed(std::string id, std::string closed_at) {
  mt::Issue i = issue(std::move(id), std::nullopt, mt::Status::Done);
  i.closed_at = std::move(closed_at);
  return i;
}

std::vector<V3FeedEvent> events_of(const std::vector<mt::Issue>& issues, const std::vector<mt::Decision>& decisions = {},
                                   const std::vector<feed::FeedPlanInput>& plans = {},
                                   const std::vector<mt::VersionHistoryEntry>& history = {}) {
  // Passes no limit, so the declared default applies; the limit test calls the builder directly
  // for that reason.
  return feed::build_feed_events(issues, decisions, plans, history);
}

std::vector<std::string> summary(const std::vector<V3FeedEvent>& events) {
  // Indexed by the numeric value of the event kind, so the names must stand in the order in which
  // the enum declares its kinds. A kind added at the end of the enum needs a name here too, or the
  // lookup reads past the array.
  static const char* kinds[] = {"land", "decision", "file", "start", "plan", "release", "split"};
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " + e.id + " | " + e.detail);
  return out;
}

using Strings = std::vector<std::string>;

TEST(FeedTimeTexts, AgeAndDurationBoundaries) {
  const std::string base = "2024-05-01T12:00:00Z";
  // The earlier time is the first argument and the later one the second. Both labels cut the
  // difference to whole seconds and show just the largest unit that fits, so 90 seconds read "1m"
  // and one second short of a day reads "23h". They part ways once the second time lies a full
  // second or more before the first: the age says "now", the duration is absent.
  struct Case {
    std::string later;
    std::string age;
    std::optional<std::string> duration;
  } cases[] = {
      {"2024-05-01T12:00:00Z", "now", "0s"},
      {"2024-05-01T12:00:59Z", "now", "59s"},
      {"2024-05-01T12:00:59.999Z", "now", "59s"},  // truncated, not rounded
      {"2024-05-01T12:01:00Z", "1m", "1m"},
      {"2024-05-01T12:01:30Z", "1m", "1m"},
      {"2024-05-01T12:59:59Z", "59m", "59m"},
      {"2024-05-01T13:00:00Z", "1h", "1h"},
      {"2024-05-02T11:59:59Z", "23h", "23h"},
      {"2024-05-02T12:00:00Z", "1d", "1d"},
      {"2024-05-02T08:00:00-04:00", "1d", "1d"},  // instants, whatever the offset
      {"2024-05-01T11:59:59Z", "now", std::nullopt},  // in the future: now, and no duration
      {"2024-05-01T11:59:59.5Z", "now", "0s"},  // half a second early truncates to 0
      {" \u00a02024-05-01T12:01:00Z\t", "1m", "1m"},  // Unicode white space trimmed
      {"yesterday", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feed::relative_when(base, c.later), c.age) << c.later;
    EXPECT_EQ(feed::duration_label(base, c.later), c.duration) << c.later;
  }
  // An unreadable first time acts like an unreadable second one: an empty age and no duration, not
  // an error.
  EXPECT_EQ(feed::relative_when("not a time", base), "");
  EXPECT_EQ(feed::duration_label("not a time", base), std::nullopt);
}

TEST(FeedIssueIndex, LaterIssueWithTheSameIdWins) {
  // The index holds pointers to the elements of this vector, not copies, so the vector must
  // outlive the index and must not grow while it is in use. Ids are compared by exact case.
  std::vector<mt::Issue> issues = {issue("A", "1"), issue("B", "2"), issue("A", "3")};
  const auto index = feed::issues_by_id(issues);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at("A"), &issues[2]);
  EXPECT_EQ(index.at("B"), &issues[1]);
  EXPECT_EQ(index.count("a"), 0u);
}

TEST(FeedEvents, EmptyInputsAndLimit) {
  EXPECT_TRUE(events_of({}).empty());
  const std::vector<mt::Issue> issues = {issue("A", "2024-01-01T00:00:00Z"), issue("B", "2024-03-01T00:00:00Z"),
                                         issue("C", "2024-02-01T00:00:00Z")};
  // A limit of 0 means no events, not "no limit". With a limit of 2 the January issue drops out
  // although it comes first in the input, because the cut is made after sorting.
  EXPECT_TRUE(feed::build_feed_events(issues, {}, {}, {}, 0).empty());
  EXPECT_EQ(summary(feed::build_feed_events(issues, {}, {}, {}, 2)), (Strings{"file B | filed", "file C | filed"}));
}

TEST(FeedEvents, FileSplitStartAndLandPerIssue) {
  auto labelled = issue("L", "2024-01-09T00:00:00Z");
  labelled.labels = {"api", "ui"};
  auto parent = issue("P", "2024-01-01T00:00:00Z");
  parent.decomposed_into = {"P-1", "P-2", "GONE"};
  // A child whose parent is in the list gives no File event, since the parent's split already
  // tells of it. P-1 is active but has no start time, so it gives no event of its own; P-2 is done
  // and lands at its recording time.
  auto child1 = issue("P-1", "2024-01-03T00:00:00Z", mt::Status::Active);
  child1.decomposed_from = "P";
  auto child2 = issue("P-2", "2024-01-02T00:00:00Z", mt::Status::Done);
  child2.decomposed_from = "P";
  // Its parent is not in the list, so no split could stand for it and it is filed like an ordinary
  // issue.
  auto orphan = issue("O", "2024-01-04T00:00:00Z");
  orphan.decomposed_from = "NOT-HERE";
  // Neither the issue nor its one listed child offers a time, so no split event comes out.
  auto undated_split = issue("U", std::nullopt);
  undated_split.decomposed_into = {"GONE"};
  // The child is unknown, so the split falls back to the issue's own recording time. That puts it
  // at the same instant as the File event.
  auto self_dated = issue("S", "2024-01-05T00:00:00Z");
  self_dated.decomposed_into = {"ONE"};
  auto blank = issue("BLANK", "  ");

  const auto events = events_of({labelled, parent, child1, child2, orphan, undated_split, self_dated, blank});
  EXPECT_EQ(summary(events), (Strings{
                                 "file L | api · ui",
                                 "file S | filed",  // equal key: file before split
                                 "split S | into 1 child",
                                 "file O | filed",
                                 "split P | into 3 children",  // the latest dated child's time
                                 "land P-2 | done",
                                 "file P | filed",
                             }));
  // Index 4 is the split of P: its latest dated child is from 3 January, which places it below O
  // (4 January) and above the landing of P-2 (2 January).
  const auto& split = events[4];
  EXPECT_EQ(split.title, "Title of P");
  // Children keep the order in which the parent names them, not their dates. One that is not in
  // the list is still shown, with "backlog" as its status.
  EXPECT_EQ(split.children, (std::vector<feed::V3LineageChild>{{"P-1", "active"}, {"P-2", "done"}, {"GONE", "backlog"}}));
  for (const auto& e : events) {
    if (e.kind != V3FeedKind::Split) {
      EXPECT_TRUE(e.children.empty());
    }
    EXPECT_FALSE(e.cleared);
    EXPECT_TRUE(e.facts.empty());
  }
}

TEST(FeedEvents, StartAndLandingTimes) {
  struct Case {
    const char* name;
    mt::Issue issue;
    Strings expected;
    std::string when;
  };
  // The recording time is left empty, so what comes out stems from the start time alone. The cases
  // that need a recording set it afterwards.
  auto active = [](std::optional<std::string> owner, std::string started, mt::Status status = mt::Status::Active) {
    auto i = issue("X", std::nullopt, status);
    i.owner_id = std::move(owner);
    i.started_at = std::move(started);
    return i;
  };
  // A close time that is present but blank differs from one that is absent. Blank stops the
  // landing altogether, and the start shows instead; absent lets the landing take the recording
  // time, as the next case does.
  auto done_blank_close = active(std::nullopt, ago(7200), mt::Status::Done);
  done_blank_close.closed_at = " ";
  done_blank_close.recorded_at = ago(9000);
  auto done_no_close = issue("X", ago(3 * 86400 + 100), mt::Status::Done);
  auto declined = active("dev1", ago(600), mt::Status::Declined);
  // The detail is the owner, or "started" when the owner is blank or absent. The running time is
  // added for an active issue whose start is not in the future: 90 minutes are cut to "running
  // 1h".
  Case cases[] = {
      {"active, 90 minutes", active("dev1", ago(90 * 60)), {"start X | dev1 · running 1h"}, "1h"},
      {"backlog keeps the actor alone", active("dev1", ago(90 * 60), mt::Status::Backlog), {"start X | dev1"}, "1h"},
      {"blank owner", active(" ", ago(90 * 60), mt::Status::Backlog), {"start X | started"}, "1h"},
      {"started in the future", active("dev1", ago(-3600)), {"start X | dev1"}, "now"},
      {"done with a blank close time: no land, no fallback", done_blank_close, {"start X | started"}, "2h"},
      {"done without close time lands at its recording", done_no_close, {"land X | done"}, "3d"},
      {"declined is no landing", declined, {"start X | dev1"}, "10m"},
  };
  for (const Case& c : cases) {
    const auto events = events_of({c.issue});
    // The recording of the blank-close case files it too.
    Strings got = summary(events);
    // File events are dropped before comparing because some cases have a recording time and would
    // otherwise need one more expected row.
    std::erase_if(got, [](const std::string& s) { return s.rfind("file ", 0) == 0; });
    EXPECT_EQ(got, c.expected) << c.name;
    for (const auto& e : events) {
      if (e.kind != V3FeedKind::File) {
        EXPECT_EQ(e.when, c.when) << c.name;
      }
    }
  }
}

// Writes the results with the model's own serializer, so the stored text has the form that the
// feed has to read back.
std::string results_json(std::vector<bool> passed) {
  std::vector<olvet::model::gates::VerificationResult> results;
  for (bool p : passed) results.push_back({"check", p, {}, "evidence"});
  return olvet::model::gates::verification_json(results);
}

TEST(FeedEvents, LandFactsInTheirFixedOrder) {
  // The finding counts are left at their defaults, which is why the expected text shows 0 for all
  // five families.
  vs::KestruneVerification cleared{vs::KestruneVerification::Recorded{"kestrune.verification.v1", vs::KestruneStamp::Cleared, {}}};
  vs::KestruneVerification::Recorded with_findings{"kestrune.verification.v1", vs::KestruneStamp::Findings, {}};
  with_findings.families.blast_radius.finding_count = 2;
  const vs::KestruneVerification findings{with_findings};

  // The expected facts follow a fixed order of duration, checks, files, scope, tests, kestrune and
  // version impact, whatever the order of the stored fields; "every fact" stores them shuffled to
  // show it. Blank counts, a passing scope and unreadable check results leave their fact out.
  // Kestrune differs: malformed or missing evidence still gives a neutral fact, and just an absent
  // field gives none. The cleared flag is set by the cleared stamp alone.
  struct Case {
    const char* name;
    std::vector<mt::ExtraFieldPair> extra;
    std::optional<mt::VersionImpact> impact;
    std::vector<V3LandFact> facts;
    bool cleared = false;
  } cases[] = {
      {"nothing recorded", {}, std::nullopt, {}},
      {"every fact",
       {{"olvet:land:tests", " 12 "},
        {"olvet:land:kestrune_verification", cleared.recorded_json()},
        {"olvet:land:scope", "Warn"},
        {"olvet:land:files", "1"},
        {"olvet:verification_results", results_json({true, false, true})}},
       mt::VersionImpact::Minor,
       {{"took 2h", V3FactTone::Neutral},
        {"1 of 3 checks failed", V3FactTone::Bad},
        {"1 file", V3FactTone::Neutral},
        {"scope warn", V3FactTone::Neutral},
        {"12 tests", V3FactTone::Neutral},
        {"kestrune cleared: newly_dead=0 blast_radius=0 contract_drift=0 surface_delta=0 policy_ratchet=0 (advisory)",
         V3FactTone::Ok},
        {"minor version", V3FactTone::Neutral}},
       true},
      {"one passed check, scope PASS, blank counts",
       {{"olvet:verification_results", " " + results_json({true}) + "\n"},
        {"olvet:land:scope", "PASS"},
        {"olvet:land:files", "  "},
        {"olvet:land:tests", "1"}},
       mt::VersionImpact::None,
       {{"took 2h", V3FactTone::Neutral},
        {"1 check passed", V3FactTone::Ok},
        {"1 test", V3FactTone::Neutral},
        {"no version impact", V3FactTone::Neutral}}},
      {"scope BLOCK, unreadable results, findings",
       {{"olvet:land:scope", "BLOCK"},
        {"olvet:verification_results", "[{"},
        {"olvet:land:kestrune_verification", findings.recorded_json()},
        {"olvet:land:files", "14"}},
       std::nullopt,
       {{"took 2h", V3FactTone::Neutral},
        {"14 files", V3FactTone::Neutral},
        {"scope block", V3FactTone::Bad},
        {"kestrune findings: newly_dead=0 blast_radius=2 contract_drift=0 surface_delta=0 policy_ratchet=0 (advisory)",
         V3FactTone::Neutral}}},
      {"kestrune malformed",
       {{"olvet:land:kestrune_verification", "{not json"}},
       std::nullopt,
       {{"took 2h", V3FactTone::Neutral},
        {"kestrune malformed: recorded completion evidence is malformed (advisory evidence gap)", V3FactTone::Neutral}}},
      {"kestrune missing",
       {{"olvet:land:kestrune_verification", vs::KestruneVerification{}.recorded_json()}},
       std::nullopt,
       {{"took 2h", V3FactTone::Neutral}, {"kestrune missing: advisory evidence gap", V3FactTone::Neutral}}},
  };
  for (const Case& c : cases) {
    auto i = landed("X", "2024-05-01T14:30:00Z");
    // The case with nothing recorded must also lack a start time, or it would gain a duration
    // fact. In the others 12:00 to 14:30 is two and a half hours, cut to "took 2h".
    if (c.extra.size() > 0 || c.impact) i.started_at = "2024-05-01T12:00:00Z";
    i.extra_fields = c.extra;
    if (c.impact) i.version_impact = mt::VersionImpactAssessment{*c.impact, {"fact"}};
    const auto events = events_of({i});
    // Exactly one event, even where a start time is set: an issue that lands does not show its
    // start as well.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].kind, V3FeedKind::Land);
    EXPECT_EQ(events[0].facts, c.facts) << c.name;
    EXPECT_EQ(events[0].cleared, c.cleared) << c.name;
  }
}

mt::Decision decision(std::string id, std::string recorded_at, mt::DecisionStatus status = mt::DecisionStatus::Proposed,
                      std::vector<std::string> tags = {}, std::string title = "") {
  mt::Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.status = status;
  d.tags = std::move(tags);
  d.recorded_at = std::move(recorded_at);
  return d;
}

TEST(FeedEvents, PlanTimesFromTheirIds) {
  // The number after the last dash is read as milliseconds since 1970 and cut to whole seconds:
  // 1700000000999 becomes 1700000000, which is 22:13:20 on 14 November 2023. A leading plus is
  // accepted; blanks, an exponent, an empty number or a year past 9999 make the time unreadable,
  // and the plan then gives no event.
  struct Case {
    std::string id;
    std::optional<std::string> key;
  } cases[] = {
      {"plan-rollout-1700000000000", "2023-11-14T22:13:20Z"},
      {"plan-rollout-1700000000999", "2023-11-14T22:13:20Z"},  // milliseconds truncated
      {"plan-x-+1700000000000", "2023-11-14T22:13:20Z"},
      {"1700000000000", "2023-11-14T22:13:20Z"},  // no dash: the whole id
      {"plan-x-0", "1970-01-01T00:00:00Z"},
      {"plan-x-", std::nullopt},
      {"plan-x-+", std::nullopt},
      {"plan-x-17e5", std::nullopt},
      {"plan-x- 170", std::nullopt},
      {"plan-x--170", "1970-01-01T00:00:00Z"},  // the part after the last dash
      {"plan-x-99999999999999999999", std::nullopt},  // beyond 64 bits
      {"plan-x-253402300800000", std::nullopt},       // year 10000
      {"plan-x-253402300799000", "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    const auto events = events_of({}, {}, {{c.id, "Rollout", 1}});
    if (!c.key) {
      EXPECT_TRUE(events.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.id;
    EXPECT_EQ(events[0].kind, V3FeedKind::Plan);
    // The event's id is the plan's name. The plan's own id serves just as the source of the time.
    EXPECT_EQ(events[0].id, "Rollout");
    EXPECT_EQ(events[0].title, "1 item");
    EXPECT_EQ(events[0].detail, "plan filed");
    // The time orders the plan between decisions: below one half a second later, above
    // one at the same instant (plans are made first).
    const std::string later = c.key->substr(0, c.key->size() - 1) + ".5Z";
    const auto around = events_of({}, {decision("DEC-1", later), decision("DEC-2", *c.key)}, {{c.id, "Rollout", 4}});
    EXPECT_EQ(summary(around), (Strings{"decision DEC-1 | proposed", "plan Rollout | plan filed", "decision DEC-2 | proposed"}))
        << c.id;
    EXPECT_EQ(around[1].title, "4 items");
  }
}

TEST(FeedEvents, DecisionsWithStatusAndTags) {
  // The status comes first, then the tags in stored order. DEC-3 has a blank time and so gives no
  // event.
  const auto events = events_of({}, {decision("DEC-1", "2024-01-02T00:00:00Z", mt::DecisionStatus::Accepted, {"api", "storage"}, "Store"),
                                     decision("DEC-2", "2024-01-01T00:00:00Z", mt::DecisionStatus::Superseded),
                                     decision("DEC-3", " ")});
  EXPECT_EQ(summary(events), (Strings{"decision DEC-1 | accepted · api · storage", "decision DEC-2 | superseded"}));
  EXPECT_EQ(events[0].title, "Store");
}

TEST(FeedEvents, ReleasesCountLandingsBetweenThem) {
  // Entries out of order: sorted by their stored texts.
  const std::vector<mt::VersionHistoryEntry> history = {
      {"0.3.0", "issue", "", "Third", "2024-03-01T00:00:00Z"},
      {"0.1.0", "issue", "ISS-3", "First", " 2024-01-01T00:00:00Z"},
      {"0.2.0", "issue", "ISS-12", "Second", "2024-02-01T00:00:00Z"},
      {"0.2.5", "issue", "ISS-20", "Broken", "2024-02-15 noon"},
  };
  const std::vector<mt::Issue> issues = {
      landed("at-start", "2024-01-01T01:00:00+01:00"),  // the earlier instant: counted
      landed("between", "2024-01-15T00:00:00Z"),
      landed("at-end", "2024-02-01T00:00:00Z"),          // the later instant: not counted
      landed("unreadable", "soon"),
  };
  auto events = events_of(issues, {}, {}, history);
  std::erase_if(events, [](const V3FeedEvent& e) { return e.kind != V3FeedKind::Release; });
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].title, "v0.3.0 · triggered by Third");  // after an unreadable entry
  // With no trigger id stored, the title names the entry's summary text as the trigger while the
  // event's id stays empty.
  EXPECT_EQ(events[0].id, "");
  EXPECT_EQ(events[0].detail, "Third");
  // The span runs from the previous release, included, up to this one, excluded. The landings at 1
  // January 00:00Z and 15 January count, which makes 2; the one at the very instant of 0.2.0 does
  // not.
  EXPECT_EQ(events[1].title, "v0.2.0 · 2 landings since v0.1.0 · triggered by ISS-12");
  EXPECT_EQ(events[1].id, "ISS-12");
  EXPECT_EQ(events[2].title, "v0.1.0 · triggered by ISS-3");

  const auto one = events_of({landed("x", "2024-01-10T00:00:00Z")}, {}, {},
                             {{"1", "", "A", "", "2024-01-01T00:00:00Z"}, {"2", "", "B", "", "2024-02-01T00:00:00Z"}});
  // Index 0 is the February release, since the landing and the first release are older. One
  // landing takes the singular wording.
  EXPECT_EQ(one[0].title, "v2 · 1 landing since v1 · triggered by B");
}

// Newest first by instant, whatever the precision or offset of each time: a plan's time has
// whole seconds, a record's a fraction, and compared as texts a plan filed at 09:00:00 came
// before an issue landed half a second later (so the feed's first row was an older plan).
TEST(FeedEvents, OrderIsByInstant) {
  // The plan's number ends in 900 milliseconds, which are cut off, so it ties with "whole" and
  // "same" at 09:00:00 and follows them because issue events are made before plan events.
  // 10:00+05:00 is 05:00Z and so sorts below them. Issues with unreadable times stay in the feed,
  // after all the readable ones.
  const auto events =
      events_of({issue("frac", "2024-05-01T09:00:00.5Z"), issue("whole", "2024-05-01T09:00:00Z"),
                 issue("space", " 2099-01-01T00:00:00Z"), issue("zone", "2024-05-01T10:00:00+05:00"),
                 issue("unreadable-b", "b"), issue("same", "2024-05-01T09:00:00.000Z"), issue("unreadable-a", "a"),
                 landed("landed", "2024-05-01T09:00:00.25Z")},
                {}, {{"plan-rollout-1714554000900", "Rollout", 2}});
  EXPECT_EQ(summary(events), (Strings{"file space | filed", "file frac | filed", "land landed | done",
                                      "file whole | filed", "file same | filed", "plan Rollout | plan filed",
                                      "file zone | filed", "file unreadable-b | filed", "file unreadable-a | filed"}));
}

TEST(FeedEvents, WhenIsTheAgeAtTheCall) {
  auto i = issue("X", ago(2 * 86400 + 500));
  EXPECT_EQ(events_of({i})[0].when, "2d");
  i.recorded_at = "2024-13-01";  // present and non-blank but unreadable: the event stays
  EXPECT_EQ(events_of({i})[0].when, "");
}

}  // namespace
