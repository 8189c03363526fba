/*
 * Answers the questions the call walk asks of a syntax node: is it a scope, a function, a call, a
 * value use, a type reference or an opaque site, and what is its name. group_of picks the language
 * group from the file extension, and the group then selects the node kinds to look for. Tests and
 * name getters work in pairs, and a getter expects a node its test accepted: callee_parts after
 * is_call_node, value_use_parts after either value-use test, type_reference_name after
 * is_type_reference_node. Nothing is stored between calls; parents come from the ancestors passed
 * in.
 */
#include "tarnwick/src/calls/languages.hpp"

#include <algorithm>
#include <array>

#include "base/src/unicode.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::calls::languages {

namespace {

using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;
using syntax_node::same;
using tree_walk::Ancestors;

std::optional<std::string> field_string(TSNode node, std::string_view text, std::string_view name) {
  auto t = syntax_node::field_text(node, text, name);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::optional<std::string> first_identifier(TSNode node, std::string_view text) {
  return syntax_node::first_identifier_of(node, text,
                                          {"identifier", "type_identifier", "field_identifier", "property_identifier"});
}

bool is_field_of(TSNode parent, std::string_view name, TSNode node) {
  const TSNode child = field(parent, name);
  return !ts_node_is_null(child) && same(child, node);
}

std::string_view after_last(std::string_view s, std::string_view sep) {
  const std::size_t at = s.rfind(sep);
  return at == std::string_view::npos ? s : s.substr(at + sep.size());
}

std::string strip_chars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return std::string(s);
}

std::string without_white_space(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (!base::unicode::is_white_space(base::unicode::decode_utf8(s, pos))) out += s.substr(at, pos - at);
  }
  return out;
}

// Macros whose arguments the walk searches for names instead of reporting the macro as opaque.
// Entries must be lower case and without a path, the form rust_macro_name produces. The array size
// must change with the list: too small a size does not compile, and too large a one leaves empty
// entries.
constexpr std::array<std::string_view, 42> kInert = {
    "env",     "cfg",          "dbg",           "vec",         "log",          "todo",         "file",
    "line",    "info",         "warn",          "bail",        "print",        "write",        "panic",
    "debug",   "error",        "trace",         "format",      "eprint",       "assert",       "concat",
    "column",  "ensure",       "anyhow",        "println",     "writeln",      "matches",      "eprintln",
    "assert_eq", "assert_ne",  "stringify",     "option_env",  "format_args",  "unreachable",  "include_str",
    "module_path", "debug_assert", "unimplemented", "include_bytes", "assert_matches", "debug_assert_eq",
    "debug_assert_ne"};

// A subset of kInert, and it must stay one: the walk looks into the token trees of inert macros
// only, so a name listed just here would have no effect.
constexpr std::array<std::string_view, 27> kFormatArgs = {
    "log",     "todo",     "info",      "warn",      "bail",        "print",        "write",
    "panic",   "debug",    "error",     "trace",     "format",      "eprint",       "assert",
    "ensure",  "anyhow",   "println",   "writeln",   "eprintln",    "assert_eq",    "assert_ne",
    "format_args", "unreachable", "debug_assert", "unimplemented", "debug_assert_eq", "debug_assert_ne"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, const std::optional<std::string>& name) {
  return name && std::find(names.begin(), names.end(), *name) != names.end();
}

}  // namespace

std::optional<Group> group_of(std::string_view ext) {
  using L = semantic_language::SemanticLanguage;
  const auto file = semantic_language::classify(ext);
  if (!file) return std::nullopt;
  switch (file->language) {
    case L::Cpp: return Group::Cpp;
    case L::Rust: return Group::Rust;
    case L::Go: return Group::Go;
    case L::Python: return Group::Python;
    case L::JavaScript:
    case L::TypeScript: return Group::Script;
    case L::Swift: return Group::Swift;
  }
  return std::nullopt;
}

