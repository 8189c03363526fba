// The section texts of `decision`, read before anything is loaded: a file's bytes are kept
// whole, and each refusal names the option as typed.
#include <fstream>

#include <gtest/gtest.h>

#include "src/main_dispatch/handlers/handlers_decisions.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace hd = olvet::main_dispatch::handlers::handlers_decisions;
namespace fs = std::filesystem;

// Binary mode keeps the platform from translating line ends, so "\r\n" reaches the disk as two
// bytes. The stream is a temporary that closes at the end of the statement, so the file is
// complete before the code under test opens it.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(DecisionSectionText, AFileIsTakenByteForByteAndNothingGivenIsEmptyOrAbsent) {
  base_test::TempDir dir;
  const fs::path file = dir.path / "problem.md";
  // Leading blanks, a CRLF, a bare LF and a trailing empty line would each show a different kind
  // of trimming or normalising.
  write(file, "  The problem,\r\nwith its line feeds.\n\n");
  EXPECT_EQ(hd::read_text_arg(std::nullopt, file, "problem").value_or("?"), "  The problem,\r\nwith its line feeds.\n\n");
  EXPECT_EQ(hd::read_text_arg(std::string(" inline \n"), std::nullopt, "problem").value_or("?"), " inline \n");
  // The "?" fallback appears only when the call fails, so this proves that having neither source
  // is a success with empty text.
  EXPECT_EQ(hd::read_text_arg(std::nullopt, std::nullopt, "problem").value_or("?"), "");
  const auto absent = hd::read_optional_text_arg(std::nullopt, std::nullopt, "problem");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(*absent, std::nullopt);
  const auto empty_file = dir.path / "empty.md";
  write(empty_file, "");
  // An empty file must stay apart from no file: it gives an engaged empty string, while a failure
  // would fall back to nullopt and not match.
  EXPECT_EQ(hd::read_optional_text_arg(std::nullopt, empty_file, "problem").value_or(std::nullopt), std::string());
}

TEST(DecisionSectionText, RefusalsNameTheHyphenatedOption) {
  base_test::TempDir dir;
  const fs::path file = dir.path / "note.md";
  write(file, "text");
  const fs::path latin1 = dir.path / "latin1.md";
  // The lone byte 0xE9 at the end starts a UTF-8 sequence that is never completed, so the file
  // opens and reads but its content is not valid text.
  write(latin1, "caf\xe9");
  // The file exists and is readable, so the refusal can only come from both sources being given.
  EXPECT_EQ(hd::read_text_arg(std::string("x"), file, "alternatives-rejected").message(),
            "Provide --alternatives-rejected or --alternatives-rejected-file, not both");
  EXPECT_EQ(hd::read_optional_text_arg(std::string("x"), file, "supporting-note").message(),
            "Provide --supporting-note or --supporting-note-file, not both");
  EXPECT_EQ(hd::read_text_arg(std::nullopt, dir.path / "missing.md", "rule").message(),
            "Failed to read rule file " + (dir.path / "missing.md").string() + ": No such file or directory");
  const auto not_text = hd::read_text_arg(std::nullopt, latin1, "scope");
  ASSERT_FALSE(not_text.ok());
  // Only the prefix is pinned; the reason after the colon may be worded freely and is printed if
  // the check fails.
  EXPECT_TRUE(not_text.message().starts_with("Failed to read scope file " + latin1.string() + ": "))
      << not_text.message();
}

}  // namespace
