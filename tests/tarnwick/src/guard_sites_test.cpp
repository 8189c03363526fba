/*
 * Checks how single lines are recognised as guards (null, option, result and type checks) and how
 * such lines are assigned to functions. The first test gives bare lines to is_guard_line together
 * with the pattern lists; the second splits a text into lines and hands them with hand-written
 * spans to guard_sites_from_lines. The matcher is told no language, so a line of any of them is
 * tried against the same patterns.
 */
#include "tarnwick/src/guard_sites.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/src/lines.hpp"

namespace gs = tarnwick::guard_sites;
using tarnwick::function_span::FunctionSpan;

// Every pattern with a line that just meets it and one that just misses it.
TEST(GuardSites, EachPatternWithANearMiss) {
  struct Case {
    const char* hit;
    const char* miss;
  } cases[] = {
      // Rust
      {"if x.is_some() {", "if x.is_some {"},
      {"if res.is_ok() {", "if res.is_ok {"},
      {"if x.is_some_and(|v| v > 1) {", "if x.is_some_an(|v| v) {"},
      {"if r.is_ok_and(|v| v) {", "ifr.is_ok_and(|v| v) {"},
      {"if let Some(v) = x {", "if let Sum(v) = x {"},
      {"if let Ok(v) = x {", "if let Okay(v) = x {"},
      {"if matches!(x, Some(_)) {", "if matches(x) {"},
      {"assert!(ok);", "assert !(ok);"},
      {"assert_eq!(a, b);", "assert_eq(a, b);"},
      {"if !items.is_empty() {", "if ! items.is_empty() {"},
      // Go
      {"if err != nil {", "if err !== nil {"},
      {"if err == nil {", "if e == nil {"},
      {"if v != nil{", "if v != nilly {"},
      {"if v, ok := m[k]; ok {", "if v, okay := m[k]; okay {"},
      // Python
      {"if x is not None", "if x is None:"},
      {"if x is not None:", "if x is not Nonesuch:"},
      {"if isinstance (x, int):", "if not isinstance(x, int):"},
      {"assert x is not None", "assert x is None"},
      {"assert isinstance(x, int)", "assert(isinstance(x, int))"},
      // TypeScript and JavaScript
      {"if (x !== null) {", "if (!x !== null) {"},
      {"if ( x !== undefined) {", "if (x === undefined) {"},
      {"if (x != null) {", "if (x == null) {"},
      {"if (typeof x !== 'undefined') {", "if (typeof x !== 'object') {"},
      {"if (x && y) {", "if (!x && y) {"},
      // Swift
      {"if let v = opt {", "if let = opt {"},
      {"guard let v = opt else {", "guard var v = opt else {"},
      {"guard v != nil else {", "guard v != nilx else {"},
      {"if vé != nil {", "if v != nil2 {"},  // word characters are Unicode
  };
  const gs::Patterns& p = gs::patterns();
  // The lists must hold 28 patterns in total, the same as the number of rows above, so adding or
  // removing a pattern fails here until the table is looked at again.
  std::size_t count = 0;
  for (const auto& list : p.lists) count += list.size();
  EXPECT_EQ(count, 28u);
  for (const auto& c : cases) {
    EXPECT_TRUE(gs::is_guard_line(p, c.hit)) << c.hit;
    // A miss has to fail against the whole set, not just the pattern its row is about, so a new
    // pattern that is too loose can break a row of another language.
    EXPECT_FALSE(gs::is_guard_line(p, c.miss)) << c.miss;
  }
  EXPECT_FALSE(gs::is_guard_line(p, "  if x.is_some() {"));  // the caller trims
  EXPECT_FALSE(gs::is_guard_line(p, ""));
}

TEST(GuardSites, InnermostFunctionTakesTheLine) {
  const std::string text =
      "if x.is_some() {}\n"             // 1: outside every function
      "def outer():\n"                  // 2
      "    def inner():\n"              // 3
      "        if x.is_some():\n"       // 4: the Rust style applies to a Python file too
      "            pass\n"              // 5
      "    assert x is not None\r\n"    // 6
      "    if \xff is not None:\n";     // 7: a bad byte is no word character
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  const std::vector<FunctionSpan> functions{{"outer", "outer", 2, 7, 0}, {"inner", "Mod::inner", 3, 5, 0}};
  EXPECT_EQ(gs::guard_sites_from_lines(lines, functions).sites,
            (std::vector<gs::GuardSite>{{"Mod::inner", 4, 4}, {"outer", 6, 6}}));
  EXPECT_TRUE(gs::guard_sites_from_lines(lines, {}).sites.empty());
}
