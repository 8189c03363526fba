// The brief: the navigation protocol, and whether a build is the tip of its checkout's
// `main`, on real repositories.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "morvex/src/mcp/registry.hpp"
#include "tests/morvex/src/git_repo.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = morvex::mcp::registry;

// Opens the file in binary mode, so the bytes come back without newline translation. A file that
// cannot be opened gives empty text rather than an exception, and the caller's own assertions then
// fail.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text has no newline at its end, as the last check on it shows, so 38 lines hold 37 newlines.
// The size counts bytes and not characters: in UTF-8 the dash in the closing sentence takes three
// of them. An edit to the protocol has to update these numbers with it.
TEST(MorvexBrief, TheProtocolIs38LinesAnd2660Bytes) {
  const std::string_view protocol = reg::navigation_protocol();
  EXPECT_EQ(protocol.size(), 2660u);
  EXPECT_EQ(std::count(protocol.begin(), protocol.end(), '\n'), 37);
  EXPECT_TRUE(protocol.starts_with("# morvex navigation protocol\n\nmorvex maps this codebase"));
  EXPECT_TRUE(protocol.ends_with(
      "- morvex output is computed fact or transported authored meaning; inference is labeled as proposals \u2014 trust "
      "the [authored]/[computed]/[proposed] labels."));
  // `std::get` throws if the handler answered with an error, which fails the test. The comparison
  // stops at the heading; the wordings that can follow it are checked in the next test with values
  // made by hand.
  const std::string brief = std::get<std::string>(reg::handle_brief("/", nlohmann::json::object()));
  EXPECT_TRUE(brief.starts_with(std::string(protocol) + "\n\n## Binary currency\n\n")) << brief;
}

TEST(MorvexBrief, TheThreeSections) {
  // The fields go by position: build commit, source tip, remedy, reason, commits behind, status.
  // Filling them by hand lets `brief_text` be checked without a repository, so `aaa` and `bbb`
  // need not be real commits.
  reg::BinaryCurrency behind{"aaa", "bbb", "bash x, then restart the morvex hub", std::nullopt, 3, "behind"};
  EXPECT_EQ(reg::brief_text(behind),
            std::string(reg::navigation_protocol()) +
                "\n\n## Binary currency\n\n**This binary is BEHIND its source by 3 commit(s).** It was built from aaa; "
                "the source `main` tip is now bbb. Fixes that landed in those commits are NOT in the process answering "
                "you right now, and a resident hub keeps serving this build until it is replaced and restarted. To "
                "bring it current: `bash x, then restart the morvex hub`.");
  reg::BinaryCurrency current{"aaa", "aaa", std::nullopt, std::nullopt, 0, "current"};
  EXPECT_EQ(reg::brief_text(current),
            std::string(reg::navigation_protocol()) +
                "\n\n## Binary currency\n\nThis binary is current: it was built from aaa, which is the source `main` "
                "tip.");
  reg::BinaryCurrency unknown{"aaa", std::nullopt, std::nullopt, "no reason here", std::nullopt, "unknown"};
  EXPECT_EQ(reg::brief_text(unknown),
            std::string(reg::navigation_protocol()) +
                "\n\n## Binary currency\n\nUnknown \u2014 this binary cannot prove whether it is current: no reason "
                "here. No remedy is claimed.");
  // Without a reason the text falls back to a fixed phrase, so the sentence after the colon is
  // still complete.
  unknown.reason.reset();
  EXPECT_TRUE(reg::brief_text(unknown).ends_with(": the comparison was unavailable. No remedy is claimed."));
}

// What one currency check should give. The tip is reduced to present or absent, because a commit
// made during the test has a hash that cannot be written here beforehand.
struct Outcome {
  std::string_view status;
  std::optional<std::string> reason;
  bool has_tip = false;
  std::optional<std::uint32_t> behind;
};

// Compares the whole outcome except the hashes. The remedy has no field in `Outcome`: it must be
// present exactly when the status is `behind`, so each call checks that rule too.
void expect(const reg::BinaryCurrency& got, const Outcome& want) {
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.reason, want.reason);
  EXPECT_EQ(got.source_main_tip.has_value(), want.has_tip);
  EXPECT_EQ(got.commits_behind, want.behind);
  EXPECT_EQ(got.remedy.has_value(), want.status == "behind");
}

