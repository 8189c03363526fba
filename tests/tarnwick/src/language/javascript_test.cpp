/*
 * Checks which JavaScript and TypeScript names the scanner records and which of them count as
 * exported. A declaration alone gives Internal; an export keyword or an assignment to exports or
 * module.exports gives Public. Public wins whatever the order of the two, so an export may come
 * before or after the declaration. Export forms the scanner does not recognise leave a name as its
 * declaration made it.
 */
#include "tarnwick/src/language/javascript.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vis = tarnwick::visibility;
namespace lang = tarnwick::language;
using vis::Visibility;
using vis::VisibilityMap;

namespace {

VisibilityMap scan(const std::string& text) { return lang::javascript::extract_symbol_visibilities(text); }

}  // namespace

// In "module.exports.x = y" both names become Public, the property and the value. The value counts
// only if it is a single name: "exports.total = a + b" records total and neither a nor b. The word
// after a recognised form is taken as it stands, which is why "function" and "enum" appear as
// names.
TEST(JavascriptVisibility, ExportFormsAndDeclarations) {
  struct Case {
    const char* text;
    VisibilityMap expected;
  } cases[] = {
      {"export function parse(src) {\n", {{"parse", Visibility::Public}}},
      {"export default class Store {\n", {{"Store", Visibility::Public}}},
      {"export async function load() {\n", {{"load", Visibility::Public}}},
      {"function render() {\n  const cache = new Map();\n}\n",
       {{"render", Visibility::Internal}, {"cache", Visibility::Internal}}},
      {"exports.run = run;\n", {{"run", Visibility::Public}}},
      {"exports.total = a + b;\n", {{"total", Visibility::Public}}},
      {"class Router {}\nmodule.exports = Router;\n", {{"Router", Visibility::Public}}},
      {"exports = module.exports = createApp;\n", {{"createApp", Visibility::Public}}},
      {"module.exports = function () {};\n", {{"function", Visibility::Public}}},
      {"module.exports = { a, b };\n", {}},
      {"module.exports.format = format;\n", {{"format", Visibility::Public}}},
      {"export const enum Mode {\n", {{"enum", Visibility::Public}}},
      {"exports.run = run;\r\nmodule.exports.x = y\r\n",
       {{"run", Visibility::Public}, {"x", Visibility::Public}, {"y", Visibility::Public}}},
      {"let $el = null;\n", {{"$el", Visibility::Internal}}},
      // Exported before it is declared: still public.
      {"exports.helper = helper;\nfunction helper() {}\n", {{"helper", Visibility::Public}}},
      // TypeScript declarations.
      {"interface Props {}\ntype Id = string;\nexport enum Color { Red }\n",
       {{"Props", Visibility::Internal}, {"Id", Visibility::Internal}, {"Color", Visibility::Public}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text;
}

TEST(JavascriptVisibility, FormsThatNameNothingPublic) {
  const char* texts[] = {
      "export default function () {}\n", "export { a, b };\n",          "export * from './x';\n",
      "export abstract class Shape {}\n", "export declare function f();\n", "export function* gen() {}\n",
  };
  for (const char* text : texts) {
    // Only Public is ruled out here; a form may still add a name with another visibility.
    for (const auto& [name, value] : scan(text)) {
      EXPECT_NE(value, Visibility::Public) << text << " made " << name << " public";
    }
  }
  // A name declared elsewhere keeps Internal when only an unrecognised form exports it.
  EXPECT_EQ(scan("class Shape {}\nexport { Shape };\n"), (VisibilityMap{{"Shape", Visibility::Internal}}));
  EXPECT_TRUE(scan("").empty());
}

// The accented letter is written as "e" plus U+0301, so a name that ended at the last plain letter
// would be recorded as "cafe".
TEST(JavascriptVisibility, UnicodeIdentifiers) {
  // A combining mark belongs to the identifier.
  EXPECT_EQ(scan("const cafe\u0301 = 1;\n"), (VisibilityMap{{"cafe\u0301", Visibility::Internal}}));
}
