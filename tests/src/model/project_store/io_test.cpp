#include "src/model/project_store/io.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/src/process.hpp"
#include "morvex/src/temp_repo.hpp"

namespace fs = std::filesystem;
namespace io = olvet::model::project_store::io;
using namespace std::chrono_literals;
using morvex_test::TempRepo;

namespace {

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sets the file's modification time `seconds` into the past (negative: the future).
void set_age(const fs::path& p, double seconds) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto shift = static_cast<std::int64_t>(seconds * 1e9);
  std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - shift;
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  const struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

void touch(const fs::path& p) { std::ofstream(p) << "4242"; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line per event, appended atomically: "<event> <pid> <monotonic ns>".
void log_event(const std::string& log, const char* event) {
  const std::string line = std::string(event) + " " + std::to_string(::getpid()) + " " + std::to_string(now_ns()) + "\n";
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

struct Event {
  std::string what;
  long pid;
  std::int64_t at;
};

std::vector<Event> read_log(const fs::path& log) {
  std::vector<Event> out;
  std::ifstream in(log);
  Event e;
  while (in >> e.what >> e.pid >> e.at) out.push_back(e);
  return out;
}

// Every hold of the log ends (released or crashed) before the next one starts.
void expect_no_overlap(const std::vector<Event>& events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(events[i].what, "enter") << "event " << i;
    } else {
      EXPECT_TRUE(events[i].what == "exit" || events[i].what == "crash") << "event " << i << ": " << events[i].what;
      EXPECT_EQ(events[i].pid, events[i - 1].pid) << "another process entered during the hold at event " << i - 1;
    }
  }
}

// ----- worker processes --------------------------------------------------------------
// The test program started again with OLVET_LOCK_WORKER set runs one worker before
// main and exits with its code; it reads its parameters from the environment.

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

// Holds for `hold_ms`, or, with a `release` path, until that file appears (30 s at
// most), so that a test on a loaded machine decides when the hold ends.
int hold_once(const std::string& mode, const fs::path& path, const std::string& log, int hold_ms,
              const fs::path& release = {}) {
  auto body = [&]() -> base::Status {
    log_event(log, "enter");
    if (release.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    } else {
      for (int i = 0; i < 3000 && !fs::exists(release); ++i) std::this_thread::sleep_for(10ms);
    }
    log_event(log, "exit");
    return base::ok();
  };
  const base::Status s = mode == "snapshot" ? io::with_store_snapshot_lock(path, body) : io::with_store_write_lock(path, body);
  if (!s.ok()) {
    std::fputs(s.message().c_str(), stdout);
    return 3;
  }
  return 0;
}

// Takes the write lock of one file again and again. Each holder ages its own lock
// file past the stale age at once, and may crash while holding it.
int race(const fs::path& path, const std::string& log, int iterations, bool crash_at_end) {
  const fs::path counter = path.parent_path() / "counter";
  for (int done = 0; done < iterations;) {
    const bool crash = crash_at_end && done + 1 == iterations;
    const base::Status s = io::with_store_write_lock(path, [&]() -> base::Status {
      log_event(log, "enter");
      set_age(io::lock_file_path(path), 11);
      int n = 0;
      std::ifstream(counter) >> n;
      std::this_thread::sleep_for(2ms);
      std::ofstream(counter, std::ios::trunc) << n + 1;
      if (crash) {
        log_event(log, "crash");
        std::fflush(stdout);
        ::_exit(0);
      }
      log_event(log, "exit");
      return base::ok();
    });
    if (s.ok()) ++done;  // a refusal after 40 attempts: try again
  }
  return 0;
}

// Keeps the process on the first two CPUs it may use, as on a small build machine.
void pin_to_two_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  (void)::sched_setaffinity(0, sizeof two, &two);
}

