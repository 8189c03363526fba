#include "tarnwick/src/facts.hpp"

#include <tree_sitter/api.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarnwick/src/cpp_attribute_macros.hpp"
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

TSTree* parse_once(const TSLanguage* grammar, std::string_view source) {
  TSParser* parser = ts_parser_new();
  if (!ts_parser_set_language(parser, grammar)) {
    ts_parser_delete(parser);
    return nullptr;
  }
  ParseProgress progress{kStallFloor + source.size() / kStallBytesPerCheck};
  TSTree* raw = ts_parser_parse_with_options(parser, nullptr, TSInput{&source, read_text, TSInputEncodingUTF8, nullptr},
                                             TSParseOptions{&progress, stalled_too_long});
  ts_parser_delete(parser);
  return raw;
}

// How much of a tree its errors cover: the bytes under outermost error nodes, plus one
// for each missing node.
std::uint64_t error_extent(TSNode node) {
  if (!ts_node_has_error(node)) return 0;
  if (ts_node_is_error(node)) return std::uint64_t{ts_node_end_byte(node) - ts_node_start_byte(node)} + 1;
  if (ts_node_is_missing(node)) return 1;
  std::uint64_t sum = 0;
  const uint32_t n = ts_node_child_count(node);
  for (uint32_t i = 0; i < n; ++i) sum += error_extent(ts_node_child(node, i));
  return sum;
}

}  // namespace

std::string first_branch_only(std::string_view source) {
  std::string out(source);
  struct Group {
    bool parent_active;
    bool taken;  // a branch of the group was kept
    bool keep;   // the current branch is kept
  };
  std::vector<Group> groups;
  auto active = [&] { return groups.empty() || groups.back().keep; };
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  };
  std::size_t pos = 0;
  while (pos < source.size()) {
    // A directive continues over lines ending in a backslash.
    std::size_t end = source.find('\n', pos);
    std::size_t line_end = end == std::string_view::npos ? source.size() : end;
    std::string_view line = source.substr(pos, line_end - pos);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '#') {
      while (line_end < source.size()) {
        std::string_view so_far = source.substr(pos, line_end - pos);
        if (!so_far.empty() && so_far.back() == '\r') so_far.remove_suffix(1);
        if (so_far.empty() || so_far.back() != '\\') break;
        end = source.find('\n', line_end + 1);
        line_end = end == std::string_view::npos ? source.size() : end;
      }
      std::string_view rest = source.substr(pos + first + 1, line_end - pos - first - 1);
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      const std::size_t word_end = std::min(rest.find_first_of(" \t\r\n(/"), rest.size());
      const std::string_view word = rest.substr(0, word_end);
      std::string_view condition = rest.substr(word_end);
      condition.remove_prefix(std::min(condition.find_first_not_of(" \t"), condition.size()));
      while (!condition.empty() && (condition.back() == ' ' || condition.back() == '\t' || condition.back() == '\r')) {
        condition.remove_suffix(1);
      }
      bool conditional = true;
      if (word == "if" || word == "ifdef" || word == "ifndef") {
        // "#if 0" holds dead code: its other branch is the one kept.
        const bool live = !(word == "if" && condition == "0");
        const bool parent = active();
        groups.push_back({parent, parent && live, parent && live});
      } else if ((word == "elif" || word == "else") && !groups.empty()) {
        Group& g = groups.back();
        g.keep = g.parent_active && !g.taken;
        g.taken = g.taken || g.keep;
      } else if (word == "endif" && !groups.empty()) {
        groups.pop_back();
      } else {
        conditional = false;
      }
      if (conditional || !active()) blank(pos, line_end);
    } else if (!active()) {
      blank(pos, line_end);
    }
    pos = line_end + 1;
  }
  return out;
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
  // Export and attribute macros would be read as names or types; the grammar sees them
  // as spaces.
  std::string unmacroed;
  if (grammar == tree_sitter_cpp()) unmacroed = cpp_attribute_macros::blank_attribute_macros(source);
  const std::string_view text = grammar == tree_sitter_cpp() ? std::string_view(unmacroed) : source;
  TSTree* raw = parse_once(grammar, text);
  if (!raw) return std::nullopt;
  // Conditional compilation that splits a statement or a definition between its branches
  // (an opening brace in each, a constructor's initialiser in one) breaks the C and C++
  // grammar for the rest of the file. Then the file is read as its first branches only,
  // the directives and other branches blanked, which keeps every byte offset and line,
  // when that leaves less of it broken.
  if (grammar == tree_sitter_cpp() && ts_node_has_error(ts_tree_root_node(raw)) &&
      source.find('#') != std::string_view::npos) {
    const std::string masked = first_branch_only(text);
    if (masked != text) {
      if (TSTree* other = parse_once(grammar, masked)) {
        if (error_extent(ts_tree_root_node(other)) < error_extent(ts_tree_root_node(raw))) {
          std::swap(raw, other);
        }
        ts_tree_delete(other);
      }
    }
  }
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
