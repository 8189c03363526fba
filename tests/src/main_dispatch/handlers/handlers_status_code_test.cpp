// The code branch report on real clones of a bare origin, the binary currency check on
// temporary source repositories, and the pure readers of git's answers.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/main_dispatch/handlers/handlers_status_parse.hpp"
#include "source_dir.hpp"
#include "src/model/git_remote/origin_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace hs = olvet::main_dispatch::handlers::handlers_status;
namespace hp = olvet::main_dispatch::handlers::handlers_status_parse;
using git_test::git;
using git_test::OriginFixture;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

// A `git` first on PATH that logs each call's arguments (one line per call) to a file,
// then hands the call on to the real one.
struct LoggingGit {
  // Declaration order matters here: log is initialised from bin.root, so bin has to come first. As
  // the last member, path is destroyed before the directory its value points to.
  TempRepo bin;
  fs::path log = bin.root / "calls.log";
  std::unique_ptr<EnvGuard> path;
  LoggingGit() {
    // The script logs "$*", which joins the arguments into one line, but passes on "$@", which
    // keeps an argument with blanks in one piece. The real program comes from real_git() because a
    // plain `git` would be looked up on the changed PATH and find this script again.
    bin.write("git", "#!/bin/sh\necho \"$*\" >>'" + log.string() + "'\nexec " + git_test::real_git() + " \"$@\"\n");
    // A PATH lookup passes over a file without the execute bit, so without this the calls would
    // reach the real git directly and the log would stay empty.
    fs::permissions(bin.root / "git", fs::perms(0755));
    const char* old = std::getenv("PATH");
    // Children inherit this PATH, so a `git` started by name is found in bin first, while the old
    // entries stay reachable behind it.
    path = std::make_unique<EnvGuard>("PATH", (bin.root.string() + ":" + (old != nullptr ? old : "")).c_str());
  }
  // Reads as an empty text while no call has been logged; the tests use that to show that no git
  // child ran.
  std::string calls() const { return git_test::file_text(log); }
  // Removes the log instead of emptying it; the script's >> creates it again at the next call, and
  // removing a file that is not there is no error.
  void clear() const { fs::remove(log); }
};

// Creates the parent folders first, so a step can name a nested path such as deep/new file.txt.
// ASSERT_TRUE returns from this helper alone: after a failed write the calling test goes on with
// that failure recorded.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, text).ok());
}

// The shape of a report, compactly: which decision (none, 'A' diverged, 'B' behind).
struct Expect {
  // An empty optional means that no name is known, as on a detached head; the upstream below
  // follows the same rule.
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  bool dirty;
  // Empty and zero differ: 0 is a count that was made, while an empty value means there was
  // nothing to count against or the count failed.
  std::optional<std::uint32_t> ahead;
  std::optional<std::uint32_t> behind;
  bool diverged;
  // Also fixes the expected fast_forward_possible, which check() derives from this text instead of
  // taking it as a separate field.
  std::string action;
  char decision;
};

// Compares a whole report with one table row. The trace puts the row's label into each failure
// message, and a fatal failure leaves this function alone, so the caller's remaining rows still
// run.
void check(const hs::CodeBranchReport& r, const Expect& e, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(r.branch, e.branch);
  EXPECT_EQ(r.upstream, e.upstream);
  EXPECT_EQ(r.dirty, e.dirty);
  // The report carries dirty and clean as separate fields; this pins them as exact opposites.
  EXPECT_EQ(r.clean, !e.dirty);
  EXPECT_EQ(r.ahead_by, e.ahead);
  EXPECT_EQ(r.behind_by, e.behind);
  EXPECT_EQ(r.diverged, e.diverged);
  EXPECT_EQ(r.agent_action, e.action);
  EXPECT_EQ(r.fast_forward_possible, e.action == "fast_forward");
  // 0 is the number zero, not the character '0'. Such rows want no question for the human, and the
  // rest of the function would have nothing to read.
  if (e.decision == 0) {
    EXPECT_FALSE(r.decision.has_value());
    return;
  }
  // Has to be fatal, because the next line dereferences the optional.
  ASSERT_TRUE(r.decision.has_value());
  const auto& d = *r.decision;
  std::vector<std::string> ids;
  for (const auto& o : d.options) ids.push_back(o.id);
  // The two questions differ in their first option and in the recommendation: after divergence the
  // advice is to leave things alone, while a copy that is merely behind is advised to stash, pull
  // and reapply. In both, the stash takes untracked files too (-u), since these also make the tree
  // dirty.
  if (e.decision == 'A') {
    EXPECT_EQ(d.question,
              "You have unsaved changes here, and both this copy and the shared copy have new work the other does "
              "not. How do you want to handle it?");
    EXPECT_EQ(d.recommended, "leave_as_is");
    EXPECT_EQ(ids, (std::vector<std::string>{"stash_then_combine", "leave_as_is"}));
    EXPECT_EQ(d.options[0].git_steps,
              (std::vector<std::string>{"git stash push -u", "git merge @{u}", "git stash pop"}));
  } else {
    EXPECT_EQ(d.question,
              "You have unsaved changes here, and the shared copy has newer work you do not have yet. How do you "
              "want to combine them?");
    EXPECT_EQ(d.recommended, "stash_pull_reapply");
    EXPECT_EQ(ids, (std::vector<std::string>{"stash_pull_reapply", "leave_as_is"}));
    EXPECT_EQ(d.options[0].label, "Set my changes aside, get the latest, then put my changes back on top");
    EXPECT_EQ(d.options[0].git_steps,
              (std::vector<std::string>{"git stash push -u", "git pull --ff-only", "git stash pop"}));
  }
  // Both lists end with leave_as_is, so its wording is checked once for the two of them, and its
  // empty git_steps show that choosing it runs nothing.
  EXPECT_EQ(d.options.back().label, "Do nothing for now");
  EXPECT_EQ(d.options.back().consequence,
            "Nothing changes. Your unsaved work stays here and the other changes stay separate until you decide "
            "later.");
  EXPECT_TRUE(d.options.back().git_steps.empty());
}

