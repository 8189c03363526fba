#pragma once
// Where a declaration is named: the start of its name rather than of the whole
// declaration with its attributes, comments, modifiers or return type.

#include <cstdint>
#include <optional>

struct TSNode;  // callers include <tree_sitter/api.h>

namespace tarnwick::name_anchor {

// 1-based line and 0-based byte column.
struct AnchorPosition {
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  friend bool operator==(const AnchorPosition&, const AnchorPosition&) = default;
};

AnchorPosition name_anchor(const TSNode& declaration);

// The first identifier-like node of the subtree in depth-first order (the node itself
// when it is one).
std::optional<TSNode> first_ident_like(const TSNode& node);

}  // namespace tarnwick::name_anchor
