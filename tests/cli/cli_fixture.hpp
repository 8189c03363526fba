#pragma once
// Runs the built `olvet` as a user would: in a temporary folder with its own home (git
// identity in .gitconfig), data, XDG and model-hub folders, a model hub on a closed
// loopback port, a repository on `main` and a bare `origin`.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace cli_test {

// An environment value that removes the variable instead.
inline constexpr const char* kUnset = "\x01unset";

struct RunResult {
  int status = -1;  // exit code; 128 + the signal when a signal ended it
  std::string out;
  std::string err;
};

// A started `olvet` whose standard input stays open until `finish`.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
  // Writes the input, closes it, reads both streams to their end and waits.
  RunResult finish(const std::string& input = "");
  // The same, but the process is killed (status 137) when it has not ended within `limit`.
  RunResult finish_within(std::chrono::milliseconds limit);
  // One line of standard output (without the line feed), or nothing at its end or when
  // the time is up.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
};

// The first executable `name` in a folder of our PATH; the bare name when none is.
std::string find_on_path(const std::string& name);
// The environment of another person on this machine: their own home (and git identity),
// data and XDG folders under tmp/<name>-home, the rest of `env` as it is.
std::vector<std::pair<std::string, std::string>> own_home(const std::filesystem::path& tmp,
                                                          std::vector<std::pair<std::string, std::string>> env,
                                                          const std::string& name);
// The program under test: OLVET_BIN, else `olvet` beside this test program.
std::filesystem::path olvet_binary();
// The port a started `olvet serve` names in its banner; nothing when it printed no
// banner within a minute (the failure says what it printed).
std::optional<std::uint16_t> hub_port(Child& hub);

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `olvet args...` in `cwd` (the repository unless given), input fed on standard input.
  RunResult olvet(const std::vector<std::string>& args, const std::string& input = "",
                  const std::filesystem::path& cwd = {});
  Child start(const std::vector<std::string>& args, const std::filesystem::path& cwd = {});
  // The same with another person's environment (`own_home`).
  RunResult olvet_as(const std::vector<std::pair<std::string, std::string>>& person,
                     const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const std::string& input = "");
  Child start_as(const std::vector<std::pair<std::string, std::string>>& person, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd);
  // Another program (found on PATH) with the same environment.
  Child start_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd = {});
  // `git args...` in `dir` with the same environment; the trimmed standard output. Fails the
  // test on a non-zero status.
  std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args);
  RunResult git_result(const std::filesystem::path& dir, const std::vector<std::string>& args);

  // The subjects of refs/olvet/store, newest first; empty without the ref.
  std::vector<std::string> store_log(const std::filesystem::path& repo);
  std::string store_tip(const std::filesystem::path& repo);
  // `olvet init` in the repository, checked.
  void init_store();
  // `init`, plan P, and in it ISS-01 "First thing to build" and ISS-02 "Second thing to
  // build", all committed.
  void init_with_two_planned_issues();
  // A Scope Contract file with all four fields; its path.
  std::filesystem::path contract_file(const std::string& name = "contract.md");
  // A resolution file with all four Resolution Contract fields (tmp/resolution.md); its path.
  std::filesystem::path resolution_file();
  // `new` with a complete contract, in plan `plan`, with no decisions and blockers unless
  // `extra` gives them; the id.
  std::string file_issue(const std::string& title, const std::string& plan, const std::vector<std::string>& extra = {});
  // Every file under .olvet/ that the store commit snapshots, relative path to bytes.
  std::vector<std::pair<std::string, std::string>> working_store_files();
  // The same files as held by the tree of refs/olvet/store.
  std::vector<std::pair<std::string, std::string>> committed_store_files(const std::filesystem::path& repo);
  // The expected streams and status of one command, and whether it adds one store commit
  // ("chore(olvet): commit store mutation", equal in `origin`) or leaves the ref alone.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;  // here and in `err` a trailing "*" matches any rest
    std::string err;
    bool commits;
  };
  void expect_case(const Case& c);
  static void expect_text(const std::string& actual, const std::string& expected);

  // One member of a team: a clone of origin in tmp/<name>/repo with a home, data and XDG
  // folders and a git identity (user `name`) of its own.
  struct Member {
    std::filesystem::path dir;
    std::vector<std::pair<std::string, std::string>> env;
  };
  Member member(const std::string& name);
  // `olvet args...` as the member, in its clone unless `cwd` is given, input fed on standard input.
  RunResult as(const Member& m, const std::vector<std::string>& args, const std::string& input = "",
               const std::filesystem::path& cwd = {});

  std::string read(const std::filesystem::path& path);
  void write(const std::filesystem::path& path, const std::string& text);

  std::filesystem::path tmp;
  std::filesystem::path home;
  std::filesystem::path repo;
  std::filesystem::path origin;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
};

}  // namespace cli_test
