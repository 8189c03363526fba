#include "tarnwick/src/syntax_node.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"

namespace tarnwick::syntax_node {

std::vector<const TSLanguage*> all_grammars() {
  std::vector<const TSLanguage*> out;
  for (std::string_view ext : {"rs", "go", "py", "ts", "tsx", "cpp", "swift"}) {
    if (const TSLanguage* g = facts::grammar_for_ext(ext)) out.push_back(g);
  }
  return out;
}

std::optional<std::string> first_identifier_of(TSNode node, std::string_view source,
                                               std::initializer_list<std::string_view> kinds) {
  std::optional<std::string> found;
  tree_walk::preorder(node, [&](TSNode current) {
    if (!is_any(current, kinds)) return tree_walk::Step::Descend;
    const std::string_view t = base::unicode::trim_view(text(current, source));
    if (t.empty()) return tree_walk::Step::Descend;
    found = std::string(t);
    return tree_walk::Step::Stop;
  });
  return found;
}

}  // namespace tarnwick::syntax_node
