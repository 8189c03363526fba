// Recording home activity signals on a real store: the input checks in their order, the
// lifetime, replacement, pruning, ordering, the JSON outcome, and that every write goes
// through the repository's store owner.
#include "src/model/home_hero_activity.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace olvet::model::home_hero_activity {
namespace {

namespace fs = std::filesystem;
namespace container = project_store::container;
using Kind = project_store::hero_activity_types::HomeHeroActivitySignalKind;
using git_test::GitRepo;

// A repository with the demo store saved in it. Reading and seeding go straight to the container
// instead of through the recording call, so a test can plant expired or malformed entries and see
// what is really stored.
struct SignalStore {
  GitRepo repo;
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
  // used in a constructor.
  SignalStore() { EXPECT_TRUE(container::save_raw(workspace_test::demo_store(), repo.root).ok()); }

  // Loads afresh on each call and keeps the stored order, which the ordering checks rely on.
  std::vector<HomeHeroActivitySignalRecord> signals() const {
    return container::load(repo.root).value().home_hero_activity.entries;
  }
  // Replaces the whole signal list and keeps the rest of the store. A failed ASSERT here leaves
  // only this helper; the calling test goes on.
  void seed(std::vector<HomeHeroActivitySignalRecord> entries) const {
    auto store = container::load(repo.root).value();
    store.home_hero_activity.entries = std::move(entries);
    ASSERT_TRUE(container::save_raw(store, repo.root).ok());
  }
};

// Kind and source are fixed, and the times are taken as plain text, so unreadable ones can be
// stored.
HomeHeroActivitySignalRecord signal(std::string id, std::string recorded_at, std::string expires_at) {
  return {std::move(id), Kind::Working, "claude", std::move(recorded_at), std::move(expires_at)};
}

// Whole seconds only; the fraction is dropped and has to be compared separately.
std::int64_t seconds_of(const std::string& text) { return base::datetime::parse_rfc3339(text).value().unix_seconds; }

TEST(HomeHeroActivityTimes, Rfc3339WithTheShortestFraction) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    std::string text;
  };
  // Trailing zeros of the fraction are cut: 500000000 ns is written as .5 and 1000 ns as .000001,
  // while 0 ns gives no fraction at all. A time beyond year 9999 falls back to the epoch text.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {1767225600, 500000000, "2026-01-01T00:00:00.5Z"},
      {1767225601, 123456789, "2026-01-01T00:00:01.123456789Z"},
      {1767225659, 1000, "2026-01-01T00:00:59.000001Z"},
      {253402300800, 0, "1970-01-01T00:00:00Z"},  // year 10000 cannot be written
  };
  for (const Case& c : cases) EXPECT_EQ(home_hero_activity::format_rfc3339({c.seconds, c.nanos, 0}), c.text) << c.seconds;
}

TEST(HomeHeroActivitySignals, InputIsCheckedInOrderAndLeavesTheStoreAlone) {
  SignalStore s;
  s.seed({signal("kept", "2026-01-01T00:00:00Z", "2999-01-01T00:00:00Z")});
  const std::string kinds = "; expected one of: working, running_checks, preparing_resolution, waiting_on_tool, "
                            "handoff_ready";
  struct Case {
    HomeHeroActivityInput input;
    std::string error;
  };
  // Rows with several bad fields pin the order: operation id, source, kind, then lifetime. The
  // first row is wrong in all four and reports the id; the third has a bad kind and a lifetime of
  // 0 but reports the source. The kind is quoted as it was given, with its spaces, and matching is
  // case-sensitive.
  const Case cases[] = {
      {{"", "nonsense", "", 0}, "operation_id must not be empty"},
      {{" \t\n", "working", "claude", {}}, "operation_id must not be empty"},
      {{"op", "nonsense", "  ", 0}, "source must not be empty"},
      {{"op", "Working", "claude", 0}, "invalid signal kind 'Working'" + kinds},
      {{"op", " handoff-ready ", "claude", {}}, "invalid signal kind ' handoff-ready '" + kinds},
      {{"op", "", "claude", {}}, "invalid signal kind ''" + kinds},
      {{"op", "working", "claude", 0}, "ttl_secs must be between 1 and 3600 seconds"},
      {{"op", "working", "claude", 3601}, "ttl_secs must be between 1 and 3600 seconds"},
  };
  const auto before = s.signals();
  for (const Case& c : cases) {
    auto out = record_home_hero_activity_signal(s.repo.root, c.input);
    ASSERT_FALSE(out.ok()) << c.error;
    EXPECT_EQ(out.message(), c.error);
  }
  // Compares whole records, so the seeded signal must be untouched and no refused one added.
  EXPECT_EQ(s.signals(), before);
}

