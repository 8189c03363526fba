/*
 * Checks how a clone's working `.olvet/` folder, its refs/olvet/store ref, the last fetched tip of
 * origin and the stamped store base are kept in step. A commit turns the working files into a
 * commit on the ref and pushes it if there is an origin. A sync exchanges tips with origin, and a
 * reconcile then brings the working files and the base up to the ref, so the tests call them in
 * that order. Resolution settles records that both sides changed. Outcomes are compared as text,
 * and an unreachable origin or a conflict is a successful call with its own outcome, not an error.
 */
#include "src/model/git_remote/store_sync.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_sharing_fixture.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/record_samples.hpp"
#include "src/model/publish_state.hpp"
#include "tests/process_ended.hpp"

#include <fmt/format.h>

namespace fs = std::filesystem;
namespace st = olvet::model::git_remote::store;
namespace sy = olvet::model::git_remote::store_sync;
using git_test::file_text;
using git_test::git;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using sharing_test::Clone;
using sharing_test::commit;
using sharing_test::executable;
using sharing_test::Files;
using sharing_test::Origin;
using namespace std::chrono_literals;

namespace {

const std::string rec_a = "records/issues/ISS-1.rec";
const std::string rec_b = "records/issues/ISS-2.rec";

// A failed sync is recorded as a test failure and its message returned in place of an outcome.
// EXPECT does not stop the test, so the caller's comparison then shows that message too.
std::string sync(const Clone& c) {
  auto done = sy::sync_store_ref(c.root);
  EXPECT_TRUE(done.ok()) << done.message();
  return done.ok() ? st::store_sync_outcome_text(*done) : done.message();
}

// A store commit made while origin cannot be reached, so that it stays local.
std::string commit_offline(const Clone& c, const Origin& origin) {
  // The URL is wrong just while the commit runs, so the push is deferred and the local ref ends up
  // ahead of origin. Putting the URL back lets the next sync reach origin and find that
  // difference. The clone must already have a remote named origin, since `git remote set-url` does
  // not create one.
  git(c.root, {"remote", "set-url", "origin", "/nonexistent/origin"});
  const std::string out = commit(c);
  git(c.root, {"remote", "set-url", "origin", origin.root.string()});
  return out;
}

// Gives the full ids of the parents in parent order, separated by a space, and an empty string for
// a root commit. A merge can therefore be compared with `local + " " + remote`, which checks the
// order as well.
std::string parents_of(const Clone& c, const std::string& rev) {
  return git(c.root, {"log", "-1", "--format=%P", rev});
}

// An ssh that hangs (with a child of its own) or refuses the key.
struct FakeSsh {
  // Members are destroyed in reverse order of declaration, so the environment guard goes before
  // the directory that holds the script it points to. Keep `command` below `dir`.
  TempRepo dir;
  std::unique_ptr<EnvGuard> command;
  explicit FakeSsh(const std::string& body) {
    // Git runs GIT_SSH_COMMAND in place of ssh, so while this object lives an ssh push or fetch
    // started with this environment runs `body` and never reaches a real host. The script is
    // written before the variable names it.
    executable(dir, "ssh", body);
    command = std::make_unique<EnvGuard>("GIT_SSH_COMMAND", (dir.root / "ssh").c_str());
  }
};

}  // namespace

// ----- the store commit -----------------------------------------------------------------

TEST(StoreCommit, NothingToCommitIsUpToDate) {
  const sharing_test::PushLimit push_limit;
  TempRepo outside;
  // The result is dereferenced unchecked, so this relies on the call returning an outcome and not
  // an error. The same holds for the `.git` file below that points to a folder which does not
  // exist: even with a store.meta on disk, that counts as nothing to commit.
  EXPECT_EQ(st::store_sync_outcome_text(*st::commit_store_mutation_inner_with_timeout(outside.root, "m", false, 2s)),
            "UpToDate");
  Clone no_store;
  EXPECT_EQ(commit(no_store), "UpToDate");
  TempRepo unopenable;
  unopenable.write(".git", "gitdir: /nonexistent\n");
  unopenable.write(".olvet/store.meta", "m");
  EXPECT_EQ(st::store_sync_outcome_text(*st::commit_store_mutation_inner_with_timeout(unopenable.root, "m", false, 2s)),
            "UpToDate");

  Clone c;
  c.put("store.meta", "m");
  EXPECT_EQ(commit(c, "first"), "NoRemote");
  const std::string first = c.tip();
  EXPECT_EQ(parents_of(c, first), "") << "a first commit has no parent";
  EXPECT_EQ(git(c.root, {"log", "-1", "--format=%s", first}), "first");
  // A commit also stamps the store base with the new tip. Later commits compare that base with the
  // ref to find out whether the ref has moved since the working files were made, so ref and base
  // must advance together.
  EXPECT_EQ(st::read_store_base(c.root), first);
  EXPECT_EQ(commit(c), "UpToDate");
  EXPECT_EQ(c.tip(), first) << "no second commit";
  c.put(rec_a, "a1");
  EXPECT_EQ(commit(c), "NoRemote");
  EXPECT_EQ(parents_of(c, c.tip()), first);
  EXPECT_EQ(st::read_store_base(c.root), c.tip());
  EXPECT_TRUE(st::commit_store_mutation(c.root / "sub", "again").ok());
  EXPECT_TRUE(st::confirm_ownership_authority_impl(c.root).ok());
  Clone none;
  // The confirmation needs a commit on the store ref. The clone above has some and passes, while
  // this one has none and gets an error, not an outcome.
  EXPECT_EQ(st::confirm_ownership_authority_impl(none.root).message(), "ownership mutation produced no store commit");
}

