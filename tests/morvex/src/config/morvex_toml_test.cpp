/*
 * Exercises reading of subsystem and architecture tables from TOML text, glob matching of paths,
 * and the loaders that combine both over a repository directory. The reader tests pass text and a
 * file label straight in and inspect the error messages, while the loader tests write morvex.toml
 * into a temporary repository and mostly see bad input as an absent or empty result. A subsystem
 * error stays inside its own entry, but an architecture error fails the whole architecture read.
 * Loader results come out in a fixed order whatever the order in the file, so many expectations
 * depend on sorting.
 */
#include "morvex/src/config/morvex_toml.hpp"

#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morvex/src/config/load.hpp"
#include "morvex/src/temp_repo.hpp"

namespace mt = morvex::config::morvex_toml;
using morvex_test::TempRepo;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;

namespace {

// Keeps empty pieces, which the glob table depends on: "" gives one empty segment, "src/" gives
// "src" and "", and "a//b" gives three segments, so it cannot equal "a/b".
Strings split(const std::string& text) {
  Strings out;
  std::size_t start = 0;
  for (;;) {
    const auto slash = text.find('/', start);
    out.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

// Both sides are cut at slashes before matching, so a star inside one segment has no slash to run
// across.
bool glob(const std::string& pattern, const std::string& path) { return mt::seg_match(split(pattern), split(path)); }

// Returns a reference into the caller's vector, so the vector must outlive its use. EXPECT is used
// because the ASSERT macros need a function returning void, and at() throws on an empty list
// instead of reading past its end.
const mt::SubsystemDecl& only_decl(const std::vector<mt::SubsystemEntry>& entries) {
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.at(0).decl) << entries.at(0).decl.message();
  return *entries.at(0).decl;
}

// Loads the overrides with standard error captured.
std::optional<std::vector<morvex::index::SubsystemIndex>> overrides(const TempRepo& repo, const Strings& paths,
                                                                    std::string* warnings) {
  ::testing::internal::CaptureStderr();
  // The result is held in a variable so that the capture can be closed before returning.
  // Googletest allows one stderr capture at a time, so one left open would break the next call.
  auto result = mt::load_subsystem_overrides(repo.root, paths);
  *warnings = ::testing::internal::GetCapturedStderr();
  return result;
}

// Shared by the two SmallFileReads tests. The core table is written before cli so that the key
// ordering of the reader becomes visible, and the flow leaves out its failure entry to show that
// it is optional.
constexpr const char* kSmallFile = R"(
[subsystem.core]
files = ["src/core/**", "src/lib.rs"]
purpose = "Domain core."

[subsystem.cli]
files = ["src/cli/**"]
interface = ["run", "parse_args"]
non_responsibility = [{ text = "No storage.", file = "src/cli/mod.rs", symbol = "run" }]

[architecture]
allowed_dependency = ["cli -> core"]

[[architecture.flow]]
id = "generate"
label = "Generate"
trigger = "morvex generate"
file = "src/cli/mod.rs"
symbol = "run"
result = { text = "An index.", file = "src/core/index.rs", symbol = "write" }

[[architecture.flow.step]]
subsystem = "cli"
text = "Parse."
file = "src/cli/mod.rs"
symbol = "parse_args"

[[architecture.flow.step]]
subsystem = "core"
text = "Build."
file = "src/core/build.rs"
symbol = "build"

[architecture.system.style]
text = "Pipeline."
file = "src/lib.rs"
symbol = "main"

[[architecture.system.entry_point]]
text = "CLI."
file = "src/cli/mod.rs"
symbol = "run"

[[architecture.system.entry_point]]
text = "Library."
file = "src/lib.rs"
symbol = "api"
)";

}  // namespace

TEST(SubsystemReader, SmallFileReads) {
  auto entries = mt::read_subsystem_tables(kSmallFile, "morvex.toml");
  ASSERT_TRUE(entries) << entries.message();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "cli");  // key order
  ASSERT_TRUE((*entries)[0].decl);
  // The braces follow the field order files, interface, purpose, non_responsibility. The cli table
  // has no purpose, which reads as an empty string and not as an error.
  EXPECT_EQ(*(*entries)[0].decl,
            (mt::SubsystemDecl{{"src/cli/**"}, {"run", "parse_args"}, "", {{"No storage.", "src/cli/mod.rs", "run"}}}));
  ASSERT_TRUE((*entries)[1].decl);
  EXPECT_EQ(*(*entries)[1].decl, (mt::SubsystemDecl{{"src/core/**", "src/lib.rs"}, {}, "Domain core.", {}}));
}

