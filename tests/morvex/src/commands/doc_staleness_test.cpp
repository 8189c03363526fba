/*
 * Tests the decision whether a doc comment is older than the code it describes. Blame output gives
 * a commit for each line, the log gives each commit a rank with 0 as the newest, and a symbol's
 * doc is found again by kind, name and text. The smallest rank among the doc's lines is then
 * compared with the smallest among the code's lines: the doc is stale when the code's is smaller,
 * and fresh when they are equal. The first tests take these steps one at a time, the later ones
 * run them together on temporary git repositories, and the last ones fill in a history by hand.
 */
#include "morvex/src/commands/doc_staleness.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "base/src/process.hpp"
#include "morvex/src/commands/extracted_symbols.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ds = morvex::commands::doc_staleness;
namespace idx = morvex::index;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using tarnwick::doc_comment::LinkedDocComment;
using tarnwick::doc_linker::DocSymbolKind;

namespace {

// Both ids have exactly 40 hex digits. The second mixes upper and lower case, which the header
// parser must both accept.
const std::string kA(40, 'a');
const std::string kB = "0123456789ABCDEFabcdef0123456789abcdef01";

// Returns what git printed, so a call can serve as the input of a parser.
std::string git(const std::filesystem::path& root, std::vector<std::string> args) {
  return morvex_test::run_git(root, std::move(args));
}

}  // namespace

