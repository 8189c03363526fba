#include "tarnwick/src/language/cpp.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base/src/unicode.hpp"
#include "tarnwick/src/language/patterns.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace tarnwick::language::cpp {

namespace re = base::regex;

namespace {

constexpr std::string_view kTypeName = R"((?m)^\s*(?:class|struct|enum(?:\s+class)?|namespace)\s+([A-Za-z_]\w*))";

// The whole function pattern. The scan runs it in pieces (see match_from), since
// tried start by start it costs quadratic time on a long line.
constexpr std::string_view kFunction =
    R"((?:inline\s+|constexpr\s+|extern\s+|virtual\s+|friend\s+|template\s*<[^>]+>\s*)*(?:[A-Za-z_]\w*|[A-Za-z_]\w*::[A-Za-z_]\w*|auto|const|unsigned|signed|short|long|void|bool|char|float|double)[^\n;{}=]*?\b([A-Za-z_]\w*)\s*\()";

// One specifier of the function pattern.
constexpr std::string_view kSpecifier = R"((?:inline\s+|constexpr\s+|extern\s+|virtual\s+|friend\s+|template\s*<[^>]+>\s*))";

// The pattern after its specifiers. The type word is possessive (`\w*+`): on the
// lines this runs on (none holds "::") giving back part of that word can never
// expose another match, and without it a long word costs quadratic time.
constexpr std::string_view kFunctionNoSpecifiers =
    R"((?:[A-Za-z_]\w*+|[A-Za-z_]\w*::[A-Za-z_]\w*|auto|const|unsigned|signed|short|long|void|bool|char|float|double)[^\n;{}=]*?\b([A-Za-z_]\w*)\s*\()";

// A call-like name: what the pattern's tail takes right after a specifier.
constexpr std::string_view kCallName = R"(([A-Za-z_]\w*)\s*\()";

constexpr std::string_view kStaticFunction = R"((?m)^\s*static\s+[^;\n]*?\b([A-Za-z_]\w*)\s*\()";

constexpr std::array<std::string_view, 9> kKeywords = {"if",     "for",    "new",    "while", "catch",
                                                       "switch", "return", "delete", "sizeof"};

constexpr std::array<std::string_view, 6> kExcludedPrefixes = {"On",   "PreCreate", "DoDataExchange", "AssertValid",
                                                               "Dump", "WindowProc"};

bool starts_identifier(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }

// The first ">" at or after a position, for positions that mostly grow, without
// searching the rest of a long line again each time.
struct NextClosing {
  std::string_view line;
  std::size_t from = std::string_view::npos;
  std::size_t at = std::string_view::npos;
  std::size_t operator()(std::size_t x) {
    if (from == std::string_view::npos || x < from || (at != std::string_view::npos && x > at)) {
      from = x;
      at = line.find('>', x);
    }
    return at;
  }
};

// Where the "template<...>" list that may start with "template" at `t` closes
// (its first ">"). With `strict`, only ASCII white space may stand before the "<",
// so a result means the list surely matches; without it, any non-ASCII byte counts
// as possible white space too, so no result means the list surely does not match.
std::optional<std::size_t> template_list_end(std::string_view line, std::size_t t, bool strict,
                                             NextClosing& next_closing) {
  std::size_t i = t + 8;
  while (i < line.size()) {
    const unsigned char ch = static_cast<unsigned char>(line[i]);
    if (ch == ' ' || (ch >= '\t' && ch <= '\r') || (!strict && ch >= 0x80)) {
      ++i;
    } else {
      break;
    }
  }
  if (i >= line.size() || line[i] != '<') return std::nullopt;
  const std::size_t closing = next_closing(i + 1);
  if (closing == std::string_view::npos || closing == i + 1) return std::nullopt;
  return closing;
}

struct FunctionPatterns {
  re::Regex no_specifiers, specifier, call_name;
};

// The function pattern anchored at `p`, tried the way the engine would: the
// specifiers are greedy, so the readings with most specifiers come first; each
// reading is the pattern without specifiers from the type word after them. Going
// down from the top reading, one reading can only add the names between its own
// type word and the next one's, so only those are tried. The positions where the
// specifiers end are recorded in `dead` when every reading fails: a start there
// would only repeat readings that failed.
std::optional<re::Match> match_from(const FunctionPatterns& patterns, const re::CheckedText& checked, std::size_t p,
                                    std::set<std::size_t>& dead, NextClosing& next_closing) {
  const std::string_view line = checked.text;
  std::vector<std::size_t> chain{p};
  bool top_known_to_fail = false;
  for (;;) {
    // A "template" with no ">" after it is no specifier; the engine would scan on.
    if (line.compare(chain.back(), 8, "template") == 0 && next_closing(chain.back()) == std::string_view::npos) break;
    auto specifier = re::match_at(patterns.specifier, checked, chain.back());
    if (!specifier || specifier->end() <= chain.back()) break;
    const std::size_t next = specifier->end();
    chain.push_back(next);
    if (dead.count(next) && next < line.size() && starts_identifier(line[next])) {
      top_known_to_fail = true;  // its type-word reading failed before
      break;
    }
  }
  std::size_t top = chain.size() - 1;
  if (!top_known_to_fail) {
    const std::size_t at = chain[top];
    if (at < line.size() && starts_identifier(line[at])) {
      if (auto m = re::match_at(patterns.no_specifiers, checked, at)) return m;
    } else {
      // No type word after the last specifier: that specifier's word is the type.
      if (auto m = re::match_at(patterns.no_specifiers, checked, chain[top - 1])) return m;
      --top;
    }
  }
  for (std::size_t c = top; c-- > 0;) {
    const std::size_t at = chain[c];
    const std::size_t after = chain[c + 1];
    bool reaches_next = true;
    if (line.compare(at, 8, "template") == 0) {
      // New names can stand inside its own argument list.
      const re::CheckedText head{line.substr(0, after), checked.valid_utf8};
      if (auto m = re::match_at(patterns.no_specifiers, head, at)) return m;
      reaches_next = line.substr(at, after - at).find_first_of(";{}=") == std::string_view::npos;
    }
    if (reaches_next) {
      if (auto m = re::match_at(patterns.call_name, checked, after)) return m;
    }
  }
  for (std::size_t c = 1; c < chain.size(); ++c) dead.insert(chain[c]);
  return std::nullopt;
}

// The leftmost match of the function pattern in one line. Trying every start would
// cost quadratic time on a long line, so a failed start rules out later ones that
// can only fail the same way:
// - every start up to the next ";", "{", "}" or "=" (from there only a subset of
//   the same names is reachable), except a "template<...>" that closes beyond it;
// - every start where one of its specifiers ends (see match_from);
// - at a "template" inside a failed template's argument list, every reading but
//   the plain type word (its list closes at the same ">" and goes on the same way).
std::optional<re::Match> first_match_in_valid(const FunctionPatterns& patterns, std::string_view line) {
  const re::CheckedText checked = re::check_text(line);
  std::size_t p = 0;
  std::size_t dead_before = 0;
  std::set<std::size_t> dead;
  NextClosing next_closing{line};
  while (p < line.size()) {
    if (!starts_identifier(line[p]) || dead.count(p)) {
      ++p;
      continue;
    }
    const bool is_template = line.compare(p, 8, "template") == 0;
    if (is_template && p < dead_before) {
      if (auto m = re::match_at(patterns.no_specifiers, checked, p)) return m;
    } else {
      if (auto m = match_from(patterns, checked, p, dead, next_closing)) return m;
      if (is_template) {
        if (auto closing = template_list_end(line, p, true, next_closing)) {
          dead_before = std::max(dead_before, *closing);
        }
      }
    }
    const std::size_t stop = line.find_first_of(";{}=", p);
    if (stop == std::string_view::npos) return std::nullopt;
    std::size_t next = stop + 1;
    // Only the part before the stop is searched, so that a line of many short
    // segments is not searched to its end from each of them.
    const std::string_view segment = line.substr(0, stop);
    for (std::size_t t = segment.find("template", std::max(p + 1, dead_before)); t != std::string_view::npos;
         t = segment.find("template", t + 1)) {
      if (auto closing = template_list_end(line, t, false, next_closing); closing && *closing > stop) {
        next = t;
        break;
      }
    }
    p = next;
  }
  return std::nullopt;
}

// No match reaches over a byte that is not UTF-8, so on such a line each valid
// stretch is searched on its own, in order (the skipping above holds only inside one).
std::optional<re::Match> first_function_match(const FunctionPatterns& patterns, std::string_view line) {
  if (base::unicode::is_valid_utf8(line)) return first_match_in_valid(patterns, line);
  std::size_t begin = 0;
  std::size_t pos = 0;
  while (begin <= line.size()) {
    std::size_t end = pos;
    bool invalid = false;
    while (pos < line.size()) {
      end = pos;
      const char32_t c = base::unicode::decode_utf8(line, pos);
      if (c == U'\uFFFD' && pos == end + 1) {
        invalid = true;
        break;
      }
    }
    if (!invalid) end = line.size();
    if (auto m = first_match_in_valid(patterns, line.substr(begin, end - begin))) {
      for (auto& g : m->groups) {
        if (g) {
          g->start += begin;
          g->end += begin;
        }
      }
      return m;
    }
    if (!invalid) break;
    begin = pos;
  }
  return std::nullopt;
}

}  // namespace

