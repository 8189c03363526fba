// The callers command on an index that `generate` wrote for a small repository.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::callers_cmd::callers_cmd;
using base_test::printed;

// A repository whose lines are known by number, with an index generated from it. The name `parse`
// is defined twice, in src/parse.rs and src/other.rs, and turns up elsewhere as code, comment,
// string and test.
struct ParseRepo {
  morvex_test::TempRepo repo;
  ParseRepo() {
    repo.write("Cargo.toml", "[package]\nname = \"calc\"\nversion = \"0.1.0\"\ndescription = \"A calculator.\"\n");
    repo.write("src/parse.rs",
               "/// Parses the input.\npub fn parse(input: &str) -> u32 {\n    if input.is_empty() { return 0; }\n"
               "    parse(&input[1..]) + 1\n}\n\npub fn twice(input: &str) -> u32 {\n    parse(input) * 2\n}\n");
    repo.write("src/other.rs", "pub fn parse() -> u8 {\n    7\n}\n\npub fn use_it() -> u8 { parse() }\n");
    repo.write("src/main.rs",
               "mod other;\nmod parse;\n\nfn main() {\n    // parse the input\n    let s = \"parse\";\n"
               "    let q = \"a\\\"b\"; parse::parse(q);\n    let c = 'x'; parse::parse(s);\n"
               "    fn f<'a>() { parse::parse(\"\") }\n    #[inline] fn wrap() { parse::parse(\"\") }\n"
               "     * parse the input\n    parse::parse(\"x\"); parse::parse(\"y\");\r\n}\n");
    // Both lines are reported as `test`, the comment too: the kind of the file outweighs the shape
    // of the line.
    repo.write("tests/parse_test.rs", "// parse in a test\n#[test]\nfn t() { calc::parse::parse(\"1\"); }\n");
    repo.write("docs/parse.md", "# parse\n\nHow parse works.\n");
    morvex_test::generate_index(repo.root);
  }
};

// Holds for depth "1" only, because the header repeats the depth as it was typed; the loop over
// spellings formats its own.
constexpr std::string_view kParseHeader = "Caller candidates for 'parse' (name matches, depth=1):\n";
// Nine lines of src/main.rs, one each of src/other.rs and src/parse.rs and two of the test file
// make 13, as do the categories: 6 + 2 + 3 + 2. Candidates come in order of path, then line, and
// without an answer from a language server all count as unresolved.
constexpr std::string_view kParseReport =
    "Resolution: 13 candidates, 13 call sites unresolved/opaque\n"
    "Candidate summary: production=6, tests=2, comments=3, strings=2\n"
    "src/main.rs:2 [production] [src] mod parse;\n"
    "src/main.rs:5 [comment] [src] // parse the input\n"
    "src/main.rs:6 [string] [src] let s = \"parse\";\n"
    "src/main.rs:7 [production] [src] let q = \"a\\\"b\"; parse::parse(q);\n"
    "src/main.rs:8 [production] [src] let c = 'x'; parse::parse(s);\n"
    "src/main.rs:9 [string] [src] fn f<'a>() { parse::parse(\"\") }\n"
    "src/main.rs:10 [comment] [src] #[inline] fn wrap() { parse::parse(\"\") }\n"
    "src/main.rs:11 [comment] [src] * parse the input\n"
    "src/main.rs:12 [production] [src] parse::parse(\"x\"); parse::parse(\"y\");\n"
    "src/other.rs:5 [production] [src] pub fn use_it() -> u8 { parse() }\n"
    "src/parse.rs:8 [production] [src] parse(input) * 2\n"
    "tests/parse_test.rs:1 [test] [no-subsystem] // parse in a test\n"
    "tests/parse_test.rs:3 [test] [no-subsystem] fn t() { calc::parse::parse(\"1\"); }\n";

