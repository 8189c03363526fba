// Landings toward a shared origin from clones with their own homes and identities: every
// scenario ends by checking what origin holds, where an issue is DONE exactly when its
// code is on origin's main.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/cli/cli_fixture.hpp"
#include "tests/process_ended.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliLandingLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    resolution_ = resolution_file();
    base_env_ = env;
  }

  // A clone of origin in tmp/<name> with its own home, data folders and git identity.
  fs::path clone(const std::string& name) {
    const fs::path dir = tmp / name;
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    const fs::path own = tmp / (name + "-env");
    for (const char* sub : {"home", "data", "xdg-config", "xdg-data", "xdg-cache", "xdg-state"}) {
      fs::create_directories(own / sub);
    }
    write(own / "home" / ".gitconfig", "[user]\n\tname = " + name + "\n\temail = " + name +
                                           "@example.invalid\n[init]\n\tdefaultBranch = main\n");
    as(dir);
    EXPECT_EQ(olvet({"list"}, "", dir).status, 0);  // the clone takes origin's store
    return dir;
  }

  // Runs what follows as the clone `dir` (its own home and data), or as the first
  // repository for an empty path.
  void as(const fs::path& dir) {
    env = base_env_;
    if (dir.empty() || dir == repo) return;
    const fs::path own = tmp / (dir.filename().string() + "-env");
    env.insert(env.end(), {{"HOME", (own / "home").string()},
                           {"OLVET_DATA_DIR", (own / "data").string()},
                           {"XDG_CONFIG_HOME", (own / "xdg-config").string()},
                           {"XDG_DATA_HOME", (own / "xdg-data").string()},
                           {"XDG_CACHE_HOME", (own / "xdg-cache").string()},
                           {"XDG_STATE_HOME", (own / "xdg-state").string()}});
  }

  std::string new_issue(const fs::path& dir, const std::string& title) {
    as(dir);
    const RunResult r = olvet({"new", title, "--description-file", contract_file().string(), "--plan", "P",
                               "--decisions", "none", "--depends-on", "none", "--labels", "mid"},
                              "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto open = r.out.find('[');
    const auto close = r.out.find(']');
    if (open == std::string::npos || close == std::string::npos) return {};
    return r.out.substr(open + 1, close - open - 1);
  }

  // Takes the issue in `dir`, writes its file in the worktree, freezes the candidate and
  // records the one required check as passed: the next `done` lands it.
  void ready_to_land(const fs::path& dir, const std::string& id) {
    as(dir);
    const RunResult resolved = olvet({"edit", id, "--resolution-file", resolution_.string()}, "", dir);
    ASSERT_EQ(resolved.status, 0) << resolved.err;
    const RunResult configured = olvet({"verification", "configure", id, "--requirement", "unit:required"}, "", dir);
    ASSERT_EQ(configured.status, 0) << configured.err;
    const RunResult started = olvet({"start", id}, "", dir);
    ASSERT_EQ(started.status, 0) << started.err;
    const fs::path wt = dir / ".olvet" / "worktrees" / id;
    write(wt / (id + ".txt"), id + "\n");
    const RunResult pending = olvet({"done", id}, "", dir);
    ASSERT_EQ(pending.status, 0) << pending.err;
    ASSERT_TRUE(contains(pending.out, "Completion pending verification")) << pending.out;
    const std::string commit = git(wt, {"rev-parse", "HEAD"});
    const std::string tree = git(wt, {"rev-parse", "HEAD^{tree}"});
    const RunResult recorded = olvet({"verification", "record", id, "--name", "unit", "--passed", "--commit", commit,
                                      "--tree", tree, "--evidence", "green"},
                                     "", dir);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
  }

  bool code_on_origin(const std::string& id) {
    return git_result(origin, {"cat-file", "-e", "main:" + id + ".txt"}).status == 0;
  }

  // What a fresh clone of origin shows as the issue's status.
  std::string status_on_origin(const std::string& id) {
    const fs::path dir = tmp / ("observer-" + std::to_string(++observers_));
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    const std::string shown = olvet({"show", id}, "", dir).out;
    fs::remove_all(dir);
    const auto at = shown.find("Status: ");
    return at == std::string::npos ? std::string() : shown.substr(at + 8, shown.find('\n', at) - at - 8);
  }

  // The rule of every row: DONE exactly when the code is on origin's main.
  void expect_whole_or_nothing(const std::string& id) {
    const bool done = status_on_origin(id) == "DONE";
    EXPECT_EQ(done, code_on_origin(id)) << id << (done ? " is DONE without its code" : " has code but is not DONE");
  }

  fs::path resolution_;
  std::vector<std::pair<std::string, std::string>> base_env_;
  int observers_ = 0;
};

