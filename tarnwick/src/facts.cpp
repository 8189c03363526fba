#include "tarnwick/src/facts.hpp"

#include <tree_sitter/api.h>

#include <limits>

#include "tarnwick/src/semantic_language.hpp"

extern "C" {
const TSLanguage* tree_sitter_cpp();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_swift();
}

namespace tarnwick::facts {

SyntaxTree::SyntaxTree(const SyntaxTree& other) : tree_(other.tree_ ? ts_tree_copy(other.tree_) : nullptr) {}

SyntaxTree::~SyntaxTree() {
  if (tree_) ts_tree_delete(tree_);
}

const TSLanguage* grammar_for_ext(std::string_view ext) {
  using L = semantic_language::SemanticLanguage;
  const std::optional<semantic_language::FileLanguage> file = semantic_language::classify(ext);
  if (!file) return nullptr;
  switch (file->language) {
    case L::Rust: return tree_sitter_rust();
    case L::Go: return tree_sitter_go();
    case L::Python: return tree_sitter_python();
    case L::JavaScript:
    case L::TypeScript: return file->jsx ? tree_sitter_tsx() : tree_sitter_typescript();
    case L::Cpp: return tree_sitter_cpp();
    case L::Swift: return tree_sitter_swift();
  }
  return nullptr;
}

std::optional<TreeMemo>& tree_memo() {
  thread_local std::optional<TreeMemo> memo;
  return memo;
}

std::optional<SyntaxTree> parse_tree_for_ext(std::string_view ext, std::string_view source) {
  std::optional<TreeMemo>& memo = tree_memo();
  if (memo && memo->extension == ext && memo->source == source) return memo->tree;

  const TSLanguage* grammar = grammar_for_ext(ext);
  if (!grammar) return std::nullopt;
  // tree-sitter addresses text with 32-bit offsets; a longer text cannot be parsed whole.
  if (source.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  TSParser* parser = ts_parser_new();
  if (!ts_parser_set_language(parser, grammar)) {
    ts_parser_delete(parser);
    return std::nullopt;
  }
  TSTree* raw = ts_parser_parse_string_encoding(parser, nullptr, source.data(), static_cast<uint32_t>(source.size()),
                                                TSInputEncodingUTF8);
  ts_parser_delete(parser);
  if (!raw) return std::nullopt;
  SyntaxTree tree(raw);
  memo = TreeMemo{std::string(ext), std::string(source), tree};
  return tree;
}

std::optional<std::pair<SyntaxTree, std::string>> parse_tree_for_path(std::string_view path, std::string_view source) {
  std::string ext = semantic_language::extension_of(path);
  auto tree = parse_tree_for_ext(ext, source);
  if (!tree) return std::nullopt;
  return std::make_pair(std::move(*tree), std::move(ext));
}

}  // namespace tarnwick::facts
