#pragma once
// Which syntax nodes shape control flow, per language.

#include <optional>
#include <string_view>

#include "tarnwick/src/ancestors.hpp"
#include "tarnwick/src/control_flow/model.hpp"
#include "tarnwick/src/semantic_language.hpp"

struct TSNode;

namespace tarnwick::control_flow::languages {

using model::ControlFlowKind;

// The node's kind for the file's extension; none for nodes that do not shape control flow.
std::optional<ControlFlowKind> kind_for_node(TSNode node, std::string_view source, std::string_view ext);

// The same for a language already taken from the extension.
std::optional<ControlFlowKind> kind_for_language(TSNode node, std::string_view source,
                                                 semantic_language::SemanticLanguage lang);
bool is_else_if_in(tree_walk::Ancestors ancestors, semantic_language::SemanticLanguage lang);

// Whether an `if` stands in else-if position: its parent is an else clause (Rust,
// TypeScript/JavaScript, C/C++) or an if statement (Go, Swift).
bool is_else_if_context(TSNode node, tree_walk::Ancestors ancestors, std::string_view ext);

// Some direct child (named or not) has exactly the kind.
bool has_direct_if_child(TSNode node, std::string_view kind);

// The Go part of the classifier.
std::optional<ControlFlowKind> go_kind(TSNode node);

}  // namespace tarnwick::control_flow::languages
