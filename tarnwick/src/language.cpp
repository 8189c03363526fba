#include "tarnwick/src/language.hpp"

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/language/cpp.hpp"
#include "tarnwick/src/language/go.hpp"
#include "tarnwick/src/language/javascript.hpp"
#include "tarnwick/src/language/python.hpp"
#include "tarnwick/src/language/rust.hpp"
#include "tarnwick/src/language/swift.hpp"

namespace tarnwick::language {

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

}  // namespace tarnwick::language
