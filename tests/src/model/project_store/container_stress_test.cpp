// Saves under fire: processes killed at random instants while they save, and many
// writers in several processes and threads changing one store at once.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/model/project_store/container.hpp"
#include "base/src/toml/record_codec.hpp"
#include "base/src/toml/toml_render.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/src/model/project_store/record_samples.hpp"
#include "morvex/src/temp_repo.hpp"

// POSIX leaves the declaration of environ to the program. start_worker copies it, so that a worker
// inherits the parent's environment.
extern char** environ;

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace shard = olvet::model::project_store::shard;
namespace types = olvet::model::project_store::types;
namespace samples = olvet::model::project_store::samples;
using morvex_test::TempRepo;

namespace {

// Appends one line in one write, so that lines of several writers never mix.
void log_line(const std::string& log, const std::string& line) {
  const std::string text = line + "\n";
  // O_APPEND moves to the end of the file and writes as one step, which several processes need
  // when they share a log. O_CLOEXEC keeps the descriptor out of workers spawned meanwhile.
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

// Splits on white space, so neither a kind nor a value may contain a space. A log that does not
// exist yet gives an empty list, as when the writers die before their first success.
std::vector<std::pair<std::string, std::string>> read_log(const fs::path& log) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(log);
  std::string what, value;
  while (in >> what >> value) out.emplace_back(what, value);
  return out;
}

// Recognises a refusal by the start of its message. If the container changes that wording,
// ordinary contention ends a writer with an error instead of a retry.
bool retryable(const std::string& message) {
  return message.starts_with("stale store write") || message.starts_with("Could not acquire write lock");
}

// Change `i` of writer `tag`: its own new issue, a comment on the shared issue ISS-1,
// a label on the shared issue ISS-07, or its entry at the head of the plan. Each
// success is logged as "<kind> <value>"; a refusal by a concurrent writer is retried
// on a fresh load.
base::Status make_change(const fs::path& repo, const std::string& log, const std::string& tag, int i) {
  // The tag and the number make the value unique as long as no two writers share a tag. For tag
  // "p3" and i = 17 the value is "p3-17", and 17 % 4 = 1 makes it a comment.
  const std::string value = tag + "-" + std::to_string(i);
  container::StoreChange change;
  std::string kind;
  switch (i % 4) {
    case 0:
      kind = "issue";
      change = [value](types::ProjectStore& s) {
        auto r = samples::minimal_issue();
        r.issue_id = value;
        s.issues.entries.push_back(r);
        return base::ok();
      };
      break;
    case 1:
      kind = "comment";
      // The change looks the issue up by its id and succeeds even if there is none. The starting
      // store must therefore hold ISS-1 and ISS-07, or the final check reports the value as
      // missing.
      change = [value](types::ProjectStore& s) {
        for (auto& r : s.issues.entries) {
          if (r.issue_id == "ISS-1") r.comments.push_back({"w", "2026-01-01T00:00:00Z", value});
        }
        return base::ok();
      };
      break;
    case 2:
      kind = "label";
      change = [value](types::ProjectStore& s) {
        for (auto& r : s.issues.entries) {
          if (r.issue_id == "ISS-07") r.label_keys.push_back(value);
        }
        return base::ok();
      };
      break;
    default:
      kind = "plan";
      // Every writer inserts at the same position, so concurrent plan changes always compete for
      // the head of the list.
      change = [value](types::ProjectStore& s) {
        s.plan.entries.insert(s.plan.entries.begin(), {"p", "demo", value, 0});
        return base::ok();
      };
  }
  // There is no limit and no pause: the same change is applied again until it lands or fails for a
  // reason other than contention.
  for (;;) {
    auto s = container::update_raw(repo, change);
    if (s.ok()) {
      // The line is written after the save has succeeded. A kill between the two leaves a change
      // that is stored but not logged, which the check accepts, since it looks up logged values in
      // the store and not the reverse.
      log_line(log, kind + " " + value);
      return s;
    }
    if (!retryable(s.message())) return s;
  }
}

// With changes == 0 the loop runs until the process is killed or a save fails for good. The logged
// "error" line lets the parent notice a failure even when it ignores the exit code.
int run_writer(const fs::path& repo, const std::string& log, const std::string& tag, int changes) {
  for (int i = 0; changes == 0 || i < changes; ++i) {
    if (auto s = make_change(repo, log, tag, i); !s) {
      log_line(log, "error " + std::to_string(i));
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 2;
    }
  }
  return 0;
}

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

// The test program started with OLVET_STORE_WORKER set runs one worker before main.
[[maybe_unused]] const int worker_exit = [] {
  // This runs during static initialisation of the same executable. Without the variable it returns
  // at once and the tests start as usual. With it, _exit ends the process before main, without
  // static destructors or exit handlers.
  const char* mode = std::getenv("OLVET_STORE_WORKER");
  if (mode == nullptr) return 0;
  int code = 0;
  const fs::path repo = env_or("STORE_REPO", "");
  if (std::string(mode) == "writer") {
    code = run_writer(repo, env_or("STORE_LOG", "/dev/null"), env_or("STORE_TAG", "w"),
                      std::atoi(env_or("STORE_CHANGES", "0").c_str()));
  } else if (std::string(mode) == "load") {
    code = container::load(repo).ok() ? 0 : 2;
  }
  ::_exit(code);
}();

pid_t start_worker(const std::string& mode, const fs::path& repo, const fs::path& log, const std::string& tag,
                   int changes) {
  // The worker receives its orders through the environment and not through arguments, because it
  // runs before main has any.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("OLVET_STORE_WORKER=" + mode);
  env.push_back("STORE_REPO=" + repo.string());
  env.push_back("STORE_LOG=" + log.string());
  env.push_back("STORE_TAG=" + tag);
  env.push_back("STORE_CHANGES=" + std::to_string(changes));
  std::vector<char*> envp;
  // The pointers are taken once env is complete. Another push_back could move the strings and
  // leave envp pointing at freed memory.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Linux gives the path of the running program here, so a worker is always the same build as the
  // test.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// An exit code comes back as zero or more and a death by signal as a negative number, so SIGKILL
// gives -9. Comparing with 0 thus catches a failed writer, which exits with 2, as well as a
// crashed one.
int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Sets every lock file under the directory 11 s into the past, as waiting would.
void age_lock_files(const fs::path& dir) {
  // The error code overloads keep a missing or unreadable directory from throwing; the walk just
  // ends.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() != ".lock") continue;
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // A killed process cannot remove its lock file. Moving both the access and the modification
    // time back spares the test the real wait before the next save.
    t.tv_sec -= 11;
    const struct timespec times[2] = {t, t};
    (void)::utimensat(AT_FDCWD, it->path().c_str(), times, 0);
  }
}

// The two sample issues are the shared records that the comment and label changes look up.
types::ProjectStore shared_store() {
  types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
  s.issues.entries = {samples::minimal_issue(), samples::full_issue()};
  return s;
}

// Every logged change is in the store, which loads clean and can be saved again.
void expect_all_logged_changes(const fs::path& repo, const fs::path& log) {
  // A failed ASSERT leaves this helper but not the test that called it, so a caller that must stop
  // has to ask HasFailure() itself.
  auto loaded = container::load(repo);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  // The streamed text is evaluated only if the expectation fails, and then the list has a first
  // element.
  EXPECT_TRUE(loaded->quarantined_records.empty()) << loaded->quarantined_records[0].error;
  EXPECT_TRUE(shard::validate_write_invariants(*loaded, repo).ok());
  // Sets fold repeated values together, so this check finds lost changes but not one that was
  // applied twice.
  std::set<std::string> issues, comments, labels, plan;
  for (const auto& r : loaded->issues.entries) {
    issues.insert(r.issue_id);
    if (r.issue_id == "ISS-1") {
      for (const auto& c : r.comments) comments.insert(c.text);
    }
    if (r.issue_id == "ISS-07") labels.insert(r.label_keys.begin(), r.label_keys.end());
  }
  for (const auto& e : loaded->plan.entries) plan.insert(e.issue_id);
  for (const auto& [kind, value] : read_log(log)) {
    ASSERT_NE(kind, "error") << "a writer failed";
    const std::set<std::string>& where = kind == "issue" ? issues : kind == "comment" ? comments : kind == "label" ? labels : plan;
    EXPECT_EQ(where.count(value), 1u) << kind << " " << value << " is missing";
  }
}

// An unset, non-numeric, zero or negative setting gives the fallback.
int trials_from_env(const char* name, int fallback) {
  const int n = std::atoi(env_or(name, "0").c_str());
  return n > 0 ? n : fallback;
}

}  // namespace

