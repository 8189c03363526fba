/*
 * Checks the in-process git layer against the `git` program by doing the same work both ways on
 * throwaway repositories. The usual path is that `git` prepares objects and refs, `open` takes a
 * handle, a `gl` call reads or writes, and the result is compared with what `git` prints for that
 * repository. Object ids make this comparison strict, because an id is a hash of the whole object,
 * so equal ids mean equal content. Identity, commits, trees and ref moves follow this pattern,
 * while failures are checked through the action text that the caller passes in. Tests that depend
 * on an identity set the environment before the call, because both sides read it from there.
 */
#include "src/model/git_remote/git_library.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace gl = olvet::model::git_remote::git_library;
using git_test::git;
using git_test::git_outcome;
using git_test::GitRepo;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

// The ref that the read, move, lock and race tests work on. It lies outside refs/heads, so no
// branch command lists or checks it out.
constexpr std::string_view store_ref = "refs/olvet/store";

// Records a failed open with its message and hands back a default Repository. It uses EXPECT
// because gtest's fatal ASSERT macros work only in functions that return void.
gl::Repository open(const fs::path& root) {
  auto repo = gl::open_repository(root);
  EXPECT_TRUE(repo.ok()) << repo.message();
  return repo.ok() ? std::move(repo).value() : gl::Repository();
}

// Turns hex that a test already holds into an id. Text that does not parse is recorded as a
// failure and gives a default id, so the caller goes on with a value that matches no intended
// object.
gl::ObjectId id_of(const std::string& hex) {
  const auto id = gl::parse_object_id(hex);
  EXPECT_TRUE(id.has_value()) << hex;
  return id.value_or(gl::ObjectId{});
}

// Every identity variable of git cleared for the test, so that rows set only theirs.
struct CleanIdentityEnv {
  // Holds the guards for as long as the test's scope lasts. They sit behind unique_ptr, so growth
  // of the vector moves pointers and leaves the guards where they are.
  std::vector<std::unique_ptr<EnvGuard>> guards;
  CleanIdentityEnv() {
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_AUTHOR_DATE", "GIT_COMMITTER_NAME",
                             "GIT_COMMITTER_EMAIL", "GIT_COMMITTER_DATE", "EMAIL"}) {
      // EMAIL belongs in the list because git falls back to it when no more specific address is
      // set.
      guards.push_back(std::make_unique<EnvGuard>(name, nullptr));
    }
  }
  // Adds a further guard for a name the constructor already cleared, so it must run before the
  // identity is resolved or a git child is started.
  void set(const std::string& name, const std::string& value) {
    guards.push_back(std::make_unique<EnvGuard>(name, value.c_str()));
  }
};

// Writes a signature in the form `git var` prints: name, address in angle brackets, seconds, then
// the zone as sign, hours and minutes. An offset of 90 gives "+0130" and one of -480 gives
// "-0800".
std::string ident_text(const gl::Signature& s) {
  // The sign is taken off before dividing, because `/` and `%` on a negative number would put a
  // second minus into the digits. Zero keeps the plus sign, so a UTC time ends in "+0000".
  const int minutes = s.offset_minutes < 0 ? -s.offset_minutes : s.offset_minutes;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", s.offset_minutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return s.name + " <" + s.email + "> " + std::to_string(s.unix_seconds) + " " + zone;
}

}  // namespace

// The rows for 39 and 41 digits fence the length on both sides, and the row starting with "z" has
// the right length, so only its bad digit can make it fail.
TEST(GitLibrary, ObjectIdsParseFromFortyHexDigitsOnly) {
  const std::string hex = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
  struct Row {
    std::string text;
    bool parses;
  } rows[] = {
      {hex, true},
      {"4B825DC642CB6EB9A060E54BF8D69288FBEE4904", true},
      {hex.substr(1), false},
      {hex + "0", false},
      {"zb825dc642cb6eb9a060e54bf8d69288fbee4904", false},
      {"", false},
  };
  for (const auto& row : rows) {
    const auto id = gl::parse_object_id(row.text);
    EXPECT_EQ(id.has_value(), row.parses) << row.text;
    if (id) {
      // The upper-case row reaches this line too, so it also shows that hex() gives lower case
      // whatever case was parsed.
      EXPECT_EQ(id->hex(), hex);
    }
  }
}

