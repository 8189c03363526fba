/*
 * Collects the names of `def` and `class` statements that start a line and labels each as Public
 * or Private. The `__all__` list is read first, because its presence replaces the underscore rule
 * for the whole text.
 */
#include "tarnwick/src/language/python.hpp"

#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::language::python {

namespace re = base::regex;

namespace {

constexpr std::string_view kTopLevel = R"((?m)^(def|class)\s+([A-Za-z_]\w*))";
// The lazy body may span lines and ends at the first closing bracket of either kind.
constexpr std::string_view kDunderAll = R"((?s)__all__\s*=\s*[\[\(](.*?)[\]\)])";
constexpr std::string_view kQuotedName = R"(["']([A-Za-z_]\w*)["'])";

}  // namespace

std::optional<std::set<std::string>> extract_dunder_all(std::string_view text) {
  static const std::optional<re::Regex> all = patterns::compile(kDunderAll);
  static const std::optional<re::Regex> quoted = patterns::compile(kQuotedName);
  if (!all || !quoted) return std::nullopt;
  std::optional<re::Match> list = re::search(*all, text);
  if (!list || !list->has(1)) return std::nullopt;
  const std::string_view body = list->text(text, 1);
  std::set<std::string> names;
  for (const re::Match& m : re::find_all(*quoted, body)) {
    if (auto name = patterns::group(m, body, 1)) names.insert(std::move(*name));
  }
  return names;
}

VisibilityMap extract_symbol_visibilities(std::string_view text) {
  static const std::optional<re::Regex> top_level = patterns::compile(kTopLevel);
  if (!top_level) return {};
  const std::optional<std::set<std::string>> listed = extract_dunder_all(text);
  VisibilityPairs pairs;
  for (const re::Match& m : re::find_all(*top_level, text)) {
    auto name = patterns::group(m, text, 2);
    if (!name) continue;
    Visibility value;
    // An empty `__all__ = []` still counts as a list, so every definition found turns Private.
    // With `__all__ = ["_run"]`, `_run` is Public and an unlisted `stop` Private.
    if (listed) {
      value = listed->count(*name) ? Visibility::Public : Visibility::Private;
    } else {
      value = name->starts_with('_') ? Visibility::Private : Visibility::Public;
    }
    pairs.emplace_back(std::move(*name), value);
  }
  return build_map(std::move(pairs));
}

}  // namespace tarnwick::language::python