TEST(CallersCommand, ClassifiesEveryMentionOutsideTheDefinitionsOfEverySeed) {
  ParseRepo r;
  // Two seeds (src/parse.rs and src/other.rs): the lines of both definitions are left
  // out, the recursive call inside the first among them; the Markdown page never counts.
  // Every way of writing depth 1 gives the same single pass.
  for (const char* depth : {"1", "+1", "01"}) {
    const auto p = printed([&] { return callers_cmd(r.repo.root, "parse", depth, std::nullopt, false); });
    EXPECT_EQ(p.error, "") << depth;
    EXPECT_EQ(p.out, fmt::format("Caller candidates for 'parse' (name matches, depth={}):\n{}", depth, kParseReport))
        << depth;
  }
  // Refused are empty text, zero with or without a sign, a second sign, blanks, `all` in capitals,
  // and 2^64, which is one more than 64 unsigned bits hold. The message quotes the text unchanged
  // and no report is begun.
  for (const char* depth : {"", "0", "-1", "+", "ALL", " ", "+0", "++1", "1 ", "18446744073709551616"}) {
    const auto p = printed([&] { return callers_cmd(r.repo.root, "parse", depth, std::nullopt, false); });
    EXPECT_EQ(p.error, fmt::format("--depth must be a positive integer or 'all', got '{}'", depth));
    EXPECT_EQ(p.out, "");
  }
  // 2^64 - 1 is the largest value accepted, so this and the last rejected text fix the limit from
  // both sides.
  EXPECT_EQ(printed([&] { return callers_cmd(r.repo.root, "parse", "18446744073709551615", std::nullopt, false); })
                .error,
            "");

  // The seed file: exact, or a suffix at a component boundary; a leading "/" stays.
  const struct {
    std::string file;
    std::size_t candidates;  // 0: no seed
  } files[] = {{"src/parse.rs", 14}, {"parse.rs", 14}, {"other.rs", 15}, {"rse.rs", 0},
               {"/parse.rs", 14},    {"/src/parse.rs", 0}, {"PARSE.RS", 0},
               {(r.repo.root / "src/parse.rs").string(), 0}};
  for (const auto& f : files) {
    const auto p = printed([&] { return callers_cmd(r.repo.root, "parse", "1", f.file, false); });
    // A file that fits no definition gives the same error as an unknown name; the command does not
    // fall back to seeds in other files.
    if (f.candidates == 0) {
      EXPECT_EQ(p.error, "symbol 'parse' not found in index") << f.file;
      EXPECT_EQ(p.out, "");
    } else {
      EXPECT_EQ(p.error, "") << f.file;
      EXPECT_NE(p.out.find(fmt::format("Resolution: {} candidates", f.candidates)), std::string::npos)
          << f.file << "\n" << p.out;
    }
  }
  // One seed: the other definition's lines count again.
  const auto one = printed([&] { return callers_cmd(r.repo.root, "parse", "1", std::string("parse.rs"), false); });
  EXPECT_NE(one.out.find("src/other.rs:1 [production] [src] pub fn parse() -> u8 {\n"), std::string::npos)
      << one.out;

  EXPECT_EQ(printed([&] { return callers_cmd(r.repo.root, "Parse", "1", std::nullopt, false); }).error,
            "symbol 'Parse' not found in index");
  // The language-server pass without a Rust server on PATH changes nothing.
  {
    const morvex_test::ToolPath tools;
    // The last argument asks for the pass. The report must equal the plain one byte for byte, so
    // no line may carry a mark or name a server.
    const auto p = printed([&] { return callers_cmd(r.repo.root, "parse", "1", std::nullopt, true); });
    EXPECT_EQ(p.out, std::string(kParseHeader) + std::string(kParseReport));
  }

  // An empty files.json scans nothing; a missing or damaged one counts as empty too.
  for (std::string_view files_json : {"[]", "{not json"}) {
    // symbols.json is untouched, so the seed is still found. The sources are also still on disk,
    // which shows that the scan goes by this list and not by the directory tree.
    r.repo.write(".morvex/files.json", files_json);
    const auto p = printed([&] { return callers_cmd(r.repo.root, "parse", "1", std::nullopt, false); });
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.out, std::string(kParseHeader) +
                         "Resolution: 0 candidates, 0 call sites unresolved/opaque\n"
                         "Candidate summary: production=0, tests=0, comments=0, strings=0\n"
                         "No caller candidates found.\n");
  }
  // A damaged symbols.json leaves no seed.
  r.repo.write(".morvex/symbols.json", "[{\"name\": 3}]");
  // The file is valid JSON, but `name` is a number where a string belongs. That surfaces as an
  // unknown symbol, not as an error about the index.
  EXPECT_EQ(printed([&] { return callers_cmd(r.repo.root, "parse", "1", std::nullopt, false); }).error,
            "symbol 'parse' not found in index");
  // No index: checked before the depth.
  fs::remove(r.repo.root / ".morvex/project.json");
  // Depth "0" is an error in its own right, so the message tells which check ran first. Removing
  // project.json alone is enough to count as having no index.
  EXPECT_EQ(printed([&] { return callers_cmd(r.repo.root, "parse", "0", std::nullopt, false); }).error,
            "No index found - run morvex generate first");
}

