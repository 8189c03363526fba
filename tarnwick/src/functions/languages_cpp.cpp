/*
 * Builds the records of C++ functions from three shapes: definitions with a body, header
 * declarations without one, and constructors that the grammar misread as fields. Each route finds
 * the declarator, splits a qualified name into scope and name, and settles visibility from the
 * surroundings before it falls back to a default. Routes with a body end in
 * languages::build_function; a declaration fills its record directly, so its body measures keep
 * their defaults. A node that does not fit gives nullopt.
 */
#include <cctype>

#include "base/src/unicode.hpp"
#include "tarnwick/src/functions/helpers.hpp"
#include "tarnwick/src/functions/languages.hpp"
#include "tarnwick/src/name_anchor.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::languages_cpp {

using languages::BuildContext;
using model::FunctionDef;
using model::Metadata;
using model::Visibility;
using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;

namespace {

// A namespace that names itself an implementation's: `detail`, `internal` or `impl`,
// alone or as a part of a qualified name (`fmt::detail`).
bool names_an_implementation(std::string_view name) {
  // Compares whole parts between the "::" marks, so `details` does not match. For `fmt::detail`
  // the first part is "fmt", start moves from 0 to 5, and the last part "detail" matches.
  for (std::size_t start = 0;;) {
    const std::size_t sep = name.find("::", start);
    const std::string_view part = base::unicode::trim_view(name.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (part == "detail" || part == "internal" || part == "impl") return true;
    if (sep == std::string_view::npos) return false;
    start = sep + 2;
  }
}

// Inside an anonymous namespace, or one that names itself an implementation's, nothing
// is public, whatever a class around it says.
bool in_hidden_namespace(const BuildContext& ctx) {
  // Goes through the outer namespaces too, not just the nearest, since a named namespace inside
  // `detail` or inside an anonymous one is hidden as well. A missing name field marks the
  // anonymous one.
  for (std::size_t up = 1; up <= ctx.ancestors.count; ++up) {
    const TSNode a = ctx.ancestors.at(up);
    if (!is(a, "namespace_definition")) continue;
    const TSNode ns = field(a, "name");
    if (ts_node_is_null(ns) || names_an_implementation(syntax_node::text(ns, ctx.source))) return true;
  }
  return false;
}

// function_from_node admits declarations by the same four extensions. Change both lists together,
// or definitions and declarations in one header would be treated differently.
bool header_ext(std::string_view ext) { return ext == "h" || ext == "hh" || ext == "hpp" || ext == "hxx"; }

// Splits a qualified name at its last "::": the name after it, and the scope before it
// when the walk gave none.
// Where the operator keyword of an operator's name starts ("A::operator std::string"),
// or npos: the "::" after it belong to the operator's type.
std::size_t operator_keyword(std::string_view name) {
  // Accepts only the keyword itself: it must stand at the start or after ':', with no letter,
  // digit or underscore behind it. `operator==` passes; `myoperator` and `operators` do not, and
  // the search resumes one character on.
  for (std::size_t at = name.find("operator"); at != std::string_view::npos; at = name.find("operator", at + 1)) {
    const bool starts = at == 0 || name[at - 1] == ':';
    const std::size_t after = at + 8;
    const bool ends = after == name.size() || !(std::isalnum(static_cast<unsigned char>(name[after])) || name[after] == '_');
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

// `ns::Widget::draw` becomes scope "ns::Widget" and name "draw". A scope the walk already gave is
// kept, and the written prefix is then only cut off the name. `qualified` reports the prefix in
// both cases.
void split_qualified(std::string& name, std::optional<std::string>& scope, bool& qualified) {
  const std::size_t keyword = operator_keyword(name);
  // The search must end before an operator keyword. In `A::operator std::string` the keyword is at
  // 3, so rfind looks no further than 1 and finds the first "::", leaving "operator std::string"
  // whole. A keyword below 2 has no room for a "::" before it, and the subtraction would wrap
  // round.
  const std::size_t at = keyword == std::string::npos ? name.rfind("::") : keyword < 2 ? std::string::npos
                                                                                          : name.rfind("::", keyword - 2);
  qualified = at != std::string::npos;
  if (!qualified) return;
  if (!scope) scope = name.substr(0, at);
  name = name.substr(at + 2);
}

// The declarator below pointer and reference declarators, with their marks in order
// ("*", "&", "* const").
TSNode innermost_declarator(TSNode declarator, std::string_view source, std::string& marks) {
  // Goes from the outermost mark inward, which is the written order: `char* const* f()` gives "*
  // const*". Marks are appended, so callers pass an empty string.
  TSNode d = declarator;
  while (is_any(d, {"pointer_declarator", "reference_declarator"})) {
    syntax_node::for_each_child(d, [&](TSNode child, const char*) {
      if (!ts_node_is_named(child)) {
        marks += base::unicode::trim_view(syntax_node::text(child, source));
      } else if (is(child, "type_qualifier")) {
        marks += " " + std::string(base::unicode::trim_view(syntax_node::text(child, source)));
      }
      return true;
    });
    const TSNode inner = field(d, "declarator");
    if (ts_node_is_null(inner)) break;
    d = inner;
  }
  return d;
}

// A trailing return type ("-> const T*") of a function declarator, without the arrow.
std::optional<std::string> trailing_return(TSNode function_declarator, std::string_view source) {
  std::optional<std::string> out;
  syntax_node::for_each_child(function_declarator, [&](TSNode child, const char*) {
    if (!is(child, "trailing_return_type")) return true;
    std::string_view t = base::unicode::trim_view(syntax_node::text(child, source));
    if (t.starts_with("->")) t = base::unicode::trim_view(t.substr(2));
    if (!t.empty()) out = std::string(t);
    return false;
  });
  return out;
}

}  // namespace

// For `const char* Name()` the text grows from "const " to "const char" and, with the marks, to
// "const char*". Constructors and destructors have no type field and so no return type.
std::optional<model::ReturnType> cpp_return_type(TSNode node, std::string_view source) {
  const TSNode type = field(node, "type");
  if (ts_node_is_null(type)) return std::nullopt;
  // The qualifiers written before the type ("const char* Name()") belong to it.
  std::string text;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (syntax_node::same(child, type)) return false;
    if (is(child, "type_qualifier")) text += std::string(base::unicode::trim_view(syntax_node::text(child, source))) + " ";
    return true;
  });
  text += base::unicode::trim_view(syntax_node::text(type, source));
  const TSNode declarator = field(node, "declarator");
  if (!ts_node_is_null(declarator)) {
    std::string marks;
    const TSNode inner = innermost_declarator(declarator, source, marks);
    text += marks;
    // Only a bare `auto` gives way to the trailing type: `auto f() -> int` yields "int". With no
    // trailing type the text stays "auto".
    if (is(inner, "function_declarator") && text == "auto") {
      if (auto trailing = trailing_return(inner, source)) text = std::move(*trailing);
    }
  }
  return helpers::make_return_type(text);
}

// Its fallback visibility is Public without a look at the extension, because function_from_node
// sends only header nodes here.
std::optional<FunctionDef> cpp_declaration(TSNode node, const BuildContext& ctx) {
  const TSNode declarator = field(node, "declarator");
  if (ts_node_is_null(declarator)) return std::nullopt;
  std::string marks;
  const TSNode function = innermost_declarator(declarator, ctx.source, marks);
  // Variables and data members drop out here: `int* p;` ends in a plain identifier, not a function
  // declarator.
  if (!is(function, "function_declarator")) return std::nullopt;
  // A deleted or defaulted member is no function anybody writes or calls as API.
  bool trivial = false;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (is_any(child, {"delete_method_clause", "default_method_clause"})) trivial = true;
    return !trivial;
  });
  if (trivial) return std::nullopt;
  auto name = helpers::function_name_from_declarator(function, ctx.source);
  if (!name) return std::nullopt;
  std::optional<std::string> scope = ctx.innermost_scope();
  bool qualified = false;
  split_qualified(*name, scope, qualified);
  // The declaration begins at its template header, where a comment above it ends.
  const TSNode parent = syntax_node::parent(ctx.ancestors);
  const bool templated = is(parent, "template_declaration");
  const TSNode whole = templated ? parent : node;
  // `whole` and `outer` must change together: the access lookup searches for `whole` among the
  // children of outer's parent, and under a template header it is the template_declaration that
  // stands there, one level up.
  const tree_walk::Ancestors outer = templated ? ctx.ancestors.above(1) : ctx.ancestors;
  // Only what a file, a namespace or a class declares: a prototype inside a function
  // body is a local matter.
  if (!is_any(syntax_node::parent(outer), {"translation_unit", "declaration_list", "field_declaration_list",
                                           "preproc_if", "preproc_ifdef", "preproc_else", "preproc_elif"})) {
    return std::nullopt;
  }
  std::optional<Visibility> vis = in_hidden_namespace(ctx) ? std::optional<Visibility>(Visibility::Internal)
                                                           : cpp_member_access_visibility(whole, ctx.source, outer);
  if (!vis) vis = syntax_node::text(node, ctx.source).starts_with("static ") ? Visibility::Internal : Visibility::Public;
  FunctionDef f;
  f.name = std::move(*name);
  f.visibility = *vis;
  f.scope = std::move(scope);
  f.metadata["declaration"] = "true";
  if (qualified) f.metadata["qualified"] = "true";
  if (templated) f.metadata["template"] = "true";
  f.return_type = cpp_return_type(node, ctx.source);
  f.parameters = helpers::extract_cpp_parameters_typed(function, ctx.source);
  f.parameter_count = helpers::count_cpp_parameters(function, ctx.source);
  f.start_line = syntax_node::start_line(whole);
  f.end_line = syntax_node::end_line(whole);
  f.start_byte = ts_node_start_byte(whole);
  f.end_byte = ts_node_end_byte(whole);
  // The anchor is taken from the declaration itself, while the span above also covers a template
  // header.
  const auto anchor = name_anchor::name_anchor(node);
  f.name_line = anchor.line;
  f.name_column = anchor.column;
  return f;
}