std::optional<std::string> scope_name(TSNode node, std::string_view text, Group group) {
  switch (group) {
    case Group::Cpp:
      if (!is_any(node, {"class_specifier", "struct_specifier", "namespace_definition"})) return std::nullopt;
      if (auto name = field_string(node, text, "name")) return name;
      return first_identifier(node, text);
    case Group::Rust:
      // The implementing type names the scope, not the trait: "impl Show for Point" gives Point.
      // The field's text is taken whole, so generic arguments stay in it.
      if (is(node, "impl_item")) return field_string(node, text, "type");
      if (is(node, "struct_item")) return field_string(node, text, "name");
      return std::nullopt;
    case Group::Go: return is(node, "type_spec") ? field_string(node, text, "name") : std::nullopt;
    case Group::Python: return is(node, "class_definition") ? field_string(node, text, "name") : std::nullopt;
    case Group::Script:
      return is_any(node, {"class", "class_declaration", "abstract_class_declaration"}) ? field_string(node, text, "name")
                                                                                       : std::nullopt;
    case Group::Swift:
      return is_any(node, {"enum_declaration", "class_declaration", "protocol_declaration"})
                 ? field_string(node, text, "name")
                 : std::nullopt;
  }
  return std::nullopt;
}

bool is_function_node(TSNode node, Group group) {
  switch (group) {
    case Group::Cpp: return is(node, "function_definition");
    case Group::Rust: return is(node, "function_item");
    case Group::Go: return is_any(node, {"method_declaration", "function_declaration"});
    case Group::Python: return is(node, "function_definition");
    // A function bound to a variable gets its name from the declarator. The value is not looked
    // at, so in "const x = f()" the call is charged to x.
    case Group::Script: return is_any(node, {"method_definition", "variable_declarator", "function_declaration"});
    case Group::Swift: return is_any(node, {"init_declaration", "deinit_declaration", "function_declaration"});
  }
  return false;
}

std::optional<std::string> function_name(TSNode node, std::string_view text, Group group) {
  switch (group) {
    case Group::Cpp: {
      // A C++ function_definition keeps its name inside the declarator, which may itself be
      // wrapped in pointer or reference declarators.
      const TSNode declarator = field(node, "declarator");
      if (!ts_node_is_null(declarator)) {
        if (auto name = first_identifier(declarator, text)) return name;
      }
      return field_string(node, text, "name");
    }
    case Group::Script:
      if (is(node, "method_definition")) {
        if (auto name = field_string(node, text, "name")) return name;
        return field_string(node, text, "property");
      }
      return field_string(node, text, "name");
    case Group::Swift:
      if (is(node, "init_declaration")) return "init";
      if (is(node, "deinit_declaration")) return "deinit";
      return field_string(node, text, "name");
    default: return field_string(node, text, "name");
  }
}

bool is_call_node(TSNode node, Group group) {
  switch (group) {
    case Group::Python: return is(node, "call");
    case Group::Script: return is_any(node, {"call_expression", "new_expression"});
    default: return is(node, "call_expression");
  }
}

// Cuts a callee segment down to its bare name. Wrapping brackets and sigils go first, then generic
// arguments from the first "<" on: "(*cb)" gives cb and "make<int>" gives make. A segment that
// starts with "<" comes out empty, which callee_parts has to handle.
std::string clean_segment(std::string_view text) {
  std::string s = strip_chars(base::unicode::trim_view(text), "&()*[]");
  if (const std::size_t lt = s.find('<'); lt != std::string::npos) s.resize(lt);
  while (!s.empty() && s.back() == '>') s.pop_back();
  s = strip_chars(s, ":");
  return strip_chars(s, ".");
}

// Splits at the right-most of the three separators: in "a::b.c" the dot at 4 beats the "::" at 1,
// giving the receiver a::b and the name c. Only the name is cleaned; resolve_callee compares the
// receiver with scope names as exact text.
std::optional<CalleeParts> split_callee_text(std::string_view text) {
  std::size_t best = std::string_view::npos;
  std::string_view sep;
  for (std::string_view candidate : {"::", "->", "."}) {
    const std::size_t at = text.rfind(candidate);
    if (at != std::string_view::npos && (best == std::string_view::npos || at > best)) {
      best = at;
      sep = candidate;
    }
  }
  if (best == std::string_view::npos) return CalleeParts{clean_segment(text), std::nullopt, false};
  std::string_view receiver = text.substr(0, best);
  while (receiver.ends_with(sep)) receiver.remove_suffix(sep.size());
  return CalleeParts{clean_segment(text.substr(best + sep.size())), std::string(receiver), true};
}

