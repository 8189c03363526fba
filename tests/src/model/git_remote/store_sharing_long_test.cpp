// Several processes on one store, and processes killed in the middle of a store
// checkout or commit.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sharing_fixture.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/record_samples.hpp"
#include "tests/base/src/child_test.hpp"
#include "tests/process_ended.hpp"

namespace fs = std::filesystem;
namespace st = olvet::model::git_remote::store;
namespace sy = olvet::model::git_remote::store_sync;
namespace dr = olvet::model::git_remote::store_drift;
using git_test::file_text;
using git_test::git;
using sharing_test::Clone;
using sharing_test::commit;
using sharing_test::Files;
using sharing_test::Origin;
using namespace std::chrono_literals;

namespace {

// Writes a record file the way a save does: under the store's snapshot lock.
void save_record(const fs::path& root, const std::string& name, const std::string& bytes) {
  auto saved = olvet::model::project_store::io::with_store_snapshot_lock(root / ".olvet", [&]() -> base::Status {
    fs::create_directories(root / ".olvet/records/issues");
    return base::atomic_file::write_file_atomic(root / ".olvet/records/issues" / name, bytes);
  });
  if (!saved.ok()) std::_Exit(4);
}

// The child tests below run in processes of their own (the test program started
// again), since a fork of this multi-threaded process could hang on a lock another
// thread held. Each says "ready" on its output when it starts its work.
void say_ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

// Rounds of a save and a commit on the clone at OLVET_STORE_CHILD_ROOT as writer
// OLVET_STORE_CHILD_WRITER; the store tips its commits published go to a file of the
// writer's name in OLVET_STORE_CHILD_LOG_DIR.
TEST(StoreSharingChild, SavesAndCommitsInRounds) {
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as a child of FourProcessesSavingAndCommittingLoseNothing";
  const fs::path root = base_test::child_parameter("OLVET_STORE_CHILD_ROOT");
  const std::string w = base_test::child_parameter("OLVET_STORE_CHILD_WRITER");
  const int rounds = std::stoi(base_test::child_parameter("OLVET_STORE_CHILD_ROUNDS"));
  say_ready();
  std::string committed;
  for (int r = 0; r < rounds; ++r) {
    save_record(root, fmt::format("W{}-{}.rec", w, r), fmt::format("worker {} round {}", w, r));
    auto done = st::commit_store_mutation_inner_with_timeout(root, "change", false, 5s);
    // A commit that lost the race fails; the next one carries its change.
    if (done.ok() && !std::holds_alternative<st::StoreSyncOutcome::UpToDate>(done->value)) {
      const auto tip = git_test::git_outcome(root, {"rev-parse", "refs/olvet/store"});
      committed += git_test::trimmed(tip.out) + "\n";
    }
  }
  ASSERT_TRUE(base::atomic_file::write_file_atomic(fs::path(base_test::child_parameter("OLVET_STORE_CHILD_LOG_DIR")) / w,
                                                   committed)
                  .ok());
}

// A reconcile of the clone at OLVET_STORE_CHILD_ROOT, to be killed on its way.
TEST(StoreSharingChild, Reconciles) {
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as a child of the killed-checkout tests";
  const fs::path root = base_test::child_parameter("OLVET_STORE_CHILD_ROOT");
  say_ready();
  (void)sy::reconcile_store_if_behind(root);
}

// A store commit on the clone at OLVET_STORE_CHILD_ROOT, to be killed on its way.
TEST(StoreSharingChild, Commits) {
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as a child of AKilledCommitLeavesAStoreTheNextCommitPublishes";
  const fs::path root = base_test::child_parameter("OLVET_STORE_CHILD_ROOT");
  say_ready();
  (void)st::commit_store_mutation_inner_with_timeout(root, "m", false, 5s);
}

base::process::Command store_child(const std::string& test, const fs::path& root) {
  auto c = base_test::child_test("StoreSharingChild." + test);
  c.set_env("OLVET_STORE_CHILD_ROOT", root.string());
  return c;
}

// Starts the child and returns once it said it starts its work.
base::process::LiveChild started(const base::process::Command& command) {
  auto live = base::process::start_live(command);
  if (auto* failed = std::get_if<base::process::Failed>(&live)) {
    ADD_FAILURE() << "the child did not start: " << failed->message;
    return {};
  }
  auto child = std::move(std::get<base::process::LiveChild>(live));
  std::string said;
  char buf[256];
  while (said.find("ready\n") == std::string::npos) {
    const ssize_t n = ::read(child.output.get(), buf, sizeof buf);
    if (n <= 0) {
      ADD_FAILURE() << "the child ended before its work: " << said;
      break;
    }
    said.append(buf, static_cast<std::size_t>(n));
  }
  return child;
}

// Kills the child and ages the snapshot lock file it may have left, as if the next
// run came a while later (a dead holder's lock is taken over once it is 10 s old).
// The children it left, on the clone and on origin, are waited for, as a user's next
// command would find them gone.
void kill_and_age(base::process::LiveChild& child, const fs::path& root, const fs::path& origin) {
  const test_support::LeftBehind left;
  if (child.pid > 0) ::kill(child.pid, SIGKILL);
  test_support::wait_until_no_git_runs_on({root, origin});
  base::process::end(child);
  left.wait();
  const fs::path lock = root / ".olvet" / "snapshot.lock";
  std::error_code ec;
  if (fs::exists(lock, ec)) fs::last_write_time(lock, fs::file_time_type::clock::now() - 60s, ec);
}

}  // namespace