TEST(MorvexBrief, BinaryCurrencyOnRealCheckouts) {
  const std::string not_ancestor = "the commit this binary was built from is not an ancestor of the source main tip";
  // Current, then three commits behind.
  {
    morvex_test::GitRepo repo;
    repo.write("a.txt", "1");
    const std::string built = repo.commit("one");
    const reg::BinaryCurrency current = reg::binary_currency(repo.root().string(), built);
    expect(current, {"current", std::nullopt, true, 0});
    EXPECT_EQ(current.source_main_tip, built);
    EXPECT_EQ(current.build_commit, built);
    // Three commits, for i of 2, 3 and 4, follow the built one. Each writes a new text, since git
    // refuses a plain commit without changes.
    for (int i = 2; i <= 4; ++i) {
      repo.write("a.txt", std::to_string(i));
      repo.commit("next");
    }
    const reg::BinaryCurrency behind = reg::binary_currency(repo.root().string(), built);
    expect(behind, {"behind", std::nullopt, true, 3});
    EXPECT_NE(behind.source_main_tip, built);
    ASSERT_TRUE(behind.remedy.has_value());
    // The paths are quoted for the shell, and `&&` keeps a failed build from being installed.
    EXPECT_TRUE(behind.remedy->starts_with("bash '" + repo.root().string() + "/scripts/build.sh' && install -m 0755 '" +
                                           repo.root().string() + "/build/morvex' "))
        << *behind.remedy;
    EXPECT_TRUE(behind.remedy->ends_with(", then restart the morvex hub")) << *behind.remedy;
    const std::string section = reg::brief_text(behind);
    EXPECT_NE(section.find("**This binary is BEHIND its source by 3 commit(s).** It was built from " + built),
              std::string::npos);

    // Rebased: the build commit is no longer an ancestor of the tip.
    repo.git({"checkout", "-q", "--orphan", "rewritten"});
    repo.write("a.txt", "rewritten");
    repo.commit("rewritten");
    // Git will not force a branch that is checked out; `main` can move here because HEAD is on
    // `rewritten`.
    repo.git({"branch", "-f", "main", "rewritten"});
    expect(reg::binary_currency(repo.root().string(), built), {"unknown", not_ancestor, true, std::nullopt});
    // A commit the repository does not know is no ancestor either.
    expect(reg::binary_currency(repo.root().string(), std::string(40, 'e')),
           {"unknown", not_ancestor, true, std::nullopt});
  }
  // No main branch.
  {
    morvex_test::GitRepo repo;
    // Switching before the first commit puts that commit on `trunk` and leaves `main` without one.
    repo.git({"checkout", "-q", "-b", "trunk"});
    repo.write("a.txt", "1");
    const std::string built = repo.commit("one");
    const std::string path = repo.root().string();
    expect(reg::binary_currency(path, built),
           {"unknown",
            "the source path this binary was built from is not a readable git repository with a main branch: " + path,
            false, std::nullopt});
  }
  // Not a repository; a missing path; no recorded commit.
  morvex_test::TempRepo plain;
  expect(reg::binary_currency(plain.root.string(), std::string(40, 'a')),
         {"unknown",
          "the source path this binary was built from is not a readable git repository with a main branch: " +
              plain.root.string(),
          false, std::nullopt});
  const std::string missing = (plain.root / "gone").string();
  expect(reg::binary_currency(missing, std::string(40, 'a')),
         {"unknown", "the source path this binary was built from is unreachable: " + missing, false, std::nullopt});
  // This folder is no repository either, yet the reason names the commit, so the commit is checked
  // before the repository.
  for (const char* commit : {"", "unknown"}) {
    expect(reg::binary_currency(plain.root.string(), commit),
           {"unknown", "the source commit was not available when this binary was built", false, std::nullopt});
  }
}

TEST(MorvexBrief, GitRunsWithTheNullDeviceAsInputAndACountItCannotReadIsUnknown) {
  morvex_test::GitRepo repo;
  repo.write("a.txt", "1");
  const std::string built = repo.commit("one");
  repo.write("a.txt", "2");
  repo.commit("two");
  const fs::path log = repo.root() / ".." / (repo.root().filename().string() + ".log");
  // Taken before PATH changes, because the script must run the real git by its own path; a plain
  // `git` would find the script again.
  const std::string real = morvex_test::real_git();
  // Records each run's input, then runs the real git; `rev-list` answers a number too large.
  const fs::path bin = morvex_test::stand_in_git(
      repo.root().parent_path() / (repo.root().filename().string() + "-bin"),
      "echo \"$(readlink /proc/$$/fd/0) $*\" >> '" + log.string() + "'\n"
      "case \"$*\" in *rev-list*) echo 4294967296; exit 0;; esac\n"
      "exec '" + real + "' \"$@\"");
  const std::string search = bin.string() + ":" + std::getenv("PATH");
  morvex_test::EnvGuard path("PATH", search.c_str());
  // The answer 4294967296 is one above the largest 32-bit unsigned number. Cut to 32 bits it would
  // be 0 and look like no commits behind; the result must be unknown instead.
  const reg::BinaryCurrency got = reg::binary_currency(repo.root().string(), built);
  expect(got, {"unknown", "git could not count the commits between the build commit and the source main tip", true,
               std::nullopt});
  const std::string lines = slurp(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
  std::istringstream each(lines);
  for (std::string line; std::getline(each, line);) {
    // The script writes the target of its descriptor 0 first, so the line starts with the input it
    // was given.
    EXPECT_TRUE(line.starts_with("/dev/null ")) << line;
    EXPECT_NE(line.find("-c core.fsmonitor=false"), std::string::npos) << line;
  }
  EXPECT_NE(lines.find("merge-base --is-ancestor " + built), std::string::npos) << lines;
  fs::remove_all(bin.parent_path());
  fs::remove(log);
}

}  // namespace
