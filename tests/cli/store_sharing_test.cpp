// Two or more clones of one bare `origin`, used from the command line as a team would:
// each scenario ends with what `origin` holds on refs/olvet/store and what a fresh
// clone lists.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "base/src/env_guard.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/workspace.hpp"
#include "tests/base/src/files_read.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Subject of the commit that joins two diverged store histories. Finding it first in a clone's log
// shows that a merge took place and not a plain fast forward.
constexpr const char* kMerge = "chore(olvet): merge store ref (GIT-11)";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line end at the end of the text adds no extra entry: "a\nb\n" gives two lines and an empty
// text gives none. The tests that count lines of output depend on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// `repo` plays clone A, and `clone` makes further ones beside it under `tmp`. A scenario usually
// ends by comparing store tips and by listing from a new clone, which can know nothing but what
// origin holds.
class CliStoreSharingLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    description_ = contract_file();  // written once: writers read it at the same time
  }

  // A clone of origin in tmp/<name>.
  fs::path clone(const std::string& name) {
    const fs::path dir = tmp / name;
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    return dir;
  }

  // The issue record files on origin's refs/olvet/store.
  std::vector<std::string> origin_issue_files() {
    std::vector<std::string> files;
    const RunResult listing = git_result(origin, {"ls-tree", "-r", "--name-only", "refs/olvet/store"});
    for (const std::string& path : lines_of(listing.out)) {
      // The prefix is 22 characters long, so the file name remains, such as "ISS-01.rec". The
      // order is that of `ls-tree`, sorted by name, so results can be compared with a fixed list.
      if (path.starts_with(".olvet/records/issues/")) files.push_back(path.substr(22));
    }
    return files;
  }

  // `olvet list` in a new clone of origin.
  std::string listed_by_fresh_clone() {
    // The counter gives each call its own folder, fresh-1, fresh-2 and so on, because git refuses
    // to clone into a folder that already has content.
    const fs::path dir = clone("fresh-" + std::to_string(++fresh_clones_));
    const RunResult r = olvet({"list"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  // A new clone of origin lists every one of the lines.
  void expect_fresh_clone_lists(const std::vector<std::string>& lines) {
    const std::string listed = listed_by_fresh_clone();
    for (const std::string& line : lines) EXPECT_TRUE(contains(listed, line)) << listed;
  }

  // The title line of `olvet show` in a clone.
  std::string title_in(const fs::path& dir, const std::string& id) {
    const RunResult r = olvet({"show", id}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    // The first line has the form "[ISS-01] title". Empty output gives an empty string, so a
    // failed `show` leads to a failed comparison and not to a read past the end.
    return lines.empty() ? std::string() : lines.front();
  }

  RunResult new_issue(const fs::path& dir, const std::string& title) {
    // The issue goes into plan P, which must exist in the store of `dir` or on its origin. Threads
    // may call this at the same time, as the description file is no longer written to.
    return olvet({"new", title, "--description-file", description_.string(), "--plan", "P", "--decisions", "none",
                  "--depends-on", "none", "--labels", "mid"},
                 "", dir);
  }

  RunResult within(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    // A command that is still running after 5 s is killed and reports status 137, so a hang
    // becomes a failed check instead of a stuck test.
    return start(args, cwd).finish_within(std::chrono::seconds(5));
  }

  fs::path description_;
  int fresh_clones_ = 0;
};

TEST_F(CliStoreSharingLongTest, EditsOfDifferentIssuesInTwoClonesConverge) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  // The first command in the new clone takes over origin's store, so both sides start from the
  // same two issues.
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);

  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Edited in A"}).status, 0);
  // A's edit is already on origin when B makes its own. B has to merge before it can push, and
  // since the edits touch different records this happens without a word on standard error.
  const RunResult edited = olvet({"edit", "ISS-02", "--title", "Edited in B"}, "", b);
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(edited.err, "");
  ASSERT_FALSE(store_log(b).empty());
  EXPECT_EQ(store_log(b).front(), kMerge);
  EXPECT_EQ(store_tip(b), store_tip(origin));

  // B published after A's last command, so A needs a fetch before its own `show` can give B's
  // title.
  git(repo, {"fetch", "-q", "origin"});
  for (const fs::path& dir : {repo, b}) {
    EXPECT_EQ(title_in(dir, "ISS-01"), "[ISS-01] Edited in A") << dir;
    EXPECT_EQ(title_in(dir, "ISS-02"), "[ISS-02] Edited in B") << dir;
  }
  expect_fresh_clone_lists({"[ISS-01] Edited in A", "[ISS-02] Edited in B"});

  // A push that cannot reach origin says so and keeps the commit; once origin is back and
  // has moved on, a plain `git fetch` leaves the two diverged and the next change merges.
  const fs::path away = tmp / "origin-away.git";
  // Renaming the bare repository makes it unreachable without touching B's settings. The edit
  // still succeeds locally and prints one line about the missing publish.
  fs::rename(origin, away);
  const RunResult offline = olvet({"edit", "ISS-02", "--title", "Offline in B"}, "", b);
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(lines_of(offline.err).size(), 1U) << offline.err;
  EXPECT_TRUE(contains(offline.err, "committed locally and not yet published")) << offline.err;
  fs::rename(away, origin);
  // Now both sides have a commit that the other lacks: B the offline title, A this one. That is
  // the diverged state which the status must report after the fetch.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Again in A"}).status, 0);
  git(b, {"fetch", "-q", "origin"});
  const RunResult status = olvet({"status"}, "", b);
  EXPECT_TRUE(contains(status.out, "publish store: DIVERGED")) << status.out;
  // A different field of the same issue is changed here, so the final listing can show that the
  // offline title went along with the merge.
  const RunResult merged = olvet({"edit", "ISS-02", "--description", "merged after a fetch"}, "", b);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(store_tip(b), store_tip(origin));
  EXPECT_EQ(title_in(b, "ISS-01"), "[ISS-01] Again in A");
  expect_fresh_clone_lists({"[ISS-01] Again in A", "[ISS-02] Offline in B"});
}

TEST_F(CliStoreSharingLongTest, EditsOfOneFieldInTwoClonesKeepBothAndSayWhichRecord) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);

  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Title from A"}).status, 0);
  // Saved after A's edit, so the checks below can tell that B's refused publish left origin
  // untouched.
  const std::string published = store_tip(origin);
  const RunResult clash = olvet({"edit", "ISS-01", "--title", "Title from B"}, "", b);
  // Two titles for one record cannot be merged by themselves. The command fails, yet B's own title
  // stays in B's store, which the `title_in` check below confirms.
  EXPECT_EQ(clash.status, 1);
  EXPECT_TRUE(contains(clash.err, ".olvet/records/issues/ISS-01.rec")) << clash.err;
  EXPECT_TRUE(contains(clash.err, "`olvet resolve-store` lists them")) << clash.err;
  // The message is for a person at a terminal, so it must name the command and not the tool
  // server's `olvet_admin`.
  EXPECT_FALSE(contains(clash.err, "olvet_admin")) << clash.err;

  EXPECT_EQ(store_tip(origin), published);
  EXPECT_EQ(title_in(b, "ISS-01"), "[ISS-01] Title from B");
  // `--is-ancestor` exits with 1 when the first commit is not contained in the second. B's ref
  // therefore has not taken in A's published commit.
  EXPECT_EQ(git_result(b, {"merge-base", "--is-ancestor", published, "refs/olvet/store"}).status, 1)
      << "B's change stays on its own store ref";
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec", "ISS-02.rec"}));
  expect_fresh_clone_lists({"[ISS-01] Title from A", "[ISS-02] Second thing to build"});
}

