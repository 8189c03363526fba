#pragma once
// Plain byte-wise tests of a text against a list of fixed pieces: the rule tables of the
// code map's inference are written as such lists.

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace base::text_match {

inline bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [&](std::string_view p) { return contains(text, p); });
}

inline bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [&](std::string_view p) { return text.starts_with(p); });
}

inline bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [&](std::string_view p) { return text.ends_with(p); });
}

inline bool equals_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  return std::find(pieces.begin(), pieces.end(), text) != pieces.end();
}

}  // namespace base::text_match
