#include "tarnwick/src/facts.hpp"

#include <tree_sitter/api.h>

#include <atomic>
#include <cstdint>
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

namespace {

const char* read_text(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
  const std::string_view bytes = *static_cast<const std::string_view*>(payload);
  if (byte_index >= bytes.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<uint32_t>(bytes.size() - byte_index);
  return bytes.data() + byte_index;
}

// tree-sitter 0.25's error recovery can loop without end on some broken TypeScript
// ("[}", seventeen newlines, ")\x0f" ran out of memory after minutes), going back
// over the same bytes. So a parse is abandoned, and gives no tree like any failed
// parse, once it has gone 20,000 operations plus 12.5 a byte without reaching a byte
// further into the text. The runtime's progress check comes once per hundred
// operations. Thousands of real files, broken ones included, went at most 1.5
// operations a byte without getting further; dense synthetic ones 2.
constexpr std::uint64_t kStallFloor = 200;
constexpr std::uint64_t kStallBytesPerCheck = 8;

struct ParseProgress {
  std::uint64_t stall_limit;
  std::uint64_t stalled = 0;
  std::uint32_t furthest = 0;
};

bool stalled_too_long(TSParseState* state) {
  auto* progress = static_cast<ParseProgress*>(state->payload);
  if (state->current_byte_offset > progress->furthest) {
    progress->furthest = state->current_byte_offset;
    progress->stalled = 0;
    return false;
  }
  return ++progress->stalled > progress->stall_limit;
}

std::atomic<std::uint64_t> parses{0};

}  // namespace

std::uint64_t parse_count() { return parses.load(std::memory_order_relaxed); }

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
  parses.fetch_add(1, std::memory_order_relaxed);
  ParseProgress progress{kStallFloor + source.size() / kStallBytesPerCheck};
  TSTree* raw = ts_parser_parse_with_options(parser, nullptr, TSInput{&source, read_text, TSInputEncodingUTF8, nullptr},
                                             TSParseOptions{&progress, stalled_too_long});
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
