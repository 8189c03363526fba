#pragma once
// Tree parsing with the grammar of the file extension's language, the per-thread
// memo of the last parse, and the facts bundle: everything the library knows about
// one file, analysed once per thread and file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/src/activation.hpp"
#include "tarnwick/src/body_fingerprint.hpp"
#include "tarnwick/src/calls/model.hpp"
#include "tarnwick/src/comment_fingerprint.hpp"
#include "tarnwick/src/concurrency/model.hpp"
#include "tarnwick/src/control_flow/model.hpp"
#include "tarnwick/src/error_handling/model.hpp"
#include "tarnwick/src/fields/model.hpp"
#include "tarnwick/src/doc_comment.hpp"
#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/guard_sites.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/statics/model.hpp"
#include "tarnwick/src/syntax.hpp"
#include "tarnwick/src/thin_wrapper.hpp"
#include "tarnwick/src/types/model.hpp"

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

// C and C++ text with only the first live branch of each conditional group ("#if 0"
// counts as dead): the conditional directives and the other branches turned into
// spaces, line feeds kept, so every byte keeps its offset.
std::string first_branch_only(std::string_view source);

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

// Everything known about one file, from one syntax tree. A plain value: copies are deep.
struct Facts {
  harvester::SemanticFingerprint fingerprint;  // its exports are the sorted public names
  std::vector<functions::model::FunctionDef> functions;
  // C and C++ headers: the functions and methods declared without a body, each with the
  // metadata "declaration".
  std::vector<functions::model::FunctionDef> declarations;
  std::vector<types::model::TypeDef> types;  // C and C++: the first declaration of each name
  std::vector<statics::model::StaticDef> statics;  // walk order
  calls::model::CallExtraction calls;
  fields::model::FieldAccessExtraction field_accesses;
  std::vector<calls::model::EffectCall> effect_calls;
  std::vector<error_handling::model::ErrorHandlingSite> error_handling;
  std::vector<control_flow::model::ControlFlowNode> control_flow;  // pre-order
  std::uint64_t max_nesting_depth = 0;  // the largest 0-based nesting of a control-flow node
  std::uint64_t cognitive_complexity = 0;
  concurrency::model::ConcurrencyExtraction concurrency;  // async functions first, then the walk's sites
  activation::ActivationExtraction activation;
  guard_sites::GuardExtractionResult guards;
  std::vector<body_fingerprint::FunctionBodyFingerprint> body_fingerprints;  // one per function
  std::vector<thin_wrapper::ThinWrapperDef> thin_wrappers;
  comment_fingerprint::CommentFingerprintResult comment_fingerprints;  // public by the sorted public names
  std::vector<doc_comment::LinkedDocComment> doc_comments;  // the linked comments behind the fingerprints
  std::vector<syntax::SyntaxErrorSpan> syntax_errors;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rust_test_spans;  // 1-based, inclusive

  // The extension is semantic_language::extension_of the path.
  static Facts extract(std::string_view path, std::string_view source);
  // This thread's memoised bundle of the file, copied.
  static Facts extract_for_ext(std::string_view path, std::string_view source, std::string_view ext);
  // Always analyses the file.
  static Facts extract_for_ext_uncached(std::string_view path, std::string_view source, std::string_view ext);

  // The memoised bundle itself, shared and never changed, for callers that take one member.
  static std::shared_ptr<const Facts> extract_shared(std::string_view path, std::string_view source);
  static std::shared_ptr<const Facts> extract_shared_for_ext(std::string_view path, std::string_view source,
                                                             std::string_view ext);

  friend bool operator==(const Facts&, const Facts&) = default;
};

// The last uncached extraction of this thread.
struct FactsMemo {
  std::string path;
  std::string extension;
  std::string source;
  std::shared_ptr<const Facts> facts;
};

std::optional<FactsMemo>& facts_memo();

// Whether two paths name the same components: repeated and trailing separators and
// inner "." components do not count.
bool same_path_components(std::string_view a, std::string_view b);

}  // namespace tarnwick::facts
