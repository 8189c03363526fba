/*
 * Checks the audit record of an ownership change and the two functions that change the owner of an
 * issue. The record is tested for its words, its JSON, its equality and its way through the
 * writers and readers. Both functions work on the issue in place: a change that takes effect sets
 * the owner, raises the epoch by one and appends one audit, while a call that changes nothing
 * leaves all three alone. A transition can also be refused or fail with an error, and then the
 * issue must stay exactly as it was.
 */
#include "src/model/ownership.hpp"

#include "src/model/model_types.hpp"
#include "src/model/ownership_transition.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/toml/record_round_trip.hpp"
#include "base/src/unicode.hpp"

namespace own = olvet::model::ownership;
using base::json::Json;

TEST(Ownership, KindWordsRoundTripExactly) {
  const std::pair<own::OwnershipTransitionKind, const char*> kinds[] = {
      {own::OwnershipTransitionKind::Start, "start"},     {own::OwnershipTransitionKind::Stop, "stop"},
      {own::OwnershipTransitionKind::Handoff, "handoff"}, {own::OwnershipTransitionKind::Takeover, "takeover"},
      {own::OwnershipTransitionKind::Done, "done"},
  };
  // Each word is checked in both directions and as JSON, where a kind is the bare word and not a
  // number.
  for (const auto& [kind, word] : kinds) {
    EXPECT_EQ(own::ownership_transition_kind_word(kind), word);
    EXPECT_EQ(own::ownership_transition_kind_from_word(word), kind);
    EXPECT_EQ(Json(kind), word);
  }
  // Parsing neither trims nor folds case, so a near miss or an empty word gives no kind instead of
  // a default.
  for (const char* bad : {"Start", "START", " start", "hand-off", ""}) {
    EXPECT_EQ(own::ownership_transition_kind_from_word(bad), std::nullopt) << bad;
  }
}

TEST(Ownership, AuditJson) {
  // The values stand in the order kind, actor, previous owner, new owner, epoch, time, reason.
  // Absent owners are written as null, but an absent reason leaves its key out altogether.
  own::OwnershipAudit bare{own::OwnershipTransitionKind::Handoff, "bob", std::nullopt, std::nullopt, 7,
                           "2025-06-08T23:10:00Z", std::nullopt};
  EXPECT_EQ(base::json::dump_compact(Json(bare)),
            R"({"actor_id":"bob","kind":"handoff","owner_id":null,"ownership_epoch":7,"previous_owner_id":null,)"
            R"("recorded_at":"2025-06-08T23:10:00Z"})");

  // The epoch here is the largest unsigned 64-bit value; it must be written with all its digits,
  // not as a negative or rounded number.
  own::OwnershipAudit full{own::OwnershipTransitionKind::Takeover, "carol", "bob", "carol",
                           18446744073709551615ull, "t", "stale claim"};
  EXPECT_EQ(base::json::dump_compact(Json(full)),
            R"({"actor_id":"carol","kind":"takeover","owner_id":"carol","ownership_epoch":18446744073709551615,)"
            R"("previous_owner_id":"bob","reason":"stale claim","recorded_at":"t"})");
}

TEST(Ownership, EqualityComparesAllFields) {
  own::OwnershipAudit a{own::OwnershipTransitionKind::Start, "a", std::nullopt, "a", 1, "t", std::nullopt};
  own::OwnershipAudit b = a;
  EXPECT_EQ(a, b);
  b.reason = "";
  EXPECT_NE(a, b);  // an empty reason is not an absent one
  b = a;
  b.ownership_epoch = 2;
  EXPECT_NE(a, b);
  // Histories compare in order: the same two audits swapped are a different history.
  std::vector<own::OwnershipAudit> x{a, b}, y{b, a};
  EXPECT_NE(x, y);
}

