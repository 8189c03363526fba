// Origin loses its store ref: the clones that hold the store publish it again, a fresh
// clone is not sent to start a second one, and two stores started apart anyway are
// joined with the records of both. Each scenario ends with what origin holds and what a
// fresh clone lists.
#include <string>

#include "tests/cli/team_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

class CliStoreSplitLongTest : public CliTeamTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    ASSERT_EQ(olvet({"people", "add", "bee", "Bee Example"}).status, 0);
  }

  void lose_origins_store() { git(origin, {"update-ref", "-d", "refs/olvet/store"}); }

  // `new` in a member's clone, into plan `plan` (`new:"Q"` makes it).
  RunResult file_as(const Member& m, const std::string& title, const std::string& plan) {
    return as(m, {"new", title, "--description-file", contract_file().string(), "--plan", plan, "--labels", "mid",
                  "--decisions", "none", "--depends-on", "none"});
  }

  // No message a person gets shows git's own refusal.
  static void expect_no_raw_git(const RunResult& r) {
    EXPECT_FALSE(contains(r.out + r.err, "fatal:")) << r.out << r.err;
    EXPECT_FALSE(contains(r.out + r.err, "refusing to merge unrelated histories")) << r.out << r.err;
  }
};

TEST_F(CliStoreSplitLongTest, AClonePublishesItsStoreAgainAndAFreshCloneIsNotSentToStartASecond) {
  Member b = member("b", "bee");
  Member c = member("c");
  ASSERT_EQ(as(c, {"list"}).status, 0);
  lose_origins_store();

  // B holds the store: it is told origin lost it, not that all is synced.
  const RunResult status = as(b, {"status"});
  EXPECT_TRUE(contains(status.out, "publish store: origin has no store ref")) << status.out;
  EXPECT_FALSE(contains(status.out, "copied to origin")) << status.out;
  const RunResult doctor = as(b, {"doctor"});
  EXPECT_EQ(doctor.status, 1) << doctor.out;
  EXPECT_TRUE(contains(doctor.out, "unpublished: origin has no refs/olvet/store")) << doctor.out;

  // A fresh clone is told where the store is, and init is not what it is sent to.
  const fs::path fresh = fresh_clone();
  const RunResult nothing = olvet({"list"}, "", fresh);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_TRUE(contains(nothing.err, "Origin has no store ref (refs/olvet/store) either")) << nothing.err;
  EXPECT_FALSE(contains(nothing.err, "Initialize with `olvet init`")) << nothing.err;

  // C lost its own store ref too but kept its copy of origin's: init takes that copy.
  git(c.dir, {"update-ref", "-d", "refs/olvet/store"});
  fs::remove_all(c.dir / ".olvet");
  const RunResult init = as(c, {"init"});
  EXPECT_EQ(init.status, 1) << init.out;
  EXPECT_TRUE(contains(init.err, "this clone's last copy of origin's store")) << init.err;
  EXPECT_TRUE(contains(as(c, {"list"}).out, "[ISS-02] Second thing to build"));

  // B publishes its copy again; the fresh clone then takes it, and its init is refused.
  const RunResult healed = as(b, {"doctor", "--fix"});
  EXPECT_EQ(healed.status, 0) << healed.out << healed.err;
  EXPECT_EQ(store_tip(origin), store_tip(b.dir));
  const RunResult listed = olvet({"list"}, "", fresh);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(contains(listed.out, "[ISS-01] First thing to build")) << listed.out;
  EXPECT_EQ(olvet({"init"}, "", fresh).status, 1);
  EXPECT_TRUE(contains(as(b, {"status"}).out, "publish store: synced"));
  const std::string everyone = listed_by_fresh_clone();
  EXPECT_TRUE(contains(everyone, "[ISS-01] First thing to build") && contains(everyone, "[ISS-02] Second thing to build"))
      << everyone;
}

