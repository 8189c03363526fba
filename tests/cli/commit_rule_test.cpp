/*
 * Checks which `olvet` commands add a commit to refs/olvet/store and which leave it alone. The
 * tests on one repository first prepare a store, then note its log length or tip, run a command
 * and compare, mostly ending with a check that origin and the files in .olvet/ agree with the
 * commit. Others work in a folder without git, against an origin whose store has an unrelated
 * history, or with a command held waiting on a named pipe while a second one writes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

constexpr const char* kCommit = "chore(olvet): commit store mutation";

class CliCommitLongTest : public CliTest {
 protected:
  // A store with a plan P holding one issue, all committed.
  std::string prepared() {
    // A failure of `plan` is only recorded with EXPECT, since gtest's ASSERT macros cannot be used
    // in a function that returns a value. The store is fresh, so the id returned is ISS-01.
    init_store();
    EXPECT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
    return file_issue("First thing to build", "P");
  }

  void expect_in_step_with_origin() {
    // Equal tips show that the commit was pushed, and equal file lists that nothing in .olvet/ was
    // left out of it. Two missing refs would compare equal as well, so callers set up a store
    // first.
    EXPECT_EQ(store_tip(repo), store_tip(origin));
    EXPECT_EQ(working_store_files(), committed_store_files(repo));
  }
};

TEST_F(CliCommitLongTest, ANewIssueAddsOneCommitThatOriginHolds) {
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  // Taken after the plan is made, so that only the commit of `new` is counted.
  const auto before = store_log(repo);
  ASSERT_FALSE(before.empty());
  const std::string id = file_issue("First thing to build", "P");
  EXPECT_EQ(id, "ISS-01");
  const auto after = store_log(repo);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.front(), kCommit);
  expect_in_step_with_origin();
}

TEST_F(CliCommitLongTest, PlanAddAndApplyEachAddOneCommit) {
  const std::string id = prepared();
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);
  // Counted once plan Q exists, so its own commit is not taken for that of `plan add`.
  auto before = store_log(repo).size();
  const RunResult added = olvet({"plan", "add", id});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(store_log(repo).size(), before + 1);
  EXPECT_EQ(store_log(repo).front(), kCommit);
  expect_in_step_with_origin();

  write(tmp / "bulk.toml",
        "version = 1\n\n[[action]]\ntype = \"move\"\nto = \"elsewhere.md\"\n\n[action.match]\nids = [\"" + id +
            "\"]\n");
  // One count serves both runs: the dry run must leave it as it is, and the real one must raise it
  // by exactly one.
  before = store_log(repo).size();
  const RunResult dry = olvet({"apply", (tmp / "bulk.toml").string(), "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(store_log(repo).size(), before);
  const RunResult applied = olvet({"apply", (tmp / "bulk.toml").string()});
  ASSERT_EQ(applied.status, 0) << applied.err << applied.out;
  EXPECT_EQ(store_log(repo).size(), before + 1);
  expect_in_step_with_origin();
}

TEST_F(CliCommitLongTest, RefusalsReadsAndGeneratedPlansMoveNothing) {
  const std::string id = prepared();
  // The tip is stricter than a count: a commit replaced by another would leave the number the same
  // but change the hash.
  const std::string tip = store_tip(repo);
  const std::vector<std::vector<std::string>> commands = {
      {"new", "No plan given", "--description-file", contract_file().string(), "--decisions", "none", "--depends-on",
       "none"},
      {"roadmap", "set", "CLI"},
      {"roadmap", "show"},
      {"epic", "list"},
      {"epic", "show", "ISS"},
      {"plan", "show"},
      {"plan", "next"},
      {"plan", "list-plans", "--all"},
      {"plan", "generate", "archive"},
      {"plan", "rebalance"},
      {"search-issues", "thing"},
      {"candidates", "build thing"},
      {"plan", "move", id},
  };
  for (const auto& args : commands) {
    const RunResult r = olvet(args);
    // The list mixes refusals with reads, so success is not demanded of each command; only status
    // 2 fails here. The unmoved tip is the real check.
    EXPECT_NE(r.status, 2) << args[0] << ": " << r.err;
    EXPECT_EQ(store_tip(repo), tip) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
  expect_in_step_with_origin();
}

TEST_F(CliCommitLongTest, PlanMilestoneIsCommittedAndANoOpCommitAddsNothing) {
  prepared();
  // prepared() gives P no milestone, so clearing the link changes nothing. The command still
  // succeeds and prints its message, but the count must stay.
  const auto before = store_log(repo).size();
  const RunResult cleared = olvet({"plan", "milestone", "P"});
  ASSERT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "Cleared the milestone link on plan 'P'.\n");
  EXPECT_EQ(store_log(repo).size(), before);
  expect_in_step_with_origin();
}

TEST_F(CliCommitLongTest, OutsideGitEveryChangeSucceeds) {
  // Lies beside the repository and not inside it, so neither this folder nor tmp above it holds a
  // .git.
  const auto folder = tmp / "plain";
  std::filesystem::create_directories(folder);
  // The order matters: the issue needs plan P, and the later commands name ISS-01, the id the
  // first issue in this new store gets.
  const std::vector<std::vector<std::string>> commands = {
      {"init"},
      {"plan", "new-plan", "P"},
      {"new", "Outside git", "--description-file", contract_file().string(), "--plan", "P", "--decisions", "none",
       "--depends-on", "none"},
      {"set", "ISS-01", "active"},
      {"epic", "new", "ISS", "Issues"},
      {"plan", "add", "ISS-01"},
  };
  for (const auto& args : commands) {
    const RunResult r = olvet(args, "", folder);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / ".git"));
}

TEST_F(CliCommitLongTest, ARefusedCommitSaysSoOnceAndKeepsTheChange) {
  prepared();
  // A remote store that shares no history with ours: the store has diverged.
  const std::string tree = git(repo, {"rev-parse", "refs/olvet/store^{tree}"});
  // commit-tree without a parent makes a root commit. It has the same files as our store but no
  // common ancestor with it.
  const std::string other = git(repo, {"commit-tree", tree, "-m", "elsewhere"});
  // Forced, because a commit without shared history is no fast-forward of the store already in
  // origin.
  git(repo, {"push", "-q", "-f", "origin", other + ":refs/olvet/store"});
  // Sets the tracking ref by hand, so the repository already records the other tip as origin's
  // store.
  git(repo, {"update-ref", "refs/olvet/remotes/origin/store", other});
  const std::string tip = store_tip(repo);

  const RunResult r = olvet({"new", "Filed while diverged", "--description-file", contract_file().string(), "--plan",
                             "P", "--decisions", "none", "--depends-on", "none", "--labels", "mid"});
  // The command fails although the issue exists: standard output reports it as created, while the
  // error says that the commit was refused.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Created [ISS-02] Filed while diverged\n");
  ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("were started apart"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("olvet resolve-store keep-mine"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "Note: the change is saved in .olvet/ but was not committed; do not repeat the command.\n"))
      << r.err;
  // The ref has not moved, yet the search below finds the issue, so the change lives only in the
  // files under .olvet/.
  EXPECT_EQ(store_tip(repo), tip);
  const RunResult listed = olvet({"search-issues", "diverged"});
  EXPECT_NE(listed.out.find("ISS-02  Filed while diverged"), std::string::npos) << listed.out << listed.err;
}

TEST_F(CliCommitLongTest, AnIssueWhosePlanGoesMeanwhileIsNotFiled) {
  // `new` waits on a description piped in; meanwhile another writer changes the store.
  // That writer is not kept waiting on the description, and `new` checks its plan again
  // once it has its turn.
  struct Case {
    std::string name;
    std::string title;
    std::vector<std::string> meanwhile;
    bool filed;
  };
  // Both cases use one store, so their order counts: the first needs plan P to file ISS-02, and
  // the second drops it.
  const std::vector<Case> cases = {
      {"another issue is edited", "Filed beside an edit", {"edit", "ISS-01", "--title", "Renamed meanwhile"}, true},
      {"the plan goes", "Homeless", {"plan", "drop-plan", "P"}, false},
  };
  prepared();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fifo = tmp / (c.name + ".fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Child filing = start({"new", c.title, "--description-file", fifo.string(), "--plan", "P", "--decisions",
                          "none", "--depends-on", "none", "--labels", "mid"});
    // Opening blocks until `new` opens the description.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The pipe is open but still empty, so `new` cannot have its description yet while this
    // command runs to its end.
    const RunResult other = olvet(c.meanwhile);
    ASSERT_EQ(other.status, 0) << other.err;
    for (const char* waited : {"Waiting for the store lock", "going on without it"}) {
      EXPECT_EQ(other.err.find(waited), std::string::npos) << other.err;
    }
    // Counted after the other writer's commit, so a difference can come only from `new`.
    const auto before = store_log(repo).size();
    const std::string text = read(contract_file());
    // Closing the pipe after this write gives `new` the end of its description and lets it go on.
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const RunResult r = filing.finish();
    const std::string listed = olvet({"list"}).out;
    if (c.filed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "Created [ISS-02] " + c.title + "\n");
      EXPECT_EQ(store_log(repo).size(), before + 1);
      EXPECT_NE(listed.find(c.title), std::string::npos) << listed;
      EXPECT_NE(listed.find("Renamed meanwhile"), std::string::npos) << listed;
      // The first 40 characters of the contract are enough to show that the piped text reached the
      // issue.
      EXPECT_NE(olvet({"show", "ISS-02"}).out.find(text.substr(0, 40)), std::string::npos);
    } else {
      // The issue and its enrolment are saved together or not at all.
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.starts_with("Error: unknown plan target 'P'")) << r.err;
      // Neither a commit nor a listed title may remain, so the refusal has to come before anything
      // is saved.
      EXPECT_EQ(store_log(repo).size(), before);
      EXPECT_EQ(listed.find(c.title), std::string::npos) << listed;
    }
    expect_in_step_with_origin();
  }
}

TEST_F(CliCommitLongTest, ACommandWaitingOnPipedTextKeepsNoWriterWaiting) {
  prepared();
  struct Case {
    std::string name;
    std::vector<std::string> waiting;  // its text comes from the pipe at the end
    std::string shown_in;              // the record that holds the text once saved
  };
  const std::vector<Case> cases = {
      {"edit's description", {"edit", "ISS-01", "--description-file"}, "ISS-01"},
      {"decompose's child", {"decompose", "ISS-01", "Child part", "--decisions", "none", "--depends-on", "none",
                             "--description-file"}, "ISS-02"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fifo = tmp / ("text-" + std::to_string(round) + ".fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = c.waiting;
    // The path goes last because each `waiting` list ends with --description-file, which takes it
    // as its value.
    args.push_back(fifo.string());
    Child waiting = start(args);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The number goes up only here, after the pipe was named, so round 0 uses text-0.fifo and a
    // title ending in 0.
    const std::string title = "Renamed while text was typed " + std::to_string(round++);
    const RunResult other = olvet({"plan", "new-plan", title});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.err.find("Waiting for the store lock"), std::string::npos) << other.err;
    // The title makes the text unique to this round, so finding it in `show` proves that this very
    // text was saved and not an earlier one.
    const std::string text = read(contract_file()) + "\n" + title + "\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const RunResult r = waiting.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    // The edited text belongs to ISS-01 itself, while the child made by `decompose` is the second
    // issue in this store and so ISS-02.
    EXPECT_NE(olvet({"show", c.shown_in}).out.find(title), std::string::npos);
    expect_in_step_with_origin();
  }
}

}  // namespace
}  // namespace cli_test
