#pragma once
// Small readers over tree-sitter nodes that every extractor shares: kinds, fields,
// node text, lines, children through a cursor, and searches below a node that do not
// recurse. Only .cpp files that already use the tree-sitter API include this.

#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/src/ancestors.hpp"
#include "tarnwick/src/tree_walk.hpp"

namespace tarnwick::syntax_node {

using tree_walk::Ancestors;

inline std::string_view kind(TSNode node) { return ts_node_type(node); }
inline bool is(TSNode node, std::string_view k) { return !ts_node_is_null(node) && kind(node) == k; }
inline bool is_any(TSNode node, std::initializer_list<std::string_view> kinds) {
  if (ts_node_is_null(node)) return false;
  const std::string_view k = kind(node);
  for (std::string_view c : kinds) {
    if (k == c) return true;
  }
  return false;
}

inline bool same(TSNode a, TSNode b) { return a.id == b.id && a.tree == b.tree; }

// The grammar's id of field `name` (0 when it has none), remembered per thread:
// tree-sitter finds it by comparing against every field name.
TSFieldId field_id(const TSLanguage* grammar, std::string_view name);

// The child under `name`, or a null node.
inline TSNode field(TSNode node, std::string_view name) {
  return ts_node_child_by_field_id(node, field_id(ts_tree_language(node.tree), name));
}

inline bool is_char_boundary(std::string_view s, std::size_t i) {
  if (i == 0 || i == s.size()) return true;
  return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// The source bytes of the node; none when the range is reversed, ends beyond the
// source or does not fall on UTF-8 character boundaries.
inline std::optional<std::string_view> checked_text(TSNode node, std::string_view source) {
  const std::size_t start = ts_node_start_byte(node);
  const std::size_t end = ts_node_end_byte(node);
  if (start > end || end > source.size()) return std::nullopt;
  if (!is_char_boundary(source, start) || !is_char_boundary(source, end)) return std::nullopt;
  return source.substr(start, end - start);
}

// The node text, empty when it is not valid.
inline std::string_view text(TSNode node, std::string_view source) {
  return checked_text(node, source).value_or(std::string_view{});
}

// Absent without a child under `name`; else that child's text (empty when not valid).
inline std::optional<std::string_view> field_text(TSNode node, std::string_view source, std::string_view name) {
  const TSNode child = field(node, name);
  if (ts_node_is_null(child)) return std::nullopt;
  return text(child, source);
}

inline std::uint64_t start_line(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }
inline std::uint64_t end_line(TSNode node) { return std::uint64_t{ts_node_end_point(node).row} + 1; }

inline TSNode parent(Ancestors a) { return a.empty() ? TSNode{} : a.at(1); }

// Calls `f(child, field_name_or_null)` for every direct child in order until it returns false.
template <class F>
void for_each_child(TSNode node, F&& f) {
  if (ts_node_is_null(node)) return;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      if (!f(ts_tree_cursor_current_node(&cursor), ts_tree_cursor_current_field_name(&cursor))) break;
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
}

// The first direct child (named or not) of the kind, or a null node.
inline TSNode first_child_of_kind(TSNode node, std::string_view k) {
  TSNode found{};
  for_each_child(node, [&](TSNode child, const char*) {
    if (kind(child) != k) return true;
    found = child;
    return false;
  });
  return found;
}

inline TSNode first_named_child_of_kind(TSNode node, std::string_view k) {
  TSNode found{};
  for_each_child(node, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child) || kind(child) != k) return true;
    found = child;
    return false;
  });
  return found;
}

inline bool has_child_of_kind(TSNode node, std::string_view k) { return !ts_node_is_null(first_child_of_kind(node, k)); }

// Direct children (named and anonymous) whose kind is one of `kinds`.
inline std::uint64_t count_direct_children(TSNode node, std::initializer_list<std::string_view> kinds) {
  std::uint64_t n = 0;
  for_each_child(node, [&](TSNode child, const char*) {
    if (is_any(child, kinds)) ++n;
    return true;
  });
  return n;
}

// Nodes strictly below `node` whose kind is one of `kinds`.
inline std::uint64_t count_descendants(TSNode node, std::initializer_list<std::string_view> kinds) {
  if (kinds.size() == 0) return 0;
  std::uint64_t n = 0;
  tree_walk::preorder(node, [&](TSNode current, std::size_t depth) {
    if (depth > 0 && is_any(current, kinds)) ++n;
    return tree_walk::Step::Descend;
  });
  return n;
}

// The node itself or a node below it has the kind.
inline bool has_descendant_kind(TSNode node, std::string_view k) {
  bool found = false;
  tree_walk::preorder(node, [&](TSNode current) {
    if (kind(current) != k) return tree_walk::Step::Descend;
    found = true;
    return tree_walk::Step::Stop;
  });
  return found;
}

// The trimmed text of the first node in pre-order (the node itself first) whose kind
// is one of `kinds` and whose trimmed text is not empty.
std::optional<std::string> first_identifier_of(TSNode node, std::string_view source,
                                               std::initializer_list<std::string_view> kinds);

// The grammars of the library, so that tables keyed by kind name can be turned into
// tables indexed by symbol once.
std::vector<const TSLanguage*> all_grammars();

// A table from node kind names to values, looked up by the node's symbol (several
// symbols may share one name; each gets the value). Built once for every grammar.
template <class T>
class KindTable {
 public:
  KindTable(std::initializer_list<std::pair<std::string_view, T>> entries) {
    for (const TSLanguage* grammar : all_grammars()) {
      std::vector<std::optional<T>> values(ts_language_symbol_count(grammar));
      for (TSSymbol sym = 0; sym < values.size(); ++sym) {
        const char* name = ts_language_symbol_name(grammar, sym);
        if (!name) continue;
        for (const auto& [k, v] : entries) {
          if (k == name) {
            values[sym] = v;
            break;
          }
        }
      }
      grammars_.emplace_back(grammar, std::move(values));
    }
  }

  const std::optional<T>& find(TSNode node) const {
    static const std::optional<T> none;
    if (ts_node_is_null(node)) return none;
    const TSLanguage* grammar = ts_tree_language(node.tree);
    const TSSymbol sym = ts_node_symbol(node);
    for (const auto& [g, values] : grammars_) {
      if (g == grammar) return sym < values.size() ? values[sym] : none;
    }
    return none;
  }

 private:
  std::vector<std::pair<const TSLanguage*, std::vector<std::optional<T>>>> grammars_;
};

// A set of kind names, looked up by symbol.
using KindSet = KindTable<bool>;
inline bool in(const KindSet& set, TSNode node) { return set.find(node).has_value(); }

}  // namespace tarnwick::syntax_node
