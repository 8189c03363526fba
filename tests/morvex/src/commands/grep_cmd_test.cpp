// grep on an index that `generate` wrote for a small repository: which files it reads,
// how it labels and orders the hits, and what it refuses.

#include "morvex/src/commands/grep_cmd.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/index/files.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/morvex/src/git_repo.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = morvex::commands::grep_cmd;
using base_test::printed;
using tarnwick::file_context::FileContextKind;

// The files of the hit lines, in their order, each once.
std::vector<std::string> hit_files(const std::string& out) {
  // The output is a summary, a blank line, then one line per hit that begins "path:number". The
  // first "\n\n" marks where the hits start. Without one, as when a command fails and prints
  // nothing, the result is empty.
  std::vector<std::string> files;
  const std::size_t body = out.find("\n\n");
  std::string_view rest = body == std::string::npos ? std::string_view() : std::string_view(out).substr(body + 2);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    // The path ends at the first colon, so this works only for fixture paths that hold no colon
    // themselves.
    const std::string file(line.substr(0, line.find(':')));
    // Only neighbours are compared. Hits in a, a, b give {a, b}, but a, b, a would give {a, b, a},
    // so a comparison with a vector also shows whether the hits of one file stay together.
    if (files.empty() || files.back() != file) files.push_back(file);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return files;
}