namespace {

std::string sync(const Clone& c) {
  auto done = sy::sync_store_ref(c.root);
  return done.ok() ? st::store_sync_outcome_text(*done) : done.message();
}

}  // namespace

TEST(StoreSharingLongTest, FourProcessesSavingAndCommittingLoseNothing) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone c(origin);
  c.put_store({{"store.meta", "m"}});
  ASSERT_EQ(commit(c), "Pushed");
  const fs::path log_dir = c.root / "worker-logs";
  fs::create_directories(log_dir);
  constexpr int workers = 4;
  constexpr int rounds = 4;
  std::vector<std::future<base::process::Outcome>> writers;
  for (int w = 0; w < workers; ++w) {
    auto command = store_child("SavesAndCommitsInRounds", c.root);
    command.set_env("OLVET_STORE_CHILD_WRITER", std::to_string(w))
        .set_env("OLVET_STORE_CHILD_ROUNDS", std::to_string(rounds))
        .set_env("OLVET_STORE_CHILD_LOG_DIR", log_dir.string());
    writers.push_back(std::async(std::launch::async, [command] { return base::process::run(command); }));
  }
  for (auto& writer : writers) {
    const auto outcome = writer.get();
    const auto* finished = std::get_if<base::process::Finished>(&outcome);
    ASSERT_NE(finished, nullptr);
    EXPECT_TRUE(base_test::passed(*finished)) << finished->out << finished->err;
  }
  // One last commit and push publishes whatever the lost races left behind.
  const std::string last = commit(c);
  EXPECT_TRUE(last == "Pushed" || last == "UpToDate") << last;
  if (origin.tip() != c.tip()) {
    EXPECT_EQ(sync(c), "Pushed");
  }
  ASSERT_EQ(origin.tip(), c.tip());

  Files expected = {{"store.meta", "m"}};
  for (int w = 0; w < workers; ++w) {
    for (int r = 0; r < rounds; ++r) {
      expected[fmt::format("records/issues/W{}-{}.rec", w, r)] = fmt::format("worker {} round {}", w, r);
    }
  }
  EXPECT_EQ(c.on_ref(), expected);
  std::size_t successes = 0;
  for (int w = 0; w < workers; ++w) {
    const std::string ids = file_text(log_dir / fmt::format("{}", w));
    for (std::size_t at = 0; at < ids.size();) {
      const std::size_t nl = ids.find('\n', at);
      const std::string id = ids.substr(at, nl - at);
      at = nl + 1;
      ++successes;
      EXPECT_TRUE(git_test::git_outcome(c.root, {"merge-base", "--is-ancestor", id, origin.tip()}).success()) << id;
    }
  }
  EXPECT_GT(successes, 0u);
}

TEST(StoreSharingLongTest, AKilledCheckoutIsCompletedByTheNextReconcile) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone a(origin);
  Clone b(origin);
  Files first = {{"store.meta", "m1"}};
  for (int i = 0; i < 300; ++i) first[fmt::format("records/issues/ISS-{}.rec", i)] = fmt::format("v1 {}", i);
  a.put_store(first);
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(dr::materialize_store_if_absent(b.root).ok());
  Files second = {{"store.meta", "m2"}};
  for (int i = 0; i < 300; ++i) {
    if (i % 7 != 0) second[fmt::format("records/issues/ISS-{}.rec", i)] = fmt::format("v2 {} {}", i, std::string(200, 'x'));
  }
  a.put_store(second);
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_EQ(sync(b), "Pulled");
  b.put("records/issues/ISS-local.rec", "kept edit");

  for (const auto delay : {5ms, 40ms, 120ms}) {
    auto reconcile = started(store_child("Reconciles", b.root));
    std::this_thread::sleep_for(delay);
    kill_and_age(reconcile, b.root, origin.root);
  }
  auto drift = sy::reconcile_store_if_behind(b.root);
  ASSERT_TRUE(drift.ok()) << drift.message();
  Files expected = second;
  expected["records/issues/ISS-local.rec"] = "kept edit";
  Files working = b.working();
  // A killed writer's temporary file stays where it is: no load takes it for a record.
  std::erase_if(working, [](const auto& e) {
    const std::string name = fs::path(e.first).filename().string();
    return name.starts_with(".") || name.find(".rec.tmp.") != std::string::npos;
  });
  EXPECT_EQ(working, expected);
  ASSERT_EQ(commit(b), "Pushed");
  EXPECT_EQ(b.on_ref(), expected);
}

