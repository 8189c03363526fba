#pragma once
// Syntax errors of a parsed file: tree-sitter's error and missing nodes, without the
// ones that only show a grammar lagging behind the language.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSNode;

namespace tarnwick::syntax {

struct SyntaxErrorSpan {
  std::string text;  // the node's source text; empty when it is not valid UTF-8
  std::uint64_t start_line = 0;    // 1-based
  std::uint64_t start_column = 0;  // 1-based byte column
  std::uint64_t end_line = 0;
  std::uint64_t end_column = 0;
  bool missing = false;  // a node inserted by error recovery, not an error node

  friend bool operator==(const SyntaxErrorSpan&, const SyntaxErrorSpan&) = default;
};

// The errors of the tree below `root` in pre-order, for files whose extension is Rust,
// Python, TypeScript or JavaScript (every other extension gives none). `path` is the file's path as text;
// only its last four bytes are read.
std::vector<SyntaxErrorSpan> syntax_errors_from_root(const TSNode& root, std::string_view source,
                                                     std::string_view ext, std::string_view path);

// Appends a span for `node` and every node below it that is an error or a missing node.
void collect_errors(const TSNode& node, std::string_view source, std::vector<SyntaxErrorSpan>& spans);

// Error texts that the Rust grammar rejects although the language accepts them.
bool is_rust_grammar_limitation(const SyntaxErrorSpan& span, std::string_view source);
// The same for the TypeScript and TSX grammars.
bool is_ts_grammar_limitation(const SyntaxErrorSpan& span, std::string_view source, std::string_view path);

// #[...] with balanced parentheses (attributes stacked on a parameter).
bool is_stacked_parameter_attribute(std::string_view trimmed_text);
// Pieces of an `unsafe extern` block; `line` is the 1-based line of the error.
bool is_unsafe_extern_block(std::string_view trimmed_text, std::string_view source, std::uint64_t line);

}  // namespace tarnwick::syntax
