/*
 * Builds the semantic fingerprint of a source file. harvest_root lets tree::walk fill a
 * HarvestAccumulator, and finish then sorts, filters and ranks what was gathered and adds the word
 * count. The normalising helpers cut raw node text down to comparable strings. harvest takes the
 * fingerprint from the file's facts bundle instead of walking a tree itself.
 */
#include "tarnwick/src/harvester.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/src/regex.hpp"
#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/harvester/tree.hpp"

namespace tarnwick::harvester {

namespace {

// Strips every repeat of the character, not just one per end. The result is a view into the
// caller's text and must not outlive it.
std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// Splits at Unicode White_Space, calling `piece` for every non-empty piece.
template <typename F>
void for_each_word(std::string_view text, F&& piece) {
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = base::unicode::decode_utf8(text, pos);
    // Invalid bytes decode to U+FFFD, which is not White_Space: they stay in their word.
    if (base::unicode::is_white_space(c)) {
      // A second white-space character in a row finds start equal to at and yields nothing, so "a
      // b" gives two pieces, not three.
      if (at > start) piece(text.substr(start, at - start));
      start = pos;
    }
  }
  if (text.size() > start) piece(text.substr(start));
}

// A std::set iterates in ascending order without duplicates, which gives the fingerprint's lists
// the order their fields promise.
std::vector<std::string> to_vector(const std::set<std::string>& s) { return {s.begin(), s.end()}; }

const std::vector<base::regex::Regex>& string_patterns() {
  static const std::vector<base::regex::Regex> patterns = [] {
    const char* sources[] = {
        R"(https?://)",
        R"(^(HKEY_|HKLM|HKCU))",
        R"((^~/|^/etc/|^[A-Za-z]:\\|^%APPDATA%|/api/|/v\d+/|/repos/))",
        R"((?i)\b(SELECT|INSERT|UPDATE|DELETE|CREATE TABLE)\b)",
        R"((?i)(Bearer |Authorization:|client_secret))",
    };
    std::vector<base::regex::Regex> out;
    for (const char* s : sources) {
      auto re = base::regex::compile(s);
      if (re) out.push_back(std::move(*re));  // a pattern that does not compile is skipped
    }
    return out;
  }();
  return patterns;
}

}  // namespace

SemanticFingerprint SemanticFingerprint::with_exports(std::vector<std::string> names) && {
  SemanticFingerprint out = std::move(*this);
  out.exports = std::move(names);
  return out;
}

SemanticFingerprint SemanticFingerprint::with_exports(std::vector<std::string> names) const& {
  SemanticFingerprint copy = *this;
  // The std::move selects the && overload. Without it the call would choose this const& overload
  // again and recurse without end.
  return std::move(copy).with_exports(std::move(names));
}

std::uint64_t count_words(std::string_view source) {
  std::uint64_t n = 0;
  for_each_word(source, [&](std::string_view) { ++n; });
  return n;
}

