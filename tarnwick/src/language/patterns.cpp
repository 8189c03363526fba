/*
 * Wraps regex compilation and group access so that failure and absence both come back as an empty
 * optional.
 */
#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::language::patterns {

std::optional<base::regex::Regex> compile(std::string_view pattern) {
  base::regex::Options options;
  options.unicode_classes = true;
  base::Result<base::regex::Regex> re = base::regex::compile(pattern, options);
  if (!re) return std::nullopt;
  return std::move(re).value();
}

std::optional<std::string> group(const base::regex::Match& match, std::string_view subject, std::size_t index) {
  // Keeps a group that matched empty text distinct from one that took no part.
  if (!match.has(index)) return std::nullopt;
  return std::string(match.text(subject, index));
}

}  // namespace tarnwick::language::patterns