// Each row sets the environment and the repository's configuration, then compares
// both roles with what `git var` resolves in the same setting; rows with a date also
// compare the time.
TEST(GitLibrary, CommitIdentityResolvesLikeGit) {
  struct Row {
    std::string label;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<std::string, std::string>> config;
    // True when the row fixes both dates. Only then can the whole identity line be compared;
    // otherwise the clock supplies the time.
    bool dated;
  } rows[] = {
      {"configuration", {}, {}, false},
      {"author variables first",
       {{"GIT_AUTHOR_NAME", "Env Author"}, {"GIT_AUTHOR_EMAIL", "author@env.example"}},
       {},
       false},
      {"committer variables first",
       {{"GIT_COMMITTER_NAME", "Env Committer"}, {"GIT_COMMITTER_EMAIL", "committer@env.example"}},
       {},
       false},
      {"role keys before user keys",
       {},
       {{"author.name", "Role Author"}, {"committer.email", "role-committer@example.com"}},
       false},
      {"git's own date form",
       {{"GIT_AUTHOR_DATE", "@1700000000 +0130"}, {"GIT_COMMITTER_DATE", "1700000123 -0800"}},
       {},
       true},
      {"RFC 3339 dates",
       {{"GIT_AUTHOR_DATE", "2024-05-01T10:00:00+02:00"}, {"GIT_COMMITTER_DATE", "2024-05-01T08:00:05Z"}},
       {},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    GitRepo repo;
    // Configuration and variables are both in place before the handle is opened, so the library
    // and the git child below resolve the identity from the same state.
    for (const auto& [key, value] : row.config) git(repo.root, {"config", key, value});
    CleanIdentityEnv env;
    for (const auto& [name, value] : row.env) env.set(name, value);
    auto handle = open(repo.root);
    for (const auto role : {gl::IdentityRole::Author, gl::IdentityRole::Committer}) {
      const bool author = role == gl::IdentityRole::Author;
      auto ours = gl::commit_identity(*handle, role);
      ASSERT_TRUE(ours.ok()) << ours.message();
      std::string theirs = git(repo.root, {"var", author ? "GIT_AUTHOR_IDENT" : "GIT_COMMITTER_IDENT"});
      if (row.dated) {
        EXPECT_EQ(ident_text(*ours), theirs);
      } else {
        // Undated: the same person, now.
        EXPECT_EQ(theirs.substr(0, theirs.find('>') + 1), ours->name + " <" + ours->email + ">");
        const std::int64_t now = std::time(nullptr);
        // Starting the git child takes time and the second may turn over between the calls, so a
        // few seconds of difference are allowed.
        EXPECT_LE(std::abs(ours->unix_seconds - now), 5);
      }
    }
  }
}

// Only the committer's date is bad, so the author must still resolve: a role is judged by its own
// variable. The error repeats the variable and its raw text, which tells the user what to correct.
TEST(GitLibrary, CommitIdentityRefusesAnUnreadableDate) {
  GitRepo repo;
  CleanIdentityEnv env;
  env.set("GIT_COMMITTER_DATE", "next tuesday-ish");
  auto handle = open(repo.root);
  EXPECT_TRUE(gl::commit_identity(*handle, gl::IdentityRole::Author).ok());
  auto committer = gl::commit_identity(*handle, gl::IdentityRole::Committer);
  ASSERT_FALSE(committer.ok());
  EXPECT_EQ(committer.message(), "invalid date format in GIT_COMMITTER_DATE: next tuesday-ish");
}

// The machine's own configuration may name someone, so this runs in a fresh process
// whose home holds no git configuration: libgit2 reads the home folder once.
TEST(GitLibraryDeathTest, WithoutAnyIdentityTheCommitFailsSayingWhatToSet) {
  // In this style gtest starts the test program again and runs this test from its beginning in the
  // child. The setup below therefore runs there too, and it goes through git children only. A
  // library call placed before `attempt` would let libgit2 read the real home folder before HOME
  // is changed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempRepo home;
  TempRepo dir;
  git(dir.root, {"init", "-q", "-b", "main"});
  // The commit needs a tree that exists in the repository. Without it the write could fail over
  // the missing object, and the identity error would not be what is tested.
  const std::string tree_hex = git(dir.root, {"hash-object", "-t", "tree", "-w", "--stdin"});
  // Runs only in the child process, so it may change the environment without guards.
  auto attempt = [&](bool author_from_env) {
    ::setenv("HOME", home.root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.root.c_str(), 1);
    for (const char* n : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"}) {
      ::unsetenv(n);
    }
    if (author_from_env) {
      ::setenv("GIT_AUTHOR_NAME", "Env Author", 1);
      ::setenv("GIT_AUTHOR_EMAIL", "author@env.example", 1);
    }
    // The exit codes keep the endings apart: 2 when the repository does not open, 0 when the
    // commit is written after all, 3 when it is refused. Expecting 3 rules out a pass for the
    // wrong reason. _Exit leaves at once, without destructors or exit handlers.
    auto repo = gl::open_repository(dir.root);
    if (!repo.ok()) std::_Exit(2);
    auto written = gl::write_commit(**repo, *gl::parse_object_id(tree_hex), {}, "store", "commit store mutation");
    if (written.ok()) std::_Exit(0);
    std::fprintf(stderr, "%s\n", written.message().c_str());
    std::_Exit(3);
  };
  // EXPECT_EXIT matches this text as a regular expression against the child's stderr, which is why
  // the refusal is printed there. With neither role known, the author is the one reported.
  EXPECT_EXIT(attempt(false), testing::ExitedWithCode(3),
              "Failed to commit store mutation through libgit2: Author identity unknown: set it with `git config "
              "user.name");
  // With the author supplied by variables the failure moves on to the committer, so the author's
  // values do not stand in for the missing committer.
  EXPECT_EXIT(attempt(true), testing::ExitedWithCode(3),
              "Failed to commit store mutation through libgit2: Committer identity unknown: .*GIT_COMMITTER_NAME");
}

// Commits written in-process are byte for byte the ones `git commit-tree` writes with
// the same identity, time and message: the ids agree.
TEST(GitLibrary, CommitsMatchGitCommitTree) {
  GitRepo repo;
  CleanIdentityEnv env;
  // Both times are part of the commit object. Left to the clock, the two commits could fall in
  // different seconds and their ids would differ.
  env.set("GIT_AUTHOR_DATE", "@1700000000 +0100");
  env.set("GIT_COMMITTER_DATE", "@1700000060 +0100");
  const std::string tree = git(repo.root, {"rev-parse", "HEAD^{tree}"});
  const std::string first = git(repo.root, {"rev-parse", "HEAD"});
  // A commit without parents, needed only as the second parent of the merge row.
  const std::string other = git(repo.root, {"commit-tree", tree, "-m", "other"});
  struct Row {
    std::vector<std::string> parents;
    std::string message;
  } rows[] = {
      {{}, "chore(olvet): commit store mutation"},
      {{first}, "chore(olvet): commit store mutation"},
      {{first, other}, "chore(olvet): merge store ref (GIT-11)"},
      {{first}, "two lines\n\nbody\n"},
  };
  auto handle = open(repo.root);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message + " with " + std::to_string(row.parents.size()) + " parents");
    std::vector<gl::ObjectId> parents;
    std::vector<std::string> args = {"commit-tree", tree};
    for (const auto& p : row.parents) {
      parents.push_back(id_of(p));
      args.push_back("-p");
      args.push_back(p);
    }
    std::string message = row.message;
    // The last row becomes "two lines\n\nbody" for git, which ends it with a newline again. The
    // other rows have no final newline to start with, yet git's commits have one, so equal ids
    // show that write_commit adds it where it is missing and does not double it where it is
    // present.
    if (message.ends_with('\n')) message.pop_back();  // commit-tree -m adds it back
    args.push_back("-m");
    args.push_back(message);
    auto ours = gl::write_commit(*handle, id_of(tree), parents, row.message, "commit store mutation");
    ASSERT_TRUE(ours.ok()) << ours.message();
    EXPECT_EQ(ours->hex(), git(repo.root, args));
    // A commit object git reads back with the parents in order.
    std::string expected_parents;
    // %P prints the parents separated by single spaces, so the separator is left out before the
    // first one. A commit without parents gives an empty string on both sides.
    for (const auto& p : row.parents) expected_parents += (expected_parents.empty() ? "" : " ") + p;
    EXPECT_EQ(git(repo.root, {"log", "-1", "--format=%P", ours->hex()}), expected_parents);
  }
}

