/*
 * Runs the store's git operations against throwaway repositories and compares the results with
 * what the git command line reports for the same input. Expected trees are built by writing the
 * wanted files into `.olvet` and taking a snapshot, so the merge tests rest on the snapshot, which
 * is itself checked against `git add` and `git write-tree`. Commits are made from tree ids with
 * fixed dates and no branch, which keeps their ids repeatable and leaves the refs untouched. The
 * working `.olvet` is shared by these helpers: each store commit overwrites it, so expected files
 * have to be written after the tips are made. Settings are read from the environment and are
 * changed through guards that last for one scope.
 */
#include "src/model/git_remote/store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/project_store/record_join.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace fs = std::filesystem;
namespace st = olvet::model::git_remote::store;
namespace gl = olvet::model::git_remote::git_library;
using git_test::git;
using git_test::git_outcome;
using git_test::GitRepo;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using namespace std::chrono_literals;

namespace {

// The SHA-1 id git gives a tree without entries. It follows from the content alone, so it is the
// same in each SHA-1 repository.
constexpr std::string_view empty_tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

using Files = std::map<std::string, std::string>;  // path below .olvet -> bytes

// A repository with no commit yet.
const std::vector<std::pair<std::string, std::string>> no_commit;

// Replaces the working `.olvet/` by exactly these files.
void put_store(const GitRepo& repo, const Files& files) {
  // Clearing first keeps files of an earlier call out of the next tree. The directory is then made
  // even for an empty map, because a snapshot of a store directory that does not exist is an
  // error, while one of an empty directory is the empty tree.
  fs::remove_all(repo.root / ".olvet");
  fs::create_directories(repo.root / ".olvet");
  for (const auto& [path, bytes] : files) repo.write(".olvet/" + path, bytes);
}

// A failure is recorded without ending the test, since the fatal gtest checks cannot be used in a
// function that returns a value. The caller then goes on with an empty string in place of the tree
// id.
std::string snapshot(const fs::path& root) {
  auto repo = gl::open_repository(root);
  EXPECT_TRUE(repo.ok()) << repo.message();
  if (!repo.ok()) return {};
  auto tree = st::snapshot_store_tree(**repo, root);
  EXPECT_TRUE(tree.ok()) << tree.message();
  return tree.ok() ? *tree : std::string();
}

// A store commit of exactly these files on top of the parents, committed at `when`
// (seconds since the epoch).
std::string store_commit(const GitRepo& repo, const Files& files, const std::vector<std::string>& parents,
                         std::int64_t when = 1'700'000'000) {
  // The working store keeps these files after the call, so whoever compares against other files
  // must call put_store again.
  put_store(repo, files);
  // commit-tree needs only a tree id: it touches neither index nor HEAD and moves no branch. The
  // commit is reachable just through the returned id.
  std::vector<std::string> args = {"commit-tree", snapshot(repo.root), "-m", "store"};
  for (const auto& p : parents) {
    args.push_back("-p");
    args.push_back(p);
  }
  // The leading @ makes git read the number as raw seconds, as in "@1700000000 +0000". Fixing both
  // dates makes the same files, parents and time give the same commit id.
  const std::string date = "@" + std::to_string(when) + " +0000";
  return git(repo.root, args, {{"GIT_COMMITTER_DATE", date}, {"GIT_AUTHOR_DATE", date}});
}

// The tree's files below the root, each with its mode: "100644 .olvet/store.meta".
std::set<std::string> listing(const fs::path& root, const std::string& tree) {
  // Each ls-tree line has the form "100644 blob <id><tab>.olvet/store.meta": the mode is the first
  // six characters and the path is what follows the tab.
  std::set<std::string> out;
  std::string text = git(root, {"ls-tree", "-r", "--full-tree", tree});
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    // A last line without a line end still counts: it stops at the end of the text, and start then
    // lies past the end, which ends the loop.
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(start, nl - start);
    start = nl + 1;
    const std::size_t tab = line.find('\t');
    out.insert(line.substr(0, 6) + " " + line.substr(tab + 1));
  }
  return out;
}

// A `git` first on PATH whose merge-tree knows no --write-tree; everything else goes
// to the real one.
struct OldMergeTreeGit {
  // Members are destroyed in reverse order, so the PATH guard below goes before the directory that
  // holds the script.
  TempRepo bin;
  std::unique_ptr<EnvGuard> path;
  OldMergeTreeGit() {
    // Looked up before PATH changes. Afterwards a search for git would find the script, which
    // would then exec itself.
    const std::string real = git_test::real_git();
    // The inner loop scans all arguments again, so the order of the two words does not matter.
    // `git merge-tree --write-tree a b` prints a usage line and exits with 129, git's status for
    // wrong usage, while `git merge-tree a b c` or `git commit-tree` reaches the exec with its
    // arguments unchanged.
    bin.write("git",
              "#!/bin/sh\n"
              "for a in \"$@\"; do\n"
              "  if [ \"$a\" = merge-tree ]; then\n"
              "    for b in \"$@\"; do\n"
              "      if [ \"$b\" = --write-tree ]; then\n"
              "        echo 'usage: git merge-tree <base-tree> <branch1> <branch2>' >&2; exit 129\n"
              "      fi\n"
              "    done\n"
              "  fi\n"
              "done\n"
              "exec " + real + " \"$@\"\n");
    ::chmod((bin.root / "git").c_str(), 0755);
    // The former PATH stays behind the new directory, so other programs are still found. getenv
    // gives null for an unset variable, which must not be turned into a string.
    const char* old = std::getenv("PATH");
    path = std::make_unique<EnvGuard>("PATH", (bin.root.string() + ":" + (old != nullptr ? old : "")).c_str());
  }
};

