/*
 * Runs the built-in taxonomy over small source texts and checks the badges that come out for the
 * whole file. A helper extracts the fingerprint from path and text and hands all three to
 * evaluate_source, so a failure can come from extraction as well as from the rules. The first test
 * looks at roles alone, the second at how functions, statics and imports end up in the other
 * badges.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

namespace {

namespace rules = tarnwick::taxonomy::rules;
using Texts = std::vector<std::string>;

tarnwick::taxonomy::SemanticBadges evaluate(const char* path, const std::string& text) {
  const rules::Taxonomy t = rules::built_in_taxonomy();
  const auto fingerprint = tarnwick::facts::Facts::extract(path, text).fingerprint;
  return t.evaluate_source(path, text, fingerprint);
}

// Vectors are compared in order, so main.go has to list controller before utility. The env.py pair
// pins a threshold: two environment reads give config, one gives nothing.
TEST(EvaluateSource, Roles) {
  struct Case {
    const char* path;
    const char* text;
    Texts roles;
  } cases[] = {
      // A rule role wins over the hint and the shape.
      {"pkg/register.go", "package p\n# vessik:role: gateway\nfunc Register() {}\nfunc b() {}\n", {"Registers"}},
      {"parser_test.go", "package p\n# vessik:role: Gateway\nfunc a() {}\n", {"gateway"}},
      // An empty hint is passed over.
      {"x.py", "# vessik:role:\n# vessik:role: svc\ndef a(): pass\n", {"svc"}},
      {"parser_test.go", "package p\nfunc a() {}\nfunc b() {}\n", {}},
      {"main.go", "package p\nfunc a() int { return 1 }\nfunc b() int { return 2 }\n", {"controller", "utility"}},
      {"shape.rs", "struct S { a: u8 }\nfn a() {}\nfn b() {}\nfn c() {}\n", {"model"}},
      {"shape.rs", "struct S;\nenum E { A }\n", {"model"}},
      {"env.py", "import os\nA = os.environ['A']\nB = getenv('B')\n", {"config"}},
      {"env.py", "import os\nA = os.environ['A']\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.path, c.text).roles, c.roles) << c.path << "\n" << c.text;
}

TEST(EvaluateSource, BadgesFromFunctionsStaticsAndImports) {
  const auto go = evaluate("a.go",
                           "package p\nimport \"database/sql\"\nvar count = 0\n"
                           "func (s *S) Set() {}\nfunc Get() int { return 1 }\n");
  EXPECT_EQ(go.mechanisms, (Texts{"SQL"}));
  EXPECT_THAT(go.behaviors, ::testing::Contains("mutates"));
  EXPECT_THAT(go.behaviors, ::testing::Contains("owns-state"));
  // Get alone would add pure-computation, but the variable count makes the file own state, and
  // that takes the label away. b.go below has the same functions without the variable and keeps
  // both labels.
  EXPECT_EQ(go.coupling, (Texts{"side-effecting"}));
  EXPECT_EQ(go.surface, (Texts{"database"}));
  ASSERT_EQ(go.functions.size(), 2u);
  EXPECT_EQ(go.functions[0].name, "Set");

  const auto pure = evaluate("b.go", "package p\nfunc (s *S) Set() {}\nfunc Get() int { return 1 }\n");
  EXPECT_EQ(pure.coupling, (Texts{"pure-computation", "side-effecting"}));

  // Without functions there is nothing to judge, so coupling is empty and not pure-computation.
  const auto empty = evaluate("c.rs", "const K: u8 = 1;\n");
  EXPECT_TRUE(empty.surface.empty());
  EXPECT_TRUE(empty.functions.empty());
  EXPECT_TRUE(empty.coupling.empty());

  const auto http = evaluate("h.py", "from flask import Flask\n@app.route('/')\ndef index():\n    return 1\n");
  EXPECT_THAT(http.surface, ::testing::Contains("http-handler"));
  const auto java = evaluate("A.java", "class A {}\n");
  EXPECT_TRUE(java.functions.empty());
  EXPECT_TRUE(java.surface.empty());
}

}  // namespace
