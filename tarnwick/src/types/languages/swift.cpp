/*
 * Turns a Swift class or protocol declaration node into a TypeDef, and pieces one together from
 * the children of an ERROR node, where the parser built no declaration. Both paths report Internal
 * unless a visibility modifier is found, and both look up the method count by name in the context.
 * Only the declaration path counts properties.
 */
#include "base/src/unicode.hpp"
#include "tarnwick/src/language/swift.hpp"
#include "tarnwick/src/syntax_node.hpp"
#include "tarnwick/src/types/languages.hpp"

namespace tarnwick::types::languages::swift {

using model::TypeKind;
using model::TypeSpan;

Visibility parse_vis(TSNode node, std::string_view text) { return language::swift::parse_vis(node, text); }

// Walks the header children in order and stops at the first visibility or at the body, so
// modifiers of members never count for the type. A `modifiers` node without a visibility in it
// leaves the result open and the walk goes on.
Visibility swift_decl_visibility(TSNode node, std::string_view text) {
  std::optional<Visibility> found;
  bool stop = false;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child)) return true;
    if (syntax_node::is(child, "modifiers")) {
      const TSNode vis = syntax_node::first_named_child_of_kind(child, "visibility_modifier");
      if (!ts_node_is_null(vis)) found = parse_vis(vis, text);
    } else if (syntax_node::is(child, "visibility_modifier")) {
      found = parse_vis(child, text);
    } else if (syntax_node::is_any(child, {"class_body", "protocol_body", "function_body", "enum_class_body"})) {
      stop = true;
    }
    return !found && !stop;
  });
  return found.value_or(Visibility::Internal);
}

namespace {

std::optional<TypeDef> recover(TSNode node, const TypeContext& ctx) {
  Visibility vis = Visibility::Internal;
  std::optional<std::string> keyword;
  std::optional<std::string> name;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    const std::string_view k = syntax_node::kind(child);
    // The brace ends the header; past it, the members' own names and modifiers would be taken for
    // the type's.
    if (k == "{") return false;
    if (!ts_node_is_named(child) && (k == "enum" || k == "class" || k == "actor" || k == "struct" || k == "protocol")) {
      keyword = std::string(k);
    } else if (k == "modifiers") {
      const TSNode v = syntax_node::first_named_child_of_kind(child, "visibility_modifier");
      if (!ts_node_is_null(v)) vis = parse_vis(v, ctx.text);
    } else if (k == "visibility_modifier") {
      vis = parse_vis(child, ctx.text);
    } else if ((k == "type_identifier" || k == "simple_identifier") && keyword && !name) {
      // Only an identifier after a keyword can be the name, and the first one stays. One that is
      // blank after trimming leaves the search open.
      const std::string_view t = base::unicode::trim_view(syntax_node::text(child, ctx.text));
      if (!t.empty()) name = std::string(t);
    }
    return true;
  });
  if (!name) return std::nullopt;
  TypeDef t;
  // A name is accepted only once a keyword is set, so the dereference holds here. Both `class` and
  // `actor` end as Class.
  t.kind = *keyword == "enum"       ? TypeKind::Enum
           : *keyword == "struct"   ? TypeKind::Struct
           : *keyword == "protocol" ? TypeKind::Interface
                                    : TypeKind::Class;
  t.visibility = vis;
  t.method_count = helpers::methods_of(ctx.counts, *name);
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

}  // namespace

std::optional<TypeDef> swift_type(TSNode node, const TypeContext& ctx) {
  const std::string_view k = syntax_node::kind(node);
  if (k == "ERROR") return recover(node, ctx);
  if (k != "class_declaration" && k != "protocol_declaration") return std::nullopt;
  auto name = helpers::child_text(node, ctx.text, "name");
  if (!name) return std::nullopt;
  TypeDef t;
  if (k == "protocol_declaration") {
    t.kind = TypeKind::Interface;
  } else {
    const auto word = syntax_node::field_text(node, ctx.text, "declaration_kind");
    // A missing word becomes an empty view, which matches neither comparison below and so gives
    // Class.
    const std::string_view w = word ? base::unicode::trim_view(*word) : std::string_view{};
    t.kind = w == "enum" ? TypeKind::Enum : w == "struct" ? TypeKind::Struct : TypeKind::Class;
    const TSNode body = syntax_node::field(node, "body");
    // Only direct children of the body count, so the properties of a nested type add nothing to
    // the outer one.
    syntax_node::for_each_child(body, [&](TSNode child, const char*) {
      if (ts_node_is_named(child) && syntax_node::is(child, "property_declaration")) ++t.field_count;
      return true;
    });
  }
  t.visibility = swift_decl_visibility(node, ctx.text);
  t.method_count = helpers::methods_of(ctx.counts, *name);
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

}  // namespace tarnwick::types::languages::swift
