#include "src/model/ownership.hpp"

#include "src/model/model_types.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/toml/record_round_trip.hpp"

namespace own = olvet::model::ownership;
using base::json::Json;

TEST(Ownership, KindWordsRoundTripExactly) {
  const std::pair<own::OwnershipTransitionKind, const char*> kinds[] = {
      {own::OwnershipTransitionKind::Start, "start"},     {own::OwnershipTransitionKind::Stop, "stop"},
      {own::OwnershipTransitionKind::Handoff, "handoff"}, {own::OwnershipTransitionKind::Takeover, "takeover"},
      {own::OwnershipTransitionKind::Done, "done"},
  };
  for (const auto& [kind, word] : kinds) {
    EXPECT_EQ(own::ownership_transition_kind_word(kind), word);
    EXPECT_EQ(own::ownership_transition_kind_from_word(word), kind);
    EXPECT_EQ(Json(kind), word);
  }
  for (const char* bad : {"Start", "START", " start", "hand-off", ""}) {
    EXPECT_EQ(own::ownership_transition_kind_from_word(bad), std::nullopt) << bad;
  }
}

TEST(Ownership, AuditJson) {
  own::OwnershipAudit bare{own::OwnershipTransitionKind::Handoff, "bob", std::nullopt, std::nullopt, 7,
                           "2025-06-08T23:10:00Z", std::nullopt};
  EXPECT_EQ(base::json::dump_compact(Json(bare)),
            R"({"actor_id":"bob","kind":"handoff","owner_id":null,"ownership_epoch":7,"previous_owner_id":null,)"
            R"("recorded_at":"2025-06-08T23:10:00Z"})");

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
  std::vector<own::OwnershipAudit> x{a, b}, y{b, a};
  EXPECT_NE(x, y);
}

TEST(Ownership, AuditRoundTripsThroughEveryWriterAndReader) {
  using base::toml::record_codec::round_trip_test::make_case;
  const own::OwnershipAudit full{own::OwnershipTransitionKind::Handoff, "agent-7", "ann", "", 9223372036854775807ULL,
                                 "2026-03-01T10:00:00.123456789Z", "hand over\nfor review"};
  base::toml::record_codec::round_trip_test::run_all({
      make_case("audit, full", full),
      make_case("audit, minimal", own::OwnershipAudit{own::OwnershipTransitionKind::Start, "a", std::nullopt,
                                                      std::nullopt, 0, "", std::nullopt}),
  });
}

namespace {

TEST(AssignOwner, SetsClearsAndSkipsUnchangedOwners) {
  using olvet::model::ownership::assign_owner;
  using olvet::model::ownership::OwnershipTransitionKind;
  olvet::model::model_types::Issue issue;
  assign_owner(issue, std::string("  "), "ann", "t0");
  EXPECT_TRUE(issue.ownership_history.empty()) << "blank owner on an unowned issue";
  assign_owner(issue, std::string(" bob "), " ", "t1");
  EXPECT_EQ(issue.owner_id, "bob");
  EXPECT_EQ(issue.ownership_epoch, 1u);
  ASSERT_EQ(issue.ownership_history.size(), 1u);
  EXPECT_EQ(issue.ownership_history[0].kind, OwnershipTransitionKind::Handoff);
  EXPECT_EQ(issue.ownership_history[0].actor_id, "bob");
  EXPECT_EQ(issue.ownership_history[0].reason, "direct owner assignment");
  EXPECT_EQ(issue.ownership_history[0].recorded_at, "t1");
  assign_owner(issue, std::string("bob"), "ann", "t2");
  EXPECT_EQ(issue.ownership_history.size(), 1u);
  assign_owner(issue, std::nullopt, "", "t3");
  EXPECT_EQ(issue.owner_id, std::nullopt);
  EXPECT_EQ(issue.ownership_epoch, 2u);
  EXPECT_EQ(issue.ownership_history[1].kind, OwnershipTransitionKind::Stop);
  EXPECT_EQ(issue.ownership_history[1].actor_id, "unattributed");
  EXPECT_EQ(issue.ownership_history[1].previous_owner_id, "bob");
}

}  // namespace
