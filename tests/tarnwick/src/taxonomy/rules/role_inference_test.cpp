/*
 * Tests how a role is found for a file when no rule supplies one. roles_without_rules asks in a
 * fixed order: a role hint in a comment wins, then a test file path ends the search with no role,
 * and only then do the numbered shape checks run. Those checks read the path, text, fingerprint,
 * type names and counts, and one file can collect several roles from them. The helpers for hints,
 * paths and config names are also tested alone.
 */
#include "tarnwick/src/taxonomy/rules/role_inference.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/taxonomy/rules/role_inference/helpers.hpp"

namespace ri = tarnwick::taxonomy::rules::role_inference;
namespace rh = tarnwick::taxonomy::rules::role_inference::helpers;
using tarnwick::harvester::SemanticFingerprint;
using Texts = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A hint may be indented and is returned trimmed and in lower case: the CRLF row loses its line
// ending, keeps the inner space and becomes edge proxy. Lower-casing also covers letters outside
// ASCII, as ÜBER shows.
TEST(RoleInference, RoleHint) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"# vessik:role: Gateway\n", "gateway"},
      {"x = 1\n  //   vessik:role:   Edge Proxy  \r\n", "edge proxy"},
      {"-- vessik:role: store\n", "store"},
      {"/*\n * vessik:role: Service\n */\n", "service"},
      {"/// vessik:role: doc\n", std::nullopt},  // three slashes leave "/" before the prefix
      {"vessik:role: bare\n", std::nullopt},     // no comment marker
      {"# vessik:role:\n# vessik:role: second\n", "second"},  // an empty hint is passed over
      {"# vessik:role: ÜBER\n# vessik:role: later\n", "über"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rh::extract_vessik_role_annotation(c.text), c.want) << c.text;
}

TEST(RoleInference, PathChecks) {
  for (const char* p : {"tests.py", "parser_test.go", "a/b/x_tests.rs", "test_x.py", "ui/app.test.ts", "x.spec.js",
                        "types.test-d.ts", "pkg/tests/"}) {
    EXPECT_TRUE(rh::is_test_file(p)) << p;
  }
  // Case counts, and the word test somewhere in the name is not enough: tests.py passes above,
  // while test.py and contest_x.py fail.
  for (const char* p : {"test.py", "Parser_Test.go", "testing.py", "x.test.tsx", "contest_x.py", "", "x_test\xff.go"}) {
    EXPECT_FALSE(rh::is_test_file(p)) << p;
  }
  for (const char* p : {"main.go", "src/server.py", "app.tsx", "cli.rs", "cmd/main"}) {
    EXPECT_TRUE(rh::is_entry_point(p)) << p;
  }
  // Only the last extension is cut off, so main.rs.bak leaves main.rs, which is no entry name.
  for (const char* p : {"Main.go", "mains.go", "main.rs.bak", ".main"}) EXPECT_FALSE(rh::is_entry_point(p)) << p;
}

TEST(RoleInference, ConfigNames) {
  // The rows fit a check by whole words, split at case changes, underscores and hyphens:
  // ÉcoleConfig holds the word Config, while configs, Reconfigure and app2config below hold it
  // only inside a longer word.
  for (const char* n : {"AppConfig", "config_loader", "user-settings", "CONFIG", "Preferences", "settings",
                        "ConfigurationV2", "ÉcoleConfig", "my_prefs"}) {
    EXPECT_TRUE(rh::is_config_name(n)) << n;
  }
  // A leading verb such as load, parse or validate makes a name fail although its last word alone
  // would pass.
  for (const char* n : {"loadConfig", "parse_settings", "configs", "Reconfigure", "", "__", "app2config",
                        "validate-settings"}) {
    EXPECT_FALSE(rh::is_config_name(n)) << n;
  }
}

namespace {

// All eight arguments have the same type, so two swapped values still compile. Keep to the order
// T, D, M, F, P, E, S, C when adding a row.
ri::ShapeCounts counts(std::uint64_t T, std::uint64_t D, std::uint64_t M, std::uint64_t F, std::uint64_t P,
                       std::uint64_t E, std::uint64_t S, std::uint64_t C) {
  return ri::ShapeCounts{T, D, M, F, P, E, S, C};
}

}  // namespace

