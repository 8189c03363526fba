// The hotfix gate on real checkouts: the file-list normalisation, every refusal (which
// changes nothing), the landing with its recorded Done issue, the published flag, the scope
// advisory, the nags, literal paths, and the index put back after a failed commit.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/plan.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
namespace cw = olvet::model::git_remote::claims_worktree;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using gates_test::Workspace;
using Files = std::vector<std::string>;

// Builds a complete request around a file list. The strings after the title come back in the
// recorded resolution as What changed, Why, Verification and Handoff. The padding around " guarded
// the empty case " is gone from the resolution checked further down, so this one value also covers
// trimming. Tests that need a blank field or an impact change the returned struct.
g::HotfixInput input(Files files) {
  return g::HotfixInput{"Fix the crash on empty input", " guarded the empty case ", "it crashed", "ran it on empty input",
                        "nothing left", std::move(files), std::nullopt, {}};
}

// Creates the parent folders first, so a nested path such as s/f0.rs works. The ASSERT leaves this
// helper and not the calling test, which runs on with the failure recorded.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(path, text).ok()) << path;
}

TEST(HotfixFiles, Normalisation) {
  struct Case {
    Files sent;
    std::variant<Files, std::string> expected;  // the list, or the error
  };
  const Case cases[] = {
      {{" ./src\\a.rs\t", "src/a.rs"}, Files{"src/a.rs"}},
      {{"b.rs", "a.rs", "b.rs"}, Files{"a.rs", "b.rs"}},
      {{"src/./a.rs", "src//a.rs", "."}, Files{".", "src/./a.rs", "src//a.rs"}},
      {{"././a.rs"}, Files{"./a.rs"}},
      {{"a.rs", ""}, std::string("invalid hotfix file path ''")},
      {{"  "}, std::string("invalid hotfix file path '  '")},
      {{"./"}, std::string("invalid hotfix file path './'")},
      {{" .\\ "}, std::string("invalid hotfix file path ' .\\ '")},
      {{"/etc/passwd"}, std::string("invalid hotfix file path '/etc/passwd'")},
      {{"src/../../x"}, std::string("invalid hotfix file path 'src/../../x'")},
      {{".."}, std::string("invalid hotfix file path '..'")},
      {{"src\\..\\x", "/y"}, std::string("invalid hotfix file path 'src\\..\\x'")},
      {{}, std::string("hotfix requires at least one enumerated tracked file")},
  };
  for (const auto& c : cases) {
    // Labels a failure with the row's input, since the assertions in the loop are shared by all
    // rows.
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.sent, "|")));
    const auto got = g::normalize_hotfix_files(c.sent);
    if (const auto* files = std::get_if<Files>(&c.expected)) {
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_EQ(*got, *files);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.message(), std::get<std::string>(c.expected));
    }
  }
  EXPECT_TRUE(g::require_exact_hotfix_files({"a", "b"}, {"a", "b"}).ok());
  // The first argument is the request's list and the second the dirty tracked files. Here b and d
  // are dirty but unlisted, while c is listed but not dirty, so both halves of the message appear,
  // joined by a semicolon.
  EXPECT_EQ(g::require_exact_hotfix_files({"a", "c"}, {"a", "b", "d"}).message(),
            "dirty tracked files outside files[]: b, d; files[] entries are not dirty tracked files: c");
  // With nothing dirty outside the list, the first half of the message is left out altogether.
  EXPECT_EQ(g::require_exact_hotfix_files({"a"}, {}).message(), "files[] entries are not dirty tracked files: a");
}