TEST_F(CliStoreSharingLongTest, InitInASecondCloneChecksOutOriginsStore) {
  init_with_two_planned_issues();
  const std::string published = store_tip(origin);
  const fs::path b = clone("b");
  const RunResult init = olvet({"init"}, "", b);
  // `init` is refused with status 1 because origin already has a store. Starting a second one
  // would give the team two unrelated histories on the same ref.
  EXPECT_EQ(init.status, 1);
  EXPECT_TRUE(contains(init.err, "Error: Project store already exists at " + (b / ".olvet").string())) << init.err;
  EXPECT_TRUE(contains(init.err, "refs/olvet/store")) << init.err;
  EXPECT_EQ(store_tip(origin), published) << "no second store";

  const RunResult listed = olvet({"list"}, "", b);
  EXPECT_TRUE(contains(listed.out, "[ISS-01] First thing to build")) << listed.out;
  const RunResult filed = new_issue(b, "Third thing to build");
  EXPECT_EQ(filed.status, 0) << filed.err;
  // The third id proves that B works on origin's store: an own, empty store would have started at
  // ISS-01.
  EXPECT_TRUE(contains(filed.out, "Created [ISS-03]")) << filed.out;
  EXPECT_EQ(store_tip(b), store_tip(origin));
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec", "ISS-02.rec", "ISS-03.rec"}));
  expect_fresh_clone_lists({"[ISS-03] Third thing to build"});
}

TEST_F(CliStoreSharingLongTest, AMissingStoreMetaIsRestoredFromTheRef) {
  init_with_two_planned_issues();
  const std::string published = store_tip(origin);
  fs::remove(repo / ".olvet/store.meta");

  // The plain read puts store.meta back from the local store ref. It must not send the user to
  // `olvet init`, and it must not publish anything.
  const RunResult listed = olvet({"list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(contains(listed.out, "[ISS-01] First thing to build")) << listed.out;
  EXPECT_TRUE(contains(listed.out, "[ISS-02] Second thing to build")) << listed.out;
  EXPECT_FALSE(contains(listed.err, "olvet init")) << listed.err;
  EXPECT_TRUE(fs::exists(repo / ".olvet/store.meta"));
  EXPECT_EQ(store_tip(origin), published);

  // `init`, as the old advice said, adopts the store instead of starting another.
  fs::remove(repo / ".olvet/store.meta");
  // Status 1 is the same refusal as in a second clone: the store exists on the ref. The write
  // after it shows that the store is usable again nevertheless.
  EXPECT_EQ(olvet({"init"}).status, 1);
  EXPECT_EQ(store_tip(origin), published);
  ASSERT_EQ(new_issue(repo, "Third thing to build").status, 0);
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec", "ISS-02.rec", "ISS-03.rec"}));
  expect_fresh_clone_lists({"[ISS-01] First thing to build", "[ISS-03] Third thing to build"});
}

TEST_F(CliStoreSharingLongTest, ALinkInPlaceOfTheRecordsFolderRefusesWrites) {
  init_with_two_planned_issues();
  const std::string published = store_tip(origin);
  const fs::path outside = tmp / "outside";
  // The real records move out of the repository and a link takes their place. Reads through the
  // link would find the same files, so only an explicit check can refuse the write.
  fs::rename(repo / ".olvet/records/issues", outside);
  fs::create_directory_symlink(outside, repo / ".olvet/records/issues");
  // Maps file names to contents. Comparing two such maps finds changed records as well as new or
  // removed files, temporary ones included.
  auto outside_files = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(outside)) files[e.path().filename().string()] = read(e.path());
    return files;
  };
  const auto before = outside_files();

  const RunResult edited = olvet({"edit", "ISS-01", "--title", "Through the link"});
  EXPECT_EQ(edited.status, 1);
  EXPECT_TRUE(contains(edited.err, "records/issues")) << edited.err;
  EXPECT_TRUE(contains(edited.err, "symbolic link")) << edited.err;
  EXPECT_EQ(outside_files(), before) << "nothing is written outside the repository";
  // Both tips are unchanged, so the refusal came before a commit and not just before the push.
  EXPECT_EQ(store_tip(repo), published);
  EXPECT_EQ(store_tip(origin), published);
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec", "ISS-02.rec"}));
  expect_fresh_clone_lists({"[ISS-01] First thing to build"});
}

