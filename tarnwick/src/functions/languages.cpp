/*
 * Turns one syntax node into a function record, or into nothing when the node is no function or
 * lacks a part the record needs. function_from_node picks a builder by the extension's language
 * and the node kind. The builders here read name, parameters, visibility and metadata, then pass
 * them with the body node to build_function, which adds spans and body measures. Rust and
 * TypeScript visibility depends on the ancestors in BuildContext, so these must belong to the very
 * node passed in. Nothing is kept between calls.
 */
#include "tarnwick/src/functions/languages.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/control_flow/extract.hpp"
#include "tarnwick/src/functions/helpers.hpp"
#include "tarnwick/src/functions/scopes.hpp"
#include "tarnwick/src/language/swift.hpp"
#include "tarnwick/src/name_anchor.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::languages {

namespace {

using L = semantic_language::SemanticLanguage;
using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;
using visibility::from_rust_visibility;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool starts_async(TSNode node, std::string_view source) {
  const std::string_view t = base::unicode::trim_start_view(syntax_node::text(node, source));
  return t.size() >= 6 && t.starts_with("async ");
}

// TypeScript annotations carry their colon in the node text, so that builder asks for the strip:
// ": string" goes on as " string", the blank still in front. Swift passes false.
std::optional<ReturnType> return_type_of(TSNode node, std::string_view source, bool strip_colons) {
  auto t = syntax_node::field_text(node, source, "return_type");
  if (!t) return std::nullopt;
  std::string_view v = *t;
  if (strip_colons) {
    while (!v.empty() && v.front() == ':') v.remove_prefix(1);
  }
  return helpers::make_return_type(v);
}

// The Rust climb through enclosing traits and modules: a non-public one makes the item internal.
Visibility rust_climb(tree_walk::Ancestors ancestors, std::string_view source) {
  // Starts at 1, the direct parent, and goes outward. The first trait or module that is not
  // plainly `pub` settles the answer, so one private module hides everything below it.
  for (std::size_t up = 1; up <= ancestors.count; ++up) {
    const TSNode a = ancestors.at(up);
    if (!is_any(a, {"trait_item", "mod_item"})) continue;
    const std::string_view t = base::unicode::trim_start_view(syntax_node::text(a, source));
    // `pub(crate) mod a` counts as not public, just like a bare `mod a`; only "pub " lets the
    // climb go on.
    if (t.size() < 4 || t.starts_with("pub(") || !t.starts_with("pub ")) return Visibility::Internal;
  }
  return Visibility::Public;
}

// Serves JavaScript as well. Three node kinds give a record: function declarations, variables that
// hold a function, and methods. Each branch demands a name, a parameters field and a body.
std::optional<FunctionDef> typescript_function(TSNode node, const BuildContext& ctx) {
  const std::string_view k = syntax_node::kind(node);
  const std::string_view source = ctx.source;
  if (k == "function_declaration") {
    auto name = helpers::child_text(node, source, "name");
    const TSNode params = field(node, "parameters");
    const TSNode body = field(node, "body");
    if (!name || ts_node_is_null(params) || ts_node_is_null(body)) return std::nullopt;
    const Visibility vis = helpers::node_is_exported(node, source, "ts", ctx.ancestors) ? Visibility::Public
                                                                                        : Visibility::Internal;
    return build_function(std::move(*name), node, source, ctx.ext, helpers::count_generic_parameters(params), vis,
                          body, ctx.innermost_scope(), single_metadata("kind", "function_declaration"),
                          return_type_of(node, source, true), helpers::extract_typescript_parameters(params, source));
  }
  // For `const add = (a, b) => a + b` the name comes from the declarator, but parameters, body and
  // return type come from the value. The span is the declarator's, so it starts at `add` and
  // leaves `const` out.
  if (k == "variable_declarator") {
    auto name = helpers::child_text(node, source, "name");
    const TSNode value = field(node, "value");
    // Grammars before 0.21 named a function expression "function".
    if (!name || !is_any(value, {"function", "arrow_function", "function_expression"})) return std::nullopt;
    const TSNode params = field(value, "parameters");
    const TSNode body = field(value, "body");
    if (ts_node_is_null(params) || ts_node_is_null(body)) return std::nullopt;
    const Visibility vis = helpers::node_is_exported(node, source, "ts", ctx.ancestors) ? Visibility::Public
                                                                                        : Visibility::Internal;
    const std::string_view value_kind = syntax_node::kind(value);
    // Both grammar names of a function expression are stored as "function", so records do not
    // depend on the grammar's age; an arrow function stays "arrow_function".
    return build_function(std::move(*name), node, source, ctx.ext, helpers::count_generic_parameters(params), vis,
                          body, ctx.innermost_scope(),
                          single_metadata("kind", value_kind == "function_expression" ? "function" : std::string(value_kind)),
                          return_type_of(value, source, true), helpers::extract_typescript_parameters(params, source));
  }
  if (k == "method_definition") {
    auto name = helpers::child_text(node, source, "name");
    if (!name) name = helpers::child_text(node, source, "property");
    const TSNode params = field(node, "parameters");
    const TSNode body = field(node, "body");
    if (!name || ts_node_is_null(params) || ts_node_is_null(body)) return std::nullopt;
    std::optional<Visibility> vis;
    const TSNode modifier = syntax_node::first_named_child_of_kind(node, "accessibility_modifier");
    if (!ts_node_is_null(modifier)) {
      const std::string_view m = base::unicode::trim_view(syntax_node::text(modifier, source));
      if (m == "public") vis = Visibility::Public;
      if (m == "protected") vis = Visibility::Internal;
      if (m == "private") vis = Visibility::Private;
    }
    // An explicit modifier wins over the name. Without one, `#count` is Private by the language's
    // own rule and other names give Internal; export is not consulted for methods. This must run
    // before the name is moved into build_function.
    if (!vis) vis = name->starts_with('#') ? Visibility::Private : Visibility::Internal;
    return build_function(std::move(*name), node, source, ctx.ext, helpers::count_generic_parameters(params), *vis,
                          body, ctx.innermost_scope(), single_metadata("kind", "method_definition"),
                          return_type_of(node, source, true), helpers::extract_typescript_parameters(params, source));
  }
  return std::nullopt;
}

// Walks the named children in source order and stops at the first one that settles the level.
// Modifiers stand before the body, so reaching function_body first means none was given and
// Internal holds. A modifiers node without a visibility_modifier, as for a bare `static`, decides
// nothing and the walk goes on.
Visibility swift_visibility(TSNode node, std::string_view source) {
  std::optional<Visibility> found;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child)) return true;
    if (is(child, "function_body")) {
      found = Visibility::Internal;
    } else if (is(child, "visibility_modifier")) {
      found = language::swift::parse_vis(child, source);
    } else if (is(child, "modifiers")) {
      const TSNode vis = syntax_node::first_named_child_of_kind(child, "visibility_modifier");
      if (!ts_node_is_null(vis)) found = language::swift::parse_vis(vis, source);
    }
    return !found;
  });
  return found.value_or(Visibility::Internal);
}

