/*
 * Turns one Rust syntax node into a TypeDef when it is a named struct, enum or trait, and gives
 * nothing for other nodes. A struct also gets its fields, and the serde rule from the attributes
 * before it goes into their extraction; enums and traits get counts only. Method counts of structs
 * and enums are looked up by name in the context, while a trait's are counted in its own body.
 */
#include "tarnwick/src/syntax_node.hpp"
#include "tarnwick/src/types/languages.hpp"

namespace tarnwick::types::languages::rust {

using model::TypeKind;
using model::TypeSpan;

namespace {

// The serde rule of the attributes directly in front of the struct.
std::optional<std::string> container_rule(TSNode node, std::string_view text, tree_walk::Ancestors ancestors) {
  const TSNode parent = syntax_node::parent(ancestors);
  if (ts_node_is_null(parent)) return std::nullopt;
  std::vector<std::string_view> run;
  syntax_node::for_each_child(parent, [&](TSNode child, const char*) {
    if (syntax_node::same(child, node)) return false;
    if (syntax_node::is(child, "attribute_item")) {
      run.push_back(syntax_node::text(child, text));
    } else {
      // Any other sibling ends the run, so in `#[a] struct A; #[b] struct B;` the search for B
      // keeps only `#[b]`.
      run.clear();
    }
    return true;
  });
  for (std::string_view attr : run) {
    // The first attribute in source order that yields a rule wins.
    if (auto rule = helpers::serde_rename_all(attr)) return rule;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TypeDef> rust_type(TSNode node, const TypeContext& ctx) {
  const bool is_struct = syntax_node::is(node, "struct_item");
  const bool is_enum = !is_struct && syntax_node::is(node, "enum_item");
  const bool is_trait = !is_struct && !is_enum && syntax_node::is(node, "trait_item");
  if (!is_struct && !is_enum && !is_trait) return std::nullopt;
  auto name = helpers::child_text(node, ctx.text, "name");
  if (!name) return std::nullopt;
  TypeDef t;
  t.visibility = visibility::from_rust_visibility(syntax_node::text(node, ctx.text));
  t.span = TypeSpan::from_node(node);
  const TSNode body = syntax_node::field(node, "body");
  if (is_struct) {
    t.kind = TypeKind::Struct;
    t.fields = helpers::extract_rust_struct_fields(node, ctx.text, container_rule(node, ctx.text, ctx.ancestors));
    t.field_count = t.fields.size();
    t.method_count = helpers::methods_of(ctx.counts, *name);
  } else if (is_enum) {
    t.kind = TypeKind::Enum;
    t.field_count = syntax_node::count_direct_children(body, {"enum_variant"});
    t.method_count = helpers::methods_of(ctx.counts, *name);
  } else {
    t.kind = TypeKind::Trait;
    t.method_count = syntax_node::count_direct_children(body, {"function_item", "function_signature_item"});
  }
  // Moved out last, because the method lookups above still read the name.
  t.name = std::move(*name);
  return t;
}

}  // namespace tarnwick::types::languages::rust
