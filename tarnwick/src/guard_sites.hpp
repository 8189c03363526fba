#pragma once
// Guard clauses and assertions inside functions: presence tests on optional values,
// early nil checks, asserts, in the styles of every supported language.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/regex.hpp"
#include "tarnwick/src/function_span.hpp"

namespace tarnwick::guard_sites {

struct GuardSite {
  std::string symbol;  // qualified name of the innermost function around the line
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;  // both the guard line

  friend bool operator==(const GuardSite&, const GuardSite&) = default;
};

struct GuardExtractionResult {
  std::vector<GuardSite> sites;

  friend bool operator==(const GuardExtractionResult&, const GuardExtractionResult&) = default;
};

// The five lists of guard patterns (Rust, Go, Python, TypeScript and JavaScript, Swift),
// each anchored at the start of a trimmed line.
struct Patterns {
  std::array<std::vector<base::regex::Regex>, 5> lists;
};

// The patterns, compiled once per process.
const Patterns& patterns();

// True when some pattern matches the trimmed line.
bool is_guard_line(const Patterns& patterns, std::string_view trimmed_line);

// The guard lines of a file (`lines` as lines::split_lines cuts it), each given to the
// innermost function around it, in line order; lines outside every function give none.
GuardExtractionResult guard_sites_from_lines(const std::vector<std::string_view>& lines,
                                             const std::vector<function_span::FunctionSpan>& functions);

}  // namespace tarnwick::guard_sites