TEST(SubsystemReader, ShapesAndErrorsNameFileAndKey) {
  struct Case {
    const char* text;
    const char* error;  // null: readable
  } cases[] = {
      {"[subsystem.core]\nfiles = \"src/**\"\n",
       "m.toml: `subsystem.core.files`: invalid type: a string, expected a list of strings"},
      {"[subsystem.core]\npurpose = \"x\"\n", "m.toml: `subsystem.core`: missing field `files`"},
      {"[subsystem.core]\nfiles = []\n", nullptr},
      {"[subsystem.core]\nfiles = [\"a\"]\ndescription = \"skipped\"\n", nullptr},
      {"[subsystem.core]\nfiles = [\"a\", 1]\n", "`subsystem.core.files[1]`: invalid type: an integer, expected a string"},
      {"[subsystem.core]\nfiles = []\npurpose = 1.5\n", "`subsystem.core.purpose`: invalid type: a float, expected a string"},
      {"[subsystem.core]\nfiles = []\ninterface = \"run\"\n", "`subsystem.core.interface`: invalid type: a string"},
      {"subsystem.core = [[\"src/**\"]]\n", nullptr},
      {"subsystem.core = [[], [], \"\", [], 5]\n", "invalid length 5, expected struct SubsystemDecl with 4 elements"},
      {"subsystem.core = []\n", "invalid length 0, expected struct SubsystemDecl with 4 elements"},
      {"subsystem.core = \"src/**\"\n", "`subsystem.core`: invalid type: a string, expected struct SubsystemDecl"},
      {"[subsystem.core]\nfiles = []\nnon_responsibility = [{ text = \"t\", file = \"f\" }]\n",
       "`subsystem.core.non_responsibility[0]`: missing field `symbol`"},
      {"[subsystem.core]\nfiles = []\nnon_responsibility = [[\"t\", \"f\"]]\n",
       "`subsystem.core.non_responsibility[0]`: invalid length 2, expected struct ArchitectureFactDecl with 3 elements"},
      {"[subsystem.core]\nfiles = []\nnon_responsibility = { text = \"t\", file = \"f\", symbol = \"s\" }\n",
       "`subsystem.core.non_responsibility`: invalid type: a table, expected a list of facts"},
      {"[subsystem.\"my core\"]\nfiles = 1\n", "`subsystem.\"my core\".files`"},
  };
  for (const auto& c : cases) {
    auto entries = mt::read_subsystem_tables(c.text, "m.toml");
    // The outer result covers the document as a whole, so it must succeed even in the error cases.
    // The failure sits in the entry's decl, and the entry itself is still listed.
    ASSERT_TRUE(entries) << entries.message();
    ASSERT_EQ(entries->size(), 1u) << c.text;
    const auto& decl = (*entries)[0].decl;
    if (c.error == nullptr) {
      EXPECT_TRUE(decl) << c.text << decl.message();
    } else {
      ASSERT_FALSE(decl) << c.text;
      // A substring match lets a row leave out the file label or the tail of a message where
      // another row already covers it.
      EXPECT_THAT(decl.message(), HasSubstr(c.error)) << c.text;
    }
  }
  // Confirms that the first array position lands in files. The temporary vector lives until the
  // end of this full expression, so the reference from only_decl is still valid during the
  // comparison.
  EXPECT_EQ(only_decl(*mt::read_subsystem_tables("subsystem.core = [[\"src/**\"]]\n", "m.toml")).files,
            Strings{"src/**"});
}