TEST(HomeHeroActivitySignals, LifetimesKindsAndTrimmedTexts) {
  SignalStore s;
  struct Case {
    std::optional<std::uint64_t> ttl;
    std::string kind;
    Kind parsed;
    std::int64_t lifetime;
  };
  // No lifetime given means 300 seconds; 1 and 3600 are the accepted ends of the range. Spaces,
  // tabs and line breaks around a kind are ignored.
  const Case cases[] = {
      {std::nullopt, "working", Kind::Working, 300},
      {1, " running_checks\t", Kind::RunningChecks, 1},
      {3600, "preparing_resolution", Kind::PreparingResolution, 3600},
      {42, "waiting_on_tool", Kind::WaitingOnTool, 42},
      {7, "\nhandoff_ready ", Kind::HandoffReady, 7},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh id each round, so no recording replaces an earlier one.
    const std::string id = "op-" + std::to_string(n++);
    auto out = record_home_hero_activity_signal(s.repo.root, {"  " + id + " ", c.kind, " codex\n", c.ttl});
    ASSERT_TRUE(out.ok()) << out.message();
    const HomeHeroActivitySignalRecord& r = out->recorded;
    EXPECT_EQ(r.operation_id, id);
    EXPECT_EQ(r.source, "codex");
    EXPECT_EQ(r.kind, c.parsed);
    EXPECT_EQ(r.recorded_at.back(), 'Z');
    // Position 19 is where the fraction or the Z begins, after a text such as 2026-01-01T00:00:00.
    EXPECT_EQ(seconds_of(r.expires_at) - seconds_of(r.recorded_at), c.lifetime) << r.recorded_at << r.expires_at;
    // Same fraction on both: the expiry is the recording instant plus whole seconds.
    EXPECT_EQ(r.recorded_at.substr(19), r.expires_at.substr(19));
    EXPECT_FALSE(out->replaced);
    EXPECT_EQ(out->contributes_state, "active");
  }
  EXPECT_EQ(s.signals().size(), 5u);
}

TEST(HomeHeroActivitySignals, ReplacingPruningAndOrder) {
  SignalStore s;
  // Live with the same operation: replaced, with the second recording's times.
  auto first = record_home_hero_activity_signal(s.repo.root, {"op", "working", "claude", {}});
  ASSERT_TRUE(first.ok()) << first.message();
  auto second = record_home_hero_activity_signal(s.repo.root, {"op", "handoff_ready", "claude", 60});
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_TRUE(second->replaced);
  EXPECT_EQ(second->pruned_expired, 0u);
  // A single entry equal to the second record: the first was replaced, not kept beside it.
  ASSERT_EQ(s.signals(), std::vector{second->recorded});
  EXPECT_EQ(second->active_signals, s.signals());
  EXPECT_EQ(second->recorded.kind, Kind::HandoffReady);

  // Expired with the same operation, an unreadable expiry and an expiry in words: all
  // pruned, none counts as replaced; the live ones stay sorted by time, then id.
  s.seed({signal("z-live", "2026-01-01T00:00:05Z", "2999-01-01T00:00:00Z"),
          signal("op", "2026-01-01T00:00:00Z", "2026-01-01T00:05:00Z"),
          signal("word", "2026-01-01T00:00:00Z", "tomorrow"),
          signal("blank", "2026-01-01T00:00:00Z", ""),
          signal("b-live", "2026-01-01T00:00:05Z", " 2999-01-01T00:00:00Z\n"),
          signal("a-live", "2026-01-01T00:00:05Z", "2999-01-01T00:00:00+02:00")});
  // Of the six seeds, "op", "word" and "blank" go, which makes 3 pruned. "b-live" stays although
  // its expiry has whitespace around it, and "a-live" although its expiry carries an offset
  // instead of Z.
  auto third = record_home_hero_activity_signal(s.repo.root, {"op", "working", "claude", {}});
  ASSERT_TRUE(third.ok()) << third.message();
  // The old "op" had already expired, so it counts as pruned and not as replaced.
  EXPECT_FALSE(third->replaced);
  EXPECT_EQ(third->pruned_expired, 3u);
  std::vector<std::string> ids;
  for (const auto& x : s.signals()) ids.push_back(x.operation_id);
  // The three live seeds share one recording time, so the id decides among them; the new "op" is
  // recorded at the current time and comes last.
  EXPECT_EQ(ids, (std::vector<std::string>{"a-live", "b-live", "z-live", "op"}));
  EXPECT_EQ(third->active_signals, s.signals());
}