TEST_F(CliLandingLongTest, ALandingWhileAnotherCloneChangedTheStoreLandsWhole) {
  const fs::path b = clone("b");
  ready_to_land(repo, "ISS-01");
  as(b);
  ASSERT_EQ(olvet({"edit", "ISS-02", "--title", "Edited in B meanwhile"}, "", b).status, 0);
  as(repo);
  const RunResult landed = olvet({"done", "ISS-01"});
  EXPECT_EQ(landed.status, 0) << landed.err;
  EXPECT_EQ(landed.out, "Integrated ISS-01: fast-forwarded main and pushed.\n");
  EXPECT_TRUE(code_on_origin("ISS-01"));
  EXPECT_EQ(status_on_origin("ISS-01"), "DONE");
  EXPECT_TRUE(contains(olvet({"show", "ISS-02"}).out, "Edited in B meanwhile")) << "B's change survives the landing";

  // Asked again, a finished landing says so and changes nothing.
  const std::string tip = git(origin, {"rev-parse", "main"});
  const RunResult again = olvet({"done", "ISS-01"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(contains(again.out, "already landed")) << again.out;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), tip);
}

TEST_F(CliLandingLongTest, ACandidateOnAnOldMainIsBlockedAndPublishesNothing) {
  const fs::path b = clone("b");
  ready_to_land(repo, "ISS-01");
  ready_to_land(b, "ISS-02");
  as(repo);
  ASSERT_EQ(olvet({"done", "ISS-01"}).status, 0);
  const std::string a_main = git(origin, {"rev-parse", "main"});
  git(b, {"fetch", "-q", "origin"});
  const std::string b_main = git(b, {"rev-parse", "main"});
  as(b);
  const RunResult blocked = olvet({"done", "ISS-02"}, "", b);
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(contains(blocked.err, "cannot fast-forward the default branch; rebase")) << blocked.err;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), a_main);
  EXPECT_EQ(git(b, {"rev-parse", "main"}), b_main) << "B's main did not move";
  EXPECT_NE(status_on_origin("ISS-02"), "DONE");
  expect_whole_or_nothing("ISS-01");
}

TEST_F(CliLandingLongTest, TwoClonesLandingAtOnceNeverHalfLand) {
  const fs::path b = clone("b");
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Each clone's writes follow what the other published (the store's metadata is one
    // record that both change).
    git(repo, {"fetch", "-q", "origin"});
    const std::string x = new_issue(repo, "A's work " + std::to_string(trial));
    const std::string y = new_issue(repo, "B's work " + std::to_string(trial));
    as(b);
    git(b, {"pull", "-q", "--ff-only", "origin", "main"});
    git(b, {"fetch", "-q", "origin"});
    ready_to_land(repo, x);
    ready_to_land(b, y);
    as(repo);
    Child first = start({"done", x});
    as(b);
    Child second = start({"done", y}, b);
    const RunResult ra = first.finish();
    const RunResult rb = second.finish();
    EXPECT_TRUE(ra.status == 0 || rb.status == 0) << ra.err << rb.err;
    for (const auto& [id, r] : {std::pair{x, ra}, std::pair{y, rb}}) {
      expect_whole_or_nothing(id);
      EXPECT_EQ(r.status == 0, code_on_origin(id)) << id << ": " << r.out << r.err;
    }
    git(repo, {"pull", "-q", "--ff-only", "origin", "main"});
  }
}

