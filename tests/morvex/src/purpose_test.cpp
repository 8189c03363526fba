/*
 * Checks where a project's purpose comes from: the given text, a manifest, the README, the last
 * map, or a prompt on the terminal. The resolver runs directly on temporary repositories. The
 * prompt needs a real terminal, so the parent test starts this program again as a child on a
 * pseudo-terminal, types an answer, and gets the result back through a separate pipe. That keeps
 * the returned value apart from whatever the terminal shows.
 */
#include "morvex/src/purpose.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "morvex/src/temp_repo.hpp"
#include "tests/base/src/child_test.hpp"

namespace purpose = morvex::purpose;

TEST(PurposeResolution, SourcesInOrder) {
  // An empty given purpose counts as none, so the second case falls through to the manifest. Where
  // two files are present, the expected text shows which one wins: `package.json` comes before the
  // README. The last map is used when it is the only source.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> given;
    std::string expected;
  } cases[] = {
      {{{"Cargo.toml", "[package]\nname = \"c\"\ndescription = \"From cargo\"\n"}}, "Given", "Given"},
      {{{"Cargo.toml", "[package]\nname = \"c\"\ndescription = \"From cargo\"\n"}}, "", "From cargo"},
      {{{"Cargo.toml", "[package]\ndescription = \"From cargo\"\n"},
        {"pyproject.toml", "[project]\ndescription = \"From pyproject\"\n"}},
       std::nullopt,
       "From pyproject"},
      {{{"package.json", "{\n  \"description\": \"From npm\"\n}\n"},
        {"README.md", "# X\n\nA long enough readme description line.\n"}},
       std::nullopt,
       "From npm"},
      {{{"README.md", "# X\n\nA long enough readme description line.\n"}}, std::nullopt,
       "A long enough readme description line."},
      {{{"MORVEX.md", "# X -- morvex\n\n**Purpose:** From the last map\n"}}, std::nullopt, "From the last map"},
  };
  for (const Case& c : cases) {
    morvex_test::TempRepo repo;
    for (const auto& [name, text] : c.files) repo.write(name, text);
    // The final `false` forbids prompting, so a case without a source would fail instead of
    // waiting for input.
    const auto r = purpose::resolve_purpose(repo.root, repo.root / "MORVEX.md", c.given, false);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(PurposeResolution, RefusalWithoutASourceOrATerminal) {
  morvex_test::TempRepo repo;
  // A map without a title does not parse, so it cannot supply a purpose.
  repo.write("MORVEX.md", "no title here\n");
  const auto r = purpose::resolve_purpose(repo.root, repo.root / "MORVEX.md", std::nullopt, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), purpose::kPurposeRequired);
  EXPECT_EQ(purpose::kPurposeRequired.size(), 113u);
  // Prompting allowed, but standard input is a file: the same refusal.
  const int saved = ::dup(STDIN_FILENO);
  const int devnull = ::open("/dev/null", O_RDONLY);
  ::dup2(devnull, STDIN_FILENO);
  const auto prompted = purpose::resolve_purpose(repo.root, repo.root / "MORVEX.md", std::nullopt, true);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(devnull);
  // The checks come after standard input is restored, because a failed assertion returns at once
  // and would leave later tests reading from `/dev/null`.
  ASSERT_FALSE(prompted.ok());
  EXPECT_EQ(prompted.message(), purpose::kPurposeRequired);
}

namespace {

// Runs the prompt on the terminal it was started on and writes what it returned to the
// descriptor OLVET_PURPOSE_RESULT_FD.
TEST(PurposeChild, PromptsOnItsTerminal) {
  // In an ordinary run nobody would answer the prompt, so the test skips itself unless it was
  // started as the child.
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of PromptOnARealTerminal";
  const int result = std::stoi(base_test::child_parameter("OLVET_PURPOSE_RESULT_FD"));
  const auto r = purpose::prompt_purpose();
  // The prefix lets the parent tell a returned purpose from an error message within one string.
  const std::string said = r.ok() ? "ok:" + *r : "error:" + r.message();
  ASSERT_EQ(::write(result, said.data(), said.size()), static_cast<ssize_t>(said.size()));
}

// Runs the child above in a session of its own whose terminal is a pseudo-terminal;
// types `answer` and gives what the terminal showed and what the child's prompt returned.
std::pair<std::string, std::string> prompt_through_pty(const std::string& answer) {
  int master = -1;
  int slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int result_pipe[2];
  EXPECT_EQ(::pipe(result_pipe), 0);
  // The arguments and environment are built before the fork, so the child only makes system calls
  // before it is replaced. The pipe's write end stays open across `execve`, and its number travels
  // in the environment.
  const base_test::ChildWords child_words("PurposeChild.PromptsOnItsTerminal",
                                          {"OLVET_PURPOSE_RESULT_FD=" + std::to_string(result_pipe[1])});
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::close(result_pipe[0]);
    ::setsid();
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::execve(child_words.argv[0], child_words.argv.data(), child_words.envp.data());
    ::_exit(127);
  }
  ::close(slave);
  ::close(result_pipe[1]);
  std::string shown;
  char buf[256];
  // Waits for the prompt before typing. A read that gives nothing ends the loop, so a child that
  // exits early does not hang the parent.
  while (shown.find("Purpose: ") == std::string::npos) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, static_cast<std::size_t>(n));
  }
  (void)!::write(master, answer.data(), answer.size());
  std::string said;
  // Reads until end of file, which comes only when every write end is closed. The parent closed
  // its own copy above; otherwise this loop would never finish.
  while (true) {
    const ssize_t n = ::read(result_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  ::close(result_pipe[0]);
  return {shown, said};
}

}  // namespace

TEST(PurposeResolution, PromptOnARealTerminal) {
  const auto [shown, said] = prompt_through_pty("  Ships parcels fast  \n");
  // Searched for rather than compared whole, since the test runner's own output may reach the same
  // terminal.
  EXPECT_NE(shown.find("Purpose: "), std::string::npos);
  EXPECT_EQ(said, "ok:Ships parcels fast");
  // An answer of spaces is empty once trimmed, and the prompt returns an error.
  const auto empty = prompt_through_pty("   \n");
  EXPECT_EQ(empty.second, "error:Purpose is required");
}
