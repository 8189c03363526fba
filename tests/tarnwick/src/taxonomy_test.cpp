/*
 * Drives the taxonomy loader against real files in throw-away directories and against YAML text
 * handed straight to the parser. The loading tests write morvex-taxonomy.yaml under a fresh root,
 * call load_taxonomy on that root and compare the result with the built-in set, because a refused
 * file shows up as nothing but that set. The parser tests call parse_project_taxonomy instead,
 * where a refusal and its message can be seen. Between them they pin how project rules merge with
 * the built-in ones, which YAML shapes read, and the limits on nesting, alias expansion, file type
 * and file size.
 */
#include "tarnwick/src/taxonomy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tx = tarnwick::taxonomy;
namespace tr = tarnwick::taxonomy::rules;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// A throw-away repository root, removed at the end of the test.
struct TempRoot {
  fs::path path;
  TempRoot() {
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the several roots that one process creates.
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the root would become a path relative to the
    // working directory.
    path = fs::path(base != nullptr && *base != '\0' ? base : "/tmp") /
           ("tarnwick-taxonomy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a directory left by an earlier run that was killed could bear the
    // same name and bring its files into this test.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempRoot() {
    // The error_code overload reports failure without throwing a filesystem error; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // A copy would hold the same path, and whichever object died first would delete the directory
  // under the other.
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  fs::path file() const { return path / "morvex-taxonomy.yaml"; }
  void write(std::string_view text) const {
    // Binary mode and a string_view with its own length put the bytes on disk unchanged, including
    // the NUL and the invalid UTF-8 that some cases contain.
    std::ofstream out(file(), std::ios::binary);
    out << text;
  }
};

std::size_t rule_count(const tr::Taxonomy& t) { return t.roles.size() + t.domains.size() + t.mechanisms.size(); }

// `open` n times, `middle`, then `close` n times.
std::string nest(std::string_view open, std::string_view middle, std::string_view close, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += open;
  out += middle;
  for (std::size_t i = 0; i < n; ++i) out += close;
  return out;
}

// Nine anchored sequences, each ten aliases of the one before: a billion nodes once expanded.
std::string alias_bomb() {
  // &a expands to 10 scalars, &b to 100 and &c to 1000, so each further letter multiplies the size
  // by ten while the text grows by one short line.
  std::string text = "lol: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    text += std::string("lol") + c + ": &" + c + " [";
    // c - 1 has type int, so the cast is needed to append the previous letter: for c = 'b' the
    // line becomes "lolb: &b [*a, *a, ...]".
    for (int i = 0; i < 10; ++i) text += std::string(i ? ", " : "") + "*" + static_cast<char>(c - 1);
    text += "]\n";
  }
  return text;
}

}  // namespace

TEST(LoadTaxonomy, AbsentFileGivesTheBuiltInSet) {
  TempRoot root;
  const tr::Taxonomy t = tx::load_taxonomy(root.path);
  EXPECT_EQ(t, tr::built_in_taxonomy());
  EXPECT_EQ(rule_count(t), 14u);
  // A root that does not exist is treated like a root without the file, not as an error.
  EXPECT_EQ(tx::load_taxonomy(root.path / "missing-dir"), tr::built_in_taxonomy());
}

TEST(LoadTaxonomy, ReadsAndMergesAProjectFile) {
  TempRoot root;
  // The text mixes what must be kept with what must be passed over: an unknown key in a rule, an
  // unknown top-level key, a pattern that does not compile, and both block and flow style.
  root.write(
      "# rules of this project\n"
      "role:\n"
      "  - badge: Schedules\n"
      "    exports_contain: [Schedule, Cron]\n"
      "    notes: ignored with its value\n"
      "  - badge: Everything\n"
      "domain:\n"
      "  - badge: Broken\n"
      "    string_pattern: \"(unbalanced\"\n"
      "  - badge: Billing\n"
      "    string_pattern: 'invoice-\\d+'\n"
      "mechanism:\n"
      "  - {badge: gRPC, import_prefix: google.golang.org/grpc}\n"
      "owner: { name: someone, tags: [a, b] }\n");
  const tr::Taxonomy t = tx::load_taxonomy(root.path);
  // 14 built-in rules plus two roles, one surviving domain rule and one mechanism make 18.
  ASSERT_EQ(rule_count(t), 18u);
  // Project rules are numbered on from the built-in count of 14 in file order, so Schedules gets
  // 14 and Everything 15. Within the roles the later one stands first, ahead of the built-in
  // rules.
  EXPECT_EQ(t.roles[0], (tr::RoleRule{"Everything", {}, {}, {}, 15, 0}));
  EXPECT_EQ(t.roles[1], (tr::RoleRule{"Schedules", {"Schedule", "Cron"}, {}, {}, 14, 1}));
  // The first domain rule does not compile: dropped, and the second takes N plus the roles.
  EXPECT_EQ(t.domains[0], (tr::DomainRule{"Billing", "invoice-\\d+", 16, 3, std::nullopt}));
  // 14 built-in rules, two roles and the one domain rule that was kept come before it, hence 17;
  // the dropped rule uses up no number.
  EXPECT_EQ(t.mechanisms[0], (tr::MechanismRule{"gRPC", "google.golang.org/grpc", 17, 1}));

  tarnwick::harvester::SemanticFingerprint fp;
  // "Schedule" and "Cron" are found inside longer export names, so the match is by substring. The
  // rule without conditions matches as well, yet its badge comes after the one that had to match
  // something.
  fp.exports = {"ScheduleJob", "CronSpec"};
  fp.strings = {"invoice-42"};
  const tx::SemanticBadges b = tr::evaluate(t, fp);
  EXPECT_THAT(b.roles, ::testing::ElementsAre("Schedules", "Everything"));
  EXPECT_EQ(b.domain, "Billing");
}

// Every file that does not read as a whole gives the built-in set, its valid rules too.
TEST(LoadTaxonomy, UnreadableFilesGiveTheBuiltInSet) {
  // Most cases start with this good rule. Were a broken file read in part, the Kept role would
  // appear in the result and the comparison with the built-in set would fail.
  const std::string valid = "role:\n  - badge: Kept\n";
  struct Case {
    const char* what;
    // A std::string, not a char pointer, so that the NUL case, built with an explicit length of 4,
    // keeps the bytes from the NUL onwards.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"comments only", "# nothing here\n   # still nothing\n"},
      {"a second document", valid + "---\nrole: []\n"},
      {"a second empty document", valid + "---\n"},
      {"a role without badge", valid + "  - exports_contain: [X]\n"},
      {"role given twice", valid + "role:\n  - badge: Again\n"},
      {"a key repeated in an ignored mapping", valid + "extra: {a: 1, a: 2}\n"},
      {"a key repeated in a rule", "role:\n  - badge: A\n    badge: B\n"},
      {"an empty rule", "role:\n  -\n"},
      {"a sequence for a badge", "role:\n  - badge: [A]\n"},
      {"a mapping in a string list", "role:\n  - badge: A\n    exports_contain: [{x: 1}]\n"},
      {"a scalar for a list", "role:\n  - badge: A\n    exports_contain: X\n"},
      {"a quoted empty scalar for a list", "role: ''\n"},
      {"null for a list", "role: ~\n"},
      {"a mapping for the rule list", "role: {badge: A}\n"},
      {"a domain rule without pattern", "domain:\n  - badge: A\n"},
      {"a mechanism rule without prefix", "mechanism:\n  - badge: A\n"},
      {"a scalar document", "just text\n"},
      {"a sequence document", "- badge: A\n"},
      {"a syntax error", valid + "  - badge: [unclosed\n"},
      {"an unknown alias", valid + "other: *nowhere\n"},
      {"a recursive alias", valid + "loop: &l [1, *l]\n"},
      {"not UTF-8", valid + "# caf\xe9\n"},
      {"a NUL byte", valid + std::string("# \0\n", 4)},
      {"200 levels", valid + "deep: " + nest("[", "x", "]", 200) + "\n"},
      {"the alias bomb", valid + alias_bomb()},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.write(c.text);
    EXPECT_EQ(tx::load_taxonomy(root.path), tr::built_in_taxonomy()) << c.what;
  }
}

TEST(LoadTaxonomy, ShapesThatRead) {
  // These go through the parser because a file that reads but holds no rules could not be told
  // from a refused one by looking at the loaded set. In the "128 levels" case the top mapping is
  // one level and the 127 sequences are the rest, which is exactly the limit.
  struct Case {
    const char* what;
    std::string text;
    std::size_t roles;  // project role rules read
  } cases[] = {
      {"role without value", "role:\ndomain:\nmechanism:\n", 0},
      {"role without value, the rest read", "role:\nmechanism:\n  - badge: M\n    import_prefix: m/\n", 0},
      {"an empty document", "---\n", 0},
      {"an explicit end", "role: [{badge: A}]\n...\n", 1},
      {"an empty list", "role:\n  - badge: A\n    exports_contain:\n", 1},
      {"a quoted and a block badge", "role:\n  - badge: \"A\"\n  - badge: |\n      B\n", 2},
      {"numbers and booleans read as their text", "role:\n  - badge: 42\n    exports_contain: [true, 1.5]\n", 1},
      {"tags are ignored", "role:\n  - badge: !!str A\n", 1},
      {"an alias followed", "base: &b [Install, Uninstall]\nrole:\n  - badge: A\n    exports_contain: *b\n", 1},
      {"a rule by alias", "r: &r {badge: A}\nrole: [*r, *r]\n", 2},
      {"a merge key is an ignored key", "role:\n  - badge: A\n    <<: {x: 1}\n", 1},
      {"a complex key is ignored", "? [a, b]\n: 1\nrole: [{badge: A}]\n", 1},
      {"128 levels", "deep: " + nest("[", "x", "]", 127) + "\n", 0},
      {"a byte order mark", "\xef\xbb\xbfrole: [{badge: A}]\n", 1},
  };
  for (const auto& c : cases) {
    const base::Result<tx::ProjectTaxonomyFile> file = tx::parse_project_taxonomy(c.text);
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(file.ok()) << c.what << ": " << file.message();
    EXPECT_EQ(file->role.size(), c.roles) << c.what;
  }
  const auto numbers = tx::parse_project_taxonomy("role:\n  - badge: 42\n    exports_contain: [true, 1.5]\n");
  EXPECT_EQ(numbers->role[0], (tx::ProjectRoleRule{"42", {"true", "1.5"}, {}, {}}));
  const auto block = tx::parse_project_taxonomy("role:\n  - badge: \"A\"\n  - badge: |\n      B\n");
  // A literal block scalar keeps its final line break, and the badge is not trimmed.
  EXPECT_EQ(block->role[1].badge, "B\n");
  const auto aliased = tx::parse_project_taxonomy("base: &b [Install, Uninstall]\nrole:\n  - badge: A\n    exports_contain: *b\n");
  EXPECT_EQ(aliased->role[0].exports_contain, (std::vector<std::string>{"Install", "Uninstall"}));
}

// Aliases are followed, but a few hundred bytes must not expand without bound, and the
// nesting an alias brings counts where it lands.
TEST(LoadTaxonomy, AliasExpansionAndNestingAreBounded) {
  // The aliases of &a bring 10001 nodes each. Nine bring 90009 and pass, although the 10001 of the
  // definition itself would take the sum to 100010, so the definition is not added to the count.
  // Ten aliases bring 100010 and are refused.
  std::string wide = "a: &a [x";  // one sequence and 10000 scalars
  for (int i = 1; i < 10000; ++i) wide += ", x";
  wide += "]\n";
  const auto aliases = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += i ? ", *a" : "*a";
    return out;
  };
  // The alias cases reach the nesting limit by addition: the top mapping is 1, the outer sequences
  // 27 and the aliased ones 100, together 128. One more outer sequence makes 129 and is refused.
  struct Case {
    const char* what;
    std::string text;
    const char* refusal;  // empty when the text reads
  } cases[] = {
      {"the alias bomb", alias_bomb(), "more than 100000 nodes"},
      {"129 levels", "deep: " + nest("[", "x", "]", 128) + "\n", "deeper than 128"},
      {"128 levels through an alias", "a: &a " + nest("[", "x", "]", 100) + "\nb: " + nest("[", "*a", "]", 27) + "\n", ""},
      {"129 levels through an alias", "a: &a " + nest("[", "x", "]", 100) + "\nb: " + nest("[", "*a", "]", 28) + "\n",
       "nests deeper than 128"},
      {"a recursive alias", "a: &a {b: *a}\n", "contains it"},
      {"nine aliases of 10001 nodes", wide + "b: [" + aliases(9) + "]\n", ""},
      {"ten aliases of 10001 nodes", wide + "b: [" + aliases(10) + "]\n", "more than 100000 nodes"},
  };
  for (const auto& c : cases) {
    const base::Result<tx::ProjectTaxonomyFile> file = tx::parse_project_taxonomy(c.text);
    if (*c.refusal == '\0') {
      EXPECT_TRUE(file.ok()) << c.what << ": " << file.message();
    } else {
      ASSERT_FALSE(file.ok()) << c.what;
      EXPECT_THAT(file.message(), HasSubstr(c.refusal)) << c.what;
    }
  }
}

