#pragma once
// Small text helpers shared by the collectors.

#include <string_view>

#include "base/src/unicode.hpp"

namespace tarnwick::harvester::tree::text_util {

inline bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

inline std::string_view trim(std::string_view s) { return base::unicode::trim_view(s); }

// Every leading repetition of `prefix` removed.
inline std::string_view strip_prefixes(std::string_view s, std::string_view prefix) {
  while (!prefix.empty() && s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

// Every trailing repetition of `suffix` removed.
inline std::string_view strip_suffixes(std::string_view s, std::string_view suffix) {
  while (!suffix.empty() && s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

// Every leading and trailing `c` removed.
inline std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The first piece of `s` between Unicode White_Space characters; empty when there is none.
inline std::string_view first_word(std::string_view s) {
  s = base::unicode::trim_start_view(s);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (base::unicode::is_white_space(base::unicode::decode_utf8(s, pos))) return s.substr(0, at);
  }
  return s;
}

}  // namespace tarnwick::harvester::tree::text_util