TEST_F(CliStoreSharingLongTest, PipesAndDevicesInTheStoreNeverBlockACommand) {
  init_with_two_planned_issues();
  const std::string published = store_tip(origin);
  const fs::path record = repo / ".olvet/records/issues/ISS-09.rec";
  const fs::path meta = repo / ".olvet/store.meta";
  const fs::path meta_copy = tmp / "store.meta";
  // The last two cases replace store.meta itself, so a good copy is kept outside the store to put
  // back after each of them.
  fs::copy_file(meta, meta_copy);
  struct Case {
    const char* name;
    fs::path path;
    bool fifo;
  };
  // Opening a FIFO without a writer blocks, and /dev/zero can be read without end. Each is tried
  // as one record and as store.meta, since a bad record costs one issue while a bad store.meta
  // costs the whole store.
  for (const Case& c : {Case{"a FIFO as a record", record, true}, Case{"/dev/zero as a record", record, false},
                        Case{"a FIFO as store.meta", meta, true}, Case{"/dev/zero as store.meta", meta, false}}) {
    SCOPED_TRACE(c.name);
    // On the first pass ISS-09 does not exist yet; `fs::remove` then returns false and raises no
    // error.
    fs::remove(c.path);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(c.path.c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", c.path);
    }
    const bool is_record = c.path == record;
    const auto started = std::chrono::steady_clock::now();
    const RunResult listed = within({"list"});
    const RunResult status = within({"status"});
    const RunResult edited = within({"edit", "ISS-01", "--title", "Never saved"});
    // A blocked read is killed at 5 s (status 137 below); the sum leaves room for three
    // sanitized processes on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_NE(listed.status, 137);
    EXPECT_NE(status.status, 137);
    // Reads may go on around a bad record, but a write is refused in all four cases, so the title
    // "Never saved" cannot reach the store.
    EXPECT_EQ(edited.status, 1);
    if (is_record) {
      EXPECT_EQ(listed.status, 0) << listed.err;
      EXPECT_TRUE(contains(listed.out, "[ISS-01] First thing to build")) << listed.out;
      EXPECT_TRUE(contains(status.out, "Store Quarantine")) << status.out;
      EXPECT_TRUE(contains(status.out, "records/issues/ISS-09.rec")) << status.out;
      EXPECT_FALSE(contains(status.out, "store: ok")) << status.out;
      EXPECT_TRUE(contains(edited.err, "STORE_QUARANTINED")) << edited.err;
    } else {
      EXPECT_EQ(listed.status, 1);
      EXPECT_TRUE(contains(listed.err, "store.meta")) << listed.err;
      EXPECT_TRUE(contains(listed.err, "refs/olvet/store holds an intact copy")) << listed.err;
      EXPECT_TRUE(contains(edited.err, "store.meta")) << edited.err;
    }
    // The next case has to start from an intact store. `remove` deletes the FIFO or the link
    // itself and does not follow the link to the device.
    fs::remove(c.path);
    if (!is_record) fs::copy_file(meta_copy, meta);
  }
  // Here the endless device is the input file of a command. It has to end with an ordinary error,
  // status 1, and not with 137 from the 5 s limit.
  const RunResult batch = within({"batch", "/dev/zero"});
  EXPECT_EQ(batch.status, 1) << batch.err;
  const RunResult bulk = within({"apply", "/dev/zero"});
  EXPECT_EQ(bulk.status, 1) << bulk.err;
  EXPECT_EQ(store_tip(origin), published);
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec", "ISS-02.rec"}));
}

TEST_F(CliStoreSharingLongTest, ALockOfADeadProcessIsTakenAtOnce) {
  init_with_two_planned_issues();
  // A process id that no process has now.
  const pid_t dead = ::fork();
  // The child leaves with `_exit`, so it runs none of the test program's exit handlers. The parent
  // then waits for it, since an unreaped child would still count as an existing process.
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  // The lock file holds the pid of its owner, and the temporary record carries the same pid in its
  // name. Together they look like a writer that died in the middle of a save.
  write(repo / ".olvet/snapshot.lock", std::to_string(dead));
  const fs::path leftover = repo / ".olvet/records/issues" / ("ISS-01.rec.tmp." + std::to_string(dead));
  write(leftover, "half a record");

  const auto started = std::chrono::steady_clock::now();
  const RunResult listed = within({"list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Less than 2 s shows that the stale lock was taken over and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(listed.err, "");
  const RunResult edited = within({"edit", "ISS-01", "--title", "After the crash"});
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_FALSE(fs::exists(leftover)) << "the next writer removes a dead writer's temporary file";
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  expect_fresh_clone_lists({"[ISS-01] After the crash"});
}

TEST_F(CliStoreSharingLongTest, EightWritersInOneCloneLoseAndRefuseNothing) {
  // A change here is a whole `olvet` run with a store commit and a push, held under the
  // one lock, so the eight writers take turns: a quarter of the in-process stress
  // tests' count (OLVET_CONCURRENT_CHANGES, 100 by default) keeps all eight contending
  // on every save at a quarter of the time.
  const char* from_env = std::getenv("OLVET_CONCURRENT_CHANGES");
  // Unset, zero or unreadable text counts as 100, which gives 25 changes per writer. A setting of
  // 8 gives 2, and a setting of 2 would give 0, so `max` raises it to 1.
  const int changes = std::max(1, (from_env != nullptr && std::atoi(from_env) > 0 ? std::atoi(from_env) : 100) / 4);
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  ASSERT_EQ(file_issue("Edited by writers 0 and 1", "P"), "ISS-01");
  ASSERT_EQ(file_issue("Edited by writers 2 and 3", "P"), "ISS-02");

  // Writers 0-3 file issues into P; writers 4-7 edit: two the titles, two the
  // descriptions of the same two issues.
  struct Outcome {
    std::vector<std::string> failures;
  };
  // One entry per writer, made before the threads start, so no two threads write to the same
  // vector of failures.
  std::vector<Outcome> outcomes(8);
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < changes; ++i) {
        RunResult r;
        if (w < 4) {
          r = new_issue(repo, "Writer " + std::to_string(w) + " issue " + std::to_string(i));
        } else {
          // Writer 4 sets the title of ISS-01 and 5 its description, 6 the title of ISS-02 and 7
          // its description. As no field has two writers, the last value of each field is known in
          // advance.
          const std::string id = w < 6 ? "ISS-01" : "ISS-02";
          const std::string field = w % 2 == 0 ? "--title" : "--description";
          r = olvet({"edit", id, field, "w" + std::to_string(w) + " change " + std::to_string(i)});
        }
        if (r.status != 0) outcomes[w].failures.push_back(std::to_string(r.status) + ": " + r.err);
      }
    });
  }
  for (auto& t : writers) t.join();
  for (int w = 0; w < 8; ++w) {
    // GoogleTest evaluates the streamed text just when the check fails, so `front` is not called
    // on an empty vector.
    EXPECT_TRUE(outcomes[w].failures.empty()) << "writer " << w << " failed " << outcomes[w].failures.size()
                                              << " times; first: " << outcomes[w].failures.front();
  }

  const RunResult listed = olvet({"list"});
  std::set<std::string> titles;
  std::set<std::string> ids;
  int filed = 0;
  for (const std::string& line : lines_of(listed.out)) {
    const auto open = line.find('[');
    const auto close = line.find("] ");
    // Skips lines without a bracketed id, such as the heading with the number of issues.
    if (open == std::string::npos || close == std::string::npos) continue;
    ids.insert(line.substr(open + 1, close - open - 1));
    const std::string title = line.substr(close + 2);
    if (title.starts_with("Writer ")) {
      ++filed;
      titles.insert(title);
    }
  }
  EXPECT_EQ(filed, 4 * changes) << "none lost, none duplicated";
  // The set drops repeated titles. With both it and `filed` at 4 times `changes`, no issue is
  // missing and none is listed twice.
  EXPECT_EQ(titles.size(), static_cast<std::size_t>(4 * changes));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(4 * changes + 2));
  const RunResult plan = olvet({"plan", "show"});
  // With 25 changes this is 100 new issues, the two edited ones and one heading line: 103 lines.
  EXPECT_EQ(static_cast<int>(lines_of(plan.out).size()), 4 * changes + 2 + 1) << "every new issue is in P";

  // Counting starts at 0, so 25 changes end with "change 24". A writer waits for one command
  // before it starts the next, so its last value must be the one that remains.
  const std::string last = std::to_string(changes - 1);
  EXPECT_EQ(title_in(repo, "ISS-01"), "[ISS-01] w4 change " + last);
  EXPECT_EQ(title_in(repo, "ISS-02"), "[ISS-02] w6 change " + last);
  EXPECT_TRUE(contains(olvet({"show", "ISS-01"}).out, "w5 change " + last));
  EXPECT_TRUE(contains(olvet({"show", "ISS-02"}).out, "w7 change " + last));

  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_EQ(origin_issue_files().size(), static_cast<std::size_t>(4 * changes + 2));
  // The working files and the commit must be the same at the end, so no writer has left a
  // temporary file or an uncommitted record behind.
  EXPECT_EQ(working_store_files(), committed_store_files(repo));
  expect_fresh_clone_lists({"Writer 3 issue " + last});
}