// The id is well formed but names no object. The tree is missing in the first call; the second
// uses a real tree, so there only the parent can be at fault. Just the prefix is compared, because
// the rest is libgit2's own wording.
TEST(GitLibrary, CommitsOfMissingObjectsFailWithTheAction) {
  GitRepo repo;
  auto handle = open(repo.root);
  const gl::ObjectId missing = id_of("1111111111111111111111111111111111111111");
  const gl::ObjectId tree = id_of(git(repo.root, {"rev-parse", "HEAD^{tree}"}));
  auto no_tree = gl::write_commit(*handle, missing, {}, "m", "commit store mutation");
  ASSERT_FALSE(no_tree.ok());
  EXPECT_TRUE(no_tree.message().starts_with("Failed to commit store mutation through libgit2: ")) << no_tree.message();
  auto no_parent = gl::write_commit(*handle, tree, {missing}, "m", "commit store mutation");
  ASSERT_FALSE(no_parent.ok());
  EXPECT_TRUE(no_parent.message().starts_with("Failed to commit store mutation through libgit2: "))
      << no_parent.message();
}

TEST(GitLibrary, RefsAndCommitTreesRead) {
  GitRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  git(repo.root, {"update-ref", std::string(store_ref), head});
  // A symbolic ref to an existing branch. It has a commit behind it, so reading it as nothing
  // shows that it was not followed.
  git(repo.root, {"symbolic-ref", "refs/olvet/alias", "refs/heads/main"});
  auto handle = open(repo.root);

  auto direct = gl::read_direct_ref(*handle, store_ref, "read refs/olvet/store");
  ASSERT_TRUE(direct.ok()) << direct.message();
  ASSERT_TRUE(direct->has_value());
  EXPECT_EQ((*direct)->hex(), head);
  // Both a symbolic ref and a missing one are successful reads without a value. Callers must check
  // has_value() as well as ok().
  for (std::string_view absent : {"refs/olvet/alias", "refs/olvet/none"}) {
    auto r = gl::read_direct_ref(*handle, absent, "read ref");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_FALSE(r->has_value()) << absent;
  }
  // Git forbids ".." in ref names, so this is an error and not an absent ref.
  auto bad = gl::read_direct_ref(*handle, "refs/olvet/bad..name", "read refs/olvet/bad..name");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.message().starts_with("Failed to read refs/olvet/bad..name through libgit2: ")) << bad.message();

  auto tree = gl::commit_tree_id(*handle, id_of(head), "read store commit");
  ASSERT_TRUE(tree.ok()) << tree.message();
  EXPECT_EQ(tree->hex(), git(repo.root, {"rev-parse", "HEAD^{tree}"}));
  const std::string tree_hex = tree->hex();
  // The object exists but is a tree, so the failure comes from its type and not from its absence.
  auto not_commit = gl::commit_tree_id(*handle, id_of(tree_hex), "read store commit");
  ASSERT_FALSE(not_commit.ok());
  EXPECT_TRUE(not_commit.message().starts_with("Failed to read store commit through libgit2: "));
}

