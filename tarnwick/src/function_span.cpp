/*
 * Finds the innermost function around a line and cuts a function's text out of a file, with line
 * numbers counted from 1 and inclusive ends. containing_declaration rests on innermost, which
 * returns an index into the caller's list, so the index holds only while that list stays
 * unchanged.
 */
#include "tarnwick/src/function_span.hpp"

#include <algorithm>

namespace tarnwick::function_span {

std::string qualified_name(const std::optional<std::string>& scope, std::string_view name) {
  if (!scope) return std::string(name);
  std::string out = *scope;
  out += "::";
  out += name;
  return out;
}

std::string function_text(const std::vector<std::string_view>& lines, std::uint64_t start_line,
                          std::uint64_t end_line) {
  // With 1 as the lowest start, lines[n - 1] cannot wrap below zero; start 0 and end 2 read
  // indexes 0 and 1.
  const std::uint64_t first = start_line == 0 ? 1 : start_line;
  const std::uint64_t last = std::min<std::uint64_t>(end_line, lines.size());
  std::string text;
  for (std::uint64_t n = first; n <= last; ++n) {
    if (n > first) text += '\n';
    text += lines[n - 1];
  }
  return text;
}

std::optional<std::size_t> innermost(const std::vector<FunctionSpan>& spans, std::uint64_t line) {
  std::optional<std::size_t> best;
  std::uint64_t best_length = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const FunctionSpan& s = spans[i];
    if (s.start_line > line || line > s.end_line) continue;
    const std::uint64_t length = s.end_line - s.start_line;  // start <= end here
    if (!best || length < best_length) {
      best = i;
      best_length = length;
    }
  }
  return best;
}

std::optional<std::string> containing_declaration(const std::vector<FunctionSpan>& spans, std::uint64_t line) {
  const std::optional<std::size_t> i = innermost(spans, line);
  if (!i) return std::nullopt;
  return spans[*i].qualified_name;
}

}  // namespace tarnwick::function_span
