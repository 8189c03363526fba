/*
 * Tests the rule tables and how a fingerprint is matched against them. A rule carries a
 * specificity and a priority number; the higher specificity goes first, and the lower number
 * breaks ties. Roles list every match, domains yield one winner and mechanisms at most two.
 * Project rules are put in front of the built-in ones but get higher numbers, so place in the list
 * doesn't decide the outcome.
 */
#include "tarnwick/src/taxonomy/rules.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/taxonomy/rules/role_inference.hpp"

namespace tr = tarnwick::taxonomy::rules;
namespace tx = tarnwick::taxonomy;
using tarnwick::harvester::SemanticFingerprint;
using Texts = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Five lists of one type in a fixed order: a swap compiles and shows only as a wrong match.
SemanticFingerprint fingerprint(Texts exports, Texts param_types, Texts annotations, Texts strings, Texts imports) {
  SemanticFingerprint fp;
  fp.exports = std::move(exports);
  fp.param_types = std::move(param_types);
  fp.annotations = std::move(annotations);
  fp.strings = std::move(strings);
  fp.imports = std::move(imports);
  return fp;
}

}  // namespace

// One run of numbers goes through the three tables: roles take 0 to 4, domains 5 to 7 and
// mechanisms 8 to 13. A new built-in rule in the middle shifts the expected numbers after it.
TEST(TaxonomyRules, BuiltInSetFieldByField) {
  const tr::Taxonomy t = tr::built_in_taxonomy();
  const std::vector<tr::RoleRule> roles{
      {"Manages", {"Install", "Uninstall"}, {}, {}, 0, 1},
      {"Fetches", {"fetch_"}, {}, {}, 1, 1},
      {"Handles HTTP requests for", {}, {"http.ResponseWriter"}, {}, 2, 2},
      {"Persists", {}, {}, {"gorm", "db"}, 3, 3},
      {"Registers", {"Register"}, {}, {}, 4, 1},
  };
  EXPECT_EQ(t.roles, roles);
  ASSERT_EQ(t.domains.size(), 3u);
  const struct {
    const char* name;
    const char* pattern;
    // The length guards the escaping. The registry pattern has 14 + 2 + 3 = 19 characters, and its
    // two backslashes match a single one in the text.
    std::size_t length;
  } domains[] = {
      {"GitHub releases", "api\\.github\\.com|/repos/", 24},
      {"macOS launch agents", "Library/LaunchAgents", 20},
      {"Windows registry autostart", "CurrentVersion\\\\Run", 19},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.domains[i].name, domains[i].name);
    EXPECT_EQ(t.domains[i].string_pattern, domains[i].pattern);
    EXPECT_EQ(t.domains[i].string_pattern.size(), domains[i].length);
    EXPECT_EQ(t.domains[i].priority, 5 + i);
    EXPECT_EQ(t.domains[i].specificity, 3);
    EXPECT_TRUE(t.domains[i].compiled.has_value()) << domains[i].name;
  }
  const std::vector<tr::MechanismRule> mechanisms{
      {"HTTP API", "net/http", 8, 1},
      {"SQL", "database/sql", 9, 1},
      {"Windows registry", "golang.org/x/sys/windows/registry", 10, 1},
      {"subprocess execution", "os/exec", 11, 1},
      {"JSON serialization", "encoding/json", 12, 1},
      {"file I/O", "std::fs", 13, 1},
  };
  EXPECT_EQ(t.mechanisms, mechanisms);
  EXPECT_EQ(t.mechanisms[2].import_prefix.size(), 33u);
}

TEST(TaxonomyRules, RoleRuleSpecificity) {
  struct Case {
    Texts exports, types, annotations;
    // Exports weigh 1, parameter types 2 and annotations 3, added up, so all three give 6. A kind
    // counts once however long its list is: the built-in Manages has two exports and still 1.
    unsigned want;
  } cases[] = {
      {{}, {}, {}, 0}, {{"a"}, {}, {}, 1}, {{}, {"t"}, {}, 2}, {{}, {}, {"x"}, 3},
      {{"a"}, {"t"}, {}, 3}, {{"a"}, {}, {"x"}, 4}, {{}, {"t"}, {"x"}, 5}, {{"a"}, {"t"}, {"x"}, 6},
  };
  for (const auto& c : cases) {
    const tr::RoleRule r = tr::role_rule(7, "R", c.exports, c.types, c.annotations);
    EXPECT_EQ(r.specificity, c.want);
    EXPECT_EQ(r.priority, 7u);
    EXPECT_EQ(r.exports_contain, c.exports);
  }
}

