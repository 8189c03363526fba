/*
 * Chooses a visibility scanner by the file's language and returns its map unchanged. The language
 * comes from the path alone; the text is only passed on to the scanner.
 */
#include "tarnwick/src/language.hpp"

#include "tarnwick/src/language/cpp.hpp"
#include "tarnwick/src/language/go.hpp"
#include "tarnwick/src/language/javascript.hpp"
#include "tarnwick/src/language/python.hpp"
#include "tarnwick/src/language/rust.hpp"
#include "tarnwick/src/language/swift.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace tarnwick::language {

VisibilityMap resolve_symbol_visibilities(std::string_view path, std::string_view text) {
  using L = semantic_language::SemanticLanguage;
  const std::optional<semantic_language::FileLanguage> file = semantic_language::classify_path(path);
  // An unrecognised path is not an error: the caller gets an empty map.
  if (!file) return {};
  // One scanner per file; maps of different languages are never merged.
  switch (file->language) {
    case L::Rust: return rust::extract_symbol_visibilities(text);
    case L::Go: return go::extract_symbol_visibilities(text);
    case L::Swift: return swift::extract_symbol_visibilities(text);
    case L::JavaScript:
    case L::TypeScript: return javascript::extract_symbol_visibilities(text);
    case L::Python: return python::extract_symbol_visibilities(text);
    // The C++ scanner also needs the path, because names declared in a header are public and those
    // in other files internal.
    case L::Cpp: return cpp::extract_symbol_visibilities(text, path);
  }
  return {};
}

}  // namespace tarnwick::language
