/*
 * Drives set_up_project against temporary git repositories and plain folders, then compares the
 * returned outcome with what is really on disk. Each test picks a folder, a start-fresh flag and a
 * history choice, unwraps the outcome with done(), and checks the history, store, host file and
 * library parts of the report. The library is read back from its file, so a registration counts
 * once it has been written out. Several tests set up more than one folder, or one folder
 * repeatedly, so their later expectations depend on the state the earlier calls left.
 */
#include "src/model/project_setup.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "src/model/adapters/product.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_registry.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"
#include "tests/src/model/setup_user_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace ps = olvet::model::project_setup;
using git_test::git;
using sharing_test::Clone;
using sharing_test::Origin;

class ProjectSetupTest : public ::testing::Test, protected setup_test::ThisUser {
 protected:
  // Loads the registry file anew on each call and keeps the stored order. Comparing the result
  // with a whole vector therefore also catches duplicates and a changed order.
  std::vector<fs::path> library() const {
    std::vector<fs::path> out;
    for (const auto& e : olvet::model::project_registry::ProjectRegistry::load(library_file()).projects) {
      out.push_back(e.path);
    }
    return out;
  }
  // Unwraps a Done outcome. Any other outcome is recorded as a non-fatal failure with its message,
  // and an empty report is returned, so the calling test runs on and may report follow-up failures
  // from that empty report.
  static ps::ProjectSetup done(const ps::SetupOutcome& o) {
    const auto* d = std::get_if<ps::setup_outcome::Done>(&o);
    EXPECT_NE(d, nullptr) << (std::holds_alternative<ps::setup_outcome::Failed>(o)
                                  ? std::get<ps::setup_outcome::Failed>(o).message
                                  : "no history");
    return d != nullptr ? d->report : ps::ProjectSetup{};
  }
  // Drops the action of each pair, because the caller asks which files were handled and not what
  // was done to them.
  static std::vector<std::string> names(const ps::ProjectSetup& r) {
    std::vector<std::string> out;
    for (const auto& [file, action] : r.host_files) out.push_back(file);
    return out;
  }
};

// Once a repository exists, the choice has no effect: CreateRepository{true} on the worktree still
// reports Existing and commits nothing. The three cases run in order on one repository, so the
// second and third meet the files and the store of the first.
TEST_F(ProjectSetupTest, AFolderInARepositoryOrAWorktreeIsSetUpAtTheMainCheckoutWhateverTheChoice) {
  git_test::GitRepo repo;
  fs::create_directories(repo.root / "a" / "b");
  git(repo.root, {"worktree", "add", "-q", (user.root / "wt").string()});
  // Reported roots are compared as canonical paths, since a temporary directory may be reached
  // through a symbolic link.
  const fs::path main_root = fs::canonical(repo.root);
  for (const auto& [folder, choice] : std::vector<std::pair<fs::path, ps::HistoryChoice>>{
           {repo.root / "a" / "b", ps::history_choice::Ask{}},
           {user.root / "wt", ps::history_choice::CreateRepository{true}},
           {repo.root, ps::history_choice::WithoutHistory{}}}) {
    const ps::ProjectSetup r = done(ps::set_up_project(folder, false, choice));
    EXPECT_EQ(r.root, main_root) << folder;
    EXPECT_EQ(r.history, ps::History{ps::history::Existing{}}) << folder;
    const std::vector<std::string> files = names(r);
    for (const char* file : {".mcp.json", ".codex/config.toml", "CLAUDE.md", "AGENTS.md"}) {
      EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
    }
    EXPECT_EQ(r.library, ps::LibraryRegistration{ps::library_registration::Registered{}});
  }
  // The first set-up created the store; the others found it.
  EXPECT_TRUE(olvet::model::model_paths::store_present(main_root));
  // A store in the worktree would split the project in two, so the set-up started there must leave
  // none behind.
  EXPECT_FALSE(olvet::model::model_paths::store_present(user.root / "wt"));
  // Three set-ups of the same root leave one entry.
  EXPECT_EQ(library(), std::vector<fs::path>{main_root});
  // --oneline prints one line per commit, so output without a newline holds at most one commit.
  EXPECT_EQ(git(repo.root, {"log", "--oneline"}).find('\n'), std::string::npos);  // no commit was made
}