// A rule needs all its export pieces but only one of its annotation pieces. UninstallService alone
// fails Manages because Install is compared with its capital, and sqldb passes Persists through
// db. In the row with all five, Persists (3) and the HTTP rule (2) come first, then the three
// rules of specificity 1 by priority 0, 1 and 4.
TEST(TaxonomyRules, EvaluatesRolesBySpecificityThenPriority) {
  struct Case {
    const char* what;
    SemanticFingerprint fp;
    Texts want;
  } cases[] = {
      {"both installer names", fingerprint({"InstallService", "UninstallService"}, {}, {}, {}, {}), {"Manages"}},
      {"one name holds both", fingerprint({"InstallOrUninstall"}, {}, {}, {}, {}), {"Manages"}},
      {"Uninstall holds no Install", fingerprint({"UninstallService"}, {}, {}, {}, {}), {}},
      {"installer alone", fingerprint({"InstallService"}, {}, {}, {}, {}), {}},
      {"case-sensitive", fingerprint({"Fetch_all", "register"}, {}, {}, {}, {}), {}},
      {"all five",
       fingerprint({"Install", "Uninstall", "fetch_x", "RegisterAll"}, {"w http.ResponseWriter"}, {"`gorm:\"id\"`"}, {},
                   {}),
       {"Persists", "Handles HTTP requests for", "Manages", "Fetches", "Registers"}},
      {"either annotation", fingerprint({}, {}, {"json", "sqldb"}, {}, {}), {"Persists"}},
      {"nothing", fingerprint({}, {}, {}, {}, {}), {}},
  };
  const tr::Taxonomy t = tr::built_in_taxonomy();
  for (const auto& c : cases) {
    const tx::SemanticBadges b = tr::evaluate(t, c.fp);
    EXPECT_EQ(b.roles, c.want) << c.what;
    // A fingerprint alone fills none of these four badges; evaluate_source, which also gets the
    // path and text, does.
    EXPECT_THAT(b.behaviors, IsEmpty());
    EXPECT_THAT(b.coupling, IsEmpty());
    EXPECT_THAT(b.surface, IsEmpty());
    EXPECT_THAT(b.functions, IsEmpty());
  }
}

TEST(TaxonomyRules, EvaluatesTheDomainWinner) {
  struct Case {
    Texts strings;
    std::optional<std::string> want;
  } cases[] = {
      {{"~/Library/LaunchAgents/x.plist", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"}, "macOS launch agents"},
      {{"Software\\Microsoft\\Windows\\CurrentVersion\\Run"}, "Windows registry autostart"},
      {{"CurrentVersion\\\\Run"}, std::nullopt},  // two backslashes in the text do not match
      {{"https://api.github.com/repos/o/r/releases"}, "GitHub releases"},
      {{"/repos/"}, "GitHub releases"},
      {{"apiXgithubXcom"}, std::nullopt},  // the dots are escaped
      {{"x", "Library/LaunchAgents", "https://api.github.com"}, "GitHub releases"},
      {{}, std::nullopt},
  };
  const tr::Taxonomy t = tr::built_in_taxonomy();
  for (const auto& c : cases) {
    // The built-in domain rules all have specificity 3, so the lower priority wins whatever the
    // order of the strings: in the row that starts with x, LaunchAgents (6) comes first but GitHub
    // (5) wins.
    EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, c.strings, {})).domain, c.want)
        << ::testing::PrintToString(c.strings);
  }
}

// The cut to two follows rule priority, not import order. encoding/json stands first but has 12,
// behind net/http with 8 and os/exec with 11, so it falls out. Two imports under one rule give its
// label once.
TEST(TaxonomyRules, EvaluatesAtMostTwoMechanisms) {
  struct Case {
    Texts imports;
    Texts want;
  } cases[] = {
      {{"encoding/json", "net/http", "os/exec"}, {"HTTP API", "subprocess execution"}},
      {{"net/httptest"}, {"HTTP API"}},  // a plain prefix test, not a path segment test
      {{"net/htt", "std"}, {}},
      {{"std::fs::File", "golang.org/x/sys/windows/registry"}, {"Windows registry", "file I/O"}},
      {{"database/sql/driver", "database/sql"}, {"SQL"}},
      {{}, {}},
  };
  const tr::Taxonomy t = tr::built_in_taxonomy();
  for (const auto& c : cases) {
    EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {}, c.imports)).mechanisms, c.want)
        << ::testing::PrintToString(c.imports);
  }
}

// Domain rules built by hand bring no compiled pattern: a valid one still matches, an
// invalid one never does.
TEST(TaxonomyRules, PatternsWithoutCompiledForm) {
  tr::Taxonomy t;
  // Has the lower number and would win if it matched. The strings below contain it letter for
  // letter, so it isn't tried as literal text either.
  t.domains.push_back({"broken", "(unclosed", 0, 3, std::nullopt});
  t.domains.push_back({"plain", "v[0-9]+", 1, 3, std::nullopt});
  EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {"(unclosed v2"}, {})).domain, "plain");
  EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {"(unclosed"}, {})).domain, std::nullopt);
  // The factory gives no rule at all for a pattern that doesn't compile.
  EXPECT_FALSE(tr::domain_rule(0, "broken", "(unclosed").has_value());
}