// The ids of the issue record files on origin, in order.
std::vector<std::string> ids_of(const std::vector<std::string>& files) {
  std::vector<std::string> ids;
  // Drops the 4 characters of ".rec": "ISS-07.rec" becomes "ISS-07".
  for (const std::string& file : files) ids.push_back(file.substr(0, file.size() - 4));
  return ids;
}

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> ids;
  // Numbers below 10 get a leading zero, as in the real ids: 9 gives "ISS-09" and 10 gives
  // "ISS-10". Both ends are included.
  for (int n = from; n <= to; ++n) ids.push_back(n < 10 ? "ISS-0" + std::to_string(n) : "ISS-" + std::to_string(n));
  return ids;
}

TEST_F(CliStoreSharingLongTest, AnIssueFiledBehindOriginNeverTakesAnIdFiledThere) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);

  // One fetch behind: the id is chosen from what origin holds now.
  ASSERT_EQ(new_issue(repo, "Third from A").status, 0);
  // B has seen two issues, so its own store would suggest ISS-03. Getting ISS-04 shows that origin
  // was asked before the id was chosen.
  const RunResult behind = new_issue(b, "Fourth from B");
  EXPECT_EQ(behind.status, 0) << behind.err;
  EXPECT_TRUE(contains(behind.out, "Created [ISS-04] Fourth from B")) << behind.out;

  // Filed while origin was away, then origin got another issue under that id: the
  // next command renumbers this clone's issue, says so and publishes both.
  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  const RunResult offline = new_issue(b, "Filed offline in B");
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_TRUE(contains(offline.out, "Created [ISS-05]")) << offline.out;
  fs::rename(away, origin);
  ASSERT_EQ(new_issue(repo, "Fifth from A").status, 0);
  // The new issue is created as ISS-06, because ISS-05 is taken in B and on origin. B's older
  // ISS-05 is the one to move, as origin's copy may already be known to other clones.
  const RunResult next = new_issue(b, "Sixth from B");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(contains(next.out, "Created [ISS-06] Sixth from B")) << next.out;
  EXPECT_TRUE(contains(next.err, "ISS-05 was filed on origin by another clone meanwhile (a different issue); this "
                                 "clone's ISS-05 is now ISS-07."))
      << next.err;
  // A single line means that the note on the renumbering comes without further warnings.
  EXPECT_EQ(lines_of(next.err).size(), 1U) << next.err;

  EXPECT_EQ(store_tip(b), store_tip(origin));
  EXPECT_EQ(ids_of(origin_issue_files()), numbered(1, 7));
  expect_fresh_clone_lists({"[ISS-03] Third from A", "[ISS-04] Fourth from B", "[ISS-05] Fifth from A",
                            "[ISS-06] Sixth from B", "[ISS-07] Filed offline in B"});
  // The renumbered issue keeps its place in the plan.
  const fs::path fresh = clone("fresh-plan");
  ASSERT_EQ(olvet({"list"}, "", fresh).status, 0);
  const RunResult plan = olvet({"plan", "show"}, "", fresh);
  // One heading line plus the seven issues. A renumbered issue that lost its plan entry, or kept
  // the old one beside the new, would change the count.
  EXPECT_EQ(lines_of(plan.out).size(), 8U) << plan.out;
  EXPECT_TRUE(contains(plan.out, "local/ISS-07 — Filed offline in B")) << plan.out;
  EXPECT_TRUE(contains(plan.out, "local/ISS-05 — Fifth from A")) << plan.out;
}