TEST(SubsystemReader, DocumentLevel) {
  EXPECT_THAT(mt::read_subsystem_tables("[subsystem\n", "m.toml").message(), HasSubstr("m.toml:1:"));
  EXPECT_THAT(mt::read_subsystem_tables("[a]\n[a]\n", "m.toml").message(), HasSubstr("m.toml:2:"));
  for (const char* text : {"", "subsystem = \"x\"\n", "[subsystem]\n", "[architecture]\n", "[other]\nx = 1\n"}) {
    auto entries = mt::read_subsystem_tables(text, "m.toml");
    ASSERT_TRUE(entries) << text;
    EXPECT_TRUE(entries->empty()) << text;
  }
}

TEST(ArchitectureReader, SmallFileReads) {
  auto decl = mt::read_architecture_table(kSmallFile, "morvex.toml");
  ASSERT_TRUE(decl) << decl.message();
  ASSERT_TRUE(decl->has_value());
  // Two layers are unwrapped here: the outer one tells whether the text could be read, the inner
  // one whether it has an architecture key at all.
  const mt::ArchitectureDecl& a = **decl;
  EXPECT_EQ(a.allowed_dependency, Strings{"cli -> core"});
  ASSERT_EQ(a.flow.size(), 1u);
  const auto& flow = a.flow[0];
  EXPECT_EQ(flow.id, "generate");
  EXPECT_EQ(flow.trigger, "morvex generate");
  ASSERT_EQ(flow.step.size(), 2u);
  EXPECT_EQ(flow.step[0], (mt::ArchitectureFlowStepDecl{"cli", "Parse.", "src/cli/mod.rs", "parse_args"}));
  EXPECT_EQ(flow.step[1].subsystem, "core");
  EXPECT_EQ(flow.result, (mt::ArchitectureFactDecl{"An index.", "src/core/index.rs", "write"}));
  // The file gives no failure for this flow, so the field stays unset and does not become a fact
  // made of empty strings.
  EXPECT_FALSE(flow.failure.has_value());
  EXPECT_EQ(a.system.style, (mt::ArchitectureFactDecl{"Pipeline.", "src/lib.rs", "main"}));
  ASSERT_EQ(a.system.entry_point.size(), 2u);
  EXPECT_EQ(a.system.entry_point[1].symbol, "api");
}

