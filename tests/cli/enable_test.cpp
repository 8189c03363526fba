// `olvet enable` end to end: the modes chosen by the flags, the exact report lines and
// notes on their streams, and the exit codes.
#include <filesystem>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Lays out a private PATH and knows the two user-wide host files, so that the tests can compare
// whole reports with real paths in them. The binary, the home folder and the data folders used
// here all belong to the test.
class CliEnableTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    bin = tmp / "bin";
    shims = tmp / "xdg-data" / "olvet" / "shims";
    fs::create_directories(bin);
    // The command looks itself up as `olvet` on PATH, so the built binary is linked under that
    // name.
    fs::create_symlink(olvet_binary(), bin / "olvet");
    // The test's own folder comes first, so a `gh` written there is found before an installed one.
    // The system folders stay for the shell and git.
    env.emplace_back("PATH", bin.string() + ":/usr/bin:/bin");
    // A value inherited from the caller's environment could move the Codex file away from the path
    // expected below.
    env.emplace_back("CODEX_HOME", kUnset);
    codex = home / ".codex" / "config.toml";
    claude = home / ".claude.json";
  }
  // A `gh` that logs its calls and is already logged in.
  void fake_gh() {
    // Each call appends its arguments to gh.log, so the file's absence proves that gh was not
    // called. The second word decides the answer: `gh auth status` and `gh auth setup-git` give 0,
    // anything else gives 64.
    write(bin / "gh",
          "#!/bin/sh\necho \"$*\" >> \"" + (tmp / "gh.log").string() +
              "\"\ncase \"$2\" in status|setup-git) exit 0 ;; esac\nexit 64\n");
    // Without the execute bit the script could not be started as a command.
    std::filesystem::permissions(bin / "gh", std::filesystem::perms::owner_all);
  }
  // A repository of its own, with a first commit and no remote.
  fs::path plain_repo(const std::string& name) {
    // The result is canonical because reports print resolved paths. If the temporary folder were
    // reached through a symbolic link, the expected texts would otherwise differ.
    const fs::path r = tmp / name;
    fs::create_directories(r);
    git(r, {"init", "-q", "-b", "main"});
    // The empty commit gives the branch a HEAD without putting files in the tree.
    git(r, {"commit", "-q", "--allow-empty", "-m", "first"});
    return fs::canonical(r);
  }
  // Builds the two report lines for the user-wide files, Codex first and Claude second, as the
  // reports order them. With the suffix " [user scope]" and the word created, a line reads as the
  // path, then ` [user scope]: created`.
  std::string user_lines(const std::string& codex_word, const std::string& claude_word,
                         const std::string& suffix = "") {
    return "  " + codex.string() + suffix + ": " + codex_word + "\n  " + claude.string() + suffix + ": " + claude_word +
           "\n";
  }
  fs::path codex;
  fs::path claude;
  fs::path bin;
  fs::path shims;
};

// Printed after enabling, also when nothing changed, but not after removal.
const std::string kGuardNote =
    "\nEvery agent host (Claude Code, Codex, Grok, OpenCode, a terminal) that resolves rg through the login PATH is "
    "now guarded. Already-open shells need a new login shell (`exec $SHELL -l`) or a new terminal to pick it up.\n";