// A tree in which every written file contains "needle", so a path missing from the hits means the
// file was not searched, not that it had no match. The member order matters: `root` is built from
// `parent.root`, so `parent` must be declared first, and both are ready before the constructor
// body writes anything.
struct Selection {
  morvex_test::TempRepo parent;
  fs::path root = parent.root / ".hidden-root";  // the root itself may be hidden
  void write(const std::string& rel, std::string_view text) const {
    fs::create_directories((root / rel).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next step or `generate` reads it.
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  Selection() {
    write("Cargo.toml", "# needle\n[package]\nname = \"walker\"\nversion = \"0.1.0\"\ndescription = \"Walks.\"\n");
    write("src/lib.rs", "pub mod walk;\n// needle\n");
    write("src/walk.rs", "pub fn walk_tree() -> u32 {\n    7 // needle\n}\n");
    write("src/builder.rs", "// needle\n");
    // These names differ only in case, and the expected sets hold src/Build but not src/build or
    // src/target, even though all three are plain files. The fixture needs a case-sensitive file
    // system; elsewhere the second write would replace the first.
    write("src/Build", "needle\n");
    write("src/build", "needle\n");
    write("src/target", "needle\n");
    // From here to target/debug come build outputs, and a little further down hidden files. None
    // of them is in any expected set, so not even the switch for everything may bring them back.
    write("build/out.rs", "// needle\n");
    write("dist/out.js", "// needle\n");
    write("target/debug/out.rs", "// needle\n");
    write(".env", "needle\n");
    write(".github/workflows/ci.yml", "needle: 1\n");
    write("src/.hidden.rs", "// needle\n");
    write("tests/walk_test.rs", "// needle\n");
    write("benches/walk_bench.rs", "// needle\n");
    write("examples/demo.rs", "// needle\n");
    write("README.md", "needle\n");
    write("yarn.lock", "needle\n");
    write("scripts/run.sh", "# needle\n");
    write("node_modules/pkg/index.js", "// needle\n");
    write("vendor/lib/v.rs", "// needle\n");
    write("assets/logo.svg", "<svg>needle</svg>\n");
    write("generated/api.rs", "// needle\n");
    // The word "target" in a file name with an extension does not exclude the file: this one
    // belongs to the default set.
    write("outside/target.rs", "// needle\n");
    // Both links lead to text that is also reachable by its real path. If the walk followed them,
    // src/linked.rs or linked_dir/... would appear as extra files and the set comparison would
    // fail.
    fs::create_symlink(root / "src/walk.rs", root / "src/linked.rs");
    fs::create_directory_symlink(root / "src", root / "linked_dir");
    morvex_test::generate_index(root);
    // This comes after `generate`, which writes MORVEX.md itself, so that the needle is surely in
    // the final file. The path is expected only with the generated switch or the one for
    // everything.
    std::ofstream(root / "MORVEX.md", std::ios::app) << "\nneedle\n";
  }
};

// The files found with every switch off. Each switch adds its own group to this set and takes
// nothing away.
const std::set<std::string> kSource = {"outside/target.rs", "src/Build", "src/builder.rs", "src/lib.rs", "src/walk.rs"};

// `a` is taken by value, so joining onto kSource leaves the constant unchanged for later cases.
// Paths present in both sets are kept once.
std::set<std::string> joined(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(GrepCmd, SelectsFilesByWalkIndexKindAndPathCategory) {
  const Selection s;
  const std::set<std::string> tests = {"benches/walk_bench.rs", "examples/demo.rs", "tests/walk_test.rs"};
  const std::set<std::string> config = {"Cargo.toml", "README.md", "scripts/run.sh", "yarn.lock"};
  const std::set<std::string> generated = {"MORVEX.md", "assets/logo.svg", "generated/api.rs"};
  const std::set<std::string> vendor = {"node_modules/pkg/index.js", "vendor/lib/v.rs"};
  // The union of the five groups, not of all files written: build outputs, hidden files,
  // src/build, src/target and the links are left out on purpose, so the "all" case also checks
  // what no switch reaches.
  const auto all = joined(joined(joined(joined(kSource, tests), config), generated), vendor);
  const struct {
    const char* what;
    std::array<bool, 5> switches;  // tests, vendor, generated, config, all
    std::set<std::string> files;
  } cases[] = {
      {"default", {false, false, false, false, false}, kSource},
      {"tests", {true, false, false, false, false}, joined(kSource, tests)},
      {"vendor", {false, true, false, false, false}, joined(kSource, vendor)},
      {"generated", {false, false, true, false, false}, joined(kSource, generated)},
      {"config", {false, false, false, true, false}, joined(kSource, config)},
      {"all", {false, false, false, false, true}, all},
  };
  for (const auto& c : cases) {
    const auto& w = c.switches;
    const auto p = printed([&] { return g::grep_cmd(s.root, "needle", w[0], w[1], w[2], w[3], w[4]); });
    ASSERT_EQ(p.error, "") << c.what;
    const auto files = hit_files(p.out);
    // Comparing sets catches both missing and extra files but ignores order, which the summary
    // test checks instead.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), c.files) << c.what << "\n" << p.out;
  }
  // The root reached through a link is walked; the links below it are not.
  const fs::path link = s.parent.root / "root-link";
  // The link is placed beside the root, not inside it, so it adds nothing to the tree being
  // searched. The expected paths are the same as before because hits are named relative to the
  // root.
  fs::create_directory_symlink(s.root, link);
  const auto p = printed([&] { return g::grep_cmd(link, "needle", false, false, false, false, false); });
  const auto files = hit_files(p.out);
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), kSource) << p.out;
}

// Hand-written index records give plain src/ paths a kind that their names alone do not decide. A
// Test or Benchmark record holds a file back until the tests switch is on and labels its hits
// [test]. An Example record alone does neither, while examples/demo.rs in the tree above does need
// the switch.
TEST(GrepCmd, TheIndexKindOfAFileWeighsBesideItsPath) {
  morvex_test::QueryIndex idx;
  idx.write("src/checks.rs", "needle\n");    // recorded as a test: searched only with the switch
  idx.write("src/demo.rs", "needle\n");      // recorded as an example: searched by default
  idx.write("src/bench_it.rs", "needle\n");  // recorded as a benchmark
  idx.put("files.json", std::vector{morvex_test::file_entry("src/checks.rs", FileContextKind::Test),
                                    morvex_test::file_entry("src/demo.rs", FileContextKind::Example),
                                    morvex_test::file_entry("src/bench_it.rs", FileContextKind::Benchmark)});
  auto p = printed([&] { return g::grep_cmd(idx.root, "needle", false, false, false, false, false); });
  EXPECT_EQ(p.out, "src/demo.rs (1 hit)\n\nsrc/demo.rs:1 [call] needle\n");
  p = printed([&] { return g::grep_cmd(idx.root, "needle", true, false, false, false, false); });
  // All three files have one hit and no definition, so the tie is settled by path: bench_it,
  // checks, demo.
  EXPECT_EQ(p.out,
            "src/bench_it.rs (1 hit)\nsrc/checks.rs (1 hit)\nsrc/demo.rs (1 hit)\n\n"
            "src/bench_it.rs:1 [test] needle\nsrc/checks.rs:1 [test] needle\nsrc/demo.rs:1 [call] needle\n");
}

// Pins the whole output to the byte. Files with a definition come first, then those with more
// hits, then path order. The summary names eight files and counts the rest, while the hit lines
// below it are not cut.
TEST(GrepCmd, SummaryOrderDefinitionsAndTheMoreFilesLine) {
  morvex_test::TempRepo repo;
  repo.write("Cargo.toml", "[package]\nname = \"many\"\nversion = \"0.1.0\"\ndescription = \"Many.\"\n");
  repo.write("src/lib.rs", "pub fn find_me() -> u8 {\n    1\n}\n\npub fn other() -> u8 { find_me() }\n");
  // Fifty hits in a file whose name sorts last: its second place shows that the hit count
  // outweighs the path, and its place below src/lib.rs shows that one definition outweighs fifty
  // plain hits.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "// find_me\n";
  repo.write("src/zz_many.rs", fifty);
  // Eight files tied at two hits each. With src/lib.rs and src/zz_many.rs that makes ten, so the
  // summary shows f1 to f6 and "2 more files". Single digits keep path order equal to number
  // order; f10 would sort before f2.
  for (int i = 1; i <= 8; ++i) repo.write(fmt::format("src/f{}.rs", i), "// find_me\n// find_me\n");
  morvex_test::generate_index(repo.root);
  const auto p = printed([&] { return g::grep_cmd(repo.root, "find_me", false, false, false, false, false); });
  ASSERT_EQ(p.error, "");
  std::string want =
      "src/lib.rs (2 hits, 1 def)\nsrc/zz_many.rs (50 hits)\n"
      "src/f1.rs (2 hits)\nsrc/f2.rs (2 hits)\nsrc/f3.rs (2 hits)\nsrc/f4.rs (2 hits)\nsrc/f5.rs (2 hits)\n"
      "src/f6.rs (2 hits)\n... 2 more files\n\n"
      "src/lib.rs:1 [def] pub fn find_me() -> u8 {\nsrc/lib.rs:5 [call] pub fn other() -> u8 { find_me() }\n";
  for (int i = 0; i < 50; ++i) want += "src/zz_many.rs:" + std::to_string(i + 1) + " [comment] // find_me\n";
  // f7 and f8 are missing from the summary but their hits are still listed.
  for (int i = 1; i <= 8; ++i) {
    want += fmt::format("src/f{0}.rs:1 [comment] // find_me\nsrc/f{0}.rs:2 [comment] // find_me\n", i);
  }
  EXPECT_EQ(p.out, want);
}

TEST(GrepCmd, LineEndsNulBytesInvalidTextAndLongLines) {
  morvex_test::QueryIndex idx;
  idx.write("src/crlf.rs", "a needle\r\nb\r\nneedle\r\nneedle\r");
  // The explicit length of 11 is needed because a string built from a plain literal would stop at
  // the first NUL. A NUL byte does not make the file binary: the hit is printed with both NULs in
  // it.
  idx.write("src/nul.rs", std::string("x\0needle\0y\n", 11));
  idx.write("src/bad.rs", "needle\n\xff\n");
  const std::string long_line = std::string(100000, 'x') + " needle " + std::string(100000, 'y');
  // The hit is expected in full, all 200008 characters, with only the blanks at both ends removed.
  idx.write("src/long.rs", "\t \t" + long_line + "  \t\n");
  for (const char* pattern : {"needle", "need+le"}) {  // the literal and the regular-expression paths
    const auto p = printed([&] { return g::grep_cmd(idx.root, pattern, false, false, false, false, false); });
    EXPECT_EQ(p.out, "src/crlf.rs (3 hits)\nsrc/long.rs (1 hit)\nsrc/nul.rs (1 hit)\n\n"
                     "src/crlf.rs:1 [call] a needle\nsrc/crlf.rs:3 [call] needle\nsrc/crlf.rs:4 [call] needle\n"
                     "src/long.rs:1 [call] " + long_line + "\nsrc/nul.rs:1 [call] " +
                     std::string("x\0needle\0y", 10) + "\n")
        << pattern;
  }
  // Anchors hold at each line's ends, also before a line's "\r\n".
  const auto anchored = printed([&] { return g::grep_cmd(idx.root, "^needle$", false, false, false, false, false); });
  EXPECT_EQ(anchored.out, "src/crlf.rs (1 hit)\n\nsrc/crlf.rs:3 [call] needle\n");
  const auto indented = printed([&] { return g::grep_cmd(idx.root, "^x", false, false, false, false, false); });
  // Matching sees the line before it is trimmed, so the long line, which begins with a tab, does
  // not match even though it is printed starting with x.
  EXPECT_EQ(hit_files(indented.out), std::vector<std::string>{"src/nul.rs"}) << "indentation prevents the match";
}

TEST(GrepCmd, FailuresComeBeforeAnyOutput) {
  morvex_test::QueryIndex idx;
  idx.write("src/a.rs", "fn a() {}\n" + std::string(40, 'a') + "!\n");
  // Offset 9 in the second case is the end of the pattern, "(unclosed" being nine characters long.
  const struct {
    const char* pattern;
    std::string error;
  } cases[] = {
      {"zzz", "No matches found."},
      {"(unclosed", "invalid regex pattern: invalid regular expression '(unclosed' at offset 9: missing closing parenthesis"},
      {"^(a+)+$", "pattern too complex: match limit exceeded in src/a.rs:2"},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return g::grep_cmd(idx.root, c.pattern, false, false, false, false, false); });
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.out, "");
  }
  // Damaged or unreadable index files name themselves; missing ones count as empty.
  const fs::path files = idx.root / ".morvex/files.json";
  // The steps from here on build on each other: each one damages or removes one index file and
  // leaves the earlier removals in place, so their order cannot be changed freely.
  idx.write(".morvex/files.json", "{broken");
  auto p = printed([&] { return g::grep_cmd(idx.root, "fn", false, false, false, false, false); });
  EXPECT_TRUE(p.error.starts_with("failed to parse " + files.string() + ": ")) << p.error;
  fs::remove(files);
  // A folder under the file's name exists but cannot be read as a file, which gives the read error
  // instead of the parse error. The old file must be removed first to free the name.
  fs::create_directory(files);
  p = printed([&] { return g::grep_cmd(idx.root, "fn", false, false, false, false, false); });
  EXPECT_TRUE(p.error.starts_with("failed to read " + files.string() + ": ")) << p.error;
  fs::remove(files);
  // This is valid JSON of the wrong shape, a number where a symbol record belongs, and it must be
  // reported as a parse failure as well.
  idx.write(".morvex/symbols.json", "[1]");
  p = printed([&] { return g::grep_cmd(idx.root, "fn", false, false, false, false, false); });
  EXPECT_TRUE(p.error.starts_with("failed to parse " + (idx.root / ".morvex/symbols.json").string() + ": "))
      << p.error;
  fs::remove(idx.root / ".morvex/symbols.json");
  p = printed([&] { return g::grep_cmd(idx.root, "fn", false, false, false, false, false); });
  // With no symbol records left, even the line that defines `a` is labelled [call]: definitions
  // are known from the index, not from the text alone.
  EXPECT_EQ(p.out, "src/a.rs (1 hit)\n\nsrc/a.rs:1 [call] fn a() {}\n");
  // Without an index the pattern is not even compiled.
  fs::remove(idx.root / ".morvex/project.json");
  EXPECT_EQ(printed([&] { return g::grep_cmd(idx.root, "(", false, false, false, false, false); }).error,
            "No index found - run morvex generate first");
}

