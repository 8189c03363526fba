#pragma once
// Fingerprints of function bodies with identifiers, numbers and string literals blanked
// out, so that functions of the same shape get the same value wherever they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/function_span.hpp"
#include "tarnwick/src/lines.hpp"

namespace tarnwick::body_fingerprint {

struct FunctionBodyFingerprint {
  std::string symbol;     // qualified name of the function
  std::string body_hash;  // FNV-1a 64 of the normalised function text, 16 lower-case hex digits
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t token_count = 0;  // white-space-separated tokens of the normalised text

  friend bool operator==(const FunctionBodyFingerprint&, const FunctionBodyFingerprint&) = default;
};

// Identifiers become "_", numbers "0", string literals "S", each white-space character
// one space; everything else stays.
std::string normalize_body(std::string_view text);

// One fingerprint per function, in order, from the file's lines (lines::split_lines).
std::vector<FunctionBodyFingerprint> body_fingerprints_from_spans(const std::vector<std::string_view>& lines,
                                                                  const std::vector<function_span::FunctionSpan>& functions);

// The same over the file text and its function records.
template <class Function>
std::vector<FunctionBodyFingerprint> body_fingerprints_from_functions(std::string_view text,
                                                                      const std::vector<Function>& functions) {
  return body_fingerprints_from_spans(lines::split_lines(text), function_span::spans_of(functions));
}

}  // namespace tarnwick::body_fingerprint