// Like `race`, but every other round is taken by a forked child that crashes while it
// holds the lock, so the others keep taking over files whose holder died.
int race_with_crashes(const fs::path& path, const std::string& log, int rounds) {
  pin_to_two_cpus();
  const fs::path counter = path.parent_path() / "counter";
  auto hold = [&](bool crash) {
    return io::with_store_write_lock(path, [&]() -> base::Status {
      log_event(log, "enter");
      set_age(io::lock_file_path(path), 11);
      int n = 0;
      std::ifstream(counter) >> n;
      std::ofstream(counter, std::ios::trunc) << n + 1;
      if (crash) {
        log_event(log, "crash");
        ::_exit(0);
      }
      log_event(log, "exit");
      return base::ok();
    });
  };
  for (int round = 0; round < rounds;) {
    if (round % 2 == 1) {
      const pid_t child = ::fork();
      if (child < 0) return 5;
      if (child == 0) {
        while (!hold(true).ok()) {
        }
        ::_exit(6);
      }
      int status = 0;
      if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 7;
      ++round;
    } else if (hold(false).ok()) {
      ++round;  // a refusal after 40 attempts: try again
    }
  }
  return 0;
}

int run_worker(const std::string& mode) {
  const fs::path path = env_or("LOCK_PATH", "");
  const std::string log = env_or("LOCK_LOG", "/dev/null");
  if (mode == "race") {
    return race(path, log, std::atoi(env_or("LOCK_ITERATIONS", "1").c_str()), env_or("LOCK_CRASH", "0") == "1");
  }
  if (mode == "race-with-crashes") return race_with_crashes(path, log, std::atoi(env_or("LOCK_ITERATIONS", "1").c_str()));
  if (mode == "unprivileged") {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 4;
    return hold_once("write", path, log, 0);
  }
  // Tells the test that the lock is asked for from now on.
  if (const std::string announce = env_or("LOCK_ANNOUNCE", ""); !announce.empty()) touch(announce);
  return hold_once(mode, path, log, std::atoi(env_or("LOCK_HOLD_MS", "0").c_str()), env_or("LOCK_RELEASE", ""));
}

[[maybe_unused]] const int worker_exit = [] {
  const char* mode = std::getenv("OLVET_LOCK_WORKER");
  if (mode == nullptr) return 0;
  const int code = run_worker(mode);
  std::fflush(stdout);
  ::_exit(code);
}();

base::process::Command worker(const std::string& mode, const fs::path& path, const fs::path& log) {
  base::process::Command c{fs::read_symlink("/proc/self/exe").string(), {}, {}};
  c.set_env("OLVET_LOCK_WORKER", mode).set_env("LOCK_PATH", path.string()).set_env("LOCK_LOG", log.string());
  return c;
}

std::future<base::process::Outcome> start(base::process::Command c) {
  return std::async(std::launch::async, [c = std::move(c)] { return base::process::run(c); });
}

const base::process::Finished& finished(const base::process::Outcome& o) {
  static const base::process::Finished none{-1, "", "did not run"};
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr ? *f : none;
}

