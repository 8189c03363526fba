/*
 * Exercises the record of pushes and fetches kept in .olvet/publish-watermark.local.toml, and the
 * answers worked out from it and from local git refs. Tests put watermarks in place either
 * directly through write_watermarks or through record_published and record_store_fetch, then read
 * them back with load_watermarks or ask publish_states, store_currency and store_remote_evidence.
 * The git cases run real git commands in temporary repositories, so the order of commits, ref
 * updates and resets decides the expected counts. Clock-dependent queries take the present time as
 * an argument, which makes their boundaries exact.
 */
#include "src/model/publish_state.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "base/src/datetime.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace ps = olvet::model::publish_state;
using git_test::file_text;
using git_test::git;
using git_test::GitRepo;
using morvex_test::TempRepo;

namespace {

// Well-formed ids that name no commit in the test repositories, so cases using them also cover
// tips that git cannot resolve locally.
const std::string sha_a = "1111111111111111111111111111111111111111";
const std::string sha_b = "2222222222222222222222222222222222222222";

// A repository on main with a store ref and an origin whose push address differs
// from its fetch address.
struct PublishedRepo : GitRepo {
  // Two different addresses let a test tell which one was recorded: a push must note push_url and
  // a fetch fetch_url. The test bodies compare them as text and run no push or fetch against them.
  std::string fetch_url = "/srv/origin.git";
  std::string push_url = "/srv/push.git";
  PublishedRepo() {
    // The store ref starts on the same commit as main, so one head value serves as the expected
    // sha for both watermarks.
    git(root, {"update-ref", "refs/olvet/store", git(root, {"rev-parse", "HEAD"})});
    git(root, {"remote", "add", "origin", fetch_url});
    // With --push git changes the push address alone; the fetch address from the line above stays
    // in place.
    git(root, {"remote", "set-url", "--push", "origin", push_url});
  }
};

}  // namespace

TEST(PublishWatermarks, WrittenAsOneTablePerWatermarkAndReadBack) {
  TempRepo dir;
  ps::PublishWatermarks w;
  w.main = ps::RefWatermark{sha_a, "2025-06-01T10:00:00Z", "git@github.com:acme/tracker.git"};
  // An empty sha is a real value, recorded when origin had no store ref, and must stay distinct
  // from having no watermark at all. The missing url leaves out its line in the table.
  w.store_fetch = ps::RefWatermark{"", "2025-06-01T10:00:01.5Z", std::nullopt};
  ASSERT_TRUE(ps::write_watermarks(dir.root, w).ok());  // creates .olvet
  // The exact text is pinned: an unset watermark, here store, gets no table, and one blank line
  // separates the tables that are written.
  EXPECT_EQ(file_text(dir.root / ".olvet/publish-watermark.local.toml"),
            "[main]\n"
            "sha = \"" + sha_a + "\"\n"
            "at = \"2025-06-01T10:00:00Z\"\n"
            "url = \"git@github.com:acme/tracker.git\"\n"
            "\n"
            "[store_fetch]\n"
            "sha = \"\"\n"
            "at = \"2025-06-01T10:00:01.5Z\"\n");
  EXPECT_EQ(ps::load_watermarks(dir.root), w);

  // Fills the gap between the two existing tables. The second write has to replace the earlier
  // file rather than append to it, since a repeated table would make the file unreadable.
  w.store = ps::RefWatermark{sha_b, "2025-06-02T00:00:00Z", "/srv/o.git"};
  ASSERT_TRUE(ps::write_watermarks(dir.root, w).ok());
  EXPECT_EQ(ps::load_watermarks(dir.root), w);
}

