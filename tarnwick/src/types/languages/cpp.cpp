/*
 * Builds type records from C and C++ syntax nodes. cpp_type sorts a node by its kind, finds a
 * name, and for classes, structs and unions derives member counts from the declarations below it
 * and the file's function records. A function_definition goes to recovered_class, since the
 * grammar can mistake a class with a macro before its name for a function. Both paths take
 * visibility from cpp_visibility, which starts from whether the file is a header and then looks
 * for reasons to hide the type.
 */
#include "base/src/unicode.hpp"
#include "tarnwick/src/functions/languages.hpp"
#include "tarnwick/src/syntax_node.hpp"
#include "tarnwick/src/types/languages.hpp"

namespace tarnwick::types::languages::cpp {

using model::TypeKind;
using model::TypeSpan;

bool has_descendant_kind(TSNode node) { return syntax_node::has_descendant_kind(node, "template_argument_list"); }

std::optional<std::string> cpp_name_from_error_sibling(TSNode node, std::string_view text) {
  std::optional<std::string> found;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (syntax_node::is(child, "ERROR")) found = helpers::first_identifier(child, text);
    // Returning false stops the iteration, so the first ERROR child that holds an identifier
    // supplies the name; one without an identifier lets the search go on.
    return !found;
  });
  return found;
}

Visibility cpp_visibility(TSNode node, std::string_view text, std::string_view path, tree_walk::Ancestors ancestors) {
  if (!is_header(path)) return Visibility::Internal;
  const TSNode name = syntax_node::field(node, "name");
  // Template arguments in the name mark a specialisation, such as `Hash<Key>`, which is not listed
  // as public.
  if (!ts_node_is_null(name) && has_descendant_kind(name)) return Visibility::Internal;
  // A class's member type keeps the access of the section it stands in.
  for (std::size_t up = 0; up < ancestors.count; ++up) {
    if (!syntax_node::is(ancestors.at(up + 1), "field_declaration_list")) continue;
    // at(1) is the parent, so member ends up as the direct child of the member list: the node
    // itself, or the declaration that wraps it. The access lookup needs that child together with
    // the ancestors above it.
    const TSNode member = up == 0 ? node : ancestors.at(up);
    const auto access = functions::languages_cpp::cpp_member_access_visibility(member, text, ancestors.above(up));
    if (access && *access != Visibility::Public) return Visibility::Internal;
    // Only the innermost enclosing member list is checked. Public or undetermined access does not
    // settle the matter, and the namespaces are still looked at.
    break;
  }
  for (std::size_t up = 1; up <= ancestors.count; ++up) {
    const TSNode a = ancestors.at(up);
    if (!syntax_node::is(a, "namespace_definition")) continue;
    const TSNode ns = syntax_node::field(a, "name");
    // A namespace without a name is anonymous, and its contents are local to the translation unit.
    if (ts_node_is_null(ns)) return Visibility::Internal;
    // Runs of ASCII letters, digits and "_"; a detail-like run hides the namespace.
    const std::string_view t = syntax_node::text(ns, text);
    std::size_t i = 0;
    while (i < t.size()) {
      std::size_t j = i;
      while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '_')) ++j;
      const std::string_view run = t.substr(i, j - i);
      if (run == "detail" || run == "internal" || run == "impl") return Visibility::Internal;
      // An empty run means a separator stands at i, and stepping over it keeps the loop moving.
      // `app::detail` is cut into `app` and `detail` and is hidden; `details` is a different run
      // and is not.
      i = j == i ? i + 1 : j;
    }
  }
  return Visibility::Public;
}

