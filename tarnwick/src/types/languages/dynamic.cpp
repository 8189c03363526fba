/*
 * Builds type records for Go, Python, JavaScript and TypeScript. Each builder checks the node's
 * kind, gives up if a needed name, type or body is absent, and then fills in kind, counts,
 * visibility and span. Visibility follows the language: the first letter in Go, a leading
 * underscore in Python, an enclosing or leading export in JavaScript and TypeScript. Method counts
 * come from the body where methods are written there and from the file's function records where
 * they can stand elsewhere.
 */
#include "base/src/unicode.hpp"
#include "tarnwick/src/syntax_node.hpp"
#include "tarnwick/src/types/languages.hpp"

namespace tarnwick::types::languages::dynamic {

using model::FieldDef;
using model::TypeKind;
using model::TypeSpan;

namespace {

// Go's export rule: an upper-case first letter (ASCII, or from U+00C0 on).
Visibility go_visibility(std::string_view name) {
  if (name.empty()) return Visibility::Internal;
  std::size_t pos = 0;
  const char32_t c = base::unicode::decode_utf8(name, pos);
  const bool upper = (c >= U'A' && c <= U'Z') || (c >= 0xC0 && base::unicode::is_uppercase(c));
  return upper ? Visibility::Public : Visibility::Internal;
}

std::vector<FieldDef> go_fields(TSNode struct_type, std::string_view text) {
  std::vector<FieldDef> out;
  const TSNode list = syntax_node::first_named_child_of_kind(struct_type, "field_declaration_list");
  syntax_node::for_each_child(list, [&](TSNode decl, const char*) {
    if (!ts_node_is_named(decl) || !syntax_node::is(decl, "field_declaration")) return true;
    std::optional<std::string> wire;
    if (auto tag = syntax_node::field_text(decl, text, "tag")) wire = helpers::go_json_tag_wire_name(*tag);
    const auto type = helpers::child_text(decl, text, "type");
    bool named = false;
    syntax_node::for_each_child(decl, [&](TSNode child, const char*) {
      if (!ts_node_is_named(child) || !syntax_node::is(child, "field_identifier")) return true;
      // One declaration can name several fields. `X, Y int` adds two entries that share the type
      // text and the tag's wire name, each with a visibility from its own first letter.
      named = true;
      std::string name = helpers::text_for(child, text);
      const Visibility vis = go_visibility(name);
      out.push_back(FieldDef{std::move(name), type, wire, vis});
      return true;
    });
    if (!named && type) {
      // An embedded field has no identifier of its own, so its name is made from the type. A type
      // text of `*Base` gives the name `Base`, while type_text keeps the star.
      std::string_view embedded = *type;
      while (!embedded.empty() && embedded.front() == '*') embedded.remove_prefix(1);
      out.push_back(FieldDef{std::string(embedded), type, wire, go_visibility(embedded)});
    }
    return true;
  });
  return out;
}

}  // namespace

Visibility export_visibility(TSNode node, std::string_view text, std::string_view ext, tree_walk::Ancestors ancestors) {
  if (ext != "ts" && ext != "js" && ext != "tsx" && ext != "jsx" && ext != "mjs") return Visibility::Internal;
  auto exported_text = [&](TSNode n) {
    // The trailing space in the prefix keeps words such as `exported` from matching.
    return base::unicode::trim_start_view(syntax_node::text(n, text)).starts_with("export ");
  };
  if (exported_text(node)) return Visibility::Public;
  // In `export class A {}` the class node's own text starts with `class`, and it is the parent
  // export_statement that makes it public. The search ends after four levels or at the root,
  // whichever comes first, and then the type is internal.
  for (std::size_t up = 1; up <= 4; ++up) {
    if (up > ancestors.count) return Visibility::Internal;
    const TSNode a = ancestors.at(up);
    if (syntax_node::is(a, "export_statement")) return Visibility::Public;
    // The file's own text starts with "export " whenever its first statement is exported.
    if (!syntax_node::is(a, "program") && exported_text(a)) return Visibility::Public;
  }
  return Visibility::Internal;
}

std::optional<TypeDef> go_type(TSNode node, const TypeContext& ctx) {
  // `type A = B` parses as a type_alias and `type A B` as a type_spec, whose kind depends on the
  // type on its right.
  const bool alias = syntax_node::is(node, "type_alias");
  if (!alias && !syntax_node::is(node, "type_spec")) return std::nullopt;
  auto name = helpers::child_text(node, ctx.text, "name");
  if (!name) return std::nullopt;
  TypeDef t;
  if (alias) {
    t.kind = TypeKind::TypeAlias;
    t.method_count = helpers::methods_of(ctx.counts, *name);
  } else {
    const TSNode type = syntax_node::field(node, "type");
    if (ts_node_is_null(type)) return std::nullopt;
    if (syntax_node::is(type, "interface_type")) {
      t.kind = TypeKind::Interface;
      // Only methods written directly in the interface count; those gained by embedding another
      // interface do not.
      t.method_count = syntax_node::count_direct_children(type, {"method_elem"});
    } else if (syntax_node::is(type, "struct_type")) {
      t.kind = TypeKind::Struct;
      t.fields = go_fields(type, ctx.text);
      // The size of the list counts names, so `X, Y int` adds 2. Counting declarations, where the
      // same line adds 1, is used only when no field could be read.
      t.field_count = t.fields.empty() ? syntax_node::count_descendants(type, {"field_declaration"}) : t.fields.size();
      // Go methods are declared outside the struct, so their number can come only from the
      // function records scoped to this name.
      t.method_count = helpers::methods_of(ctx.counts, *name);
    } else {
      t.kind = TypeKind::TypeAlias;
      t.method_count = helpers::methods_of(ctx.counts, *name);
    }
  }
  t.visibility = go_visibility(*name);
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

std::optional<TypeDef> python_type(TSNode node, std::string_view text) {
  if (!syntax_node::is(node, "class_definition")) return std::nullopt;
  auto name = helpers::child_text(node, text, "name");
  const TSNode body = syntax_node::field(node, "body");
  if (!name || ts_node_is_null(body)) return std::nullopt;
  TypeDef t;
  t.kind = TypeKind::Class;
  t.visibility = name->starts_with('_') ? Visibility::Private : Visibility::Public;
  // Only direct children of the class body are counted, so an assignment to `self.x` inside a
  // method is not a field here.
  t.field_count = syntax_node::count_direct_children(
      body, {"expression_statement", "assignment", "typed_parameter", "typed_default_parameter"});
  syntax_node::for_each_child(body, [&](TSNode child, const char*) {
    // A decorator wraps the function in a decorated_definition, so a method under `@property` is
    // found one level down. A decorated nested class has no such child and is not counted.
    if (syntax_node::is(child, "function_definition") ||
        (syntax_node::is(child, "decorated_definition") && syntax_node::has_child_of_kind(child, "function_definition"))) {
      ++t.method_count;
    }
    return true;
  });
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

std::optional<TypeDef> typescript_type(TSNode node, const TypeContext& ctx) {
  const std::string_view k = syntax_node::kind(node);
  TypeDef t;
  const TSNode body = syntax_node::field(node, "body");
  if (k == "class_declaration" || k == "class" || k == "abstract_class_declaration") {
    // The field count reads the body's children, so a class without a body gives no record. Type
    // aliases have none and skip this test.
    if (ts_node_is_null(body)) return std::nullopt;
    t.kind = TypeKind::Class;
    t.field_count = syntax_node::count_direct_children(body, {"public_field_definition"});
  } else if (k == "enum_declaration") {
    if (ts_node_is_null(body)) return std::nullopt;
    t.kind = TypeKind::Enum;
    t.field_count = syntax_node::count_direct_children(body, {"property_identifier", "identifier"});
  } else if (k == "interface_declaration") {
    if (ts_node_is_null(body)) return std::nullopt;
    t.kind = TypeKind::Interface;
    t.field_count = syntax_node::count_direct_children(body, {"property_signature"});
    t.method_count = syntax_node::count_direct_children(body, {"method_signature"});
  } else if (k == "type_alias_declaration") {
    t.kind = TypeKind::TypeAlias;
  } else {
    return std::nullopt;
  }
  auto name = helpers::child_text(node, ctx.text, "name");
  if (!name) return std::nullopt;
  // This waits until the name is known, because the function records are looked up by it. Three
  // methods in the body and three records for the same class give 3, not 6, since the larger
  // number is taken.
  if (t.kind == TypeKind::Class) {
    t.method_count =
        std::max(syntax_node::count_direct_children(body, {"method_definition"}), helpers::methods_of(ctx.counts, *name));
  }
  t.visibility = export_visibility(node, ctx.text, ctx.ext, ctx.ancestors);
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

}  // namespace tarnwick::types::languages::dynamic