TEST(PublishWatermarks, AnyUnreadablePartMakesTheWholeFileEmpty) {
  // Valid on its own, so when a row appends a broken part and main comes back empty, the loss
  // comes from dropping the whole file and not from main itself.
  const std::string main_table = "[main]\nsha = \"" + sha_a + "\"\nat = \"2025-06-01T10:00:00Z\"\n";
  struct Row {
    std::string label;
    std::string text;
    bool reads;
  } rows[] = {
      {"other keys at both levels are ignored", "note = 1\n" + main_table + "extra = true\n[other]\nx = 1\n", true},
      {"a store table without at", main_table + "[store]\nsha = \"" + sha_b + "\"\n", false},
      {"a repeated key", "[main]\nsha = \"a\"\nsha = \"b\"\nat = \"x\"\n", false},
      {"a sha of another type", "[main]\nsha = 7\nat = \"2025-06-01T10:00:00Z\"\n", false},
      {"a time written as a TOML date-time", "[main]\nsha = \"a\"\nat = 2025-06-01T10:00:00Z\n", false},
      {"a url of another type", main_table + "url = false\n", false},
      {"not TOML", "[main\n", false},
      {"not UTF-8", "[main]\nsha = \"\xff\"\nat = \"x\"\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    TempRepo dir;
    dir.write(".olvet/publish-watermark.local.toml", row.text);
    const ps::PublishWatermarks w = ps::load_watermarks(dir.root);
    // In the row with the broken store table, keeping main would give a half-true record; the
    // reader gives up both.
    EXPECT_EQ(w.main.has_value(), row.reads);
    EXPECT_FALSE(w.store.has_value());
    EXPECT_FALSE(w.store_fetch.has_value());
  }
  // A missing file reads the same as an unreadable one: an empty set of watermarks, with no error
  // to handle.
  TempRepo missing;
  EXPECT_EQ(ps::load_watermarks(missing.root), ps::PublishWatermarks{});
}

TEST(PublishWatermarks, WriteFailuresAreReported) {
  TempRepo dir;
  // A regular file named .olvet makes it impossible to create the folder, so the write has to
  // fail, and the failure must come back through the result.
  dir.write(".olvet", "a file where the folder belongs");
  EXPECT_FALSE(ps::write_watermarks(dir.root, ps::PublishWatermarks{}).ok());
}

TEST(PublishWatermarks, PushesRecordTheMainBranchAndTheStoreRefAtThePushAddress) {
  PublishedRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  const std::string at = "2025-06-01T10:00:00Z";
  // Each refspec is split at the colon: the source is resolved locally to get the sha, the
  // destination picks the watermark. The time is the one the caller passes in.
  ps::record_published(repo.root, {"refs/heads/main:refs/heads/main", "refs/olvet/store:refs/olvet/store"}, at);
  ps::PublishWatermarks w = ps::load_watermarks(repo.root);
  EXPECT_EQ(w.main, (ps::RefWatermark{head, at, repo.push_url}));
  EXPECT_EQ(w.store, (ps::RefWatermark{head, at, repo.push_url}));
  EXPECT_FALSE(w.store_fetch.has_value());

  // Sources that do not resolve, and refs other than these two, change nothing.
  ps::record_published(repo.root,
                       {"refs/heads/missing:refs/heads/main", "refs/olvet/none:refs/olvet/store", "HEAD:refs/heads/x",
                        "refs/tags/v1:refs/tags/v1"},
                       "2025-07-01T00:00:00Z");
  // HEAD resolves but its destination is not tracked, while the first two refspecs have tracked
  // destinations but sources that do not resolve. Either reason is enough to skip. The later July
  // time would show up here if anything had been written.
  EXPECT_EQ(ps::load_watermarks(repo.root), w);

  // Without origin there is no address.
  git(repo.root, {"remote", "remove", "origin"});
  // A refspec without a colon stands for both source and destination. The new watermark replaces
  // the old one entirely, so the earlier push address disappears instead of being carried over.
  ps::record_published(repo.root, {"refs/olvet/store"}, at);
  EXPECT_EQ(ps::load_watermarks(repo.root).store, (ps::RefWatermark{head, at, std::nullopt}));
}

TEST(PublishWatermarks, FetchesRecordTheTipNowAtTheMainCheckout) {
  PublishedRepo repo;
  TempRepo place;
  const fs::path worktree = place.root / "wt";
  // A linked worktree has its own folder but shares the repository's refs and config. It needs a
  // new branch because git refuses to check out main in two worktrees at once.
  git(repo.root, {"worktree", "add", "-q", "-b", "side", worktree.string()});
  for (const std::string& tip : {sha_a, std::string()}) {
    SCOPED_TRACE(tip.empty() ? "origin without a store ref" : "a fetched tip");
    // Whole seconds, taken before the call, form the lower bound; a second reading afterwards
    // forms the upper one. The recorded time is compared by its whole seconds too, so a fraction
    // in it does no harm.
    const std::int64_t before = std::time(nullptr);
    ps::record_store_fetch(worktree, tip);
    const ps::PublishWatermarks w = ps::load_watermarks(repo.root);
    ASSERT_TRUE(w.store_fetch.has_value());
    EXPECT_EQ(w.store_fetch->sha, tip);
    // Fetches note the fetch address, the reverse of pushes. Later evidence checks depend on this
    // pairing.
    EXPECT_EQ(w.store_fetch->url, repo.fetch_url);
    const auto at = base::datetime::parse_rfc3339(w.store_fetch->at);
    ASSERT_TRUE(at.has_value()) << w.store_fetch->at;
    EXPECT_TRUE(w.store_fetch->at.ends_with("Z"));
    EXPECT_GE(at->unix_seconds, before);
    EXPECT_LE(at->unix_seconds, std::time(nullptr));
    // The record belongs to the main checkout, so that all worktrees share one. A copy in the
    // worktree would let the two drift apart.
    EXPECT_FALSE(fs::exists(worktree / ".olvet/publish-watermark.local.toml"));
  }
}

namespace {

// A repository on main with a store ref, and a bare repository as its origin.
struct OriginRepo : GitRepo {
  TempRepo remote_place;
  fs::path origin;
  std::string url;
  OriginRepo() {
    origin = remote_place.root / "origin.git";
    // The origin is bare because git by default refuses a push to the branch checked out in a
    // repository with a working tree.
    git(remote_place.root, {"init", "-q", "--bare", origin.string()});
    url = origin.string();
    git(root, {"remote", "add", "origin", url});
    // Set locally without a push, so a fresh OriginRepo has a store ref but no remote-tracking ref
    // for it.
    git(root, {"update-ref", "refs/olvet/store", head()});
  }
  std::string head() const { return git(root, {"rev-parse", "HEAD"}); }
  // Commits on the current branch and returns the new tip; the store ref stays where it was. Each
  // call needs a new name, since rewriting a file with the same content leaves nothing to commit
  // and git commit fails.
  std::string commit(const std::string& name) {
    write(name, name + "\n");
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", name});
    return head();
  }
};

base::datetime::DateTime at_seconds(std::int64_t s) { return base::datetime::DateTime{s, 0, 0}; }

std::string utc(std::int64_t s) { return base::datetime::format_utc(s, 0).value(); }

}  // namespace

TEST(PublishStates, AheadCountsRemoteTrackingRefsAndWatermarks) {
  OriginRepo repo;
  const std::string first = repo.head();
  // Nothing pushed: both refs lack their remote-tracking ref.
  EXPECT_EQ(ps::publish_states(repo.root),
            (std::vector<ps::RefPublishState>{{"main", std::nullopt, 0, true, false},
                                              {"store", std::nullopt, 0, true, false}}));

  // The push also creates refs/remotes/origin/main, the base for counting. The two commits that
  // follow put main 2 ahead of it.
  git(repo.root, {"push", "-q", "origin", "main"});
  repo.commit("b.txt");
  repo.commit("c.txt");
  // The store tip equals its watermark, but its remote-tracking ref is gone.
  ASSERT_TRUE(ps::write_watermarks(repo.root, {std::nullopt, ps::RefWatermark{first, "2025-06-01T10:00:00Z", repo.url},
                                               std::nullopt, std::nullopt})
                  .ok());
  // The fourth field marks a missing remote-tracking ref, the fifth a local tip equal to the
  // watermark's sha. The count is 0 when there is no tracking ref, so 0 alone does not mean
  // published. Main has no time because plain git push writes no watermark.
  EXPECT_EQ(ps::publish_states(repo.root),
            (std::vector<ps::RefPublishState>{{"main", std::nullopt, 2, false, false},
                                              {"store", "2025-06-01T10:00:00Z", 0, true, true}}));

  // A stale watermark still gives its time; the count comes from the remote-tracking ref.
  git(repo.root, {"update-ref", "refs/olvet/remotes/origin/store", first});
  // Moves the store two commits past first: the count becomes 2 and the tip no longer matches the
  // watermark, which clears the last flag but keeps the time.
  git(repo.root, {"update-ref", "refs/olvet/store", repo.head()});
  EXPECT_EQ(ps::publish_states(repo.root)[1], (ps::RefPublishState{"store", "2025-06-01T10:00:00Z", 2, false, false}));

  // Without a local main only the store is examined; with neither ref, nothing.
  git(repo.root, {"branch", "-q", "-m", "main", "trunk"});
  // A ref that does not exist gets no entry, so the store moves from index 1 to index 0. Callers
  // should go by the label, not the position.
  const auto only_store = ps::publish_states(repo.root);
  ASSERT_EQ(only_store.size(), 1u);
  EXPECT_EQ(only_store[0].label, "store");
  git(repo.root, {"update-ref", "-d", "refs/olvet/store"});
  EXPECT_TRUE(ps::publish_states(repo.root).empty());
}

TEST(PublishStates, RefQueries) {
  OriginRepo repo;
  const std::string first = repo.head();
  const std::string second = repo.commit("b.txt");
  EXPECT_TRUE(ps::ref_exists(repo.root, "refs/heads/main"));
  EXPECT_FALSE(ps::ref_exists(repo.root, "refs/remotes/origin/main"));
  // Counts commits reachable from the second argument but not from the first: 1 from first to
  // second, and 0 the other way round, not a negative number. A ref that does not resolve gives no
  // value, which must not be read as 0.
  EXPECT_EQ(ps::ahead_count(repo.root, first, second), 1u);
  EXPECT_EQ(ps::ahead_count(repo.root, second, first), 0u);
  EXPECT_EQ(ps::ahead_count(repo.root, "refs/heads/none", second), std::nullopt);
  TempRepo not_git;
  // Outside a git repository the answer is simply false.
  EXPECT_FALSE(ps::ref_exists(not_git.root, "HEAD"));
}

TEST(StoreCurrency, FetchWindowAndCommits) {
  morvex_test::TempRepo plain;
  // A plain folder gives Local, which keeps it apart from a clone whose last fetch is absent or
  // too old.
  EXPECT_EQ(ps::store_currency(plain.root, 30, at_seconds(0)), ps::StoreCurrency::Local);

  OriginRepo repo;
  const std::int64_t now = 1'750'000'000;
  EXPECT_EQ(ps::store_currency(repo.root, 30, at_seconds(now)), ps::StoreCurrency::Unverified) << "never fetched";

  // The history is one line: older, then local, then ahead_of_local. Each serves as a remote tip
  // behind, equal to or ahead of the local store.
  const std::string older = repo.head();
  const std::string local = repo.commit("b.txt");
  git(repo.root, {"update-ref", "refs/olvet/store", local});
  const std::string ahead_of_local = repo.commit("c.txt");  // the remote's store has a commit we lack
  // Takes main back to local while the later commit stays in the object database, so git can still
  // count it although no branch holds it.
  git(repo.root, {"reset", "-q", "--hard", local});
  // Age is cut down to whole minutes and may equal the window. A fetch 1859 seconds old is 30
  // minutes and still fresh; 1860 seconds is 31 and too old.
  struct Case {
    const char* name;
    std::string sha;
    std::string at;
    std::int64_t now;
    ps::StoreCurrency expected;
  } cases[] = {
      {"same tip, fetched exactly the window ago", local, utc(now - 30 * 60), now, ps::StoreCurrency::Synced},
      {"one minute past the window", local, utc(now - 31 * 60), now, ps::StoreCurrency::Unverified},
      {"59 seconds past the window still counts as 30 whole minutes", local, utc(now - 30 * 60 - 59), now,
       ps::StoreCurrency::Synced},
      {"a fetch in the future counts as age 0", local, utc(now + 3600), now, ps::StoreCurrency::Synced},
      // This clone holds a store that origin lacks: not in step with it.
      {"the remote had no store ref", "", utc(now), now, ps::StoreCurrency::Unverified},
      {"the remote tip has commits the local one lacks", ahead_of_local, utc(now), now, ps::StoreCurrency::Behind},
      {"the local tip is ahead of the remote's", older, utc(now), now, ps::StoreCurrency::Synced},
      {"an unknown remote tip cannot be counted", sha_a, utc(now), now, ps::StoreCurrency::Synced},
      {"an unparsable time", local, "yesterday", now, ps::StoreCurrency::Unverified},
      {"a time with surrounding white space", local, "  " + utc(now) + "\n", now, ps::StoreCurrency::Synced},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(
        ps::write_watermarks(repo.root, {std::nullopt, std::nullopt, ps::RefWatermark{c.sha, c.at, repo.url}, std::nullopt}).ok());
    // Within the window, Behind needs a known count above zero. The tip ahead_of_local has 1
    // commit the local store lacks; older has 0, and sha_a has no count at all, so both of those
    // give Synced.
    EXPECT_EQ(ps::store_currency(repo.root, 30, at_seconds(c.now)), c.expected) << c.name;
  }

  // Without a local store ref the recorded tip cannot be compared.
  ASSERT_TRUE(
      ps::write_watermarks(repo.root, {std::nullopt, std::nullopt, ps::RefWatermark{local, utc(now), repo.url}, std::nullopt}).ok());
  // The watermark just written is fresh and names a known commit, which leaves the deleted ref as
  // the sole reason for Unverified.
  git(repo.root, {"update-ref", "-d", "refs/olvet/store"});
  EXPECT_EQ(ps::store_currency(repo.root, 30, at_seconds(now)), ps::StoreCurrency::Unverified);
}

TEST(StoreRemoteEvidence, WatermarksTiedToThePresentAddress) {
  PublishedRepo repo;  // push address differs from the fetch address
  using E = ps::StoreRemoteEvidence;
  const std::string at = "2025-06-01T10:00:00Z";
  // A non-empty sha recorded at the matching address confirms the store, even beside an empty
  // fetch. Failing that, an empty fetch at the present address means Absent and overrides a push
  // without an address. Such a push alone gives Unconfirmed, since nothing shows where it went. A
  // push must match the push address; matching the fetch address does not count.
  struct Case {
    const char* name;
    std::optional<ps::RefWatermark> store;
    std::optional<ps::RefWatermark> fetch;
    E expected;
  } cases[] = {
      {"no watermarks", std::nullopt, std::nullopt, E::Absent},
      {"pushed at the present push address", ps::RefWatermark{sha_a, at, repo.push_url}, std::nullopt, E::Confirmed},
      {"pushed at the fetch address only", ps::RefWatermark{sha_a, at, repo.fetch_url}, std::nullopt, E::Absent},
      {"pushed to an old address", ps::RefWatermark{sha_a, at, "/srv/old.git"}, std::nullopt, E::Absent},
      {"fetched a tip at the present fetch address", std::nullopt, ps::RefWatermark{sha_a, at, repo.fetch_url},
       E::Confirmed},
      {"the remote had no store", std::nullopt, ps::RefWatermark{"", at, repo.fetch_url}, E::Absent},
      {"the remote had no store, but a push at the present address", ps::RefWatermark{sha_b, at, repo.push_url},
       ps::RefWatermark{"", at, repo.fetch_url}, E::Confirmed},
      {"the remote had no store outweighs an unaddressed push", ps::RefWatermark{sha_b, at, std::nullopt},
       ps::RefWatermark{"", at, repo.fetch_url}, E::Absent},
      {"a push without an address", ps::RefWatermark{sha_a, at, std::nullopt}, std::nullopt, E::Unconfirmed},
      {"a fetch without an address", std::nullopt, ps::RefWatermark{sha_a, at, std::nullopt}, E::Unconfirmed},
      {"an empty push without an address", ps::RefWatermark{"", at, std::nullopt}, std::nullopt, E::Absent},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ps::write_watermarks(repo.root, {std::nullopt, c.store, c.fetch, std::nullopt}).ok());
    EXPECT_EQ(ps::store_remote_evidence(repo.root), c.expected) << c.name;
  }
}