// The dashboard builds an issue from what it last read and files it through
// `id_collisions::file_issue`, here run in this process as clone B's person.
TEST_F(CliStoreSharingLongTest, AnIssueFiledFromTheDashboardBehindOriginKeepsBothIssues) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);
  // The library code runs git under B's home, so that folder needs a name and an email for the
  // commits it makes.
  write(tmp / "b-home" / ".gitconfig", "[user]\n\tname = B\n\temail = b@example.invalid\n");
  std::vector<std::unique_ptr<base_test::EnvGuard>> as_b;
  for (const auto& [key, value] : env) {
    // The other tests pass `env` to a child process; here the code runs inside the test, so the
    // same variables are set for the test process itself. HOME alone is replaced, by B's folder.
    as_b.push_back(std::make_unique<base_test::EnvGuard>(key, key == "HOME" ? (tmp / "b-home").c_str() : value.c_str()));
  }
  namespace ids = olvet::model::id_collisions;
  // Built from B's store as last read; the dashboard's message says the id it returns.
  auto read_by_b = [&](const std::string& title) {
    auto ws = olvet::model::workspace::Workspace::load(b);
    EXPECT_TRUE(ws.ok()) << ws.message();
    olvet::model::service::NewIssueInput input{title, "iss", {}, "", "issues-active.md",
                                               olvet::model::model_types::Status::Backlog};
    auto built = olvet::model::service::build_issue(*ws, input);
    EXPECT_TRUE(built.ok()) << built.message();
    return *built;
  };
  using Outcome = olvet::model::git_remote::store::StoreSyncOutcome;

  auto stale = read_by_b("Fourth from B");
  // The draft carries ISS-03, which A takes on the next line. `file_issue` has to give it a new id
  // and return the one really used.
  EXPECT_EQ(stale.id, "ISS-03");
  ASSERT_EQ(new_issue(repo, "Third from A").status, 0);
  auto behind = ids::file_issue(b, std::move(stale), "dashboard change");
  ASSERT_TRUE(behind.ok()) << behind.message();
  EXPECT_EQ(behind->id, "ISS-04");
  EXPECT_TRUE(std::holds_alternative<Outcome::Pushed>(behind->published.outcome.value));
  // The id changed before the issue was saved, so this is not a renumbering: that list is for
  // issues already stored under their old id.
  EXPECT_TRUE(behind->published.renumbered.empty());

  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  auto filed_offline = read_by_b("Filed offline in B");
  // Counting starts after `read_by_b`, because its load opens the same record files and would be
  // added to the numbers.
  base_test::FileOpens records_opened(b / ".olvet" / "records" / "issues");
  auto offline = ids::file_issue(b, std::move(filed_offline), "dashboard change");
  ASSERT_TRUE(offline.ok()) << offline.message();
  EXPECT_EQ(offline->id, "ISS-05");
  // The checks and the save read the issue index: the one whole load is of what the
  // dashboard shows after it, each record read once.
  std::map<std::string, int> record_opens;
  for (const auto& [name, count] : records_opened.take()) {
    // The new issue's own file is left out, since it is being written here. What remains are the
    // four older records, which must have been opened once each.
    if (name.ends_with(".rec") && name != "ISS-05.rec") record_opens[name] = count;
  }
  EXPECT_EQ(record_opens, (std::map<std::string, int>{{"ISS-01.rec", 1}, {"ISS-02.rec", 1}, {"ISS-03.rec", 1},
                                                      {"ISS-04.rec", 1}}));
  EXPECT_TRUE(std::holds_alternative<Outcome::Deferred>(offline->published.outcome.value));
  fs::rename(away, origin);
  ASSERT_EQ(new_issue(repo, "Fifth from A").status, 0);

  // Origin is back and A has filed its own ISS-05. This call therefore publishes two issues: the
  // new one as ISS-06 and the offline one, moved to ISS-07.
  auto next = ids::file_issue(b, read_by_b("Sixth from B"), "dashboard change");
  ASSERT_TRUE(next.ok()) << next.message();
  EXPECT_EQ(next->id, "ISS-06");
  ASSERT_EQ(next->published.renumbered.size(), 1U);
  EXPECT_EQ(ids::renumbered_line(next->published.renumbered.front()),
            "Note: ISS-05 was filed on origin by another clone meanwhile (a different issue); this clone's ISS-05 is "
            "now ISS-07.");
  // What the dashboard puts on screen is the store as published.
  std::vector<std::string> shown;
  // `saved` must already contain the result of the merge, both A's ISS-05 and the moved ISS-07,
  // and not the state from before the publish.
  for (const auto& issue : next->saved.issues) shown.push_back(issue.id + " " + issue.title);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "ISS-07 Filed offline in B"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "ISS-05 Fifth from A"), shown.end());
  // Drops the guards here, so that the checks below, which start programs again, do not run as B.
  as_b.clear();

  EXPECT_EQ(store_tip(b), store_tip(origin));
  EXPECT_EQ(ids_of(origin_issue_files()), numbered(1, 7));
  expect_fresh_clone_lists({"[ISS-03] Third from A", "[ISS-04] Fourth from B", "[ISS-05] Fifth from A",
                            "[ISS-06] Sixth from B", "[ISS-07] Filed offline in B"});
}

TEST_F(CliStoreSharingLongTest, ThreeClonesFilingInTurnLeaveNoGapsAndNoFailures) {
  init_with_two_planned_issues();
  const std::vector<fs::path> clones = {repo, clone("b"), clone("c")};
  std::vector<std::string> failures;
  // In each round the three clones file one after another, so a clone is two issues behind origin
  // by the time its next turn comes.
  for (int round = 0; round < 9; ++round) {
    for (std::size_t c = 0; c < clones.size(); ++c) {
      const RunResult r = new_issue(clones[c], "Round " + std::to_string(round) + " clone " + std::to_string(c));
      if (r.status != 0) failures.push_back(r.err);
    }
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed; first: " << failures.front();
  // 9 rounds of 3 clones make 27 issues, and with the 2 from the setup that is 29. The last one
  // filed, by clone 2 in round 8, has the highest id.
  EXPECT_EQ(ids_of(origin_issue_files()), numbered(1, 29));
  const std::string listed = listed_by_fresh_clone();
  EXPECT_TRUE(contains(listed, "Olvet: 29 issues")) << listed;
  EXPECT_TRUE(contains(listed, "[ISS-29] Round 8 clone 2")) << listed;
}

TEST_F(CliStoreSharingLongTest, NoResolveSideDropsOneOfTwoIssuesSharingAnId) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);
  const fs::path away = tmp / "origin-away.git";
  // A pass uses up two ids. In the first, both clones file ISS-03 and B's moves to ISS-04, so the
  // second pass starts at 5 and the third at 7.
  int next = 3;
  for (const std::string side : {"keep-mine", "take-remote", "newest"}) {
    SCOPED_TRACE(side);
    const std::string id = numbered(next, next).front();
    fs::rename(origin, away);
    // B files first, while origin is away, so A cannot know of the issue and takes the same id
    // afterwards.
    ASSERT_EQ(new_issue(b, "B's issue for " + side).status, 0);
    fs::rename(away, origin);
    ASSERT_EQ(new_issue(repo, "A's issue for " + side).status, 0);
    git(b, {"fetch", "-q", "origin"});

    // Without a side the command just lists the conflicts. It must recognise two different issues
    // under one id and not treat them as two edits of the same one.
    const RunResult listed = olvet({"resolve-store"}, "", b);
    EXPECT_TRUE(contains(listed.out, ".olvet/records/issues/" + id + ".rec (two different issues")) << listed.out;
    const RunResult resolved = olvet({"resolve-store", side}, "", b);
    // Whichever side is chosen, it may not decide which of the two issues survives: origin's keeps
    // the id and B's moves to the next one.
    EXPECT_EQ(resolved.status, 0) << resolved.err;
    const std::string moved_to = numbered(next + 1, next + 1).front();
    EXPECT_TRUE(contains(resolved.err, "this clone's " + id + " is now " + moved_to)) << resolved.err;
    EXPECT_EQ(store_tip(b), store_tip(origin));
    EXPECT_EQ(ids_of(origin_issue_files()), numbered(1, next + 1));
    expect_fresh_clone_lists({"[" + id + "] A's issue for " + side, "[" + moved_to + "] B's issue for " + side});
    // Brings B's moved issue into A, so that A's next issue gets the id this test expects.
    git(repo, {"fetch", "-q", "origin"});
    next += 2;
  }
}

