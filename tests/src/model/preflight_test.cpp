// The preflight report on real projects: readiness by the table, the blockers in the order of
// the checks, the scope preview from the worktree or the primary checkout, and the JSON.
#include "src/model/preflight.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace pf = olvet::model::preflight;
namespace cw = olvet::model::git_remote::claims_worktree;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using Lines = std::vector<std::string>;

// The texts are pasted unescaped into the expected JSON below, so a quote or backslash added here
// would break that comparison.
const Lines kNotEvaluated = {
    "external verification results — not evaluated: preflight runs before `done` freezes a candidate commit/tree, so "
    "there is nothing yet for a verifier to have inspected (DEC-125)",
    "fast-forward integration into the default branch — not evaluated: there is no done-commit to integrate until "
    "`done` creates one"};

// Gives an empty report when the call fails, so that the caller's checks still run and fail one by
// one. It uses EXPECT because the ASSERT macros only work in functions that return void.
pf::PreflightReport report(const fs::path& path, const std::string& id) {
  auto r = pf::preflight_report(path, id);
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? std::move(*r) : pf::PreflightReport{};
}

TEST(Preflight, ReadyDoneAndNotFound) {
  Issue done = gates_test::issue("ISS-02", Status::Done);
  done.description = "";
  done.resolution = "";
  Issue bare = gates_test::issue("42");
  Repo repo({gates_test::issue("ISS-01"), done, bare});
  // Ids are matched with their case, and the message repeats the id as the caller typed it.
  EXPECT_EQ(pf::preflight_report(repo.root, "iss-01").message(), "issue iss-01 not found");

  const auto ready = report(repo.root, "ISS-01");
  // The whole text is compared, so this also proves that "blocked" and "blockers" are left out
  // when nothing blocks, rather than written as null or as an empty list.
  EXPECT_EQ(gates_test::dumped(ready),
            fmt::format(R"({{"id":"ISS-01","not_evaluated":["{}","{}"],"readiness":"ready_to_land",)"
                        R"("recommended_next":"olvet land ISS-01","resolution_complete":true,"scope_complete":true,)"
                        R"("status":"ACTIVE","umbrella_ready":false,"vessik_report_present":false,)"
                        R"("worktree_present":false}})",
                        kNotEvaluated[0], kNotEvaluated[1]))
      << "no base commit: no preview and no symbol list";

  const auto finished = report(repo.root, "ISS-02");
  EXPECT_EQ(finished.readiness, "already_done");
  EXPECT_EQ(finished.recommended_next, "olvet plan next");
  EXPECT_FALSE(finished.blocked);
  EXPECT_EQ(finished.not_evaluated, kNotEvaluated);
  EXPECT_EQ(gates_test::dumped(finished).find("blockers"), std::string::npos) << "even with incomplete contracts";
  EXPECT_EQ(finished.status, "DONE");

  // An id without a hyphen names its own category in the decompose command.
  git_test::OriginFixture::commit_file(repo.root, "x.txt", "x\n", "base");
  Issue big = bare;
  // The base is recorded before the large change is committed, so exactly the 8 files of that
  // commit lie between the base and the head.
  big.base_commit = repo.head(repo.root);
  repo.put(big);
  gates_test::Repo::write_change(repo.root, 8, 2);
  // Staging just these two folders keeps anything else lying in the checkout out of the commit and
  // out of the count.
  git_test::git(repo.root, {"add", "-A", "--", "s0", "s1"});
  git_test::git(repo.root, {"commit", "-q", "-m", "big"});
  const auto large = report(repo.root, "42");
  EXPECT_EQ(large.readiness, "scope_too_large");
  EXPECT_EQ(large.recommended_next, "olvet new \"<sub-issue>\" --category 42 ...");
  ASSERT_TRUE(large.blocked);
  // The reason carries the advice to decompose, while the entry in the blockers list states only
  // the measurement.
  EXPECT_EQ(large.blocked->reason, "scope too large: 8 files across 2 subsystems — decompose");
  EXPECT_EQ(large.blocked->commands, Lines{"olvet land 42"});
  EXPECT_EQ(large.blockers, Lines{"scope too large: 8 files across 2 subsystems"});
}

