/*
 * Collects the type declarations of one parsed file. types_from_root tallies the file's functions
 * by owner, walks the syntax tree and hands each node of a candidate kind to the builder for the
 * file's language, so records come out in pre-order. extract_types does no walk of its own here
 * and takes the list from the shared facts. Walking a file whose extension is not classified adds
 * nothing.
 */
#include "tarnwick/src/types/extract.hpp"

#include <unordered_set>

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"
#include "tarnwick/src/types/languages.hpp"

namespace tarnwick::types::extract {

std::vector<TypeDef> extract_types(std::string_view path, std::string_view text) {
  return facts::Facts::extract_shared(path, text)->types;
}

void walk(TSNode node, std::string_view text, std::string_view path, std::string_view ext,
          const helpers::MethodCounts& counts, std::vector<TypeDef>& out) {
  if (!semantic_language::classify(ext)) return;
  // The kinds some builder reads; others are passed over.
  static const syntax_node::KindSet candidates{
      {"struct_item", true},      {"enum_item", true},          {"trait_item", true},
      {"class_declaration", true}, {"protocol_declaration", true}, {"ERROR", true},
      {"class_specifier", true},  {"struct_specifier", true},   {"union_specifier", true},
      {"enum_specifier", true},   {"type_definition", true},    {"alias_declaration", true},
      {"function_definition", true}, {"type_alias", true},      {"type_spec", true},
      {"class_definition", true}, {"class", true},              {"enum_declaration", true},
      {"interface_declaration", true}, {"type_alias_declaration", true}, {"abstract_class_declaration", true}};
  tree_walk::preorder_with_ancestors(node, [&](TSNode n, tree_walk::Ancestors ancestors) {
    if (!syntax_node::in(candidates, n)) return tree_walk::Step::Descend;
    const languages::TypeContext ctx{text, path, ext, ancestors, counts};
    if (auto t = languages::type_from_node(n, ctx)) out.push_back(std::move(*t));
    // Descending after a match as well gives a type nested in another one its own record.
    return tree_walk::Step::Descend;
  });
}

std::vector<TypeDef> types_from_root(TSNode root, std::string_view text, std::string_view path, std::string_view ext,
                                     const std::vector<functions::model::FunctionDef>& functions) {
  const helpers::MethodCounts counts = languages::external_method_counts(ext, functions);
  std::vector<TypeDef> out;
  walk(root, text, path, ext, counts, out);
  const auto file = semantic_language::classify(ext);
  if (file && file->language == semantic_language::SemanticLanguage::Cpp) {
    // The first record in pre-order wins. For `typedef struct P { int x; } P;` the type_definition
    // is visited before the struct inside it, so the typedef's record stays and the struct's is
    // dropped.
    std::unordered_set<std::string> seen;
    std::vector<TypeDef> kept;
    for (auto& t : out) {
      if (seen.insert(t.name).second) kept.push_back(std::move(t));
    }
    out = std::move(kept);
  }
  return out;
}

}  // namespace tarnwick::types::extract
