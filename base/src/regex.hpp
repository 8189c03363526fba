#pragma once
// Perl-style regular expressions on PCRE2 with UTF and Unicode properties on
// (\s, \w, \b are Unicode-aware), JIT where the platform has it, and a match
// limit so that no pattern can run away on hostile input.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace base::regex {

struct Options {
  bool case_insensitive = false;
  bool multiline = false;  // ^ and $ at line breaks
  bool dot_all = false;    // . matches a line break
  // \w, \W, \b and \B by Unicode's word characters (letters, marks, decimal
  // digits, connector punctuation), \s and \S by its White_Space property.
  // PCRE2's own \w takes every number and no marks, and its \s takes U+180E.
  // \W and \S inside a bracket class are refused in this mode.
  bool unicode_classes = false;
};

// One capture group's byte range in the subject; unset groups have no value.
struct Group {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Match {
  std::vector<std::optional<Group>> groups;  // [0] is the whole match

  std::string_view text(std::string_view subject, std::size_t group = 0) const;
  bool has(std::size_t group) const { return group < groups.size() && groups[group].has_value(); }
  std::size_t start() const { return groups[0]->start; }
  std::size_t end() const { return groups[0]->end; }
};

struct Compiled;

// A compiled pattern; copies share the compiled code. Safe to use from several
// threads at once (match data is per call).
struct Regex {
  std::shared_ptr<const Compiled> code;
  std::string pattern;
};

Result<Regex> compile(std::string_view pattern, Options options = {});

// Compiles a pattern that is part of the program; a bad one is a programming error.
Regex must_compile(std::string_view pattern, Options options = {});

// A subject whose UTF-8 has been checked once, for many searches over the same
// text: each search of a plain string_view checks the whole subject again.
struct CheckedText {
  std::string_view text;
  bool valid_utf8 = false;
};
CheckedText check_text(std::string_view text);

// Searches from byte offset `start`. A failed or runaway match counts as no match.
std::optional<Match> search(const Regex& re, std::string_view subject, std::size_t start = 0);
// A match that begins exactly at byte offset `start` (the text before it still
// counts for lookbehind and \b).
std::optional<Match> match_at(const Regex& re, std::string_view subject, std::size_t start);
std::optional<Match> search(const Regex& re, const CheckedText& subject, std::size_t start = 0);
std::optional<Match> match_at(const Regex& re, const CheckedText& subject, std::size_t start);
// A search that tells a runaway match apart: past the match, depth or heap limit the
// pattern is too complex for the subject, which the searches above count as no match.
struct Searched {
  std::optional<Match> match;
  bool too_complex = false;
};
Searched search_checked(const Regex& re, const CheckedText& subject, std::size_t start = 0);
bool is_match(const Regex& re, std::string_view subject);
// The whole subject must match.
bool full_match(const Regex& re, std::string_view subject);
std::vector<Match> find_all(const Regex& re, std::string_view subject);

// Number of capture groups, and the index of a named group (or nullopt).
std::size_t group_count(const Regex& re);
std::optional<std::size_t> group_index(const Regex& re, std::string_view name);

// Replaces every match; "$1", "${name}" and "$$" in the replacement are expanded.
std::string replace_all(const Regex& re, std::string_view subject, std::string_view replacement);

// Escapes a literal for use inside a pattern.
std::string escape(std::string_view literal);

}  // namespace base::regex