TEST(StoreCommit, CatchesUpWithTheRefAndJoinsTheLastFetchedRemoteTip) {
  const sharing_test::PushLimit push_limit;
  // The expected text is built from the pattern the library itself exports, so the test follows
  // changes in wording. fmt::runtime turns off the compile-time check of that pattern, so a
  // placeholder that does not fit shows up when the test runs.
  const std::string behind_remote = fmt::format(fmt::runtime(st::behind_remote_refusal), "refs/olvet/store");
  const std::string unrelated = st::unrelated_refusal_text();
  auto refused = [](const Clone& c) {
    auto done = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 2s);
    EXPECT_FALSE(done.ok());
    return done.ok() ? std::string("committed") : done.message();
  };
  Clone c;
  c.put(rec_a, "a1");
  commit(c);
  const std::string c1 = c.tip();
  c.put(rec_a, "a2");
  commit(c);
  const std::string c2 = c.tip();

  // The ref moved past the snapshot `.olvet/` was made from: the working store takes
  // the ref's change and keeps its own, then commits on the tip.
  st::stamp_store_base(c.root, c1);
  // Against the base c1 the working rec_a is unchanged, so it counts as stale, not as an edit.
  // Base {a: a1}, ref {a: a2} and working {a: a1, b: new} combine to {a: a2, b: new}. Without the
  // older stamp, the a1 on disk would look like a deliberate change back from a2.
  c.put(rec_a, "a1");
  c.put(rec_b, "new");
  EXPECT_EQ(commit(c), "NoRemote") << "base older than the tip";
  EXPECT_EQ(parents_of(c, c.tip()), c2);
  EXPECT_EQ(c.on_ref(), (Files{{rec_a, "a2"}, {rec_b, "new"}}));
  EXPECT_EQ(c.working(), c.on_ref());
  const std::string c3 = c.tip();

  // Origin as last fetched holds a commit the local tip lacks: the two are merged.
  c.put(rec_b, "newer");
  // Makes a commit with the same tree as c3 and c3 as its parent. It brings no new content, but
  // the local tip does not contain it, so once rec_b is committed the histories have diverged.
  // Writing the tracking ref by hand stands for a fetch, so this part needs no origin.
  const std::string side = git(c.root, {"commit-tree", c3 + "^{tree}", "-p", c3, "-m", "remote"});
  git(c.root, {"update-ref", std::string(st::remote_tracking_store_ref), side});
  EXPECT_EQ(commit(c), "NoRemote");
  EXPECT_EQ(git(c.root, {"log", "-1", "--format=%s", "refs/olvet/store"}), sy::merge_commit_message);
  EXPECT_EQ(git(c.root, {"merge-base", "--is-ancestor", side, "refs/olvet/store"}), "");
  EXPECT_EQ(c.on_ref()[rec_b], "newer");
  const std::string merged = c.tip();
  commit(c);
  EXPECT_EQ(c.tip(), merged) << "nothing new: no second commit";

  // A record changed on both sides: the local commit stays, nothing is merged.
  const std::string local = c.tip();
  Clone other;
  // Sets up a second clone as if it had just synced: the ref comes by a direct fetch, the base is
  // stamped with the same tip and the files are copied from that ref. The edit of rec_a is then
  // its one change, with `local` as the common ancestor of both sides.
  git(other.root, {"fetch", "-q", c.root.string(), "refs/olvet/store:refs/olvet/store"});
  st::stamp_store_base(other.root, local);
  other.put_store(c.on_ref());
  other.put(rec_a, "theirs");
  EXPECT_EQ(commit(other), "NoRemote");
  git(c.root, {"fetch", "-q", other.root.string(), "refs/olvet/store:" + std::string(st::remote_tracking_store_ref)});
  c.put(rec_a, "ours");
  // A clash is reported as a successful call whose outcome lists the paths, each with the
  // `.olvet/` prefix. The commit itself is made before that and stays on the local ref, so the
  // user's edit is kept even though the merge is left undone.
  auto clash = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 2s);
  ASSERT_TRUE(clash.ok()) << clash.message();
  EXPECT_EQ(clash->value, (st::StoreSyncOutcome{st::StoreSyncOutcome::Conflict{{".olvet/" + rec_a}}}).value);
  EXPECT_EQ(parents_of(c, c.tip()), local) << "the change is committed here";
  EXPECT_EQ(c.working()[rec_a], "ours");

  // Tips that share no history are not merged.
  const std::string stranger = git(c.root, {"commit-tree", c1 + "^{tree}", "-m", "stranger"});
  // Without `-p`, commit-tree makes a root commit. Its tree equals that of c1, but it shares no
  // ancestor with the local tip, and it is the history, not the content, that decides whether a
  // merge is possible.
  git(c.root, {"update-ref", std::string(st::remote_tracking_store_ref), stranger});
  c.put(rec_a, "again");
  const std::string before = c.tip();
  EXPECT_EQ(refused(c), unrelated);
  EXPECT_EQ(c.tip(), before) << "a refusal changes nothing";

  Clone fresh;
  fresh.put(rec_a, "mine");
  // This clone has a fetched remote tip but no store ref of its own, so there is no local commit
  // to merge with. It gets the refusal for being behind, not the one for unrelated histories, and
  // its ref is still missing afterwards, which tip() shows as an empty string.
  git(fresh.root, {"fetch", "-q", c.root.string(), "refs/olvet/store:" + std::string(st::remote_tracking_store_ref)});
  EXPECT_EQ(refused(fresh), behind_remote) << "a first commit over a fetched remote tip";
  EXPECT_EQ(fresh.tip(), "");
}

TEST(StoreCommit, IdentityIsTheOneGitResolves) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put(rec_a, "a1");
  {
    // The two GIT_AUTHOR variables override the configured identity for the author alone. The
    // committer still comes from the configuration, which is why the expected line ends in "Test".
    // The inner block drops the guards before the log is read.
    EnvGuard name("GIT_AUTHOR_NAME", "Env Author");
    EnvGuard mail("GIT_AUTHOR_EMAIL", "env@example.com");
    commit(c);
  }
  EXPECT_EQ(git(c.root, {"log", "-1", "--format=%an <%ae> / %cn", "refs/olvet/store"}),
            "Env Author <env@example.com> / Test");

}