TEST(GitLibrary, RefMovesOnlyFromTheExpectedValue) {
  // An expected value guards against overwriting someone else's move, but it does not demand that
  // the ref exist: the last row expects "a", finds no ref and still creates it. No expected value
  // is the stricter case, since any existing ref then refuses the move.
  struct Row {
    std::string label;
    std::string before;                     // "", "a" or "b": the ref's value before the move
    std::optional<std::string> expected;    // nothing: the ref must not exist
    bool packed = false;                    // the ref stands in packed-refs only
    bool moves;
  } rows[] = {
      {"created when absent", "", std::nullopt, false, true},
      {"refused when it exists already", "a", std::nullopt, false, false},
      {"moved from the expected value", "a", "a", false, true},
      {"moved from the expected value in packed-refs", "a", "a", true, true},
      {"refused after someone else moved it", "b", "a", false, false},
      {"created again after it was deleted", "", "a", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    GitRepo repo;
    const std::string a = git(repo.root, {"rev-parse", "HEAD"});
    const std::string tree = git(repo.root, {"rev-parse", "HEAD^{tree}"});
    // b and c are siblings on top of a with the same tree, and only their messages give them
    // different ids. Moving from b to c would drop b's commit, which the expected value has to
    // prevent.
    const std::string b = git(repo.root, {"commit-tree", tree, "-p", a, "-m", "b"});
    const std::string c = git(repo.root, {"commit-tree", tree, "-p", a, "-m", "c"});
    auto hex = [&](const std::string& which) { return which == "a" ? a : b; };
    if (!row.before.empty()) git(repo.root, {"update-ref", std::string(store_ref), hex(row.before)});
    // Packing moves the ref into the packed-refs file and removes its loose file, so the expected
    // value has to be found there.
    if (row.packed) git(repo.root, {"pack-refs", "--all"});
    std::optional<gl::ObjectId> expected;
    if (row.expected) expected = id_of(hex(*row.expected));

    auto handle = open(repo.root);
    auto moved = gl::move_ref(*handle, store_ref, id_of(c), expected, "store", "commit store mutation");
    EXPECT_EQ(moved.ok(), row.moves) << (moved.ok() ? "" : moved.message());
    // An absent ref makes rev-parse exit with a failure and print nothing, hence git_outcome,
    // which hands back the result for the test to inspect.
    const auto now = git_outcome(repo.root, {"rev-parse", "--verify", "--quiet", std::string(store_ref)});
    // A refused move must leave the old value. In the "someone else" row the ref stands at b, a
    // was expected, and b must still be there afterwards.
    EXPECT_EQ(git_test::trimmed(now.out), row.moves ? c : (row.before.empty() ? "" : hex(row.before)));
    if (!moved.ok()) {
      EXPECT_TRUE(moved.message().starts_with("Failed to commit store mutation through libgit2: ")) << moved.message();
    }
  }
}

TEST(GitLibrary, RefLockLeftBehindIsReportedAndKept) {
  GitRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  git(repo.root, {"update-ref", std::string(store_ref), head});
  const fs::path lock = repo.root / ".git" / "refs" / "olvet" / "store.lock";
  // Git locks a loose ref by creating this file beside it, so its mere presence makes the ref look
  // held by another writer.
  repo.write(".git/refs/olvet/store.lock", head + "\n");
  auto handle = open(repo.root);
  const std::string tree = git(repo.root, {"rev-parse", "HEAD^{tree}"});
  const std::string next = git(repo.root, {"commit-tree", tree, "-p", head, "-m", "next"});
  auto moved = gl::move_ref(*handle, store_ref, id_of(next), id_of(head), "store", "commit store mutation");
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.message().find(lock.string()), std::string::npos) << moved.message();
  // The next step, not libgit2's bare "for writing: " with an empty reason.
  EXPECT_NE(moved.message().find("remove that file; `olvet doctor --fix` then commits"), std::string::npos) << moved.message();
  // The lock may belong to a live process, so the call reports it and leaves its removal to the
  // user.
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_EQ(git(repo.root, {"rev-parse", std::string(store_ref)}), head);
}