TEST(TaxonomyRules, MergesProjectRulesInFront) {
  tr::Taxonomy t = tr::built_in_taxonomy();
  tx::ProjectTaxonomyFile file;
  // Numbers go on from 13 in file order: 14 and 15 for the roles, 16 for Billing, 17 for gRPC.
  file.role = {{"Catches all", {}, {}, {}}, {"Annotated", {}, {}, {"route"}}};
  file.domain = {{"Broken", "(a"}, {"Billing", "invoice-[0-9]+"}};
  file.mechanism = {{"gRPC", "google.golang.org/grpc"}};
  tr::merge_project_rules(t, file);

  ASSERT_EQ(t.roles.size(), 7u);
  EXPECT_EQ(t.roles[0], (tr::RoleRule{"Annotated", {}, {}, {"route"}, 15, 3}));  // reverse file order
  EXPECT_EQ(t.roles[1], (tr::RoleRule{"Catches all", {}, {}, {}, 14, 0}));
  EXPECT_EQ(t.roles[2].name, "Manages");
  ASSERT_EQ(t.domains.size(), 4u);
  // The comparison leaves compiled out: the expected rule has none, while the next line shows that
  // the merged one does.
  EXPECT_EQ(t.domains[0], (tr::DomainRule{"Billing", "invoice-[0-9]+", 16, 3, std::nullopt}));  // "Broken" took no number
  EXPECT_TRUE(t.domains[0].compiled.has_value());
  EXPECT_EQ(t.domains[1].name, "GitHub releases");
  ASSERT_EQ(t.mechanisms.size(), 7u);
  EXPECT_EQ(t.mechanisms[0], (tr::MechanismRule{"gRPC", "google.golang.org/grpc", 17, 1}));

  // A rule without conditions matches every file, last; an annotation rule of the project
  // comes after the built-in one of equal specificity.
  EXPECT_THAT(tr::evaluate(t, fingerprint({"fetch_all"}, {}, {"gorm route"}, {"invoice-12"}, {"net/http"})).roles,
              ElementsAre("Persists", "Annotated", "Fetches", "Catches all"));
  EXPECT_THAT(tr::evaluate(t, fingerprint({}, {}, {}, {}, {})).roles, ElementsAre("Catches all"));
  // Billing stands in front, but its 16 loses to 5 at equal specificity.
  EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {"invoice-12", "/repos/"}, {})).domain, "GitHub releases");
  EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {"invoice-12"}, {})).domain, "Billing");
  // gRPC matches too, yet with 17 it comes third and is cut.
  EXPECT_THAT(tr::evaluate(t, fingerprint({}, {}, {}, {}, {"google.golang.org/grpc", "os/exec", "net/http"})).mechanisms,
              ElementsAre("HTTP API", "subprocess execution"));

  // A label given by a built-in and a project rule is listed once.
  tr::Taxonomy twice = tr::built_in_taxonomy();
  tx::ProjectTaxonomyFile again;
  again.role = {{"Fetches", {"fetch"}, {}, {}}};
  tr::merge_project_rules(twice, again);
  // fetch_x meets both rules called Fetches, numbers 1 and 14.
  EXPECT_THAT(tr::evaluate(twice, fingerprint({"fetch_x"}, {}, {}, {}, {})).roles, ElementsAre("Fetches"));
}

// A pattern of the repository's authors that backtracks without end counts as no match
// once the match limit is reached, so the run goes on.
TEST(TaxonomyRules, RunawayPatternCountsAsNoMatch) {
  tr::Taxonomy t = tr::built_in_taxonomy();
  tx::ProjectTaxonomyFile file;
  // Runaway gets 14 and Later 15, so Later can win only when Runaway reports no match.
  file.domain = {{"Runaway", "(a+)+$"}, {"Later", "!$"}};
  tr::merge_project_rules(t, file);
  // The closing ! keeps $ from matching after the letters, so the nested + goes on trying other
  // ways to split them. The same ! gives Later its match.
  const std::string hostile = std::string(5000, 'a') + "!";
  EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {hostile}, {})).domain, "Later");
  // The same pattern still matches a short text, so hitting the limit costs one search and not the
  // rule.
  EXPECT_EQ(tr::evaluate(t, fingerprint({}, {}, {}, {"aaa"}, {})).domain, "Runaway");
}

// A role already present is neither added again nor moved, and the empty string is stored like any
// other.
TEST(TaxonomyRules, PushRoleKeepsTheFirstPlace) {
  std::vector<std::string> roles{"controller"};
  tr::role_inference::push_role(roles, "utility");
  tr::role_inference::push_role(roles, "controller");
  tr::role_inference::push_role(roles, "utility");
  tr::role_inference::push_role(roles, "");
  EXPECT_THAT(roles, ElementsAre("controller", "utility", ""));
}
