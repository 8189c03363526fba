#pragma once
// Thin wrappers: short functions whose only work is one call of another function.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/function_span.hpp"
#include "tarnwick/src/lines.hpp"

namespace tarnwick::thin_wrapper {

struct ThinWrapperDef {
  std::string symbol;  // qualified name of the wrapping function
  std::string target;  // the one name it calls
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t body_token_count = 0;

  friend bool operator==(const ThinWrapperDef&, const ThinWrapperDef&) = default;
};

struct ThinWrapperResult {
  std::vector<ThinWrapperDef> wrappers;

  friend bool operator==(const ThinWrapperResult&, const ThinWrapperResult&) = default;
};

// The one call of a function text, when it holds exactly one (calls of the function's
// own name and of built-ins such as "print" or "assert" not counted) and no branching
// or looping keyword.
std::optional<std::string> single_call_target(std::string_view function_text, std::string_view own_name);

// The functions of 1 to 25 body tokens that forward to one call, in function order.
std::vector<ThinWrapperDef> thin_wrappers_from_spans(const std::vector<std::string_view>& lines,
                                                     const std::vector<function_span::FunctionSpan>& functions);

// The same over the file text and its function records.
template <class Function>
std::vector<ThinWrapperDef> thin_wrappers_from_functions(std::string_view text, const std::vector<Function>& functions) {
  return thin_wrappers_from_spans(lines::split_lines(text), function_span::spans_of(functions));
}

}  // namespace tarnwick::thin_wrapper
