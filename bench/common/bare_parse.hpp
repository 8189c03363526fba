#pragma once
// tree-sitter on its own: a parser per file, one parse, free. What any caller that
// parses the file pays at least.

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarnwick/src/facts.hpp"

namespace olvet_bench {

// The root's child count of the parse of `text` with the grammar of `ext` (0 without one).
inline std::size_t bare_parse(std::string_view ext, std::string_view text) {
  const TSLanguage* grammar = tarnwick::facts::grammar_for_ext(ext);
  if (grammar == nullptr) return 0;
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, grammar);
  TSTree* tree = ts_parser_parse_string_encoding(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()),
                                                 TSInputEncodingUTF8);
  const std::size_t nodes = tree ? ts_node_child_count(ts_tree_root_node(tree)) : 0;
  if (tree) ts_tree_delete(tree);
  ts_parser_delete(parser);
  return nodes;
}

}  // namespace olvet_bench