TEST_F(CliStoreSharingLongTest, AVanishedRecordsFolderIsNeverCommitted) {
  init_with_two_planned_issues();
  const std::string published = store_tip(origin);
  // The record files vanish from the folder without a delete command. Committing the folder as it
  // is would remove both issues from the ref and then from every clone.
  fs::remove_all(repo / ".olvet/records");

  // Both commands change plans and not issues, so the missing records have nothing to do with what
  // the user asked for.
  for (const std::vector<std::string>& write : {std::vector<std::string>{"plan", "use", "P"},
                                                std::vector<std::string>{"plan", "new-plan", "Q"}}) {
    SCOPED_TRACE(write[1]);
    const RunResult r = olvet(write);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.err, "Refusing to commit the store: 2 record file(s) on refs/olvet/store are missing"))
        << r.err;
    EXPECT_TRUE(contains(r.err, ".olvet/records/issues/ISS-01.rec, .olvet/records/issues/ISS-02.rec")) << r.err;
    EXPECT_TRUE(contains(r.err, "restore --source=refs/olvet/store --worktree -- ")) << r.err;
    EXPECT_EQ(store_tip(repo), published);
    EXPECT_EQ(store_tip(origin), published);
  }
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec", "ISS-02.rec"}));

  // The restore the refusal names brings them back; the next change commits with them,
  // and a deletion asked for still leaves the ref.
  git(repo, {"restore", "--source=refs/olvet/store", "--worktree", "--", ".olvet/records"});
  // Here one record leaves the ref on purpose. The refusal above must tell a requested deletion
  // from files that have simply gone missing.
  const RunResult deleted = olvet({"delete", "ISS-02", "--force"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_EQ(origin_issue_files(), (std::vector<std::string>{"ISS-01.rec"}));
  const std::string listed = listed_by_fresh_clone();
  EXPECT_TRUE(contains(listed, "[ISS-01] First thing to build")) << listed;
  EXPECT_FALSE(contains(listed, "ISS-02")) << listed;
}

TEST_F(CliStoreSharingLongTest, AFreshClonesFirstIssueFindsOriginsPlan) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  // No `list` has run in this clone, so `new` itself has to bring in origin's store before it can
  // look up plan P.
  const RunResult filed = new_issue(b, "Filed from a fresh clone");
  EXPECT_EQ(filed.status, 0) << filed.err;
  EXPECT_TRUE(contains(filed.out, "Created [ISS-03] Filed from a fresh clone")) << filed.out;

  // A file in place of the store folder is named as such, not as a missing plan.
  const fs::path c = clone("c");
  // With a file at this path the store cannot be checked out. The error must name this cause,
  // because a message about an unknown plan would send the user in the wrong direction.
  write(c / ".olvet", "not a folder\n");
  const RunResult blocked = new_issue(c, "Never filed");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(contains(blocked.err, (c / ".olvet").string() + " is not a directory")) << blocked.err;
  EXPECT_FALSE(contains(blocked.err, "unknown plan target")) << blocked.err;

  EXPECT_EQ(ids_of(origin_issue_files()), numbered(1, 3));
  expect_fresh_clone_lists({"[ISS-03] Filed from a fresh clone"});
}

// A plan made on origin is known to the next issue filed in a clone one fetch behind;
// with origin unchanged since, the next one files as well.
TEST_F(CliStoreSharingLongTest, AnIssueFiledBehindOriginFindsAPlanMadeThere) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);
  // The `new:` form makes the plan Q together with the issue, so A publishes both in one command.
  const RunResult planned = olvet({"new", "Planned in A", "--description-file", description_.string(), "--plan",
                                   "new:\"Q\"", "--decisions", "none", "--depends-on", "none", "--labels", "mid"});
  ASSERT_EQ(planned.status, 0) << planned.err;

  // The first title meets an origin that has moved on since B last looked, the second one an
  // origin that B has just published to.
  for (const char* title : {"Filed in Q from B", "Filed in Q again from B"}) {
    const RunResult filed = olvet({"new", title, "--description-file", description_.string(), "--plan", "Q",
                                   "--decisions", "none", "--depends-on", "none", "--labels", "mid"},
                                  "", b);
    EXPECT_EQ(filed.status, 0) << title << ": " << filed.err;
  }
  EXPECT_EQ(store_tip(b), store_tip(origin));
  EXPECT_EQ(ids_of(origin_issue_files()), numbered(1, 5));
  expect_fresh_clone_lists({"[ISS-03] Planned in A", "[ISS-04] Filed in Q from B", "[ISS-05] Filed in Q again from B"});
}

// ----- unreadable records, terminal text, status currency -----------------------------

constexpr const char* kSecond = ".olvet/records/issues/ISS-02.rec";

