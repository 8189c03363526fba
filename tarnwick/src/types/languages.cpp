/*
 * Picks the type builder by the language that the file's extension is classified as, and prepares
 * the per-owner function counts those builders consult; an extension without a classification
 * gives no type and no counts.
 */
#include "tarnwick/src/types/languages.hpp"

#include "tarnwick/src/language/cpp.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::types::languages {

using L = semantic_language::SemanticLanguage;

bool is_header(std::string_view path) { return language::cpp::is_header(path); }

MethodCounts external_method_counts(std::string_view ext, const std::vector<functions::model::FunctionDef>& functions) {
  MethodCounts counts;
  if (!semantic_language::classify(ext)) return counts;
  for (const auto& f : functions) {
    // Functions without a scope are left out. Two records scoped `Parser` and one free function
    // give a single entry, `Parser` with 2, which a builder finds only under that exact name.
    if (f.scope) ++counts[*f.scope];
  }
  return counts;
}

std::optional<TypeDef> type_from_node(TSNode node, const TypeContext& ctx) {
  const auto file = semantic_language::classify(ctx.ext);
  if (!file) return std::nullopt;
  switch (file->language) {
    case L::Rust: return rust::rust_type(node, ctx);
    case L::Swift: return swift::swift_type(node, ctx);
    case L::Cpp: return cpp::cpp_type(node, ctx);
    case L::Go: return dynamic::go_type(node, ctx);
    case L::Python: return dynamic::python_type(node, ctx.text);
    case L::JavaScript:
    case L::TypeScript: return dynamic::typescript_type(node, ctx);
  }
  return std::nullopt;
}

}  // namespace tarnwick::types::languages