// The side of the join decides whose project settings win; the records of both stay.
class CliStoreJoinLongTest : public CliStoreSplitLongTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliStoreJoinLongTest, TwoStoresStartedApartAreJoinedWithTheRecordsOfBoth) {
  Member b = member("b", "bee");
  ASSERT_EQ(as(b, {"start", "ISS-02"}).status, 0);
  lose_origins_store();
  // D, a fresh clone, starts a store of its own and publishes it before B writes again.
  Member d = member("d");
  ASSERT_EQ(as(d, {"init"}).status, 0);
  ASSERT_EQ(file_as(d, "Filed in the second store", "new:\"Q\"").status, 0);
  ASSERT_NE(store_tip(origin), "");

  // B's next change says what happened and how to join them, and keeps the change here.
  const RunResult refused = file_as(b, "Filed by B after the split", "P");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "were started apart")) << refused.err;
  EXPECT_TRUE(contains(refused.err, "olvet resolve-store keep-mine")) << refused.err;
  expect_no_raw_git(refused);
  const RunResult status = as(b, {"status"});
  EXPECT_TRUE(contains(status.out, "publish store: DIVERGED from origin and cannot be merged")) << status.out;
  EXPECT_FALSE(contains(status.out, "the next change merges")) << status.out;
  EXPECT_FALSE(contains(status.out, "the next command takes it")) << status.out;
  const RunResult doctor = as(b, {"doctor", "--fix"});
  EXPECT_EQ(doctor.status, 1) << doctor.out;
  EXPECT_TRUE(contains(doctor.out, "stores started apart")) << doctor.out;
  EXPECT_FALSE(contains(doctor.err, "heal failed")) << doctor.err;
  expect_no_raw_git(doctor);
  const RunResult listing = as(b, {"resolve-store"});
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_TRUE(contains(listing.out, "were started apart")) << listing.out;
  EXPECT_TRUE(contains(listing.out, ".olvet/records/issues/ISS-01.rec")) << listing.out;
  expect_no_raw_git(listing);

  const std::string side = GetParam();
  const RunResult joined = as(b, {"resolve-store", side});
  EXPECT_EQ(joined.status, 0) << joined.err;
  expect_no_raw_git(joined);
  EXPECT_TRUE(contains(joined.err, "this clone's ISS-01 is now ISS-04")) << joined.err;
  EXPECT_EQ(store_tip(origin), store_tip(b.dir));
  EXPECT_TRUE(contains(joined.out, "backup: refs/olvet/backup/local-")) << joined.out;

  // Every record of both: origin's ISS-01 keeps its id, B's issues keep what they were.
  const std::string everyone = listed_by_fresh_clone();
  for (const char* line : {"[ISS-01] Filed in the second store", "[ISS-02] Second thing to build",
                           "[ISS-03] Filed by B after the split", "[ISS-04] First thing to build"}) {
    EXPECT_TRUE(contains(everyone, line)) << everyone;
  }
  EXPECT_TRUE(contains(shown_by_fresh_clone("ISS-02"), "Bee Example is working on this (epoch 1)"));
  const fs::path observer = fresh_clone();
  ASSERT_EQ(olvet({"list"}, "", observer).status, 0);  // takes origin's store
  const RunResult plans = olvet({"plan", "list-plans"}, "", observer);
  EXPECT_TRUE(contains(plans.out, "P (3 items)") && contains(plans.out, "Q (1 items)")) << plans.out;
  const RunResult people = olvet({"people", "list"}, "", observer);
  EXPECT_TRUE(contains(people.out, "bee — Bee Example")) << people.out;

  // Both clones go on as one team: D's next change merges with the joined store.
  ASSERT_EQ(file_as(d, "Filed in D after the join", "Q").status, 0);
  ASSERT_EQ(file_as(b, "Filed in B after the join", "P").status, 0);
  const std::string after = listed_by_fresh_clone();
  EXPECT_TRUE(contains(after, "Filed in D after the join") && contains(after, "Filed in B after the join")) << after;
  EXPECT_EQ(store_tip(origin), store_tip(b.dir));
}

INSTANTIATE_TEST_SUITE_P(EverySide, CliStoreJoinLongTest, ::testing::Values("keep-mine", "take-remote", "newest"));

}  // namespace
}  // namespace cli_test