std::optional<CalleeParts> callee_parts(TSNode node, std::string_view text, Group group) {
  TSNode callee{};
  if (group == Group::Python) {
    callee = field(node, "function");
  } else {
    // The field depends on the node kind: a new expression keeps the class under "constructor", a
    // call keeps the callee under "function". If none of the fields exists, the first named child
    // is taken as the callee.
    for (std::string_view name : {"constructor", "function", "callee"}) {
      callee = field(node, name);
      if (!ts_node_is_null(callee)) break;
    }
    if (ts_node_is_null(callee) && ts_node_named_child_count(node) > 0) callee = ts_node_named_child(node, 0);
  }
  if (ts_node_is_null(callee)) return std::nullopt;
  // Dropping white space joins chains written over several lines, so that a and .b on two lines
  // read "a.b". The text is copied into a string because the trimmed view points into a temporary
  // that ends with this statement.
  const std::string callee_text(base::unicode::trim_view(without_white_space(syntax_node::text(callee, text))));
  if (!callee_text.empty()) {
    auto parts = split_callee_text(callee_text);
    // The cleaned name can be empty: for "parse::<u8>" the last segment is "<u8>", which is cut to
    // nothing. The first identifier in the callee, parse, is then used without a receiver.
    if (parts && !parts->name.empty()) return parts;
  }
  if (auto name = first_identifier(callee, text)) return CalleeParts{std::move(*name), std::nullopt, false};
  return std::nullopt;
}

// A bare name passed as an argument, such as handler in run(handler). Rust adds the object of a
// field access and paths such as m::handler. C++ and Swift nodes are refused here and in
// is_data_value_use_node, so the walk records no value uses for them.
bool is_value_use_node(TSNode node, Ancestors ancestors, Group group) {
  const TSNode parent = syntax_node::parent(ancestors);
  if (ts_node_is_null(parent)) return false;
  switch (group) {
    case Group::Rust:
      if (is(node, "identifier")) {
        return is(parent, "arguments") || (is(parent, "field_expression") && is_field_of(parent, "value", node));
      }
      return is(node, "scoped_identifier") && is(parent, "arguments");
    case Group::Python:
    case Group::Go: return is(node, "identifier") && is(parent, "argument_list");
    case Group::Script: return is(node, "identifier") && is(parent, "arguments");
    default: return false;
  }
}