TEST(StoreSharingLongTest, AKilledCommitLeavesAStoreTheNextCommitPublishes) {
  const sharing_test::PushLimit push_limit;
  Origin origin;
  Clone c(origin);
  Files files = {{"store.meta", "m"}};
  for (int i = 0; i < 500; ++i) files[fmt::format("records/issues/ISS-{}.rec", i)] = fmt::format("v {}", i);
  c.put_store(files);
  for (const auto delay : {10ms, 60ms, 150ms}) {
    c.put("records/issues/ISS-0.rec", fmt::format("edit {}", delay.count()));
    files["records/issues/ISS-0.rec"] = fmt::format("edit {}", delay.count());
    auto committing = started(store_child("Commits", c.root));
    std::this_thread::sleep_for(delay);
    kill_and_age(committing, c.root, origin.root);
    const fs::path ref_lock = c.root / ".git/refs/olvet/store.lock";
    if (fs::exists(ref_lock)) {
      // Reported by the next ref update, and left for the user to remove.
      auto blocked = st::commit_store_mutation_inner_with_timeout(c.root, "m", false, 5s);
      ASSERT_FALSE(blocked.ok());
      EXPECT_NE(blocked.message().find("store.lock"), std::string::npos) << blocked.message();
      EXPECT_TRUE(fs::exists(ref_lock));
      fs::remove(ref_lock);
    }
    ASSERT_TRUE(sy::reconcile_store_if_behind(c.root).ok());
    const std::string out = commit(c);
    EXPECT_TRUE(out == "Pushed" || out == "UpToDate") << out;
    if (origin.tip() != c.tip()) {
      EXPECT_EQ(sync(c), "Pushed");
    }
    EXPECT_EQ(c.on_ref(), files);
    EXPECT_EQ(origin.tip(), c.tip());
  }
}

namespace {

namespace ps = olvet::model::project_store;

std::string title_of(int i, int version) { return fmt::format("issue {} version {}", i, version); }

ps::types::ProjectStore store_of(int issues, int version) {
  ps::types::ProjectStore s = ps::types::ProjectStore::create("demo", "Demo");
  for (int i = 0; i < issues; ++i) {
    ps::issue_types::IssueRecord r = ps::samples::minimal_issue();
    r.issue_id = fmt::format("ISS-{}", i);
    r.title = title_of(i, version);
    r.sort_order = static_cast<std::uint32_t>(i);
    s.issues.entries.push_back(std::move(r));
  }
  return s;
}

}  // namespace

TEST(StoreSharingLongTest, AKilledCheckoutOfSavedRecordsLoadsCleanAfterTheNextReconcile) {
  const sharing_test::PushLimit push_limit;
  constexpr int issues = 300;
  Origin origin;
  Clone a(origin);
  Clone b(origin);
  ASSERT_TRUE(ps::container::save_raw(store_of(issues, 1), a.root).ok());
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(dr::materialize_store_if_absent(b.root).ok());
  // The tip changes most records and drops some; b edits one the tip left alone.
  ASSERT_TRUE(ps::container::update_raw(a.root, [](ps::types::ProjectStore& s) {
                std::erase_if(s.issues.entries, [](const auto& r) { return r.issue_id.ends_with("7"); });
                for (auto& r : s.issues.entries) {
                  if (r.issue_id != "ISS-5") r.title += " changed";
                }
                return base::ok();
              }).ok());
  ASSERT_EQ(commit(a), "Pushed");
  ASSERT_TRUE(ps::container::update_raw(b.root, [](ps::types::ProjectStore& s) {
                for (auto& r : s.issues.entries) {
                  if (r.issue_id == "ISS-5") r.title = "edited on b";
                }
                return base::ok();
              }).ok());
  ASSERT_EQ(sync(b), "Pulled");

  for (const auto delay : {5ms, 40ms, 120ms}) {
    auto reconcile = started(store_child("Reconciles", b.root));
    std::this_thread::sleep_for(delay);
    kill_and_age(reconcile, b.root, origin.root);
  }
  ASSERT_TRUE(sy::reconcile_store_if_behind(b.root).ok());
  auto loaded = ps::container::load(b.root);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_TRUE(loaded->quarantined_records.empty());
  std::map<std::string, std::string> titles;
  for (const auto& r : loaded->issues.entries) titles[r.issue_id] = r.title;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < issues; ++i) {
    const std::string id = fmt::format("ISS-{}", i);
    if (id.ends_with("7")) continue;
    expected[id] = id == "ISS-5" ? "edited on b" : title_of(i, 1) + " changed";
  }
  EXPECT_EQ(titles, expected);
  ASSERT_EQ(commit(b), "Pushed");
  ASSERT_EQ(sync(a), "Pulled");
  ASSERT_TRUE(sy::reconcile_store_if_behind(a.root).ok());
  EXPECT_EQ(a.on_ref(), b.on_ref());
}