TEST(PublishSettings, MinutesFromTheEnvironment) {
  // Accepted values are positive whole numbers, with an optional plus sign. Zero, a minus sign,
  // spaces and other text fall back to the defaults, and so does the twenty-digit value, which
  // exceeds 64 bits and must not wrap around. A null value stands for an unset variable.
  struct Case {
    const char* value;
    std::uint64_t stale;
    std::uint64_t fresh;
  } cases[] = {
      {nullptr, 10, 30}, {"0", 10, 30},  {"-5", 10, 30}, {" 5", 10, 30}, {"5 ", 10, 30},
      {"abc", 10, 30},   {"+7", 7, 7},   {"12", 12, 12}, {"", 10, 30},
      {"99999999999999999999", 10, 30},
  };
  for (const auto& c : cases) {
    // Both variables get the same text, so the differing results 10 and 30 show that each function
    // falls back to its own default.
    morvex_test::EnvGuard stale(std::string(ps::stale_minutes_variable), c.value);
    morvex_test::EnvGuard fresh(std::string(ps::verify_fresh_minutes_variable), c.value);
    EXPECT_EQ(ps::store_stale_after_minutes(), c.stale) << (c.value ? c.value : "unset");
    EXPECT_EQ(ps::store_verify_fresh_minutes(), c.fresh) << (c.value ? c.value : "unset");
  }
}