// A header is 40 hex digits at the very start of the line, followed by two or three plain numbers.
// Source lines come after a tab in this format, so the tab alone keeps code that looks like a
// header from adding an id. A wrongly accepted or dropped line would shift the ids of all lines
// after it.
TEST(BlameLineCommits, HeadersOnly) {
  struct Case {
    const char* name;
    std::string blame;
    std::vector<std::string> ids;
  } cases[] = {
      {"header with a group count", kA + " 1 1 2\nauthor x\n\tcode\n" + kB + " 2 2\n\tmore\n", {kA, kB}},
      {"39 digits", kA.substr(1) + " 1 1\n", {}},
      {"41 digits", kA + "a 1 1\n", {}},
      {"a sign in the line number", kA + " +1 1\n", {}},
      {"a letter past f", std::string(39, 'a') + "g 1 1\n", {}},
      {"two tokens", kA + " 1\n", {}},
      {"content shaped like a header", "\t" + kA + " 12 12\n" + kB + " 3 3\n", {kB}},
      {"leading blank", " " + kA + " 1 1\n", {}},
      {"carriage returns and no final line feed", kA + " 1 1\r\n\tx\r\n" + kB + " 2 2", {kA, kB}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ds::blame_line_commits(c.blame), c.ids) << c.name;
}

// Checks the parser against a second output format of git itself, on a file whose lines come from
// three commits.
TEST(BlameLineCommits, AgreeWithGitsOwnPerLineIds) {
  TempRepo repo;
  // Points HOME at the repository so that git does not pick up the configuration in the user's own
  // home directory.
  EnvGuard home{"HOME", repo.root.c_str()};
  git(repo.root, {"init", "-q"});
  repo.write("src/a.rs", "fn one() {}\nfn two() {}\nfn three() {}\n");
  git(repo.root, {"add", "."});
  git(repo.root, {"commit", "-qm", "first"});
  repo.write("src/a.rs", "fn one() {}\nfn two_changed() {}\nfn three() {}\n");
  git(repo.root, {"commit", "-qam", "second"});
  // The third commit adds a source line that reads like a blame header.
  const std::string header_like = "\t" + kA + " 12 12";
  // One added line is the bare header text and the other has a tab of its own. Git puts another
  // tab before each, so neither may count as a header.
  repo.write("src/a.rs", "fn one() {}\nfn two_changed() {}\n" + kA + " 1 1\n" + header_like + "\nfn three() {}\n");
  git(repo.root, {"commit", "-qam", "third"});

  // The line-porcelain form repeats the header for every source line, which gives one id per line,
  // in file order.
  const auto ids = ds::blame_line_commits(git(repo.root, {"blame", "--line-porcelain", "--", "src/a.rs"}));
  std::vector<std::string> expected;
  // Without --root, git puts a caret before the id on lines from the first commit, and the first
  // 40 characters would no longer be the id.
  std::istringstream plain(git(repo.root, {"blame", "--root", "-l", "-s", "--", "src/a.rs"}));
  for (std::string line; std::getline(plain, line);) expected.push_back(line.substr(0, 40));
  // Three functions and two header-like lines. The fatal check also guards the indexing below.
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(ids, expected);
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_NE(expected[1], expected[2]);
}

// A doc is tied to a symbol only if kind, name and text all agree. The result holds pointers into
// the given list in list order, and more than one hit is returned as it is, leaving the caller to
// treat it as ambiguous.
TEST(LinkedDocsFor, ExactKindNameAndText) {
  auto doc = [](std::string text, std::optional<std::string> name, DocSymbolKind kind) {
    LinkedDocComment d;
    d.text = std::move(text);
    d.symbol_name = std::move(name);
    d.symbol_kind = kind;
    return d;
  };
  // Entries 0 and 5 are equal and both fit the symbol as a function. The others each differ from
  // it in text, kind or name.
  const std::vector<LinkedDocComment> linked = {
      doc("Parses input.", "parse", DocSymbolKind::Function),
      doc("Parses input!", "parse", DocSymbolKind::Function),  // one character off
      doc("Parses input.", "parse", DocSymbolKind::Type),
      doc("Parses input.", std::nullopt, DocSymbolKind::Unattached),
      doc("Parses input.", "other", DocSymbolKind::Function),
      doc("Parses input.", "parse", DocSymbolKind::Function),
  };
  idx::SymbolEntry symbol;
  symbol.name = "parse";
  symbol.doc_comment = "Parses input.";
  EXPECT_EQ(ds::linked_docs_for(linked, DocSymbolKind::Function, symbol),
            (std::vector<const LinkedDocComment*>{&linked[0], &linked[5]}));
  EXPECT_EQ(ds::linked_docs_for(linked, DocSymbolKind::Type, symbol),
            (std::vector<const LinkedDocComment*>{&linked[2]}));
  // The unattached entry has the right text and kind but no name, and a missing name does not
  // match "parse".
  EXPECT_TRUE(ds::linked_docs_for(linked, DocSymbolKind::Unattached, symbol).empty());
  // Only the full stop is gone, which is enough to lose both matches.
  symbol.doc_comment = "Parses input";
  EXPECT_TRUE(ds::linked_docs_for(linked, DocSymbolKind::Function, symbol).empty());
  // A symbol without a doc matches nothing, not even by chance.
  symbol.doc_comment.reset();
  EXPECT_TRUE(ds::linked_docs_for(linked, DocSymbolKind::Function, symbol).empty());
}

// Several index kinds fall together on one attachment kind, so a trait and a type look for the
// same sort of doc. Module and macro have none, and assess then gives up on the symbol with a
// reason instead of searching.
TEST(DocKindOf, IndexKindsOntoAttachmentKinds) {
  using K = idx::SymbolKind;
  const std::pair<K, std::optional<DocSymbolKind>> cases[] = {
      {K::Function, DocSymbolKind::Function}, {K::Type, DocSymbolKind::Type},       {K::Trait, DocSymbolKind::Type},
      {K::Interface, DocSymbolKind::Type},    {K::Static, DocSymbolKind::Static},   {K::Constant, DocSymbolKind::Static},
      {K::Module, std::nullopt},              {K::Macro, std::nullopt},
  };
  for (const auto& [kind, expected] : cases) EXPECT_EQ(ds::doc_kind_of(kind), expected) << base::enum_words::word(kind);
}

// Each span by the file's extension: (extension, lines, start line) to the last line.
TEST(DocumentationSpan, FormsByExtension) {
  using L = ds::Lines;
  struct Case {
    const char* name;
    std::string extension;
    L lines;
    // Lines count from 1, so both 0 and a number past the last line give no span.
    std::size_t start;
    // The last line of the doc, itself included. Empty means that no known doc form starts at the
    // given line or that the block is never closed.
    std::optional<std::size_t> end;
  } cases[] = {
      {"rust run", "rs", {"/// a", "  /// b  ", "fn f() {}"}, 1, 2},
      {"rust run ends before four slashes", "rs", {"/// a", "//// aside", "/// c", "fn f() {}"}, 1, 1},
      {"rust starts on four slashes", "rs", {"//// a", "fn f() {}"}, 1, std::nullopt},
      {"rust inner and attribute docs", "rs", {"//! a", "#[doc = \"b\"]", "#![doc = \"c\"]", "fn f"}, 1, 3},
      {"rust attribute without the blank", "rs", {"#[doc=\"b\"]", "fn f"}, 1, std::nullopt},
      {"rust from the middle", "rs", {"/// a", "/// b", "fn f"}, 2, 2},
      {"go line comments", "go", {"// A does.", "//more", "func A() {}"}, 1, 2},
      {"go block", "go", {"/* A does. */", "func A() {}"}, 1, std::nullopt},
      {"swift needs three slashes", "swift", {"/// a", "// b", "func a() {}"}, 1, 1},
      {"c++ line run", "hpp", {"/// a", "/// b", "int f();"}, 1, 2},
      {"c++ doc block", "cc", {"/** a", " * b", " */", "int f();"}, 1, 3},
      {"c++ bang block", "h", {"/*! a */", "int f();"}, 1, 1},
      {"c++ plain block", "cpp", {"/* a */", "int f();"}, 1, std::nullopt},
      {"c++ unclosed block", "cxx", {"/** a", "int f();"}, 1, std::nullopt},
      {"js one-line block", "js", {"/** Adds. */", "function add() {}"}, 1, 1},
      {"tsx block", "tsx", {"  /**", "   * x", "   */", "f"}, 1, 3},
      {"mjs line comment", "mjs", {"// x", "f"}, 1, std::nullopt},
      {"python one line", "py", {"def f():", "    \"\"\"Does.\"\"\"", "    return 1"}, 2, 2},
      {"python raw over three lines", "py", {"def f():", "    r\"\"\"Does.", "    more", "    \"\"\"", "  x"}, 2, 4},
      {"python single quotes and rb", "py", {"rb'''x", "y'''"}, 1, 2},
      {"python closing line too short", "py", {"'''x", "''", "a'''"}, 1, 3},
      {"python f prefix", "py", {"f\"\"\"x\"\"\""}, 1, 1},
      {"python u prefix", "py", {"u\"\"\"x\"\"\""}, 1, std::nullopt},
      {"python unclosed", "py", {"\"\"\"x", "y"}, 1, std::nullopt},
      {"cjs has no form", "cjs", {"/** a */", "function f() {}"}, 1, std::nullopt},
      {"four-letter extension", "java", {"/** a */", "f"}, 1, std::nullopt},
      {"no extension", "", {"/// a", "f"}, 1, std::nullopt},
      {"line 0", "rs", {"/// a"}, 0, std::nullopt},
      {"beyond the file", "rs", {"/// a"}, 2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ds::documentation_span_end(c.extension, c.lines, c.start), c.end) << c.name;
  // The shared step functions at their edges.
  const L lines = {"// a", "// b"};
  EXPECT_EQ(ds::line_block_end(lines, 3, [](std::string_view) { return true; }), std::nullopt);
  // A run that reaches the end of the file ends on the last line.
  EXPECT_EQ(ds::attached_doc_end(lines, 2, "//"), 2u);
  EXPECT_EQ(ds::block_comment_end({"x", "*/"}, 1, "/**"), 2u);
  EXPECT_EQ(ds::python_docstring_end({"x"}, 1, "\"\"\"a\"\"\""), 1u);
}

// A smaller rank is a newer commit, so ranks 3 and 1 give 1. Ids that are not in the table are
// skipped, and the result is empty only when no id is known. This is why one uncommitted line does
// not spoil a whole span.
TEST(NewestRank, SmallestKnownRank) {
  const ds::CommitRanks ranks = {{kA, 3}, {kB, 1}};
  EXPECT_EQ(ds::newest_rank({kA, kB}, ranks), 1u);
  EXPECT_EQ(ds::newest_rank({kA, std::string(40, '0')}, ranks), 3u);
  EXPECT_EQ(ds::newest_rank({std::string(40, '0')}, ranks), std::nullopt);
  EXPECT_EQ(ds::newest_rank({}, ranks), std::nullopt);
}

namespace {

namespace fs = std::filesystem;
using morvex_test::extracted_symbols;

// Flattens the three verdicts into one string so that tables can hold them. An unavailable verdict
// becomes its reason, word for word, so rewording a reason breaks the rows that expect it.
std::string verdict_text(const ds::DocFreshness& f) {
  if (std::holds_alternative<ds::DocFreshness::Fresh>(f.value)) return "fresh";
  if (std::holds_alternative<ds::DocFreshness::Stale>(f.value)) return "stale";
  return std::get<ds::DocFreshness::Unavailable>(f.value).reason;
}

// One state of a file and the verdicts it gives: each named symbol's (the first record
// of the name) verdict, or the load's error under the name "<load>".
struct Step {
  std::string text;
  // When false, the text stays an uncommitted change in the work tree, and blame finds no listed
  // commit for the changed lines.
  bool commit = true;
  std::vector<std::pair<std::string, std::string>> expected;
  bool reindex = true;  // false: the index records stay those of the previous step
};

// The steps share one repository and overwrite the same path, so a verdict depends on the commits
// of the steps before it.
struct FileCase {
  const char* name;
  std::string path;
  std::vector<Step> steps;
};

// The order within a step matters: the file is written and committed before the symbols are
// extracted and the history is loaded, so that both see the same text. A fatal check returns from
// this function and skips the remaining cases.
void run_cases(const std::vector<FileCase>& cases) {
  for (const FileCase& c : cases) {
    // A fresh repository for each case keeps commits of one case out of the ranks of the next.
    morvex_test::GitRepo repo;
    // Lives outside the step loop so that a step without reindexing still has the records of the
    // step before.
    std::vector<idx::SymbolEntry> symbols;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      repo.write(c.path, step.text);
      if (step.commit) repo.commit("step " + std::to_string(i));
      if (step.reindex) symbols = extracted_symbols(repo.root(), c.path);
      // Loaded again for each step, since a new commit changes the blame ids and moves every older
      // rank up by one.
      const auto history = ds::FileDocHistory::load(repo.root(), c.path);
      for (const auto& row : step.expected) {
        const auto& name = row.first;
        const auto& expected = row.second;
        if (name == "<load>") {
          EXPECT_EQ(history ? "loaded" : history.message(), expected) << c.name << " step " << i;
          continue;
        }
        ASSERT_TRUE(history) << c.name << " step " << i << ": " << history.message();
        const auto symbol = std::find_if(symbols.begin(), symbols.end(), [&](const auto& s) { return s.name == name; });
        // Stops before the iterator is dereferenced if the extractor did not find the name.
        ASSERT_NE(symbol, symbols.end()) << c.name << " step " << i << ": no symbol " << name;
        EXPECT_EQ(verdict_text(history->assess(*symbol)), expected) << c.name << " step " << i << ": " << name;
      }
    }
  }
}

// Lines 1-9 of filler, the doc on line 10 and the function on lines 11-13.
std::string rust_file(std::string_view doc, std::string_view body) {
  std::string out;
  for (int i = 1; i <= 9; ++i) out += "// line " + std::to_string(i) + "\n";
  return out + "/// " + std::string(doc) + "\npub fn load() -> u32 {\n    " + std::string(body) + "\n}\n";
}

// These reasons belong to successive stages: no linked doc matches the record, the doc is found
// but its last line cannot be told, no doc line has a ranked commit, and no code line has one.
// When both histories are unknown, the doc's reason is the one given.
constexpr const char* kNoAttachment = "extraction could not reproduce the indexed doc attachment";
constexpr const char* kNoSpan = "attached documentation form has no proven exact span";
constexpr const char* kNoDocHistory = "documentation history is unavailable";
constexpr const char* kNoSymbolHistory = "symbol source history is unavailable";

}  // namespace

TEST(DocFreshness, RustLineDocsOnGit) {
  // In the case with four slashes the last commit touches only the aside. Were it part of the doc,
  // the doc would get rank 0 and turn fresh; as it is not, the older doc line decides and the
  // verdict stays stale.
  run_cases({
      {"doc on line 10, body on 12",
       "src/lib.rs",
       {{rust_file("Loads the value.", "1"), true, {{"load", "fresh"}}},
        {rust_file("Loads the value.", "2"), true, {{"load", "stale"}}},      // only line 12 changed
        {rust_file("Loads the new value.", "2"), true, {{"load", "fresh"}}}}},  // only line 10 changed
      {"four slashes end the block",
       "src/lib.rs",
       {{"/// Reads.\n//// aside\npub fn read() -> u32 {\n    1\n}\n", true, {{"read", "fresh"}}},
        {"/// Reads.\n//// aside\npub fn read() -> u32 {\n    2\n}\n", true, {{"read", "stale"}}},
        // The aside is no part of the doc: changing it leaves the doc as old as it was.
        {"/// Reads.\n//// other aside\npub fn read() -> u32 {\n    2\n}\n", true, {{"read", "stale"}}}}},
      {"one commit changes the doc and the code",
       "src/lib.rs",
       {{rust_file("Loads.", "1"), true, {{"load", "fresh"}}},
        {rust_file("Loads the value.", "3"), true, {{"load", "fresh"}}}}},
      {"CRLF lines",
       "src/lib.rs",
       {{"/// Loads.\r\npub fn load() -> u32 {\r\n    1\r\n}\r\n", true, {{"load", "fresh"}}},
        {"/// Loads.\r\npub fn load() -> u32 {\r\n    2\r\n}\r\n", true, {{"load", "stale"}}}}},
  });
}

// In the triple-slash case the last step changes only the second doc line. That is enough for
// fresh, because the newest line of the doc counts, not the first.
TEST(DocFreshness, ScriptAndCppBlocksOnGit) {
  run_cases({
      {"a one-line JavaScript block",
       "web/add.js",
       {{"/** Adds one. */\nexport function add(a) {\n  return a + 1;\n}\n", true, {{"add", "fresh"}}},
        {"/** Adds one. */\nexport function add(a) {\n  return a + 2;\n}\n", true, {{"add", "stale"}}}}},
      {"C++ with triple slashes",
       "src/add.hpp",
       {{"/// Adds one.\n/// Always.\ninline int add(int a) {\n  return a + 1;\n}\n", true, {{"add", "fresh"}}},
        {"/// Adds one.\n/// Always.\ninline int add(int a) {\n  return a + 2;\n}\n", true, {{"add", "stale"}}},
        {"/// Adds one.\n/// Always!\ninline int add(int a) {\n  return a + 2;\n}\n", true, {{"add", "fresh"}}}}},
      // The extractors link no plain block, so the index carries no doc to find.
      {"C++ with a plain block",
       "src/add.hpp",
       {{"/* Adds one. */\ninline int add(int a) {\n  return a + 1;\n}\n", true, {{"add", kNoAttachment}}}}},
  });
  // The extractors read no cjs file, so a record of one never finds its doc.
  morvex_test::GitRepo repo;
  repo.write("lib/add.cjs", "/** Adds one. */\nfunction add(a) {\n  return a + 1;\n}\nmodule.exports = { add };\n");
  repo.commit("cjs");
  idx::SymbolEntry add;
  add.name = "add";
  add.file = "lib/add.cjs";
  add.start_line = 2;
  add.end_line = 4;
  add.doc_comment = "Adds one.";
  const auto history = ds::FileDocHistory::load(repo.root(), "lib/add.cjs");
  // Loading works for a file the extractors cannot read, since text, blame and log are all there.
  // The list of docs is merely empty, and the lack shows up in assess.
  ASSERT_TRUE(history) << history.message();
  EXPECT_TRUE(history->docs.empty());
  EXPECT_EQ(verdict_text(history->assess(add)), kNoAttachment);
}

// A docstring lies inside the function's own line range, so its lines must be taken out of the
// code. Otherwise every edit of a docstring would also make the code newer, and the two could
// never be told apart.
TEST(DocFreshness, PythonDocstringsOnGit) {
  const std::string v1 = "def load(x):\n    r\"\"\"Loads it.\n    More.\n    \"\"\"\n    return x\n";
  const std::string v2 = "def load(x):\n    r\"\"\"Loads it.\n    Much more.\n    \"\"\"\n    return x\n";
  const std::string v3 = "def load(x, y=1):\n    r\"\"\"Loads it.\n    Much more.\n    \"\"\"\n    return x + y\n";
  run_cases({
      {"raw docstring over three lines",
       "pkg/load.py",
       {{v1, true, {{"load", "fresh"}}},
        {v2, true, {{"load", "fresh"}}},
        // Only the lines outside the docstring are the function's code: with them all
        // uncommitted, its history is unknown.
        {v3, false, {{"load", kNoSymbolHistory}}},
        {v3, true, {{"load", "stale"}}}}},
  });
}

TEST(DocFreshness, MatchingAndHistoryEdgesOnGit) {
  // Both functions share name, kind and doc text, so the search finds two docs and has no ground
  // to choose one.
  const std::string overloads =
      "/// Adds one.\ninline int add(int a) {\n  return a + 1;\n}\n\n/// Adds one.\ninline double add(double a) {\n"
      "  return a + 1;\n}\n";
  run_cases({
      {"same-doc overloads", "src/add.hpp", {{overloads, true, {{"add", "multiple extracted docs ambiguously match this symbol"}}}}},
      {"a doc edited after indexing",
       "src/lib.rs",
       {{rust_file("Loads.", "1"), true, {{"load", "fresh"}}},
        {rust_file("Loads more.", "1"), true, {{"load", kNoAttachment}}, false}}},
      {"an uncommitted edit of the code",
       "src/lib.rs",
       {{rust_file("Loads.", "1"), true, {{"load", "fresh"}}}, {rust_file("Loads.", "2"), false, {{"load", "fresh"}}}}},
      {"an uncommitted symbol",
       "src/lib.rs",
       {{rust_file("Loads.", "1"), true, {{"load", "fresh"}}},
        {rust_file("Loads.", "1") + "\n/// Saves.\npub fn save() {\n}\n", false, {{"save", kNoDocHistory}}}}},
  });
}

// Blame follows the lines through the rename to the first commit, while the log for the new path
// starts at the rename. The ids of the doc lines are therefore missing from the ranks, and the
// verdict is unavailable rather than a guess.
TEST(DocFreshness, RenamedFileLinesComeFromUnlistedCommits) {
  morvex_test::GitRepo repo;
  repo.write("src/a.rs", rust_file("Loads.", "1"));
  repo.commit("first");
  repo.git({"mv", "src/a.rs", "src/b.rs"});
  repo.commit("rename");
  const auto history = ds::FileDocHistory::load(repo.root(), "src/b.rs");
  ASSERT_TRUE(history) << history.message();
  EXPECT_EQ(history->commit_ranks.size(), 1u);  // git log without --follow lists the rename only
  EXPECT_EQ(verdict_text(history->assess(extracted_symbols(repo.root(), "src/b.rs").front())), kNoDocHistory);
}

// Covers the errors of load in the order of its work: the path, the source text, blame, then the
// log. The file that is not UTF-8 lies outside any work tree and still gives the source error,
// which shows that the text is checked before git's answer counts.
TEST(DocFreshness, LoadFailures) {
  morvex_test::GitRepo repo;
  repo.write("src/lib.rs", rust_file("Loads.", "1"));
  repo.commit("first");
  const std::string real_git = morvex_test::real_git();
  TempRepo plain;
  plain.write("src/lib.rs", rust_file("Loads.", "1"));
  plain.write("bad.rs", "/// \xff\xfe\npub fn f() {}\n");
  // Opening a FIFO to read can block until someone writes to it, so load has to refuse it by file
  // type.
  ASSERT_EQ(::mkfifo((repo.root() / "src/pipe.rs").c_str(), 0600), 0);

  struct Case {
    const char* name;
    fs::path root;
    std::string path;
    std::string stand_in;  // the body of a stand-in git; empty: the real one; "none": no git at all
    std::string error;
  } cases[] = {
      {"leaves the root", repo.root(), "../x.rs", "", "source unavailable: path leaves the project root"},
      {"absolute", repo.root(), (repo.root() / "src/lib.rs").string(), "", "source unavailable: path leaves the project root"},
      {"empty", repo.root(), "", "", "source unavailable: path leaves the project root"},
      {"a FIFO", repo.root(), "src/pipe.rs", "",
       "source unavailable: Failed to read " + (repo.root() / "src/pipe.rs").string() + ": not a regular file"},
      {"missing", repo.root(), "src/none.rs", "",
       "source unavailable: Failed to read " + (repo.root() / "src/none.rs").string() + ": No such file or directory"},
      {"not UTF-8", plain.root, "bad.rs", "", "source unavailable: not valid UTF-8"},
      {"not a work tree", plain.root, "src/lib.rs", "", "git blame failed for indexed source"},
      {"git missing from PATH", repo.root(), "src/lib.rs", "none", "git blame unavailable: No such file or directory"},
      {"a git that hangs", repo.root(), "src/lib.rs", "exec sleep 30", "git blame failed for indexed source"},
      {"log fails", repo.root(), "src/lib.rs",
       "case \"$5\" in log) exit 128;; esac\nexec '" + real_git + "' \"$@\"", "git history failed for indexed source"},
      {"log hangs", repo.root(), "src/lib.rs",
       "case \"$5\" in log) exec sleep 30;; esac\nexec '" + real_git + "' \"$@\"",
       "git history failed for indexed source"},
  };
  for (const auto& c : cases) {
    TempRepo bin_dir;
    // For "none" PATH gets an empty directory, so starting git fails. That gives "unavailable"
    // with the system's message, unlike a git that starts and then fails.
    const fs::path bin = c.stand_in == "none" ? bin_dir.root : morvex_test::stand_in_git(bin_dir.root, c.stand_in);
    EnvGuard path{"PATH", c.stand_in.empty() ? std::getenv("PATH") : bin.c_str()};
    const auto started = std::chrono::steady_clock::now();
    const auto history = ds::FileDocHistory::load(c.root, c.path, std::chrono::milliseconds(300));
    ASSERT_FALSE(history) << c.name;
    EXPECT_EQ(history.message(), c.error) << c.name;
    // Shows that a hanging git is given up and not waited for, with ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
  }
}

// The one probe before the per-file loads: only a git that answers "true" in time lets them run.
TEST(DocFreshness, TheWorkTreeProbe) {
  morvex_test::GitRepo repo;
  repo.write("src/lib.rs", rust_file("Loads.", "1"));
  repo.commit("first");
  TempRepo plain;
  // A git that cannot be started counts as inside, unlike one that hangs or says no. The per-file
  // load then goes ahead and can give the more exact reason, that git is unavailable.
  struct Case {
    const char* name;
    fs::path root;
    std::string stand_in;  // as in LoadFailures
    bool inside;
  } cases[] = {
      {"a work tree", repo.root(), "", true},
      {"no work tree", plain.root, "", false},
      {"a git that hangs", repo.root(), "exec sleep 30", false},
      {"git missing from PATH", repo.root(), "none", true},
  };
  for (const auto& c : cases) {
    TempRepo bin_dir;
    const fs::path bin = c.stand_in == "none" ? bin_dir.root : morvex_test::stand_in_git(bin_dir.root, c.stand_in);
    EnvGuard path{"PATH", c.stand_in.empty() ? std::getenv("PATH") : bin.c_str()};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ds::in_work_tree(c.root, std::chrono::milliseconds(300)), c.inside) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
  }
}

