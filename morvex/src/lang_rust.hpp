#pragma once
// What the code map reads from Rust text without parsing it: the modules a file
// imports through "crate", "super", "self" or a crate name, its external module
// declarations, and whether it holds inline tests.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/regex.hpp"

namespace morvex::lang_rust {

// The two patterns of one import prefix, compiled once; none where the prefix made a
// pattern that does not compile.
struct PrefixPatterns {
  std::optional<base::regex::Regex> direct;  // use PREFIX::name
  std::optional<base::regex::Regex> group;   // use PREFIX::{...}
};

// The patterns of "crate" (with "super" and "self" for single imports) and of each
// crate name, which is matched as written.
struct CratePatterns {
  PrefixPatterns crate;
  std::vector<PrefixPatterns> names;
};
CratePatterns compile_crate_patterns(const std::vector<std::string>& crate_names);
PrefixPatterns compile_prefix_patterns(std::string_view prefix, bool is_crate_prefix);

// Module names imported through "crate", "super", "self" or a crate name, ascending,
// once each.
std::vector<std::string> extract_crate_imports(std::string_view content, const std::vector<std::string>& crate_names);
std::vector<std::string> extract_crate_imports(std::string_view content, const CratePatterns& patterns);

// Module names imported through one prefix: single imports, then brace-group items.
std::vector<std::string> extract_prefixed_imports(std::string_view content, std::string_view prefix,
                                                  bool is_crate_prefix);
std::vector<std::string> extract_prefixed_imports(std::string_view content, const PrefixPatterns& patterns);
// The first segment of every single import through the prefix, in text order.
std::vector<std::string> extract_direct_imports(std::string_view content, const PrefixPatterns& patterns);
// The items of one brace group that name a module: cut at "::", lower-case first letter.
std::vector<std::string> parse_brace_group(std::string_view group);

// The names of `mod name;` declarations, in text order.
std::vector<std::string> extract_mod_declarations(std::string_view content);

// Whether the text holds #[test] or #[cfg(test)].
bool has_inline_tests(std::string_view content);

}  // namespace morvex::lang_rust