TEST_F(CliLandingLongTest, AKilledLandingIsFinishedWholeByTheNextDone) {
  // How long one landing runs here: the kills are spread over it.
  ready_to_land(repo, "ISS-01");
  as(repo);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(olvet({"done", "ISS-01"}).status, 0);
  const auto span = std::chrono::steady_clock::now() - started;
  for (int moment = 0; moment < 20; ++moment) {
    SCOPED_TRACE("kill " + std::to_string(moment) + "/20");
    const std::string id = new_issue(repo, "Killed landing " + std::to_string(moment));
    ready_to_land(repo, id);
    as(repo);
    Child landing = start({"done", id});
    std::this_thread::sleep_for(span * moment / 20);
    const test_support::LeftBehind left;
    ::kill(landing.pid, SIGKILL);
    (void)landing.finish();
    // Its children end on their own, as the user's next command would find them.
    left.wait();
    test_support::wait_until_no_git_runs_on({repo, origin});
    // A kill inside the store ref's update leaves its lock file, as a killed git does:
    // the next command names it and leaves it alone; the user removes it.
    const fs::path ref_lock = repo / ".git" / "refs" / "olvet" / "store.lock";
    if (fs::exists(ref_lock)) {
      const RunResult blocked = olvet({"done", id});
      EXPECT_NE(blocked.status, 0) << blocked.out;
      EXPECT_TRUE(contains(blocked.out + blocked.err, "refs/olvet/store.lock")) << blocked.out << blocked.err;
      EXPECT_TRUE(fs::exists(ref_lock)) << "a lock file is never broken";
      fs::remove(ref_lock);
    }
    // The code goes first: a cut-short landing is never DONE without it.
    if (status_on_origin(id) == "DONE") {
      EXPECT_TRUE(code_on_origin(id)) << id << " is DONE without its code";
    }
    const RunResult again = olvet({"done", id});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(code_on_origin(id));
    EXPECT_EQ(status_on_origin(id), "DONE");
    EXPECT_FALSE(contains(again.err, "could not resolve execution branch HEAD")) << again.err;
  }
}

TEST_F(CliLandingLongTest, AnUnreachableOriginLeavesMainUnmovedThenTheLandingCompletes) {
  ready_to_land(repo, "ISS-01");
  as(repo);
  const std::string main_before = git(repo, {"rev-parse", "main"});
  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  const RunResult offline = olvet({"done", "ISS-01"});
  EXPECT_NE(offline.status, 0);
  EXPECT_TRUE(contains(offline.err, "nothing was published")) << offline.err;
  EXPECT_EQ(git(repo, {"rev-parse", "main"}), main_before);
  fs::rename(away, origin);
  EXPECT_FALSE(code_on_origin("ISS-01"));
  const RunResult back = olvet({"done", "ISS-01"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(code_on_origin("ISS-01"));
  EXPECT_EQ(status_on_origin("ISS-01"), "DONE");
}

TEST_F(CliLandingLongTest, DoctorNeverPublishesTheCodeOfAnUnfinishedLandingAlone) {
  ready_to_land(repo, "ISS-01");
  as(repo);
  // As a landing cut short after main moved here leaves it.
  git(repo, {"merge", "-q", "--ff-only", "olvet/ISS-01"});
  const std::string origin_main = git(origin, {"rev-parse", "main"});
  const RunResult healed = olvet({"doctor", "--fix"});
  EXPECT_EQ(healed.status, 1) << healed.out << healed.err;
  EXPECT_TRUE(contains(healed.out, "unfinished landing of ISS-01; `olvet done ISS-01`")) << healed.out;
  EXPECT_TRUE(contains(healed.out, "doctor: heal incomplete")) << healed.out;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), origin_main);
  expect_whole_or_nothing("ISS-01");
  const RunResult finished = olvet({"done", "ISS-01"});
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_TRUE(code_on_origin("ISS-01"));
  EXPECT_EQ(status_on_origin("ISS-01"), "DONE");
}

TEST_F(CliLandingLongTest, LandingInThePrimaryCheckoutPublishesMain) {
  ASSERT_EQ(olvet({"edit", "ISS-01", "--resolution-file", resolution_.string()}).status, 0);
  write(repo / "ISS-01.txt", "ISS-01\n");
  git(repo, {"add", "ISS-01.txt"});
  git(repo, {"commit", "-q", "-m", "work of ISS-01", "-m", "Issue: ISS-01"});
  const RunResult landed = olvet({"land", "ISS-01"});
  EXPECT_EQ(landed.status, 0) << landed.err;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "main"}));
  expect_whole_or_nothing("ISS-01");
  EXPECT_EQ(status_on_origin("ISS-01"), "DONE");
}

}  // namespace
}  // namespace cli_test
