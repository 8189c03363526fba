#include "tarnwick/src/semantic_language.hpp"

namespace tarnwick::semantics {

std::optional<SemanticLanguage> from_ext(std::string_view ext) {
  if (ext == "rs") return SemanticLanguage::Rust;
  if (ext == "go") return SemanticLanguage::Go;
  if (ext == "py") return SemanticLanguage::Python;
  if (ext == "js" || ext == "jsx" || ext == "mjs") return SemanticLanguage::JavaScript;
  if (ext == "ts" || ext == "tsx") return SemanticLanguage::TypeScript;
  for (std::string_view e : {"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"}) {
    if (ext == e) return SemanticLanguage::Cpp;
  }
  if (ext == "swift") return SemanticLanguage::Swift;
  return std::nullopt;
}

}  // namespace tarnwick::semantics
