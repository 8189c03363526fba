#include "tarnwick/src/facts.hpp"

#include <tree_sitter/api.h>

#include <limits>

#include "base/src/unicode.hpp"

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
  for (std::string_view e : {"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"}) {
    if (ext == e) return tree_sitter_cpp();
  }
  if (ext == "go") return tree_sitter_go();
  if (ext == "rs") return tree_sitter_rust();
  if (ext == "py") return tree_sitter_python();
  if (ext == "ts" || ext == "js" || ext == "mjs") return tree_sitter_typescript();
  if (ext == "tsx" || ext == "jsx") return tree_sitter_tsx();
  if (ext == "swift") return tree_sitter_swift();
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

std::string extension_of(std::string_view path) {
  // The file name is the last component; trailing separators and "." components do
  // not count, and ".." has no file name.
  std::string_view rest = path;
  std::string_view name;
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) break;
    const std::size_t slash = rest.find_last_of('/');
    const std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (component == "." && slash != std::string_view::npos) {
      rest = rest.substr(0, slash);
      continue;
    }
    name = component;
    break;
  }
  if (name == "..") return {};
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = name.substr(dot + 1);
  if (!base::unicode::is_valid_utf8(ext)) return {};
  return std::string(ext);
}

std::optional<std::pair<SyntaxTree, std::string>> parse_tree_for_path(std::string_view path, std::string_view source) {
  std::string ext = extension_of(path);
  auto tree = parse_tree_for_ext(ext, source);
  if (!tree) return std::nullopt;
  return std::make_pair(std::move(*tree), std::move(ext));
}

}  // namespace tarnwick::facts