// libgit2 reads the user's configuration paths once per process: a child without any
// identity commits.
TEST(StoreCommitDeathTest, WithoutAnIdentityNothingIsCommitted) {
  // In this style the child is a fresh run of the test program that repeats the test up to
  // EXPECT_EXIT, so it does not inherit configuration paths that libgit2 has already read in this
  // process. A plain fork would carry them over, and the new HOME would come too late. The setup
  // below therefore runs in the child as well, with a home and clone of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempRepo home;
  Clone c;
  git(c.root, {"config", "--unset", "user.name"});
  git(c.root, {"config", "--unset", "user.email"});
  c.put(rec_a, "a1");
  auto attempt = [&] {
    ::setenv("HOME", home.root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.root.c_str(), 1);
    // Git takes an identity from these variables before it looks at the configuration, and EMAIL
    // serves as a fallback for the address. One left set by the surrounding environment could
    // supply part of an identity.
    for (const char* n : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"}) {
      ::unsetenv(n);
    }
    auto done = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 2s);
    // The exit status tells the cases apart: 0 means that a commit was made, 3 that it was refused
    // with the message on stderr. std::_Exit skips destructors and exit handlers, so the child
    // ends here without running the rest of the test.
    if (done.ok()) std::_Exit(0);
    std::fprintf(stderr, "%s\n", done.message().c_str());
    std::_Exit(3);
  };
  EXPECT_EXIT(attempt(), testing::ExitedWithCode(3),
              "Failed to commit store mutation through libgit2: Author identity unknown");
  EXPECT_EQ(c.tip(), "");
  EXPECT_EQ(olvet::model::git_remote::store::read_store_base(c.root), std::nullopt);
}

TEST(StoreCommit, ARefLockLeftBehindFailsTheCommitAndStays) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  c.put(rec_a, "a1");
  commit(c);
  const std::string tip = c.tip();
  const fs::path lock = c.root / ".git" / "refs" / "olvet" / "store.lock";
  // Git guards a loose ref with a file of the same name plus `.lock`, and its mere existence
  // blocks a writer, so an empty file is enough. The file may belong to another process that is
  // still writing, so a failed commit must leave it in place as well as leaving the ref unmoved.
  c.write(".git/refs/olvet/store.lock", "");
  c.put(rec_a, "a2");
  auto done = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 2s);
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(done.message().starts_with("Failed to commit store mutation through libgit2: ")) << done.message();
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_EQ(c.tip(), tip);
  // git's own ref move reports it as well.
  const std::string moved = git(c.root, {"commit-tree", tip + "^{tree}", "-m", "x"});
  auto update = olvet::model::git_remote::runtime::update_store_ref(c.root, moved, tip);
  ASSERT_FALSE(update.ok());
  EXPECT_NE(update.message().find("store.lock"), std::string::npos) << update.message();
  EXPECT_TRUE(fs::exists(lock));
}

TEST(StoreCommit, PushesToOriginHereOrInTheBackground) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone c(origin);
  c.put(rec_a, "a1");
  EXPECT_EQ(commit(c), "Pushed");
  EXPECT_EQ(origin.tip(), c.tip());
  c.put(rec_a, "a2");
  // With `true` the push is handed to the background and the call returns at once. "Queued" says
  // nothing about whether origin has the commit, so the tips can be compared only after the wait
  // below has returned.
  auto queued = st::commit_store_mutation_inner_with_timeout(c.root, "m", true, 5s);
  ASSERT_TRUE(queued.ok()) << queued.message();
  EXPECT_EQ(st::store_sync_outcome_text(*queued), "Queued");
  // Ended before the test returns: the push still updates the clone after origin moved.
  EXPECT_TRUE(st::wait_for_background_pushes(30s));
  EXPECT_EQ(origin.tip(), c.tip());
}

TEST(StoreCommit, RecordsThatVanishedWithoutARemovalAreNeverCommitted) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone c(origin);
  c.put_store({{"store.meta", "m"}, {rec_a, "a1"}, {rec_b, "b1"}});
  ASSERT_EQ(commit(c), "Pushed");
  const std::string published = c.tip();

  // Whatever front end commits (a background push included), the loss is refused.
  fs::remove_all(c.root / ".olvet" / "records");
  // The change to store.meta gives the commit something to record besides the missing files. The
  // refusal covers the whole commit, so this edit is held back too. Neither ref moves, which is
  // why the second round of the loop meets the same state and expects the same message.
  c.put("store.meta", "m2");
  for (const bool background : {false, true}) {
    auto refused = st::commit_store_mutation_inner_with_timeout(c.root, "m", background, 5s);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().starts_with("Refusing to commit the store: 2 record file(s) on refs/olvet/store are "
                                              "missing from the working .olvet/ and no command removed them: "
                                              ".olvet/records/issues/ISS-1.rec, .olvet/records/issues/ISS-2.rec."))
        << refused.message();
    EXPECT_EQ(c.tip(), published);
    EXPECT_EQ(origin.tip(), published);
  }

  // Back from the ref, with one record removed as a save removes it: that one goes.
  git(c.root, {"restore", "--source=refs/olvet/store", "--worktree", "--", ".olvet/records"});
  c.drop(rec_b);
  EXPECT_EQ(commit(c), "Pushed");
  EXPECT_EQ(origin.tip(), c.tip());
  EXPECT_EQ(c.on_ref(), (Files{{"store.meta", "m2"}, {rec_a, "a1"}}));
  // The noted removal was taken by that commit: the next loss is refused again.
  fs::remove(c.root / ".olvet" / rec_a);
  c.put("store.meta", "m3");
  EXPECT_FALSE(st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 5s).ok());
}

// ----- sync -------------------------------------------------------------------------------