// Ask reports the missing history and leaves the decision to the caller. The same folder is then
// set up with a real choice, which shows that the question left nothing in the way.
TEST_F(ProjectSetupTest, AskInNoRepositoryWritesNothingAndTheRepositoryIsCreatedWithOrWithoutAFirstCommit) {
  const fs::path folder = user.root / "plain";
  fs::create_directories(folder);
  base::atomic_file::write_file_atomic(folder / "notes.txt", "mine\n").ok();
  const auto asked = ps::set_up_project(folder, false, ps::history_choice::Ask{});
  ASSERT_TRUE(std::holds_alternative<ps::setup_outcome::NoHistory>(asked));
  EXPECT_EQ(std::get<ps::setup_outcome::NoHistory>(asked).root, fs::canonical(folder));
  // The single entry is notes.txt, so neither a repository nor a store nor a host file was added.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_TRUE(library().empty());

  // The default CreateRepository makes the repository but no commit, which the report states as
  // NotCommitted.
  const ps::ProjectSetup untracked = done(ps::set_up_project(folder, false, ps::history_choice::CreateRepository{}));
  EXPECT_EQ(untracked.history, ps::History{ps::history::NotCommitted{}});
  EXPECT_EQ(untracked.store, ps::StoreSetup{ps::store_setup::Created{fs::canonical(folder)}});
  // With --untracked-files=all git lists the files inside untracked directories one by one, so a
  // store file that was not ignored would show up here by its path.
  EXPECT_EQ(git(folder, {"status", "--porcelain", "--untracked-files=all"}).find(".olvet"), std::string::npos);
  // HEAD cannot be resolved in a repository without commits, so the failure of this command proves
  // that none was made.
  EXPECT_FALSE(git_test::git_outcome(folder, {"rev-parse", "--verify", "HEAD"}).success());
  EXPECT_TRUE(git_test::file_text(folder / ".gitignore").find(".olvet/") != std::string::npos);

  const fs::path second = user.root / "second";
  fs::create_directories(second);
  base::atomic_file::write_file_atomic(second / "notes.txt", "mine\n").ok();
  const ps::ProjectSetup committed =
      done(ps::set_up_project(second, false, ps::history_choice::CreateRepository{true}));
  const auto* c = std::get_if<ps::history::Committed>(&committed.history);
  ASSERT_NE(c, nullptr);
  // The reported id must be the one git itself prints for HEAD, which ties the report to the
  // commit now checked out.
  EXPECT_EQ(c->short_id, git(second, {"rev-parse", "--short", "HEAD"}));
  EXPECT_EQ(git(second, {"log", "-1", "--format=%s"}), "Initial commit");
  // The first commit takes in the user's own file along with the host files, while the ignored
  // store stays out.
  const std::string files = git(second, {"ls-files"});
  EXPECT_NE(files.find("notes.txt"), std::string::npos);
  EXPECT_NE(files.find("CLAUDE.md"), std::string::npos) << files;
  EXPECT_EQ(files.find(".olvet/"), std::string::npos) << files;
  // Both folders are registered in the order of their set-up, whether or not a commit was made.
  EXPECT_EQ(library(), (std::vector<fs::path>{fs::canonical(folder), fs::canonical(second)}));
}

TEST_F(ProjectSetupTest, AGitignoreThatReIncludesTheStoreGetsNoCommitButTheStoreAndTheLibrary) {
  const fs::path folder = user.root / "reinclude";
  fs::create_directories(folder);
  // The store's own line is there, so nothing is added, and the line after it takes it back out.
  base::atomic_file::write_file_atomic(folder / ".gitignore", ".olvet/\n!.olvet/\n").ok();
  // A refused commit does not turn the outcome into Failed. It is reported in the history part
  // alone, and the store and the registration still go through.
  const ps::ProjectSetup r = done(ps::set_up_project(folder, false, ps::history_choice::CreateRepository{true}));
  EXPECT_EQ(r.history, ps::History{ps::history::CommitFailed{std::string(ps::kStoreNotIgnored)}});
  EXPECT_TRUE(std::holds_alternative<ps::store_setup::Created>(r.store));
  EXPECT_EQ(r.library, ps::LibraryRegistration{ps::library_registration::Registered{}});
  EXPECT_FALSE(git_test::git_outcome(folder, {"rev-parse", "--verify", "HEAD"}).success());
}

