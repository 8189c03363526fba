/*
 * Fills name-to-visibility maps in which a later value replaces an earlier one, and reads a Rust
 * item's visibility from the first characters of its text.
 */
#include "tarnwick/src/visibility.hpp"

#include "base/src/unicode.hpp"

namespace tarnwick::visibility {

VisibilityMap build_map(VisibilityPairs pairs) {
  VisibilityMap map;
  // Assigning in sequence order lets the last pair of a name win.
  for (auto& [name, value] : pairs) map.insert_or_assign(std::move(name), value);
  return map;
}

void insert(VisibilityMap& map, std::string name, Visibility value) { map.insert_or_assign(std::move(name), value); }

Visibility from_rust_visibility(std::string_view text) {
  const std::string_view t = base::unicode::trim_start_view(text);
  if (t.size() >= 10 && t.starts_with("pub(crate)")) return Visibility::Internal;
  if (t.size() < 4) return Visibility::Private;
  if (t.starts_with("pub(")) return Visibility::Internal;
  // The space belongs to the test: text starting with `publish` is not taken for `pub`.
  if (t.starts_with("pub ")) return Visibility::Public;
  return Visibility::Private;
}

}  // namespace tarnwick::visibility