TEST(StoreSyncLongTest, DecidesBetweenPullPushAndMerge) {
  const sharing_test::PushLimit push_limit;
  Clone lone;
  // A remote exists but is not called origin, and the sync still answers "NoRemote": the store is
  // shared through origin alone.
  git(lone.root, {"remote", "add", "upstream", "/nonexistent"});
  EXPECT_EQ(sync(lone), "NoRemote");

  Origin origin;
  Clone a(origin);
  Clone b(origin);
  EXPECT_EQ(sync(a), "UpToDate") << "neither tip";

  b.put_store({{rec_a, "a1"}, {rec_b, "b1"}});
  ASSERT_EQ(commit(b), "Pushed");
  EXPECT_EQ(sync(a), "Pulled") << "only the remote tip";
  EXPECT_EQ(a.tip(), b.tip());
  EXPECT_EQ(sync(a), "UpToDate") << "equal tips";

  // The pull above moved the ref of `a`, but its working files were never written. Files and base
  // are set to that tip here, so the a2 that follows is the one local change and the commit has
  // the pulled tip as its parent.
  a.put_store({{rec_a, "a1"}, {rec_b, "b1"}});
  st::stamp_store_base(a.root, a.tip());
  a.put(rec_a, "a2");
  ASSERT_TRUE(commit_offline(a, origin).starts_with("Deferred"));
  EXPECT_EQ(sync(a), "Pushed") << "the remote tip behind";
  EXPECT_EQ(origin.tip(), a.tip());

  ASSERT_EQ(sync(b), "Pulled") << "the local tip behind";
  EXPECT_EQ(b.tip(), a.tip());

  // Different records on each side merge and go out.
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  b.put(rec_b, "b2");
  ASSERT_EQ(commit(b), "Pushed");
  a.put(rec_a, "a3");
  const std::string local = commit_offline(a, origin);
  ASSERT_TRUE(local.starts_with("Deferred")) << local;
  const std::string mine = a.tip();
  EXPECT_EQ(sync(a), "Pushed") << "diverged, clean";
  // The local tip is the first parent and the fetched one the second. Since the shared ancestor
  // holds a2 and b1, one side's a3 and the other side's b2 can both be taken without a choice.
  EXPECT_EQ(parents_of(a, a.tip()), mine + " " + b.tip());
  EXPECT_EQ(git(a.root, {"log", "-1", "--format=%s", "refs/olvet/store"}), sy::merge_commit_message);
  EXPECT_EQ(origin.tip(), a.tip());
  EXPECT_EQ(a.on_ref(), (Files{{rec_a, "a3"}, {rec_b, "b2"}}));

  // The same record on both sides waits for a resolution.
  ASSERT_EQ(sync(b), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  b.put(rec_a, "b's a");
  ASSERT_EQ(commit(b), "Pushed");
  ASSERT_TRUE(sy::reconcile_store_if_behind(a.root).ok());
  a.put(rec_a, "a's a");
  ASSERT_TRUE(commit_offline(a, origin).starts_with("Deferred"));
  const std::string before = a.tip();
  // Both sides changed rec_a since the last common tip, so the sync names the path and stops. The
  // local ref is not moved and nothing is pushed: origin keeps the commit of `b`, and `a` keeps
  // its own until the conflict is resolved.
  EXPECT_EQ(sync(a), "Conflict(.olvet/records/issues/ISS-1.rec)");
  EXPECT_EQ(a.tip(), before);
  EXPECT_NE(origin.tip(), before);
}

TEST(StoreSync, FetchOutcomes) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone c(origin);
  // An origin that answers but has no store ref is a case of its own, apart from Failed below. A
  // first push can follow the former, while the latter says nothing about what origin holds.
  EXPECT_EQ(sy::fetch_remote_store_ref(c.root), (sy::RemoteStoreFetch{sy::RemoteStoreFetch::RemoteMissing{}}));
  c.put(rec_a, "a1");
  commit(c);
  EXPECT_EQ(sy::fetch_remote_store_ref(c.root), (sy::RemoteStoreFetch{sy::RemoteStoreFetch::Fetched{c.tip()}}));
  // The fetch puts the tip under a separate ref and leaves refs/olvet/store to the caller, who can
  // then compare the two before moving it.
  EXPECT_EQ(c.tip(std::string(st::sync_store_ref)), c.tip());

  git(c.root, {"remote", "set-url", "origin", "/nonexistent/origin"});
  const auto failed = sy::fetch_remote_store_ref(c.root);
  ASSERT_TRUE(std::holds_alternative<sy::RemoteStoreFetch::Failed>(failed.value));
  EXPECT_NE(std::get<sy::RemoteStoreFetch::Failed>(failed.value).message.find("does not appear to be a git repository"),
            std::string::npos);
  EXPECT_EQ(sync(c).substr(0, 9), "Deferred(");
}

TEST(StoreSync, FetchTimeOutsAreRetriedWithBackoffAndKillTheWholeGroup) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  git(c.root, {"remote", "add", "origin", "ssh://hang.invalid/x.git"});
  TempRepo pids;
  // The script starts a `sleep`, notes its pid and waits for it. Killing the script alone would
  // leave the `sleep` running for 30 s, so the noted pids show whether the whole process group was
  // ended.
  FakeSsh ssh("sleep 30 &\necho $! >> " + (pids.root / "children").string() + "\nwait\n");
  EnvGuard limit("OLVET_GIT_NETWORK_TIMEOUT_MS", "300");
  const auto start = std::chrono::steady_clock::now();
  const auto fetched = sy::fetch_remote_store_ref(c.root);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(fetched, (sy::RemoteStoreFetch{sy::RemoteStoreFetch::TimedOut{"git fetch timed out after 300ms"}}));
  // Three attempts of 300 ms with pauses of 200 ms and 400 ms between them make at least 900 + 600
  // = 1500 ms. A single attempt, or retries without the growing pause, would return sooner.
  EXPECT_GE(spent, 3 * 300ms + 200ms + 400ms);
  EXPECT_LT(spent, 10s);  // far below the children's 30 s, with room for a loaded machine
  const std::string children = file_text(pids.root / "children");
  int count = 0;
  // Takes one pid per line. If the last line has no newline, `find` gives npos, `substr` stops at
  // the end of the text and `at` is set to the size, so the loop still ends.
  for (std::size_t at = 0; at < children.size();) {
    const std::size_t nl = children.find('\n', at);
    const pid_t pid = std::stoi(children.substr(at, nl - at));
    EXPECT_TRUE(test_support::process_ends_within(pid)) << "child " << pid << " of the ssh script outlived the time limit";
    ++count;
    at = nl == std::string::npos ? children.size() : nl + 1;
  }
  // The time spent shows the three attempts; on a loaded machine an attempt can time out
  // before its script has written its child's pid.
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 3);
}