// Temporary files of the store merge left in the temporary directory.
std::vector<std::string> leftover_indexes(const fs::path& dir) {
  // Only direct entries of the directory are looked at. The callers point TMPDIR at a directory of
  // their own first, so files of other processes cannot show up here.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("olvet-store-")) out.push_back(name);
  }
  return out;
}

}  // namespace

// ----- refs, outcome and settings ---------------------------------------------------

TEST(StoreRefs, OutcomeTextNamesTheVariantAndItsPayload) {
  using O = st::StoreSyncOutcome;
  // Variants without a payload give their bare name. A payload goes in parentheses, and several
  // conflict paths are joined by a comma and a blank.
  const std::pair<O, std::string> cases[] = {
      {O{O::NoRemote{}}, "NoRemote"},
      {O{O::UpToDate{}}, "UpToDate"},
      {O{O::Pushed{}}, "Pushed"},
      {O{O::Queued{}}, "Queued"},
      {O{O::Pulled{}}, "Pulled"},
      {O{O::Deferred{"origin unreachable"}}, "Deferred(origin unreachable)"},
      {O{O::Conflict{{".olvet/records/issues/ISS-1.rec", ".olvet/store.meta"}}},
       "Conflict(.olvet/records/issues/ISS-1.rec, .olvet/store.meta)"},
  };
  for (const auto& [outcome, text] : cases) EXPECT_EQ(st::store_sync_outcome_text(outcome), text);
  EXPECT_EQ(st::remote_tracking_branch_ref("main"), "refs/remotes/origin/main");
}

