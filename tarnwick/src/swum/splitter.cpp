/*
 * Cuts a program identifier into lower-case words, at its underscores when it has one and
 * otherwise before upper-case characters, judged by the case of their neighbours in a single pass
 * over the UTF-8 text.
 */
#include "tarnwick/src/swum/splitter.hpp"

#include "base/src/unicode.hpp"

namespace tarnwick::swum::splitter {

namespace u = base::unicode;

std::vector<std::string> split_identifier(std::string_view identifier) {
  std::vector<std::string> words;
  if (identifier.find('_') != std::string_view::npos) {
    std::size_t pos = 0;
    for (;;) {
      const std::size_t bar = identifier.find('_', pos);
      const std::string_view piece =
          identifier.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
      // Leading, doubled and trailing underscores give empty pieces, which are dropped: "__init__"
      // yields only "init".
      if (!piece.empty()) words.push_back(u::to_lower(piece));
      if (bar == std::string_view::npos) break;
      pos = bar + 1;
    }
    return words;
  }
  std::size_t word_start = 0;
  bool word_all_upper = true;  // every character of the current word is upper-case
  bool prev_lower = false;
  std::size_t pos = 0;
  while (pos < identifier.size()) {
    const std::size_t at = pos;
    const char32_t c = u::decode_utf8(identifier, pos);
    const bool upper = u::is_uppercase(c);
    if (upper && at > word_start) {
      bool next_lower = false;
      if (pos < identifier.size()) {
        std::size_t peek = pos;
        next_lower = u::is_lowercase(u::decode_utf8(identifier, peek));
      }
      // The second test ends an acronym: in "HTTPServer" the S follows a capital but precedes a
      // lower-case letter, giving "http" and "server". Without word_all_upper, "Utf8Parser" would
      // be cut at the P; with it the name stays one word.
      if (prev_lower || (next_lower && word_all_upper)) {
        words.push_back(u::to_lower(identifier.substr(word_start, at - word_start)));
        word_start = at;
        word_all_upper = true;
      }
    }
    word_all_upper = word_all_upper && upper;
    prev_lower = u::is_lowercase(c);
  }
  if (pos > word_start) words.push_back(u::to_lower(identifier.substr(word_start)));
  return words;
}

}  // namespace tarnwick::swum::splitter
