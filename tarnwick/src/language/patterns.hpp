#pragma once
// The conventions shared by the text scanners: Perl-style patterns with
// Unicode classes, compiled once per process.

#include <optional>
#include <string>
#include <string_view>

#include "base/src/regex.hpp"

namespace tarnwick::language::patterns {

// Compiles one of the scanners' constant patterns with Unicode words; none when it
// does not compile, so that the scanner can give its empty result.
std::optional<base::regex::Regex> compile(std::string_view pattern);

// The text of a group that took part in the match, or none.
std::optional<std::string> group(const base::regex::Match& match, std::string_view subject, std::size_t index);

}  // namespace tarnwick::language::patterns
