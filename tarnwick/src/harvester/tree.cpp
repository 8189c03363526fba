#include "tarnwick/src/harvester/tree.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/src/unicode.hpp"
#include "tarnwick/src/harvester/tree/lang.hpp"
#include "tarnwick/src/harvester/tree/text_util.hpp"

namespace tarnwick::harvester::tree {

namespace {

using text_util::contains;
using text_util::starts_with;

enum class Group { None, Cpp, Go, Rust, Python, TypeScript, Swift };

Group group_of(std::string_view ext) {
  for (std::string_view e : {"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"}) {
    if (ext == e) return Group::Cpp;
  }
  if (ext == "go") return Group::Go;
  if (ext == "rs") return Group::Rust;
  if (ext == "py") return Group::Python;
  for (std::string_view e : {"ts", "js", "tsx", "jsx", "mjs"}) {
    if (ext == e) return Group::TypeScript;
  }
  if (ext == "swift") return Group::Swift;
  return Group::None;
}

bool is_char_boundary(std::string_view s, std::size_t i) {
  if (i == 0 || i == s.size()) return true;
  return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

std::optional<std::string_view> field_text(TSNode node, std::string_view source, std::string_view field) {
  TSNode child = ts_node_child_by_field_name(node, field.data(), static_cast<uint32_t>(field.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return node_text(child, source);
}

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

bool rust_exported(std::string_view text) { return starts_with(base::unicode::trim_start_view(text), "pub "); }

bool typescript_text_exported(std::string_view text) {
  return starts_with(base::unicode::trim_start_view(text), "export ");
}

// One walk's fixed context.
struct Walker {
  std::string_view source;
  HarvestAccumulator& acc;
  Group group;
  // Byte offsets of every "static " in the source (C/C++ only), so that a
  // node's test is a binary search rather than a scan of its text.
  std::vector<std::size_t> statics;

  bool cpp_exported(TSNode node, std::string_view text) const {
    if (text.empty()) return true;
    const std::size_t start = ts_node_start_byte(node);
    const std::size_t end = start + text.size();
    auto it = std::lower_bound(statics.begin(), statics.end(), start);
    return it == statics.end() || *it + 7 > end;
  }

  // `parent_kind` is null when the node's parent is not known from the walk.
  bool exported(TSNode node, std::string_view text, const char* parent_kind, bool parent_known) const {
    switch (group) {
      case Group::Cpp: return cpp_exported(node, text);
      case Group::Go: return go_exported(node, source);
      case Group::Rust: return rust_exported(text);
      case Group::Python: return python_exported(node, source);
      case Group::TypeScript: {
        if (typescript_text_exported(text)) return true;
        if (!parent_known) {
          TSNode parent = ts_node_parent(node);
          parent_kind = ts_node_is_null(parent) ? nullptr : ts_node_type(parent);
        }
        return parent_kind && std::strcmp(parent_kind, "export_statement") == 0;
      }
      case Group::Swift:
      case Group::None: return false;
    }
    return false;
  }

  bool visit(TSNode node, bool inherited, const char* parent_kind, bool parent_known) {
    const std::string_view kind = ts_node_type(node);
    const std::string_view text = node_text(node, source);
    const bool flag = inherited || exported(node, text, parent_kind, parent_known);
    switch (group) {
      case Group::Cpp: lang::collect_cpp(node, kind, text, source, acc, flag); break;
      case Group::Go: lang::collect_go(node, kind, source, acc, flag); break;
      case Group::Rust: lang::collect_rust(node, kind, text, source, acc, flag); break;
      case Group::Python: lang::collect_python(node, kind, text, source, acc, flag); break;
      case Group::TypeScript: lang::collect_typescript(node, kind, text, source, acc, flag); break;
      case Group::Swift: lang::collect_swift(kind, text, acc); break;
      case Group::None: break;
    }
    if (contains(kind, "comment")) acc.comments.emplace_back(base::unicode::trim_view(text));
    if (contains(kind, "string")) {
      if (auto value = normalize_string(text)) acc.strings.insert(std::move(*value));
    }
    return flag;
  }
};

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) {
  const std::size_t start = ts_node_start_byte(node);
  const std::size_t end = ts_node_end_byte(node);
  if (start > end || end > source.size()) return {};
  if (!is_char_boundary(source, start) || !is_char_boundary(source, end)) return {};
  return source.substr(start, end - start);
}

bool node_is_exported(TSNode node, std::string_view text, std::string_view source, std::string_view ext) {
  switch (group_of(ext)) {
    case Group::Cpp: return !contains(text, "static ");
    case Group::Go: return go_exported(node, source);
    case Group::Rust: return rust_exported(text);
    case Group::Python: return python_exported(node, source);
    case Group::TypeScript: {
      if (typescript_text_exported(text)) return true;
      TSNode parent = ts_node_parent(node);
      return !ts_node_is_null(parent) && std::strcmp(ts_node_type(parent), "export_statement") == 0;
    }
    case Group::Swift:
    case Group::None: return false;
  }
  return false;
}

void walk(TSNode node, std::string_view source, HarvestAccumulator& acc, std::string_view ext, bool exported) {
  Walker w{source, acc, group_of(ext), {}};
  if (w.group == Group::Cpp) {
    for (std::size_t at = source.find("static "); at != std::string_view::npos; at = source.find("static ", at + 1)) {
      w.statics.push_back(at);
    }
  }

  // Pre-order with a cursor and an explicit stack, so deeply nested sources
  // cannot exhaust the call stack.
  struct Frame {
    bool exported;
    const char* kind;
  };
  const bool root_flag = w.visit(node, exported, nullptr, false);
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  std::vector<Frame> stack{{root_flag, ts_node_type(node)}};
  bool more = ts_tree_cursor_goto_first_child(&cursor);
  while (more) {
    const TSNode current = ts_tree_cursor_current_node(&cursor);
    const bool flag = w.visit(current, stack.back().exported, stack.back().kind, true);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      stack.push_back({flag, ts_node_type(current)});
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (stack.size() == 1 || !ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
      stack.pop_back();
    }
  }
  ts_tree_cursor_delete(&cursor);
}

std::optional<std::string> child_text(TSNode node, std::string_view source, std::string_view field) {
  auto text = field_text(node, source, field);
  if (!text) return std::nullopt;
  return base::unicode::trim(*text);
}

std::optional<std::string> quoted_child_value(TSNode node, std::string_view source) {
  const uint32_t n = ts_node_child_count(node);
  for (uint32_t i = 0; i < n; ++i) {
    TSNode child = ts_node_child(node, i);
    if (!contains(ts_node_type(child), "string")) continue;
    if (auto value = normalize_string(node_text(child, source))) return value;
  }
  return std::nullopt;
}

std::optional<std::string> extract_import_path(std::string_view text) {
  std::size_t open = text.find('"');
  if (open == std::string_view::npos) open = text.find('\'');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find(text[open], open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

}  // namespace tarnwick::harvester::tree