TEST(HotfixGate, LandsAndRecordsADoneFixIssue) {
  Repo repo({gates_test::issue("ISS-01", Status::Done)});
  write(repo.root / "a.txt", "fixed\n");
  const std::string parent = repo.head(repo.root);
  // The call comes from a path below the root, yet "./a.txt" still means the a.txt at the root:
  // entries are relative to the checkout and not to the caller's folder.
  auto verdict = g::hotfix(repo.root / "sub", input({"./a.txt"}));
  ASSERT_TRUE(verdict.ok()) << verdict.message();
  const std::string head = repo.head(repo.root);
  EXPECT_EQ(verdict->status, "LANDED");
  EXPECT_EQ(verdict->commit, head);
  EXPECT_EQ(verdict->files, Files{"a.txt"});
  EXPECT_TRUE(verdict->published);
  // Published covers two pushes: the code branch and the store ref that holds the new issue. Both
  // must have reached origin.
  EXPECT_EQ(repo.origin_ref("refs/heads/main"), head);
  EXPECT_EQ(repo.origin_ref("refs/olvet/store"), repo.store_tip());
  EXPECT_EQ(git_test::git(repo.root, {"log", "-1", "--format=%s", "refs/olvet/store"}),
            "chore(olvet): record hotfix " + verdict->id);
  ASSERT_TRUE(verdict->scope);
  EXPECT_EQ(verdict->scope->verdict, "PASS");
  EXPECT_TRUE(verdict->advisories.empty());
  EXPECT_TRUE(verdict->nag.empty()) << "the first hotfix after a normal Done issue";
  EXPECT_NE(git_test::git(repo.root, {"log", "-1", "--format=%B"}).find("Issue: " + verdict->id), std::string::npos);
  // Together with the next check this proves a single commit on top of the old head that holds the
  // listed file and nothing else.
  EXPECT_EQ(git_test::git(repo.root, {"rev-parse", "HEAD^"}), parent);
  EXPECT_EQ(git_test::git(repo.root, {"show", "--name-only", "--format=", "HEAD"}), "a.txt");

  // The record is born Done. It has a completer and both timestamps, but no owner, start time or
  // base commit, because the work never went through a start.
  const Issue fix = repo.stored(verdict->id).value();
  EXPECT_TRUE(fix.id.starts_with("FIX-")) << fix.id;
  EXPECT_EQ(fix.status, Status::Done);
  EXPECT_EQ(fix.labels, Files{"hotfix"});
  EXPECT_EQ(fix.description, "");
  EXPECT_EQ(fix.source_file, "issues-done.md");
  EXPECT_EQ(fix.files, Files{"a.txt"});
  EXPECT_EQ(fix.resolution,
            "**What changed:** guarded the empty case\n\n**Why:** it crashed\n\n**Verification:** ran it on empty "
            "input\n\n**Handoff:** nothing left");
  EXPECT_TRUE(fix.recorded_at && fix.closed_at);
  EXPECT_EQ(fix.completed_by, "ann");
  EXPECT_EQ(fix.owner_id, std::nullopt);
  EXPECT_EQ(fix.started_at, std::nullopt);
  EXPECT_EQ(fix.base_commit, std::nullopt);
  EXPECT_EQ(fix.version_impact, std::nullopt);
  // The fix goes to the end of the default plan. The emptiness check must come first, as back() on
  // an empty vector is undefined.
  const auto plan = olvet::model::plan::AllPlans::load(repo.root).default_plan.entries;
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.back().issue_id, fix.id);

  write(repo.root / "a.txt", "fixed again\n");
  // The latest Done issue is now the hotfix recorded above, which is what turns this second one
  // into a consecutive hotfix and raises the nag.
  auto second = g::hotfix(repo.root, input({"a.txt"}));
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(second->nag, std::vector<g::HotfixNag>{g::HotfixNag::Consecutive});
  // Pins the serialized verdict: keys in alphabetical order and no key for the empty advisories.
  // The scope counts 0 files although a.txt was committed. Doubled braces in the format string
  // come out as single ones.
  EXPECT_EQ(gates_test::dumped(*second),
            fmt::format(R"({{"commit":"{}","files":["a.txt"],"id":"{}","nag":["CONSECUTIVE"],"published":true,)"
                        R"("scope":{{"file_count":0,"files":[],"subsystem_count":0,"subsystems":[],"verdict":"PASS"}},)"
                        R"("status":"LANDED"}})",
                        second->commit, second->id));
}