TEST(StoreSyncLongTest, PushOutcomes) {
  const sharing_test::PushLimit push_limit;
  {
    Clone c;
    git(c.root, {"remote", "add", "origin", "ssh://refused.invalid/x.git"});
    FakeSsh ssh("echo 'Permission denied (publickey).' >&2\nexit 255\n");
    c.put(rec_a, "a1");
    const std::string out = commit(c);
    EXPECT_TRUE(out.starts_with("Deferred(Permission denied (publickey).; ")) << out;
    EXPECT_TRUE(out.ends_with(". Run `olvet enable --git-auth` to switch origin to HTTPS and configure GitHub "
                              "credential-helper auth for resident owners)"))
        << out;
  }
  {
    Origin origin;
    // The server no longer announces atomic pushes, so git on the client side gives up before it
    // sends any ref. That is why origin has no store tip afterwards, and why the outcome can state
    // that nothing was published.
    git(origin.root, {"config", "receive.advertiseAtomic", "false"});
    Clone c(origin);
    c.put(rec_a, "a1");
    const std::string out = commit(c);
    EXPECT_TRUE(out.starts_with("Deferred(coordination remote rejected the atomic push: its server does not support "
                                "`git push --atomic`, so NOTHING was published"))
        << out;
    EXPECT_NE(out.find("the receiving end does not support --atomic push"), std::string::npos) << out;
    EXPECT_EQ(origin.tip(), "");
  }
  {
    Origin origin;
    Clone a(origin);
    Clone b(origin);
    a.put(rec_a, "a1");
    ASSERT_EQ(commit(a), "Pushed");
    b.put(rec_b, "b1");
    git(b.root, {"remote", "set-url", "origin", "/nonexistent"});
    commit(b);
    git(b.root, {"remote", "set-url", "origin", origin.root.string()});
    // `b` made its commit without having seen the tip of `a`, so origin turns the push down as not
    // a fast-forward. Called directly, the push does not fetch or merge: it reports the rejection
    // as Deferred and leaves both tips as they were.
    auto pushed = sy::push_store_ref_with_timeout(b.root, 5s);
    ASSERT_TRUE(pushed.ok());
    const auto* deferred = std::get_if<st::StoreSyncOutcome::Deferred>(&pushed->value);
    ASSERT_NE(deferred, nullptr);
    EXPECT_NE(deferred->message.find("rejected"), std::string::npos) << deferred->message;
    EXPECT_FALSE(deferred->message.starts_with("coordination remote rejected the atomic push"))
        << "a ref turned down is not a server without atomic pushes: " << deferred->message;
    EXPECT_EQ(origin.tip(), a.tip()) << "nothing forced";
  }
  {
    // The command line's publish fetches what turned its push down and merges.
    Origin origin;
    Clone a(origin);
    Clone b(origin);
    a.put(rec_a, "a1");
    ASSERT_EQ(commit(a), "Pushed");
    // `b` takes the store while origin is still at a1, and `a` publishes a2 after that. The commit
    // of `b` thus starts from an older tip and its first push is bound to be turned down. After
    // the merge its files hold a2 from `a` next to its own b1.
    ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(b.root).ok());
    a.put(rec_a, "a2");
    ASSERT_EQ(commit(a), "Pushed");
    b.put(rec_b, "b1");
    auto published = st::publish_store_mutation(b.root, "m");
    ASSERT_TRUE(published.ok()) << published.message();
    EXPECT_EQ(st::store_sync_outcome_text(*published), "Pushed");
    EXPECT_EQ(origin.tip(), b.tip());
    EXPECT_EQ(git(b.root, {"log", "-1", "--format=%s", "refs/olvet/store"}), sy::merge_commit_message);
    EXPECT_EQ(b.working(), (Files{{rec_a, "a2"}, {rec_b, "b1"}}));
  }
  {
    Origin origin;
    Clone c(origin);
    c.put(rec_a, "a1");
    ASSERT_EQ(commit(c), "Pushed");
    EXPECT_EQ(c.tip(std::string(st::remote_tracking_store_ref)), c.tip());
    // A successful push leaves two local traces: the tracking ref and a watermark with the pushed
    // commit and the URL it went to. With the URL stored, a mark can be told from one made for
    // another origin.
    const auto marks = olvet::model::publish_state::load_watermarks(c.root);
    ASSERT_TRUE(marks.store.has_value());
    EXPECT_EQ(marks.store->sha, c.tip());
    EXPECT_EQ(marks.store->url, origin.root.string());
    // An empty list of refspecs has nothing to publish and yields "UpToDate" at once. It must not
    // reach git as a push without refspecs, which would fall back on git's own defaults.
    EXPECT_EQ(st::store_sync_outcome_text(*sy::publish_refs_atomic_attempt(c.root, {}, 2s).result), "UpToDate");
    // Both refs in one push; the branch's tracking ref follows.
    auto both = sy::publish_refs_atomic_attempt(c.root, {"refs/olvet/store:refs/olvet/store", "refs/heads/main:refs/heads/main"}, 5s);
    ASSERT_TRUE(both.result.ok());
    EXPECT_EQ(c.tip("refs/remotes/origin/main"), c.tip("refs/heads/main"));
    EXPECT_EQ(git(origin.root, {"rev-parse", "main"}), c.tip("refs/heads/main"));
  }
}

