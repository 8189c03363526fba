// Quoted texts in the two control-character forms.
#include "base/src/quoted.hpp"

#include <gtest/gtest.h>

namespace {

namespace q = base::quoted;

TEST(Quoted, EscapesAndControlForms) {
  EXPECT_EQ(q::quoted("", q::ControlForm::Toml), "\"\"");
  EXPECT_EQ(q::quoted("a \"b\" \\c\td\ne\rf", q::ControlForm::Toml), "\"a \\\"b\\\" \\\\c\\td\\ne\\rf\"");
  EXPECT_EQ(q::quoted(std::string("\x1b\x7f\0", 3), q::ControlForm::Toml), "\"\\u001B\\u007F\\u0000\"");
  EXPECT_EQ(q::quoted(std::string("\x1b\x7f\0", 3), q::ControlForm::RustDebug), "\"\\u{1b}\\u{7f}\\0\"");
  EXPECT_EQ(q::quoted("caf\xC3\xA9", q::ControlForm::RustDebug), "\"caf\xC3\xA9\"") << "other bytes stay";
}

}  // namespace