TEST_F(CliEnableTest, ShellGuardEnableAgainAndRemove) {
  write(home / ".bashrc", "alias ll='ls -l'\n");
  // The shim needs a real rg. This looks in the same two system folders that the test's PATH
  // holds, so test and command agree on whether there is one.
  const bool have_rg = fs::exists("/usr/bin/rg") || fs::exists("/bin/rg");
  const std::string shim_line = have_rg ? "  " + (shims / "rg").string() + ": created\n"
                                        : "  " + (shims / "rg").string() + ": skipped (*";
  RunResult first = olvet({"enable", "--shell-guard"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  if (have_rg) {
    EXPECT_EQ(first.out, "Enabled the universal shell-guard (ripgrep PATH shim):\n" + shim_line + "  " +
                             (home / ".bashrc").string() + ": updated\n" + kGuardNote);
    // The shim names the resolved binary, not the link in the test's bin folder.
    EXPECT_NE(read(shims / "rg").find(fs::canonical(olvet_binary()).string()), std::string::npos);
  }
  EXPECT_NE(read(home / ".bashrc").find("# >>> olvet shell-guard >>>\n"), std::string::npos);

  // `--user` and `--git-auth` change nothing beside `--shell-guard`.
  RunResult again = olvet({"enable", "--shell-guard", "--user", "--git-auth"});
  ASSERT_EQ(again.status, 0) << again.err;
  if (have_rg) {
    // A repeated run still reports each file and prints the note, with `unchanged` showing that it
    // found its earlier work in place.
    EXPECT_EQ(again.out, "Enabled the universal shell-guard (ripgrep PATH shim):\n  " + (shims / "rg").string() +
                             ": unchanged\n  " + (home / ".bashrc").string() + ": unchanged\n" + kGuardNote);
  }

  RunResult removed = olvet({"enable", "--shell-guard", "--remove"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  // The closing * stands for a variable rest, so the word given for the shim is left open here.
  // Its removal is checked on disk below.
  expect_text(removed.out, "Removed the universal shell-guard (ripgrep PATH shim):\n  " + (shims / "rg").string() +
                               ": *");
  EXPECT_EQ(removed.out.find("Every agent host"), std::string::npos) << "no note on removal";
  // The file must be back to its first content exactly, with the marked block gone and the user's
  // alias kept.
  EXPECT_EQ(read(home / ".bashrc"), "alias ll='ls -l'\n");
  EXPECT_FALSE(fs::exists(shims / "rg"));
}

// Each mode has its own restart note. Most reports below end with one of them, so the notes serve
// as the marker for a report that ran to its end.
const std::string kUserRestart =
    "\nRestart your agent host so it picks up the user-wide Olvet + MORVEX MCP servers.\n";
const std::string kRepoRestart =
    "\nRestart your agent host (or reload the repo) so it picks up the Olvet + MORVEX MCP servers.\n";
// Belongs to a first run in which neither user file existed, so there was nothing to copy.
const std::string kNothingSaved = "\nNo existing config needed saving (none of these files were there yet).\n";

TEST_F(CliEnableTest, UserModeEnableAgainAndRemove) {
  RunResult first = olvet({"enable", "--user"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, "Enabled Olvet user-scope host adapters:\n" + user_lines("created", "created") + kNothingSaved +
                           kUserRestart);
  // The Codex entry must carry the token from this file. The file may end in a newline, which is
  // cut before comparing: for "abc\n" the last other character is at 2, so the first 3 characters
  // are kept.
  const std::string token = read(tmp / "xdg-config" / "olvet" / "serve-token");
  EXPECT_NE(read(codex).find("Bearer " + token.substr(0, token.find_last_not_of("\n") + 1)), std::string::npos);

  // The second run saves both files first and lists where.
  RunResult again = olvet({"enable", "--user"});
  ASSERT_EQ(again.status, 0) << again.err;
  // The expected text stops at the backups folder because the rest of the path is not fixed here.
  // Files are saved even when both turn out unchanged.
  const std::string head = "Enabled Olvet user-scope host adapters:\n" + user_lines("unchanged", "unchanged") +
                           "\nYour previous config was saved first, in case you want it back:\n  " + codex.string() +
                           "\n    -> " + (home / ".olvet" / "backups").string() + "/";
  expect_text(again.out, head + "*");
  EXPECT_NE(again.out.find("  " + claude.string() + "\n    -> "), std::string::npos) << again.out;
  EXPECT_TRUE(again.out.ends_with(
      "  Nothing here is ever restored automatically; copy a file back by hand.\n" + kUserRestart))
      << again.out;

  // Removal: the same lists, no restart note.
  RunResult removed = olvet({"enable", "--user", "--remove"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  // `updated` and not deleted: removal takes Olvet's entry out and leaves the host files
  // themselves. They are saved first here too.
  expect_text(removed.out, "Removed Olvet user-scope host adapters:\n" + user_lines("updated", "updated") +
                               "\nYour previous config was saved first*");
  EXPECT_EQ(removed.out.find("Restart"), std::string::npos);
  // The hub's address is the sign of the entry, so its absence shows that the registration is gone
  // from the file.
  EXPECT_EQ(read(codex).find("127.0.0.1"), std::string::npos) << read(codex);
}

TEST_F(CliEnableTest, UserModeWithGitAuthRunsTheGithubSetUpAfterwards) {
  fake_gh();
  const fs::path r = plain_repo("gh-repo");
  git(r, {"remote", "add", "origin", "git@github.com:acme/tracker.git"});
  RunResult enabled = olvet({"enable", "--user", "--git-auth"}, "", r);
  ASSERT_EQ(enabled.status, 0) << enabled.err;
  const std::string auth = "\nConfigured GitHub HTTPS publish auth in " + r.string() +
                           ":\n  origin: https://github.com/acme/tracker.git\n  GitHub login: already authenticated\n"
                           "  git credential helper: configured by gh auth setup-git\n";
  // The GitHub part comes after the complete user report, restart note included.
  EXPECT_TRUE(enabled.out.ends_with(kUserRestart + auth)) << enabled.out;
  // The grammar refuses `--remove` with `--git-auth`, so the handler's removal-then-set-up
  // order cannot be reached from the command line.
  RunResult both = olvet({"enable", "--user", "--remove", "--git-auth"}, "", r);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err.rfind("error: the argument '--remove' cannot be used with '--git-auth'\n", 0), 0u) << both.err;
  // A failing set-up gives 1 after the report.
  RunResult failing = olvet({"enable", "--user", "--git-auth"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_TRUE(failing.out.ends_with(kUserRestart)) << failing.out;
  EXPECT_EQ(failing.err, "Error: origin is not a GitHub remote Olvet can convert to HTTPS: " + origin.string() + "\n");
}

TEST_F(CliEnableTest, RepositoryModeAndItsStoreOutcomes) {
  // A repository without a remote: the store is created.
  const fs::path r = plain_repo("solo");
  fs::create_directories(r / "sub");
  // Started from a subfolder, yet the report must name the root of the repository and write its
  // files there.
  RunResult first = olvet({"enable"}, "", r / "sub");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  // The order is part of the check: the user files, then the repository's files, then the Claude
  // file once more for its entry on this repository. That last line says `updated` in a first run
  // because the user step has just created the file. The store line and the restart note close the
  // report.
  EXPECT_EQ(first.out, "Enabled Olvet host adapters in " + r.string() + ":\n" +
                           user_lines("created", "created", " [user scope]") +
                           "  .mcp.json: created\n  .codex/config.toml: created\n  .codex/.gitignore: created\n"
                           "  .claude/settings.local.json: created\n  .claude/.gitignore: created\n"
                           "  CLAUDE.md: created\n  AGENTS.md: created\n  " +
                           claude.string() + " [" + r.string() + "]: updated\n\nOlvet store: initialized " +
                           (r / ".olvet").string() + " (sharded).\n" + kRepoRestart);
  EXPECT_TRUE(fs::is_directory(r / ".olvet"));
  // The repository's entry carries its root in the address, which ties it to this repository.
  EXPECT_NE(read(r / ".codex" / "config.toml").find("?root=" + r.string()), std::string::npos);
  // The enabled repository is one of the user's projects, in the project library.
  EXPECT_NE(read(tmp / "data" / "projects.toml").find("path = \"" + r.string() + "\""), std::string::npos)
      << read(tmp / "data" / "projects.toml");

  // Again: everything unchanged, the store ready.
  RunResult again = olvet({"enable"}, "", r);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("  CLAUDE.md: unchanged\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("  " + claude.string() + " [" + r.string() + "]: unchanged\n"), std::string::npos);
  // A store that is already there is only reported as ready and is not initialized again.
  EXPECT_TRUE(again.out.ends_with("\nOlvet store: ready.\n" + kRepoRestart)) << again.out;

  // Removal takes the instruction blocks only.
  fake_gh();
  // Puts the user's own text before the managed block in one of the two files. After removal
  // AGENTS.md keeps that text, while CLAUDE.md, which held nothing but the block, disappears,
  // although both are reported as updated.
  write(r / "AGENTS.md", "# Ours\n\n" + read(r / "AGENTS.md"));
  RunResult removed = olvet({"enable", "--remove"}, "", r);
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed Olvet managed instruction blocks in " + r.string() +
                             ":\n  CLAUDE.md: updated\n  AGENTS.md: updated\n\nUser prose in CLAUDE.md / AGENTS.md was "
                             "left intact. MCP adapter files were not touched.\n");
  EXPECT_FALSE(fs::exists(r / "CLAUDE.md"));
  EXPECT_EQ(read(r / "AGENTS.md"), "# Ours\n\n");
  EXPECT_TRUE(fs::exists(r / ".codex" / "config.toml"));
  // The fake gh was in place for the whole removal, so a missing log means that it was not called.
  EXPECT_FALSE(fs::exists(tmp / "gh.log"));

  // A store that cannot be created: the report, the failure on standard error, 1.
  const fs::path blocked = plain_repo("blocked");
  // A plain file with the store's name makes creating the folder fail with "Not a directory".
  write(blocked / ".olvet", "a file");
  // `--git-auth` is passed only to show that a store failure ends the command before that step.
  RunResult init_failed = olvet({"enable", "--git-auth"}, "", blocked);
  EXPECT_EQ(init_failed.status, 1);
  EXPECT_TRUE(init_failed.out.ends_with(kRepoRestart)) << init_failed.out;
  EXPECT_EQ(init_failed.err, "\nOlvet store: initialization failed: Failed to create " + (blocked / ".olvet").string() +
                                 ": Not a directory\nRun `olvet init` in the repo root once the cause is fixed.\n");
  EXPECT_FALSE(fs::exists(tmp / "gh.log")) << "no GitHub set-up after a store failure";
  // Registering in the project library depends on the store, so a repository whose store failed
  // must not be listed there.
  EXPECT_EQ(read(tmp / "data" / "projects.toml").find(blocked.string()), std::string::npos)
      << "a failed store: not registered";

  // Outside a repository.
  const fs::path outside = tmp / "outside";
  fs::create_directories(outside);
  RunResult no_repo = olvet({"enable"}, "", outside);
  EXPECT_EQ(no_repo.status, 1);
  EXPECT_EQ(no_repo.out, "");
  EXPECT_EQ(no_repo.err, "Error: not inside a git repository; run `olvet enable` from a repo\n");
  // The hint repeats the form the user ran, here with `--remove`.
  EXPECT_EQ(olvet({"enable", "--remove"}, "", outside).err,
            "Error: not inside a git repository; run `olvet enable --remove` from a repo\n");
}

TEST_F(CliEnableTest, RepositoryModeWithARemoteWhoseStoreCannotBeFetched) {
  // The fixture's repository, its origin out of reach.
  git(repo, {"remote", "set-url", "origin", (tmp / "gone.git").string()});
  RunResult r = olvet({"enable", "--git-auth"});
  EXPECT_EQ(r.status, 1);
  expect_text(r.out, "Enabled Olvet host adapters in " + fs::canonical(repo).string() + ":\n*");
  // The host files are written and reported even so. The restart note follows the last file line
  // directly, so no store line goes to standard output.
  EXPECT_TRUE(r.out.ends_with("]: updated\n" + kRepoRestart)) << r.out;
  // With a remote configured a store might exist there, so the command does not start a new one by
  // itself. It explains how to retry and leaves a fresh start to a deliberate `olvet init`.
  EXPECT_EQ(r.err,
            "\nOlvet store: not initialized — a coordination remote is configured but its canonical store could not be "
            "obtained (Canonical store ref refs/olvet/store could not be obtained from origin and no working .olvet "
            "store is present. Run `git fetch` after the remote is reachable, or run `olvet doctor` to inspect store "
            "recovery.).\nRetry when the remote is reachable (any `git fetch` carries the store), or run `olvet init` "
            "to deliberately start a NEW store for this repo.\n");
  EXPECT_FALSE(fs::exists(repo / ".olvet"));

  // Reachable again, and without a store there: one is created. Then `--git-auth` runs
  // and its failure gives 1 after the report.
  git(repo, {"remote", "set-url", "origin", origin.string()});
  RunResult created = olvet({"enable"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("\nOlvet store: initialized "), std::string::npos) << created.out;
  // The run before created the store, so this one reports it as ready and goes on to the GitHub
  // step, which refuses the local origin.
  RunResult ready = olvet({"enable", "--git-auth"});
  EXPECT_EQ(ready.status, 1);
  EXPECT_TRUE(ready.out.ends_with("\nOlvet store: ready.\n" + kRepoRestart)) << ready.out;
  EXPECT_EQ(ready.err, "Error: origin is not a GitHub remote Olvet can convert to HTTPS: " + origin.string() + "\n");
}

TEST_F(CliEnableTest, ACodexUserEntryThatIsNotTheHubIsRefused) {
  const fs::path r = plain_repo("conflict");
  // An entry that starts a program and has no url. This is why the message says that it found
  // None.
  const std::string user = "[mcp_servers.olvet]\ncommand = \"/elsewhere/olvet-fork\"\nargs = [\"serve\"]\n";
  write(codex, user);
  RunResult refused = olvet({"enable"}, "", r);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error: refusing to write repository mcp_servers.olvet: Codex merges MCP scopes per-key, and the "
            "user/global registration at " +
                codex.string() +
                " is not the managed HTTP hub (expected url \"http://127.0.0.1:7977/mcp\", found None). Repair or "
                "remove that global entry, then rerun `olvet enable`.\n");
  // The refusal comes before these files are written: the user's entry is kept as it was, and the
  // repository gets no .codex folder.
  EXPECT_EQ(read(codex), user);
  EXPECT_FALSE(fs::exists(r / ".codex"));
}

TEST_F(CliEnableTest, StatusShowsHostReadiness) {
  const fs::path r = plain_repo("shown");
  // The store is made with `init` and not with `enable`, so that the first reading finds no host
  // registered.
  ASSERT_EQ(olvet({"init"}, "", r).status, 0);
  // Cuts the readiness section out of the status text, from its heading to the next blank line.
  // The + 1 keeps the newline of the last line, and without a blank line the section runs to the
  // end.
  auto readiness = [&] {
    const std::string out = olvet({"status"}, "", r).out;
    const auto at = out.find("Host Readiness\n");
    // ASSERT cannot be used in a lambda that returns a value, so the failure is recorded here and
    // the next line returns an empty string.
    EXPECT_NE(at, std::string::npos) << out;
    if (at == std::string::npos) return std::string();
    const auto end = out.find("\n\n", at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  };
  // The readings follow one repository through four states: nothing, user only, user and
  // repository, repository only. Each enable or removal in between changes one side, so the order
  // of the steps matters.
  EXPECT_EQ(readiness(), "Host Readiness\n  Claude Code: setup required (user: absent, repo: absent)\n"
                         "  Codex: setup required (user: absent, repo: absent)\n");
  ASSERT_EQ(olvet({"enable", "--user"}, "", r).status, 0);
  EXPECT_EQ(readiness(), "Host Readiness\n  Claude Code: Configured globally — No repository files required\n"
                         "  Codex: Configured globally — No repository files required\n");
  ASSERT_EQ(olvet({"enable"}, "", r).status, 0);
  EXPECT_EQ(readiness(), "Host Readiness\n  Claude Code: Configured globally and through repository setup\n"
                         "  Codex: Configured globally and through repository setup\n");
  // The repository's files alone. Claude Code's repository file holds an empty server
  // list, which the readiness rules count as current.
  ASSERT_EQ(olvet({"enable", "--user", "--remove"}, "", r).status, 0);
  EXPECT_EQ(readiness(), "Host Readiness\n  Claude Code: Configured through repository setup\n"
                         "  Codex: Configured through repository setup\n");
}

TEST_F(CliEnableTest, ShellGuardFailuresSayErrorAndGiveOne) {
  // Added after the PATH from SetUp and taking its place. It leaves out the test's bin folder, so
  // the lookup of `olvet` fails.
  env.emplace_back("PATH", "/usr/bin:/bin");
  RunResult r = olvet({"enable", "--shell-guard"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: cannot find `olvet` on PATH for the shell-guard shim\n");
  // The lookup comes before any start-up file is written, so the failed command leaves no new
  // .profile.
  EXPECT_FALSE(fs::exists(home / ".profile"));
}

}  // namespace
}  // namespace cli_test