TEST(StoreSync, PushTimeOutsAreDeferredAndLeaveLocalRefs) {
  const sharing_test::PushLimit push_limit;
  Clone c;
  git(c.root, {"remote", "add", "origin", "ssh://hang.invalid/x.git"});
  FakeSsh ssh("sleep 30\n");
  EnvGuard retries("OLVET_STORE_SYNC_RETRIES", "2");
  EnvGuard backoff("OLVET_STORE_SYNC_BACKOFF_MS", "50");
  EnvGuard short_push("OLVET_STORE_PUSH_TIMEOUT_MS", "200");
  c.put(rec_a, "a1");
  // The limit is given both here and through OLVET_STORE_PUSH_TIMEOUT_MS, because
  // commit_store_mutation at the end of the test takes no limit as an argument. In both calls the
  // commit is made before the push is tried, so the local ref exists although nothing reached
  // origin.
  auto done = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 200ms);
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(st::store_sync_outcome_text(*done),
            "Deferred(git push --atomic timed out after 200ms without progress; local refs intact. The next change "
            "publishes them; on a slow link raise OLVET_STORE_PUSH_TIMEOUT_MS (the milliseconds a push may go without "
            "progress))");
  EXPECT_NE(c.tip(), "");
  EXPECT_TRUE(st::commit_store_mutation(c.root, "m").ok()) << "a deferred push is no failure";
}

TEST(StoreSyncLongTest, APushThatKeepsMovingOverASlowLinkFinishesPastItsLimit) {
  // A link of 256 KiB/s to origin, through an ssh that relays to git-receive-pack there.
  Origin origin;
  Clone c;
  git(c.root, {"remote", "add", "origin", "slow.invalid:" + origin.root.string()});
  // The last argument git gives to ssh is the command for the remote side, which the script runs
  // locally. It passes on at most 8192 bytes at a time and then sleeps for 8192 / 262144 s, about
  // 31 ms, so data keeps moving at short intervals. Closing the pipe at the end lets the receiver
  // finish, and its exit status becomes that of the script, as with a real ssh.
  FakeSsh ssh(
      "exec /usr/bin/python3 -c '\n"
      "import os, subprocess, sys, time\n"
      "remote = subprocess.Popen(sys.argv[-1], shell=True, stdin=subprocess.PIPE)\n"
      "while True:\n"
      "    data = os.read(0, 8192)\n"
      "    if not data: break\n"
      "    remote.stdin.write(data); remote.stdin.flush()\n"
      "    time.sleep(len(data) / 262144)\n"
      "remote.stdin.close()\n"
      "sys.exit(remote.wait())\n"
      "' \"$@\"\n");
  // With a single try the push cannot succeed by being repeated: the one attempt has to outlast
  // the limit.
  EnvGuard retries("OLVET_STORE_SYNC_RETRIES", "1");
  // About 1.5 MiB that does not compress: some six seconds on that link.
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 400; ++i) {
    std::string record;
    for (int j = 0; j < 4000; ++j) {
      // A xorshift generator with a fixed start value gives the same records on every run. Its
      // state must not be zero, or it would stay zero. The characters run from '!' to 'z', and 400
      // records of 4000 characters make 1,600,000 bytes, while the link carries about 393,000
      // bytes in the 1.5 s of the limit.
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      record += static_cast<char>('!' + x % 90);
    }
    c.put(fmt::format("records/issues/ISS-{}.rec", i), record);
  }
  const auto started = std::chrono::steady_clock::now();
  // The 1500 ms bound the time without progress, not the whole push. A limit on the total would
  // end this push as Deferred, since the check on the elapsed time shows that it ran longer.
  auto done = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 1500ms);
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_EQ(st::store_sync_outcome_text(*done), "Pushed");
  EXPECT_GT(std::chrono::steady_clock::now() - started, 1500ms) << "the link was not slow enough to show anything";
  EXPECT_EQ(origin.tip(), c.tip());
}

// ----- reconcile --------------------------------------------------------------------------

TEST(StoreReconcileLongTest, FollowsAFetchedTipAndBringsTheWorkingStoreUp) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone a(origin);
  Clone b(origin);
  a.put_store({{rec_a, "a1"}, {rec_b, "b1"}});
  ASSERT_EQ(commit(a), "Pushed");
  TempRepo outside;
  EXPECT_EQ(*sy::reconcile_store_if_behind(outside.root), olvet::model::git_remote::store_drift::StoreDrift::NoStore);

  // Fills the tracking ref alone, so `b` knows the remote tip but has neither a store ref nor
  // working files. The reconcile then creates the ref and still answers NoStore, because it does
  // not write a working store where there is none. That is left to materialize_store_if_absent.
  git(b.root, {"fetch", "-q", "origin", "+refs/olvet/store:" + std::string(st::remote_tracking_store_ref)});
  auto drift = sy::reconcile_store_if_behind(b.root);
  ASSERT_TRUE(drift.ok()) << drift.message();
  EXPECT_EQ(*drift, olvet::model::git_remote::store_drift::StoreDrift::NoStore);
  EXPECT_EQ(b.tip(), a.tip()) << "the local ref follows the fetched tip";
  ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(b.root).ok());
  EXPECT_EQ(b.working(), (Files{{rec_a, "a1"}, {rec_b, "b1"}}));

  // A deletion on one clone arrives on the other.
  a.drop(rec_b);
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_EQ(sync(b), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  EXPECT_EQ(b.working(), (Files{{rec_a, "a1"}}));
  EXPECT_EQ(*sy::reconcile_store_if_behind(b.root), olvet::model::git_remote::store_drift::StoreDrift::InSync);
  EXPECT_EQ(st::read_store_base(b.root), b.tip());
}

// ----- resolution -------------------------------------------------------------------------