TEST(ArchitectureReader, ShapesAndErrors) {
  // Ends while the flow table is still open, so an appended key such as failure belongs to that
  // flow, and an appended step header attaches to it as its first step.
  const std::string flow_head = "[[architecture.flow]]\nid = \"a\"\nlabel = \"l\"\ntrigger = \"t\"\nfile = \"f\"\n"
                                "symbol = \"s\"\n";
  // The array form works here too. In the top-level array the flows come first and the dependency
  // rules second. A flow needs its first five strings, id, label, trigger, file and symbol, so
  // four are refused, although the message names all 12 fields as the expected length.
  struct Case {
    std::string text;
    const char* error;  // null: readable
  } cases[] = {
      {"[architecture]\n", nullptr},
      {flow_head, nullptr},
      {"[[architecture.flow]]\nid = \"a\"\nlabel = \"l\"\nfile = \"f\"\nsymbol = \"s\"\n",
       "m.toml: `architecture.flow[0]`: missing field `trigger`"},
      {flow_head + "[[architecture.flow.step]]\nsubsystem = \"x\"\ntext = \"t\"\nfile = \"f\"\n",
       "`architecture.flow[0].step[0]`: missing field `symbol`"},
      {flow_head + "failure = \"boom\"\n",
       "`architecture.flow[0].failure`: invalid type: a string, expected struct ArchitectureFactDecl"},
      {"[architecture]\nallowed_dependency = \"a->b\"\n",
       "`architecture.allowed_dependency`: invalid type: a string, expected a list of strings"},
      {"[architecture.system]\nstyle = [\"t\", \"f\", \"s\"]\n", nullptr},
      {"[architecture.system]\nstyle = [\"t\"]\n",
       "`architecture.system.style`: invalid length 1, expected struct ArchitectureFactDecl with 3 elements"},
      {"[architecture.system]\ninvariant = [{ text = \"t\", file = \"f\", symbol = 1 }]\n",
       "`architecture.system.invariant[0].symbol`: invalid type: an integer, expected a string"},
      {"architecture = [[[\"id\", \"l\", \"t\", \"f\", \"s\"]], [\"a->b\"]]\n", nullptr},
      {"architecture = [[[\"id\", \"l\", \"t\", \"f\"]]]\n",
       "`architecture[0][0]`: invalid length 4, expected struct ArchitectureFlowDecl with 12 elements"},
      {"architecture = 3\n", "`architecture`: invalid type: an integer, expected struct ArchitectureDecl"},
      {"[architecture.system]\nextra = 1\n[architecture.extra]\ny = 2\n", nullptr},
  };
  for (const auto& c : cases) {
    auto decl = mt::read_architecture_table(c.text, "m.toml");
    if (c.error == nullptr) {
      ASSERT_TRUE(decl) << c.text << decl.message();
      EXPECT_TRUE(decl->has_value()) << c.text;
    } else {
      // Unlike the subsystem reader, the error is on the outer result: one bad value anywhere in
      // the table leaves no declaration at all.
      ASSERT_FALSE(decl) << c.text;
      EXPECT_THAT(decl.message(), HasSubstr(c.error)) << c.text;
    }
  }
  // A missing architecture key is a success holding nothing, which differs from the empty
  // [architecture] table above, where a declaration is present with default contents.
  auto none = mt::read_architecture_table("[subsystem.a]\nfiles = []\n", "m.toml");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(Glob, PatternTable) {
  struct Case {
    const char* pattern;
    Strings matches;
    Strings misses;
  } cases[] = {
      {"src/**", {"src/a.rs", "src/x/y.rs", "src"}, {"src2/a.rs", "./src/a.rs", "lib/src/a.rs"}},
      {"src/*.rs", {"src/main.rs", "src/.rs"}, {"src/x/main.rs", "src/main.rsx"}},
      {"**/*.rs", {"a.rs", "x/y/z.rs"}, {"a.rsx"}},
      {"src/**/mod.rs", {"src/mod.rs", "src/a/b/mod.rs"}, {"src/a/mod.rs.bak"}},
      {"*", {"a.rs", ".hidden", ""}, {"x/a.rs"}},
      {"src/", {"src/"}, {"src/a.rs", "src"}},
      {"SRC/**", {"SRC/a.rs"}, {"src/a.rs"}},
      {"**", {"a", "a/b/c", ""}, {}},
      {"", {""}, {"a", "a/b"}},
      {"a//b", {"a//b"}, {"a/b"}},
      {"s?c/[a].rs", {"s?c/[a].rs"}, {"sxc/a.rs"}},
      {"src/a**b.rs", {"src/ab.rs", "src/axxb.rs"}, {"src/a/b.rs"}},
      {"**/**/x", {"x", "a/x", "a/b/c/x"}, {"x/a"}},
      {"*_test.*", {"foo_test.go", "_test."}, {"foo_test", "test.go"}},
      {"a*b*c", {"abc", "aXbYc", "abcbc", "abbc"}, {"acb", "ab", "bac"}},
      {"é*ß", {"éß", "é…ß"}, {"eß"}},
  };
  // The rows with several stars need the matcher to go back: for "a*b*c" against "abcbc" the first
  // c found is not the last character, so the second star must grow to cover "cb" before the final
  // c fits.
  for (const auto& c : cases) {
    for (const auto& p : c.matches) EXPECT_TRUE(glob(c.pattern, p)) << c.pattern << " vs " << p;
    for (const auto& p : c.misses) EXPECT_FALSE(glob(c.pattern, p)) << c.pattern << " vs " << p;
  }
}

// Many "**" segments against a deep path that never matches, and many stars in
// one segment: a backtracking matcher needs billions of steps for these.
TEST(Glob, HostilePatternsStayFast) {
  // Builds sixty "**" segments followed by "z". The path has 200 "a" segments and then "b", so the
  // mismatch shows only at the last segment, after every way of sharing out the path among the
  // stars has become possible.
  std::string pattern;
  for (int i = 0; i < 60; ++i) pattern += "**/";
  pattern += "z";
  std::string path;
  for (int i = 0; i < 200; ++i) path += "a/";
  path += "b";
  // The same trap within one segment: forty "*a" pieces and a closing "*b". The 500 letters
  // satisfy all forty pieces with plenty to spare, so the missing "b" alone decides the outcome,
  // and appending it turns the miss into a match.
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "*a";
  stars += "*b";
  const std::string as(500, 'a');

  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 20; ++round) {
    EXPECT_FALSE(glob(pattern, path));
    EXPECT_FALSE(mt::seg_wildcard_match(stars, as));
    EXPECT_TRUE(mt::seg_wildcard_match(stars, as + "b"));
  }
  // With "z" as the last segment the same pattern does match, which shows that the speed does not
  // come from giving up early on long input.
  EXPECT_TRUE(glob(pattern, path + "/z"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The limit is deliberately loose: it tolerates slow machines and still catches a matcher whose
  // work grows exponentially.
  EXPECT_LT(elapsed, std::chrono::seconds(10));

  // The same through the loader, as a hostile morvex.toml would be met.
  TempRepo repo;
  repo.write("morvex.toml", "[subsystem.evil]\nfiles = [\"" + pattern + "\", \"" + stars + "\"]\n");
  Strings paths(50, path);
  std::string warnings;
  const auto t0 = std::chrono::steady_clock::now();
  auto result = overrides(repo, paths, &warnings);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  // The subsystem is still listed although neither pattern matches. The second pattern is a single
  // segment and cannot cover a path with slashes in it.
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE((*result)[0].files.empty());
}

// An empty optional means that the file declares no subsystems, which callers can tell apart from
// declared subsystems that match nothing. Unparsable or wrongly encoded files fall in the same
// group, and none of these cases prints a warning.
TEST(SubsystemOverrides, AbsentWhenNothingIsDeclared) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
  } cases[] = {
      {"no file", nullptr},
      {"empty file", ""},
      {"only architecture", "[architecture]\nallowed_dependency = [\"a->b\"]\n"},
      {"subsystem key without entries", "[subsystem]\n"},
      {"subsystem key holding a string", "subsystem = \"core\"\n"},
      {"invalid TOML", "[subsystem.core\nfiles = [\"**\"]\n"},
      {"not UTF-8", "[subsystem.core]\nfiles = [\"\xff\"]\n"},
  };
  for (const auto& c : cases) {
    // A new repository for each case keeps a morvex.toml from an earlier row from standing in for
    // the missing one.
    TempRepo repo;
    if (c.text != nullptr) repo.write("morvex.toml", c.text);
    std::string warnings;
    EXPECT_FALSE(overrides(repo, {"a.rs"}, &warnings).has_value()) << c.name;
    EXPECT_EQ(warnings, "") << c.name;
  }
}

