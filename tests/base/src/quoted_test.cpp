// Quoted texts in the two control-character forms.
#include "base/src/quoted.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

namespace q = base::quoted;

TEST(Quoted, EscapesAndControlForms) {
  EXPECT_EQ(q::quoted("", q::ControlForm::Toml), "\"\"");
  EXPECT_EQ(q::quoted("a \"b\" \\c\td\ne\rf", q::ControlForm::Toml), "\"a \\\"b\\\" \\\\c\\td\\ne\\rf\"");
  // The length is passed explicitly because the text ends in a NUL, which conversion from a plain
  // C string would drop: 3 bytes go in and three escapes come out.
  EXPECT_EQ(q::quoted(std::string("\x1b\x7f\0", 3), q::ControlForm::Toml), "\"\\u001B\\u007F\\u0000\"");
  EXPECT_EQ(q::quoted(std::string("\x1b\x7f\0", 3), q::ControlForm::RustDebug), "\"\\u{1b}\\u{7f}\\0\"");
  EXPECT_EQ(q::quoted("caf\xC3\xA9", q::ControlForm::RustDebug), "\"caf\xC3\xA9\"") << "other bytes stay";
}

// The shell reads each back as the one word it was.
TEST(Quoted, ShellSingleQuotedReadsBackThroughTheShell) {
  for (const std::string text : {"", "plain", "it's", "''", "a b$c`d\\e\"f", "caf\xC3\xA9"}) {
    // "it's" and "''" are the hard inputs here, since the text itself contains the character that
    // delimits the word.
    const std::string word = q::shell_single_quoted(text);
    FILE* sh = ::popen(("printf %s " + word).c_str(), "r");
    ASSERT_NE(sh, nullptr);
    std::string back;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, sh)) > 0;) back.append(buf, n);
    // pclose waits for the shell and returns its status, so a word with an unbalanced quote shows
    // up here as well as in the text.
    EXPECT_EQ(::pclose(sh), 0) << word;
    EXPECT_EQ(back, text) << word;
  }
}

}  // namespace
