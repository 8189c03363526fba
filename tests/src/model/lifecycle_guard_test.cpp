/*
 * Follows a guard from the state it is given to its verdict on a shell command. The focus issue of
 * a project store is projected into a small text file under .olvet/cache, and a command is
 * searched for its first git push or commit. Evaluation then finds the project root above the
 * working directory, reads that file and returns either a block message or nothing. A hook payload
 * is a JSON wrapper around the same evaluation. Since the verdict comes from disk, the state file
 * must be written before a command is judged.
 */
#include "src/model/lifecycle_guard.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace guard = olvet::model::lifecycle_guard;
namespace types = olvet::model::project_store::types;
namespace samples = olvet::model::project_store::samples;
using olvet::model::project_store::issue_types::IssueStatus;

// A missing focus and an empty one both give NONE, while an id that matches no issue is kept and
// gives UNKNOWN. Ids compare by exact case, which is why "iss-2" is not found although ISS-2
// exists.
TEST(LifecycleGuardProjection, TheFocusIssueAndItsStatus) {
  types::ProjectStore s = types::ProjectStore::create("d", "D");
  s.issues.entries = {samples::minimal_issue(), samples::minimal_issue()};
  // Both samples start with the same id, so the second is renamed to make the lookup have to
  // choose between them.
  s.issues.entries[1].issue_id = "ISS-2";
  s.issues.entries[1].status = IssueStatus::Active;
  struct Case {
    std::optional<std::string> focus;
    std::string id, status;
  } cases[] = {{std::nullopt, "", "NONE"}, {"", "", "NONE"}, {"ISS-2", "ISS-2", "ACTIVE"},
               {"ISS-1", "ISS-1", "BACKLOG"}, {"iss-2", "iss-2", "UNKNOWN"}};
  for (const Case& c : cases) {
    s.metadata.current_focus_issue_id = c.focus;
    EXPECT_EQ(guard::projection_text(s),
              "version = 1\nfocus_id = \"" + c.id + "\"\nfocus_status = \"" + c.status + "\"\n");
  }
  base_test::TempDir tmp;
  // The argument is the .olvet directory, not the project root. Neither it nor its cache folder
  // exists yet, so the write has to create both.
  guard::write_projection(tmp.path / ".olvet", s);
  EXPECT_EQ(base::atomic_file::read_file(tmp.path / ".olvet" / "cache" / "agent-guard.state").value_or(""),
            guard::projection_text(s));
  // A file where the cache directory goes: nothing written, nothing reported.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(tmp.path / "x" / "cache", "").ok() ||
              (std::filesystem::create_directories(tmp.path / "x"),
               base::atomic_file::write_file_atomic(tmp.path / "x" / "cache", "").ok()));
  guard::write_projection(tmp.path / "x", s);
}