bool is_header(std::string_view path) {
  const std::optional<semantic_language::FileLanguage> file = semantic_language::classify_path(path);
  return file && file->header;
}

std::set<std::string> collect_matches(std::string_view text) {
  static const std::optional<re::Regex> type_name = patterns::compile(kTypeName);
  std::set<std::string> names;
  if (!type_name) return names;
  for (const re::Match& m : re::find_all(*type_name, text)) {
    if (auto name = patterns::group(m, text, 1)) names.insert(std::move(*name));
  }
  return names;
}

std::set<std::string> collect_function_exports(std::string_view text, bool header) {
  static const std::optional<FunctionPatterns> function = []() -> std::optional<FunctionPatterns> {
    // The whole pattern must compile too: it is what the pieces stand for.
    auto full = patterns::compile(kFunction);
    auto bare = patterns::compile(kFunctionNoSpecifiers);
    auto specifier = patterns::compile(kSpecifier);
    auto call = patterns::compile(kCallName);
    if (!full || !bare || !specifier || !call) return std::nullopt;
    return FunctionPatterns{std::move(*bare), std::move(*specifier), std::move(*call)};
  }();
  std::set<std::string> names;
  if (!function) return names;
  std::size_t depth = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::unicode::trim_view(line);
    if (depth == 0 && !line.starts_with("static ") && !line.starts_with('#') &&
        // A line with "::" is skipped whatever it matches, so it is not scanned.
        line.find("::") == std::string_view::npos) {
      if (auto m = first_function_match(*function, line)) {
        std::string_view name = m->text(line, 1);
        const bool excluded = std::any_of(kExcludedPrefixes.begin(), kExcludedPrefixes.end(),
                                          [&](std::string_view prefix) { return name.starts_with(prefix); });
        if (m->has(1) && !excluded && (header || line.find('{') != std::string_view::npos)) {
          names.insert(std::string(name));
        }
      }
    }
    const auto opens = static_cast<std::ptrdiff_t>(std::count(line.begin(), line.end(), '{'));
    const auto closes = static_cast<std::ptrdiff_t>(std::count(line.begin(), line.end(), '}'));
    const std::ptrdiff_t next = static_cast<std::ptrdiff_t>(depth) + opens - closes;
    depth = next < 0 ? 0 : static_cast<std::size_t>(next);
  }
  return names;
}

std::set<std::string> extract_exports(std::string_view text, std::string_view path) {
  std::set<std::string> names = collect_matches(text);
  names.merge(collect_function_exports(text, is_header(path)));
  for (std::string_view keyword : kKeywords) names.erase(std::string(keyword));
  return names;
}

VisibilityMap extract_symbol_visibilities(std::string_view text, std::string_view path) {
  static const std::optional<re::Regex> static_function = patterns::compile(kStaticFunction);
  const bool header = is_header(path);
  const Visibility declared = header ? Visibility::Public : Visibility::Internal;
  VisibilityMap map;
  for (std::string name : collect_matches(text)) insert(map, std::move(name), declared);
  for (std::string name : collect_function_exports(text, header)) insert(map, std::move(name), declared);
  if (static_function) {
    for (const re::Match& m : re::find_all(*static_function, text)) {
      if (auto name = patterns::group(m, text, 1)) insert(map, std::move(*name), Visibility::Private);
    }
  }
  return map;
}

}  // namespace tarnwick::language::cpp