TEST(StoreResolveLongTest, OutcomesBeforeAnyDivergence) {
  const sharing_test::PushLimit push_limit;
  auto resolve = [](const Clone& c) {
    auto r = st::resolve_store_conflict(c.root, st::StoreConflictSide::KeepMine);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? st::store_sync_outcome_text(r->outcome) : r.message();
  };
  Clone lone;
  EXPECT_EQ(resolve(lone), "NoRemote");
  Origin origin;
  Clone a(origin);
  // An origin without a store ref is an error here, while having no origin at all was an outcome
  // above.
  EXPECT_EQ(st::resolve_store_conflict(a.root, st::StoreConflictSide::KeepMine).message(),
            "no remote store ref to resolve against");
  EXPECT_EQ(*st::store_conflict_paths(a.root), std::vector<std::string>());

  Clone b(origin);
  b.put_store({{rec_a, "a1"}});
  ASSERT_EQ(commit(b), "Pushed");
  // Without a divergence there is no side to choose, so the resolution acts like a sync: it pulls
  // if behind, does nothing if equal and pushes if ahead, and KeepMine plays no part.
  EXPECT_EQ(resolve(a), "Pulled");
  EXPECT_EQ(a.tip(), b.tip());
  ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(a.root).ok());
  EXPECT_EQ(a.working(), (Files{{rec_a, "a1"}}));
  EXPECT_EQ(resolve(a), "UpToDate");
  a.put(rec_b, "b1");
  ASSERT_TRUE(commit_offline(a, origin).starts_with("Deferred"));
  EXPECT_EQ(resolve(a), "Pushed");
  EXPECT_EQ(origin.tip(), a.tip());
  // Unlike `a` in its first pull, `b` has a working store here, and the resolution updates its
  // files itself. No reconcile is needed before they are compared.
  EXPECT_EQ(resolve(b), "Pulled");
  EXPECT_EQ(b.working(), (Files{{rec_a, "a1"}, {rec_b, "b1"}}));

  git(a.root, {"remote", "set-url", "origin", "/nonexistent/origin"});
  EXPECT_EQ(resolve(a).substr(0, 9), "Deferred(");
  EXPECT_EQ(*st::store_conflict_paths(a.root), std::vector<std::string>()) << "origin unreachable";
}

TEST(StoreResolveLongTest, DivergedTipsAreBackedUpAndMergedKeepingTheChosenSide) {
  const sharing_test::PushLimit push_limit;
  for (const auto side : {st::StoreConflictSide::KeepMine, st::StoreConflictSide::TakeRemote}) {
    const bool mine = side == st::StoreConflictSide::KeepMine;
    Origin origin;
    Clone a(origin);
    Clone b(origin);
    a.put_store({{rec_a, "a1"}, {rec_b, "b1"}});
    ASSERT_EQ(commit(a), "Pushed");
    ASSERT_EQ(sync(b), "Pulled");
    ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(b.root).ok());
    b.put(rec_a, "remote a");
    b.put("records/issues/ISS-3.rec", "remote only");
    ASSERT_EQ(commit(b), "Pushed");
    // The two sides differ in three ways, but only rec_a was changed on both. The local removal of
    // rec_b and the remote addition of ISS-3 are one-sided, so both are kept whichever side is
    // chosen, and `expected` varies in rec_a alone.
    a.put(rec_a, "local a");
    a.drop(rec_b);
    ASSERT_TRUE(commit_offline(a, origin).starts_with("Deferred"));
    const std::string l = a.tip();
    const std::string r = b.tip();

    EXPECT_EQ(*st::store_conflict_paths(a.root), std::vector<std::string>{".olvet/records/issues/ISS-1.rec"});
    auto report = st::resolve_store_conflict(a.root, side);
    ASSERT_TRUE(report.ok()) << report.message();
    EXPECT_EQ(st::store_sync_outcome_text(report->outcome), "Pushed");
    EXPECT_EQ(report->resolved,
              (std::vector<st::ResolvedConflict>{{".olvet/records/issues/ISS-1.rec", mine ? "mine" : "remote"}}));
    ASSERT_EQ(report->backups.size(), 2u);
    EXPECT_TRUE(report->backups[0].starts_with("refs/olvet/backup/local-"));
    EXPECT_TRUE(report->backups[1].starts_with("refs/olvet/backup/remote-"));
    // The backups are listed local first, then remote, and point to the tips from before the
    // merge. The version that was not chosen stays reachable through them.
    EXPECT_EQ(a.tip(report->backups[0]), l);
    EXPECT_EQ(a.tip(report->backups[1]), r);
    EXPECT_EQ(parents_of(a, a.tip()), l + " " + r);
    EXPECT_EQ(git(a.root, {"log", "-1", "--format=%s", "refs/olvet/store"}),
              std::string("chore(olvet): reconcile diverged store (") + (mine ? "keep-mine" : "take-remote") +
                  ") (FEAT-32)");
    EXPECT_EQ(origin.tip(), a.tip());
    const Files expected = {{rec_a, mine ? "local a" : "remote a"}, {"records/issues/ISS-3.rec", "remote only"}};
    EXPECT_EQ(a.on_ref(), expected);
    EXPECT_EQ(a.working(), expected) << "the working store takes the resolved tree";

    // The other clone converges.
    ASSERT_EQ(sync(b), "Pulled");
    ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
    EXPECT_EQ(b.working(), expected);
    // Comparing tree ids covers the names, modes and contents of the whole store in one step,
    // whatever the commits above them look like.
    EXPECT_EQ(git(b.root, {"rev-parse", "refs/olvet/store^{tree}"}), git(a.root, {"rev-parse", "refs/olvet/store^{tree}"}));
  }
}

// ----- two clones end to end ---------------------------------------------------------------