// The paths come from the caller and none of them exists in the repository, so matching works on
// the strings alone and does not look at the disk.
TEST(SubsystemOverrides, MatchesCallerPathsInTheirOrder) {
  TempRepo repo;
  repo.write("morvex.toml", R"(
[subsystem.core]
files = ["src/core/**", "src/**/*.rs", "src/lib.rs"]
purpose = "Core."
interface = ["b", "a"]
non_responsibility = [{ text = "t", file = "f", symbol = "s" }]

[subsystem."Web UI"]
files = ["src/lib.rs", "web/**"]

[other]
ignored = true
)");
  const Strings paths = {"web/app.ts", "src/lib.rs", "src/core/x.rs", "README.md", "src/lib.rs"};
  std::string warnings;
  auto result = overrides(repo, paths, &warnings);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(warnings, "");
  ASSERT_EQ(result->size(), 2u);
  const auto& web = (*result)[0];  // "W" sorts before "c"
  EXPECT_EQ(web.name, "Web UI");
  // Files follow the order of the caller's list, not of the patterns: "web/app.ts" comes first
  // although its pattern is written second. A path given twice is listed twice, and "src/lib.rs"
  // belongs to both subsystems.
  EXPECT_EQ(web.files, (Strings{"web/app.ts", "src/lib.rs", "src/lib.rs"}));
  const auto& core = (*result)[1];
  EXPECT_EQ(core, (morvex::index::SubsystemIndex{"core", "Core.", {"src/lib.rs", "src/core/x.rs", "src/lib.rs"},
                                                 {"b", "a"}, {}, 0.0, 0}));
}