std::optional<FunctionDef> swift_function(TSNode node, const BuildContext& ctx) {
  const std::string_view k = syntax_node::kind(node);
  std::optional<std::string> name;
  if (k == "init_declaration") name = "init";
  if (k == "deinit_declaration") name = "deinit";
  if (k == "function_declaration") name = helpers::child_text(node, ctx.source, "name");
  if (!name) return std::nullopt;
  const TSNode body = field(node, "body");
  if (ts_node_is_null(body)) return std::nullopt;
  std::uint64_t count = 0;
  // A deinit takes no parameters, so its count stays 0. Otherwise the parameters are counted as
  // direct children of the declaration: `func f(a: Int, b: Int)` gives 2.
  if (k != "deinit_declaration") {
    syntax_node::for_each_child(node, [&](TSNode child, const char*) {
      if (ts_node_is_named(child) && is(child, "parameter")) ++count;
      return true;
    });
  }
  Metadata meta;
  const std::string_view whole = syntax_node::text(node, ctx.source);
  if (contains(whole, "async")) meta["async"] = "true";
  if (contains(whole, "override")) meta["override"] = "true";
  if (contains(whole, "static") || contains(whole, "class func")) meta["static"] = "true";
  return build_function(std::move(*name), node, ctx.source, ctx.ext, count, swift_visibility(node, ctx.source), body,
                        ctx.innermost_scope(), std::move(meta), return_type_of(node, ctx.source, false),
                        helpers::extract_swift_parameters(node, ctx.source));
}

}  // namespace