TEST(StoreSharingLongTest, TwoClonesEditingDifferentRecordsConverge) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone a(origin);
  Clone b(origin);
  a.put_store({{"store.meta", "m"}, {rec_a, "a1"}, {rec_b, "b1"}});
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(b.root).ok());

  a.put(rec_a, "a2");
  ASSERT_EQ(commit(a), "Pushed");
  // b has not synced since a plain fetch: its commit is merged with the fetched tip,
  // and its working store takes a's edit.
  git(b.root, {"fetch", "-q", "origin"});
  b.put(rec_b, "b2");
  // The capture is opened right before the commit and read right after it, so the empty text
  // speaks for this commit alone.
  testing::internal::CaptureStderr();
  ASSERT_EQ(commit(b), "Pushed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing changed on both sides";
  EXPECT_EQ(b.working(), (Files{{"store.meta", "m"}, {rec_a, "a2"}, {rec_b, "b2"}}));
  EXPECT_EQ(git(b.root, {"log", "-1", "--format=%s", "refs/olvet/store"}), sy::merge_commit_message);

  // Both sides edit other records without syncing first; each syncs and reconciles.
  ASSERT_EQ(sync(a), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(a.root).ok());
  a.put(rec_a, "a3");
  ASSERT_TRUE(commit_offline(a, origin).starts_with("Deferred"));
  b.put("records/issues/ISS-3.rec", "c1");
  ASSERT_EQ(commit(b), "Pushed");
  ASSERT_EQ(sync(a), "Pushed");
  ASSERT_TRUE(sy::reconcile_store_if_behind(a.root).ok());
  ASSERT_EQ(sync(b), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  const Files expected = {{"store.meta", "m"}, {rec_a, "a3"}, {rec_b, "b2"}, {"records/issues/ISS-3.rec", "c1"}};
  EXPECT_EQ(a.working(), expected);
  EXPECT_EQ(b.working(), expected);
  EXPECT_EQ(a.tip(), b.tip());
  EXPECT_EQ(origin.tip(), a.tip());
  // Once converged, files, base and ref agree in both clones, so a commit finds nothing to record.
  // A merge that left the working files different from its tree would show up here as an extra
  // commit.
  EXPECT_EQ(commit(a), "UpToDate");
  EXPECT_EQ(commit(b), "UpToDate");
}

// ----- through the store's own writer and loader -----------------------------------------

namespace {

namespace ps = olvet::model::project_store;

// Issues made here differ in id and title alone, so a difference between two stores comes from the
// fields that the tests change.
ps::issue_types::IssueRecord issue(const std::string& id, const std::string& title) {
  ps::issue_types::IssueRecord r = ps::samples::minimal_issue();
  r.issue_id = id;
  r.title = title;
  return r;
}

// Loads the clone's store, nothing set aside, and gives its issues' titles by id.
std::map<std::string, std::string> titles(const Clone& c) {
  auto loaded = ps::container::load(c.root);
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  // The map orders the titles by id, so two clones compare equal even if their stores list the
  // issues in a different order.
  std::map<std::string, std::string> out;
  if (!loaded.ok()) return out;
  EXPECT_TRUE(loaded->quarantined_records.empty());
  for (const auto& r : loaded->issues.entries) out[r.issue_id] = r.title;
  return out;
}

// Changes the working store through the store's own writer and makes no commit, so the callers
// commit afterwards. An id that is not in the store changes nothing and still returns ok.
base::Status retitle(const Clone& c, const std::string& id, const std::string& title) {
  return ps::container::update_raw(c.root, [&](ps::types::ProjectStore& s) {
    for (auto& r : s.issues.entries) {
      if (r.issue_id == id) r.title = title;
    }
    return base::ok();
  });
}

}  // namespace

TEST(StoreSharingLongTest, StoresSavedByTheWriterConvergeAcrossClones) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone a(origin);
  Clone b(origin);
  ps::types::ProjectStore store = ps::types::ProjectStore::create("demo", "Demo");
  store.issues.entries = {issue("ISS-1", "one"), issue("ISS-2", "two"), issue("ISS-3", "three")};
  // The save writes the working files of `a`. They reach the ref and origin with the commit that
  // follows, and `b` then builds its own files from what was published.
  ASSERT_TRUE(ps::container::save_raw(store, a.root).ok());
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(b.root).ok());
  EXPECT_EQ(titles(b), titles(a));

  // Different records on each side, neither synced first.
  ASSERT_TRUE(retitle(a, "ISS-1", "one by a").ok());
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(retitle(b, "ISS-2", "two by b").ok());
  ASSERT_TRUE(commit_offline(b, origin).starts_with("Deferred"));
  EXPECT_EQ(sync(b), "Pushed");
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  EXPECT_EQ(sync(a), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(a.root).ok());
  const std::map<std::string, std::string> both = {{"ISS-1", "one by a"}, {"ISS-2", "two by b"}, {"ISS-3", "three"}};
  EXPECT_EQ(titles(a), both);
  EXPECT_EQ(titles(b), both);
  EXPECT_EQ(git(a.root, {"rev-parse", "refs/olvet/store^{tree}"}), git(b.root, {"rev-parse", "refs/olvet/store^{tree}"}));

  // A record deleted on one clone disappears on the other.
  ASSERT_TRUE(ps::container::update_raw(a.root, [](ps::types::ProjectStore& s) {
                // The record is removed through the writer, not by deleting its file, so the
                // commit below accepts the missing file as a removal. A file that simply vanished
                // would make it refuse.
                std::erase_if(s.issues.entries, [](const auto& r) { return r.issue_id == "ISS-3"; });
                return base::ok();
              }).ok());
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_EQ(sync(b), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  EXPECT_EQ(titles(b), (std::map<std::string, std::string>{{"ISS-1", "one by a"}, {"ISS-2", "two by b"}}));

  // The same record on both sides, resolved by the side that keeps the remote version.
  ASSERT_TRUE(retitle(a, "ISS-1", "a again").ok());
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(retitle(b, "ISS-1", "b again").ok());
  ASSERT_TRUE(commit_offline(b, origin).starts_with("Deferred"));
  EXPECT_TRUE(sync(b).starts_with("Conflict("));
  auto resolved = st::resolve_store_conflict(b.root, st::StoreConflictSide::TakeRemote);
  ASSERT_TRUE(resolved.ok()) << resolved.message();
  EXPECT_EQ(st::store_sync_outcome_text(resolved->outcome), "Pushed");
  // The title is read back from the working files of `b` with no reconcile in between, so the
  // resolution itself must have replaced "b again" with the remote record. The result is a new
  // merge commit on origin, which `a` still has to pull, although its titles stay the same.
  EXPECT_EQ(titles(b).at("ISS-1"), "a again");
  ASSERT_EQ(sync(a), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(a.root).ok());
  EXPECT_EQ(titles(a), titles(b));
  EXPECT_EQ(commit(a), "UpToDate");
  EXPECT_EQ(commit(b), "UpToDate");
}