TEST(StoreCrashLongTest, AKillAtAnyInstantOfASaveLeavesAStoreThatLoads) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(shared_store(), repo.root).ok());
  const fs::path log = repo.root / "changes.log";
  // The fixed seed repeats the same delays in each run, though the point a save has reached at the
  // kill still varies with scheduling.
  std::mt19937 rng(12345);
  const int trials = trials_from_env("OLVET_CRASH_TRIALS", 200);
  for (int trial = 0; trial < trials; ++trial) {
    // Zero changes means writing until killed. The store and the log live on through all trials,
    // so the trial number in the tag keeps the values unique.
    const pid_t a = start_worker("writer", repo.root, log, "a" + std::to_string(trial), 0);
    const pid_t b = start_worker("writer", repo.root, log, "b" + std::to_string(trial), 0);
    // The ids are checked before any kill, because kill(-1, ...) addresses every process the user
    // may signal.
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 120)(rng)));
    ::kill(a, SIGKILL);
    // The second writer outlives the first by up to 20 ms, so it can run into whatever the first
    // one left half done.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 20)(rng)));
    ::kill(b, SIGKILL);
    // Both writers are reaped before the locks are aged and the store is read, so nothing changes
    // underneath the check.
    wait_exit(a);
    wait_exit(b);
    age_lock_files(repo.root / ".olvet");
    expect_all_logged_changes(repo.root, log);
    if (HasFailure()) FAIL() << "trial " << trial;
    // The next save goes through.
    ASSERT_TRUE(make_change(repo.root, log.string(), "parent", trial * 4 + 1).ok()) << "trial " << trial;
  }
  // Each trial checks the store before the parent's own save, so the last of those saves is
  // verified only here. Its number, trial * 4 + 1, always selects the comment change.
  expect_all_logged_changes(repo.root, log);
}