// A chain of callers: each level names the functions holding the code lines of the one
// before, as whole words, every name once, at most 20 levels deep.
TEST(CallersCommand, DeeperLevelsFollowTheCallersOfCallersOnceEach) {
  morvex_test::TempRepo repo;
  repo.write("Cargo.toml", "[package]\nname = \"chain\"\nversion = \"0.1.0\"\ndescription = \"A chain.\"\n");
  std::string chain = "pub fn f01() -> u32 {\n    1\n}\n";
  for (int k = 2; k <= 25; ++k) chain += fmt::format("pub fn f{:02}() -> u32 {{\n    f{:02}() + 1\n}}\n", k, k - 1);
  repo.write("src/chain.rs", chain);
  // A cycle: ping calls pong, pong calls ping, and ping calls the seed.
  repo.write("src/cycle.rs",
             "pub fn seed() -> u32 {\n    0\n}\npub fn ping(n: u32) -> u32 {\n    if n == 0 { return seed(); }\n"
             "    pong(n - 1)\n}\npub fn pong(n: u32) -> u32 {\n    ping(n)\n}\n"
             "pub fn ping_all() -> u32 {\n    // ping in a comment\n    3\n}\n");
  repo.write("src/lib.rs", "pub mod chain;\npub mod cycle;\n");
  morvex_test::generate_index(repo.root);

  // Returns the `Depth` headings together with the whole output, which the checks on single lines
  // need.
  const auto levels = [&](std::string_view symbol, const char* depth) {
    const auto p = printed([&] { return callers_cmd(repo.root, symbol, depth, std::nullopt, false); });
    EXPECT_EQ(p.error, "") << symbol << " " << depth;
    std::vector<std::string> out;
    // `at` stops on the line break before a heading, so the heading starts one byte later and runs
    // to the next break. Stepping past `at` keeps the search from finding the same heading again.
    for (std::size_t at = 0; (at = p.out.find("\nDepth ", at)) != std::string::npos; ++at) {
      out.push_back(p.out.substr(at + 1, p.out.find('\n', at + 1) - at - 1));
    }
    return std::make_pair(out, p.out);
  };
  // Depth 1 prints no further level; depth 3 two more; "all" and any larger number stop at 20.
  EXPECT_TRUE(levels("f01", "1").first.empty());
  EXPECT_EQ(levels("f01", "3").first,
            (std::vector<std::string>{"Depth 2: callers of f02", "Depth 3: callers of f03"}));
  for (const char* depth : {"all", "40"}) {
    const auto [found, out] = levels("f01", depth);
    // Level 1 has no heading, so 20 levels show 19. The assertion must stop the test on a
    // mismatch, because back() needs a vector that is not empty.
    ASSERT_EQ(found.size(), 19u) << out;
    EXPECT_EQ(found.back(), "Depth 20: callers of f20");
    EXPECT_NE(out.find("src/chain.rs:62 [production] [src] [via f20] f20() + 1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("via f21"), std::string::npos) << out;
    EXPECT_NE(out.find("Resolution: 20 candidates"), std::string::npos) << out;
  }
  // The cycle is walked once: ping's callers are pong (and ping itself, already met);
  // pong's callers are ping, already searched, so the walk ends. Whole words only:
  // ping_all and the comment are no callers of ping.
  const auto [found, out] = levels("seed", "all");
  EXPECT_EQ(found, (std::vector<std::string>{"Depth 2: callers of ping", "Depth 3: callers of pong"})) << out;
  EXPECT_NE(out.find("src/cycle.rs:9 [production] [src] [via ping] ping(n)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("src/cycle.rs:6 [production] [src] [via pong] pong(n - 1)\n"), std::string::npos) << out;
  // The comment that mentions ping lies inside ping_all. If comment lines were followed, ping_all
  // would be among the names searched at level 3.
  EXPECT_EQ(out.find("ping_all"), std::string::npos) << out;
}

TEST(CallersCommand, RecordedPathsThatLeaveTheRootAreNeverRead) {
  morvex_test::TempRepo outside;
  // This call would be a candidate if the file were read, so the expected zero fails as soon as
  // one of the two outside paths is followed.
  outside.write("secret.rs", "fn leak() { run() }\n");
  morvex_test::QueryIndex idx;
  idx.write("src/a.rs", "fn run() {}\nfn go() { run() }\n");
  std::vector<morvex::index::FileEntry> files = {morvex_test::file_entry("src/a.rs"),
                                                 morvex_test::file_entry((outside.root / "secret.rs").string()),
                                                 morvex_test::file_entry("../" + outside.root.filename().string() +
                                                                         "/secret.rs")};
  idx.put("files.json", files);
  idx.put("symbols.json", std::vector{morvex_test::symbol("run", "src/a.rs", 1)});
  const auto p = printed([&] { return callers_cmd(idx.root, "run", "1", std::nullopt, false); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            "Caller candidates for 'run' (name matches, depth=1):\n"
            "Resolution: 0 candidates, 0 call sites unresolved/opaque\n"
            "Candidate summary: production=0, tests=0, comments=0, strings=0\n"
            "No caller candidates found.\n")
      << "the span of the seed (lines 1 to 5) covers both lines of src/a.rs";
}

TEST(CallersCommand, LineSplittingAndOneCandidatePerLine) {
  morvex_test::QueryIndex idx;
  // CRLF ends, a name split by a line end, a last line without one, invalid UTF-8 skipped.
  idx.write("src/a.rs", "fn x() {}\r\nrun run run\r\nru\nn\r\nend run");
  // `run` is a whole word here and would be reported but for the invalid byte after it.
  idx.write("src/bad.rs", "run \xff\n");
  // src/gone.rs is recorded but not written; a file that cannot be opened is passed over and the
  // rest of the report still appears.
  idx.put("files.json", std::vector{morvex_test::file_entry("src/a.rs"), morvex_test::file_entry("src/bad.rs"),
                                    morvex_test::file_entry("src/gone.rs")});
  // The seed lies in a file that is not on the list, so its span takes no line of src/a.rs away.
  idx.put("symbols.json", std::vector{morvex_test::symbol("run", "src/z.rs", 1)});
  const auto p = printed([&] { return callers_cmd(idx.root, "run", "1", std::nullopt, false); });
  EXPECT_EQ(p.out,
            "Caller candidates for 'run' (name matches, depth=1):\n"
            "Resolution: 2 candidates, 2 call sites unresolved/opaque\n"
            "Candidate summary: production=2, tests=0, comments=0, strings=0\n"
            "src/a.rs:2 [production] [no-subsystem] run run run\n"
            "src/a.rs:5 [production] [no-subsystem] end run\n");
  // The bytes `n` and CR do stand together in src/a.rs, but a name must first be a symbol of the
  // index. The message repeats it with the raw CR.
  const auto lf = printed([&] { return callers_cmd(idx.root, "n\r", "1", std::nullopt, false); });
  EXPECT_EQ(lf.error, "symbol 'n\r' not found in index");
}

TEST(CallersCommand, Categories) {
  using tarnwick::file_context::FileContextKind;
  using morvex::commands::callers_cmd::candidate_category;
  // A test or benchmark file decides the category even for a comment line. In other files a line
  // counts as a comment if its first text after blanks, U+3000 included, is a comment opener, a
  // star or `#`. Otherwise it matters whether a quote is open where the name starts: an escaped
  // quote closes nothing, and a quote of one sort inside the other opens nothing. The apostrophe
  // of `<'a>` does open one, hence `string`.
  const struct {
    const char* line;
    FileContextKind kind;
    const char* category;
  } cases[] = {
      {"parse(x)", FileContextKind::Production, "production"},
      {"  // parse", FileContextKind::Production, "comment"},
      {"\u3000/* parse */", FileContextKind::Production, "comment"},
      {" * parse the input", FileContextKind::Production, "comment"},
      {"#[inline] fn wrap() { parse() }", FileContextKind::Production, "comment"},
      {"// parse", FileContextKind::Test, "test"},
      {"parse()", FileContextKind::Benchmark, "test"},
      {"parse()", FileContextKind::Fixture, "production"},
      {"let s = \"parse\";", FileContextKind::Production, "string"},
      {"let s = \"a\\\"b\"; parse()", FileContextKind::Production, "production"},
      {"let s = \"a\\\"b parse()", FileContextKind::Production, "string"},
      {"let c = 'x'; parse()", FileContextKind::Production, "production"},
      {"fn f<'a>() { parse() }", FileContextKind::Production, "string"},
      {"let s = \"it's\"; parse()", FileContextKind::Production, "production"},
      {"let c = '\"'; parse()", FileContextKind::Production, "production"},
      {"let c = '\\''; parse()", FileContextKind::Production, "production"},
  };
  for (const auto& c : cases) EXPECT_EQ(candidate_category(c.line, "parse", c.kind), c.category) << c.line;
}

}  // namespace