// One text is put into three variables that share the parsing but not the width. Zero, a minus
// sign, blanks at either end and other characters give the default; a leading plus is accepted.
// 4294967296 is 2^32: it fits the millisecond settings, which take it as it is, but not the 32-bit
// attempt count, which falls back to 3.
TEST(StoreSettings, ValuesParseOnlyAsAWhole) {
  struct Case {
    const char* value;
    std::int64_t push_ms, network_ms;
    std::uint32_t attempts;
  } cases[] = {
      {nullptr, 2'000, 30'000, 3},
      {"0", 2'000, 30'000, 3},
      {"abc", 2'000, 30'000, 3},
      {"+5", 5, 5, 5},
      {" 5", 2'000, 30'000, 3},
      {"5 ", 2'000, 30'000, 3},
      {"-5", 2'000, 30'000, 3},
      {"1500", 1'500, 1'500, 1'500},
      {"4294967296", 4'294'967'296, 4'294'967'296, 3},  // beyond 32 bits: attempts fall back
      {"18446744073709551616", 2'000, 30'000, 3},       // beyond 64 bits
  };
  for (const auto& c : cases) {
    const std::string label = c.value != nullptr ? c.value : "(unset)";
    // The guards live for one round of the loop, so no value leaks into the next row. A null value
    // stands for an unset variable.
    EnvGuard push(std::string(st::store_push_timeout_variable), c.value);
    EnvGuard network(std::string(st::remote_repo_timeout_variable), c.value);
    EnvGuard retries(std::string(st::store_sync_retries_variable), c.value);
    EXPECT_EQ(st::store_push_timeout().count(), c.push_ms) << label;
    EXPECT_EQ(st::remote_repo_timeout().count(), c.network_ms) << label;
    EXPECT_EQ(st::store_sync_retry_attempts(), c.attempts) << label;
  }
}

// Attempts 0 and 1 both wait the base time, and the wait doubles from there. With the base of 200,
// attempt 5 waits 200 * 16 = 3200 and attempt 6 would wait 6400, which is cut to 5000. The factor
// itself stops at 32, visible with a base of 1: attempt 6 gives 32 and so do the later ones. The
// largest 64-bit base must end at 5000 too, so the product may not wrap round.
TEST(StoreSettings, BackoffDoublesFromTheBaseUpToFiveSeconds) {
  struct Case {
    const char* base;
    std::vector<std::int64_t> delays;  // attempts 0, 1, 2, ...
  } cases[] = {
      {nullptr, {200, 200, 400, 800, 1600, 3200, 5000, 5000}},
      {"0", {200, 200, 400}},
      {"2000", {2000, 2000, 4000, 5000, 5000}},
      {"1", {1, 1, 2, 4, 8, 16, 32, 32, 32}},
      {"18446744073709551615", {5000, 5000, 5000, 5000, 5000, 5000, 5000}},
  };
  for (const auto& c : cases) {
    EnvGuard env(std::string(st::store_sync_backoff_variable), c.base);
    for (std::uint32_t n = 0; n < c.delays.size(); ++n) {
      EXPECT_EQ(st::store_sync_retry_backoff(n).count(), c.delays[n]) << (c.base ? c.base : "(unset)") << " " << n;
    }
    // A huge attempt number must not become a huge shift: the factor stays 32, and 200 * 32 is cut
    // to 5000.
    if (c.base == nullptr) {
      EXPECT_EQ(st::store_sync_retry_backoff(4'000'000'000u).count(), 5000);
    }
  }
}

// ----- small helpers ----------------------------------------------------------------

TEST(StoreRefs, OptionalRevisionsResolveOrAreAbsent) {
  GitRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  git(repo.root, {"update-ref", "refs/olvet/store", head});
  // A missing ref and a malformed name both come back as a success without a value. Callers
  // therefore have to look at the optional, not only at ok().
  struct Case {
    std::string revision;
    std::optional<std::string> id;
  } cases[] = {
      {"refs/olvet/store", head},
      {"refs/olvet/remotes/origin/store", std::nullopt},
      {"HEAD^{tree}", git(repo.root, {"rev-parse", "HEAD^{tree}"})},
      {"no such thing", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = st::read_optional_rev(repo.root, c.revision, "read store ref");
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(*got, c.id) << c.revision;
  }
  {
    // Read in process: no git on PATH is needed.
    TempRepo empty_bin;
    EnvGuard no_git("PATH", empty_bin.root.c_str());
    auto got = st::read_optional_rev(repo.root, "HEAD", "read store ref");
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(*got, head);
  }
  // A ref file that holds no id fails, naming the read, instead of reading as absent.
  repo.write(".git/refs/olvet/broken", "not an id\n");
  const auto broken = st::read_optional_rev(repo.root, "refs/olvet/broken", "read store ref");
  ASSERT_FALSE(broken.ok());
  // A reverse search that starts at position 0 can match only there, so this checks a prefix. The
  // rest of the message is left open.
  EXPECT_EQ(broken.message().rfind("Failed to read store ref: ", 0), 0u) << broken.message();
}

TEST(StoreBase, ReadStampAndKeepTheFileWhenUnchanged) {
  GitRepo repo;
  const fs::path path = st::store_base_path(repo.root);
  EXPECT_EQ(path, repo.root / ".olvet" / "cache" / "store-base");
  // Blanks around the id are trimmed. An empty file, one with blanks only and one that is not
  // UTF-8 (the byte 0xFF cannot occur there) read the same as no file at all.
  struct Case {
    const char* content;  // nullptr: no file
    std::optional<std::string> read;
  } cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {"abc123", "abc123"},
      {"  abc123\n", "abc123"},
      {"ab\xFF", std::nullopt},  // not text
  };
  for (const auto& c : cases) {
    // The whole store goes before each row, so the row without content really finds no file from
    // the row before.
    fs::remove_all(repo.root / ".olvet");
    if (c.content != nullptr) repo.write(".olvet/cache/store-base", c.content);
    EXPECT_EQ(st::read_store_base(repo.root), c.read) << (c.content ? c.content : "(none)");
  }

  fs::remove_all(repo.root / ".olvet");
  st::stamp_store_base(repo.root, "1111");  // creates the directories
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1111") << "no line end";

  // The same id again leaves the file alone; another one replaces it.
  const auto old_time = fs::file_time_type::clock::now() - 1h;
  // Set back by an hour so that a rewrite shows as a clear jump in time, even where the file
  // system keeps coarse timestamps.
  fs::last_write_time(path, old_time);
  st::stamp_store_base(repo.root, "1111");
  EXPECT_EQ(fs::last_write_time(path), old_time);
  st::stamp_store_base(repo.root, "2222");
  EXPECT_EQ(st::read_store_base(repo.root), "2222");
  // The changed time shows that the second id was really written, which also proves that the check
  // above could have failed.
  EXPECT_NE(fs::last_write_time(path), old_time);
}

TEST(StoreRefs, BackupRefsPointAtTheTip) {
  GitRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  // The ref name is put together from the label, a dash and the given seconds, so the caller's
  // clock decides it and the test can pass a fixed one.
  auto ref = st::backup_store_tip(repo.root, "local", head, 1'700'000'000);
  ASSERT_TRUE(ref.ok()) << ref.message();
  EXPECT_EQ(*ref, "refs/olvet/backup/local-1700000000");
  EXPECT_EQ(git(repo.root, {"rev-parse", *ref}), head);

  // Well formed as an id, but no such object exists in the repository, so update-ref refuses it.
  // The message names the ref and then carries git's own text.
  auto bad = st::backup_store_tip(repo.root, "remote", "0123456789012345678901234567890123456789", 7);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.message().starts_with("git update-ref for store backup refs/olvet/backup/remote-7 failed: fatal: "))
      << bad.message();
}

TEST(StoreRefs, LastChangeTimeIsTheCommitTimeOfTheLastTouch) {
  GitRepo repo(no_commit);
  const std::string first = store_commit(repo, {{"a.rec", "a1"}, {"b.rec", "b1"}}, {}, 1'700'000'000);
  // Only a.rec differs from the first commit. Asking for b.rec at this tip must walk back to the
  // parent and give its time, 1700000000, and not the tip's own 1700000500.
  const std::string second = store_commit(repo, {{"a.rec", "a2"}, {"b.rec", "b1"}}, {first}, 1'700'000'500);
  struct Case {
    std::string tip, path;
    std::int64_t seconds;
  } cases[] = {
      {second, ".olvet/a.rec", 1'700'000'500},
      {second, ".olvet/b.rec", 1'700'000'000},
      {first, ".olvet/a.rec", 1'700'000'000},
      {second, ".olvet/never.rec", 0},
      {"no-such-tip", ".olvet/a.rec", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(st::last_change_time(repo.root, c.tip, c.path), c.seconds) << c.path;
}

TEST(StoreRefs, FetchRefspecSetUpDropsStoreWildcardsAndAddsTheStoreRefspecOnce) {
  TempRepo place;
  git(place.root, {"init", "-q", "--bare", "origin.git"});
  GitRepo repo;
  // A bare repository on disk serves as origin, so the push and fetch at the end need no network.
  git(repo.root, {"remote", "add", "origin", (place.root / "origin.git").string()});
  const std::string branches = "+refs/heads/*:refs/remotes/origin/*";
  struct Case {
    const char* name;
    std::vector<std::string> extra;  // added before the set-up
    std::vector<std::string> after;
  } cases[] = {
      {"plain", {}, {branches, std::string(st::store_fetch_refspec)}},
      {"wildcard and other store values",
       {"+refs/olvet/*:refs/olvet/*", "+refs/olvet/store:refs/olvet/store", "+refs/tags/*:refs/tags/*"},
       {branches, "+refs/tags/*:refs/tags/*", std::string(st::store_fetch_refspec)}},
      {"already there", {std::string(st::store_fetch_refspec)}, {branches, std::string(st::store_fetch_refspec)}},
  };
  for (const auto& c : cases) {
    // --replace-all folds all existing values into this one, which undoes what the previous row
    // left in the configuration.
    git(repo.root, {"config", "--replace-all", "remote.origin.fetch", branches});
    for (const auto& v : c.extra) git(repo.root, {"config", "--add", "remote.origin.fetch", v});
    st::ensure_store_fetch_refspec(repo.root);
    // Called twice on purpose: the second run must find its own refspec and not add it again.
    st::ensure_store_fetch_refspec(repo.root);
    const std::string got = git(repo.root, {"config", "--get-all", "remote.origin.fetch"});
    std::string want;
    // git lists the values in configuration order, one per line, so the comparison covers order as
    // well: values that are kept stay in place and the store refspec comes last.
    for (const auto& v : c.after) want += (want.empty() ? "" : "\n") + v;
    EXPECT_EQ(got, want) << c.name;
  }
  // A plain fetch now maps origin's store ref to the remote-tracking ref only.
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  git(repo.root, {"push", "-q", "origin", head + ":refs/olvet/store"});
  git(repo.root, {"fetch", "-q", "origin"});
  EXPECT_EQ(git(repo.root, {"rev-parse", std::string(st::remote_tracking_store_ref)}), head);
  EXPECT_FALSE(git_outcome(repo.root, {"rev-parse", "--verify", "--quiet", "refs/olvet/store"}).success());
}

// ----- snapshot ---------------------------------------------------------------------

TEST(StoreSnapshot, ExclusionsByNameAndDepth) {
  // Folder rules hold only directly below `.olvet`: cache, target, worktrees and any folder with a
  // CACHEDIR.TAG are left out there, yet records/cache is kept. Endings such as .lock, .local.toml
  // and .local.jsonl count at each depth shown. Temporary names must match in full:
  // "ISS-1.rec.tmp.4711" and ".store.meta.tmp.4711.3" are left out, while "x.tmp.1.2" lacks the
  // leading dot, ".x.tmp.1" lacks the second number and "tmp.12a" is no number, so these are kept.
  struct Case {
    std::string path;  // below .olvet
    bool committed;
  } cases[] = {
      {"store.meta", true},
      {"records/issues/ISS-1.rec", true},
      {"cache/store-base", false},
      {"target/debug/x", false},
      {"worktrees/ISS-1/src.rs", false},
      {"tagged/CACHEDIR.TAG", false},
      {"tagged/data", false},
      {"records/cache/ISS-2.rec", true},
      {"records/target/x", true},
      {"records/worktrees/x", true},
      {"records/tagged/CACHEDIR.TAG", true},
      {"window.local.toml", false},
      {"records/people/me.local.toml", false},
      {"durability-events.local.jsonl", false},
      {"records/issues/notes.local.jsonl", false},
      {"store.meta.bak", false},
      {"records.bak/ISS-3.rec", false},
      {"snapshot.lock", false},
      {"records/issues/ISS-1.lock", false},
      {"records/issues/ISS-1.rec.tmp.4711", false},
      {"store.rec.tmp.4711", false},
      {".store.meta.tmp.4711.3", false},
      {"records/issues/.ISS-1.rec.tmp.12.0", false},
      {"records/issues/ISS-1.rec.tmp", true},
      {"records/issues/ISS-1.rec.tmp.12a", true},
      {"records/issues/ISS-1.xrec.tmp.12", true},
      {"x.tmp.1.2", true},
      {".x.tmp.1", true},
      {"lock", true},
      {"local.toml", true},
      {"cache.txt", true},
  };
  GitRepo repo(no_commit);
  Files files;
  std::set<std::string> want;
  for (const auto& c : cases) {
    files[c.path] = "bytes of " + c.path;
    if (c.committed) want.insert("100644 .olvet/" + c.path);
  }
  put_store(repo, files);
  const std::set<std::string> got = listing(repo.root, snapshot(repo.root));
  // The check per path names the row that went wrong; the comparison of the whole sets below then
  // catches entries no row asked for.
  for (const auto& c : cases) {
    EXPECT_EQ(got.count("100644 .olvet/" + c.path), c.committed ? 1u : 0u) << c.path;
  }
  EXPECT_EQ(got, want);
}

TEST(StoreSnapshot, TreeEqualsWhatGitWritesForTheSameFiles) {
  GitRepo repo(no_commit);
  // git sorts a folder as if its name ended in a slash. By byte value '-' < '.' < '/' < '0', so
  // the right order is a-b, a.b, the folder a, a0. A plain sort would put the folder first and
  // give another tree id. The explicit length 6 keeps the leading NUL, which would otherwise end
  // the string at once.
  put_store(repo, {{"a.b", "2"},
                   {"a-b", "3"},
                   {"a0", "4"},
                   {"a/x", "5"},
                   {"a/b/deep.rec", std::string("\0\x01zstd", 6)},
                   {"store.meta", "meta"},
                   {"records/issues/\xC3\xA9t\xC3\xA9 1.rec", "utf-8 and a blank"},
                   {"records/issues/raw\xFF.rec", "not UTF-8"},
                   {"run.sh", "#!/bin/sh\n"},
                   {"empty.rec", ""}});
  ::chmod((repo.root / ".olvet/run.sh").c_str(), 0755);
  // The target does not exist, so an attempt to follow the link would fail. git stores the text of
  // a link as the blob.
  fs::create_symlink("../outside/target", repo.root / ".olvet/link");
  repo.write("elsewhere/secret.rec", "outside the store");
  // A link to a folder becomes one link entry. Entering it would pull elsewhere/secret.rec into
  // the store.
  fs::create_symlink(repo.root / "elsewhere", repo.root / ".olvet/records/linked");
  // A git tree built from an index has no entry for a folder without files, so this one has to
  // vanish from the snapshot.
  fs::create_directories(repo.root / ".olvet/records/empty");

  const std::string ours = snapshot(repo.root);
  TempRepo scratch;
  // An index file of its own starts empty and leaves the repository's index alone. It has to be
  // given to both add and write-tree, or the latter would write a different index.
  const std::vector<std::pair<std::string, std::string>> index = {{"GIT_INDEX_FILE", (scratch.root / "i").string()}};
  // The snapshot's own stat cache is excluded, as every entry of `.olvet/cache` is.
  git(repo.root, {"add", "-A", "-f", ".olvet", ":!.olvet/cache"}, index);
  // A tree id is a hash over names, modes and content ids at all levels, so equal ids mean equal
  // trees throughout.
  EXPECT_EQ(ours, git(repo.root, {"write-tree"}, index));

  const auto got = listing(repo.root, ours);
  EXPECT_EQ(got.count("100755 .olvet/run.sh"), 1u);
  EXPECT_EQ(got.count("120000 .olvet/link"), 1u);
  EXPECT_EQ(got.count("120000 .olvet/records/linked"), 1u) << "a link to a folder is not entered";
  EXPECT_EQ(git(repo.root, {"cat-file", "-p", ours + ":.olvet/link"}), "../outside/target") << "not followed";
  // The root tree holds the one entry ".olvet".
  const std::string root_tree = git(repo.root, {"ls-tree", ours});
  EXPECT_TRUE(root_tree.starts_with("040000 tree ")) << root_tree;
  EXPECT_TRUE(root_tree.ends_with("\t.olvet")) << root_tree;
  // ls-tree prints one line per entry, so no line break inside the text means a single entry.
  EXPECT_EQ(root_tree.find('\n'), std::string::npos) << root_tree;
}

TEST(StoreSnapshot, NothingToSnapshotGivesTheEmptyTree) {
  GitRepo repo(no_commit);
  struct Case {
    const char* name;
    Files files;
  } cases[] = {
      {"empty .olvet", {}},
      {"only excluded entries", {{"cache/a", "x"}, {"window.local.toml", "x"}, {"records/issues/ISS-1.lock", "x"}}},
  };
  for (const auto& c : cases) {
    put_store(repo, c.files);
    // Folders in which nothing is kept leave no entry, and that goes up to `.olvet` itself: the
    // root tree is then empty too.
    fs::create_directories(repo.root / ".olvet/records/people");
    // Opening a pipe for reading waits for a writer, so a snapshot that tried it would hang here.
    // put_store removes the pipe again before the next row, without which mkfifo would fail on the
    // existing name.
    ASSERT_EQ(::mkfifo((repo.root / ".olvet/records/pipe").c_str(), 0644), 0);  // never opened
    EXPECT_EQ(snapshot(repo.root), empty_tree) << c.name;
  }
}

TEST(StoreSnapshot, FailuresNameThePathOrTheLibrary) {
  GitRepo repo(no_commit);
  auto opened = gl::open_repository(repo.root);
  ASSERT_TRUE(opened.ok());
  {
    fs::remove_all(repo.root / ".olvet");
    // A store directory that is not there is an error, unlike an empty one.
    auto got = st::snapshot_store_tree(**opened, repo.root);
    EXPECT_EQ(got.message(),
              "Failed to read store directory " + (repo.root / ".olvet").string() + ": No such file or directory");
  }
  {
    // A name git refuses in a tree.
    put_store(repo, {{"records/.git", "x"}});
    auto got = st::snapshot_store_tree(**opened, repo.root);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.message().starts_with("Failed to write store subtree through libgit2: ")) << got.message();
  }
}

// Absence has two forms here, an unknown path and an unknown commit, and both are successes
// without a value. A ref file with unreadable content is an error instead, so damage is not
// mistaken for a record that does not exist.
TEST(StoreSnapshot, BlobAtResolvesOnePathOfACommit) {
  GitRepo repo(no_commit);
  const std::string tip = store_commit(repo, {{"records/issues/ISS-1.rec", "one"}}, {});
  auto found = st::blob_at(repo.root, tip, ".olvet/records/issues/ISS-1.rec");
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_EQ(*found, git(repo.root, {"rev-parse", tip + ":.olvet/records/issues/ISS-1.rec"}));
  // A blob id depends on the content alone, so it can be computed from the bytes without asking
  // the repository.
  EXPECT_EQ(*found, gl::blob_id("one").hex());
  EXPECT_EQ(*st::blob_at(repo.root, tip, ".olvet/records/issues/ISS-2.rec"), std::nullopt);
  EXPECT_EQ(*st::blob_at(repo.root, "no-such-commit", ".olvet/store.meta"), std::nullopt);
  repo.write(".git/refs/olvet/broken", "not an id\n");
  EXPECT_EQ(st::blob_at(repo.root, "refs/olvet/broken", ".olvet/x").message().rfind(
                "Failed to resolve store blob refs/olvet/broken:.olvet/x: ", 0),
            0u);
}

// ----- merge ------------------------------------------------------------------------

namespace {

// Record bytes are compressed data; a NUL keeps git from merging their contents.
std::string record(const std::string& text) { return std::string("\0", 1) + text; }

const std::string rec_a = "records/issues/ISS-1.rec";
const std::string rec_b = "records/issues/ISS-2.rec";
const std::string rec_c = "records/issues/ISS-3.rec";

// base is the parent of both sides. When conflicts is empty, merged is the expected result;
// otherwise merged is not looked at.
struct MergeCase {
  const char* name;
  Files base, ours, theirs;
  std::vector<std::string> conflicts;  // below .olvet; empty: clean
  Files merged;                        // for a clean merge
};

// The rule behind the rows: a path changed on one side takes that side, equal changes on both
// sides count once, and different changes conflict. In "same record edited on both sides", ISS-1
// goes from a1 to a2 here and to a3 there and is reported, while ISS-2 changed only there and must
// not be listed. A deletion counts as a change, so deleting against editing conflicts in either
// direction.
std::vector<MergeCase> merge_cases() {
  const Files ab = {{rec_a, record("a1")}, {rec_b, record("b1")}};
  return {
      {"different records edited",
       ab,
       {{rec_a, record("a2")}, {rec_b, record("b1")}},
       {{rec_a, record("a1")}, {rec_b, record("b2")}},
       {},
       {{rec_a, record("a2")}, {rec_b, record("b2")}}},
      {"one side adds, the other edits",
       ab,
       {{rec_a, record("a1")}, {rec_b, record("b1")}, {rec_c, record("c1")}},
       {{rec_a, record("a2")}, {rec_b, record("b1")}},
       {},
       {{rec_a, record("a2")}, {rec_b, record("b1")}, {rec_c, record("c1")}}},
      {"deleted on one side, untouched on the other",
       ab,
       {{rec_b, record("b1")}},
       ab,
       {},
       {{rec_b, record("b1")}}},
      {"deleted on both sides", ab, {{rec_b, record("b1")}}, {{rec_b, record("b1")}}, {}, {{rec_b, record("b1")}}},
      {"both add the same record alike",
       ab,
       {{rec_a, record("a1")}, {rec_b, record("b1")}, {rec_c, record("c1")}},
       {{rec_a, record("a1")}, {rec_b, record("b1")}, {rec_c, record("c1")}},
       {},
       {{rec_a, record("a1")}, {rec_b, record("b1")}, {rec_c, record("c1")}}},
      {"same record edited on both sides",
       ab,
       {{rec_a, record("a2")}, {rec_b, record("b1")}},
       {{rec_a, record("a3")}, {rec_b, record("b2")}},
       {rec_a},
       {}},
      {"deleted here, edited there", ab, {{rec_b, record("b1")}}, {{rec_a, record("a3")}, {rec_b, record("b1")}}, {rec_a}, {}},
      {"edited here, deleted there", ab, {{rec_a, record("a2")}, {rec_b, record("b1")}}, {{rec_b, record("b1")}}, {rec_a}, {}},
      {"both add one id differently",
       ab,
       {{rec_a, record("a1")}, {rec_b, record("b1")}, {rec_c, record("c-mine")}},
       {{rec_a, record("a1")}, {rec_b, record("b2")}, {rec_c, record("c-theirs")}},
       {rec_c},
       {}},
  };
}

struct Tips {
  std::string ours, theirs;
};

// The working store is left with the files of theirs. When both sides have the same files and
// times, as in "deleted on both sides", the two commits are identical and share one id, so the
// merge also gets to see two equal tips.
Tips make_tips(const GitRepo& repo, const MergeCase& c, std::int64_t ours_time = 1'700'000'100,
               std::int64_t theirs_time = 1'700'000'100) {
  const std::string base = store_commit(repo, c.base, {}, 1'700'000'000);
  return {store_commit(repo, c.ours, {base}, ours_time), store_commit(repo, c.theirs, {base}, theirs_time)};
}

// Turning a merge into text lets one comparison cover both kinds and prints readably on failure.
// Paths are joined in the order given, so the order of the conflicts is checked as well.
std::string describe(const st::StoreTreeMerge& merge) {
  if (const auto* clean = std::get_if<st::StoreTreeMerge::Clean>(&merge.value)) return "Clean(" + clean->tree + ")";
  std::string out = "Conflict(";
  for (const auto& p : std::get<st::StoreTreeMerge::Conflict>(merge.value).paths) out += p + ";";
  return out + ")";
}

std::vector<std::string> under_store(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(".olvet/" + p);
  return out;
}

}  // namespace

TEST(StoreMergeLongTest, MergeTreeAndTheIndexFallbackGiveTheSameResults) {
  TempRepo tmp;
  // Set before the merges run, so their temporary files land in a directory that can be checked at
  // the end.
  EnvGuard tmpdir("TMPDIR", tmp.root.c_str());
  for (const bool old_git : {false, true}) {
    std::unique_ptr<OldMergeTreeGit> shim;
    // The script stays first on PATH for the whole inner loop, so the helper calls go through it
    // too and reach the real git.
    if (old_git) shim = std::make_unique<OldMergeTreeGit>();
    for (const auto& c : merge_cases()) {
      const std::string label = std::string(c.name) + (old_git ? " (index fallback)" : " (merge-tree)");
      GitRepo repo(no_commit);
      const Tips tips = make_tips(repo, c);
      auto got = st::compute_store_tree_merge(repo.root, tips.ours, tips.theirs);
      ASSERT_TRUE(got.ok()) << label << ": " << got.message();
      if (c.conflicts.empty()) {
        // Only now may the working store be replaced: make_tips has already turned its contents
        // into commits, and the merge works on those.
        put_store(repo, c.merged);
        EXPECT_EQ(describe(*got), describe({st::StoreTreeMerge::Clean{snapshot(repo.root)}})) << label;
      } else {
        EXPECT_EQ(describe(*got), describe({st::StoreTreeMerge::Conflict{under_store(c.conflicts)}})) << label;
      }
      // The tips were made without refs, so any ref listed here would come from the merge.
      EXPECT_EQ(git(repo.root, {"for-each-ref"}), "") << label << ": no ref written";
    }
  }
  EXPECT_EQ(leftover_indexes(tmp.root), std::vector<std::string>());
}

// store.meta changed apart on both sides (the focus here, a plan's entries there) and a
// record changed on each: the merged tree is the one of the files with store.meta joined
// field by field, through merge-tree and through the index of a git without it.
TEST(StoreMerge, AStoreFileBothSidesChangedApartJoinsIntoTheMergedTree) {
  namespace shard = olvet::model::project_store::shard;
  namespace join = olvet::model::project_store::record_join;
  // The focus is cleared before the change is applied, so that base has none and setting it on one
  // side is a real difference from base.
  const auto meta = [](const std::function<void(shard::StoreMeta&)>& change) {
    shard::StoreMeta m = shard::StoreMeta::from_store(olvet::model::project_store::samples::full_store());
    m.metadata.current_focus_issue_id.reset();
    change(m);
    return shard::encode_shard(".olvet/store.meta", m, 3).value();
  };
  const std::string base_meta = meta([](shard::StoreMeta&) {});
  const std::string our_meta = meta([](shard::StoreMeta& m) { m.metadata.current_focus_issue_id = "ISS-1"; });
  const std::string their_meta = meta([](shard::StoreMeta& m) { m.named_plans.active_plan_id = "plan-b"; });
  // The expected bytes come from the join function itself. What is checked here is therefore that
  // the tree merge uses it, not how it joins each field.
  auto joined = join::join_store_file(".olvet/store.meta", base_meta, our_meta, their_meta, join::Prefer::Neither);
  ASSERT_TRUE(joined.ok()) << joined.message();
  ASSERT_EQ(joined->conflicts, std::vector<std::string>());
  // Were the result equal to one side, a merge that simply took that side's file would pass as
  // well.
  ASSERT_NE(joined->bytes, our_meta);
  ASSERT_NE(joined->bytes, their_meta);
  // The records change in the usual way next to store.meta: ISS-1 here, ISS-2 there, and ISS-3 is
  // added there. The joined file must end up in one tree with them.
  const MergeCase c = {"",
                       {{"store.meta", base_meta}, {rec_a, record("a1")}, {rec_b, record("b1")}},
                       {{"store.meta", our_meta}, {rec_a, record("a2")}, {rec_b, record("b1")}},
                       {{"store.meta", their_meta}, {rec_a, record("a1")}, {rec_b, record("b2")}, {rec_c, record("c")}},
                       {},
                       {{"store.meta", joined->bytes}, {rec_a, record("a2")}, {rec_b, record("b2")}, {rec_c, record("c")}}};
  TempRepo tmp;
  EnvGuard tmpdir("TMPDIR", tmp.root.c_str());
  for (const bool old_git : {false, true}) {
    std::unique_ptr<OldMergeTreeGit> shim;
    if (old_git) shim = std::make_unique<OldMergeTreeGit>();
    GitRepo repo(no_commit);
    const Tips tips = make_tips(repo, c);
    auto got = st::compute_store_tree_merge(repo.root, tips.ours, tips.theirs);
    ASSERT_TRUE(got.ok()) << got.message();
    put_store(repo, c.merged);
    // Taken as a whole, store.meta was changed differently on both sides and would be a conflict.
    // A clean result shows that the join ran before conflicts were reported.
    EXPECT_EQ(describe(*got), describe({st::StoreTreeMerge::Clean{snapshot(repo.root)}})) << old_git;
  }
  EXPECT_EQ(leftover_indexes(tmp.root), std::vector<std::string>());
}

TEST(StoreMerge, UnrelatedHistoriesAndUnknownTipsFail) {
  TempRepo tmp;
  EnvGuard tmpdir("TMPDIR", tmp.root.c_str());
  GitRepo repo(no_commit);
  // Neither commit has a parent, so the two histories share nothing.
  const std::string one = store_commit(repo, {{rec_a, record("1")}}, {});
  const std::string other = store_commit(repo, {{rec_a, record("2")}}, {}, 1'700'000'001);
  const std::string missing = "0123456789abcdef0123456789abcdef01234567";

  // Said as what it is and how to join them, never as git's own refusal.
  EXPECT_EQ(st::compute_store_tree_merge(repo.root, one, other).message(),
            "Refusing to merge the store: " + st::started_apart_text() + ".");
  // This id is well formed but names no object. The tip is refused by git itself, so only the part
  // before git's own text is compared.
  auto unknown = st::compute_store_tree_merge(repo.root, one, missing);
  ASSERT_FALSE(unknown.ok());
  EXPECT_TRUE(unknown.message().starts_with("git merge-tree for store sync failed: ")) << unknown.message();
  EXPECT_EQ(st::merge_store_tree_resolving(repo.root, one, other, st::StoreConflictSide::KeepMine).message(),
            "store refs have no common ancestor; cannot resolve");
  {
    // Without --write-tree the merge has to find the common ancestor itself, hence a different
    // message for the same two tips.
    OldMergeTreeGit shim;
    EXPECT_EQ(st::compute_store_tree_merge(repo.root, one, other).message(),
              "store refs have no common ancestor; cannot 3-way merge");
  }
  EXPECT_EQ(leftover_indexes(tmp.root), std::vector<std::string>());
}

TEST(StoreMerge, ResolutionKeepsTheChosenSideOfEachConflict) {
  const Files ab = {{rec_a, record("a1")}, {rec_b, record("b1")}};
  // ISS-1 conflicts, while ISS-2 was changed only here. It must end as b2 whichever side is
  // chosen: a choice settles conflicts and does not replace the rest of the tree.
  const MergeCase edited_both = {"", ab, {{rec_a, record("mine")}, {rec_b, record("b2")}},
                                 {{rec_a, record("theirs")}, {rec_b, record("b1")}}, {}, {}};
  // The side kept here has no file at all, so keeping mine means the path is missing from the
  // result, and taking the remote brings it back.
  const MergeCase deleted_here = {"", ab, {{rec_b, record("b1")}}, {{rec_a, record("theirs")}, {rec_b, record("b1")}}, {}, {}};
  const MergeCase clean = {"", ab, {{rec_a, record("a2")}, {rec_b, record("b1")}},
                           {{rec_a, record("a1")}, {rec_b, record("b2")}}, {}, {}};
  using S = st::StoreConflictSide;
  // The times are offsets in seconds from the time of the base commit. For Newest the later tip
  // wins and a tie keeps mine: 100 against 101 takes the remote, 100 against 100 does not.
  struct Case {
    const char* name;
    MergeCase tips;
    S side;
    std::int64_t ours_time, theirs_time;
    std::string kept;  // "" when nothing conflicts
    Files tree;
  } cases[] = {
      {"keep-mine", edited_both, S::KeepMine, 100, 200, "mine", {{rec_a, record("mine")}, {rec_b, record("b2")}}},
      {"take-remote", edited_both, S::TakeRemote, 200, 100, "remote", {{rec_a, record("theirs")}, {rec_b, record("b2")}}},
      {"newest: remote one second later", edited_both, S::Newest, 100, 101, "remote",
       {{rec_a, record("theirs")}, {rec_b, record("b2")}}},
      {"newest: equal times keep mine", edited_both, S::Newest, 100, 100, "mine",
       {{rec_a, record("mine")}, {rec_b, record("b2")}}},
      {"newest: mine later", edited_both, S::Newest, 101, 100, "mine", {{rec_a, record("mine")}, {rec_b, record("b2")}}},
      {"deleted here, keep-mine stays deleted", deleted_here, S::KeepMine, 100, 100, "mine", {{rec_b, record("b1")}}},
      {"deleted here, take-remote brings it back", deleted_here, S::TakeRemote, 100, 100, "remote",
       {{rec_a, record("theirs")}, {rec_b, record("b1")}}},
      {"nothing conflicts", clean, S::TakeRemote, 100, 100, "", {{rec_a, record("a2")}, {rec_b, record("b2")}}},
  };
  TempRepo tmp;
  EnvGuard tmpdir("TMPDIR", tmp.root.c_str());
  for (const auto& c : cases) {
    GitRepo repo(no_commit);
    const Tips tips = make_tips(repo, c.tips, 1'700'000'000 + c.ours_time, 1'700'000'000 + c.theirs_time);
    auto got = st::merge_store_tree_resolving(repo.root, tips.ours, tips.theirs, c.side);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.message();
    put_store(repo, c.tree);
    EXPECT_EQ(got->tree, snapshot(repo.root)) << c.name;
    std::vector<st::ResolvedConflict> want;
    // Only paths that conflicted are reported, each with the side actually kept. Newest is thus
    // reported as "mine" or "remote", and a clean merge gives an empty list although a side was
    // asked for.
    if (!c.kept.empty()) want.push_back({".olvet/" + rec_a, c.kept});
    EXPECT_EQ(got->resolved, want) << c.name;
  }
  EXPECT_EQ(leftover_indexes(tmp.root), std::vector<std::string>());
}

TEST(StoreMerge, ResolvedPathsAreRegularFilesWhateverTheirModeWas) {
  GitRepo repo(no_commit);
  const std::string base = store_commit(repo, {{"run.sh", "1"}}, {});
  put_store(repo, {{"run.sh", "mine"}});
  ::chmod((repo.root / ".olvet/run.sh").c_str(), 0755);
  // Committed by hand, because store_commit would write the file anew and lose the executable bit
  // set above.
  const std::string ours = git(repo.root, {"commit-tree", snapshot(repo.root), "-p", base, "-m", "ours"});
  const std::string theirs = store_commit(repo, {{"run.sh", "theirs"}}, {base});
  auto got = st::merge_store_tree_resolving(repo.root, ours, theirs, st::StoreConflictSide::KeepMine);
  ASSERT_TRUE(got.ok()) << got.message();
  // The kept content comes from the executable file, yet the entry is 100644: resolving takes over
  // the bytes of a side, not its mode.
  EXPECT_EQ(listing(repo.root, got->tree), std::set<std::string>{"100644 .olvet/run.sh"});
  EXPECT_EQ(git(repo.root, {"cat-file", "-p", got->tree + ":.olvet/run.sh"}), "mine");
}

// These words name the choice and differ from the "mine" and "remote" that a resolved conflict
// reports, so the two sets cannot be swapped.
TEST(StoreMerge, SideWords) {
  EXPECT_EQ(st::store_conflict_side_word(st::StoreConflictSide::KeepMine), "keep-mine");
  EXPECT_EQ(st::store_conflict_side_word(st::StoreConflictSide::TakeRemote), "take-remote");
  EXPECT_EQ(st::store_conflict_side_word(st::StoreConflictSide::Newest), "newest");
}
