/*
 * Pulls two facts out of Go source by text matching, without parsing it. The constraint comes from
 * a scan of the leading lines, the interface names from a multi-line regular expression whose
 * first group is the name.
 */
#include "morvex/src/exports/go.hpp"

#include "base/src/unicode.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "tarnwick/src/language/patterns.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::exports::go {

std::optional<std::string> go_build_constraint(std::string_view content) {
  const auto lines = tarnwick::lines::split_lines(content);
  for (std::size_t i = 0; i < lines.size() && i < 10; ++i) {
    const std::string_view line = base::unicode::trim_view(lines[i]);
    for (const std::string_view prefix : {"//go:build ", "// +build "}) {
      if (!line.starts_with(prefix)) continue;
      const std::string_view expression = base::unicode::trim_view(line.substr(prefix.size()));
      if (!expression.empty()) return std::string(expression);
      break;
    }
  }
  return std::nullopt;
}

std::set<std::string> capture_exported_interface_names(std::string_view content) {
  // The pattern is compiled once, on the first call; if that fails, every call returns an empty
  // set.
  static const std::optional<base::regex::Regex> re =
      tarnwick::language::patterns::compile(R"((?m)^type\s+([A-Z]\w*)\s+interface\b)");
  if (!re) return {};
  return lang_cpp::collect_matches(*re, content);
}

bool go_has_exported_interface(std::string_view content) { return !capture_exported_interface_names(content).empty(); }

}  // namespace morvex::exports::go
