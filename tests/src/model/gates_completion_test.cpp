// The completion gates over real worktrees: the scope limits of each work style under each
// enforcement, the order of the reasons, the done-commit made only when nothing blocks,
// and the outside verifier's note without a worktree.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
namespace cw = olvet::model::git_remote::claims_worktree;
namespace sc = olvet::model::scope_check;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using Opt = std::optional<std::string>;

// Blocked outcomes in these tests are compared with this list as a whole, so both the wording and
// the order of the two entries matter. The first is about verifying a frozen commit, the second
// about integrating the done-commit, and neither exists while a gate blocks.
const std::vector<std::string> kDeferred = {
    "external verification results — not evaluated: no candidate commit/tree is frozen until the gates above pass "
    "(DEC-125)",
    "fast-forward integration into the default branch — not evaluated: requires the done-commit, which is "
    "deliberately not created while a gate above blocks"};

// A project with ISS-01 started in its worktree; the base is main's HEAD.
struct Started {
  // The repository comes from the initializer list, while the worktree path and base are filled in
  // the constructor body because both need its root.
  Repo repo;
  fs::path wt;
  std::string base;
  explicit Started(std::vector<Issue> issues = {gates_test::issue("ISS-01", Status::Active, "ann")})
      : repo(std::move(issues)) {
    wt = cw::create_worktree(repo.root, "ISS-01").value();
    base = repo.head(repo.root);
  }
  // Stages everything in the worktree and returns the id of the resulting tree, which the gates
  // later expect the index still to write.
  std::string stage() const { return cw::stage_worktree_all(wt).value(); }
  // A default argument cannot name a member, so the text "base" stands for the recorded base
  // commit. An empty optional is passed on as it is and means that there is no base to measure
  // against. Without a message the gates get none and make no commit.
  g::CompletionGateOutcome run(std::vector<std::string> reasons = {}, Opt base_commit = Opt{"base"},
                               bool with_message = true) {
    // Staging comes first, so the tree given to the gates matches the index at the time of the
    // call. A test that needs the two to differ has to call the gates directly.
    const std::string tree = stage();
    return g::run_completion_gates(repo.root, wt, wt, base_commit == "base" ? Opt(base) : base_commit, "ISS-01", false,
                                   std::move(reasons), repo.root, tree,
                                   with_message ? Opt("feat: the change\n\nIssue: ISS-01") : std::nullopt);
  }
};