TEST(StoreCrashLongTest, AKillDuringMigrationLeavesTheLegacyStoreToMigrateAgain) {
  // Each migration trial builds its own repository, and a tenth of the crash trials are run: 200
  // becomes 20. The division drops the remainder, so a setting from 1 to 9 runs none.
  const int trials = trials_from_env("OLVET_CRASH_TRIALS", 200) / 10;
  std::mt19937 rng(7);
  types::ProjectStore s = samples::full_store();
  s.schema.wire_format_version = 2;
  for (int i = 0; i < 30; ++i) {
    auto r = samples::minimal_issue();
    r.issue_id = "M-" + std::to_string(i);
    s.issues.entries.push_back(r);
  }
  for (int trial = 0; trial < trials; ++trial) {
    TempRepo repo;
    // The legacy file from a whole write moved aside: write shards elsewhere and
    // build project.olvet from the same store.
    auto snapshot = base::toml::record_codec::to_toml_text(s).value();
    // Saving and loading once gives the expected records in the form a load returns them. The
    // directory is then removed, so that the legacy file is all the worker finds.
    ASSERT_TRUE(container::save_raw(s, repo.root).ok());
    const types::ProjectStore expected = container::load(repo.root).value();
    fs::remove_all(repo.root / ".olvet");
    {
      // A legacy file: the header and the whole store as `snapshot`.
      base::toml::toml_value::Table header;
      header.push_back("magic", "olvet-project-store");
      header.push_back("format_version", 1);
      header.push_back("schema_version", static_cast<std::int64_t>(s.schema.schema_version));
      // The checksum covers the text of the same store that is embedded below as a table, so s
      // must not change between the two.
      header.push_back("snapshot_checksum", base::toml::toml_render::checksum_of_text(snapshot));
      base::toml::toml_value::Table outer;
      outer.push_back("header", header);
      outer.push_back("snapshot", base::toml::record_codec::to_toml_table(s).value());
      const std::string doc = base::toml::toml_render::render_document(outer, base::toml::toml_render::KeyOrder::Declared,
                                                                       base::toml::toml_render::Form::Pretty).value();
      repo.write(".olvet/project.olvet", shard::compress(doc).value());
    }
    const pid_t pid = start_worker("load", repo.root, "/dev/null", "m", 0);
    // The kill may fall before, during or after the migration. The load below must give the same
    // records in all three cases.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 150)(rng)));
    ::kill(pid, SIGKILL);
    wait_exit(pid);
    age_lock_files(repo.root / ".olvet");
    auto loaded = container::load(repo.root);
    ASSERT_TRUE(loaded.ok()) << "trial " << trial << ": " << loaded.message();
    EXPECT_EQ(loaded->issues.entries, expected.issues.entries) << "trial " << trial;
    EXPECT_EQ(loaded->people.entries, expected.people.entries) << "trial " << trial;
    EXPECT_EQ(loaded->plan, expected.plan) << "trial " << trial;
  }
}

