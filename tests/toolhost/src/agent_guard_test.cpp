// The rg guard: the shared shell splitting, the short-flag bundles, commands and hook
// payloads to verdicts, and the shim's argument check.
#include "toolhost/src/agent_guard.hpp"

#include <gtest/gtest.h>

namespace {

namespace guard = toolhost::agent_guard;
using Words = std::vector<std::string>;

// The two separator sets differ: `Lifecycle` also splits at a single `&` and at a line feed, which
// `Rg` leaves inside the segment.
TEST(AgentGuardSplitting, SegmentsAndWords) {
  using S = guard::Separators;
  // Segments keep their blanks, so `a; b` gives `a` and ` b`. Empty ones are kept too: `;;` gives
  // three. Quotes hide separators, and a quote left open hides them up to the end.
  struct Case {
    const char* command;
    S separators;
    std::vector<std::string_view> segments;
  } cases[] = {
      {"a; b", S::Rg, {"a", " b"}},
      {"git commit -m 'fix; more'", S::Lifecycle, {"git commit -m 'fix; more'"}},
      {"a | b || c && d", S::Rg, {"a ", " b ", " c ", " d"}},
      {"sleep 1 & rg x", S::Rg, {"sleep 1 & rg x"}},
      {"sleep 1 & git push", S::Lifecycle, {"sleep 1 ", " git push"}},
      {"a\nb", S::Lifecycle, {"a", "b"}},
      {"a\nb", S::Rg, {"a\nb"}},
      {";;", S::Rg, {"", "", ""}},
      {"echo \"a|b\" 'c&&d'", S::Lifecycle, {"echo \"a|b\" 'c&&d'"}},
      {"'unclosed; x", S::Rg, {"'unclosed; x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guard::shell_segments(c.command, c.separators), c.segments) << c.command;
  }

  // This is simpler than a real shell. Quoted parts join the text beside them, so `x'y z'` is one
  // word, but `''` gives no word and a backslash escapes nothing. Bytes that are not UTF-8 pass
  // through unchanged.
  struct WordCase {
    const char* segment;
    Words words;
  } word_cases[] = {
      {"'a b'", {"a b"}},
      {"''", {}},
      {"x'y z'", {"xy z"}},
      {"\"a 'b\" c", {"a 'b", "c"}},
      {"a\\ b", {"a\\", "b"}},
      // U+00A0, U+2003 and U+3000 separate like a space; U+200B (not White_Space) does not.
      {"a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d\xE2\x80\x8B" "e", {"a", "b", "c", "d\xE2\x80\x8B" "e"}},
      {"  \t\v\f ", {}},
      {"\xFF\xFE x", {"\xFF\xFE", "x"}},
  };
  for (const WordCase& c : word_cases) EXPECT_EQ(guard::shell_words(c.segment), c.words) << c.segment;
}

TEST(AgentGuardBundles, ShortFlagsThatEngageReplace) {
  // The letters are read from the left until an `r` is met: in `-ilr` both `i` and `l` stand
  // alone, so the `r` counts as a flag.
  for (const char* yes : {"-rn", "-nr", "-ilr", "-r", "-Nr"}) EXPECT_TRUE(guard::bundle_engages_replace(yes)) << yes;
  // An `r` behind a flag that takes a value is part of that value: `-er` searches for "r". A
  // digit, a second dash or a non-ASCII character also ends the search, and `-R` is another flag.
  for (const char* no : {"-er", "-A2r", "-n2r", "-n", "-R", "-", "", "-\xC3\xA9r", "-n-r"}) {
    EXPECT_FALSE(guard::bundle_engages_replace(no)) << no;
  }
  // The first character is dropped whatever it is: a multi-byte one as a whole.
  EXPECT_TRUE(guard::bundle_engages_replace("\xC3\xA9rn"));
}

TEST(AgentGuardCommands, Verdicts) {
  // `rg` is looked for among all words of a segment, so `xargs rg` and even `echo rg -rn` are
  // blocked. In the last command the line feed does not separate, so the `-rn` after it still
  // belongs to the `rg` before it.
  for (const char* blocked : {"rg -rn foo", "rg -n -r x foo", "rg -inr foo", "rg -e -rn x", "/usr/bin/rg -rn x",
                              "C:\\bin\\rg -rn x", "xargs rg -rn x", "echo rg -rn", "sleep 1 & rg -rn x",
                              "ls | rg -rn x", "cd a && rg -nr x", "rg x; rg -rn y",
                              "rg -n foo\n-rn"}) {
    EXPECT_EQ(guard::evaluate_bash_command(blocked), guard::kRgBlockMessage) << blocked;
  }
  // The spelled-out `--replace` is allowed, as is anything after `--`. The program's name must
  // match exactly, which leaves out `rgx` and `rg.exe`, and a flag in another segment does not
  // count.
  for (const char* allowed : {"rg --replace x foo", "rg -- -rn", "rg '-r n'", "rg -e r foo", "rg -er foo",
                              "grep -rn foo", "rgx -rn foo", "rg.exe -rn", "rg x; echo -rn", "git status",
                              ""}) {
    EXPECT_FALSE(guard::evaluate_bash_command(allowed)) << allowed;
  }
  // Pins the length of the message, so that a change in it is noticed here.
  EXPECT_EQ(guard::kRgBlockMessage.size(), 399u);
}

TEST(AgentGuardPayloads, OnlyBashCommandsAreJudged) {
  EXPECT_TRUE(guard::evaluate_hook_payload(R"({"tool_name":"Bash","tool_input":{"command":"rg -rn x"}})"));
  EXPECT_TRUE(
      guard::evaluate_hook_payload(R"({"tool_name":"Bash","tool_input":{"command":"r\u0067 -rn x"},"cwd":"/"})"));
  // The tool's name is compared with its case, and a payload that is malformed or of another shape
  // is let through.
  for (const char* allowed :
       {R"({"tool_name":"Write","tool_input":{"command":"rg -rn x"}})", R"({"tool_name":"bash","tool_input":{"command":"rg -rn x"}})",
        R"({"tool_name":"Bash","tool_input":{"command":["rg -rn x"]}})", R"({"tool_name":"Bash","tool_input":"rg -rn x"})",
        R"({"tool_name":"Bash"})", R"(["Bash"])", "", "{", "not json", R"({"tool_name":"Bash","tool_input":{"command":"rg -n x"}})"}) {
    EXPECT_FALSE(guard::evaluate_hook_payload(allowed)) << allowed;
  }
  // Deep nesting is read and allowed, not a crash.
  EXPECT_FALSE(guard::evaluate_hook_payload(std::string(100000, '[') + std::string(100000, ']')));
}

// The arguments come already split and without the program's name, so `-r n` is a single argument
// and no bundle.
TEST(AgentGuardShim, ArgumentCheck) {
  EXPECT_TRUE(guard::args_engage_replace(Words{"-rn", "PAT", "."}));
  // The word after `-e` is not skipped as its value; commands are treated in the same way above.
  EXPECT_TRUE(guard::args_engage_replace(Words{"-e", "-rn", "x"}));
  EXPECT_FALSE(guard::args_engage_replace(Words{"-n", "PAT"}));
  EXPECT_FALSE(guard::args_engage_replace(Words{"--", "-rn"}));
  EXPECT_FALSE(guard::args_engage_replace(Words{"-r n"}));
  EXPECT_FALSE(guard::args_engage_replace(Words{}));
  EXPECT_EQ(guard::run_argv_check(Words{"-n", "x"}), 0);
  testing::internal::CaptureStderr();
  // Status 86 tells a refusal by the check from the 0 that lets the call go on.
  EXPECT_EQ(guard::run_argv_check(Words{"-rn", "x"}), 86);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(guard::kRgBlockMessage) + "\n");
}

}  // namespace