TEST(Preflight, BlockersInCheckOrderAndReadinessByTheTable) {
  // Each oddity in this setup feeds one blocker: the short description, the empty resolution, the
  // link to a missing issue, the owner bob, the version file, the large commit and the dirty file.
  Issue subject = gates_test::issue("ISS-01", Status::Active, "bob");
  subject.description = "**Concrete change:** x";
  subject.resolution = "";
  subject.links = {"ISS-77"};
  Issue other = gates_test::issue("ISS-02");
  // The broken link of another issue must not show up: only ISS-77 is reported for ISS-01, and the
  // total stays at seven.
  other.links = {"ISS-78"};
  Repo repo({subject, other});
  subject.base_commit = repo.head(repo.root);
  repo.put(subject);
  repo.write_data([](gates_test::Workspace& ws) { ws.version_config = {{"Cargo.toml"}}; });
  gates_test::Repo::write_change(repo.root, 8, 2);
  git_test::git(repo.root, {"add", "-A", "--", "s0", "s1"});
  git_test::git(repo.root, {"commit", "-q", "-m", "big"});
  // Written after the commit so that it stays uncommitted. It raises the dirty-tree blocker but is
  // not counted in the preview, which stays at 8 files rather than 9.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "dirty\n").ok());

  const auto r = report(repo.root, "ISS-01");
  // Several rows of the table would match here, and the first one wins: the incomplete scope
  // contract hides both the size and the missing resolution.
  EXPECT_EQ(r.readiness, "scope_incomplete");
  EXPECT_EQ(r.recommended_next, "olvet edit ISS-01 --description-file <file>");
  ASSERT_TRUE(r.blocked);
  EXPECT_EQ(r.blocked->reason, "scope contract is incomplete");
  ASSERT_EQ(r.blockers.size(), 7u) << fmt::format("{}", fmt::join(r.blockers, "\n"));
  EXPECT_EQ(r.blockers[0], "Scope Contract incomplete (missing: Main surface, Proof of done, Out of scope)");
  EXPECT_EQ(r.blockers[1], "scope too large: 8 files across 2 subsystems");
  EXPECT_EQ(r.blockers[2], "Resolution Contract incomplete (missing: What changed, Why, Verification, Handoff)");
  EXPECT_EQ(r.blockers[3], "uncommitted tracked changes — commit or stash before landing");
  EXPECT_EQ(r.blockers[4], olvet::model::gates::version_impact_reason("ISS-01"));
  EXPECT_TRUE(r.blockers[5].starts_with("lint: ") && r.blockers[5].ends_with("links to missing [ISS-77]"))
      << r.blockers[5];
  // Only the start is fixed, which names the owner and the epoch; the rest of the sentence may
  // change without breaking the test.
  EXPECT_TRUE(r.blockers[6].starts_with("Bob (bob) owns ISS-01 (ownership epoch 1)")) << r.blockers[6];
  ASSERT_TRUE(r.scope_preview);
  EXPECT_EQ(*r.scope_preview, (pf::ScopePreview{8, 2, "block"}));
  EXPECT_EQ(r.new_undocumented_public_symbols, Lines{}) << "every new symbol carries a doc comment";

  // Scope complete: the next rows decide; the other blockers never do.
  subject.description = gates_test::kScope;
  repo.put(subject);
  EXPECT_EQ(report(repo.root, "ISS-01").readiness, "scope_too_large");
  // Dropping the large commit removes the size problem, so the resolution row is reached. The hard
  // reset also restores a.txt, which is why it is made dirty again further down.
  git_test::git(repo.root, {"reset", "-q", "--hard", "HEAD~1"});
  const auto unresolved = report(repo.root, "ISS-01");
  EXPECT_EQ(unresolved.readiness, "resolution_incomplete");
  EXPECT_EQ(unresolved.recommended_next, "olvet edit ISS-01 --resolution-file <file>");
  EXPECT_EQ(unresolved.blocked->reason, "resolution contract is incomplete");
  subject.resolution = gates_test::kResolution;
  repo.put(subject);
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "dirty\n").ok());
  const auto ready = report(repo.root, "ISS-01");
  EXPECT_EQ(ready.readiness, "ready_to_land") << "with dirty-tree, version, lint and fence blockers listed";
  // Of the seven blockers, the two contracts and the size are gone. The four left are listed for
  // the reader but do not change the readiness.
  EXPECT_EQ(ready.blockers.size(), 4u);
  EXPECT_EQ(*ready.scope_preview, (pf::ScopePreview{0, 0, "pass"}));
}

TEST(Preflight, WorktreePreviewWarnAdviceAndTheReportFile) {
  Issue subject = gates_test::issue("ISS-01", Status::Active, "ann");
  Repo repo({subject});
  // The base commit exists only once the repository has been made, so the issue is stored a second
  // time with it, before the worktree is created.
  subject.base_commit = repo.head(repo.root);
  repo.put(subject);
  const fs::path wt = cw::create_worktree(repo.root, "ISS-01").value();
  gates_test::Repo::write_change(wt, 5, 2);
  // An undocumented public function in a sixth file. It raises the count from 5 to 6 and is the
  // one symbol expected in the list below; none of these files is committed, so the preview must
  // read the working tree.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(wt / "s0/api.rs", "pub fn open() {}\n").ok());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "dirty\n").ok());
  fs::create_directories(repo.root / "sub");
  // The file exists only in the sub-folder, so the two calls below differ in nothing but the path
  // they are given. The second also shows that the project is found from inside a sub-folder.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "sub/vessik-report.txt", "r\n").ok());

  const auto r = report(repo.root, "ISS-01");
  EXPECT_TRUE(r.worktree_present);
  EXPECT_EQ(*r.scope_preview, (pf::ScopePreview{6, 2, "warn"})) << "the worktree's working tree is measured";
  EXPECT_EQ(r.readiness, "ready_to_land") << "a warning blocks nothing";
  EXPECT_TRUE(r.blockers.empty()) << "no dirty-tree blocker while the worktree exists";
  EXPECT_EQ(r.new_undocumented_public_symbols, Lines{"s0/api.rs::open"});
  EXPECT_FALSE(r.vessik_report_present) << "looked for in the path given, not the root";
  EXPECT_TRUE(report(repo.root / "sub", "ISS-01").vessik_report_present);
}

// Both parents share the finished child ISS-03. The second also names ISS-09, for which there is
// no issue, and that alone keeps it from being ready.
TEST(Preflight, UmbrellaReadiness) {
  Issue ready = gates_test::issue("ISS-01");
  ready.decomposed_into = {"ISS-03"};
  Issue dangling = gates_test::issue("ISS-02");
  dangling.decomposed_into = {"ISS-03", "ISS-09"};
  Repo repo({ready, dangling, gates_test::issue("ISS-03", Status::Done)});
  EXPECT_TRUE(report(repo.root, "ISS-01").umbrella_ready);
  EXPECT_FALSE(report(repo.root, "ISS-02").umbrella_ready) << "a child id with no issue";
}

}  // namespace
