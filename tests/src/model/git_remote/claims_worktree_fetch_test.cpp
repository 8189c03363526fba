// A claim's `git worktree add` in one process and the store fetch in another: git's
// add is held at the moment its placeholder HEAD is on disk (a stand-in `git` waits
// there before the add sets the real HEAD), so the fetch meets it every time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "src/model/doctor.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/origin_fixture.hpp"
#include "src/model/git_remote/store_sync.hpp"

namespace fs = std::filesystem;
namespace cw = olvet::model::git_remote::claims_worktree;
namespace gs = olvet::model::git_remote::store;
namespace ss = olvet::model::git_remote::store_sync;
using git_test::file_text;
using git_test::git;
using git_test::OriginFixture;

namespace {

// The worker: claims each issue of OLVET_CLAIM_IDS (comma-separated) in the repository
// OLVET_CLAIM_WORKER, as `olvet start` makes its worktree.
[[maybe_unused]] const int claim_worker_exit = [] {
  const char* root = std::getenv("OLVET_CLAIM_WORKER");
  if (root == nullptr) return 0;
  std::string ids = std::getenv("OLVET_CLAIM_IDS") != nullptr ? std::getenv("OLVET_CLAIM_IDS") : "";
  int code = 0;
  while (!ids.empty()) {
    const std::size_t comma = ids.find(',');
    const std::string id = ids.substr(0, comma);
    ids = comma == std::string::npos ? std::string() : ids.substr(comma + 1);
    if (auto made = cw::create_worktree(root, id); !made.ok()) {
      std::fprintf(stderr, "%s\n", made.message().c_str());
      code = 3;
    }
  }
  std::fflush(stderr);
  ::_exit(code);
}();

// Waits for a file to appear (30 s at most); whether it did.
bool appears(const fs::path& file) {
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return fs::exists(file);
}

// A claiming process whose worktree add stops with its placeholder HEAD written, until
// `release()` (or for good, when it is killed there).
struct HeldClaim {
  fs::path dir;
  pid_t pid = -1;

  HeldClaim(const OriginFixture& repo, const std::string& ids) : dir(repo.place.root / "held") {
    fs::create_directories(dir / "bin");
    const auto real_git = base::process::find_on_path({"git"});
    EXPECT_TRUE(real_git.has_value());
    // git runs the add's own steps through the `git` of its exec path: this one, which
    // waits before the step that replaces the placeholder.
    EXPECT_TRUE(base::atomic_file::write_file_atomic(
                    dir / "bin" / "git",
                    "#!/bin/sh\n"
                    "case \" $* \" in *\" symbolic-ref \"*|*\" update-ref \"*)\n"
                    "  : > \"$HELD_READY\"; while [ ! -e \"$HELD_GO\" ]; do sleep 0.01; done;;\n"
                    "esac\n"
                    "GIT_EXEC_PATH=\"$HELD_EXEC_PATH\" exec \"$HELD_GIT\" \"$@\"\n")
                    .ok());
    fs::permissions(dir / "bin" / "git", fs::perms::owner_all);
    const std::string exec_path = git(repo.root, {"--exec-path"});
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Made before the fork: the child only execs.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"OLVET_CLAIM_WORKER", repo.root.string()},
             {"OLVET_CLAIM_IDS", ids},
             {"GIT_EXEC_PATH", (dir / "bin").string()},
             {"HELD_EXEC_PATH", exec_path},
             {"HELD_GIT", real_git ? real_git->string() : std::string("git")},
             {"HELD_READY", (dir / "ready").string()},
             {"HELD_GO", (dir / "go").string()}}) {
      env.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(self.c_str()), nullptr};
    pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::execve(self.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    EXPECT_GT(pid, 0);
  }
  ~HeldClaim() {
    if (pid > 0) kill_all();
  }

  bool held() const { return appears(dir / "ready"); }
  // Lets the add go on; its exit status.
  int release() {
    EXPECT_TRUE(base::atomic_file::write_file_atomic(dir / "go", "").ok());
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The claim killed where it stands, with the git it started.
  void kill_all() {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Whether a sync ended as it should with nothing to publish, or the message it gave.
std::string sync_failure(const base::Result<gs::StoreSyncOutcome>& synced) {
  if (!synced.ok()) return synced.message();
  if (const auto* d = std::get_if<gs::StoreSyncOutcome::Deferred>(&synced->value)) return d->message;
  return "";
}

std::string fetch_failure(const ss::RemoteStoreFetch& fetch) {
  if (const auto* f = std::get_if<ss::RemoteStoreFetch::Failed>(&fetch.value)) return f->message;
  if (const auto* t = std::get_if<ss::RemoteStoreFetch::TimedOut>(&fetch.value)) return t->message;
  return "";
}

}  // namespace

// The window's sync (and every ownership change's) while another process adds a
// worktree: git's own fetch fails on the placeholder; ours waits for the add and lands.
TEST(WorktreeAddBesideFetch, TheSyncWaitsForAClaimInAnotherProcessAndLands) {
  OriginFixture repo;
  HeldClaim claim(repo, "ISS-1");
  ASSERT_TRUE(claim.held());
  const auto plain = git_test::git_outcome(repo.root, {"fetch", "origin", "+refs/olvet/store:refs/plain/store"});
  ASSERT_FALSE(plain.success()) << "git's fetch meets the half-made worktree";
  ASSERT_NE(plain.err.find("worktrees/ISS-1/HEAD"), std::string::npos) << plain.err;

  // Let the add go on once our sync has met the placeholder: it then waits for the add.
  const fs::path trace = repo.place.root / "fetch.trace";
  std::future<base::Result<gs::StoreSyncOutcome>> synced;
  {
    morvex_test::EnvGuard traced("GIT_TRACE2", trace.c_str());
    synced = std::async(std::launch::async, [&] { return ss::sync_store_ref(repo.root); });
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         file_text(trace).find("bad object") == std::string::npos &&
         file_text(trace).find(" code:1\n") == std::string::npos && std::chrono::steady_clock::now() < until;) {
      if (synced.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) break;
    }
    EXPECT_EQ(claim.release(), 0);
    const auto result = synced.get();
    EXPECT_EQ(sync_failure(result), "");
  }
  EXPECT_EQ(git(repo.root / ".olvet" / "worktrees" / "ISS-1", {"symbolic-ref", "HEAD"}), "refs/heads/olvet/ISS-1");
}

