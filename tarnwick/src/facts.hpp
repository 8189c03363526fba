#pragma once
// Tree parsing with the grammar of the file extension's language, and the per-thread
// memo of the last parse.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct TSTree;
struct TSLanguage;

namespace tarnwick::facts {

// An owned tree-sitter syntax tree. Copies are cheap (tree-sitter shares the
// nodes by reference count) and independent, so they may move between threads.
struct SyntaxTree {
  SyntaxTree() = default;
  explicit SyntaxTree(TSTree* owned) : tree_(owned) {}
  SyntaxTree(const SyntaxTree& other);
  SyntaxTree(SyntaxTree&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
  SyntaxTree& operator=(SyntaxTree other) noexcept {
    std::swap(tree_, other.tree_);
    return *this;
  }
  ~SyntaxTree();

  const TSTree* get() const { return tree_; }
  explicit operator bool() const { return tree_ != nullptr; }

 private:
  TSTree* tree_ = nullptr;
};

// The grammar for an extension (byte for byte, case-sensitive, without the dot), or null.
const TSLanguage* grammar_for_ext(std::string_view ext);

// The last successful parse of this thread.
struct TreeMemo {
  std::string extension;
  std::string source;
  SyntaxTree tree;
};

// This thread's memo slot (empty at the thread's first use).
std::optional<TreeMemo>& tree_memo();

std::optional<SyntaxTree> parse_tree_for_ext(std::string_view ext, std::string_view source);

// The extension is semantic_language::extension_of the path.
std::optional<std::pair<SyntaxTree, std::string>> parse_tree_for_path(std::string_view path, std::string_view source);

}  // namespace tarnwick::facts