// In `class EXPORT_MACRO Widget { ... };` the parser takes EXPORT_MACRO as the class name, Widget
// as an identifier declarator and the braces as a function body. A real function has a
// function_declarator there, so `struct A f() { }` does not match.
bool is_macro_class_shape(TSNode node) {
  const TSNode type = field(node, "type");
  return is_any(type, {"class_specifier", "struct_specifier"}) && ts_node_is_null(field(type, "body")) &&
         is(field(node, "declarator"), "identifier") && is(field(node, "body"), "compound_statement");
}

// `ancestors` must be those of `node`, with the member list as direct parent. A node in no such
// list gets nullopt, and the caller picks a default.
std::optional<Visibility> cpp_member_access_visibility(TSNode node, std::string_view source,
                                                       tree_walk::Ancestors ancestors) {
  const TSNode list = syntax_node::parent(ancestors);
  if (!is(list, "field_declaration_list")) return std::nullopt;
  bool found = false;
  TSNode specifier{};
  syntax_node::for_each_child(list, [&](TSNode child, const char*) {
    if (syntax_node::same(child, node)) {
      found = true;
      return false;
    }
    // The last specifier before the node wins, as a section lasts until the next one. In `class A
    // { void f(); public: void g(); };` f finds none and g finds `public`.
    if (is(child, "access_specifier")) specifier = child;
    return true;
  });
  if (!found) return std::nullopt;
  if (!ts_node_is_null(specifier)) {
    const std::string_view t = base::unicode::trim_view(syntax_node::text(specifier, source));
    if (t.starts_with("public")) return Visibility::Public;
    if (t.size() >= 7 && t.starts_with("private")) return Visibility::Private;
    return Visibility::Internal;
  }
  if (ancestors.count < 2) return std::nullopt;
  // With no specifier before the member the language default applies: public in a struct or union,
  // private in a class. The owner of the list is two levels above the member.
  const TSNode owner = ancestors.at(2);
  return is_any(owner, {"struct_specifier", "union_specifier"}) ? Visibility::Public : Visibility::Private;
}