TEST(PublishSettings, LastPushedLabels) {
  const std::int64_t now = 1'750'000'000;
  // Labels use the largest unit that fits and round down: 3599 seconds is 59m, 86399 is 23h, and
  // 90000 is 1d although it is 25 hours. A future time reads as just now; a missing or unparsable
  // one gives no label.
  struct Case {
    std::optional<std::string> at;
    std::optional<std::string> label;
  } cases[] = {
      {utc(now - 59), "just now"},     {utc(now + 600), "just now"},  {utc(now - 60), "1m ago"},
      {utc(now - 3599), "59m ago"},    {utc(now - 3600), "1h ago"},   {utc(now - 86399), "23h ago"},
      {utc(now - 90000), "1d ago"},    {" " + utc(now - 120) + " ", "2m ago"},
      {std::nullopt, std::nullopt},    {"not a time", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ps::last_pushed_label(c.at, at_seconds(now)), c.label) << c.at.value_or("<none>");
  }
  EXPECT_EQ(base::enum_words::word(ps::StoreCurrency::Unverified), "unverified");
}

// A fetch whose tip lacks what this clone last fetched or pushed of origin's store found it
// rewound: the lost tip is kept; a tip that moved on forward, or away, leaves it as it was.
TEST(PublishWatermarks, AFetchOfARewoundTipKeepsWhatOriginHeldBefore) {
  OriginRepo repo;
  const std::string older = repo.head();
  const std::string pushed = repo.commit("pushed");
  const std::string newer = repo.commit("newer");
  // Going back to older makes the next commit start a second line, which contains neither pushed
  // nor newer.
  git(repo.root, {"reset", "-q", "--hard", older});
  const std::string elsewhere = repo.commit("elsewhere");  // older's child, not newer's
  // A former tip counts as lost when the fetched one does not contain it. With older fetched and
  // pushed pushed, elsewhere still contains older, so pushed is kept. When both are lost, newer is
  // kept, as it contains pushed. An empty fetched tip records no rewind.
  struct Row {
    std::string name;
    std::optional<std::string> fetched_before;
    std::optional<std::string> pushed_before;
    std::string fetched;
    std::optional<std::string> rewound_from;
  } rows[] = {
      {"moved on from the last fetch", older, std::nullopt, newer, std::nullopt},
      {"moved back from the last fetch", newer, std::nullopt, elsewhere, newer},
      {"moved back from the last push, fetched earlier", older, pushed, elsewhere, pushed},
      {"the last fetch newer than the push", newer, pushed, elsewhere, newer},
      {"no store ref on origin", newer, std::nullopt, "", std::nullopt},
      {"the same tip", newer, std::nullopt, newer, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Leaves out the address, so the rows also show that old tips are compared when no address was
    // recorded.
    const auto mark = [](const std::optional<std::string>& sha) -> std::optional<ps::RefWatermark> {
      if (!sha) return std::nullopt;
      return ps::RefWatermark{*sha, "2025-06-01T10:00:00Z", std::nullopt};
    };
    // The last empty slot clears the rewound tip left by the previous row. Otherwise newer, kept
    // by the fourth row, would still be there when the fifth expects none.
    ASSERT_TRUE(
        ps::write_watermarks(repo.root, {std::nullopt, mark(row.pushed_before), mark(row.fetched_before), std::nullopt})
            .ok());
    // The old fetch sha has to be compared before this call overwrites it with the new one;
    // afterwards the lost tip would no longer be known.
    ps::record_store_fetch(repo.root, row.fetched);
    const auto w = ps::load_watermarks(repo.root);
    EXPECT_EQ(w.store_rewound_from ? std::optional<std::string>(w.store_rewound_from->sha) : std::nullopt,
              row.rewound_from);
    // The new tip is recorded in every row, including rewound and empty ones, so the next fetch is
    // compared with what origin held last.
    EXPECT_EQ(w.store_fetch->sha, row.fetched);
  }
}
