/*
 * Pulls module names out of Rust source with regular expressions instead of a parser, so text in
 * comments and strings can match too. Prefix patterns are compiled first, then run over the
 * content in two passes, one for `use prefix::name` and one for `use prefix::{...}`, whose
 * captured list is split by hand. The crate-level result merges the passes for `crate` and every
 * given crate name into one sorted list without duplicates.
 */
#include "morvex/src/lang_rust.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"
#include "tarnwick/src/language/patterns.hpp"

namespace morvex::lang_rust {

namespace {

using tarnwick::language::patterns::compile;

// A pattern that did not compile yields an empty list, the same as no match.
std::vector<std::string> group_one_matches(const std::optional<base::regex::Regex>& re, std::string_view content) {
  std::vector<std::string> out;
  if (!re) return out;
  for (const base::regex::Match& m : base::regex::find_all(*re, content)) out.emplace_back(m.text(content, 1));
  return out;
}

void sort_unique(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

// The name is escaped so it matches literally. For the crate's own prefix the direct form also
// accepts `super` and `self`, while the brace form accepts `crate` alone.
PrefixPatterns compile_prefix_patterns(std::string_view prefix, bool is_crate_prefix) {
  const std::string name = is_crate_prefix ? std::string("crate") : base::regex::escape(prefix);
  const std::string direct_prefix = is_crate_prefix ? "(?:crate|super|self)" : name;
  return {compile(R"(use\s+)" + direct_prefix + R"(::(\w+))"), compile(R"(use\s+)" + name + R"(::\{([^}]+)\})")};
}

CratePatterns compile_crate_patterns(const std::vector<std::string>& crate_names) {
  // Compiled once and copied into each result, since it does not depend on the names.
  static const PrefixPatterns crate = compile_prefix_patterns("crate", true);
  CratePatterns out{crate, {}};
  out.names.reserve(crate_names.size());
  for (const std::string& name : crate_names) out.names.push_back(compile_prefix_patterns(name, false));
  return out;
}

std::vector<std::string> extract_direct_imports(std::string_view content, const PrefixPatterns& patterns) {
  return group_one_matches(patterns.direct, content);
}

// Keeps the first path segment of each piece if it starts in lowercase, which drops types:
// "db::Pool, Config, util" gives db and util. The empty piece after a trailing comma is skipped.
std::vector<std::string> parse_brace_group(std::string_view group) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = group.find(',', start);
    std::string_view piece = base::unicode::trim_view(group.substr(start, comma == std::string_view::npos ? comma : comma - start));
    piece = base::unicode::trim_view(piece.substr(0, piece.find("::")));
    if (!piece.empty()) {
      std::size_t pos = 0;
      if (base::unicode::is_lowercase(base::unicode::decode_utf8(piece, pos))) out.emplace_back(piece);
    }
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Direct matches come before those from braces, so the order is not text order, and duplicates
// stay.
std::vector<std::string> extract_prefixed_imports(std::string_view content, const PrefixPatterns& patterns) {
  std::vector<std::string> out = extract_direct_imports(content, patterns);
  for (const std::string& group : group_one_matches(patterns.group, content)) {
    for (std::string& name : parse_brace_group(group)) out.push_back(std::move(name));
  }
  return out;
}

std::vector<std::string> extract_prefixed_imports(std::string_view content, std::string_view prefix,
                                                  bool is_crate_prefix) {
  return extract_prefixed_imports(content, compile_prefix_patterns(prefix, is_crate_prefix));
}

std::vector<std::string> extract_crate_imports(std::string_view content, const CratePatterns& patterns) {
  std::vector<std::string> out = extract_prefixed_imports(content, patterns.crate);
  for (const PrefixPatterns& name : patterns.names) {
    for (std::string& module : extract_prefixed_imports(content, name)) out.push_back(std::move(module));
  }
  sort_unique(out);
  return out;
}

// Compiles the patterns on each call; to scan many files, compile them once and use the other
// overload.
std::vector<std::string> extract_crate_imports(std::string_view content, const std::vector<std::string>& crate_names) {
  return extract_crate_imports(content, compile_crate_patterns(crate_names));
}

// The semicolon must follow the name, so `mod a;` gives a and an inline `mod a { }` gives nothing.
std::vector<std::string> extract_mod_declarations(std::string_view content) {
  static const std::optional<base::regex::Regex> re = compile(R"(mod\s+(\w+);)");
  return group_one_matches(re, content);
}

// Accepts `#[test]` and `#[cfg(test)]`, with spaces allowed, but not longer forms such as
// `#[cfg(all(test, unix))]`.
bool has_inline_tests(std::string_view content) {
  static const std::optional<base::regex::Regex> re = compile(R"(#\s*\[\s*(?:cfg\s*\(\s*test\s*\)|test)\s*\])");
  return re && base::regex::search(*re, content).has_value();
}

}  // namespace morvex::lang_rust