TEST(HotfixGate, RefusalsChangeNothing) {
  // Ann owns an Active and a Backlog issue, and both count as open. B-2 is stored first, so naming
  // A-7 in the refusal shows that the choice goes by id and not by position in the store.
  Issue live_b = gates_test::issue("B-2", Status::Active, "ann");
  Issue live_a = gates_test::issue("A-7", Status::Backlog, "ann");
  Repo repo({live_b, live_a, gates_test::issue("ISS-03", Status::Active, "bob")});
  write(repo.root / "a.txt", "fixed\n");
  const auto files = repo.store_files();
  const auto head = repo.head(repo.root);
  // Compares head, store and index with the snapshot taken before the first refusal, so a change
  // left by one call would also fail the later ones.
  const auto expect_refused = [&](g::HotfixInput in, const std::string& error, const fs::path& path) {
    auto got = g::hotfix(path, std::move(in));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.message(), error);
    EXPECT_EQ(repo.head(repo.root), head);
    EXPECT_EQ(repo.store_files(), files);
    EXPECT_EQ(git_test::git(repo.root, {"diff", "--cached", "--name-only"}), "");
  };
  // Worktrees of the acting person's open issues are live work; the smallest id is named.
  for (const char* id : {"B-2", "A-7", "ISS-03"}) ASSERT_TRUE(cw::create_worktree(repo.root, id).ok());
  expect_refused(input({"a.txt"}),
                 fmt::format("hotfix refused: issue A-7 owned by the current person has live work in '{}'; finish that "
                             "issue through olvet done A-7, or use olvet resolve A-7 followed by olvet done A-7 when "
                             "the work already shipped",
                             repo.worktree("A-7").string()),
                 repo.root);
  // The worktrees must go before the next cases, or the live-work refusal could answer in place of
  // the error each case expects.
  for (const char* id : {"B-2", "A-7", "ISS-03"}) ASSERT_TRUE(cw::remove_worktree(repo.root, id, false).ok());

  expect_refused(input({"../a.txt"}), "invalid hotfix file path '../a.txt'", repo.root);
  expect_refused(input({}), "hotfix requires at least one enumerated tracked file", repo.root);
  expect_refused(input({"b.txt"}),
                 "dirty tracked files outside files[]: a.txt; files[] entries are not dirty tracked files: b.txt",
                 repo.root);
  write(repo.root / "new.txt", "untracked\n");
  // An untracked file is not a dirty tracked file, so naming it is refused instead of adding it to
  // the commit.
  expect_refused(input({"a.txt", "new.txt"}), "files[] entries are not dirty tracked files: new.txt", repo.root);
  auto no_why = input({"a.txt"});
  // A field holding just spaces counts as missing.
  no_why.why = "  ";
  expect_refused(no_why, "Resolution Contract incomplete (missing: Why)", repo.root);
  auto bad_impact = input({"a.txt"});
  // The impact value is checked even though this project has no version configuration yet.
  bad_impact.impact = "huge";
  expect_refused(bad_impact, "invalid version impact 'huge': expected one of none, patch, minor, major", repo.root);
  auto no_title = input({"a.txt"});
  no_title.title = "";
  EXPECT_FALSE(g::hotfix(repo.root, no_title).ok());

  // Setting the version configuration changes the store itself, so a fresh snapshot is taken below
  // and the earlier one no longer applies.
  repo.write_data([](Workspace& ws) { ws.version_config = {{"Cargo.toml"}}; });
  const auto versioned_files = repo.store_files();
  auto refused = g::hotfix(repo.root, input({"a.txt"}));
  EXPECT_EQ(refused.message(), "version-managed hotfix requires inline impact: none, patch, minor, or major");
  EXPECT_EQ(repo.store_files(), versioned_files);
  EXPECT_EQ(repo.head(repo.root), head);

  // Puts away both the edited a.txt and the untracked new.txt, so the switch starts from a clean
  // tree. a.txt is then dirtied again to give the request a valid file list.
  git_test::git(repo.root, {"stash", "-q", "-u"});
  git_test::git(repo.root, {"switch", "-q", "-c", "feature"});
  write(repo.root / "a.txt", "fixed\n");
  EXPECT_EQ(g::hotfix(repo.root, input({"a.txt"})).message(),
            "hotfix requires the primary checkout on 'main', but it is on 'feature'");
  // HEAD is still the same commit as main here. The gate asks for the branch to be checked out,
  // and standing on its commit is not enough.
  git_test::git(repo.root, {"switch", "-q", "--detach", "main"});
  EXPECT_EQ(g::hotfix(repo.root, input({"a.txt"})).message(),
            "hotfix requires the primary checkout to be on its integration branch, not detached");
  morvex_test::TempRepo nowhere;
  EXPECT_EQ(g::hotfix(nowhere.root, input({"a.txt"})).message(), "Not inside a git repository");
}

