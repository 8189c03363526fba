#include <cctype>

#include "base/src/unicode.hpp"
#include "tarnwick/src/functions/helpers.hpp"
#include "tarnwick/src/functions/languages.hpp"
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

bool header_ext(std::string_view ext) { return ext == "h" || ext == "hh" || ext == "hpp" || ext == "hxx"; }

// Splits a qualified name at its last "::": the name after it, and the scope before it
// when the walk gave none.
// Where the operator keyword of an operator's name starts ("A::operator std::string"),
// or npos: the "::" after it belong to the operator's type.
std::size_t operator_keyword(std::string_view name) {
  for (std::size_t at = name.find("operator"); at != std::string_view::npos; at = name.find("operator", at + 1)) {
    const bool starts = at == 0 || name[at - 1] == ':';
    const std::size_t after = at + 8;
    const bool ends = after == name.size() || !(std::isalnum(static_cast<unsigned char>(name[after])) || name[after] == '_');
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

void split_qualified(std::string& name, std::optional<std::string>& scope, bool& qualified) {
  const std::size_t keyword = operator_keyword(name);
  const std::size_t at = keyword == std::string::npos ? name.rfind("::") : keyword < 2 ? std::string::npos
                                                                                          : name.rfind("::", keyword - 2);
  qualified = at != std::string::npos;
  if (!qualified) return;
  if (!scope) scope = name.substr(0, at);
  name = name.substr(at + 2);
}

}  // namespace

bool is_macro_class_shape(TSNode node) {
  const TSNode type = field(node, "type");
  return is_any(type, {"class_specifier", "struct_specifier"}) && ts_node_is_null(field(type, "body")) &&
         is(field(node, "declarator"), "identifier") && is(field(node, "body"), "compound_statement");
}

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
  const TSNode owner = ancestors.at(2);
  return is_any(owner, {"struct_specifier", "union_specifier"}) ? Visibility::Public : Visibility::Private;
}

std::optional<FunctionDef> cpp_function(TSNode node, const BuildContext& ctx) {
  const TSNode type = field(node, "type");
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
  std::optional<Visibility> vis = cpp_member_access_visibility(node, ctx.source, ctx.ancestors);
  if (!vis) {
    if (syntax_node::text(node, ctx.source).find("static ") != std::string_view::npos) {
      vis = Visibility::Internal;
    } else {
      for (std::size_t up = 1; up <= ctx.ancestors.count; ++up) {
        const TSNode a = ctx.ancestors.at(up);
        if (!is(a, "namespace_definition")) continue;
        if (ts_node_is_null(field(a, "name"))) vis = Visibility::Internal;
        break;
      }
      if (!vis) vis = header_ext(ctx.ext) ? Visibility::Public : Visibility::Internal;
    }
  }
  std::optional<model::ReturnType> ret;
  if (!ts_node_is_null(type)) ret = helpers::make_return_type(syntax_node::text(type, ctx.source));
  return languages::build_function(std::move(*name), node, ctx.source, ctx.ext,
                                   helpers::count_cpp_parameters(declarator, ctx.source), *vis, body, std::move(scope),
                                   std::move(meta), std::move(ret),
                                   helpers::extract_cpp_parameters_typed(declarator, ctx.source));
}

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
  return languages::build_function(std::move(*name), node, ctx.source, ctx.ext,
                                   helpers::count_cpp_parameters(declarator, ctx.source), *vis, body, std::move(scope),
                                   {}, std::nullopt, helpers::extract_cpp_parameters_typed(declarator, ctx.source));
}

}  // namespace tarnwick::functions::languages_cpp