// One clone of a bare origin, moved through the states of the table in turn: another
// clone pushes two commits and this one fetches them, so it starts clean and behind.
TEST(CodeBranchReportLongTest, StatesOfOneCloneBehindItsOrigin) {
  OriginFixture fx;
  const fs::path other = fx.clone("other");
  OriginFixture::commit_file(other, "b.txt", "b\n", "other 1");
  OriginFixture::commit_file(other, "c.txt", "c\n", "other 2");
  git(other, {"push", "-q", "origin", "main"});
  // Fetch moves origin/main and leaves the local main where it was, which gives the starting
  // counts of 0 ahead and 2 behind.
  git(fx.root, {"fetch", "-q", "origin"});
  const fs::path& repo = fx.root;
  const std::optional<std::string> on_main = "main";
  const std::optional<std::string> up = "origin/main";

  // A row changes the repository in setup and then states the report expected for the result.
  struct Step {
    std::string label;
    std::function<void()> setup;
    Expect expect;
  };
  // The rows build on one another: each setup starts from the state left by the row before, so a
  // row cannot be moved, dropped or run alone without checking those after it. For example, the
  // local commit of "clean and diverged" is what makes the next row diverged as well.
  const std::vector<Step> steps = {
      {"clean and behind", [] {}, {on_main, up, false, 0u, 2u, false, "fast_forward", 0}},
      {"changes only under .olvet/", [&] { write(repo / ".olvet/records/x.toml", "x"); },
       {on_main, up, false, 0u, 2u, false, "fast_forward", 0}},
      {"one untracked file", [&] { write(repo / "deep/new file.txt", "n"); },
       {on_main, up, true, 0u, 2u, false, "ask_human", 'B'}},
      {"dirty and behind",
       [&] {
         // Takes the untracked file of the row before away, so that the edit of the tracked a.txt
         // is the one thing that makes the tree dirty.
         fs::remove_all(repo / "deep");
         write(repo / "a.txt", "changed\n");
       },
       {on_main, up, true, 0u, 2u, false, "ask_human", 'B'}},
      {"clean and diverged",
       [&] {
         // Restores a.txt before the commit. The commit then puts main 1 ahead while the 2 fetched
         // commits are still missing, and counts above zero on both sides are what diverged means.
         git(repo, {"checkout", "-q", "--", "a.txt"});
         OriginFixture::commit_file(repo, "local.txt", "l\n", "local");
       },
       {on_main, up, false, 1u, 2u, true, "investigate", 0}},
      {"dirty and diverged", [&] { write(repo / "a.txt", "changed\n"); },
       {on_main, up, true, 1u, 2u, true, "ask_human", 'A'}},
      {"clean and up to date",
       [&] { git(repo, {"reset", "-q", "--hard", "origin/main"}); },
       {on_main, up, false, 0u, 0u, false, "none", 0}},
      {"dirty and not behind", [&] { write(repo / "a.txt", "changed\n"); },
       {on_main, up, true, 0u, 0u, false, "investigate", 0}},
      {"detached head",
       [&] {
         // The edit is undone first so that the row shows a clean detached head. Without a branch
         // there is no upstream, and without an upstream no counts, so three fields turn empty
         // together.
         git(repo, {"checkout", "-q", "--", "a.txt"});
         git(repo, {"checkout", "-q", "--detach"});
       },
       {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}},
      {"no upstream", [&] { git(repo, {"checkout", "-q", "-b", "solo"}); },
       {"solo", std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}},
      {"dirty without an upstream", [&] { write(repo / "a.txt", "changed\n"); },
       {"solo", std::nullopt, true, std::nullopt, std::nullopt, false, "investigate", 0}},
      // The porcelain's first line begins with a blank here (" M .olvet/…"): the tree
      // stays clean.
      {"a tracked store file changed in the work tree only",
       [&] {
         git(repo, {"checkout", "-q", "--", "a.txt"});
         OriginFixture::commit_file(repo, ".olvet/tracked.toml", "1\n", "tracked store file");
         // Suppose the whole output were trimmed at the front: " M .olvet/tracked.toml" would
         // become "M .olvet/tracked.toml", cutting three bytes would leave "olvet/tracked.toml",
         // and the store file would wrongly count as a change outside .olvet/.
         write(repo / ".olvet/tracked.toml", "2\n");
       },
       {"solo", std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}},
  };
  for (const auto& step : steps) {
    // Setup and report have to alternate inside this loop; running the setups beforehand would
    // leave the last state alone to be seen.
    step.setup();
    check(hs::code_branch_report(repo), step.expect, step.label);
  }

  // The report never changes the repository: nothing stashed, the change left in place.
  EXPECT_EQ(git(repo, {"stash", "list"}), "");
  // The last row's edit still has to be listed as changed in the work tree and not staged, which
  // is what the blank before the M says.
  EXPECT_NE(git(repo, {"status", "--porcelain"}).find(" M .olvet/tracked.toml"), std::string::npos);
}