// Names read as data outside argument lists, for Rust, Python and script files only. The walk asks
// is_value_use_node first, so a node accepted there does not reach this test.
bool is_data_value_use_node(TSNode node, Ancestors ancestors, Group group) {
  const TSNode parent = syntax_node::parent(ancestors);
  if (ts_node_is_null(parent)) return false;
  if (group == Group::Rust) {
    if (!is(node, "identifier")) return false;
    // Under these parents the position of the identifier does not matter. The declarations and
    // assignments further down must check the side, because the other side is being defined or
    // written: in "let x = y;" y is a use and x is not.
    if (is_any(parent, {"block", "try_expression", "unary_expression", "array_expression", "tuple_expression",
                        "index_expression", "range_expression", "await_expression", "match_expression",
                        "binary_expression", "return_expression", "type_cast_expression", "reference_expression",
                        "parenthesized_expression"})) {
      return true;
    }
    if (is_any(parent, {"const_item", "static_item", "let_declaration", "field_initializer"})) {
      return is_field_of(parent, "value", node);
    }
    if (is_any(parent, {"assignment_expression", "compound_assignment_expr"})) return is_field_of(parent, "right", node);
    if (is_any(parent, {"scoped_identifier", "scoped_type_identifier"})) return is_field_of(parent, "path", node);
    return false;
  }
  if (group == Group::Python) {
    if (!is(node, "identifier")) return false;
    // Only the last operand counts: limit in "n < limit".
    if (is(parent, "comparison_operator")) {
      const auto last = last_named_child(parent);
      if (last && same(*last, node)) return true;
    }
    if (is_any(parent, {"assignment", "augmented_assignment"}) && is_field_of(parent, "right", node)) return true;
    if (is(parent, "for_statement") && is_field_of(parent, "right", node)) return true;
    if (is(parent, "attribute")) {
      if (is_field_of(parent, "object", node)) return true;
      // In obj.run() the attribute is the callee, which the call node records already, so run
      // counts only where it is not called directly.
      if (is_field_of(parent, "attribute", node)) {
        const TSNode grand = ancestors.count >= 2 ? ancestors.at(2) : TSNode{};
        if (!is(grand, "call")) return true;
      }
    }
    // Looks through the wrappers of an imported name: for f in "from m import f as g" it passes
    // dotted_name and aliased_import, then finds import_from_statement and accepts. The first
    // ancestor of another kind decides, so a name in ordinary code is refused at its parent.
    for (std::size_t up = 1; up <= ancestors.count; ++up) {
      const TSNode a = ancestors.at(up);
      if (is_any(a, {"dotted_name", "aliased_import"})) continue;
      return is(a, "import_from_statement");
    }
    return false;
  }
  if (group == Group::Script) {
    if (!is_any(node, {"identifier", "property_identifier", "private_property_identifier"})) return false;
    if (is_any(parent, {"array", "return_statement", "binary_expression", "ternary_expression", "template_substitution"})) {
      return true;
    }
    if (is_any(parent, {"pair", "variable_declarator"})) return is_field_of(parent, "value", node);
    if (is(parent, "subscript_expression")) return is_field_of(parent, "object", node) || is_field_of(parent, "index", node);
    if (is(parent, "member_expression")) {
      // For a.b() the object a counts here and b does not, as the call node records it; for a
      // plain a.b both count.
      if (is_field_of(parent, "object", node)) return true;
      if (is_field_of(parent, "property", node)) {
        const TSNode grand = ancestors.count >= 2 ? ancestors.at(2) : TSNode{};
        return !is(grand, "call_expression");
      }
      return false;
    }
    if (is(parent, "computed_property_name") && ancestors.count >= 2) {
      const TSNode grand = ancestors.at(2);
      return is(grand, "subscript_expression") && is_field_of(grand, "index", parent);
    }
    return false;
  }
  return false;
}

std::optional<CalleeParts> value_use_parts(TSNode node, std::string_view text) {
  if (is_any(node, {"identifier", "property_identifier", "private_property_identifier"})) {
    const std::string_view t = syntax_node::text(node, text);
    if (t.empty()) return std::nullopt;
    return CalleeParts{std::string(t), std::nullopt, false};
  }
  // For a::b::c the name is c and the receiver a::b. has_receiver is set even if the path is
  // missing, and resolve_callee then finds no target.
  if (is(node, "scoped_identifier")) {
    auto name = syntax_node::field_text(node, text, "name");
    if (!name || name->empty()) return std::nullopt;
    std::optional<std::string> receiver;
    if (auto path = syntax_node::field_text(node, text, "path"); path && !path->empty()) receiver = std::string(*path);
    return CalleeParts{std::string(*name), std::move(receiver), true};
  }
  return std::nullopt;
}

bool is_type_reference_node(TSNode node, Ancestors ancestors, Group group) {
  const TSNode parent = syntax_node::parent(ancestors);
  switch (group) {
    case Group::Rust:
      // The expression as a whole is the reference. The type name inside has it as parent, which
      // is not in the list below, so "Point { x: 1 }" gives one site and not two.
      if (is(node, "struct_expression")) return true;
      if (!is(node, "type_identifier") || ts_node_is_null(parent)) return false;
      if (is(parent, "impl_item") && is_field_of(parent, "trait", node)) return true;
      return is_any(parent, {"parameter", "tuple_type", "array_type", "reference_type", "type_arguments",
                             "field_declaration"});
    case Group::Go:
      if (is(node, "composite_literal")) return true;
      return is_any(node, {"type_identifier", "qualified_type"}) && is(parent, "field_declaration");
    case Group::Python: return is(node, "typed_parameter") || (is(node, "assignment") && !ts_node_is_null(field(node, "type")));
    case Group::Script:
      return is(node, "type_identifier") &&
             is_any(parent, {"union_type", "array_type", "generic_type", "type_annotation", "intersection_type"});
    case Group::Cpp:
      return is(node, "type_identifier") && is_any(parent, {"field_declaration", "function_definition", "parameter_declaration"});
    case Group::Swift: return is(node, "type_identifier") && is(parent, "user_type");
  }
  return false;
}