// A subsystem whose table cannot be read is kept by name and handled like one that matches
// nothing, so alpha loses its valid purpose and interface as well. The empty pattern of mid fits
// just an empty path.
TEST(SubsystemOverrides, EmptyAndUnreadableSubsystemsAreListedWithAWarning) {
  TempRepo repo;
  repo.write("morvex.toml", R"(
[subsystem.zeta]
files = ["nothing/**"]

[subsystem.alpha]
files = "src/**"
purpose = "dropped with the table"
interface = ["x"]

[subsystem.mid]
files = [""]

[subsystem.ok]
files = ["**"]
)");
  std::string warnings;
  auto result = overrides(repo, {"src/a.rs"}, &warnings);
  ASSERT_TRUE(result.has_value());
  // Warnings come in key order, alpha before zeta, although zeta is written first. The unreadable
  // table gets the same wording as a pattern without matches.
  EXPECT_EQ(warnings,
            "! morvex.toml: subsystem 'alpha' matched no files\n"
            "! morvex.toml: subsystem 'mid' matched no files\n"
            "! morvex.toml: subsystem 'zeta' matched no files\n");
  ASSERT_EQ(result->size(), 4u);
  EXPECT_EQ((*result)[0], (morvex::index::SubsystemIndex{"alpha", "", {}, {}, {}, 0.0, 0}));
  EXPECT_EQ((*result)[2].name, "ok");
  EXPECT_EQ((*result)[2].files, Strings{"src/a.rs"});
}

TEST(ArchitectureLoaders, FlowsSortedStablyById) {
  TempRepo repo;
  std::string text;
  for (const char* id : {"b", "a", "B", "a"}) {
    // The label records the length of the text before this flow is added, so it grows with each
    // flow and tells the two flows named "a" apart by their written position.
    text += "[[architecture.flow]]\nid = \"" + std::string(id) + "\"\nlabel = \"" + std::to_string(text.size()) +
            "\"\ntrigger = \"t\"\nfile = \"f\"\nsymbol = \"s\"\n";
  }
  repo.write("morvex.toml", text);
  auto flows = mt::load_architecture_flows(repo.root);
  ASSERT_EQ(flows.size(), 4u);
  // Ids compare by character code, so the capital "B" sorts before both "a" entries.
  EXPECT_EQ(flows[0].id, "B");
  EXPECT_EQ(flows[1].id, "a");
  EXPECT_EQ(flows[2].id, "a");
  // Compared as numbers, since labels of different lengths could sort the wrong way as strings.
  EXPECT_LT(std::stoi(flows[1].label), std::stoi(flows[2].label));  // written order kept
  EXPECT_EQ(flows[3].id, "b");
}

// Each rule is cut at its first arrow, both sides are trimmed, including non-breaking and
// ideographic spaces, and the halves are rejoined without blanks. A rule without an arrow or with
// an empty side is dropped. Of the nine entries three are dropped and two become the same
// "cli->core", leaving five, sorted with the capital first. In "a -> b -> c" the second arrow
// stays part of the right side.
TEST(ArchitectureLoaders, DependencyRulesNormalised) {
  TempRepo repo;
  repo.write("morvex.toml", R"(
[architecture]
allowed_dependency = [
  "cli -> core",
  "cli->core",
  "no arrow",
  "  -> core",
  "cli ->   ",
  "a -> b -> c",
  "x\u00a0->\u00a0y",
  "Zed->a",
  "\tweb\n->\u3000api ",
]
)");
  EXPECT_EQ(mt::load_architecture_dependency_rules(repo.root),
            (Strings{"Zed->a", "a->b -> c", "cli->core", "web->api", "x->y"}));
}