// The log tells "asked and got nothing" from "did not ask", which the reports alone cannot show.
TEST(CodeBranchReportTest, WithoutRepositoryOrUpstreamTheGitCallsAreSkipped) {
  OriginFixture fx(false);
  LoggingGit logging;
  check(hs::code_branch_report(std::nullopt), {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false,
                                               "none", 0},
        "no repository");
  // With no repository given, not even the status probe may start.
  EXPECT_EQ(logging.calls(), "");
  // The answer without a repository is the default-constructed report, so a changed default in the
  // type shows up here.
  EXPECT_EQ(hs::code_branch_report(std::nullopt), hs::CodeBranchReport{});

  check(hs::code_branch_report(fx.root),
        {"main", std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}, "no upstream");
  const std::string calls = logging.calls();
  // The flag makes git list untracked files one by one. By default it folds a new directory into a
  // single entry, and the file names below it would not be seen.
  EXPECT_NE(calls.find("status --porcelain --untracked-files=all"), std::string::npos) << calls;
  // Counting needs two sides, so without an upstream a rev-list call would have nothing to
  // compare.
  EXPECT_EQ(calls.find("rev-list"), std::string::npos) << calls;

  // A directory that is no repository: every probe fails, and the report still comes.
  TempRepo plain;
  // A path that is given but holds no repository ends in "investigate", unlike the "none" for no
  // path at all.
  check(hs::code_branch_report(plain.root),
        {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}, "not a repository");
}

// git's own answers to the probes the report used to run, read as the report reads them.
struct GitsAnswers {
  // The expected side of the comparison in the next test. An empty field stands for a probe that
  // failed or had no usable answer.
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  std::optional<std::uint32_t> behind;
  std::optional<std::uint32_t> ahead;
};

