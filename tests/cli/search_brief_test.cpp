/*
 * Runs the built program to check what issue search, the candidate list and the brief print. The
 * search tests start from a store with one plan and file their own issues into it. The brief tests
 * start without a store and vary the override file and the environment; the last one adds a store
 * to see the charter appended. The expected built-in brief is obtained by running the program
 * itself, so it must be captured while no override is in place.
 */
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

// Starts each test with a store and an empty plan P, which the issues filed below name as theirs.
class CliSearchLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_store();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without its plan.
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  }
};

TEST_F(CliSearchLongTest, AnEmptyProjectHasNothingToSearch) {
  const RunResult r = olvet({"search-issues", "anything"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No issues to search.\n");
}

TEST_F(CliSearchLongTest, TheKeywordFallbackSaysSoAndListsItsHits) {
  file_issue("Parser rejects flags", "P");
  file_issue("Renderer drops colours", "P");
  const RunResult hit = olvet({"search-issues", "parser flags"});
  EXPECT_EQ(hit.status, 0) << hit.err;
  // rfind with position 0 matches only at the very start, which makes it a prefix test. The note
  // goes to the error stream, so standard output holds just the hits; the reason after the colon
  // is left open.
  EXPECT_EQ(hit.err.rfind("note: semantic issue search fell back to simple keyword matching: ", 0), 0u) << hit.err;
  // "{:>5.1}%  {id}  {title}"
  EXPECT_NE(hit.out.find("%  ISS-01  Parser rejects flags\n"), std::string::npos) << hit.out;
  EXPECT_EQ(hit.out.find("ISS-02"), std::string::npos) << hit.out;
  // The score fills five columns, right-aligned, so 50.0 takes indexes 0 to 4 as " 50.0" and the
  // percent sign falls on index 5.
  EXPECT_EQ(hit.out[5], '%') << hit.out;

  const RunResult miss = olvet({"search-issues", "zebra"});
  EXPECT_EQ(miss.status, 0);
  EXPECT_NE(miss.out.find("No"), std::string::npos) << miss.out;
  // A search without hits still succeeds and prints a single line.
  EXPECT_EQ(std::count(miss.out.begin(), miss.out.end(), '\n'), 1) << miss.out;
}

TEST_F(CliSearchLongTest, CandidatesShowTheirHeaderAndReasons) {
  ASSERT_EQ(olvet({"new", "Data loss on save", "--description-file", contract_file().string(), "--plan", "P",
                   "--decisions", "none", "--depends-on", "none", "--labels", "safety"})
                .status,
            0);
  const RunResult r = olvet({"candidates", "data loss"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Lens: data loss\nCandidates: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("ISS-01  Data loss on save  ["), std::string::npos) << r.out;
  // The bracket after the title holds the reasons, and this one must come last in it.
  EXPECT_NE(r.out.find("safety/breaking]"), std::string::npos) << r.out;
}

class CliBriefLongTest : public CliTest {
 protected:
  // Also requires an empty error stream, so every override tried through it, even an unreadable
  // one, must be handled without a warning.
  std::string brief() {
    const RunResult r = olvet({"brief"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  // Replaces an entry that is already there instead of appending a second one, so that a name set
  // through here does not end up in the list twice with different values.
  void set_env(const std::string& name, const std::string& value) {
    for (auto& [k, v] : env) {
      if (k == name) {
        v = value;
        return;
      }
    }
    env.emplace_back(name, value);
  }
};

TEST_F(CliBriefLongTest, TheBuiltInTextHasItsHeadingsInOrder) {
  const std::string text = brief();
  EXPECT_EQ(text.rfind("# Agent Protocol\n", 0), 0u);
  std::size_t at = 0;
  for (const char* heading : {"\n## Start\n", "\n## Olvet\n", "\n## Picking the next work (charter→lens→sequence)\n",
                              "\n## Scope Contract\n", "\n## Done and Scope Gate\n", "\n## Implementation\n",
                              "\n## Verification\n", "\n## Resolution Contract\n", "\n## Final report\n"}) {
    // Each search starts at the previous heading, so one that is out of order counts as missing.
    // After a miss the position stays put, and the remaining headings are still checked.
    const auto found = text.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading;
    if (found != std::string::npos) at = found;
  }
  EXPECT_GT(text.size(), 12000u);
  EXPECT_LT(text.size(), 30000u);
  EXPECT_NE(text.find("MORVEX orients. Olvet controls work. You verify in-shell."), std::string::npos);
}

TEST_F(CliBriefLongTest, TheOverrideFollowsHomeThenUserProfile) {
  // Taken before the override files are written, as they would replace it.
  const std::string builtin = brief();
  const auto other = tmp / "profile";
  write(other / ".olvet" / "brief.md", "# From the profile\n");
  write(home / ".olvet" / "brief.md", "# From home");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string expected;
  };
  // An empty HOME still counts as set: USERPROFILE is not tried and the built-in text appears. The
  // byte 0xff cannot occur in UTF-8, and such a HOME is passed over like an unset one. Overrides
  // are printed exactly as written, with or without a final line feed.
  const std::vector<Case> cases = {
      {"home", {{"HOME", home.string()}}, "# From home"},
      {"no home", {{"HOME", kUnset}, {"USERPROFILE", other.string()}}, "# From the profile\n"},
      {"an empty home does not fall back", {{"HOME", ""}, {"USERPROFILE", other.string()}}, builtin},
      {"home not UTF-8 falls back", {{"HOME", "/tmp/\xff"}, {"USERPROFILE", other.string()}}, "# From the profile\n"},
  };
  for (const auto& c : cases) {
    const auto saved = env;
    for (const auto& [k, v] : c.vars) set_env(k, v);
    EXPECT_EQ(brief(), c.expected) << c.name;
    // Undoes the variables of this case, so the next one starts from the same environment.
    env = saved;
  }
}

TEST_F(CliBriefLongTest, UnreadableOverridesGiveTheBuiltInText) {
  const std::string builtin = brief();
  write(home / ".olvet" / "brief.md", "\xff\xfe");
  EXPECT_EQ(brief(), builtin);
  std::filesystem::remove(home / ".olvet" / "brief.md");
  // A directory with the name of the file exists but cannot be read as text. The file had to be
  // removed first, since create_directories fails on a path held by a file.
  std::filesystem::create_directories(home / ".olvet" / "brief.md");
  EXPECT_EQ(brief(), builtin);
  std::filesystem::remove(home / ".olvet" / "brief.md");
  write(home / ".olvet" / "brief.md", "");
  // An empty file is a valid override and gives an empty brief, not the built-in text.
  EXPECT_EQ(brief(), "");
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

TEST_F(CliBriefLongTest, TheCharterFollowsARuleBlock) {
  init_store();
  namespace container = olvet::model::project_store::container;
  // The third argument is the success field; left unset, it has no line in the expected charter.
  ASSERT_TRUE(olvet::model::store_owner::update(
                  repo, container::set_charter_change("Track the work", "Agents", std::nullopt, "Billing"))
                  .ok());
  const std::string charter =
      "## Project Charter\n\n**Purpose:** Track the work\n**For:** Agents\n**Non-goals:** Billing\n";
  const std::string builtin = olvet({"brief"}, "", tmp).out;  // no store there
  EXPECT_EQ(brief(), builtin + "\n---\n\n" + charter);
  write(home / ".olvet" / "brief.md", "");
  // The empty text and "Mine" lack a final line feed and get two before the rule, where the
  // built-in text gets one. Either way a blank line precedes the rule.
  EXPECT_EQ(brief(), "\n\n---\n\n" + charter);
  write(home / ".olvet" / "brief.md", "Mine");
  EXPECT_EQ(brief(), "Mine\n\n---\n\n" + charter);
}

}  // namespace
}  // namespace cli_test