TEST(CompletionGates, ScopeLimitsByWorkStyleAndEnforcement) {
  using W = sc::WorkStyle;
  using E = sc::ScopeEnforcement;
  // One row: the project settings, the size of the change and the expected result. A row with a
  // reason expects a block, and a row without one expects a candidate commit.
  struct Case {
    std::optional<W> style;
    std::optional<E> enforcement;
    int files, subsystems;
    Opt verdict;        // none: no measurement
    Opt scope_reason;   // the blocking reason, or none when a candidate is made
  };
  // Reaching either limit is enough to block. With nothing set, 8 files in 2 subsystems block on
  // the file limit of 8, and 7 files only warn. The tight style blocks 3 files in 3 subsystems,
  // although 3 is below its file limit of 5. Enforcement Warn turns the 8-file block into a
  // warning, and Off yields no measurement at all.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 8, 2, "BLOCK", "scope too large: 8 files across 2 subsystems (limit: 5 subsystems or 8 files)"},
      {std::nullopt, std::nullopt, 7, 2, "WARN", std::nullopt},
      {W::Balanced, E::Require, 4, 2, "PASS", std::nullopt},
      {W::Tight, std::nullopt, 3, 1, "WARN", std::nullopt},
      {W::Tight, std::nullopt, 5, 1, "BLOCK", "scope too large: 5 files across 1 subsystems (limit: 3 subsystems or 5 files)"},
      {W::Tight, std::nullopt, 3, 3, "BLOCK", "scope too large: 3 files across 3 subsystems (limit: 3 subsystems or 5 files)"},
      {W::Generous, std::nullopt, 6, 6, "BLOCK", "scope too large: 6 files across 6 subsystems (limit: 6 subsystems or 12 files)"},
      {W::Generous, std::nullopt, 11, 5, "WARN", std::nullopt},
      {std::nullopt, E::Warn, 8, 2, "WARN", std::nullopt},
      {std::nullopt, E::Off, 8, 2, std::nullopt, std::nullopt},
  };
  // The rows share one project and one worktree, so the loop has to undo what the previous row
  // left behind.
  Started s;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} files in {} subsystems, style {}, enforcement {}", c.files, c.subsystems,
                             c.style ? std::string(base::enum_words::word(*c.style)) : "unset",
                             c.enforcement ? std::string(base::enum_words::word(*c.enforcement)) : "unset"));
    // A passing row moves the worktree's HEAD to a new commit. Going back to the base drops that
    // commit and its files, otherwise the next row would commit on the wrong parent.
    git_test::git(s.wt, {"reset", "-q", "--hard", s.base});
    // Removes untracked files and directories as well, ignored ones included, so that the next
    // file count starts from nothing.
    git_test::git(s.wt, {"clean", "-q", "-fdx"});
    // Both settings are written for each row, unset ones too, so a value from the previous row
    // cannot carry over.
    s.repo.scope_settings(c.style, c.enforcement);
    // Files are dealt out in turn: 8 files over 2 subsystems put four in s0 and four in s1. The
    // subsystem count holds only if there are at least as many files as subsystems.
    Repo::write_change(s.wt, c.files, c.subsystems);
    const auto outcome = s.run();
    if (c.scope_reason) {
      const auto* block = std::get_if<g::CompletionBlock>(&outcome.value);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->kind, (decltype(block->kind){g::CompletionBlock::Reasons{true}})) << "the scope limit alone";
      EXPECT_EQ(block->reasons, std::vector<std::string>{*c.scope_reason});
      EXPECT_EQ(block->not_evaluated, kDeferred);
      ASSERT_TRUE(block->scope);
      EXPECT_EQ(block->scope->verdict, "BLOCK");
      EXPECT_EQ(block->scope->file_count, static_cast<std::uint64_t>(c.files));
      EXPECT_EQ(block->correctness_gate, std::nullopt);
      EXPECT_EQ(s.repo.head(s.wt), s.base) << "nothing is committed while a gate blocks";
      continue;
    }
    const auto* candidate = std::get_if<g::CompletionCandidateMeasurements>(&outcome.value);
    ASSERT_NE(candidate, nullptr);
    // A missing measurement becomes an empty optional, so the row with enforcement Off is checked
    // by the same comparison as the verdicts.
    EXPECT_EQ(candidate->scope ? Opt(candidate->scope->verdict) : std::nullopt, c.verdict);
    EXPECT_EQ(candidate->commit, s.repo.head(s.wt));
    // Together with the commit check above, this ties the reported tree to the commit that was
    // really made.
    EXPECT_EQ(candidate->tree, git_test::git(s.wt, {"rev-parse", "HEAD^{tree}"}));
    EXPECT_EQ(git_test::git(s.wt, {"rev-parse", "HEAD^"}), s.base) << "one commit on the expected parent";
    EXPECT_EQ(git_test::git(s.wt, {"log", "-1", "--format=%B"}), "feat: the change\n\nIssue: ISS-01");
  }
}

TEST(CompletionGates, ReasonsInOrderAndWhatIsNotMeasured) {
  // This issue fails two gates by itself: bob owns it while ann is the acting person, and it links
  // to an issue that does not exist.
  Issue mine = gates_test::issue("ISS-01", Status::Active, "bob");
  mine.links = {"ISS-77"};
  Issue other = gates_test::issue("ISS-02");
  // A second broken link on another issue. The count of four reasons below would become five if it
  // leaked into this completion.
  other.links = {"ISS-78"};
  Started s({mine, other});
  Repo::write_change(s.wt, 8, 2);
  auto outcome = s.run({"caller's reason"});
  const auto* block = std::get_if<g::CompletionBlock>(&outcome.value);
  ASSERT_NE(block, nullptr);
  // The flag is false here because the scope limit is not the only reason, unlike in the table
  // test above.
  EXPECT_EQ(block->kind, (decltype(block->kind){g::CompletionBlock::Reasons{false}}));
  // Asserted, because the checks below index the list up to 3.
  ASSERT_EQ(block->reasons.size(), 4u) << fmt::format("{}", fmt::join(block->reasons, "\n"));
  EXPECT_EQ(block->reasons[0], "caller's reason");
  EXPECT_TRUE(block->reasons[1].starts_with("lint: ")) << block->reasons[1];
  EXPECT_TRUE(block->reasons[1].ends_with(" broken link: [ISS-01] links to missing [ISS-77]")) << block->reasons[1];
  EXPECT_TRUE(block->reasons[2].starts_with("Bob (bob) owns ISS-01 (ownership epoch 1)")) << block->reasons[2];
  EXPECT_TRUE(block->reasons[3].starts_with("scope too large: 8 files")) << block->reasons[3];
  EXPECT_EQ(s.repo.head(s.wt), s.base);

  // No base commit: no measurement; a lint failure counts as no findings.
  s.repo.put([&] {
    // The same issue, now owned by ann and without links, which clears the ownership and lint
    // reasons. ISS-02 keeps its broken link.
    Issue released = mine;
    released.owner_id = "ann";
    released.links.clear();
    return released;
  }());
  // The 8 files are still in the worktree and would block against a base. With no base there is
  // nothing to compare them with, so a candidate results.
  outcome = s.run({}, std::nullopt);
  const auto* candidate = std::get_if<g::CompletionCandidateMeasurements>(&outcome.value);
  ASSERT_NE(candidate, nullptr) << "the other issue's lint finding never blocks this one";
  EXPECT_FALSE(candidate->scope);
}