TEST(HomeHeroActivitySignals, ExpiryAtExactlyNowIsDropped) {
  SignalStore s;
  // The current time is handed to the change directly, because the boundary cannot be hit with a
  // running clock.
  const std::string now = "2026-05-01T12:00:00.5Z";
  // .5 and .500 are the same instant, so "at-now" expires exactly now and goes. "just-after" lives
  // one nanosecond longer and stays: an expiry must lie strictly after now.
  s.seed({signal("at-now", "2026-05-01T11:59:00Z", "2026-05-01T12:00:00.500Z"),
          signal("just-after", "2026-05-01T11:59:00Z", "2026-05-01T12:00:00.500000001Z")});
  std::optional<HomeHeroActivityOutcome> outcome;
  // The change fills `outcome` while the update runs, so it is read only once the update has
  // succeeded.
  ASSERT_TRUE(store_owner::update(s.repo.root, container::record_home_hero_activity_signal_change(
                                                   signal("new", now, "2026-05-01T12:05:00.5Z"), now, outcome))
                  .ok());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->pruned_expired, 1u);
  // "just-after" and "new" remain; "just-after" comes first because it was recorded a minute
  // earlier.
  ASSERT_EQ(outcome->active_signals.size(), 2u);
  EXPECT_EQ(outcome->active_signals[0].operation_id, "just-after");
}

TEST(HomeHeroActivitySignals, OutcomeJsonKeepsItsKeyOrder) {
  HomeHeroActivityOutcome o;
  o.recorded = signal("op", "2026-01-01T00:00:00Z", "2026-01-01T00:05:00Z");
  o.recorded.kind = Kind::RunningChecks;
  o.active_signals = {o.recorded};
  o.replaced = true;
  o.pruned_expired = 2;
  // The same text is expected twice, once as the recorded signal and once inside the active list.
  const std::string record =
      R"({"operation_id":"op","kind":"running_checks","source":"claude","recorded_at":"2026-01-01T00:00:00Z",)"
      R"("expires_at":"2026-01-01T00:05:00Z"})";
  // The dumped text is compared because key order is part of the check; ordered_json keeps
  // insertion order, where plain json would sort the keys. `contributes_state` is not set above,
  // so "active" is its default.
  EXPECT_EQ(nlohmann::ordered_json(o).dump(),
            R"({"recorded":)" + record + R"(,"active_signals":[)" + record +
                R"(],"replaced":true,"pruned_expired":2,"contributes_state":"active"})");
}

TEST(HomeHeroActivitySignals, EachRecordingIsOneOwnerMutation) {
  SignalStore s;
  // The owner is started before the recordings and held to the end, so its generation counter can
  // be read around each of them.
  auto owner = store_owner::start(s.repo.root).value();
  const std::uint64_t before = owner->generation.load();
  ASSERT_TRUE(record_home_hero_activity_signal(s.repo.root, {"a", "working", "claude", {}}).ok());
  ASSERT_TRUE(record_home_hero_activity_signal(s.repo.root, {"b", "working", "claude", {}}).ok());
  // One step per accepted recording: two recordings, two steps.
  EXPECT_EQ(owner->generation.load(), before + 2);
  // A refused input is no mutation.
  EXPECT_FALSE(record_home_hero_activity_signal(s.repo.root, {"c", "idle", "claude", {}}).ok());
  EXPECT_EQ(owner->generation.load(), before + 2);
}

TEST(HomeHeroActivitySignals, StoreFailuresComeBackAsTheirTexts) {
  // A git repository in which no store was ever saved.
  GitRepo no_store;
  auto out = record_home_hero_activity_signal(no_store.root, {"op", "working", "claude", {}});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(),
            "Failed to read project store: no store found under " + (no_store.root / ".olvet").string());
  // A failed recording must not create a store on the way.
  EXPECT_FALSE(fs::exists(no_store.root / ".olvet" / "store.meta"));
}

}  // namespace
}  // namespace olvet::model::home_hero_activity
