/*
 * Fills a HarvestAccumulator from one syntax tree and supplies the node text readers that the
 * language collectors call back into. The walk settles the language once, indexes "static "
 * offsets for C++, then goes through the tree in pre-order. At each node the visitor works out the
 * exported flag, passes it to the language's collector, and records comments and strings whatever
 * the language. The flag is kept per depth so that children can inherit it.
 */
#include "tarnwick/src/harvester/tree.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/src/unicode.hpp"
#include "tarnwick/src/harvester/tree/lang.hpp"
#include "tarnwick/src/harvester/tree/text_util.hpp"
#include "tarnwick/src/syntax_node.hpp"
#include "tarnwick/src/tree_walk.hpp"

namespace tarnwick::harvester::tree {

namespace {

using text_util::contains;
using L = semantic_language::SemanticLanguage;

std::optional<L> language_of(std::optional<semantic_language::FileLanguage> file) {
  if (!file) return std::nullopt;
  return file->language;
}

// A child that exists can still give empty text, because node_text returns an empty view for a
// range it cannot use; callers that need a real name test for both.
std::optional<std::string_view> field_text(TSNode node, std::string_view source, std::string_view field) {
  TSNode child = ts_node_child_by_field_name(node, field.data(), static_cast<uint32_t>(field.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return node_text(child, source);
}

// Go exports by the case of the first letter, so the first code point is decoded rather than the
// first byte. Nodes without a "name" field never count.
bool go_exported(TSNode node, std::string_view source) {
  auto name = field_text(node, source, "name");
  if (!name || name->empty()) return false;
  std::size_t pos = 0;
  return base::unicode::is_uppercase(base::unicode::decode_utf8(*name, pos));
}

bool python_exported(TSNode node, std::string_view source) {
  auto name = field_text(node, source, "name");
  if (!name) return false;
  const std::string_view rest = base::unicode::trim_start_view(*name);
  return rest.empty() || rest.front() != '_';
}

// The space is part of the test: `pub fn f()` counts, `pub(crate) fn f()` does not.
bool rust_exported(std::string_view text) { return base::unicode::trim_start_view(text).starts_with("pub "); }

// What a walk already knows when it tests a node: the byte offsets of every "static "
// in the source (C/C++ only), so that the test is a binary search rather than a scan of
// the node's text, and the kind of the node's parent (null at the root).
struct Known {
  // Null means no index was built, and the C++ rule then searches the node's text instead.
  const std::vector<std::size_t>* statics = nullptr;
  // Tells a root, whose kind is null, from a parent that has not been looked up yet.
  bool parent_known = false;
  const char* parent_kind = nullptr;
};

// Not exported when a whole "static " lies inside the node. Only the first offset at or after the
// start needs checking, since later ones end later. For a node covering bytes 10 to 30, an offset
// of 23 ends at 30 and fits, so the result is false; 24 would end at 31 and is ignored.
bool cpp_exported(TSNode node, std::string_view text, const std::vector<std::size_t>* statics) {
  if (!statics) return !contains(text, "static ");
  if (text.empty()) return true;
  const std::size_t start = ts_node_start_byte(node);
  const std::size_t end = start + text.size();
  auto it = std::lower_bound(statics->begin(), statics->end(), start);
  return it == statics->end() || *it + 7 > end;
}

// The keyword may belong to the enclosing export_statement rather than to the node's own text, so
// the parent's kind is checked too, and fetched only if the caller did not supply it.
bool typescript_exported(TSNode node, std::string_view text, Known known) {
  if (base::unicode::trim_start_view(text).starts_with("export ")) return true;
  if (!known.parent_known) {
    TSNode parent = ts_node_parent(node);
    known.parent_kind = ts_node_is_null(parent) ? nullptr : ts_node_type(parent);
  }
  return known.parent_kind && std::strcmp(known.parent_kind, "export_statement") == 0;
}

bool exported_by_rule(std::optional<L> language, TSNode node, std::string_view text, std::string_view source,
                      Known known) {
  if (!language) return false;
  switch (*language) {
    case L::Cpp: return cpp_exported(node, text, known.statics);
    case L::Go: return go_exported(node, source);
    case L::Rust: return rust_exported(text);
    case L::Python: return python_exported(node, source);
    case L::JavaScript:
    case L::TypeScript: return typescript_exported(node, text, known);
    case L::Swift: return false;
  }
  return false;
}

// One walk's fixed context.
struct Walker {
  std::string_view source;
  HarvestAccumulator& acc;
  std::optional<L> language;  // none: comments and strings only
  // Must be filled before the first C++ visit: visit always passes its address, so an empty vector
  // reads as "no static anywhere", not as "no index".
  std::vector<std::size_t> statics;  // see Known

  // Returns the flag for the children to inherit. An inherited true skips the language rule
  // altogether, and for Swift, whose rule is always false, inheritance is the only source.
  bool visit(TSNode node, bool inherited, const char* parent_kind, bool parent_known) {
    const std::string_view kind = ts_node_type(node);
    const std::string_view text = node_text(node, source);
    const bool flag =
        inherited || exported_by_rule(language, node, text, source, Known{&statics, parent_known, parent_kind});
    if (language) {
      switch (*language) {
        case L::Cpp: lang::collect_cpp(node, kind, text, source, acc, flag); break;
        case L::Go: lang::collect_go(node, kind, source, acc, flag); break;
        case L::Rust: lang::collect_rust(node, kind, text, source, acc, flag); break;
        case L::Python: lang::collect_python(node, kind, text, source, acc, flag); break;
        case L::JavaScript:
        case L::TypeScript: lang::collect_typescript(node, kind, text, source, acc, flag); break;
        case L::Swift: lang::collect_swift(kind, text, acc); break;
      }
    }
    if (contains(kind, "comment")) acc.comments.emplace_back(base::unicode::trim_view(text));
    if (contains(kind, "string")) {
      if (auto value = normalize_string(text)) acc.strings.insert(std::move(*value));
    }
    return flag;
  }
};

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) { return syntax_node::text(node, source); }

// Passes an empty Known, so C++ scans the text and TypeScript looks up the parent. Flags inherited
// from ancestors play no part here.
bool node_is_exported(TSNode node, std::string_view text, std::string_view source,
                      std::optional<semantic_language::FileLanguage> file) {
  return exported_by_rule(language_of(file), node, text, source, Known{});
}

void walk(TSNode node, std::string_view source, HarvestAccumulator& acc,
          std::optional<semantic_language::FileLanguage> file, bool exported) {
  Walker w{source, acc, language_of(file), {}};
  if (w.language == L::Cpp) {
    // Offsets are found in ascending order, which the binary search in cpp_exported relies on.
    for (std::size_t at = source.find("static "); at != std::string_view::npos; at = source.find("static ", at + 1)) {
      w.statics.push_back(at);
    }
  }

  // Each level keeps its node's flag and kind for the children below it:
  // stack[d] belongs to the node last visited at depth d.
  struct Frame {
    bool exported;
    const char* kind;
  };
  std::vector<Frame> stack;
  tree_walk::preorder(node, [&](TSNode current, std::size_t depth) {
    // Drops the frames of finished subtrees, leaving the parent on top. Going from depth 3 to a
    // node at depth 1 cuts the stack to one frame, the root's. At depth 0 it is empty, so back()
    // must not be called.
    stack.resize(depth);
    const bool flag = depth == 0 ? w.visit(current, exported, nullptr, false)
                                 : w.visit(current, stack.back().exported, stack.back().kind, true);
    stack.push_back({flag, ts_node_type(current)});
    return tree_walk::Step::Descend;
  });
}

std::optional<std::string> child_text(TSNode node, std::string_view source, std::string_view field) {
  auto text = field_text(node, source, field);
  if (!text) return std::nullopt;
  return base::unicode::trim(*text);
}

// A string child that normalises to nothing does not end the search; the next one is tried.
std::optional<std::string> quoted_child_value(TSNode node, std::string_view source) {
  const uint32_t n = ts_node_child_count(node);
  for (uint32_t i = 0; i < n; ++i) {
    TSNode child = ts_node_child(node, i);
    if (!contains(ts_node_type(child), "string")) continue;
    if (auto value = normalize_string(node_text(child, source))) return value;
  }
  return std::nullopt;
}

// A double quote wins even if a single quote comes earlier. In `import a from './b'` the quotes
// are at 14 and 18, giving the three characters `./b`. Empty quotes give an empty string, not
// none.
std::optional<std::string> extract_import_path(std::string_view text) {
  std::size_t open = text.find('"');
  if (open == std::string_view::npos) open = text.find('\'');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find(text[open], open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

}  // namespace tarnwick::harvester::tree