TEST_F(CliStoreSharingLongTest, DoctorFixRestoresADamagedRecordAndNeverPublishesTheDamage) {
  init_with_two_planned_issues();
  // The object id of the good record on origin. Comparing it after each repair shows that the
  // published record is still the same, byte for byte.
  const std::string intact = git(origin, {"rev-parse", std::string("refs/olvet/store:") + kSecond});
  const std::string good = read((repo / kSecond));
  ASSERT_GT(good.size(), 24u);
  std::string flipped = good;
  // XOR with 0x5a changes each of the 8 bytes from 16 to 23 and keeps the length. The check above
  // makes sure that the record is long enough for it.
  for (std::size_t i = 16; i < 24; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
  // An emptied file takes the damaged one's road: set aside, restored, never published.
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {{"damaged bytes", flipped}, {"emptied", ""}};
  std::size_t row_index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write((repo / kSecond), row.bytes);
    // `hash-object` without `-w` computes the id that the damaged bytes would have as a git object
    // but stores nothing. The id can then be searched for in both histories.
    const std::string damaged = git(repo, {"hash-object", (repo / kSecond).string()});

    const RunResult found = olvet({"doctor"});
    EXPECT_EQ(found.status, 1);
    EXPECT_TRUE(contains(found.out, std::string("quarantined record: ") + kSecond)) << found.out;
    // The plan still names ISS-02. Since its record is there but unreadable, it must be reported
    // as quarantined and not as a broken plan entry.
    EXPECT_FALSE(contains(found.out, "dangling plan ref")) << found.out;

    const RunResult fixed = olvet({"doctor", "--fix"});
    EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    EXPECT_TRUE(contains(fixed.out, std::string("restored ") + kSecond)) << fixed.out;
    EXPECT_TRUE(contains(fixed.out, "doctor: heal complete.")) << fixed.out;
    EXPECT_EQ(read((repo / kSecond)), good);
    EXPECT_EQ(git(origin, {"rev-parse", std::string("refs/olvet/store:") + kSecond}), intact);
    // `rev-list --objects` lists every object reachable from the ref, older commits included, so
    // this also finds damage that was published and later replaced.
    EXPECT_FALSE(contains(git(origin, {"rev-list", "--objects", "refs/olvet/store"}), damaged))
        << "the damaged bytes never reached origin";
    EXPECT_FALSE(contains(git(repo, {"rev-list", "--objects", "refs/olvet/store"}), damaged))
        << "nor any commit of the local store ref";
    // The unreadable file is kept, out of the store's snapshot.
    std::vector<std::string> kept;
    for (const auto& e : fs::recursive_directory_iterator(repo / ".olvet/quarantine")) {
      if (e.is_regular_file()) kept.push_back(read(e.path()));
    }
    // Nothing is removed from the quarantine between the rows, so it holds one file after the
    // first repair and two after the second.
    EXPECT_EQ(kept.size(), ++row_index);
    EXPECT_NE(std::find(kept.begin(), kept.end(), row.bytes), kept.end());
    EXPECT_TRUE(contains(listed_by_fresh_clone(), "[ISS-02] Second thing to build"));
  }

  // A record with no readable copy in the store's history is refused, named, and nothing moves.
  const std::string published = store_tip(origin);
  // ISS-09 was never committed, so there is nothing to restore it from. The file must then stay as
  // it is, and no commit may be made.
  write((repo / ".olvet/records/issues/ISS-09.rec"), "never a record");
  const RunResult refused = olvet({"doctor", "--fix"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.out + refused.err, ".olvet/records/issues/ISS-09.rec")) << refused.out << refused.err;
  EXPECT_TRUE(contains(refused.err, "nothing was snapshotted or published")) << refused.err;
  EXPECT_EQ(read((repo / ".olvet/records/issues/ISS-09.rec")), "never a record");
  EXPECT_EQ(store_tip(origin), published);
  EXPECT_EQ(store_tip(repo), published);
}

