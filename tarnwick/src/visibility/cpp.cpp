#include "tarnwick/src/visibility/cpp.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/visibility/patterns.hpp"

namespace tarnwick::visibility::cpp {

namespace re = base::regex;

namespace {

constexpr std::string_view kTypeName = R"((?m)^\s*(?:class|struct|enum(?:\s+class)?|namespace)\s+([A-Za-z_]\w*))";

// The leading type word is possessive (`\w*+`): on the lines this runs on (none
// holds "::") giving back part of that word can never expose another match, and
// without it a long word costs quadratic time.
constexpr std::string_view kFunction =
    R"((?:inline\s+|constexpr\s+|extern\s+|virtual\s+|friend\s+|template\s*<[^>]+>\s*)*(?:[A-Za-z_]\w*+|[A-Za-z_]\w*::[A-Za-z_]\w*|auto|const|unsigned|signed|short|long|void|bool|char|float|double)[^\n;{}=]*?\b([A-Za-z_]\w*)\s*\()";

constexpr std::string_view kStaticFunction = R"((?m)^\s*static\s+[^;\n]*?\b([A-Za-z_]\w*)\s*\()";

constexpr std::array<std::string_view, 9> kKeywords = {"if",     "for",    "new",    "while", "catch",
                                                       "switch", "return", "delete", "sizeof"};

constexpr std::array<std::string_view, 6> kExcludedPrefixes = {"On",   "PreCreate", "DoDataExchange", "AssertValid",
                                                               "Dump", "WindowProc"};

bool starts_identifier(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }

// The leftmost match of the function pattern in one line. Searching start by start
// would cost quadratic time on a long line; instead a failed start skips every
// later start up to the next ";", "{", "}" or "=" (they can only reach a subset of
// the same names), except where "template<" can carry a match past such a stop.
std::optional<re::Match> first_function_match(const re::Regex& function, std::string_view line) {
  std::size_t p = 0;
  while (p < line.size()) {
    if (!starts_identifier(line[p])) {
      ++p;
      continue;
    }
    if (auto m = re::match_at(function, line, p)) return m;
    const std::size_t stop = line.find_first_of(";{}=", p);
    const std::size_t next_stop = stop == std::string_view::npos ? line.size() : stop + 1;
    const std::size_t templ = line.find("template", p + 1);
    p = std::min(next_stop, templ == std::string_view::npos ? line.size() : templ);
  }
  return std::nullopt;
}

}  // namespace

bool is_header(std::string_view path) {
  const std::string ext = facts::extension_of(path);
  return ext == "h" || ext == "hh" || ext == "hpp" || ext == "hxx";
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
  static const std::optional<re::Regex> function = patterns::compile(kFunction);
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

}  // namespace tarnwick::visibility::cpp
