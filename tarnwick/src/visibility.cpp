#include "tarnwick/src/visibility.hpp"

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/visibility/cpp.hpp"
#include "tarnwick/src/visibility/go.hpp"
#include "tarnwick/src/visibility/javascript.hpp"
#include "tarnwick/src/visibility/python.hpp"
#include "tarnwick/src/visibility/rust.hpp"
#include "tarnwick/src/visibility/swift.hpp"

namespace tarnwick::visibility {

VisibilityMap build_map(VisibilityPairs pairs) {
  VisibilityMap map;
  // Assigning in sequence order lets the last pair of a name win.
  for (auto& [name, value] : pairs) map.insert_or_assign(std::move(name), value);
  return map;
}

void insert(VisibilityMap& map, std::string name, Visibility value) { map.insert_or_assign(std::move(name), value); }

VisibilityMap resolve_symbol_visibilities(std::string_view path, std::string_view text) {
  // One scanner per file; maps of different languages are never merged.
  const std::string ext = facts::extension_of(path);
  if (ext == "rs") return rust::extract_symbol_visibilities(text);
  if (ext == "go") return go::extract_symbol_visibilities(text);
  if (ext == "swift") return swift::extract_symbol_visibilities(text);
  if (ext == "js" || ext == "mjs" || ext == "jsx" || ext == "ts" || ext == "tsx") {
    return javascript::extract_symbol_visibilities(text);
  }
  if (ext == "py") return python::extract_symbol_visibilities(text);
  if (ext == "c" || ext == "h" || ext == "cc" || ext == "hh" || ext == "cpp" || ext == "cxx" || ext == "hpp" ||
      ext == "hxx") {
    return cpp::extract_symbol_visibilities(text, path);
  }
  return {};
}

}  // namespace tarnwick::visibility