namespace {

// A command is split at ; & | newlines and parentheses, and the first piece that runs git push or
// commit wins. Leading assignments and plain wrappers such as sudo, env and nohup are skipped.
// "sudo -u me git push" gives nothing because a wrapper's own options are not parsed, and "1A=b"
// is no assignment because a name cannot start with a digit. Git's global options are stepped over
// with their values, and the last -C sets the directory: "-C a -C b" gives b.
TEST(LifecycleGuardCommands, FindsTheFirstPushOrCommit) {
  struct Case {
    const char* command;
    std::optional<guard::GitInvocation> expected;
  };
  using G = guard::GitInvocation;
  const Case cases[] = {
      {"git commit -m 'fix; more'", G{"commit", {}}},
      {"cd sub && git push", G{"push", {}}},
      {"git status; git push", G{"push", {}}},
      {"make | git commit -F -", G{"commit", {}}},
      {"sleep 1 & git push", G{"push", {}}},
      {"echo x\ngit push", G{"push", {}}},
      {"FOO=1 sudo git commit", G{"commit", {}}},
      {"env GIT_DIR=x nohup git push", G{"push", {}}},
      {"/usr/bin/git push", G{"push", {}}},
      {"$(git commit -m x)", G{"commit", {}}},
      {"(git push)", G{"push", {}}},
      {"git -c user.name=x commit", G{"commit", {}}},
      {"git --no-pager commit", G{"commit", {}}},
      {"git --git-dir x push", G{"push", {}}},
      {"git --git-dir=x push", G{"push", {}}},
      {"git -C a -C b push", G{"push", "b"}},
      {"git -C 'a b' commit; git -C c push", G{"commit", "a b"}},
      {"sudo -u me git push", std::nullopt},
      {"echo git push", std::nullopt},
      {"1A=b git push", std::nullopt},
      {"=b git push", std::nullopt},
      {"git.exe push", std::nullopt},
      {"git log --grep push", std::nullopt},
      {"git -C", std::nullopt},
      {"git", std::nullopt},
      {"git --no-pager", std::nullopt},
      {"git pushx", std::nullopt},
      {"'git push'", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = guard::find_git_invocation(c.command);
    // This must be an ASSERT: once both sides agree on having a value, the skip below also
    // protects the dereference of c.expected.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.command;
    if (!found) continue;
    EXPECT_EQ(found->subcommand, c.expected->subcommand) << c.command;
    EXPECT_EQ(found->directory, c.expected->directory) << c.command;
  }
  // Quoted text joins the word it touches, so x'y z' becomes one token, and an empty pair of
  // quotes leaves no token at all.
  EXPECT_EQ(guard::tokenize("x'y z' \"\""), (std::vector<std::string>{"xy z"}));
}

// A temporary tree with a project in r, nested folders for searching upward, and a sibling folder
// "other" that has no .olvet above it. tmp must stay declared before root, because root is
// initialised from its path.
struct GuardRepo {
  base_test::TempDir tmp;
  std::filesystem::path root = tmp.path / "r";
  GuardRepo() {
    std::filesystem::create_directories(root / ".olvet" / "cache");
    std::filesystem::create_directories(root / "sub" / "deep");
    std::filesystem::create_directories(tmp.path / "other");
  }
  // Replaces the state file. A failed ASSERT here leaves this method but not the calling test,
  // which would go on with the old state.
  void state(const std::string& text) const {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(root / ".olvet" / "cache" / "agent-guard.state", text).ok());
  }
};

TEST(LifecycleGuardCommands, JudgedByTheStateFile) {
  GuardRepo repo;
  const std::filesystem::path& root = repo.root;
  const std::string active = "version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"ACTIVE\"\n";
  repo.state(active);
  // The command runs two levels below the root, so a block proves that the search walks upward to
  // find .olvet.
  const auto blocked = guard::evaluate_bash_command("git push", root / "sub" / "deep");
  ASSERT_TRUE(blocked);
  EXPECT_EQ(*blocked, guard::block_message("push", "ISS-7"));
  EXPECT_NE(blocked->find("raw `git push` while Olvet issue ISS-7 is ACTIVE"), std::string::npos);
  EXPECT_NE(blocked->find("olvet_start ISS-7 \xE2\x86\x92 work in its worktree \xE2\x86\x92 olvet_done ISS-7."),
            std::string::npos);

  // A relative -C is resolved against the working directory, and the result must lie inside the
  // root found from that directory. Pointing -C into a project from outside it does not block,
  // since the root is searched from the working directory and not from the -C target.
  EXPECT_TRUE(guard::evaluate_bash_command("git -C sub commit", root));
  EXPECT_TRUE(guard::evaluate_bash_command("git -C " + root.string() + "/sub push", root / "sub"));
  EXPECT_FALSE(guard::evaluate_bash_command("git -C " + root.string() + " push", repo.tmp.path)) << "no root above cwd";
  EXPECT_FALSE(guard::evaluate_bash_command("git -C ../other push", root)) << "outside the root";
  EXPECT_FALSE(guard::evaluate_bash_command("git -C missing push", root)) << "unresolvable";
  EXPECT_FALSE(guard::evaluate_bash_command("git push", repo.tmp.path / "other")) << "no .olvet above";
  EXPECT_FALSE(guard::evaluate_bash_command("git status", root));
  EXPECT_FALSE(guard::evaluate_bash_command("ls", root));

  // Blocking needs version 1, a non-empty focus id and the exact status ACTIVE. The reader is
  // lenient about form: key order, spaces, CRLF and repeated quotes do not matter, unknown keys
  // and lines without an equals sign are ignored, and the last of a repeated key wins, so BACKLOG
  // followed by ACTIVE blocks. A byte that is not valid UTF-8 makes the state count as absent.
  struct Case {
    const char* state;
    bool blocks;
  } cases[] = {
      {"version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"ACTIVE\"\n", true},
      {"version=1\r\n  focus_id =  ISS-7 \r\nfocus_status = \"\"ACTIVE\"\"\r\n", true},
      {"focus_status = \"ACTIVE\"\nfocus_id = \"ISS-7\"\nversion = \"1\"\nother = 3\nno equals\n", true},
      {"version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"BACKLOG\"\nfocus_status = \"ACTIVE\"", true},
      {"version = 2\nfocus_id = \"ISS-7\"\nfocus_status = \"ACTIVE\"\n", false},
      {"version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"BACKLOG\"\n", false},
      {"version = 1\nfocus_id = \"\"\nfocus_status = \"ACTIVE\"\n", false},
      {"version = 1\nfocus_status = \"ACTIVE\"\n", false},
      {"version = 1\nfocus_id = \"ISS-7\"\n", false},
      {"version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"active\"\n", false},
      {"version = 1\nfocus_id = \"ISS-7\xFF\"\nfocus_status = \"ACTIVE\"\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    repo.state(c.state);
    EXPECT_EQ(guard::evaluate_bash_command("git commit", root).has_value(), c.blocks) << c.state;
  }

  // The loop ends on an empty state, which allows everything, so the active one is restored first.
  // Otherwise the worktree check below would pass whether or not the worktree mattered.
  repo.state(active);
  std::filesystem::create_directories(root / ".olvet" / "worktrees" / "ISS-7");
  EXPECT_FALSE(guard::evaluate_bash_command("git push", root)) << "the issue has its worktree";
  // The worktree has to go before the next checks, or it would allow the push by itself and hide
  // how a missing state file is treated.
  std::filesystem::remove_all(root / ".olvet" / "worktrees");
  std::filesystem::remove(root / ".olvet" / "cache" / "agent-guard.state");
  EXPECT_FALSE(guard::evaluate_bash_command("git push", root)) << "no state file";
  std::filesystem::create_directories(root / ".olvet" / "cache" / "agent-guard.state");
  EXPECT_FALSE(guard::evaluate_bash_command("git push", root)) << "a directory in its place";
}

// The working directory counts toward the limit. From 31 levels below the root, the root is the
// 32nd directory looked at and is found; one level deeper it would be the 33rd, so the search ends
// without it and the push is allowed.
TEST(LifecycleGuardCommands, TheRootSearchStopsAfterThirtyTwoDirectories) {
  GuardRepo repo;
  repo.state("version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"ACTIVE\"\n");
  std::filesystem::path dir = repo.root;
  for (int i = 0; i < 31; ++i) dir /= "d";
  std::filesystem::create_directories(dir / "d");
  EXPECT_TRUE(guard::evaluate_bash_command("git push", dir)) << "31 ancestors";
  EXPECT_FALSE(guard::evaluate_bash_command("git push", dir / "d")) << "32 ancestors";
}

TEST(LifecycleGuardPayloads, TheCommandAndItsDirectory) {
  GuardRepo repo;
  repo.state("version = 1\nfocus_id = \"ISS-7\"\nfocus_status = \"ACTIVE\"\n");
  const std::string cwd = "\"" + repo.root.string() + "\"";
  EXPECT_TRUE(guard::evaluate_hook_payload(R"({"tool_name":"Bash","tool_input":{"command":"git push"},"cwd":)" +
                                           cwd + "}"));
  // The first three payloads each change one part of the blocking one: another tool, a harmless
  // command, no command. The last two are not complete JSON and are allowed rather than reported
  // as errors.
  for (const std::string& allowed :
       {std::string(R"({"tool_name":"Write","tool_input":{"command":"git push"},"cwd":)") + cwd + "}",
        std::string(R"({"tool_name":"Bash","tool_input":{"command":"git status"},"cwd":)") + cwd + "}",
        std::string(R"({"tool_name":"Bash","tool_input":{},"cwd":)") + cwd + "}", std::string("{"), std::string("")}) {
    EXPECT_FALSE(guard::evaluate_hook_payload(allowed)) << allowed;
  }
}

}  // namespace
