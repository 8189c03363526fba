#pragma once
// Function records as the line-based passes read them: the lines a function covers, its
// name and its qualified name, and the innermost function around a line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::function_span {

struct FunctionSpan {
  std::string name;
  std::string qualified_name;  // "scope::name", or the name without a scope
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t body_token_count = 0;

  friend bool operator==(const FunctionSpan&, const FunctionSpan&) = default;
};

std::string qualified_name(const std::optional<std::string>& scope, std::string_view name);

// The spans of function records (any record with `name`, `scope`, `start_line`,
// `end_line` and `body_token_count`), in list order.
template <class Function>
std::vector<FunctionSpan> spans_of(const std::vector<Function>& functions) {
  std::vector<FunctionSpan> spans;
  spans.reserve(functions.size());
  for (const Function& f : functions) {
    spans.push_back(FunctionSpan{f.name, qualified_name(f.scope, f.name), f.start_line, f.end_line,
                                 f.body_token_count});
  }
  return spans;
}

// The lines from `start_line` to `end_line` joined with line feeds (a start of 0 counts as
// 1; the range is cut at the last line); empty when the range holds no line.
std::string function_text(const std::vector<std::string_view>& lines, std::uint64_t start_line,
                          std::uint64_t end_line);

// Of the spans that hold the line, the one of fewest lines; the earlier one on a tie.
std::optional<std::size_t> innermost(const std::vector<FunctionSpan>& spans, std::uint64_t line);

// The qualified name of the innermost span holding the line.
std::optional<std::string> containing_declaration(const std::vector<FunctionSpan>& spans, std::uint64_t line);

}  // namespace tarnwick::function_span