// Checks single lines directly through `hit_line`, with metadata built in memory, so no repository
// or index on disk is needed.
TEST(GrepCmd, HitLabelsAndTags) {
  morvex::index::FileEntry core = morvex_test::file_entry("src/walk.rs");
  core.subsystem = "core";
  core.hotspot = true;
  morvex::index::FileEntry risky = morvex_test::file_entry("src/risky.rs");
  // The two scores, 50 and 49.9, enclose the limit: the first earns the [HOTSPOT] tag and the
  // second does not, without either file being flagged as a hotspot.
  risky.risk_score = 50.0f;
  morvex::index::FileEntry calm = morvex_test::file_entry("src/calm.rs");
  calm.risk_score = 49.9f;
  morvex::index::FileEntry recorded_test = morvex_test::file_entry("src/t.rs", FileContextKind::Test);
  std::vector<morvex::index::SymbolEntry> defs;
  for (const char* file : {"src/walk.rs", "src/risky.rs", "src/calm.rs", "src/t.rs", "src/plain.rs"}) {
    morvex::index::SymbolEntry s;
    s.file = file;
    s.start_line = 12;
    defs.push_back(s);
  }
  const g::SearchMetadata metadata = g::search_metadata({core, risky, calm, recorded_test}, defs);
  const struct {
    const char* line;
    std::uint32_t number;
    const char* file;
    const char* pattern;
    const char* text;
  } cases[] = {
      {"pub fn walk_tree(root: &Path) {", 12, "src/walk.rs", "walk_tree",
       "src/walk.rs:12 [def][core][HOTSPOT] pub fn walk_tree(root: &Path) {"},
      {"pub fn walk_tree(root: &Path) {", 12, "src/walk.rs", "Path", "src/walk.rs:12 [def][core][HOTSPOT] pub fn walk_tree(root: &Path) {"},
      {"pub fn walk_tree(root: &Path) {", 13, "src/walk.rs", "Path", "src/walk.rs:13 [call][core][HOTSPOT] pub fn walk_tree(root: &Path) {"},
      {"fn f() { root() }", 12, "src/plain.rs", "root", "src/plain.rs:12 [call] fn f() { root() }"},
      {"fn f() { root() }", 12, "src/plain.rs", "ro+t", "src/plain.rs:12 [call] fn f() { root() }"},
      {"const NAME: &str = \"walk\";", 12, "src/plain.rs", "walk", "src/plain.rs:12 [string] const NAME: &str = \"walk\";"},
      {"fn walk() -> &str { \"walk\" }", 12, "src/plain.rs", "walk", "src/plain.rs:12 [def] fn walk() -> &str { \"walk\" }"},
      {"    // walk the tree", 3, "src/plain.rs", "walk", "src/plain.rs:3 [comment] // walk the tree"},
      {"* walk", 3, "src/plain.rs", "walk", "src/plain.rs:3 [comment] * walk"},
      {"#include <walk.h>", 3, "src/plain.rs", "walk", "src/plain.rs:3 [comment] #include <walk.h>"},
      {"// walk", 3, "tests/walk.rs", "walk", "tests/walk.rs:3 [test] // walk"},
      {"// walk", 12, "src/t.rs", "walk", "src/t.rs:12 [test] // walk"},
      {"let s = \"walk\";", 3, "src/plain.rs", "walk", "src/plain.rs:3 [string] let s = \"walk\";"},
      {"let s = \\\"; walk()", 3, "src/plain.rs", "walk", "src/plain.rs:3 [call] let s = \\\"; walk()"},
      {"it's a walk", 3, "src/plain.rs", "walk", "src/plain.rs:3 [string] it's a walk"},
      {"walk(); \"walk\"", 3, "src/plain.rs", "walk", "src/plain.rs:3 [string] walk(); \"walk\""},
      {"x", 3, "src/risky.rs", "x", "src/risky.rs:3 [call][HOTSPOT] x"},
      {"x", 3, "src/calm.rs", "x", "src/calm.rs:3 [call] x"},
      {"\t fn x()  \t", 3, "src/other.rs", "x", "src/other.rs:3 [call] fn x()"},
      {"\xe2\x80\x83// walk\xe2\x80\x83", 3, "src/plain.rs", "walk", "src/plain.rs:3 [comment] // walk"},
      // Bytes that are not UTF-8 are searched around, never read past.
      {"le\xffw\\\xff\xff\x03w \"walk\"", 12, "src/plain.rs", "(?<=\\b)w\\w*",
       "src/plain.rs:12 [def] le\xffw\\\xff\xff\x03w \"walk\""},
  };
  for (const auto& c : cases) {
    auto pattern = g::compile_pattern(c.pattern);
    ASSERT_TRUE(pattern.ok());
    const auto hit = g::hit_line(c.line, c.number, c.file, *pattern, metadata);
    ASSERT_TRUE(hit.ok()) << c.line;
    EXPECT_EQ(hit->text, c.text);
    // The expected flag is read from the expected text, so the label and `is_def` cannot drift
    // apart unnoticed.
    EXPECT_EQ(hit->is_def, std::string_view(c.text).find(" [def]") != std::string_view::npos) << c.text;
  }
  // A pattern without special characters is kept as a literal. A dot makes it a regular
  // expression, and the empty pattern is not treated as a literal either.
  EXPECT_TRUE(g::compile_pattern("walk_tree")->literal.has_value());
  EXPECT_FALSE(g::compile_pattern("walk.tree")->literal.has_value());
  EXPECT_FALSE(g::compile_pattern("")->literal.has_value());
}

}  // namespace