Metadata single_metadata(std::string key, std::string value) {
  Metadata m;
  m.emplace(std::move(key), std::move(value));
  return m;
}

// `function` gives the span and the name position, `body` gives the measures. Both must be
// non-null nodes of the tree parsed from `source`, since their offsets are read against that text;
// the builders here test the body before they call.
FunctionDef build_function(std::string name, TSNode function, std::string_view source, std::string_view ext,
                           std::uint64_t parameter_count, Visibility visibility, TSNode body,
                           std::optional<std::string> scope, Metadata metadata, std::optional<ReturnType> return_type,
                           std::vector<ParameterDef> parameters) {
  FunctionDef f;
  if (ext == "rs") f.self_field_accesses = helpers::extract_self_field_accesses(body, source);
  control_flow::extract::walk_burden(body, source, ext, 0, f.max_nesting_depth, f.branch_count);
  f.start_line = syntax_node::start_line(function);
  f.end_line = syntax_node::end_line(function);
  const auto anchor = name_anchor::name_anchor(function);
  f.name_line = anchor.line;
  f.name_column = anchor.column;
  f.start_byte = ts_node_start_byte(function);
  f.end_byte = ts_node_end_byte(function);
  f.body_token_count = helpers::count_body_tokens(syntax_node::text(body, source));
  control_flow::extract::walk_cognitive(body, source, ext, 0, f.cognitive_complexity);
  f.name = std::move(name);
  f.visibility = visibility;
  f.parameter_count = parameter_count;
  f.scope = std::move(scope);
  f.metadata = std::move(metadata);
  f.return_type = std::move(return_type);
  f.parameters = std::move(parameters);
  return f;
}

// Visibility takes two routes. Members of a trait or a trait impl cannot carry `pub`, so they
// start as Public and the climb alone decides. Other functions start from their own visibility,
// and a private `mod a` around a public one still makes it Internal.
std::optional<FunctionDef> rust_function(TSNode node, const BuildContext& ctx) {
  auto name = helpers::child_text(node, ctx.source, "name");
  const TSNode params = field(node, "parameters");
  const TSNode body = field(node, "body");
  if (!name || ts_node_is_null(params) || ts_node_is_null(body)) return std::nullopt;
  Metadata meta;
  if (starts_async(node, ctx.source)) meta["async"] = "true";
  if (!ctx.scopes.empty()) meta["owner_kind"] = "impl_or_module";
  // A member's parent is the braced declaration list, so the impl or trait stands two levels up.
  // The count test keeps at(2) from being asked for a level that does not exist, as for a function
  // directly under the file root.
  const TSNode grandparent = ctx.ancestors.count >= 2 ? ctx.ancestors.at(2) : TSNode{};
  Visibility vis = Visibility::Public;
  bool climb = true;
  // Only `impl Trait for Type` has the trait field; methods of a plain `impl Type` fall through to
  // the last branch and use their own visibility.
  if (is(grandparent, "impl_item") && !ts_node_is_null(field(grandparent, "trait"))) {
    meta["trait_impl"] = "true";
  } else if (is(grandparent, "trait_item")) {
    // Trait members follow the trait.
  } else {
    vis = from_rust_visibility(syntax_node::text(node, ctx.source));
    // The climb answers Public when nothing around the item objects, so running it on a narrower
    // item could widen that item's visibility.
    climb = vis == Visibility::Public;
  }
  if (climb) vis = rust_climb(ctx.ancestors, ctx.source);
  std::optional<ReturnType> ret;
  if (auto t = syntax_node::field_text(node, ctx.source, "return_type")) ret = helpers::make_return_type(*t);
  return build_function(std::move(*name), node, ctx.source, "rs", helpers::count_rust_parameters(params), vis, body,
                        ctx.innermost_scope(), std::move(meta), std::move(ret),
                        helpers::extract_rust_parameters(params, ctx.source));
}