// The order of the strips matters for nested quotes: a text in double quotes around single quotes
// loses both, but one in single quotes around double quotes keeps the inner pair. White space
// inside the quotes stays, as trimming comes first.
std::optional<std::string> normalize_string(std::string_view text) {
  std::string_view s = base::unicode::trim_view(text);
  s = trim_char(s, '`');
  s = trim_char(s, '"');
  s = trim_char(s, '\'');
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

std::string normalize_type_text(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\t', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  // For "Foo ,\n" this trim leaves "Foo ,", the comma strip leaves "Foo ", and the last trim gives
  // "Foo". The views point into the local copy, so the result has to be a new string.
  std::string_view v = base::unicode::trim_view(s);
  v = trim_char(v, ',');
  return std::string(base::unicode::trim_view(v));
}

std::vector<std::string> filter_strings(const std::set<std::string>& strings) {
  const auto& patterns = string_patterns();
  std::vector<std::string> out;
  for (const std::string& s : strings) {
    const bool notable = std::any_of(patterns.begin(), patterns.end(),
                                     [&](const base::regex::Regex& re) { return base::regex::is_match(re, s); });
    // The length is in bytes and must exceed 10: "/etc/hosts" has exactly 10 and is kept only
    // because a pattern matches it.
    if (notable || s.size() > 10) out.push_back(s);
  }
  return out;
}

// Splits comments into runs of letters, digits and underscores and counts them in lower case, so
// "Tree" and "tree" share one count. Words under 3 bytes, stop words and words ending in "ing" or
// "ed" are not counted.
std::vector<std::string> top_comment_nouns(const std::vector<std::string>& comments) {
  static const std::unordered_set<std::string_view> stop_words = {
      "a",  "an", "and", "are", "as", "at",   "by",   "for",  "from", "in",  "into",
      "is", "it", "of",  "on",  "or", "that", "the", "this", "to",   "with"};
  std::unordered_map<std::string, std::uint64_t> counts;
  auto count_piece = [&](std::string_view piece) {
    const std::string word = base::unicode::to_lower(base::unicode::trim_view(piece));
    if (word.size() < 3 || stop_words.count(word) || word.ends_with("ing") || word.ends_with("ed")) return;
    ++counts[word];
  };
  for (const std::string& comment : comments) {
    std::string_view text = comment;
    std::size_t pos = 0;
    std::size_t start = 0;
    while (pos < text.size()) {
      const std::size_t at = pos;
      const char32_t c = base::unicode::decode_utf8(text, pos);
      if (c != U'_' && !base::unicode::is_alphabetic(c) && !base::unicode::is_numeric(c)) {
        if (at > start) count_piece(text.substr(start, at - start));
        start = pos;
      }
    }
    if (text.size() > start) count_piece(text.substr(start));
  }
  std::vector<std::pair<std::string, std::uint64_t>> ranked(counts.begin(), counts.end());
  // The hash map has no fixed order, so equal counts are settled by the word itself to keep the
  // output stable: tree 3, node 3, walk 1 ranks as node, tree, walk.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) out.push_back(std::move(ranked[i].first));
  return out;
}

// The tag `json:"id" db:"uid"` gives itself plus "json" and "db". Each whole tag is kept, and
// pieces without a colon add nothing.
std::vector<std::string> expand_go_tags(const std::vector<std::string>& annotations) {
  std::set<std::string> out;
  for (const std::string& tag : annotations) {
    out.insert(tag);
    for_each_word(tag, [&](std::string_view piece) {
      const std::size_t colon = piece.find(':');
      if (colon == std::string_view::npos) return;
      // The first piece still carries the opening backtick of the tag, which would otherwise end
      // up in the key.
      out.insert(std::string(trim_char(piece.substr(0, colon), '`')));
    });
  }
  return to_vector(out);
}

// Consumes the accumulator, whose aliases are moved out. Exports are left empty here; with_exports
// can set them on the finished value.
SemanticFingerprint finish(HarvestAccumulator&& acc, std::string_view source,
                           std::optional<semantic_language::FileLanguage> file) {
  SemanticFingerprint fp;
  fp.imports = to_vector(acc.imports);
  fp.annotations = to_vector(acc.annotations);
  fp.param_types = to_vector(acc.param_types);
  fp.return_types = to_vector(acc.return_types);
  fp.re_exports = to_vector(acc.re_exports);
  fp.import_aliases = std::move(acc.import_aliases);
  fp.strings = filter_strings(acc.strings);
  fp.comment_nouns = top_comment_nouns(acc.comments);
  fp.word_count = count_words(source);
  // Only Go annotations are treated as struct tags; for other languages, or none, they stay as
  // gathered.
  if (file && file->language == semantic_language::SemanticLanguage::Go) {
    fp.annotations = expand_go_tags(fp.annotations);
  }
  return fp;
}

SemanticFingerprint harvest_tree(const facts::SyntaxTree& tree, std::string_view source, std::string_view ext) {
  // Nothing to walk: only the word count.
  if (!tree) return finish(HarvestAccumulator{}, source, semantic_language::classify(ext));
  return harvest_root(ts_tree_root_node(tree.get()), source, ext);
}

// The root node refers to memory of its tree, so the caller must keep that tree alive until this
// returns.
SemanticFingerprint harvest_root(TSNode root, std::string_view source, std::string_view ext) {
  const std::optional<semantic_language::FileLanguage> file = semantic_language::classify(ext);
  HarvestAccumulator acc;
  tree::walk(root, source, acc, file, false);
  return finish(std::move(acc), source, file);
}

// Returns a copy of the fingerprint, so the caller need not hold on to the shared bundle.
SemanticFingerprint harvest(std::string_view path, std::string_view source, std::string_view ext) {
  return facts::Facts::extract_shared_for_ext(path, source, ext)->fingerprint;
}

}  // namespace tarnwick::harvester