// pytest keeps its whole implementation in the private package src/_pytest: it is the
// project's own code, found by the default search, with production callers, in its
// engine layers; pip's `_vendor` folder is what vendoring means.
TEST(GrepCommand, APrivatePackageIsTheProjectsOwnCode) {
  morvex_test::TempRepo repo;
  repo.write("pyproject.toml", "[project]\nname = \"pytest\"\n");
  repo.write("src/_pytest/terminal.py", "def pytest_addoption(parser):\n    parser.addoption(\"--quiet\")\n");
  repo.write("src/_pytest/capture.py", "def pytest_addoption(parser):\n    parser.addoption(\"--capture\")\n");
  // This is a caller, not a definition: "def pytest_addoption" does not match it, so the file is
  // absent from the hits, but the kind and layer checks at the end still cover it.
  repo.write("src/_pytest/config/__init__.py",
             "def register(hook):\n    hook.pytest_addoption(parser=None)\n");
  repo.write("src/pip/_vendor/rich/text.py", "def pytest_addoption(parser):\n    pass\n");
  morvex_test::generate_index(repo.root);
  const auto p = printed([&] { return g::grep_cmd(repo.root, "def pytest_addoption", false, false, false, false, false); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(hit_files(p.out), (std::vector<std::string>{"src/_pytest/capture.py", "src/_pytest/terminal.py"}))
      << p.out;
  const auto vendored = printed([&] { return g::grep_cmd(repo.root, "def pytest_addoption", false, true, false, false, false); });
  EXPECT_NE(vendored.out.find("src/pip/_vendor/rich/text.py"), std::string::npos) << vendored.out;
  for (const auto& e : morvex::index::files::or_empty(
           morvex::index::files::read_file_entries(morvex::index::index_dir(repo.root)))) {
    if (!e.path.starts_with("src/_pytest/")) continue;
    EXPECT_EQ(e.file_kind, FileContextKind::Production) << e.path;
    EXPECT_NE(e.layer, 4u) << e.path;
  }
}

// grep searches the folders the map holds, by the map's own rule: a source package named
// `build` or `site` deeper down is searched, the same names at the top, the folders
// `exclude_dirs` names and those git ignores are not; a folder left out is searched
// only for the switch of what it holds, and a build's output never.
TEST(GrepCommand, SearchesTheFoldersTheMapHolds) {
  // The object `g` hides the namespace alias of the same name, but a name before "::" is looked up
  // among namespaces and types only, so `g::grep_cmd(g.root(), ...)` uses both correctly.
  morvex_test::GitRepo g;
  g.write("pyproject.toml", "[project]\nname = \"ex\"\n");
  g.write(".morvex.toml", "exclude_dirs = [\"build\", \"docs\", \"examples\", \"site\", \"vendor\", \"node_modules\", "
                          "\"scratch\"]\n");
  for (const char* rel : {"pkg/operations/build/step.py", "tpl/site/site.py", "pkg/docs/topic.py", "pkg/examples/run.py",
                          "build/gen.py", "docs/conf.py", "examples/demo.py", "libs/core/docs/x.py",
                          "src/app/build/out.py", "pkg/vendor/dep.py", "pkg/node_modules/m.py", "scratch/x.py",
                          "lib/old/docs/y.py"}) {
    g.write(rel, "def needle():\n    pass\n");
  }
  // libs/core has its own manifest, and its docs folder is expected only with the config switch,
  // whereas pkg/docs, with no manifest beside it, is searched by default.
  g.write("libs/core/pyproject.toml", "[project]\nname = \"core\"\n");
  // Written before the commit because git's ignore rules have no effect on files that are already
  // tracked.
  g.write(".gitignore", "src/app/build/\nlib/old/docs/\n");
  g.commit("import");
  morvex_test::generate_index(g.root());
  std::set<std::string> mapped;
  for (const auto& e : morvex::index::files::or_empty(morvex::index::files::read_file_entries(morvex::index::index_dir(g.root())))) {
    // Manifests and files recorded under other kinds are filtered out, so what remains should
    // equal the default search result exactly.
    if (e.path.ends_with(".py") && e.file_kind == FileContextKind::Production) mapped.insert(e.path);
  }
  const std::set<std::string> own = {"pkg/docs/topic.py", "pkg/operations/build/step.py", "tpl/site/site.py"};
  EXPECT_EQ(mapped, own);
  // build/gen.py and src/app/build/out.py appear in none of these sets, which is how the test
  // shows that no single switch reaches a build's output.
  const struct {
    const char* what;
    std::array<bool, 4> switches;  // tests, vendor, generated, config
    std::set<std::string> files;
  } cases[] = {
      {"default", {false, false, false, false}, own},
      {"tests", {true, false, false, false}, joined(own, {"examples/demo.py", "pkg/examples/run.py"})},
      {"vendor", {false, true, false, false}, joined(own, {"pkg/node_modules/m.py", "pkg/vendor/dep.py"})},
      {"generated", {false, false, true, false}, joined(own, {"MORVEX.md", "scratch/x.py"})},
      {"config", {false, false, false, true}, joined(own, {"docs/conf.py", "lib/old/docs/y.py", "libs/core/docs/x.py",
                                                           "pyproject.toml", "libs/core/pyproject.toml"})},
  };
  for (const auto& c : cases) {
    const auto& w = c.switches;
    // The manifests contain no "needle", so the `name` alternative is what lets them show up in
    // the config case.
    const auto p = printed([&] { return g::grep_cmd(g.root(), "needle|name", w[0], w[1], w[2], w[3], false); });
    ASSERT_EQ(p.error, "") << c.what;
    const auto files = hit_files(p.out);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), c.files) << c.what << "\n" << p.out;
  }
}