std::optional<FunctionDef> python_function(TSNode node, const BuildContext& ctx) {
  auto name = helpers::child_text(node, ctx.source, "name");
  const TSNode params = field(node, "parameters");
  const TSNode body = field(node, "body");
  if (!name || ts_node_is_null(params) || ts_node_is_null(body)) return std::nullopt;
  Metadata meta;
  const std::vector<std::string> decorators = scopes::python_decorators(node, ctx.source, ctx.ancestors);
  if (!decorators.empty()) {
    std::string joined;
    for (const auto& d : decorators) {
      // Decorators `a` and `b` become "a,b"; without decorators the key is absent, not empty.
      if (!joined.empty()) joined += ',';
      joined += d;
    }
    meta["decorators"] = std::move(joined);
  }
  if (starts_async(node, ctx.source)) meta["async"] = "true";
  Visibility vis = Visibility::Public;
  // This test must come before the Private one, as `__init__` begins with an underscore too. It
  // gives Unknown, `_load` and `__load` give Private, and `load` stays Public.
  if (name->size() >= 2 && name->starts_with("__") && name->ends_with("__")) {
    vis = Visibility::Unknown;
  } else if (name->starts_with('_')) {
    vis = Visibility::Private;
  }
  std::optional<ReturnType> ret;
  if (auto t = syntax_node::field_text(node, ctx.source, "return_type")) ret = helpers::make_return_type(*t);
  return build_function(std::move(*name), node, ctx.source, "py", helpers::count_python_parameters(params), vis, body,
                        ctx.innermost_scope(), std::move(meta), std::move(ret),
                        helpers::extract_python_parameters_typed(params, ctx.source));
}

// Kinds are tested per language because grammars share names: `function_declaration` occurs in
// TypeScript, Swift and Go, each with its own builder. An unknown extension or a kind that no case
// takes gives nullopt, the normal answer for a node that is no function.
std::optional<FunctionDef> function_from_node(TSNode node, const BuildContext& ctx) {
  const auto file = semantic_language::classify(ctx.ext);
  if (!file) return std::nullopt;
  const std::string_view k = syntax_node::kind(node);
  switch (file->language) {
    case L::Rust:
      if (k == "function_item") return rust_function(node, ctx);
      return std::nullopt;
    case L::Python:
      if (k == "function_definition") return python_function(node, ctx);
      if (k == "lambda") return languages_python::python_lambda(node, ctx);
      return std::nullopt;
    case L::JavaScript:
    case L::TypeScript: return typescript_function(node, ctx);
    case L::Swift:
      if (k == "function_declaration" || k == "init_declaration" || k == "deinit_declaration") {
        return swift_function(node, ctx);
      }
      return std::nullopt;
    case L::Go:
      if (k == "function_declaration" || k == "method_declaration" || k == "func_literal") {
        return languages_go::go_function(node, ctx);
      }
      return std::nullopt;
    case L::Cpp:
      if (k == "function_definition") return languages_cpp::cpp_function(node, ctx);
      // An error anywhere under the member sends it to the constructor reader, and that answer is
      // final even when it is nullopt. Since this test stands before the header one,
      // cpp_declaration gets only field_declaration nodes without errors.
      if (k == "field_declaration" && ts_node_has_error(node)) {
        return languages_cpp::cpp_misparsed_field_constructor(node, ctx);
      }
      // What a header declares is its interface, documented where it is declared.
      if ((k == "field_declaration" || k == "declaration") &&
          (ctx.ext == "h" || ctx.ext == "hh" || ctx.ext == "hpp" || ctx.ext == "hxx")) {
        return languages_cpp::cpp_declaration(node, ctx);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarnwick::functions::languages
