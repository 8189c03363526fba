// The code branch report on real clones of a bare origin, the binary currency check on
// temporary source repositories, and the pure readers of git's answers.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/main_dispatch/handlers/handlers_status_parse.hpp"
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
  TempRepo bin;
  fs::path log = bin.root / "calls.log";
  std::unique_ptr<EnvGuard> path;
  LoggingGit() {
    bin.write("git", "#!/bin/sh\necho \"$*\" >>'" + log.string() + "'\nexec " + git_test::real_git() + " \"$@\"\n");
    fs::permissions(bin.root / "git", fs::perms(0755));
    const char* old = std::getenv("PATH");
    path = std::make_unique<EnvGuard>("PATH", (bin.root.string() + ":" + (old != nullptr ? old : "")).c_str());
  }
  std::string calls() const { return git_test::file_text(log); }
  void clear() const { fs::remove(log); }
};

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, text).ok());
}

// The shape of a report, compactly: which decision (none, 'A' diverged, 'B' behind).
struct Expect {
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  bool dirty;
  std::optional<std::uint32_t> ahead;
  std::optional<std::uint32_t> behind;
  bool diverged;
  std::string action;
  char decision;
};

void check(const hs::CodeBranchReport& r, const Expect& e, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(r.branch, e.branch);
  EXPECT_EQ(r.upstream, e.upstream);
  EXPECT_EQ(r.dirty, e.dirty);
  EXPECT_EQ(r.clean, !e.dirty);
  EXPECT_EQ(r.ahead_by, e.ahead);
  EXPECT_EQ(r.behind_by, e.behind);
  EXPECT_EQ(r.diverged, e.diverged);
  EXPECT_EQ(r.agent_action, e.action);
  EXPECT_EQ(r.fast_forward_possible, e.action == "fast_forward");
  if (e.decision == 0) {
    EXPECT_FALSE(r.decision.has_value());
    return;
  }
  ASSERT_TRUE(r.decision.has_value());
  const auto& d = *r.decision;
  std::vector<std::string> ids;
  for (const auto& o : d.options) ids.push_back(o.id);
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
  EXPECT_EQ(d.options.back().label, "Do nothing for now");
  EXPECT_EQ(d.options.back().consequence,
            "Nothing changes. Your unsaved work stays here and the other changes stay separate until you decide "
            "later.");
  EXPECT_TRUE(d.options.back().git_steps.empty());
}

// One clone of a bare origin, moved through the states of the table in turn: another
// clone pushes two commits and this one fetches them, so it starts clean and behind.
TEST(CodeBranchReportTest, StatesOfOneCloneBehindItsOrigin) {
  OriginFixture fx;
  const fs::path other = fx.clone("other");
  OriginFixture::commit_file(other, "b.txt", "b\n", "other 1");
  OriginFixture::commit_file(other, "c.txt", "c\n", "other 2");
  git(other, {"push", "-q", "origin", "main"});
  git(fx.root, {"fetch", "-q", "origin"});
  const fs::path& repo = fx.root;
  const std::optional<std::string> on_main = "main";
  const std::optional<std::string> up = "origin/main";

  struct Step {
    std::string label;
    std::function<void()> setup;
    Expect expect;
  };
  const std::vector<Step> steps = {
      {"clean and behind", [] {}, {on_main, up, false, 0u, 2u, false, "fast_forward", 0}},
      {"changes only under .olvet/", [&] { write(repo / ".olvet/records/x.toml", "x"); },
       {on_main, up, false, 0u, 2u, false, "fast_forward", 0}},
      {"one untracked file", [&] { write(repo / "deep/new file.txt", "n"); },
       {on_main, up, true, 0u, 2u, false, "ask_human", 'B'}},
      {"dirty and behind",
       [&] {
         fs::remove_all(repo / "deep");
         write(repo / "a.txt", "changed\n");
       },
       {on_main, up, true, 0u, 2u, false, "ask_human", 'B'}},
      {"clean and diverged",
       [&] {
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
         write(repo / ".olvet/tracked.toml", "2\n");
       },
       {"solo", std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}},
  };
  for (const auto& step : steps) {
    step.setup();
    check(hs::code_branch_report(repo), step.expect, step.label);
  }

  // The report never changes the repository: nothing stashed, the change left in place.
  EXPECT_EQ(git(repo, {"stash", "list"}), "");
  EXPECT_NE(git(repo, {"status", "--porcelain"}).find(" M .olvet/tracked.toml"), std::string::npos);
}

TEST(CodeBranchReportTest, WithoutRepositoryOrUpstreamTheGitCallsAreSkipped) {
  OriginFixture fx(false);
  LoggingGit logging;
  check(hs::code_branch_report(std::nullopt), {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false,
                                               "none", 0},
        "no repository");
  EXPECT_EQ(logging.calls(), "");
  EXPECT_EQ(hs::code_branch_report(std::nullopt), hs::CodeBranchReport{});

  check(hs::code_branch_report(fx.root),
        {"main", std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}, "no upstream");
  const std::string calls = logging.calls();
  EXPECT_NE(calls.find("status --porcelain --untracked-files=all"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("rev-list"), std::string::npos) << calls;

  // A directory that is no repository: every probe fails, and the report still comes.
  TempRepo plain;
  check(hs::code_branch_report(plain.root),
        {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false, "investigate", 0}, "not a repository");
}

TEST(CodeBranchReportTest, GitOutputKeepsOnlyTrimmedSuccessfulAnswers) {
  git_test::GitRepo repo;
  EXPECT_EQ(hs::git_output(repo.root, {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_EQ(hs::git_output(repo.root, {"rev-parse", "--verify", "refs/heads/none"}), std::nullopt);
  EXPECT_EQ(hs::git_output(repo.root / "missing", {"status"}), std::nullopt);
  // Invalid UTF-8 comes back replaced, and blanks around the answer are trimmed.
  repo.write("bad.txt", " \r\n x\xff\xfe y \n\n");
  git(repo.root, {"add", "bad.txt"});
  EXPECT_EQ(hs::git_output(repo.root, {"cat-file", "-p", ":bad.txt"}), "x\xEF\xBF\xBD\xEF\xBF\xBD y");
}

// ----- the pure readers ------------------------------------------------------------

TEST(StatusParseTest, PorcelainDirtyRule) {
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
  for (const auto& c : cases) EXPECT_EQ(hp::porcelain_dirty(c.text), c.dirty) << base::unicode::quoted(c.text);
}

TEST(StatusParseTest, CountParsers) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> count;
  };
  const std::vector<Case> counts = {
      {"0", 0u},          {"12", 12u},        {"+7", 7u},    {"007", 7u},     {"4294967295", 4294967295u},
      {"4294967296", {}}, {"99999999999", {}}, {"", {}},      {"+", {}},       {"-", {}},
      {"-1", {}},         {"++1", {}},        {" 1", {}},    {"1 ", {}},      {"1 2", {}},
      {"1a", {}},         {"\xd9\xa1", {}},   {"0x10", {}},  {"+0", 0u},
  };
  for (const auto& c : counts) EXPECT_EQ(hp::count_answer(c.text), c.count) << base::unicode::quoted(c.text);

  struct Pair {
    std::string text;
    std::optional<hp::LeftRight> counts;
  };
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

}  // namespace