TEST(HotfixGate, ScopeBlockStillLandsAndNoOriginIsNotPublished) {
  Repo repo({}, /*with_origin=*/false);
  repo.scope_settings(olvet::model::scope_check::WorkStyle::Tight, std::nullopt);
  Files listed;
  // Each file is committed before it is changed, since the gate accepts just tracked files that
  // are dirty. The five share the folder s, hence "5 files across 1 subsystems" in the advisory.
  for (int i = 0; i < 5; ++i) {
    listed.push_back(fmt::format("s/f{}.rs", i));
    git_test::OriginFixture::commit_file(repo.root, listed.back(), "fn f() {}\n", "base");
    write(repo.root / listed.back(), "pub fn changed() {}\n");
  }
  repo.write_data([](Workspace& ws) { ws.version_config = {{"Cargo.toml"}}; });
  auto in = input(listed);
  // The project is version-managed at this point, so without an inline impact the request would be
  // refused.
  in.impact = "none";
  auto verdict = g::hotfix(repo.root, in);
  ASSERT_TRUE(verdict.ok()) << verdict.message();
  // A BLOCK from the scope check becomes an advisory text here, and the commit lands all the same.
  EXPECT_EQ(verdict->scope->verdict, "BLOCK");
  EXPECT_EQ(verdict->advisories,
            Files{"hotfix scope measured BLOCK: 5 files across 1 subsystems (warn-only, DEC-117)"});
  // Without an origin there is nowhere to push. That is reported through the flag and does not
  // fail the hotfix.
  EXPECT_FALSE(verdict->published);
  EXPECT_EQ(verdict->commit, repo.head(repo.root));
  const auto fix = repo.stored(verdict->id).value();
  ASSERT_TRUE(fix.version_impact);
  EXPECT_TRUE(fix.version_impact->facts.empty()) << "impact none needs no fact";
}

TEST(HotfixGate, PathsAreTakenLiterally) {
  Repo repo;
  // Read as a git pattern, "[ab].rs" matches a.rs and b.rs but not the file with that very name.
  // The untracked a.rs written below would be picked up if the path reached git as a pattern.
  git_test::OriginFixture::commit_file(repo.root, "[ab].rs", "fn x() {}\n", "odd name");
  write(repo.root / "[ab].rs", "fn x() { 1 }\n");
  write(repo.root / "a.rs", "untracked\n");
  auto verdict = g::hotfix(repo.root, input({"[ab].rs"}));
  ASSERT_TRUE(verdict.ok()) << verdict.message();
  EXPECT_EQ(git_test::git(repo.root, {"show", "--name-only", "--format=", "HEAD"}), "[ab].rs");
  EXPECT_EQ(git_test::git(repo.root, {"status", "--porcelain", "--", "a.rs"}), "?? a.rs") << "never staged";
}

TEST(HotfixGate, AFailedCommitPutsTheIndexBack) {
  Repo repo;
  git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "b");
  write(repo.root / "a.txt", "fixed\n");
  write(repo.root / "b.txt", "fixed too\n");
  // Stages a.txt but not b.txt, which gives the index a state of its own, different from both HEAD
  // and the working tree.
  git_test::git(repo.root, {"add", "a.txt"});
  // write-tree prints the id of the tree the index describes, so two equal ids mean the same
  // staged content.
  const std::string index_before = git_test::git(repo.root, {"write-tree"});
  // Without an identity git makes no commit.
  git_test::git(repo.root, {"config", "--unset", "user.email"});
  // Keeps git from making up an address from the user and host name, which could let the commit
  // succeed.
  git_test::git(repo.root, {"config", "user.useConfigOnly", "true"});
  const auto head = repo.head(repo.root);
  const auto files = repo.store_files();
  auto failed = g::hotfix(repo.root, input({"a.txt", "b.txt"}));
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.message().starts_with("git commit-tree failed: ")) << failed.message();
  // Resetting the index to HEAD would not pass: a.txt was staged beforehand and must still be
  // staged, while b.txt must be unstaged again.
  EXPECT_EQ(git_test::git(repo.root, {"write-tree"}), index_before) << "the index as it was before the hotfix";
  EXPECT_EQ(repo.head(repo.root), head);
  EXPECT_EQ(repo.store_files(), files);
  EXPECT_EQ(git_test::file_text(repo.root / "b.txt"), "fixed too\n") << "the work itself stays";
}

TEST(HotfixGate, SeveralPeopleAndNoneSelectedSkipsTheLiveWorkCheck) {
  // Two people exist and none is selected. A-7 has a worktree, which would refuse the hotfix if
  // ann were the acting person.
  Repo repo({gates_test::issue("A-7", Status::Active, "ann")}, true,
            {olvet::model::model_types::Person{"ann", "Ann", {}, {}, {}},
             olvet::model::model_types::Person{"bob", "Bob", {}, {}, {}}},
            std::nullopt);
  ASSERT_TRUE(cw::create_worktree(repo.root, "A-7").ok());
  write(repo.root / "a.txt", "fixed\n");
  auto verdict = g::hotfix(repo.root, input({"a.txt"}));
  ASSERT_TRUE(verdict.ok()) << verdict.message();
  EXPECT_EQ(repo.stored(verdict->id)->completed_by, std::nullopt) << "nobody resolves as the acting person";
}

}  // namespace