TEST(CompletionGates, CandidateWithoutACommitAndCommitFailures) {
  Started s;
  Repo::write_change(s.wt, 1, 1);
  // Without a message no commit is made: the candidate is the HEAD the worktree has.
  auto outcome = s.run({}, "base", false);
  const auto* candidate = std::get_if<g::CompletionCandidateMeasurements>(&outcome.value);
  ASSERT_NE(candidate, nullptr);
  // The change is staged but not committed, so the reported commit is still the base.
  EXPECT_EQ(candidate->commit, s.base);

  // The index no longer writes the validated tree: refused, nothing committed.
  const std::string validated = s.stage();
  // This file enters the index after the tree id was taken, so the index now writes a different
  // tree from the validated one.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(s.wt / "late.txt", "late\n").ok());
  git_test::git(s.wt, {"add", "late.txt"});
  // Called directly because the helper would stage again and pass a fresh tree that matches. The
  // flag set to true should come back as the dirty-tree mark.
  outcome = g::run_completion_gates(s.repo.root, s.wt, s.wt, s.base, "ISS-01", true, {}, s.repo.root, validated,
                                    std::string("feat: x"));
  const auto* block = std::get_if<g::CompletionBlock>(&outcome.value);
  ASSERT_NE(block, nullptr);
  // The found id is read from the index after the refusal, so the match also shows that the index
  // still holds the late file.
  const std::string refused = fmt::format("staged tree changed after validation (expected {}, found {})", validated,
                                          git_test::git(s.wt, {"write-tree"}));
  // The failure carries the bare message, while the reason below puts a sentence in front of it.
  EXPECT_EQ(block->kind, (decltype(block->kind){g::CompletionBlock::Failure{refused}}));
  EXPECT_EQ(block->reasons,
            std::vector<std::string>{"could not create the done-commit from the validated staged tree: " + refused});
  EXPECT_EQ(block->not_evaluated, kDeferred);
  EXPECT_TRUE(block->dirty_tree) << "passed through";
  ASSERT_TRUE(block->scope) << "as measured";
  EXPECT_EQ(s.repo.head(s.wt), s.base);
}

TEST(CompletionGates, WithoutAWorktreeTheOutsideVerifierIsQuoted) {
  Repo repo({gates_test::issue("ISS-01")});
  // The verifier's record is looked up by this tree, the one at the root's HEAD.
  const std::string tree = git_test::git(repo.root, {"rev-parse", "HEAD^{tree}"});
  // Runs the gates anew on each call, so a record written between two calls shows up in the
  // second.
  const auto measured = [&] {
    auto outcome = g::run_completion_gates(repo.root, std::nullopt, repo.root, std::string("abc"), "ISS-01", false,
                                           {}, repo.root, std::nullopt, std::nullopt);
    const auto* m = std::get_if<g::CompletionMeasurements>(&outcome.value);
    EXPECT_NE(m, nullptr);
    // A fatal assertion cannot be used in a function that returns a value, so a wrong outcome is
    // reported above and an empty result is returned instead of dereferencing null.
    return m != nullptr ? *m : g::CompletionMeasurements{};
  };
  // With no record on disk, a fixed note takes the place of a verdict and the other measurements
  // stay empty.
  EXPECT_EQ(measured(), (g::CompletionMeasurements{std::nullopt,
                                                   "no legacy Vessik advisory signal — candidate verification is "
                                                   "evaluated separately (DEC-125/DEC-126)",
                                                   std::nullopt, std::nullopt, std::nullopt, false}));
  // The file name carries the full tree id, while the note quotes only its first 12 characters.
  const fs::path record = repo.root / ".olvet/verification" / (tree + ".json");
  fs::create_directories(record.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(
                  record, fmt::format(R"({{"tree_sha":"{}","verifier":"vessik","verdict":"pass","detail":""}})", tree))
                  .ok());
  // An empty detail leaves out the dash and the text after it.
  EXPECT_EQ(measured().correctness_gate, fmt::format("external verifier 'vessik': pass (tree {})", tree.substr(0, 12)));
  // Replaces the same record. The failing verdict is only quoted: the outcome is still
  // measurements and not a block.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(
                  record, fmt::format(R"({{"tree_sha":"{}","verifier":"vessik","verdict":"fail","detail":"2 leaks"}})",
                                      tree))
                  .ok());
  EXPECT_EQ(measured().correctness_gate,
            fmt::format("external verifier 'vessik': fail — 2 leaks (tree {})", tree.substr(0, 12)));
}

}  // namespace
