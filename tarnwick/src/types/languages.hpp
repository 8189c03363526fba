#pragma once
// The type builders by extension, the per-file method counts, and the builders of
// each language (one namespace per language file below languages/).

#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/src/ancestors.hpp"
#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/types/helpers.hpp"
#include "tarnwick/src/types/model.hpp"

struct TSNode;

namespace tarnwick::types::languages {

using helpers::MethodCounts;
using model::TypeDef;
using model::Visibility;

// The walk's view of a node: the file and the node's ancestors.
struct TypeContext {
  std::string_view text;
  std::string_view path;
  std::string_view ext;
  tree_walk::Ancestors ancestors;
  const MethodCounts& counts;
};

std::optional<TypeDef> type_from_node(TSNode node, const TypeContext& ctx);
MethodCounts external_method_counts(std::string_view ext, const std::vector<functions::model::FunctionDef>& functions);
bool is_header(std::string_view path);

}  // namespace tarnwick::types::languages

namespace tarnwick::types::languages::rust {
std::optional<TypeDef> rust_type(TSNode node, const TypeContext& ctx);
}

namespace tarnwick::types::languages::swift {
std::optional<TypeDef> swift_type(TSNode node, const TypeContext& ctx);
// The declaration's own modifier; internal without one, or once a body starts.
Visibility swift_decl_visibility(TSNode node, std::string_view text);
Visibility parse_vis(TSNode node, std::string_view text);
}  // namespace tarnwick::types::languages::swift

namespace tarnwick::types::languages::cpp {
std::optional<TypeDef> cpp_type(TSNode node, const TypeContext& ctx);
Visibility cpp_visibility(TSNode node, std::string_view text, std::string_view path, tree_walk::Ancestors ancestors);
bool has_descendant_kind(TSNode node);
std::optional<std::string> cpp_name_from_error_sibling(TSNode node, std::string_view text);
}  // namespace tarnwick::types::languages::cpp

namespace tarnwick::types::languages::dynamic {
std::optional<TypeDef> go_type(TSNode node, const TypeContext& ctx);
std::optional<TypeDef> python_type(TSNode node, std::string_view text);
std::optional<TypeDef> typescript_type(TSNode node, const TypeContext& ctx);
// Public when exported, else internal.
Visibility export_visibility(TSNode node, std::string_view text, std::string_view ext, tree_walk::Ancestors ancestors);
}  // namespace tarnwick::types::languages::dynamic
