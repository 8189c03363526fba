/*
 * Matches item headers with one pattern and turns the text of the optional qualifier into a
 * visibility, keeping only items with no indentation. Named groups are resolved to indexes once
 * per call, and a name that cannot be resolved gives the empty map.
 */
#include "tarnwick/src/language/rust.hpp"

#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::language::rust {

namespace re = base::regex;

namespace {

constexpr std::string_view kItem =
    R"((?m)^(?P<indent>\s*)(?:(?P<vis>pub(?:\([^)]*\))?)\s+)?(?P<kind>fn|struct|enum|trait|mod)\s+(?P<name>[A-Za-z_]\w*))";

}  // namespace

VisibilityMap extract_symbol_visibilities(std::string_view text) {
  static const std::optional<re::Regex> item = patterns::compile(kItem);
  if (!item) return {};
  const auto indent_group = re::group_index(*item, "indent");
  const auto vis_group = re::group_index(*item, "vis");
  const auto name_group = re::group_index(*item, "name");
  if (!indent_group || !vis_group || !name_group) return {};
  VisibilityPairs pairs;
  for (const re::Match& m : re::find_all(*item, text)) {
    // \s also takes the blank lines above an item; only its own line's indent counts.
    std::string_view indent = m.text(text, *indent_group);
    const std::size_t newline = indent.find_last_of('\n');
    // For a blank line followed by a `fn helper` indented by four spaces, the group holds a line
    // feed and the spaces; the cut leaves the four spaces, so the item is skipped.
    if (newline != std::string_view::npos) indent.remove_prefix(newline + 1);
    if (!indent.empty()) continue;
    auto name = patterns::group(m, text, *name_group);
    if (!name) continue;
    Visibility value = Visibility::Private;
    if (m.has(*vis_group)) value = m.text(text, *vis_group) == "pub" ? Visibility::Public : Visibility::Internal;
    pairs.emplace_back(std::move(*name), value);
  }
  return build_map(std::move(pairs));
}

}  // namespace tarnwick::language::rust