// The single step lacks its symbol, and that alone discards the valid rule, style and flow around
// it. The intent stays empty too, although the core subsystem is readable and has a
// non_responsibility fact, because collecting those depends on a readable architecture
// declaration.
TEST(ArchitectureLoaders, OneBadValueEmptiesEverything) {
  TempRepo repo;
  repo.write("morvex.toml", R"(
[subsystem.core]
files = ["**"]
non_responsibility = [{ text = "t", file = "f", symbol = "s" }]

[architecture]
allowed_dependency = ["a->b"]

[architecture.system.style]
text = "t"
file = "f"
symbol = "s"

[[architecture.flow]]
id = "x"
label = "l"
trigger = "t"
file = "f"
symbol = "s"

[[architecture.flow.step]]
subsystem = "core"
text = "t"
file = "f"
)");
  EXPECT_FALSE(mt::load_architecture_declaration(repo.root).has_value());
  EXPECT_TRUE(mt::load_architecture_flows(repo.root).empty());
  EXPECT_TRUE(mt::load_architecture_dependency_rules(repo.root).empty());
  EXPECT_EQ(mt::load_architecture_intent(repo.root), mt::ArchitectureIntentDecl{});
}

TEST(ArchitectureLoaders, IntentCollectsSubsystemNonResponsibilities) {
  TempRepo repo;
  const std::string subsystems = R"(
[subsystem.core]
files = ["**"]
non_responsibility = [{ text = "no ui", file = "src/core.rs", symbol = "Core" }]

[subsystem.empty]
files = []
non_responsibility = []

[subsystem.none]
files = []

[subsystem.broken]
files = "x"
non_responsibility = [{ text = "lost", file = "f", symbol = "s" }]
)";
  // Without an architecture table nothing is collected.
  repo.write("morvex.toml", subsystems);
  EXPECT_EQ(mt::load_architecture_intent(repo.root), mt::ArchitectureIntentDecl{});

  // One dependency rule is enough to make the architecture table present, so the system part stays
  // at its defaults while the subsystem facts are now collected.
  repo.write("morvex.toml", subsystems + "[architecture]\nallowed_dependency = [\"core->x\"]\n");
  const auto intent = mt::load_architecture_intent(repo.root);
  EXPECT_EQ(intent.system, mt::ArchitectureSystemDecl{});
  // Only core gets a key: an empty or absent list adds none, and broken is left out because its
  // wrongly typed files value spoils the whole table, including its well-formed fact.
  ASSERT_EQ(intent.subsystem_non_responsibility.size(), 1u);
  EXPECT_EQ(intent.subsystem_non_responsibility.at("core"),
            (std::vector<mt::ArchitectureFactDecl>{{"no ui", "src/core.rs", "Core"}}));
  EXPECT_EQ(mt::load_architecture_dependency_rules(repo.root), Strings{"core->x"});
  EXPECT_TRUE(mt::load_architecture_flows(repo.root).empty());
}

// A missing file and one that does not parse look the same to callers of these loaders: no
// declaration and a default intent.
TEST(ArchitectureLoaders, MissingOrInvalidFileGivesNothing) {
  TempRepo repo;
  EXPECT_FALSE(mt::load_architecture_declaration(repo.root).has_value());
  repo.write("morvex.toml", "[architecture\n");
  EXPECT_FALSE(mt::load_architecture_declaration(repo.root).has_value());
  EXPECT_EQ(mt::load_architecture_intent(repo.root), mt::ArchitectureIntentDecl{});
}

// Without the nesting bound the parser overflows the stack on these files (the
// table of hostile documents is in the record layer's own tests).
TEST(TomlKeyDepth, LoadersSurviveHostileFiles) {
  TempRepo repo;
  std::string deep;
  // The same depth is reached in two ways, as a dotted key in one file and as a table header in
  // the other, so both kinds of key are covered.
  for (int i = 0; i < 200000; ++i) deep += "a.";
  repo.write("morvex.toml", deep + "a = 1\n");
  repo.write(".morvex.toml", "[" + deep + "a]\n");
  EXPECT_FALSE(mt::load_subsystem_overrides(repo.root, {"a.rs"}).has_value());
  EXPECT_FALSE(mt::load_architecture_declaration(repo.root).has_value());
  // The override and declaration loaders turn the refusal into an absent result, so the reason can
  // be checked just through read_toml_config, which returns the message.
  EXPECT_THAT(morvex::config::load::read_toml_config(repo.root / ".morvex.toml").message(),
              HasSubstr("keys nested more than 256 levels deep"));
}