TEST(StoreConcurrencyLongTest, WritersInSeveralProcessesLoseNothing) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(shared_store(), repo.root).ok());
  const fs::path log = repo.root / "changes.log";
  const int m = trials_from_env("OLVET_CONCURRENT_CHANGES", 100);
  std::vector<pid_t> pids;
  // All eight writers are started before the first wait, so that they overlap. The tags p0 to p7
  // keep their values apart.
  for (int w = 0; w < 8; ++w) pids.push_back(start_worker("writer", repo.root, log, "p" + std::to_string(w), m));
  for (pid_t pid : pids) EXPECT_EQ(wait_exit(pid), 0);
  // Each change is logged once, after it succeeds, so 8 writers with 100 changes each must leave
  // 800 lines.
  EXPECT_EQ(read_log(log).size(), static_cast<std::size_t>(8 * m));
  expect_all_logged_changes(repo.root, log);
}

TEST(StoreConcurrencyLongTest, WritersInSeveralThreadsLoseNothing) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(shared_store(), repo.root).ok());
  const fs::path log = repo.root / "changes.log";
  const int m = trials_from_env("OLVET_CONCURRENT_CHANGES", 100);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, and each thread writes its own element,
  // so no lock is needed. The initial -1 would expose a thread that never stored a result.
  std::vector<int> codes(8, -1);
  for (int w = 0; w < 8; ++w) {
    // w is captured by value because the loop goes on changing it. The captured references stay
    // valid because all threads are joined before the test ends.
    threads.emplace_back([&, w] { codes[w] = run_writer(repo.root, log.string(), "t" + std::to_string(w), m); });
  }
  for (auto& t : threads) t.join();
  for (int c : codes) EXPECT_EQ(c, 0);
  EXPECT_EQ(read_log(log).size(), static_cast<std::size_t>(8 * m));
  expect_all_logged_changes(repo.root, log);
}

TEST(StoreConcurrency, TwoProcessesChangingOneRecordBothLand) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(shared_store(), repo.root).ok());
  const fs::path log = repo.root / "changes.log";
  // Six changes run through i = 0 to 5: issue, comment, label, plan, issue, comment. Each process
  // therefore changes ISS-1 twice and ISS-07 once, and the two together log 12 lines.
  const pid_t a = start_worker("writer", repo.root, log, "a", 6);
  const pid_t b = start_worker("writer", repo.root, log, "b", 6);
  EXPECT_EQ(wait_exit(a), 0);
  EXPECT_EQ(wait_exit(b), 0);
  EXPECT_EQ(read_log(log).size(), 12u);
  expect_all_logged_changes(repo.root, log);
}
