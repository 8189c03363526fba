#include "tarnwick/src/visibility.hpp"

#include <algorithm>

namespace tarnwick::visibility {

VisibilityMap build_map(VisibilityPairs pairs) {
  VisibilityMap map;
  // Assigning in sequence order lets the last pair of a name win.
  for (auto& [name, value] : pairs) map.insert_or_assign(std::move(name), value);
  return map;
}

void insert(VisibilityMap& map, std::string name, Visibility value) { map.insert_or_assign(std::move(name), value); }

std::string_view name_of(Visibility value) {
  switch (value) {
    case Visibility::Public: return "Public";
    case Visibility::Internal: return "Internal";
    case Visibility::Private: return "Private";
    case Visibility::Unknown: return "Unknown";
  }
  return "Unknown";
}

VisibilityMap resolve_symbol_visibilities(std::string_view, std::string_view) { return {}; }

}  // namespace tarnwick::visibility
