#pragma once
// The function builders: which nodes are functions in each language and how their
// records are read, and the record assembly they share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/ancestors.hpp"
#include "tarnwick/src/functions/model.hpp"

struct TSNode;

namespace tarnwick::functions::languages {

using model::FunctionDef;
using model::Metadata;
using model::ParameterDef;
using model::ReturnType;
using model::Visibility;

// What a builder may read besides the node: the file, and the walk's ancestors and scopes.
struct BuildContext {
  std::string_view source;
  std::string_view ext;
  tree_walk::Ancestors ancestors;
  const std::vector<std::string>& scopes;

  std::optional<std::string> innermost_scope() const {
    if (scopes.empty()) return std::nullopt;
    return scopes.back();
  }
};

// The builder dispatch by extension and node kind.
std::optional<FunctionDef> function_from_node(TSNode node, const BuildContext& ctx);

// Spans and body measures around the parts a builder read.
FunctionDef build_function(std::string name, TSNode function, std::string_view source, std::string_view ext,
                           std::uint64_t parameter_count, Visibility visibility, TSNode body,
                           std::optional<std::string> scope, Metadata metadata, std::optional<ReturnType> return_type,
                           std::vector<ParameterDef> parameters);

std::optional<FunctionDef> rust_function(TSNode node, const BuildContext& ctx);
std::optional<FunctionDef> python_function(TSNode node, const BuildContext& ctx);

Metadata single_metadata(std::string key, std::string value);

}  // namespace tarnwick::functions::languages

namespace tarnwick::functions::languages_python {
std::optional<model::FunctionDef> python_lambda(TSNode node, const languages::BuildContext& ctx);
}  // namespace tarnwick::functions::languages_python

namespace tarnwick::functions::languages_cpp {
std::optional<model::FunctionDef> cpp_function(TSNode node, const languages::BuildContext& ctx);
std::optional<model::FunctionDef> cpp_misparsed_field_constructor(TSNode node, const languages::BuildContext& ctx);
// A function or method declared without a body (a prototype, a member declaration), with
// the metadata "declaration"; none for any other declaration or a deleted or defaulted
// member.
std::optional<model::FunctionDef> cpp_declaration(TSNode node, const languages::BuildContext& ctx);
// The return type as written: qualifiers before the type, the type, the pointer and
// reference marks of the declarator, or the trailing type after `auto`.
std::optional<model::ReturnType> cpp_return_type(TSNode node, std::string_view source);
// The access section of a member inside a class body; none outside one.
std::optional<model::Visibility> cpp_member_access_visibility(TSNode node, std::string_view source,
                                                               tree_walk::Ancestors ancestors);
// A definition the type extractor reads as a class behind a macro
// (`class EXPORT_MACRO Widget { ... };`).
bool is_macro_class_shape(TSNode function_definition);
}  // namespace tarnwick::functions::languages_cpp

namespace tarnwick::functions::languages_go {
std::optional<model::FunctionDef> go_function(TSNode node, const languages::BuildContext& ctx);
// The last run of identifier characters in the receiver's text.
std::optional<std::string> receiver_type_name(TSNode receiver, std::string_view source);
std::optional<std::string> last_identifier(std::string_view text);
}  // namespace tarnwick::functions::languages_go