// Asks the real git and applies the report's reading rules to its text. The counts are asked for
// after the upstream because its name is part of their range, so without an upstream both counts
// stay empty.
GitsAnswers gits_answers(const fs::path& repo) {
  const auto answer = [&](std::vector<std::string> args) -> std::optional<std::string> {
    const auto f = git_test::git_outcome(repo, std::move(args));
    // A failed command gives no answer even if it printed something, so error cases and empty
    // output do not get mixed up.
    if (!f.success()) return std::nullopt;
    return git_test::trimmed(f.out);
  };
  GitsAnswers a;
  a.branch = answer({"rev-parse", "--abbrev-ref", "HEAD"});
  // On a detached head, rev-parse --abbrev-ref succeeds and prints the word HEAD, which is not a
  // branch name.
  if (a.branch == "HEAD" || a.branch == "") a.branch.reset();
  a.upstream = answer({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
  if (a.upstream) {
    // In "upstream...HEAD" the left count is of commits found in the upstream alone, hence behind,
    // and the right one is of commits found in HEAD alone, hence ahead. The first row of the test
    // below yields 1 and 1.
    if (auto counts = answer({"rev-list", "--left-right", "--count", *a.upstream + "...HEAD"})) {
      if (auto lr = hp::left_right_answer(*counts)) {
        a.behind = lr->behind;
        a.ahead = lr->ahead;
      }
    }
  }
  return a;
}

// The branch, its upstream and the counts are read in process, and are git's answers
// byte for byte, through names git shortens its own way (a tag or a remote-tracking ref
// of the branch's name, a local upstream, a mirror's fetch rule, a missing tracking
// ref, an unborn branch): where the library cannot tell, git is asked.
TEST(CodeBranchReportLongTest, BranchAndUpstreamAreGitsOwnAnswersWithoutAskingGit) {
  OriginFixture fx;
  const fs::path& repo = fx.root;
  const fs::path other = fx.clone("other");
  OriginFixture::commit_file(other, "b.txt", "b\n", "other 1");
  git(other, {"push", "-q", "origin", "main"});
  git(repo, {"fetch", "-q", "origin"});
  // Committed after the fetch, on top of the old main, so the branch starts one ahead and one
  // behind.
  OriginFixture::commit_file(repo, "l.txt", "l\n", "local");
  LoggingGit logging;

  struct Step {
    std::string label;
    std::function<void()> setup;
    // True where a name can be read in more than one way or the config needs git's own rules;
    // those rows must show extra calls.
    bool asks_git;  // beyond the work tree's status
  };
  // The rows change one repository in turn, and several begin by removing what the row before had
  // added, so their order is part of the test.
  const std::vector<Step> steps = {
      {"on main, one behind and one ahead of origin/main", [] {}, false},
      {"a branch with a slash tracking its namesake",
       [&] {
         // Creates the remote branch from the current HEAD first, so that --track finds
         // origin/team/x and the new branch starts level with it.
         git(repo, {"push", "-q", "origin", "HEAD:refs/heads/team/x"});
         git(repo, {"checkout", "-q", "-b", "team/x", "--track", "origin/team/x"});
       },
       false},
      {"a local upstream", [&] { git(repo, {"branch", "-q", "--set-upstream-to=main"}); }, false},
      {"a tag of the upstream's name", [&] { git(repo, {"tag", "main", "origin/main"}); }, true},
      {"on a branch a tag shares its name with",
       [&] {
         // The tag main of the row before still exists, so the short name main fits two refs, and
         // git prints the branch in the longer form heads/main.
         git(repo, {"checkout", "-q", "main"});
       },
       true},
      {"a remote-tracking ref of the branch's name",
       [&] {
         // The tag goes, and refs/remotes/main takes its place as the second ref that the short
         // name main can mean.
         git(repo, {"tag", "-d", "main"});
         git(repo, {"update-ref", "refs/remotes/main", "HEAD"});
       },
       true},
      {"a mirror's fetch rule after the store's own",
       [&] {
         // Once the extra ref is gone, the fetch rules are replaced: the first no longer covers
         // branches, and the second maps refs/heads/main to refs/remotes/mirror/main. A reader
         // that looked at the first rule alone, or took origin/ for granted, would get the
         // upstream wrong.
         git(repo, {"update-ref", "-d", "refs/remotes/main"});
         git(repo, {"config", "--replace-all", "remote.origin.fetch", "+refs/olvet/store:refs/olvet/remotes/origin/store"});
         git(repo, {"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
         git(repo, {"fetch", "-q", "origin"});
       },
       false},
      {"a negative fetch rule", [&] { git(repo, {"config", "--add", "remote.origin.fetch", "^refs/heads/team/*"}); },
       true},
      {"the remote-tracking ref gone",
       [&] {
         // Without --fixed-value git takes the value as a regular expression, where the leading ^
         // is an anchor; the rule that really begins with that character would not match and would
         // stay in the config.
         git(repo, {"config", "--fixed-value", "--unset", "remote.origin.fetch", "^refs/heads/team/*"});
         // The config still maps main to this ref, but the ref itself is gone, so there is nothing
         // left to name or count against.
         git(repo, {"update-ref", "-d", "refs/remotes/mirror/main"});
       },
       false},
      {"two merge keys",
       [&] {
         // The fetch brings mirror/main back, so what sets this row apart is the second merge
         // value alone.
         git(repo, {"fetch", "-q", "origin"});
         git(repo, {"config", "--add", "branch.main.merge", "refs/heads/team/x"});
       },
       true},
      {"no upstream", [&] { git(repo, {"config", "--unset-all", "branch.main.merge"}); }, false},
      {"an unborn branch", [&] { git(repo, {"checkout", "-q", "--orphan", "fresh"}); }, false},
      {"detached", [&] { git(repo, {"checkout", "-q", "--detach", "main"}); }, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    step.setup();
    const GitsAnswers expect = gits_answers(repo);
    // Cleared after the setup and after git's own answers have been collected, so that the calls
    // counted below are the report's.
    logging.clear();
    const auto report = hs::code_branch_report(repo);
    EXPECT_EQ(report.branch, expect.branch);
    EXPECT_EQ(report.upstream, expect.upstream);
    EXPECT_EQ(report.behind_by, expect.behind);
    EXPECT_EQ(report.ahead_by, expect.ahead);
    const std::string calls = logging.calls();
    // The script writes one line per call, so the number of newlines is the number of git
    // children.
    const std::size_t children = static_cast<std::size_t>(std::count(calls.begin(), calls.end(), '\n'));
    EXPECT_NE(calls.find("status --porcelain"), std::string::npos) << calls;
    // The work tree's status accounts for one child in each row. Exactly one therefore means that
    // branch, upstream and counts were read in process, and more than one means that git was
    // asked.
    if (step.asks_git) {
      EXPECT_GT(children, 1u) << calls;
    } else {
      EXPECT_EQ(children, 1u) << calls;
    }
  }
}

TEST(CodeBranchReportTest, GitOutputKeepsOnlyTrimmedSuccessfulAnswers) {
  git_test::GitRepo repo;
  EXPECT_EQ(hs::git_output(repo.root, {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_EQ(hs::git_output(repo.root, {"rev-parse", "--verify", "refs/heads/none"}), std::nullopt);
  // A working directory that does not exist gives the same empty answer as a command that fails.
  EXPECT_EQ(hs::git_output(repo.root / "missing", {"status"}), std::nullopt);
  // Invalid UTF-8 comes back replaced, and blanks around the answer are trimmed.
  repo.write("bad.txt", " \r\n x\xff\xfe y \n\n");
  // Staging is enough, since ":bad.txt" below reads the blob from the index and needs no commit.
  git(repo.root, {"add", "bad.txt"});
  // Each of the two invalid bytes becomes its own replacement character, EF BF BD in UTF-8. The
  // blank before the y stays, because trimming touches the ends alone.
  EXPECT_EQ(hs::git_output(repo.root, {"cat-file", "-p", ":bad.txt"}), "x\xEF\xBF\xBD\xEF\xBF\xBD y");
}

// ----- the pure readers ------------------------------------------------------------

TEST(StatusParseTest, PorcelainDirtyRule) {
  // A row is a whole porcelain output, possibly of several lines; one line that names a path
  // outside .olvet/ is enough to make it dirty.
  struct Case {
    std::string text;
    bool dirty;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"\n\n", false},
      {"?? .olvet/records/a.toml", false},
      {" M .olvet/store.meta\n?? .olvet/x y.toml\r\n", false},
      {"?? a.txt", true},
      {" M a.txt", true},
      {"?? .olvet/a\n M src/b.cpp", true},
      {"R  old name.txt -> new name.txt", true},
      {"R  .olvet/a -> .olvet/b", false},
      {"?? \"caf\\303\\251.txt\"", true},
      {"?? .olvetx/a", true},
      {"?? .olvet", true},
      {"??    \t", false},
      {"ab", true},     // shorter than three bytes: counts whole
      {"a\r\n", true},  // "a" once the carriage return goes
      {"\r\n\r\n", false},
      {"?? \xff\xfe", true},
      {"??  .olvet/a  \r\n", false},
  };
  // The bytes are printed quoted, because some rows hold line ends or invalid UTF-8 that would
  // garble the message.
  for (const auto& c : cases) EXPECT_EQ(hp::porcelain_dirty(c.text), c.dirty) << base::unicode::quoted(c.text);
}

TEST(StatusParseTest, CountParsers) {
  // An empty count, written {} in the rows, means that the text is refused as a whole; there is no
  // partial reading.
  struct Case {
    std::string text;
    std::optional<std::uint32_t> count;
  };
  // Accepted are ASCII digits with at most one plus sign in front. 4294967295 is the largest
  // 32-bit value, and 4294967296 is refused instead of wrapping to 0. Blanks are refused too, so
  // the caller has to trim or split beforehand.
  const std::vector<Case> counts = {
      {"0", 0u},          {"12", 12u},        {"+7", 7u},    {"007", 7u},     {"4294967295", 4294967295u},
      {"4294967296", {}}, {"99999999999", {}}, {"", {}},      {"+", {}},       {"-", {}},
      {"-1", {}},         {"++1", {}},        {" 1", {}},    {"1 ", {}},      {"1 2", {}},
      {"1a", {}},         {"\xd9\xa1", {}},   {"0x10", {}},  {"+0", 0u},
  };
  for (const auto& c : counts) EXPECT_EQ(hp::count_answer(c.text), c.count) << base::unicode::quoted(c.text);

  // Reads the output of rev-list --left-right --count, where the left number is how far behind the
  // branch is and the right one how far ahead.
  struct Pair {
    std::string text;
    std::optional<hp::LeftRight> counts;
  };
  // The text is split at white space, the first two fields have to be valid counts, and further
  // fields are ignored: "5 6 junk" gives 5 and 6, while "1 x" gives nothing, not a half-filled
  // pair.
  const std::vector<Pair> pairs = {
      {"2\t0", hp::LeftRight{2, 0}},
      {"  3   4  ", hp::LeftRight{3, 4}},
      {"+1 +2", hp::LeftRight{1, 2}},
      {"1\n2", hp::LeftRight{1, 2}},
      {"5 6 junk", hp::LeftRight{5, 6}},
      {"1\xe2\x80\x83" "2", hp::LeftRight{1, 2}},  // an em space between
      {"1", std::nullopt},
      {"", std::nullopt},
      {"1 x", std::nullopt},
      {"- 1", std::nullopt},
      {"1 +", std::nullopt},
      {"4294967296 0", std::nullopt},
      {"0 4294967295", hp::LeftRight{0, 4294967295u}},
  };
  for (const auto& p : pairs) EXPECT_EQ(hp::left_right_answer(p.text), p.counts) << base::unicode::quoted(p.text);
}

TEST(StatusParseTest, ClassifyImageAndRemedy) {
  using K = hp::ImageKind;
  struct Case {
    std::string path;
    K kind;
  };
  // Folder names are compared without regard to case, and the path is taken as written:
  // "./target/../release/olvet" still counts as build output, although resolving the dots would
  // drop target. The toolchain rule goes before the build rule, as the row with both .local/bin
  // and target/release shows.
  const std::vector<Case> cases = {
      {"/home/u/.local/bin/olvet", K::ToolchainInstall},
      {"/home/u/.LOCAL/Bin/olvet", K::ToolchainInstall},
      {"/home/u/.local/olvet", K::Other},
      {"/usr/local/bin/olvet", K::Other},
      {"/src/olvet/target/release/olvet", K::BuildOutput},
      {"/src/Target/Release/olvet", K::BuildOutput},
      {"/src/target/debug/olvet", K::BuildOutput},
      {"./target/../release/olvet", K::BuildOutput},
      {"/src/target/olvet", K::Other},
      {"/home/u/.local/bin/target/release/olvet", K::ToolchainInstall},
      {"/opt/Programs/Olvet/olvet", K::Installer},
      {"/opt/programs/tools/olvet.exe", K::Other},
      {"/work/build/olvet", K::Other},
      {"/work/\xff/target/release/olvet", K::BuildOutput},
  };
  for (const auto& c : cases) EXPECT_EQ(hp::classify_image(c.path, ".local"), c.kind) << c.path;
  // An empty folder name matches nothing; otherwise a plain /x/bin/olvet would pass for a
  // toolchain install.
  EXPECT_EQ(hp::classify_image("/x/bin/olvet", ""), K::Other);

  struct Remedy {
    std::optional<fs::path> exe;
    std::string remedy;
  };
  // The text follows the kind of path, and the general one names the path itself. In
  // /opt/programs/tools/olvet the file name supplies the olvet that the installer rule looks for
  // after programs, which olvet-dev does not.
  const std::vector<Remedy> remedies = {
      {std::nullopt, "replace this binary with a build of the current source"},
      {"/home/u/.local/bin/olvet", "olvet reinstall"},
      {"/src/target/release/olvet", "scripts/build.sh"},
      {"/opt/Programs/Olvet/olvet", "install the current release over it (run the Olvet installer again)"},
      {"/opt/programs/tools/olvet-dev", "replace /opt/programs/tools/olvet-dev with a build of the current source"},
      {"/opt/programs/tools/olvet", "install the current release over it (run the Olvet installer again)"},
      {"/work/build/olvet", "replace /work/build/olvet with a build of the current source"},
  };
  for (const auto& r : remedies) EXPECT_EQ(hp::behind_remedy(r.exe, ".local", "scripts/build.sh"), r.remedy);
}

// ----- the binary currency check ---------------------------------------------------

// A source checkout on "main" with three commits, and a commit outside its history.
struct SourceRepo : git_test::GitRepo {
  // Oldest first: back() is the tip of main, and commits[0] is two behind it.
  std::vector<std::string> commits;
  std::string stray;
  SourceRepo() {
    commits.push_back(git(root, {"rev-parse", "HEAD"}));
    for (const char* name : {"two", "three"}) {
      // --allow-empty lets the history grow without touching a file; the commit id is what the
      // tests need.
      git(root, {"commit", "-q", "--allow-empty", "-m", name});
      commits.push_back(git(root, {"rev-parse", "HEAD"}));
    }
    // commit-tree writes a commit object without a parent and moves no branch. The commit can thus
    // be found in the repository and is still no ancestor of main.
    stray = git(root, {"commit-tree", "HEAD^{tree}", "-m", "stray"});
  }
};

TEST(BinaryCurrencyTest, StatesAgainstTemporarySources) {
  SourceRepo source;
  git_test::GitRepo trunk;
  // Leaves a repository that opens normally but has no branch named main.
  git(trunk.root, {"branch", "-m", "main", "trunk"});
  TempRepo plain;
  LoggingGit logging;
  const std::string tip = source.commits.back();
  const fs::path exe = "/home/u/.local/bin/olvet";

  struct Case {
    std::string label;
    std::string commit;
    fs::path source;
    std::optional<fs::path> exe;
    hs::BinaryCurrencyReport expect;
    // Read in process; git is asked only where the library gives no answer (no
    // repository it opens, a commit it cannot find), and gives the same one.
    bool asks_git;
  };
  // Builds an expected report. The path defaults to the value of exe above, so a row names it just
  // where its executable differs or is unknown.
  auto report = [&](std::string state, std::string commit, std::optional<std::string> source_tip,
                    std::optional<std::uint32_t> behind, std::optional<std::string> remedy,
                    std::optional<std::string> reason, std::optional<std::string> path = "/home/u/.local/bin/olvet") {
    return hs::BinaryCurrencyReport{std::move(state), std::move(commit), std::move(source_tip), behind,
                                    std::move(remedy), std::move(reason), std::move(path)};
  };
  const std::string no_ancestor = "the build commit is not an ancestor of the source main tip";
  // Where no remedy is given, none is expected: it belongs to the "behind" rows, and the "unknown"
  // rows carry a reason instead. The stray commit needs no git call because the library finds the
  // object, while the made-up id cannot be found and is passed on to git.
  const std::vector<Case> cases = {
      {"equal to the tip", tip, source.root, exe, report("current", tip, tip, 0u, {}, {}), false},
      {"2 behind", source.commits[0], source.root, exe,
       report("behind", source.commits[0], tip, 2u, "olvet reinstall", {}), false},
      {"2 behind, executable unknown", source.commits[0], source.root, std::nullopt,
       report("behind", source.commits[0], tip, 2u, "replace this binary with a build of the current source", {},
              std::nullopt),
       false},
      {"1 behind, built output", source.commits[1], source.root, fs::path("/s/target/release/olvet"),
       report("behind", source.commits[1], tip, 1u, "scripts/build.sh", {}, "/s/target/release/olvet"), false},
      {"not an ancestor", source.stray, source.root, exe, report("unknown", source.stray, tip, {}, {}, no_ancestor),
       false},
      {"no such commit", "0123456789abcdef", source.root, exe,
       report("unknown", "0123456789abcdef", tip, {}, {}, no_ancestor), true},
      {"no main", tip, trunk.root, exe,
       report("unknown", tip, {}, {}, {},
              "build source path is not a readable git repository with a main branch: " + trunk.root.string()),
       false},
      {"not a repository", tip, plain.root, exe,
       report("unknown", tip, {}, {}, {},
              "build source path is not a readable git repository with a main branch: " + plain.root.string()),
       true},
      {"a missing path", tip, plain.root / "gone", exe,
       report("unknown", tip, {}, {}, {}, "build source path is unreachable: " + (plain.root / "gone").string()),
       false},
      {"a file for a path", tip, logging.bin.root / "git", exe,
       report("unknown", tip, {}, {}, {},
              "build source path is unreachable: " + (logging.bin.root / "git").string()),
       false},
      {"unknown", "unknown", source.root, exe,
       report("unknown", "unknown", {}, {}, {}, "the source commit was not available when this binary was built"),
       false},
      {"empty", "", source.root, exe,
       report("unknown", "", {}, {}, {}, "the source commit was not available when this binary was built"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    logging.clear();
    // The folder name and script given here are what the remedies are built from: .local/bin in
    // the path leads to the reinstall command, target/release to this script.
    const hs::BuildFacts facts{c.commit, c.source, ".local", "scripts/build.sh"};
    EXPECT_EQ(hs::binary_currency_report(facts, c.exe), c.expect);
    const std::string calls = logging.calls();
    EXPECT_EQ(!calls.empty(), c.asks_git) << calls;
    // A commit equal to the tip is settled by comparing the ids, so neither ancestry nor distance
    // has to be worked out.
    if (c.expect.state == "current") {
      EXPECT_EQ(calls.find("merge-base"), std::string::npos) << calls;
      EXPECT_EQ(calls.find("rev-list"), std::string::npos) << calls;
    }
  }
}

}  // namespace

// The generated build settings of this very build.
namespace olvet::main_dispatch::build_settings {
// extern is needed because a const at namespace scope is otherwise local to its file. The size
// stays open since the length of the text depends on the build.
extern const char build_commit[];
extern const char build_source_path[];
}  // namespace olvet::main_dispatch::build_settings

namespace {

// Wants a full id of 40 lower-case hex digits; a shortened or upper-case one is refused.
bool is_commit_id(const std::string& text) {
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(BinaryCurrencyTest, TheRunningProgramsOwnSettings) {
  namespace bs = olvet::main_dispatch::build_settings;
  const std::string commit = bs::build_commit;
  EXPECT_TRUE(commit == "unknown" || is_commit_id(commit)) << commit;
  // Compared just where the tests know their source directory; an empty one leaves nothing to
  // compare with.
  if (!test_support::source_dir().empty()) {
    EXPECT_EQ(fs::path(bs::build_source_path), test_support::source_dir());
  }
  const auto report = hs::binary_currency_report();
  EXPECT_EQ(report.build_commit, commit);
  // On Linux this link names the executable of the running process, here the test program itself.
  EXPECT_EQ(report.binary_path, fs::read_symlink("/proc/self/exe").string());
  // The exact state is left open: it depends on where main stands in the checkout when the test
  // runs, which can change after the build.
  EXPECT_TRUE(report.state == "current" || report.state == "behind" || report.state == "unknown") << report.state;
}

// The build step that writes the commit's source, run as the build runs it.
TEST(BinaryCurrencyTest, BuildStepWritesTheCommitOnlyWhenItChanges) {
  const fs::path script = test_support::source_dir() / "cmake/build_settings.cmake";
  // Stops here with the path in the message, since each later step would fail for the same reason.
  ASSERT_TRUE(fs::exists(script)) << script;
  TempRepo out;
  auto generate = [&](const fs::path& source, const fs::path& file) {
    // cmake takes the -D values into account for a script only if they stand before -P, so the
    // order of these arguments matters.
    const auto o = base::process::run(base::process::Command{
        "cmake", {"-DSOURCE=" + source.string(), "-DOUT=" + file.string(), "-P", script.string()}, {}});
    // The outcome is a variant, and get_if gives null when the run did not end as Finished; that
    // has to be checked before success() or err is read.
    const auto* f = std::get_if<base::process::Finished>(&o);
    ASSERT_TRUE(f != nullptr && f->success()) << (f != nullptr ? f->err : "cmake did not start");
  };
  // Cuts out the text between = " and "; in the generated file. In x[] = "abc"; the start is 4 and
  // the end 10, so 3 characters from position 7 give abc. If a mark is missing the result is "?",
  // which equals neither "unknown" nor a commit id.
  const auto literal_of = [](const fs::path& file) {
    const std::string text = git_test::file_text(file);
    const auto start = text.find("= \"");
    const auto end = text.find("\";", start);
    return start == std::string::npos || end == std::string::npos ? std::string("?")
                                                                   : text.substr(start + 3, end - start - 3);
  };

  // Not a checkout, and a folder inside someone else's checkout: "unknown".
  generate(out.root / "none", out.root / "none.cpp");
  EXPECT_EQ(literal_of(out.root / "none.cpp"), "unknown");
  git_test::GitRepo repo;
  repo.mkdir("sub");
  generate(repo.root / "sub", out.root / "sub.cpp");
  EXPECT_EQ(literal_of(out.root / "sub.cpp"), "unknown");

  // A checkout: its commit. Unchanged bytes leave the file untouched.
  const fs::path file = out.root / "commit.cpp";
  generate(repo.root, file);
  EXPECT_EQ(literal_of(file), git(repo.root, {"rev-parse", "HEAD"}));
  const auto written = fs::last_write_time(file);
  // Moving the time back an hour makes a rewrite visible at once; two writes in quick succession
  // could end up with the same time stamp.
  fs::last_write_time(file, written - std::chrono::hours(1));
  // Read back instead of computed, because the file system may store the time with less precision.
  const auto backdated = fs::last_write_time(file);
  generate(repo.root, file);
  EXPECT_EQ(fs::last_write_time(file), backdated);

  // A fresh clone of the same commit elsewhere writes the same bytes; a new commit changes them.
  TempRepo elsewhere;
  git(elsewhere.root, {"clone", "-q", repo.root.string(), (elsewhere.root / "clone").string()});
  generate(elsewhere.root / "clone", out.root / "clone.cpp");
  // The two sources differ in path and share the commit, so equal bytes show that the path does
  // not get into the generated file.
  EXPECT_EQ(git_test::file_text(out.root / "clone.cpp"), git_test::file_text(file));
  git(repo.root, {"commit", "-q", "--allow-empty", "-m", "next"});
  generate(repo.root, file);
  EXPECT_EQ(literal_of(file), git(repo.root, {"rev-parse", "HEAD"}));
  EXPECT_NE(fs::last_write_time(file), backdated);
}


// ----- the probes' sound form ------------------------------------------------------

// A repository setting that starts a program on `git status` never runs under a probe.
TEST(StatusProbeTest, RepositoryFsmonitorProgramNeverRuns) {
  OriginFixture fx;
  TempRepo hook;
  const fs::path marker = hook.root / "ran";
  // Touching the marker is the trace that the program ran.
  hook.write("fsmonitor", "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n");
  fs::permissions(hook.root / "fsmonitor", fs::perms(0755));
  git(fx.root, {"config", "core.fsmonitor", (hook.root / "fsmonitor").string()});
  write(fx.root / "a.txt", "changed\n");
  // The setting is live: a plain `git status` runs it.
  git(fx.root, {"status", "--porcelain"});
  // Without this proof that the setting works, the missing marker at the end would say nothing
  // about the probes. The marker is then removed so that a later run would show.
  ASSERT_TRUE(fs::exists(marker));
  fs::remove(marker);

  const auto report = hs::code_branch_report(fx.root);
  // The edit of a.txt is still found, so the probe did look at the work tree and was not just
  // skipped.
  EXPECT_TRUE(report.dirty);
  EXPECT_EQ(report.upstream, "origin/main");
  // git_output trims the answer, so the blank in front of the M is lost here. Text in this form
  // does not suit the porcelain reader, which cuts three bytes from each line.
  EXPECT_EQ(hs::git_output(fx.root, {"status", "--porcelain"}), "M a.txt");
  EXPECT_FALSE(fs::exists(marker));
}

// A `git` first on PATH with instant answers, except for the sub-commands named in
// FAKE_SLOW, which sleep far past the limit. It logs its environment and arguments.
struct FakeGit {
  TempRepo bin;
  fs::path log = bin.root / "calls.log";
  std::unique_ptr<EnvGuard> path;
  // The limit of 1000 ms stands against a sleep of 30 s, which leaves a wide gap between a probe
  // that was stopped and one that was waited for.
  EnvGuard limit{"OLVET_LOCAL_GIT_TIMEOUT_MS", "1000"};
  // A foreign language is set, and the prompt variable below left without a value, so that the log
  // can show the runner putting its own values in place.
  EnvGuard lang{"LANG", "de_DE.UTF-8"};
  EnvGuard prompt{"GIT_TERMINAL_PROMPT", nullptr};
  FakeGit() {
    // The call is logged before any sleep, so timed-out probes are in the log as well. The
    // sub-command is searched for among the arguments because options such as -C come before it.
    // exec makes the sleeping process the very child that the caller started. merge-base has no
    // answer of its own and ends with success, which reads as "is an ancestor".
    bin.write("git",
              "#!/bin/sh\n"
              "echo \"$LANG $LC_ALL $GIT_TERMINAL_PROMPT | $*\" >>'" + log.string() + "'\n"
              "for a in \"$@\"; do case \"$a\" in rev-parse|status|rev-list|merge-base) sub=$a; break;; esac; done\n"
              "case \" $FAKE_SLOW \" in *\" $sub \"*) exec sleep 30;; esac\n"
              "case \"$sub\" in\n"
              "  rev-parse) case \"$*\" in *@{u}*) echo origin/main;; *refs/heads/main*) echo tip0;; *) echo main;; esac;;\n"
              "  status) echo ' M a.txt';;\n"
              "  rev-list) case \"$*\" in *left-right*) printf '2\\t0\\n';; *) echo 3;; esac;;\n"
              "esac\n");
    fs::permissions(bin.root / "git", fs::perms(0755));
    const char* old = std::getenv("PATH");
    path = std::make_unique<EnvGuard>("PATH", (bin.root.string() + ":" + (old != nullptr ? old : "")).c_str());
  }
};

TEST(StatusProbeLongTest, StuckGitGivesEachStepsFallback) {
  FakeGit fake;
  // An empty directory and no repository, so the library has nothing to open and the answers have
  // to come from the fake git.
  TempRepo dir;
  using Clock = std::chrono::steady_clock;
  // Each case waits for at most two timed-out probes; a probe left waiting for the
  // sleeping git would take 30 s.
  const auto bounded = [](Clock::time_point start) { return Clock::now() - start < std::chrono::seconds(20); };

  struct BranchCase {
    const char* slow;
    std::optional<std::string> branch;
    std::optional<std::string> upstream;
    bool dirty;
    std::optional<std::uint32_t> behind;
    std::string action;
  };
  // Each row slows one sub-command and shows which fields fall back. With rev-parse slow, both the
  // branch and the upstream probe run into the limit, and without an upstream no count is asked
  // for.
  const std::vector<BranchCase> branch_cases = {
      {"", "main", "origin/main", true, 2u, "ask_human"},
      {"status", "main", "origin/main", false, 2u, "fast_forward"},
      {"rev-list", "main", "origin/main", true, std::nullopt, "investigate"},
      {"rev-parse", std::nullopt, std::nullopt, true, std::nullopt, "investigate"},
  };
  for (const auto& c : branch_cases) {
    SCOPED_TRACE(c.slow);
    // Lives for one pass of the loop, so the next row does not inherit the slow sub-command.
    EnvGuard slow("FAKE_SLOW", c.slow);
    const auto start = Clock::now();
    const auto r = hs::code_branch_report(dir.root);
    EXPECT_TRUE(bounded(start));
    EXPECT_EQ(r.branch, c.branch);
    EXPECT_EQ(r.upstream, c.upstream);
    EXPECT_EQ(r.dirty, c.dirty);
    EXPECT_EQ(r.behind_by, c.behind);
    // Both counts come from one answer, "2\t0", so they are known or missing together.
    EXPECT_EQ(r.ahead_by, c.behind ? std::optional<std::uint32_t>(0u) : std::nullopt);
    EXPECT_EQ(r.agent_action, c.action);
  }

  struct CurrencyCase {
    const char* slow;
    std::string state;
    std::optional<std::string> tip;
    std::optional<std::string> reason;
  };
  // The steps go from the tip to the ancestry to the count, and the one that times out decides the
  // reason. The tip is still reported when a later step fails.
  const std::vector<CurrencyCase> currency_cases = {
      {"", "behind", "tip0", std::nullopt},
      {"rev-parse", "unknown", std::nullopt,
       "build source path is not a readable git repository with a main branch: " + dir.root.string()},
      {"merge-base", "unknown", "tip0", "the build commit is not an ancestor of the source main tip"},
      {"rev-list", "unknown", "tip0", "git could not count commits between the build and source tip"},
  };
  for (const auto& c : currency_cases) {
    SCOPED_TRACE(c.slow);
    EnvGuard slow("FAKE_SLOW", c.slow);
    const auto start = Clock::now();
    // build0 differs from the tip0 that the fake answers, so the check cannot stop at "current"
    // and goes on to ancestry and distance, where the plain rev-list answers 3.
    const auto r = hs::binary_currency_report({"build0", dir.root, ".local", "scripts/build.sh"}, std::nullopt);
    EXPECT_TRUE(bounded(start));
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.source_tip, c.tip);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.behind_by, c.state == "behind" ? std::optional<std::uint32_t>(3u) : std::nullopt);
  }

  // Every probe ran with the runner's environment and the fsmonitor off before its
  // sub-command.
  const std::string calls = git_test::file_text(fake.log);
  std::size_t lines = 0;
  // Walks the log line by line: end is the next newline, and the following line starts one past
  // it.
  for (std::size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    const std::string line = calls.substr(at, end - at);
    // The three words are LANG, LC_ALL and GIT_TERMINAL_PROMPT as the child saw them: C has
    // replaced the German setting, and 0 turns prompts off.
    EXPECT_TRUE(line.starts_with("C C 0 | -C " + dir.root.string() + " -c core.fsmonitor=false ")) << line;
  }
  // A lower bound, so that the loop above cannot pass just because the log is empty or nearly so.
  EXPECT_GE(lines, 20u);
}

}  // namespace