// A claim killed between the placeholder and the checkout: the leftover is removed by
// the next fetch or claim when it holds nothing, and named with what to do when it holds
// something; it never breaks every later fetch silently.
TEST(WorktreeAddBesideFetch, AClaimKilledMidAddIsRepairedOrNamed) {
  enum class Inside { Nothing, OurBuildRedirect, AFile };  // put in the half-made worktree since
  struct Case {
    const char* name;
    Inside inside;
    bool fetch_first;  // the next command a fetch, else a claim of the same issue
  } cases[] = {
      {"empty, then a sync", Inside::Nothing, true},
      {"empty, then the same claim again", Inside::Nothing, false},
      // An attach by an earlier version wrote the build redirect into it.
      {"with the build redirect, then a sync", Inside::OurBuildRedirect, true},
      {"holding a file, then a sync", Inside::AFile, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OriginFixture repo;
    {
      HeldClaim claim(repo, "ISS-1");
      ASSERT_TRUE(claim.held());
      claim.kill_all();
    }
    const fs::path wt = repo.root / ".olvet" / "worktrees" / "ISS-1";
    ASSERT_NE(file_text(repo.root / ".git" / "worktrees" / "ISS-1" / "HEAD").find("0000000000"), std::string::npos);
    if (c.inside == Inside::AFile) {
      ASSERT_TRUE(base::atomic_file::write_file_atomic(wt / "notes.txt", "mine\n").ok());
    }
    if (c.inside == Inside::OurBuildRedirect) {
      cw::warn_on_issue_build_redirect(wt, repo.root, "ISS-1");
      ASSERT_TRUE(fs::exists(wt / ".cargo" / "config.toml"));
    }

    if (c.fetch_first) {
      const std::string failed = fetch_failure(ss::fetch_remote_store_ref(repo.root));
      if (c.inside == Inside::AFile) {
        EXPECT_NE(failed.find(fmt::format("git worktree remove --force --force {}", wt.string())), std::string::npos)
            << failed;
        EXPECT_NE(failed.find("git worktree prune"), std::string::npos) << failed;
        EXPECT_EQ(file_text(wt / "notes.txt"), "mine\n");
        // The doctor names it too, and says the repository is not healthy.
        const auto report = olvet::model::doctor::diagnose(repo.root);
        ASSERT_TRUE(report.ok()) << report.message();
        ASSERT_EQ(report->half_made_worktrees.size(), 1u);
        EXPECT_NE(report->half_made_worktrees.front().find(wt.string()), std::string::npos);
        EXPECT_FALSE(olvet::model::doctor::is_healthy(*report));
        continue;
      }
      EXPECT_EQ(failed, "");
    }
    // Another claim and the same one again work, and what they made is checked out.
    const std::vector<std::string> ids =
        c.fetch_first ? std::vector<std::string>{"ISS-2", "ISS-1"} : std::vector<std::string>{"ISS-1", "ISS-2"};
    for (const std::string& id : ids) {
      auto made = cw::create_worktree(repo.root, id);
      ASSERT_TRUE(made.ok()) << made.message();
      EXPECT_EQ(file_text(*made / "a.txt"), "a\n") << id;
    }
    EXPECT_EQ(fetch_failure(ss::fetch_remote_store_ref(repo.root)), "");
    EXPECT_EQ(git(repo.root, {"fetch", "origin", "+refs/olvet/store:refs/plain/store"}), "");
  }
}