// Writers racing from one tip: exactly one wins, whether the ref exists or not.
TEST(GitLibrary, ConcurrentRefMovesFromOneValueLetOneWin) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "from a tip" : "creating the ref");
    GitRepo repo;
    const std::string head = git(repo.root, {"rev-parse", "HEAD"});
    const std::string tree = git(repo.root, {"rev-parse", "HEAD^{tree}"});
    if (exists) git(repo.root, {"update-ref", std::string(store_ref), head});
    constexpr int writers = 8;
    std::vector<std::string> commits;
    for (int i = 0; i < writers; ++i) {
      // The messages differ, so the eight writers hold eight different commits and a second
      // success could not pass unnoticed as the same value.
      commits.push_back(git(repo.root, {"commit-tree", tree, "-p", head, "-m", "w" + std::to_string(i)}));
    }
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
      // `i` is copied because the loop changes it while the threads run. The other names are taken
      // by reference and outlive the threads, which are joined in this scope. Each thread opens
      // its own handle, so they meet only in the repository on disk.
      threads.emplace_back([&, i] {
        auto handle = gl::open_repository(repo.root);
        // Leaves without counting a win. If no thread could open the repository the count would
        // stay 0 and the test would fail.
        if (!handle.ok()) return;
        std::optional<gl::ObjectId> expected;
        // Left empty when the ref is being created, so a writer that arrives late finds the ref
        // and is refused.
        if (exists) expected = gl::parse_object_id(head);
        if (gl::move_ref(**handle, store_ref, *gl::parse_object_id(commits[i]), expected, "w", "commit").ok()) ++wins;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 1);
  }
}

