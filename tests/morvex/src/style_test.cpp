/*
 * Checks how the style index stored in a repository becomes one Markdown document, and how that
 * document is delivered. build_style_doc reads .morvex/style.json and either returns the text or
 * an error; run takes the same text to the clipboard, standard output or a file and reports on
 * standard error. The tests first pin the document itself, then the errors, then each delivery
 * against the document built from the same fixture. The clipboard case needs an X server, which
 * the test starts for itself.
 */
#include "morvex/src/style.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/morvex/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::index::StyleExcerpt;
using morvex::index::StyleIndex;
using morvex_test::EnvGuard;

// The fixed opening of the document, up to the sample heading. The tests compare the whole text,
// so a change of wording or spacing in the template has to be made here too.
const std::string kHead =
    "# Conventions Template\n\nUse this repository style index before writing or editing code.\n\n"
    "> Analyze the code style samples below and produce a `conventions.md` file covering:\n"
    "> 1. **Error handling** \u2014 how errors are represented and propagated\n"
    "> 2. **State management** \u2014 how mutable state is managed (structs, globals, channels, etc.)\n"
    "> 3. **Naming conventions** \u2014 casing for functions, types, variables, modules\n"
    "> 4. **Import organization** \u2014 grouping and ordering of imports/use statements\n"
    "> 5. **Module structure** \u2014 how files are laid out (public API at top/bottom, helpers, etc.)\n"
    "> 6. **Test conventions** \u2014 test file placement, naming patterns, assertion style\n"
    "\n---\n\n# Style Sample\n";

StyleExcerpt excerpt(std::string file, std::string language, std::string category, std::vector<std::string> code) {
  return StyleExcerpt{std::move(file), std::move(language), std::move(category), std::move(code), {}};
}

// The entries are out of order on purpose for the sorting checks: languages and categories come
// out sorted, but files within one category keep their index order, so src/b.rs stays before
// src/a.rs. One excerpt has no code, and one has a code line that looks like a file heading.
struct StyleRepo : morvex_test::QueryIndex {
  StyleRepo() {
    put("style.json", StyleIndex{"2026-01-01T00:00:00Z",
                                 {excerpt("src/b.rs", "rust", "errors", {"fn b() {}", "#### not a title"}),
                                  excerpt("main.go", "go", "naming", {"func A() {}"}),
                                  excerpt("src/a.rs", "rust", "errors", {}),
                                  excerpt("src/c.rs", "rust", "async", {"x"}),
                                  excerpt("x.cc", "c++", "naming", {"int x;"}),
                                  excerpt("a.kt", "kotlin", "naming", {"val a = 1"})}});
  }
};

// Binary mode keeps line endings as they are on disk, so the file can be compared byte for byte
// with the document.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Style, TheDocumentByLanguageAndCategory) {
  StyleRepo repo;
  auto doc = morvex::style::build_style_doc(repo.root);
  // An assertion and not an expectation, because the next check dereferences doc, which holds a
  // value only on success.
  ASSERT_TRUE(doc.ok()) << doc.message();
  // The fence tag is not always the language name: c++ becomes cpp, and kotlin gets a bare fence.
  // An excerpt without code still gets a fence around one blank line.
  EXPECT_EQ(*doc, kHead +
                      "\nGenerated: 2026-01-01T00:00:00Z\n"
                      "\n## c++\n\n### naming\n\n#### x.cc\n\n```cpp\nint x;\n```\n"
                      "\n## go\n\n### naming\n\n#### main.go\n\n```go\nfunc A() {}\n```\n"
                      "\n## kotlin\n\n### naming\n\n#### a.kt\n\n```\nval a = 1\n```\n"
                      "\n## rust\n\n### async\n\n#### src/c.rs\n\n```rust\nx\n```\n"
                      "\n### errors\n\n#### src/b.rs\n\n```rust\nfn b() {}\n#### not a title\n```\n"
                      "\n#### src/a.rs\n\n```rust\n\n```\n");
}

// A missing index and one with no entries give the same message, while text that is not valid JSON
// gives another that names the file. Only the start of that message is compared, since the rest is
// the parser's detail.
TEST(Style, MissingEmptyAndMalformedIndexes) {
  morvex_test::TempRepo repo;
  const std::string none =
      "No style index found or style index is empty \u2014 run morvex generate and ensure GEN-06 completed "
      "successfully";
  EXPECT_EQ(morvex::style::build_style_doc(repo.root).message(), none);
  repo.write(".morvex/style.json", "{\"generated_at\": \"t\", \"entries\": []}");
  EXPECT_EQ(morvex::style::build_style_doc(repo.root).message(), none);
  repo.write(".morvex/style.json", "[");
  EXPECT_TRUE(morvex::style::build_style_doc(repo.root).message().starts_with(
      "Could not parse " + (repo.root / ".morvex/style.json").string() + ": "));
  // A failed build must reach the caller as an error alone, with nothing written to either stream.
  const auto p = morvex_test::printed([&] { return morvex::style::run(repo.root, true, std::nullopt); });
  EXPECT_TRUE(p.error.starts_with("Could not parse "));
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "");
}

// The scopes bound the life of each environment guard and of the X server, so one delivery's
// setting ends before the next begins.
TEST(Style, TheFourDeliveries) {
  StyleRepo repo;
  const std::string doc = *morvex::style::build_style_doc(repo.root);
  {
    // Without a display the clipboard cannot be reached. The run still succeeds: the document goes
    // to standard output, and a warning comes before the usual summary on standard error.
    EnvGuard display("DISPLAY", nullptr);
    const auto p = morvex_test::printed([&] { return morvex::style::run(repo.root, false, std::nullopt); });
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.out, doc);
    EXPECT_TRUE(p.err.starts_with("! Clipboard unavailable: Failed to access clipboard: ")) << p.err;
    EXPECT_TRUE(p.err.ends_with("\n* Style sample: 7 files written to stdout\n")) << p.err;
  }
  {
    // Here the second argument is true, and the document goes straight to standard output without
    // the clipboard warning.
    const auto p = morvex_test::printed([&] { return morvex::style::run(repo.root, true, std::nullopt); });
    EXPECT_EQ(p.out, doc);
    EXPECT_EQ(p.err, "* Style sample: 7 files written to stdout\n");
  }
  {
    const fs::path file = repo.root / "conventions-input.md";
    // With a path and true together, the document goes both to the file and to standard output,
    // but the summary names only the file.
    const auto p = morvex_test::printed([&] { return morvex::style::run(repo.root, true, file); });
    EXPECT_EQ(p.out, doc);
    EXPECT_EQ(p.err, "* Style sample: 7 files written to " + file.string() + "\n");
    EXPECT_EQ(read_text(file), doc);
    // The parent directory does not exist, so the write fails. Both streams must stay empty, which
    // means that the file is written before anything is reported.
    const auto missing = morvex_test::printed(
        [&] { return morvex::style::run(repo.root, false, repo.root / "missing/x.md"); });
    EXPECT_TRUE(missing.error.starts_with("Failed to write ")) << missing.error;
    EXPECT_EQ(missing.out + missing.err, "");
  }
  {
    // Declared before the guard, so it is destroyed after it: DISPLAY is restored while the server
    // still runs. The server must also outlive the clipboard check at the end of this scope.
    const morvex_test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    EnvGuard display("DISPLAY", x.display().c_str());
    const auto p = morvex_test::printed([&] { return morvex::style::run(repo.root, false, std::nullopt); });
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "* Style sample: 7 files copied to clipboard\n");
    EXPECT_EQ(x.clipboard_once(doc), doc);
  }
}

}  // namespace