// Reduces a path to its last segment, since the walk compares the result with the plain names of
// the file's types: geo::Point in Rust and geo.Point in Go or Python give Point. A Go literal
// whose type has no single name, such as []T, gives nothing, and the walk records no site.
std::optional<std::string> type_reference_name(TSNode node, std::string_view text, Group group) {
  switch (group) {
    case Group::Rust: {
      if (is(node, "type_identifier")) return std::string(syntax_node::text(node, text));
      auto name = syntax_node::field_text(node, text, "name");
      if (!name) return std::nullopt;
      return base::unicode::trim(after_last(*name, "::"));
    }
    case Group::Go: {
      TSNode type = node;
      if (is(node, "composite_literal")) type = field(node, "type");
      if (is(type, "type_identifier")) return std::string(syntax_node::text(type, text));
      if (is(type, "qualified_type")) return std::string(after_last(syntax_node::text(type, text), "."));
      return std::nullopt;
    }
    case Group::Python: {
      auto type = syntax_node::field_text(node, text, "type");
      if (!type) return std::nullopt;
      return base::unicode::trim(after_last(*type, "."));
    }
    default:
      if (is(node, "type_identifier")) return std::string(syntax_node::text(node, text));
      return std::nullopt;
  }
}

std::optional<std::string> rust_macro_name(TSNode node, std::string_view text) {
  auto name = syntax_node::field_text(node, text, "macro");
  if (!name) return std::nullopt;
  return base::unicode::to_lower(after_last(*name, "::"));
}

bool is_inert_rust_macro(TSNode node, std::string_view text) { return listed(kInert, rust_macro_name(node, text)); }

bool rust_macro_takes_format_args(TSNode node, std::string_view text) {
  return listed(kFormatArgs, rust_macro_name(node, text));
}

bool is_opaque_call_site(TSNode node, std::string_view text, Group group) {
  switch (group) {
    case Group::Cpp: return is(node, "preproc_function_def");
    case Group::Rust: return is(node, "macro_invocation") && !is_inert_rust_macro(node, text);
    case Group::Swift: return is(node, "macro_invocation");
    case Group::Python: return is(node, "decorator");
    case Group::Script:
      // A tagged template has a template string in place of an argument list. is_call_node accepts
      // the same node, so it can be recorded both as a call and as an opaque site.
      if (is(node, "call_expression")) return is(field(node, "arguments"), "template_string");
      return is_any(node, {"jsx_self_closing_element", "jsx_element"});
    case Group::Go: return false;
  }
  return false;
}

// Labels a node that is_opaque_call_site has accepted; the final script case takes jsx_element for
// granted. Equal labels merge into one entry of the file's opaque surface.
std::string opaque_site_kind(TSNode node, Group group) {
  switch (group) {
    case Group::Cpp: return "preproc_function_def";
    case Group::Rust:
    case Group::Swift: return "macro_invocation";
    case Group::Python: return "decorator";
    case Group::Script:
      if (is(node, "call_expression") && is(field(node, "arguments"), "template_string")) return "tagged_template_expression";
      if (is(node, "jsx_self_closing_element")) return "jsx_self_closing_element";
      return "jsx_element";
    case Group::Go: return "unknown";
  }
  return "unknown";
}

// Operators are unnamed children and are passed over, so for "a < b < c" this gives c. A node
// without named children gives nothing.
std::optional<TSNode> last_named_child(TSNode node) {
  std::optional<TSNode> last;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (ts_node_is_named(child)) last = child;
    return true;
  });
  return last;
}

}  // namespace tarnwick::calls::languages
