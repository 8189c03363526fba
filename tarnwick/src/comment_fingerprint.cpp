/*
 * Turns each linked doc comment that has a symbol name into a word hash and a richness score. The
 * text is lower-cased and split into words, and the kept words are joined with single spaces
 * before hashing. Comments that differ in case, punctuation, spacing or stop words alone therefore
 * share a hash.
 */
#include "tarnwick/src/comment_fingerprint.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/src/fnv1a.hpp"
#include "base/src/unicode.hpp"

namespace tarnwick::comment_fingerprint {

namespace {

namespace u = base::unicode;

// Entries must be lower-case, because they are compared with words that are already lower-cased.
constexpr std::array<std::string_view, 36> kStopWords{
    "a",   "an",   "the", "is",  "are", "was", "were", "it",   "in",  "of",  "to", "for",
    "and", "or",   "be",  "by",  "as",  "at",  "on",   "with", "that", "this", "its", "will",
    "can", "has",  "have", "not", "no", "if",  "do",   "so",   "all", "any", "but", "up",
};

bool is_stop_word(std::string_view w) {
  return std::find(kStopWords.begin(), kStopWords.end(), w) != kStopWords.end();
}

}  // namespace

std::vector<std::string> normalize_comment(std::string_view text) {
  const std::string lower = u::to_lower(text);
  std::vector<std::string> words;
  const std::string_view s = lower;
  std::size_t word_start = 0;
  std::size_t pos = 0;
  // Length is in bytes, so the test drops empty runs between adjacent separators. "Don't open the
  // file" gives "don", "open", "file".
  const auto cut = [&](std::size_t end) {
    const std::string_view w = s.substr(word_start, end - word_start);
    if (w.size() >= 2 && !is_stop_word(w)) words.emplace_back(w);
  };
  while (pos < s.size()) {
    // Decoding moves `pos` past the character, so the word ends at `at` and the next one starts at
    // `pos`.
    const std::size_t at = pos;
    const char32_t c = u::decode_utf8(s, pos);
    if (!u::is_alphabetic(c) && !u::is_numeric(c)) {
      cut(at);
      word_start = pos;
    }
  }
  // The last word has no separator after it to trigger a cut.
  cut(s.size());
  return words;
}

std::vector<CommentFingerprint> fingerprint_from_links(const std::vector<doc_comment::LinkedDocComment>& links) {
  std::vector<CommentFingerprint> out;
  for (const doc_comment::LinkedDocComment& link : links) {
    if (!link.symbol_name) continue;
    const std::vector<std::string> words = normalize_comment(link.text);
    const std::string joined = fmt::to_string(fmt::join(words, " "));
    // Repeated words count each time: 25 words give 0.5, and 50 or more give 1.
    const float richness = std::min(static_cast<float>(words.size()) / 50.0f, 1.0f);
    out.push_back(CommentFingerprint{*link.symbol_name, base::fnv1a::hex(base::fnv1a::hash(joined)), link.line,
                                     link.line, richness, false});
  }
  return out;
}

}  // namespace tarnwick::comment_fingerprint
