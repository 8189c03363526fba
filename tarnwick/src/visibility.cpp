#include "tarnwick/src/visibility.hpp"

namespace tarnwick::visibility {

VisibilityMap build_map(VisibilityPairs pairs) {
  VisibilityMap map;
  // Assigning in sequence order lets the last pair of a name win.
  for (auto& [name, value] : pairs) map.insert_or_assign(std::move(name), value);
  return map;
}

void insert(VisibilityMap& map, std::string name, Visibility value) { map.insert_or_assign(std::move(name), value); }

}  // namespace tarnwick::visibility