TEST(Ownership, AuditRoundTripsThroughEveryWriterAndReader) {
  using base::toml::record_codec::round_trip_test::make_case;
  // The epoch is the largest signed 64-bit value, the top of the integer range TOML asks for. The
  // empty owner must come back as empty and not as absent, and the line break in the reason must
  // survive the text formats.
  const own::OwnershipAudit full{own::OwnershipTransitionKind::Handoff, "agent-7", "ann", "", 9223372036854775807ULL,
                                 "2026-03-01T10:00:00.123456789Z", "hand over\nfor review"};
  base::toml::record_codec::round_trip_test::run_all({
      make_case("audit, full", full),
      make_case("audit, minimal", own::OwnershipAudit{own::OwnershipTransitionKind::Start, "a", std::nullopt,
                                                      std::nullopt, 0, "", std::nullopt}),
  });
}

namespace {

// One issue goes through all steps, so each call starts from the state the one before it left.
TEST(AssignOwner, SetsClearsAndSkipsUnchangedOwners) {
  using olvet::model::ownership::assign_owner;
  using olvet::model::ownership::OwnershipTransitionKind;
  olvet::model::model_types::Issue issue;
  assign_owner(issue, std::string("  "), "ann", "t0");
  EXPECT_TRUE(issue.ownership_history.empty()) << "blank owner on an unowned issue";
  // The owner is trimmed to 'bob'. The actor is blank, so the new owner is recorded as the one who
  // acted.
  assign_owner(issue, std::string(" bob "), " ", "t1");
  EXPECT_EQ(issue.owner_id, "bob");
  EXPECT_EQ(issue.ownership_epoch, 1u);
  ASSERT_EQ(issue.ownership_history.size(), 1u);
  EXPECT_EQ(issue.ownership_history[0].kind, OwnershipTransitionKind::Handoff);
  EXPECT_EQ(issue.ownership_history[0].actor_id, "bob");
  EXPECT_EQ(issue.ownership_history[0].reason, "direct owner assignment");
  EXPECT_EQ(issue.ownership_history[0].recorded_at, "t1");
  // Assigning the present owner again adds no audit, even when a different actor asks.
  assign_owner(issue, std::string("bob"), "ann", "t2");
  EXPECT_EQ(issue.ownership_history.size(), 1u);
  // With neither an actor nor a new owner to name, the audit falls back to 'unattributed'.
  // Clearing the owner counts as a stop, and the audit keeps 'bob' as the previous owner.
  assign_owner(issue, std::nullopt, "", "t3");
  EXPECT_EQ(issue.owner_id, std::nullopt);
  EXPECT_EQ(issue.ownership_epoch, 2u);
  EXPECT_EQ(issue.ownership_history[1].kind, OwnershipTransitionKind::Stop);
  EXPECT_EQ(issue.ownership_history[1].actor_id, "unattributed");
  EXPECT_EQ(issue.ownership_history[1].previous_owner_id, "bob");
}

// Each row runs on a fresh issue at epoch 4. The result must match, and so must the whole issue
// afterwards, so a stray change to another field is noticed as well.
TEST(ApplyTransition, OutcomeTableForEveryKind) {
  using own::OwnershipTransitionKind;
  using R = own::OwnershipTransitionResult;
  using Opt = std::optional<std::string>;
  const auto K_start = OwnershipTransitionKind::Start;
  const auto K_stop = OwnershipTransitionKind::Stop;
  const auto K_handoff = OwnershipTransitionKind::Handoff;
  const auto K_takeover = OwnershipTransitionKind::Takeover;
  const auto K_done = OwnershipTransitionKind::Done;
  struct Case {
    OwnershipTransitionKind kind;
    Opt owner;  // before; the epoch before is always 4
    const char* actor;
    Opt target;
    Opt reason;
    // Expected: an error text, or the result; for Applied the owner after and completer.
    Opt error;
    // Not read in rows that expect an error, because the loop moves on before it gets here; those
    // rows just hold 0.
    int outcome;  // 0 applied, 1 unchanged, 2 refused
    Opt owner_after;
    Opt completed_by;
  };
  const Opt none;
  // Arguments are checked before ownership: a handoff with a blank target is an error even when
  // 'bob' owns the issue and 'ann' would be refused anyway. In the same way a takeover needs a
  // reason even if the actor is the owner already. Done works on an unowned issue, clears the
  // owner and records the actor as completer, but is refused when someone else owns the issue.
  const Case cases[] = {
      {K_start, none, " ann ", none, none, none, 0, "ann", none},
      {K_start, "ann", "ann", none, none, none, 1, "ann", none},
      {K_start, "bob", "ann", none, none, none, 2, "bob", none},
      {K_stop, none, "ann", none, none, none, 2, none, none},
      {K_stop, "ann", "ann", none, " tidy ", none, 0, none, none},
      {K_stop, "bob", "ann", none, none, none, 2, "bob", none},
      {K_stop, " ann", "ann", none, none, none, 2, " ann", none},  // the stored owner is not trimmed
      {K_stop, "Ann", "ann", none, none, none, 2, "Ann", none},
      {K_handoff, none, "ann", "cid", none, none, 2, none, none},
      {K_handoff, "bob", "ann", "cid", none, none, 2, "bob", none},
      {K_handoff, "ann", "ann", " ann ", none, none, 1, "ann", none},
      {K_handoff, "ann", "ann", " cid ", none, none, 0, "cid", none},
      {K_handoff, "bob", "ann", "   ", none, "handoff requires a target person id", 0, none, none},
      {K_handoff, "ann", "ann", none, none, "handoff requires a target person id", 0, none, none},
      {K_takeover, none, "ann", none, "stale", none, 0, "ann", none},
      {K_takeover, "bob", "ann", none, "stale", none, 0, "ann", none},
      {K_takeover, "ann", "ann", none, "stale", none, 1, "ann", none},
      {K_takeover, "ann", "ann", none, "  ", "takeover requires a non-empty reason recorded in the audit", 0, none,
       none},
      {K_takeover, "bob", "ann", none, none, "takeover requires a non-empty reason recorded in the audit", 0, none,
       none},
      {K_done, none, "ann", none, none, none, 0, none, "ann"},
      {K_done, "ann", " ann", none, none, none, 0, none, "ann"},
      {K_done, "bob", "ann", none, none, none, 2, "bob", none},
      {K_start, none, "  ", none, none, "ownership transition requires a non-empty actor person id", 0, none, none},
      {K_done, "bob", "", none, none, "ownership transition requires a non-empty actor person id", 0, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(own::ownership_transition_kind_word(c.kind)) + " by '" + c.actor + "' of " +
                 c.owner.value_or("<unowned>"));
    olvet::model::model_types::Issue issue;
    issue.owner_id = c.owner;
    issue.ownership_epoch = 4;
    // One earlier audit is in place, so the test sees that a new one is appended behind it and
    // does not replace it.
    issue.ownership_history = {{K_start, "x", none, c.owner, 4, "t0", none}};
    const auto before = issue;
    // The time has blanks around it on purpose: unlike actor, target and reason, it must be stored
    // untouched.
    auto got = own::apply_transition(issue, c.kind, c.actor, c.target, c.reason, " 2026-02-02T00:00:00Z ");
    if (c.error) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.message(), *c.error);
      EXPECT_EQ(issue, before);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.message();
    if (c.outcome == 1) {
      EXPECT_EQ(*got, R{R::Unchanged{}});
      EXPECT_EQ(issue, before);
    } else if (c.outcome == 2) {
      // A refusal reports the present owner and the unchanged epoch 4, so the caller can tell who
      // holds the issue.
      EXPECT_EQ(*got, (R{R::Refused{c.owner, 4}}));
      EXPECT_EQ(issue, before);
    } else {
      const std::string actor = base::unicode::trim(c.actor);
      // The expected reason is trimmed, as ' tidy ' becomes 'tidy', and a blank one counts as
      // absent.
      const Opt reason = c.reason && !base::unicode::is_blank(*c.reason) ? Opt(base::unicode::trim(*c.reason)) : none;
      const own::OwnershipAudit audit{c.kind, actor, c.owner, c.owner_after, 5, " 2026-02-02T00:00:00Z ", reason};
      EXPECT_EQ(*got, (R{R::Applied{audit, c.owner_after, c.completed_by, 5}}));
      // Starting from the copy taken before the call means that these four fields are the ones
      // allowed to differ.
      auto want = before;
      want.owner_id = c.owner_after;
      want.ownership_epoch = 5;
      want.completed_by = c.completed_by;
      want.ownership_history.push_back(audit);
      EXPECT_EQ(issue, want);
    }
  }
}


}  // namespace