// A tree changed at a few paths is the tree git itself makes of the resulting listing,
// entry for entry and in git's order (a folder sorts as if its name ended in "/").
TEST(GitLibrary, UpdatedTreesMatchTheTreeGitMakesOfTheListing) {
  GitRepo repo;
  auto handle = open(repo.root);
  const auto blob = [&](const std::string& text) {
    auto id = gl::write_blob(*handle, text, "write blob");
    EXPECT_TRUE(id.ok()) << id.message();
    return id.ok() ? *id : gl::ObjectId{};
  };
  const gl::ObjectId one = blob("one\n");
  const gl::ObjectId two = blob("two\n");
  // The start: files around the folder "a" that sort on either side of "a/".
  std::map<std::string, std::pair<std::string, gl::ObjectId>> start = {
      {"a-b", {"100644", one}}, {"a.rec", {"100644", one}}, {"a/x.rec", {"100644", one}},
      {"a/y.rec", {"100755", one}}, {"a0", {"100644", one}}, {"z/deep/k.rec", {"100644", one}},
  };
  // git's tree of a listing, each path with its mode and blob.
  const auto git_tree_of = [&](const std::map<std::string, std::pair<std::string, gl::ObjectId>>& files) {
    const fs::path index = repo.root / ".git" / "listing-index";
    // A leftover index would add the paths of the previous listing to this one.
    fs::remove(index);
    // Git works on a separate index while this lambda runs, so the repository's own index is not
    // touched.
    EnvGuard use_index("GIT_INDEX_FILE", index.c_str());
    for (const auto& [path, entry] : files) {
      // --cacheinfo enters mode, blob and path directly, so no file has to exist in the working
      // folder. --add is needed because the path is not in the index yet.
      git(repo.root, {"update-index", "--add", "--cacheinfo", entry.first + "," + entry.second.hex() + "," + path});
    }
    // With no files no update-index ran and no index was made, so the empty tree's id is taken
    // from hashing empty input as a tree.
    return files.empty() ? git(repo.root, {"hash-object", "-t", "tree", "/dev/null"}) : git(repo.root, {"write-tree"});
  };
  const gl::ObjectId base = id_of(git_tree_of(start));
  struct Row {
    std::string name;
    std::vector<gl::PathChange> changes;
    std::map<std::string, std::pair<std::string, gl::ObjectId>> expected;
  };
  // Builds a row's expected listing from a copy of `start`: entries are set first and paths erased
  // afterwards, so `start` stays the same for the other rows.
  auto with = [&](std::initializer_list<std::pair<const std::string, std::pair<std::string, gl::ObjectId>>> set,
                  std::initializer_list<std::string> gone) {
    auto files = start;
    for (const auto& [path, entry] : set) files[path] = entry;
    for (const auto& path : gone) files.erase(path);
    return files;
  };
  // The names near "a" test the sort order: "+", "-" and "." come before "/", while "0" and "1"
  // come after it. Git's order is therefore a+, a-b, a.rec, the folder a, a0, a1. Sorting by the
  // bare name "a" would put the folder first and give another id.
  const Row rows[] = {
      {"a file replaced", {{"a.rec", two, gl::EntryMode::Blob}}, with({{"a.rec", {"100644", two}}}, {})},
      {"a file in a folder replaced, made executable",
       {{"a/x.rec", two, gl::EntryMode::Executable}},
       with({{"a/x.rec", {"100755", two}}}, {})},
      {"files added on both sides of the folder",
       {{"a+", two, gl::EntryMode::Blob}, {"a1", two, gl::EntryMode::Blob}, {"a/w.rec", two, gl::EntryMode::Blob}},
       with({{"a+", {"100644", two}}, {"a1", {"100644", two}}, {"a/w.rec", {"100644", two}}}, {})},
      {"a new folder two deep", {{"n/m/q.rec", two, gl::EntryMode::Blob}}, with({{"n/m/q.rec", {"100644", two}}}, {})},
      {"a file removed", {{"a-b", std::nullopt}}, with({}, {"a-b"})},
      {"a folder's last file removed takes the folders", {{"z/deep/k.rec", std::nullopt}}, with({}, {"z/deep/k.rec"})},
      {"a path that is not there removed", {{"nothing/here.rec", std::nullopt}, {"gone.rec", std::nullopt}}, start},
      {"the same path changed twice: the last wins",
       {{"a.rec", two, gl::EntryMode::Blob}, {"a.rec", std::nullopt}},
       with({}, {"a.rec"})},
      {"every file removed",
       {{"a-b", std::nullopt}, {"a.rec", std::nullopt}, {"a/x.rec", std::nullopt}, {"a/y.rec", std::nullopt},
        {"a0", std::nullopt}, {"z/deep/k.rec", std::nullopt}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts again from `base`, so no row depends on the one before it.
    auto ours = gl::updated_tree(*handle, base, row.changes, "write store subtree");
    ASSERT_TRUE(ours.ok()) << ours.message();
    EXPECT_EQ(ours->hex(), git_tree_of(row.expected));
    // git reads the tree back whole.
    EXPECT_TRUE(git_outcome(repo.root, {"fsck", "--no-dangling", "--strict"}).success());
  }
  // From no tree at all, and from a commit standing for its tree.
  auto fresh = gl::updated_tree(*handle, std::nullopt, {{"b/c.rec", one, gl::EntryMode::Blob}}, "write store subtree");
  ASSERT_TRUE(fresh.ok()) << fresh.message();
  EXPECT_EQ(fresh->hex(), git_tree_of({{"b/c.rec", {"100644", one}}}));
  const std::string commit = git(repo.root, {"commit-tree", base.hex(), "-m", "listing"});
  auto from_commit = gl::updated_tree(*handle, id_of(commit), {{"a0", std::nullopt}}, "write store subtree");
  ASSERT_TRUE(from_commit.ok()) << from_commit.message();
  // The result equals the base listing without a0, so the commit was resolved to its tree before
  // the change was applied.
  EXPECT_EQ(from_commit->hex(), git_tree_of(with({}, {"a0"})));
}