// A working store that its own load refuses as a whole (a damaged store.meta, a record file
// holding another record's id) is never snapshotted by `doctor --fix`: published, it would
// leave every clone a store it cannot read. Put back as the refusal says, the heal goes on.
TEST_F(CliStoreSharingLongTest, DoctorFixNeverPublishesAStoreThatDoesNotLoad) {
  init_with_two_planned_issues();
  // `bytes` is a function so that ISS-01's record is read when its row runs, not when the table is
  // built.
  const struct {
    const char* name;
    const char* path;
    std::function<std::string()> bytes;
  } rows[] = {
      {"damaged store.meta", ".olvet/store.meta", [] { return std::string("not a store\n"); }},
      {"another record's id", kSecond, [&] { return read(repo / ".olvet/records/issues/ISS-01.rec"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string published = store_tip(origin);
    write(repo / row.path, row.bytes());
    const RunResult refused = olvet({"doctor", "--fix"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_TRUE(contains(refused.err, "nothing was snapshotted or published")) << refused.err;
    EXPECT_EQ(store_tip(repo), published);
    EXPECT_EQ(store_tip(origin), published);
    expect_fresh_clone_lists({"[ISS-01] First thing to build", "[ISS-02] Second thing to build"});

    // Takes the committed content straight from the local store ref, which the refused command
    // must have left intact for this to work.
    write(repo / row.path, git_result(repo, {"cat-file", "blob", std::string("refs/olvet/store:") + row.path}).out);
    const RunResult fixed = olvet({"doctor", "--fix"});
    EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    // The restored store equals the published one, so a successful repair leaves origin's tip
    // where it was.
    EXPECT_EQ(store_tip(origin), published);
  }
}

TEST_F(CliStoreSharingLongTest, UnreadableRecordsAreNamedByListShowAndDoctorAndNothingHangs) {
  init_with_two_planned_issues();
  const fs::path good_copy = tmp / "ISS-02.rec";
  fs::copy_file((repo / kSecond), good_copy);
  // `make` is a plain function pointer, so the lambdas capture nothing and are handed both paths.
  struct Case {
    const char* name;
    void (*make)(const fs::path& path, const fs::path& good);
  } cases[] = {
      {"damaged", [](const fs::path& p, const fs::path&) { std::ofstream(p, std::ios::trunc) << "not zstd"; }},
      {"empty", [](const fs::path& p, const fs::path&) { std::ofstream(p, std::ios::trunc); }},
      {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link to a good copy outside the store", [](const fs::path& p, const fs::path& g) { fs::create_symlink(g, p); }},
      {"a dangling link", [](const fs::path& p, const fs::path& g) { fs::create_symlink(g.string() + ".gone", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `mkfifo` and `create_symlink` fail on an existing path, so the file of the previous case has
    // to go first.
    fs::remove((repo / kSecond));
    c.make((repo / kSecond), good_copy);

    const RunResult listed = within({"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "[ISS-01] First thing to build")) << listed.out;
    // The unreadable issue is missing from the listing itself. It is named on standard error
    // instead, so output that is piped on holds just the issues that could be read.
    EXPECT_FALSE(contains(listed.out, "ISS-02")) << listed.out;
    EXPECT_TRUE(contains(listed.err, std::string("Quarantined: ") + kSecond + " could not be read, so issue ISS-02"))
        << listed.err;
    EXPECT_TRUE(contains(listed.err, "Run `olvet doctor --fix`")) << listed.err;

    const RunResult shown = within({"show", "ISS-02"});
    EXPECT_EQ(shown.status, 1);
    // The record exists but cannot be read. Calling it "not found" could lead the user to file the
    // issue a second time.
    EXPECT_FALSE(contains(shown.err, "not found")) << shown.err;
    EXPECT_TRUE(contains(shown.err, std::string("Quarantined: ") + kSecond)) << shown.err;

    const RunResult doctor = within({"doctor"});
    EXPECT_EQ(doctor.status, 1);
    EXPECT_TRUE(contains(doctor.out, std::string("quarantined record: ") + kSecond)) << doctor.out;
    EXPECT_FALSE(contains(doctor.out, "dangling plan ref")) << doctor.out;

    const RunResult edited = within({"edit", "ISS-01", "--title", "Never saved"});
    EXPECT_EQ(edited.status, 1);
    EXPECT_TRUE(contains(edited.err, "STORE_QUARANTINED")) << edited.err;
    EXPECT_TRUE(contains(edited.err, "records/issues/ISS-02.rec")) << edited.err;
  }
  // The last case leaves a dangling link at this path. It is removed first, so that the copy makes
  // a regular file again.
  fs::remove((repo / kSecond));
  fs::copy_file(good_copy, (repo / kSecond));
  EXPECT_TRUE(contains(listed_by_fresh_clone(), "[ISS-02] Second thing to build"));
}

TEST_F(CliStoreSharingLongTest, ControlCharactersInATitleArePrintedEscapedAndStoredAsGiven) {
  init_with_two_planned_issues();
  // Holds two terminal sequences, one that clears the screen and one that sets the window title,
  // then a line end followed by text that looks like a status line.
  const std::string title = "Evil \x1b[2J\x1b]0;owned\x07 title\nStatus: DONE";
  const RunResult created = olvet({"new", title, "--description-file", contract_file().string(), "--plan", "P",
                                   "--labels", "mid", "--decisions", "none", "--depends-on", "none"});
  ASSERT_EQ(created.status, 0) << created.err;
  const std::string escaped = "Evil \\u{1b}[2J\\u{1b}]0;owned\\u{7} title\\nStatus: DONE";
  EXPECT_EQ(created.out, "Created [ISS-03] " + escaped + "\n");

  const RunResult compact = olvet({"list", "--compact"});
  ASSERT_EQ(compact.status, 0) << compact.err;
  const auto rows = lines_of(compact.out);
  // Three issues must give three rows. A raw line end in the title would add a fourth one starting
  // with "Status: DONE".
  ASSERT_EQ(rows.size(), 3u) << compact.out;
  for (const auto& row : rows) EXPECT_TRUE(row.starts_with("ISS-0")) << row;
  EXPECT_TRUE(rows[2].ends_with(" | " + escaped)) << rows[2];

  const RunResult listed = olvet({"list"});
  EXPECT_TRUE(contains(listed.out, "  [ISS-03] " + escaped + "\n")) << listed.out;
  const RunResult shown = olvet({"show", "ISS-03"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(lines_of(shown.out).front(), "[ISS-03] " + escaped);
  for (const RunResult* r : {&compact, &listed, &shown}) {
    EXPECT_EQ(r->out.find_first_of("\x1b\x07"), std::string::npos) << r->out;
  }

  // Loads the stored records directly, without the printing code. Escaping belongs to the output
  // alone, so the title here must still have its raw bytes.
  auto store = olvet::model::project_store::container::load(repo);
  ASSERT_TRUE(store.ok()) << store.message();
  const auto& issues = store->issues.entries;
  const auto third = std::find_if(issues.begin(), issues.end(), [](const auto& i) { return i.issue_id == "ISS-03"; });
  ASSERT_NE(third, issues.end());
  EXPECT_EQ(third->title, title) << "the stored bytes stay as given";
}

TEST_F(CliStoreSharingLongTest, StatusSaysTheStoreIsBehindOriginOrWhenItLastLooked) {
  init_with_two_planned_issues();
  const fs::path other = clone("other");
  ASSERT_EQ(olvet({"list"}, "", other).status, 0);
  const RunResult before = olvet({"status"}, "", other);
  EXPECT_TRUE(contains(before.out, "publish store: synced")) << before.out;
  for (const char* title : {"Third", "Fourth", "Fifth"}) ASSERT_FALSE(file_issue(title, "P").empty());
  // Equal log lengths show that A's three changes have reached origin, which the count in "BEHIND
  // by 3" depends on.
  ASSERT_EQ(store_log(origin).size(), store_log(repo).size());

  // No `git fetch` has run in this clone since the three issues were filed, so `status` has to ask
  // origin itself to know about them.
  const RunResult behind = olvet({"status"}, "", other);
  EXPECT_EQ(behind.status, 0) << behind.err;
  EXPECT_TRUE(contains(behind.out, "publish store: BEHIND by 3")) << behind.out;
  EXPECT_FALSE(contains(behind.out, "publish store: synced")) << behind.out;

  // Origin out of reach: the status says so, and when it last fetched.
  git(other, {"remote", "set-url", "origin", (tmp / "gone.git").string()});
  // With origin out of reach, the status must still end within 5 s and with exit status 0.
  const RunResult unreached = within({"status"}, other);
  EXPECT_EQ(unreached.status, 0) << unreached.err;
  EXPECT_TRUE(contains(unreached.out, "store fetch: origin not reached just now")) << unreached.out;
  // The time differs from run to run, so just its first two digits are compared.
  EXPECT_TRUE(contains(unreached.out, "last fetched 20")) << unreached.out;
  EXPECT_TRUE(contains(unreached.out, "may be behind")) << unreached.out;
}

}  // namespace
}  // namespace cli_test