namespace {

struct Counts {
  std::uint64_t fields;
  std::uint64_t methods;
};

// Data members and methods of a body: member declarations less the function declarators.
Counts member_counts(TSNode body, const std::string& name, const TypeContext& ctx, std::uint64_t extra_members = 0) {
  const std::uint64_t d = syntax_node::count_descendants(body, {"function_declarator"});
  const std::uint64_t m = syntax_node::count_descendants(body, {"field_declaration"}) + extra_members;
  // With `int a; int b; void f();` m is 3 and d is 1, giving 2 fields and 1 method. Methods
  // defined in the body bring declarators without a field_declaration, so d can exceed m, and the
  // test keeps the unsigned subtraction from wrapping. The larger method count is used, not the
  // sum, because a method declared here and defined outside shows up in both.
  return Counts{m > d ? m - d : 0, std::max(d, helpers::methods_of(ctx.counts, name))};
}

std::optional<std::string> specifier_name(TSNode node, std::string_view text) {
  if (auto name = helpers::child_text(node, text, "name")) return name;
  return helpers::first_identifier(node, text);
}

std::optional<TypeDef> recovered_class(TSNode node, const TypeContext& ctx) {
  const TSNode type = syntax_node::field(node, "type");
  // For `class EXPORT Foo { ... };` the grammar can see a return type `class EXPORT`, a declarator
  // `Foo` and a function body. A type that has a body of its own is a real class and is not
  // handled here.
  if (!syntax_node::is_any(type, {"class_specifier", "struct_specifier"}) ||
      !ts_node_is_null(syntax_node::field(type, "body"))) {
    return std::nullopt;
  }
  const TSNode body = syntax_node::field(node, "body");
  if (!syntax_node::is(body, "compound_statement")) return std::nullopt;
  const TSNode declarator = syntax_node::field(node, "declarator");
  std::optional<std::string> name;
  if (syntax_node::is(declarator, "identifier")) {
    const auto t = syntax_node::checked_text(declarator, ctx.text);
    if (!t) return std::nullopt;
    name = base::unicode::trim(*t);
  } else {
    // A real function returning `struct P` also gets this far, but its declarator is not a bare
    // identifier. Without an ERROR child to name it, it yields no type.
    name = cpp_name_from_error_sibling(node, ctx.text);
  }
  if (!name || name->empty()) return std::nullopt;
  // Inside what the grammar takes for a function body, members are plain declarations.
  const Counts c = member_counts(body, *name, ctx, syntax_node::count_direct_children(body, {"declaration"}));
  TypeDef t;
  t.kind = TypeKind::Class;
  t.visibility = cpp_visibility(node, ctx.text, ctx.path, ctx.ancestors);
  t.field_count = c.fields;
  t.method_count = c.methods;
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

}  // namespace

std::optional<TypeDef> cpp_type(TSNode node, const TypeContext& ctx) {
  const std::string_view k = syntax_node::kind(node);
  if (k == "function_definition") return recovered_class(node, ctx);
  TypeDef t;
  std::optional<std::string> name;
  if (k == "class_specifier" || k == "struct_specifier" || k == "union_specifier") {
    const TSNode body = syntax_node::field(node, "body");
    // Forward declarations and uses such as `struct Foo* p` have no body and must not be recorded
    // as definitions.
    if (k != "union_specifier" && ts_node_is_null(body)) return std::nullopt;
    name = specifier_name(node, ctx.text);
    if (!name) return std::nullopt;
    const Counts c = member_counts(node, *name, ctx);
    t.kind = k == "union_specifier" ? TypeKind::Struct : TypeKind::Class;
    t.field_count = c.fields;
    t.method_count = c.methods;
  } else if (k == "enum_specifier") {
    name = specifier_name(node, ctx.text);
    if (!name) return std::nullopt;
    t.kind = TypeKind::Enum;
    t.field_count = syntax_node::count_descendants(node, {"enumerator"});
  } else if (k == "type_definition") {
    const TSNode declarator = syntax_node::field(node, "declarator");
    if (ts_node_is_null(declarator)) return std::nullopt;
    if (syntax_node::is(declarator, "type_identifier")) {
      name = base::unicode::trim(syntax_node::text(declarator, ctx.text));
    } else {
      // In `typedef int (*handler)(int);` the name lies deeper in the declarator, so the first
      // identifier found inside it is taken.
      name = helpers::first_identifier(declarator, ctx.text);
    }
    if (!name || name->empty()) return std::nullopt;
    const TSNode type = syntax_node::field(node, "type");
    t.kind = syntax_node::is_any(type, {"struct_specifier", "union_specifier"}) ? TypeKind::Struct
             : syntax_node::is(type, "class_specifier")                        ? TypeKind::Class
             : syntax_node::is(type, "enum_specifier")                         ? TypeKind::Enum
                                                                               : TypeKind::TypeAlias;
  } else if (k == "alias_declaration") {
    name = helpers::child_text(node, ctx.text, "name");
    if (!name || name->empty()) return std::nullopt;
    t.kind = TypeKind::TypeAlias;
  } else {
    return std::nullopt;
  }
  t.visibility = cpp_visibility(node, ctx.text, ctx.path, ctx.ancestors);
  t.span = TypeSpan::from_node(node);
  t.name = std::move(*name);
  return t;
}

}  // namespace tarnwick::types::languages::cpp