TEST(LoadTaxonomy, ReadsOnlyARegularFileOfSensibleSize) {
  const std::string valid = "role:\n  - badge: Kept\n";
  {
    TempRoot root;
    // The name exists but belongs to a directory, so testing for existence alone would not be
    // enough.
    fs::create_directory(root.file());
    EXPECT_EQ(tx::load_taxonomy(root.path), tr::built_in_taxonomy());
  }
  {
    TempRoot root;  // a FIFO with no writer would block a reader for good
    ASSERT_EQ(::mkfifo(root.file().c_str(), 0600), 0);
    EXPECT_EQ(tx::load_taxonomy(root.path), tr::built_in_taxonomy());
  }
  {
    TempRoot root;
    // The link leads to a device that never reports an end, so reading until end of file would not
    // finish. What counts is the type of the target, not that of the link.
    fs::create_symlink("/dev/zero", root.file());
    EXPECT_EQ(tx::load_taxonomy(root.path), tr::built_in_taxonomy());
  }
  {
    TempRoot root;  // valid, but beyond 16 MiB
    // The filler sits in a YAML comment, so size is the sole reason to refuse the file; the rule
    // and the comment mark push it just past 16 MiB.
    root.write(valid + "# " + std::string((16u << 20), 'x') + "\n");
    EXPECT_EQ(tx::load_taxonomy(root.path), tr::built_in_taxonomy());
  }
  {
    TempRoot root;  // a link to a regular file is followed
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(root.path / "rules.yaml") << valid;
    fs::create_symlink(root.path / "rules.yaml", root.file());
    // 14 built-in rules plus the Kept role.
    EXPECT_EQ(rule_count(tx::load_taxonomy(root.path)), 15u);
  }
}