TEST_F(ProjectSetupTest, WithoutHistoryKeepsOrCreatesTheStoreWritesNoHostFilesAndRegisters) {
  const fs::path kept = user.root / "kept";
  fs::create_directories(kept);
  // Saves a store before the set-up, so that AlreadyPresent can be told apart from Created in the
  // second half.
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(), kept).ok());
  const ps::ProjectSetup r = done(ps::set_up_project(kept, false, ps::history_choice::WithoutHistory{}));
  EXPECT_EQ(r.store, ps::StoreSetup{ps::store_setup::AlreadyPresent{}});
  EXPECT_EQ(r.history, ps::History{ps::history::None{}});
  EXPECT_TRUE(r.host_files.empty());
  EXPECT_FALSE(fs::exists(kept / ".git"));
  EXPECT_FALSE(fs::exists(kept / "CLAUDE.md"));

  const fs::path fresh = user.root / "fresh";
  fs::create_directories(fresh);
  const ps::ProjectSetup f = done(ps::set_up_project(fresh, false, ps::history_choice::WithoutHistory{}));
  EXPECT_EQ(f.store, ps::StoreSetup{ps::store_setup::Created{fs::canonical(fresh)}});
  EXPECT_TRUE(fs::exists(fresh / ".olvet" / "store.meta"));
  EXPECT_EQ(library(), (std::vector<fs::path>{fs::canonical(kept), fs::canonical(fresh)}));

  // A regular file: the store cannot be made, nothing registered.
  base::atomic_file::write_file_atomic(user.root / "file.txt", "x").ok();
  // The outcome is still Done here, with the failure in its store part, and a folder without a
  // store is kept out of the library.
  const ps::ProjectSetup file =
      done(ps::set_up_project(user.root / "file.txt", false, ps::history_choice::WithoutHistory{}));
  EXPECT_TRUE(std::holds_alternative<ps::store_setup::CreateFailed>(file.store));
  EXPECT_EQ(file.library, ps::LibraryRegistration{ps::library_registration::NotRegistered{}});
  // The two entries are kept and fresh from above.
  EXPECT_EQ(library().size(), 2u);
}

TEST_F(ProjectSetupTest, AnUnreachableRemoteStoreIsNotReplacedUnlessTheUserStartsFresh) {
  Origin origin;
  Clone a(origin);
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(), a.root).ok());
  ASSERT_EQ(sharing_test::commit(a), "Pushed");
  Clone b(origin);
  // The remote now names a path that this test never creates, so asking it for the store that the
  // first clone pushed must fail.
  git(b.root, {"remote", "set-url", "origin", (user.root / "gone").string()});
  // An unreachable remote may still hold a store, so a new one is not made in its place, and the
  // folder stays unregistered.
  const ps::ProjectSetup kept = done(ps::set_up_project(b.root, false, ps::history_choice::Ask{}));
  const auto* away = std::get_if<ps::store_setup::RemoteUnreachable>(&kept.store);
  ASSERT_NE(away, nullptr);
  EXPECT_TRUE(away->message.starts_with("Canonical store ref refs/olvet/store could not be obtained")) << away->message;
  EXPECT_EQ(kept.library, ps::LibraryRegistration{ps::library_registration::NotRegistered{}});
  EXPECT_FALSE(olvet::model::model_paths::store_present(b.root));
  EXPECT_TRUE(library().empty());

  // The flag set to true is the user's decision to start fresh, and it lets a new store be created
  // although the remote is still away.
  const ps::ProjectSetup fresh = done(ps::set_up_project(b.root, true, ps::history_choice::Ask{}));
  EXPECT_EQ(fresh.store, ps::StoreSetup{ps::store_setup::Created{fs::canonical(b.root)}});
  EXPECT_EQ(fresh.library, ps::LibraryRegistration{ps::library_registration::Registered{}});
  EXPECT_TRUE(olvet::model::model_paths::store_present(b.root));
  // With the remote back, the same folder's store is simply there.
  git(b.root, {"remote", "set-url", "origin", origin.root.string()});
  // The local store decides here: the flag is false again, and the result is AlreadyPresent, not a
  // second Created.
  EXPECT_EQ(done(ps::set_up_project(b.root, false, ps::history_choice::Ask{})).store,
            ps::StoreSetup{ps::store_setup::AlreadyPresent{}});
}

TEST_F(ProjectSetupTest, AHostFileFailureStopsTheSetUpBeforeTheStore) {
  git_test::GitRepo repo;
  // Someone else's Codex server under the product's name: the host files are refused.
  const fs::path codex = olvet::model::adapters::default_user_adapter_paths()->codex_config;
  fs::create_directories(codex.parent_path());
  base::atomic_file::write_file_atomic(codex, "[mcp_servers.olvet]\ncommand = \"/elsewhere/olvet-fork\"\n").ok();
  // The host files come before the store and the library, so their refusal must leave both
  // untouched. The repository's own .mcp.json must be absent too, although the conflict lies in
  // the Codex file.
  const auto outcome = ps::set_up_project(repo.root, false, ps::history_choice::Ask{});
  const auto* failed = std::get_if<ps::setup_outcome::Failed>(&outcome);
  ASSERT_NE(failed, nullptr) << (std::holds_alternative<ps::setup_outcome::Done>(outcome) ? "done" : "no history");
  EXPECT_NE(failed->message.find("olvet"), std::string::npos) << failed->message;
  EXPECT_FALSE(fs::exists(repo.root / ".mcp.json"));
  EXPECT_FALSE(olvet::model::model_paths::store_present(repo.root));
  EXPECT_TRUE(library().empty());
}

}  // namespace