// Histories made by hand reach what the extractors never link.
TEST(DocFreshness, AssessHandMadeHistories) {
  // The last id is in no rank table, so it acts as a commit the log does not list.
  const std::string c1(40, '1'), c2(40, '2'), zero(40, '0');
  auto history = [&](std::string path, std::string source, std::uint64_t doc_line, std::vector<std::string> commits) {
    ds::FileDocHistory h = ds::FileDocHistory::from_texts(std::move(path), std::move(source), "", "");
    // Drops whatever from_texts linked by itself. An equal doc left in place would make the match
    // ambiguous.
    h.docs.clear();
    LinkedDocComment doc;
    doc.text = "Adds.";
    doc.symbol_name = "add";
    doc.symbol_kind = DocSymbolKind::Function;
    doc.line = doc_line;
    h.docs.push_back(doc);
    h.line_commits = std::move(commits);
    h.commit_ranks = {{c2, 0}, {c1, 1}};
    return h;
  };
  idx::SymbolEntry add;
  add.name = "add";
  add.start_line = 2;
  add.end_line = 3;
  add.doc_comment = "Adds.";
  // Where the ids are c1, c1, c2, the doc has rank 1 and the code the smaller of 1 and 0, so it is
  // stale. With c2 first it is the other way round and fresh.
  struct Case {
    const char* name;
    ds::FileDocHistory history;
    idx::SymbolKind kind;
    std::string verdict;
  } cases[] = {
      {"a plain block", history("/r/a.cpp", "/* Adds. */\nint add() {\n}\n", 1, {c1, c1, c1}), idx::SymbolKind::Function,
       kNoSpan},
      {"a doc line past the end", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 9, {c1, c1, c1}),
       idx::SymbolKind::Function, kNoSpan},
      {"no extension", history("/r/Makefile", "/// Adds.\nfn add() {\n}\n", 1, {c1, c1, c1}), idx::SymbolKind::Function,
       kNoSpan},
      {"a macro", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {c1, c1, c1}), idx::SymbolKind::Macro,
       "symbol form has no doc attachment contract"},
      {"attached to a type, not a function", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {c1, c1, c1}),
       idx::SymbolKind::Type, kNoAttachment},
      // The blame output is one line short: the last line is left out.
      {"lines past the blame output", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {c1, c1}),
       idx::SymbolKind::Function, "fresh"},
      {"code newer than the doc", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {c1, c1, c2}),
       idx::SymbolKind::Function, "stale"},
      {"the doc newer than the code", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {c2, c1, c1}),
       idx::SymbolKind::Function, "fresh"},
      {"no blame at all", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {}), idx::SymbolKind::Function,
       kNoDocHistory},
      {"an unlisted code commit", history("/r/a.rs", "/// Adds.\nfn add() {\n}\n", 1, {c1, zero, zero}),
       idx::SymbolKind::Function, kNoSymbolHistory},
  };
  for (auto& c : cases) {
    // The record is shared by all rows and only its kind changes. With the kind set to type, the
    // doc linked to a function no longer matches.
    add.kind = c.kind;
    EXPECT_EQ(verdict_text(c.history.assess(add)), c.verdict) << c.name;
  }
}

// Copies of a history share its text, so the lines stay valid.
TEST(DocFreshness, CopiesShareTheText) {
  // Held in an optional so that the original can be destroyed while the copy lives on.
  std::optional<ds::FileDocHistory> original =
      ds::FileDocHistory::from_texts("/r/a.rs", "/// Adds.\npub fn add() {\n}\n", "", "");
  const ds::FileDocHistory copy = *original;
  // If the copy's lines referred to text owned by the original alone, the reads below would touch
  // freed memory.
  original.reset();
  // The final line feed does not start a fourth, empty line.
  ASSERT_EQ(copy.lines.size(), 3u);
  EXPECT_EQ(copy.lines[1], "pub fn add() {");
  ASSERT_EQ(copy.docs.size(), 1u);
  EXPECT_EQ(copy.docs[0].line, 1u);
}