void wait_for_event(const fs::path& log, std::size_t count) {
  for (int i = 0; i < 500 && read_log(log).size() < count; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(read_log(log).size(), count) << "the worker never took the lock";
}

bool appears_within(const fs::path& file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string stalled(const fs::path& guarded, int ms) {
  return "Could not acquire write lock for " + guarded.string() + " after " + std::to_string(ms) +
         "ms; another process may be stalled";
}

// ----- in one process -----------------------------------------------------------------

TEST(StoreLocks, LockFileSitsBesideTheGuardedPath) {
  struct Case {
    const char* guarded;
    const char* lock;
  } cases[] = {
      {"/r/.olvet/store.meta", "/r/.olvet/store.lock"},
      {"/r/.olvet/records/issues/ISS-7.rec", "/r/.olvet/records/issues/ISS-7.lock"},
      {"/r/.olvet/snapshot.guard", "/r/.olvet/snapshot.lock"},
      {"/r/.olvet/records/issues/ISS-7.rec.tmp", "/r/.olvet/records/issues/ISS-7.rec.lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(io::lock_file_path(c.guarded).string(), c.lock);
  EXPECT_EQ(io::in_process_lock_for("/r/a/b.rec"), io::in_process_lock_for("/r/a//b.rec"));
  EXPECT_NE(io::in_process_lock_for("/r/a/b.rec"), io::in_process_lock_for("/r/a/c.rec"));
}

TEST(StoreLocks, TheBodyRunsWhileTheLockFileHoldsOurPidAndItsResultComesBack) {
  TempRepo t;
  const fs::path guarded = t.root / ".olvet" / "records" / "issues" / "ISS-1.rec";
  const fs::path lock = io::lock_file_path(guarded);
  auto r = io::with_store_write_lock(guarded, [&]() -> base::Result<int> {
    EXPECT_EQ(slurp(lock), std::to_string(::getpid())) << "missing directories are created";
    return 42;
  });
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(*r, 42);
  EXPECT_FALSE(fs::exists(lock));
  const base::Status failed =
      io::with_store_snapshot_lock(t.root / ".olvet", [] { return base::Status(base::error("body failed")); });
  EXPECT_EQ(failed.message(), "body failed");
  EXPECT_FALSE(fs::exists(t.root / ".olvet" / "snapshot.lock"));
}

TEST(StoreLocks, LockFilesWhoseHolderIsGoneAreTakenAtOnce) {
  // A process id that no process has now.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  // A process that has ended but is not reaped yet (as an orphan waits for a slow init).
  const pid_t zombie = ::fork();
  if (zombie == 0) ::_exit(0);
  ASSERT_GT(zombie, 0);
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
  struct Case {
    const char* name;
    std::string content;
    double age_s;
    bool flocked;  // by a descriptor of this test, as a live holder keeps it
    bool taken;
  } cases[] = {
      {"fresh, no flock", "4242", 0, false, true},
      {"five seconds old, no flock", "4242", 5, false, true},
      {"from the future, no flock", "4242", -3600, false, true},
      {"flocked, naming a dead process", std::to_string(dead), 0, true, true},
      {"fresh, naming a dead process on an echoed line", std::to_string(dead) + "\n", 0, false, true},
      {"flocked, naming a dead process on an echoed line", std::to_string(dead) + "\n", 0, true, true},
      {"flocked, naming a zombie", std::to_string(zombie), 0, true, true},
      {"flocked by a live holder, eleven seconds old", std::to_string(::getpid()), 11, true, false},
      {"being created: empty and fresh", "", 0, false, false},
      {"empty and two seconds old", "", 2, false, true},
  };
  TempRepo t;
  std::vector<std::future<void>> rows;
  for (const auto& c : cases) {
    rows.push_back(std::async(std::launch::async, [&t, c] {
      const fs::path guarded = t.root / (std::string(c.name) + ".rec");
      const fs::path lock = io::lock_file_path(guarded);
      std::ofstream(lock) << c.content;
      set_age(lock, c.age_s);
      const int holder = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(holder, 0);
      if (c.flocked) {
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
      }
      bool ran = false;
      // A creator still at work keeps its empty file fresh: the wait is as long as the
      // grace of a file being created, so a file left to age would be taken at its end.
      std::atomic<bool> done{false};
      std::thread creator;
      if (c.content.empty() && !c.taken) {
        creator = std::thread([&] {
          while (!done) {
            set_age(lock, 0);
            std::this_thread::sleep_for(50ms);
          }
        });
      }
      const auto start = std::chrono::steady_clock::now();
      const base::Status s = io::with_store_write_lock(guarded, [&] {
        ran = true;
        return base::ok();
      });
      const auto waited = std::chrono::steady_clock::now() - start;
      done = true;
      if (creator.joinable()) creator.join();
      ::close(holder);
      EXPECT_EQ(ran, c.taken) << c.name;
      if (c.taken) {
        EXPECT_TRUE(s.ok()) << s.message();
        EXPECT_LT(waited, 500ms) << c.name;
        EXPECT_FALSE(fs::exists(lock)) << c.name;
      } else {
        EXPECT_EQ(s.message(), stalled(guarded, 1000)) << c.name;
        EXPECT_EQ(slurp(lock), c.content) << c.name << ": a live holder's lock file is left alone";
      }
    }));
  }
  for (auto& r : rows) r.get();
  ::waitpid(zombie, nullptr, 0);
}

TEST(StoreLocks, TheSnapshotLockTakesALeftoverLockFileAtOnce) {
  TempRepo t;
  const fs::path lock = t.root / "snapshot.lock";
  touch(lock);
  const auto start = std::chrono::steady_clock::now();
  const base::Status s = io::with_store_snapshot_lock(t.root, [&] {
    EXPECT_EQ(slurp(lock), std::to_string(::getpid()));
    return base::ok();
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_LT(waited, 500ms);
  EXPECT_FALSE(fs::exists(lock));
}

TEST(StoreLocks, FailuresBeforeAnyAttemptLeaveTheBodyUnrun) {
  TempRepo t;
  t.write("blocker", "a file where the lock directory should be");
  const fs::path blocked = t.root / "blocker" / "ISS-1.rec";
  bool ran = false;
  base::Status s = io::with_store_write_lock(blocked, [&] {
    ran = true;
    return base::ok();
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(s.message().rfind("Failed to create lock dir " + (t.root / "blocker").string() + ": ", 0), 0u)
      << s.message();

  // A directory we may not write to; root drops its rights in a worker process first.
  fs::permissions(t.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  t.mkdir("read-only");
  fs::permissions(t.root / "read-only", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const fs::path guarded = t.root / "read-only" / "ISS-1.rec";
  const auto out = finished(base::process::run(worker("unprivileged", guarded, t.root / "unused.log")));
  EXPECT_EQ(out.exit_code(), 3);
  EXPECT_EQ(out.out, "Failed to create store lock file " + io::lock_file_path(guarded).string() + ": Permission denied");
  EXPECT_FALSE(fs::exists(t.root / "unused.log"));
  fs::permissions(t.root / "read-only", fs::perms::owner_all);
}

TEST(StoreLocks, AnExceptionInTheBodyPoisonsThePathForTheRestOfTheProcess) {
  TempRepo t;
  const fs::path guarded = t.root / "ISS-9.rec";
  EXPECT_THROW((void)io::with_store_write_lock(guarded, []() -> base::Status { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(io::lock_file_path(guarded))) << "the lock file goes even so";
  for (int i = 0; i < 2; ++i) {
    bool ran = false;
    const base::Status s = io::with_store_write_lock(guarded, [&] {
      ran = true;
      return base::ok();
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(s.message(), "Store write lock poisoned for " + guarded.string());
  }
  EXPECT_TRUE(io::with_store_write_lock(t.root / "ISS-10.rec", [] { return base::ok(); }).ok()) << "other paths work";

  EXPECT_THROW((void)io::with_store_snapshot_lock(t.root, []() -> base::Status { throw std::logic_error("x"); }),
               std::logic_error);
  EXPECT_FALSE(fs::exists(t.root / "snapshot.lock"));
  EXPECT_EQ(io::with_store_snapshot_lock(t.root, [] { return base::ok(); }).message(),
            "Store snapshot lock poisoned for " + (t.root / "snapshot.guard").string());
}

TEST(StoreLocks, ThreadsWritingOneFileTakeTurns) {
  TempRepo t;
  const fs::path guarded = t.root / "ISS-3.rec";
  const std::string log = (t.root / "holds.log").string();
  std::vector<std::future<base::Status>> writers;
  for (int i = 0; i < 4; ++i) {
    writers.push_back(std::async(std::launch::async, [&] {
      return io::with_store_write_lock(guarded, [&] {
        log_event(log, "enter");
        std::this_thread::sleep_for(50ms);
        log_event(log, "exit");
        return base::ok();
      });
    }));
  }
  for (auto& w : writers) EXPECT_TRUE(w.get().ok());
  // Within one process all entries carry one pid: check order by time instead.
  const auto events = read_log(log);
  ASSERT_EQ(events.size(), 8u);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].what, i % 2 == 0 ? "enter" : "exit");
}

// ----- across processes ---------------------------------------------------------------

// The holder renews its lock file while a waiter asks for it every few milliseconds:
// aged past every stale age, the file is fresh again within the renewal's second, and
// the waiter takes the lock only once the holder lets it go.
TEST(StoreLocksAcrossProcesses, AHeldSnapshotLockIsRenewedAndNotBroken) {
  TempRepo t;
  const fs::path log = t.root / "holds.log";
  const fs::path lock = t.root / "snapshot.lock";
  const fs::path release = t.root / "release";
  const fs::path asking = t.root / "asking";
  auto first = worker("snapshot", t.root, log);
  first.set_env("LOCK_RELEASE", release.string());
  auto holder = start(first);
  wait_for_event(log, 1);
  auto second = worker("snapshot", t.root, log);
  second.set_env("LOCK_ANNOUNCE", asking.string());
  auto waiter = start(second);
  ASSERT_TRUE(appears_within(asking, 30s)) << "the waiter never started";
  set_age(lock, 11);
  const auto renewed = [&] {
    struct stat st {};
    return ::stat(lock.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < 3;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!renewed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(renewed()) << "the held lock file is rewritten within a second";
  EXPECT_EQ(read_log(log).size(), 1u) << "the waiter did not take the lock meanwhile";
  touch(release);
  EXPECT_EQ(finished(holder.get()).exit_code(), 0);
  EXPECT_EQ(finished(waiter.get()).exit_code(), 0);
  const auto events = read_log(log);
  ASSERT_EQ(events.size(), 4u);
  expect_no_overlap(events);
}

TEST(StoreLocksAcrossProcesses, AHeldWriteLockWhoseFileLooksStaleIsNotBroken) {
  TempRepo t;
  const fs::path guarded = t.root / "store.meta";
  const fs::path log = t.root / "holds.log";
  const fs::path release = t.root / "release";
  auto first = worker("write", guarded, log);
  first.set_env("LOCK_RELEASE", release.string());
  auto holder = start(first);
  wait_for_event(log, 1);
  set_age(io::lock_file_path(guarded), 11);  // the write lock is never refreshed
  const auto refused = finished(base::process::run(worker("write", guarded, log)));
  // Still the holder's: looked at before it is let go, which removes the file.
  EXPECT_TRUE(fs::exists(io::lock_file_path(guarded)));
  touch(release);
  EXPECT_EQ(refused.exit_code(), 3);
  EXPECT_EQ(refused.out, stalled(guarded, 1000));
  EXPECT_EQ(finished(holder.get()).exit_code(), 0);
  const auto events = read_log(log);
  ASSERT_EQ(events.size(), 2u) << "the second process never held the lock";
  expect_no_overlap(events);
  EXPECT_FALSE(fs::exists(io::lock_file_path(guarded)));
}

// Starts `processes` workers of `mode` taking one lock `iterations` times each (every
// other one crashing at its end with `crash_some`); no hold overlaps another and the
// counter they guard lost no increment.
void expect_racers_take_turns(const std::string& mode, int processes, int iterations, bool crash_some) {
  TempRepo t;
  const fs::path guarded = t.root / "records" / "issues" / "ISS-1.rec";
  const fs::path log = t.root / "holds.log";
  std::vector<std::future<base::process::Outcome>> racers;
  for (int i = 0; i < processes; ++i) {
    auto c = worker(mode, guarded, log);
    c.set_env("LOCK_ITERATIONS", std::to_string(iterations)).set_env("LOCK_CRASH", crash_some && i % 2 == 0 ? "1" : "0");
    racers.push_back(start(c));
  }
  for (auto& r : racers) EXPECT_EQ(finished(r.get()).exit_code(), 0);
  const auto events = read_log(log);
  ASSERT_EQ(events.size(), 2u * processes * iterations);
  expect_no_overlap(events);
  EXPECT_EQ(slurp(guarded.parent_path() / "counter"), std::to_string(processes * iterations));
}

TEST(StoreLocksAcrossProcesses, ManyProcessesRacingOverAgedLockFilesNeverHoldOneLockTwice) {
  expect_racers_take_turns("race", 6, 12, true);
}

// Eight processes on two CPUs take one lock hundreds of times each while half of the
// holds end in a crash, so stale files are taken over again and again.
TEST(StoreLocksLongTest, EightProcessesOnTwoCpusTakingOverCrashedHoldsNeverHoldOneLockTwice) {
  expect_racers_take_turns("race-with-crashes", 8, 300, false);
}

}  // namespace