std::optional<FunctionDef> cpp_function(TSNode node, const BuildContext& ctx) {
  const TSNode type = field(node, "type");
  // C++ lets no class be defined in a return type, so a type with its own class body means that
  // this node is no real function.
  if (is_any(type, {"class_specifier", "struct_specifier"}) && !ts_node_is_null(field(type, "body"))) {
    return std::nullopt;
  }
  // That shape is a class the grammar could not see behind a macro; the type
  // extractor records it.
  if (is_macro_class_shape(node)) return std::nullopt;
  const TSNode declarator = field(node, "declarator");
  const TSNode body = field(node, "body");
  if (ts_node_is_null(declarator) || ts_node_is_null(body)) return std::nullopt;
  auto name = helpers::function_name_from_declarator(declarator, ctx.source);
  if (!name) return std::nullopt;
  std::optional<std::string> scope = ctx.innermost_scope();
  bool qualified = false;
  split_qualified(*name, scope, qualified);
  Metadata meta;
  if (qualified) meta["qualified"] = "true";
  if (is(syntax_node::parent(ctx.ancestors), "template_declaration")) meta["template"] = "true";
  // A member defined under its template header stands in the class's list through it.
  const bool templated = is(syntax_node::parent(ctx.ancestors), "template_declaration");
  std::optional<Visibility> vis =
      in_hidden_namespace(ctx) ? std::optional<Visibility>(Visibility::Internal)
                               : cpp_member_access_visibility(templated ? syntax_node::parent(ctx.ancestors) : node,
                                                              ctx.source, templated ? ctx.ancestors.above(1) : ctx.ancestors);
  if (!vis) {
    if (syntax_node::text(node, ctx.source).find("static ") != std::string_view::npos) {
      vis = Visibility::Internal;
    } else {
      // Without `static`, a definition outside a class is Public only in a header; `void
      // Widget::draw() { }` in a source file gives Internal.
      vis = header_ext(ctx.ext) ? Visibility::Public : Visibility::Internal;
    }
  }
  std::optional<model::ReturnType> ret = cpp_return_type(node, ctx.source);
  return languages::build_function(std::move(*name), node, ctx.source, ctx.ext,
                                   helpers::count_cpp_parameters(declarator, ctx.source), *vis, body, std::move(scope),
                                   std::move(meta), std::move(ret),
                                   helpers::extract_cpp_parameters_typed(declarator, ctx.source));
}

