/*
 * Converts file kinds to and from their JSON names, and finds the line ranges of Rust items marked
 * as test code. Reading a kind reports either a wrong JSON type or an unknown name, and both
 * messages list the accepted words. The search for test items makes one preorder walk and
 * remembers, for each depth, the comments and attributes directly above the next item.
 */
#include "tarnwick/src/file_context.hpp"

#include <tree_sitter/api.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tarnwick/src/tree_walk.hpp"

namespace tarnwick::file_context {

namespace {

using Words = base::enum_words::EnumWords<FileContextKind>;

std::string expected_names() {
  std::string out;
  for (std::string_view word : Words::words) {
    if (!out.empty()) out += ", ";
    out += "`";
    out += word;
    out += "`";
  }
  return out;
}

// Words the found value for the error message: 3 becomes "integer `3`" and true becomes "boolean
// `true`", while arrays and objects are named without their content.
std::string json_type_description(const base::json::Json& value) {
  switch (value.type()) {
    case base::json::Json::value_t::null:
      return "null";
    case base::json::Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case base::json::Json::value_t::number_integer:
    case base::json::Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case base::json::Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case base::json::Json::value_t::array:
      return "sequence";
    case base::json::Json::value_t::object:
      return "map";
    default:
      return value.type_name();
  }
}

std::string_view node_text(TSNode node, std::string_view source) {
  const uint32_t start = ts_node_start_byte(node);
  const uint32_t end = ts_node_end_byte(node);
  // substr throws when the start lies past the end of the text, so a node that does not fit the
  // source gives an empty view instead.
  if (start > end || end > source.size()) return {};
  return source.substr(start, end - start);
}

bool is_comment(std::string_view kind) { return kind == "line_comment" || kind == "block_comment"; }

bool is_rust_item(std::string_view kind) {
  for (std::string_view k : {"function_item", "mod_item", "struct_item", "enum_item", "impl_item", "trait_item",
                             "type_item", "union_item", "const_item", "static_item"}) {
    if (kind == k) return true;
  }
  return false;
}

// Whether one attribute item (#[...]) marks its item as test code.
bool attribute_item_marks_test(TSNode item, std::string_view source) {
  const uint32_t count = ts_node_child_count(item);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode attribute = ts_node_child(item, i);
    if (std::string_view(ts_node_type(attribute)) != "attribute") continue;
    const uint32_t parts = ts_node_child_count(attribute);
    for (uint32_t j = 0; j < parts; ++j) {
      TSNode part = ts_node_child(attribute, j);
      if (std::string_view(ts_node_type(part)) != "identifier") continue;
      const std::string_view name = node_text(part, source);
      if (name == "test") return true;
      // The test may sit deep inside the arguments, as in #[cfg(all(test, unix))], hence the
      // search of the whole attribute.
      if (name == "cfg" && rust_subtree_has_test_ident(attribute, source)) return true;
      break;  // only the first identifier names the attribute
    }
  }
  return false;
}

}  // namespace

std::string_view stored_name(FileContextKind kind) { return base::enum_words::word(kind); }

std::string_view debug_name(FileContextKind kind) { return base::enum_words::label(kind); }

std::optional<FileContextKind> from_stored_name(std::string_view name) {
  return base::enum_words::from_word<FileContextKind>(name);
}

base::json::Json to_json(FileContextKind kind) { return std::string(stored_name(kind)); }

base::Result<FileContextKind> from_json(const base::json::Json& value) {
  if (!value.is_string()) {
    return base::error("invalid type: " + json_type_description(value) + ", expected a file kind, one of " +
                       expected_names());
  }
  // The reference is valid only because the string check above has passed; get_ref throws on any
  // other type.
  const auto& text = value.get_ref<const std::string&>();
  if (auto kind = from_stored_name(text)) return *kind;
  return base::error("unknown variant `" + text + "`, expected one of " + expected_names());
}

bool rust_subtree_has_test_ident(const TSNode& node, std::string_view source) {
  // Attribute arguments nest without bound, so the walk must not recurse.
  bool found = false;
  tree_walk::preorder(node, [&](TSNode current) {
    // Assigned anew at every node, which works because the walk stops at the first match and
    // nothing can reset it.
    found = std::string_view(ts_node_type(current)) == "identifier" && node_text(current, source) == "test";
    return found ? tree_walk::Step::Stop : tree_walk::Step::Descend;
  });
  return found;
}

void collect_rust_test_spans(const TSNode& node, std::string_view source, std::vector<RustTestSpan>& spans) {
  // Each level keeps the run of comments and attribute items seen since its last
  // other node: that run is what sits directly above the next item. levels[d - 1]
  // is the run among the nodes at depth d; a level starts empty when first entered.
  struct Run {
    std::optional<TSNode> start;
    bool marks_test = false;
  };
  std::vector<Run> levels;
  tree_walk::preorder(node, [&](TSNode child, std::size_t depth) {
    if (depth == 0) return tree_walk::Step::Descend;
    // Going deeper adds an empty run, and coming back up drops the runs of the subtree just left,
    // so an attribute inside one block cannot mark an item in the next. The reference below is
    // taken after the resize, which may move the elements.
    levels.resize(depth);
    const std::string_view kind = ts_node_type(child);
    Run& run = levels.back();
    if (is_comment(kind) || kind == "attribute_item") {
      // Neither holds items, so there is nothing to find below them.
      if (!run.start) run.start = child;
      if (kind == "attribute_item" && !run.marks_test) run.marks_test = attribute_item_marks_test(child, source);
      return tree_walk::Step::Skip;
    }
    const bool item_under_test = run.marks_test && is_rust_item(kind);
    if (item_under_test) {
      // Rows count from 0 and the spans from 1, both ends included. With a comment in row 9,
      // #[test] in row 10 and the function in rows 11 to 14, the span is 10 to 15.
      spans.emplace_back(std::uint64_t{ts_node_start_point(*run.start).row} + 1,
                         std::uint64_t{ts_node_end_point(child).row} + 1);
    }
    // Any other node ends the run, so an attribute marks only the item that follows it.
    run = Run{};
    // A marked item already covers all that is inside it, so the tests within a marked module get
    // no spans of their own.
    return item_under_test ? tree_walk::Step::Skip : tree_walk::Step::Descend;
  });
}

}  // namespace tarnwick::file_context
