// The activity table across threads, and the liveness test it filters by.
#include "toolhost/src/activity.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "toolhost/src/sidecar.hpp"

namespace {

namespace activity = toolhost::activity;
using activity::Json;

// The table is shared by the whole process, so tests pick out their own records by a label prefix
// and do not count those of other calls. A search anchored at position 0 makes it a prefix test.
Json ours(const std::string& label) {
  Json out = Json::array();
  for (const Json& v : activity::snapshot()) {
    if (v["label"].get<std::string>().rfind(label, 0) == 0) out.push_back(v);
  }
  return out;
}

// The second lease is inserted on a thread that has ended before the snapshot is taken, so its
// record must outlive that thread. The leases sit in optionals so that each can be ended at a
// chosen moment.
TEST(Activity, LeasesAcrossThreadsInIdOrder) {
  std::optional<activity::ActivityLease> first;
  first.emplace(activity::insert(activity::new_record("act-a (tools/call)", std::nullopt, false)));
  std::optional<activity::ActivityLease> second;
  std::thread([&] { second.emplace(activity::insert(activity::new_record("act-b (tools/call)", "git", false))); })
      .join();
  // Holds only while nothing else in the process inserts a record between the two.
  EXPECT_EQ(second->id(), first->id() + 1);
  Json listed = ours("act-");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["label"], "act-a (tools/call)");
  EXPECT_FALSE(listed[0].contains("lane"));
  EXPECT_EQ(listed[1]["lane"], "git");
  EXPECT_EQ(listed[0]["pid"], static_cast<std::uint32_t>(::getpid()));
  for (const char* absent : {"phase", "completed", "total", "since_progress_ms"}) EXPECT_FALSE(listed[1].contains(absent));
  for (const char* present : {"id", "exclusive", "elapsed_ms", "started_unix_ms"}) EXPECT_TRUE(listed[1].contains(present));
  try {
    // The lease moves into the block, so the stack unwinding ends it and only act-b is left.
    // Resetting the moved-from optional must do no harm.
    activity::ActivityLease leased = std::move(*first);
    first.reset();
    throw std::runtime_error("a call fails");
  } catch (const std::runtime_error&) {
  }
  listed = ours("act-");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], second->id());
  second.reset();
  EXPECT_TRUE(ours("act-").empty());
}

// Views a record that was never inserted, so the table is not involved. The first test checks the
// opposite case: fields without a value are left out altogether, not published as null.
TEST(Activity, ProgressFieldsArePublishedWhenPresent) {
  activity::Record r = activity::new_record("r", std::nullopt, true);
  r.phase = "scan";
  r.completed = 3;
  r.total = 9;
  r.last_progress = r.started;
  const Json v = r.view(5);
  EXPECT_EQ(v["phase"], "scan");
  EXPECT_EQ(v["completed"], 3);
  EXPECT_EQ(v["total"], 9);
  EXPECT_TRUE(v["since_progress_ms"].is_number_unsigned());
  EXPECT_EQ(v["exclusive"], true);
}

// Signal 0 to process 1 is refused with a permission error for an ordinary user, and that still
// has to count as alive. Pid 0 names no single process: kill would address the caller's own group,
// so it must be ruled out.
TEST(ProcessIsAlive, LiveZombieAndGone) {
  using toolhost::sidecar::process_is_alive;
  EXPECT_TRUE(process_is_alive(static_cast<std::uint32_t>(::getpid())));
  EXPECT_TRUE(process_is_alive(1));  // another user's process when not run as root
  EXPECT_FALSE(process_is_alive(0));
  const pid_t child = ::fork();
  // _exit keeps the forked copy from running the test program's exit handlers and flushing its
  // copied buffers.
  if (child == 0) ::_exit(0);
  // Ended and unreaped, the child is a zombie.
  siginfo_t ended{};
  // WNOWAIT waits for the end but leaves the child unreaped, so the next check meets a zombie
  // without a race; waitpid below then reaps it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(process_is_alive(static_cast<std::uint32_t>(child)));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(process_is_alive(static_cast<std::uint32_t>(child)));
}

}  // namespace
