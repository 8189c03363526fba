/*
 * Finds lines that open with a guard or assertion and ties them to the function around them.
 * guard_sites_from_lines trims each line, tests it with is_guard_line against the shared compiled
 * patterns, and records the innermost function's qualified name for a match.
 */
#include "tarnwick/src/guard_sites.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::guard_sites {

namespace {

// Both arrays hold five lists, so one index serves the source texts and the compiled result. A
// pattern that does not compile is left out and the others still work.
Patterns compile_all() {
  const std::array<std::vector<std::string_view>, 5> lists{{
    {R"(^if\s+\w+\.is_some\(\))", R"(^if\s+\w+\.is_ok\(\))", R"(^if\s+\w+\.is_some_and\()",
     R"(^if\s+\w+\.is_ok_and\()", R"(^if\s+let\s+Some\()", R"(^if\s+let\s+Ok\()", R"(^if\s+matches!\()",
     R"(^assert!\()", R"(^assert_eq!\()", R"(^if\s+!\w+\.is_empty\(\))"},
    {R"(^if\s+\w+\s*!=\s*nil\b)", R"(^if\s+err\s*==\s*nil\b)", R"(^if\s+\w+\s*!=\s*nil\s*\{)",
     R"(^if\s+\w+,\s*ok\s*:=)"},
    {R"(^if\s+\w+\s+is\s+not\s+None\b)", R"(^if\s+\w+\s+is\s+not\s+None\s*:)", R"(^if\s+isinstance\s*\()",
     R"(^assert\s+\w+\s+is\s+not\s+None\b)", R"(^assert\s+isinstance\s*\()"},
    {R"(^if\s*\(\s*\w+\s*!==\s*null)", R"(^if\s*\(\s*\w+\s*!==\s*undefined)", R"(^if\s*\(\s*\w+\s*!=\s*null)",
     R"(^if\s*\(\s*typeof\s+\w+\s*!==\s*['"]undefined['"])", R"(^if\s*\(\s*\w+\s*&&)"},
    {R"(^if\s+let\s+\w+\s*=)", R"(^guard\s+let\s+\w+\s*=)", R"(^guard\s+\w+\s*!=\s*nil\b)",
     R"(^if\s+\w+\s*!=\s*nil\b)"},
  }};
  Patterns p;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (std::string_view pattern : lists[i]) {
      if (auto re = language::patterns::compile(pattern)) p.lists[i].push_back(std::move(*re));
    }
  }
  return p;
}

}  // namespace

// The local static is built on the first call, and C++ makes that initialisation safe when threads
// race for it.
const Patterns& patterns() {
  static const Patterns compiled = compile_all();
  return compiled;
}

// Lists of all languages are tried, whatever the file is: "if err != nil {" matches through the Go
// list. The line must be trimmed, because the patterns are anchored at its start. A new pattern
// with another first word also needs that word in the test below, or it is never reached.
bool is_guard_line(const Patterns& patterns, std::string_view trimmed_line) {
  // Every pattern starts with one of these words: most lines are settled without a search.
  if (!trimmed_line.starts_with("if") && !trimmed_line.starts_with("assert") && !trimmed_line.starts_with("guard")) {
    return false;
  }
  for (const std::vector<base::regex::Regex>& list : patterns.lists) {
    for (const base::regex::Regex& re : list) {
      if (base::regex::is_match(re, trimmed_line)) return true;
    }
  }
  return false;
}

GuardExtractionResult guard_sites_from_lines(const std::vector<std::string_view>& lines,
                                             const std::vector<function_span::FunctionSpan>& functions) {
  GuardExtractionResult result;
  if (functions.empty()) return result;
  const Patterns& p = patterns();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_guard_line(p, base::unicode::trim_view(lines[i]))) continue;
    const std::uint64_t n = i + 1;
    if (const auto f = function_span::innermost(functions, n)) {
      result.sites.push_back(GuardSite{functions[*f].qualified_name, n, n});
    }
  }
  return result;
}

}  // namespace tarnwick::guard_sites
