/*
 * Judges by wording alone whether a collapsed comment may serve as a file's description.
 * looks_like_item_doc() lower-cases the text, splits it into words and runs a chain of tests in
 * which one hit is enough to reject. The phrase tables hold lower-case entries, so text must be
 * lower-cased before it is compared with them. No state is kept between calls.
 */
#include "morvex/src/doc_filter.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/src/unicode.hpp"

namespace morvex::doc_filter {

namespace {

constexpr std::array<std::string_view, 8> kBoilerplate = {
    "copyright",          "spdx-license",   "licensed under", "this file is part of", "permission is hereby granted",
    "redistribution and use", "this program is free software", "all rights reserved"};

// Ascending, for the binary search.
constexpr std::array<std::string_view, 83> kLeadingVerbs = {
    "add",      "allow",     "apply",    "build",      "calculate", "call",      "check",     "compile",  "compute",
    "connect",  "continue",  "convert",  "create",     "decode",    "delete",    "determine", "disconnect", "emit",
    "encode",   "ensure",    "execute",  "extract",    "fetch",     "fill",      "find",      "flush",    "format",
    "generate", "get",       "handle",   "implement",  "indicate",  "initialize", "insert",   "invoke",   "load",
    "look",     "map",       "merge",    "notify",     "open",      "parse",     "perform",   "process",  "produce",
    "push",     "put",       "read",     "receive",    "register",  "remove",    "render",    "represent", "request",
    "reset",    "resolve",   "return",   "round",      "run",       "save",      "scan",      "send",     "serialize",
    "set",      "skip",      "sort",     "specify",    "start",     "stop",      "store",     "strip",    "submit",
    "test",     "toggle",    "transform", "trigger",   "update",    "validate",  "verify",    "visit",    "walk",
    "write",    "yield"};

// An array size larger than the number of words leaves empty views at the end; this check refuses
// those as well as a verb out of order.
static_assert(std::is_sorted(kLeadingVerbs.begin(), kLeadingVerbs.end()));

// The trailing spaces keep whole words apart: "if " does not match "iframe".
constexpr std::array<std::string_view, 12> kConditionOpenings = {
    "whether ", "if ",      "when ",      "true ",      "false ",       "set to ",
    "used to ", "used for ", "called when", "called by", "called after", "called before"};

constexpr std::array<std::string_view, 8> kQuantityOpenings = {"maximum ",   "minimum ",  "default ",    "number of ",
                                                               "count of ", "size of ", "the number", "the count"};

// Matched anywhere in the text, not just at its start.
constexpr std::array<std::string_view, 8> kInternals = {"of this",    "of the struct", "of the enum", "for this",
                                                        "this field", "this value",    "this type",   "this struct"};

bool contains_any(std::string_view text, const auto& phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return text.find(p) != text.npos; });
}

bool starts_with_any(std::string_view text, const auto& phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return text.starts_with(p); });
}

bool is_verb(std::string_view word) { return std::binary_search(kLeadingVerbs.begin(), kLeadingVerbs.end(), word); }

// Takes a lower-case word and undoes the third-person ending: "applies" becomes "apply", "parses"
// becomes "parse", and "fetches" is tried as "fetche", then as "fetch". Forms such as "parsing" do
// not count.
bool is_leading_verb(std::string_view w) {
  if (is_verb(w)) return true;
  if (w.size() >= 3 && w.ends_with("ies")) return is_verb(std::string(w.substr(0, w.size() - 3)) + "y");
  if (!w.ends_with('s')) return false;
  return is_verb(w.substr(0, w.size() - 1)) || (w.ends_with("es") && is_verb(w.substr(0, w.size() - 2)));
}

// The results are views into `text`, which must outlive them. decode_utf8 moves `pos` past the
// code point, so its start is saved in `at`: in "ab c" the space at 2 closes "ab", and "c" is
// added after the loop.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const bool space = base::unicode::is_white_space(base::unicode::decode_utf8(text, pos));
    if (space && start != std::string_view::npos) {
      out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// The code point at byte `at` is a lower-case letter.
bool lower_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  return base::unicode::is_lowercase(base::unicode::decode_utf8(text, at));
}

}  // namespace

bool is_truncated(std::string_view text) {
  for (std::string_view end : {"(i.e.", "(e.g.", "i.e.", "e.g.", "...", "\u2026"}) {
    if (text.ends_with(end)) return true;
  }
  return text.find('(') != std::string_view::npos && text.find(')') == std::string_view::npos;
}

bool references_internals(std::string_view lower_text) { return contains_any(lower_text, kInternals); }

// Lower-cases the text itself, unlike references_internals(). The phrases in kMore count only
// here; looks_like_item_doc() tests kBoilerplate alone.
bool is_licence_notice(std::string_view text) {
  const std::string l = base::unicode::to_lower(text);
  static constexpr std::array<std::string_view, 6> kMore = {"licensed to ",        "governed by",     "license information",
                                                           "licence information", "see the license", "spdx"};
  return contains_any(l, kBoilerplate) || contains_any(l, kMore);
}

bool looks_like_item_doc(std::string_view text) {
  const std::string_view trimmed = base::unicode::trim_view(text);
  // `t` loses its closing dots but keeps its letter case, which the test for "a" and "an" needs;
  // is_truncated() gets `trimmed`, because it looks for those dots.
  std::string_view t = trimmed;
  while (t.ends_with('.')) t.remove_suffix(1);
  const std::string l = base::unicode::to_lower(t);
  // These are views into `l`, which must stay unchanged while they are used.
  const std::vector<std::string_view> words = words_of(l);
  const std::string_view w1 = words.empty() ? std::string_view{} : words[0];
  const std::string_view w2 = words.size() < 2 ? std::string_view{} : words[1];
  if (contains_any(l, kBoilerplate)) return true;
  // A noun that is spelled like a verb counts too: "Map of the code" is rejected by its first
  // word.
  if (is_leading_verb(w1)) return true;
  // A named subject marks an item: "Token is consumed" is rejected, while "This is the parser"
  // goes on to the later tests.
  if ((w2 == "is" || w2 == "are" || w2 == "was" || w2 == "were") && w1 != "it" && w1 != "there" && w1 != "this" &&
      w1 != "here") {
    return true;
  }
  if (starts_with_any(l, kConditionOpenings)) return true;
  // The case in `t` decides: "A reader of maps" is rejected, "A JSON reader for maps" passes this
  // test. The offsets 2 and 3 are the lengths of "a " and "an ", where the next word begins.
  if ((l.starts_with("a ") && lower_at(t, 2)) || (l.starts_with("an ") && lower_at(t, 3))) return true;
  if (starts_with_any(l, kQuantityOpenings)) return true;
  if (references_internals(l)) return true;
  if (is_truncated(trimmed)) return true;
  // "Tree reader" is too short with 2 words; empty text gets this far and is rejected with 0.
  return words_of(t).size() < 3;
}

}  // namespace morvex::doc_filter