// Each check on a file that just meets it and one that just misses it; the other checks
// stay quiet in both.
TEST(RoleInference, HeuristicChecks) {
  SemanticFingerprint none;
  SemanticFingerprint env;
  env.imports = {"os"};
  SemanticFingerprint two_exports;
  two_exports.exports = {"a", "b"};
  SemanticFingerprint three_exports;
  three_exports.exports = {"a", "b", "c"};
  SemanticFingerprint config_export;
  config_export.exports = {"AppSettings"};
  struct Case {
    const char* what;
    const char* path;
    const char* text;
    // A reference, so the named fingerprints above must outlive the table.
    const SemanticFingerprint& fp;
    Texts type_names;
    // Many rows sit right at a limit. For F <= 2T, F = 4 and T = 2 just pass. For 3T >= F, T = 2
    // passes with F = 6 and misses with F = 7. For check 12, F = 2 puts the limit at 10, so C = 11
    // passes and C = 10 misses.
    ri::ShapeCounts n;
    // Order counts: roles appear as the checks add them, and a role given twice keeps its first
    // place.
    Texts want;
  } cases[] = {
      {"1 entry point with two functions", "main.go", "", none, {}, counts(0, 0, 0, 2, 0, 0, 1, 0), {"controller"}},
      {"1 with one function", "main.go", "", none, {}, counts(0, 0, 0, 1, 0, 0, 1, 0), {}},
      {"1 then 6 when both are pure", "main.go", "", none, {}, counts(0, 0, 0, 2, 2, 0, 1, 0),
       {"controller", "utility"}},
      {"2 by type name", "x.go", "", none, {"ServerConfig"}, counts(1, 0, 0, 0, 0, 0, 0, 0), {"config", "model"}},
      {"2 by export", "x.go", "", config_export, {}, counts(0, 0, 0, 0, 0, 1, 1, 0), {"config"}},
      {"2 by stem", "_settings.py", "", none, {}, counts(0, 0, 0, 0, 0, 0, 0, 0), {"config"}},
      {"2 by environment reads", "x.py", "os.environ[k] or getenv(k)", env, {}, counts(0, 0, 0, 0, 0, 0, 0, 0),
       {"config"}},
      {"2 with one read", "x.py", "os.environ[k]", env, {}, counts(0, 0, 0, 0, 0, 0, 0, 0), {}},
      {"2 rust var counts twice", "x.rs", "std::env::var(k)", env, {}, counts(0, 0, 0, 0, 0, 0, 0, 0), {"config"}},
      {"3 F <= 2T", "x.go", "", none, {}, counts(2, 0, 1, 4, 0, 0, 1, 0), {"model"}},
      {"3 misses without methods", "x.go", "", none, {}, counts(2, 0, 0, 5, 0, 0, 1, 0), {}},
      {"4 one struct, three functions", "x.go", "", none, {}, counts(1, 1, 0, 3, 0, 0, 1, 0), {"model"}},
      {"4 misses at five functions", "x.go", "", none, {}, counts(1, 1, 0, 5, 0, 0, 1, 0), {}},
      {"5 types only", "x.go", "", none, {}, counts(1, 0, 0, 0, 0, 0, 0, 0), {"model"}},
      {"6 pure functions", "x.go", "", none, {}, counts(0, 0, 0, 2, 1, 0, 1, 0), {"utility"}},
      {"6 misses below half pure", "x.go", "", none, {}, counts(1, 0, 0, 3, 1, 0, 1, 0), {}},
      {"7 three types, fewer functions", "x.go", "", none, {}, counts(3, 0, 0, 2, 0, 0, 1, 0), {"model"}},
      // Check 10 gives "model" too: the place before check 8's "controller" tells check 7.
      {"7 data types and few calls", "x.go", "dispatch(x)", none, {}, counts(2, 1, 0, 4, 0, 0, 1, 10),
       {"model", "controller"}},
      {"7 misses at one call more", "x.go", "dispatch(x)", none, {}, counts(2, 1, 0, 4, 0, 0, 1, 11),
       {"controller", "model"}},
      {"8 dispatch in the text", "x.py", "return dispatch(req)", none, {}, counts(0, 0, 0, 0, 0, 0, 0, 0),
       {"controller"}},
      {"8 misses without the parenthesis", "x.py", "dispatcher", none, {}, counts(0, 0, 0, 0, 0, 0, 0, 0), {}},
      {"9 eight functions", "x.go", "", none, {}, counts(2, 0, 0, 8, 0, 0, 1, 0), {"utility"}},
      {"9 seven functions", "x.go", "", none, {}, counts(2, 0, 0, 7, 0, 0, 1, 0), {}},
      {"9 three functions, two exports, no statics", "x.go", "", two_exports, {}, counts(1, 0, 0, 3, 0, 2, 0, 0),
       {"utility"}},
      {"9 misses with a static", "x.go", "", two_exports, {}, counts(1, 0, 0, 3, 0, 2, 1, 0), {}},
      {"9 six functions, three exports", "x.go", "", three_exports, {}, counts(1, 0, 0, 6, 0, 3, 1, 0), {"utility"}},
      {"10 data type, 3T >= F", "x.go", "", none, {}, counts(2, 1, 0, 6, 0, 0, 1, 0), {"model"}},
      {"10 misses at 3T < F", "x.go", "", none, {}, counts(2, 1, 0, 7, 0, 0, 1, 0), {}},
      {"11 one busy type", "x.go", "", none, {}, counts(1, 0, 6, 4, 0, 0, 1, 16), {"controller"}},
      {"11 misses at fewer calls", "x.go", "", none, {}, counts(1, 0, 6, 4, 0, 0, 1, 15), {}},
      {"12 many calls", "x.go", "", none, {}, counts(4, 0, 0, 2, 0, 0, 1, 11), {"model", "controller"}},
      {"12 misses at 5F", "x.go", "", none, {}, counts(1, 0, 0, 2, 0, 0, 1, 10), {}},
  };
  for (const auto& c : cases) {
    // Type names and counts are passed in, not read from the text, so rows about shape can leave
    // the text empty.
    EXPECT_EQ(ri::heuristic_roles(c.path, c.text, c.fp, c.type_names, c.n), c.want) << c.what;
  }
}

TEST(RoleInference, RolesWithoutRules) {
  const SemanticFingerprint fp;
  // Two functions, both pure, are enough for utility, as the last call shows. In the second call
  // it must therefore be the test path that suppresses the role.
  const ri::ShapeCounts pure_pair{0, 0, 0, 2, 2, 0, 0, 0};
  EXPECT_THAT(ri::roles_without_rules("parser_test.go", "# vessik:role: Gateway\n", fp, {}, pure_pair),
              ElementsAre("gateway"));
  EXPECT_THAT(ri::roles_without_rules("parser_test.go", "", fp, {}, pure_pair), IsEmpty());
  EXPECT_THAT(ri::roles_without_rules("parser.go", "", fp, {}, pure_pair), ElementsAre("utility"));
}