// Reads a constructor taken for a field, whose braces ended up in an ERROR node. The first ERROR
// child that starts with '{' serves as the body; without it or a function_declarator among the
// direct children there is no record.
std::optional<FunctionDef> cpp_misparsed_field_constructor(TSNode node, const BuildContext& ctx) {
  const TSNode declarator = syntax_node::first_child_of_kind(node, "function_declarator");
  if (ts_node_is_null(declarator)) return std::nullopt;
  TSNode body{};
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (is(child, "ERROR") &&
        base::unicode::trim_start_view(syntax_node::text(child, ctx.source)).starts_with('{')) {
      body = child;
      return false;
    }
    return true;
  });
  if (ts_node_is_null(body)) return std::nullopt;
  auto name = helpers::function_name_from_declarator(declarator, ctx.source);
  if (!name) return std::nullopt;
  std::optional<std::string> scope = ctx.innermost_scope();
  bool qualified = false;
  split_qualified(*name, scope, qualified);
  std::optional<Visibility> vis = cpp_member_access_visibility(node, ctx.source, ctx.ancestors);
  if (!vis) vis = header_ext(ctx.ext) ? Visibility::Public : Visibility::Internal;
  // The ERROR node is measured like an ordinary body. A constructor has no return type, hence the
  // nullopt.
  return languages::build_function(std::move(*name), node, ctx.source, ctx.ext,
                                   helpers::count_cpp_parameters(declarator, ctx.source), *vis, body, std::move(scope),
                                   {}, std::nullopt, helpers::extract_cpp_parameters_typed(declarator, ctx.source));
}

}  // namespace tarnwick::functions::languages_cpp
