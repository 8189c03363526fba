#pragma once
// Visibility of Swift declarations at every depth, from a walk over the syntax tree.

#include <string_view>

#include "tarnwick/src/language.hpp"

struct TSNode;

namespace tarnwick::language::swift {

// Parses the text with the Swift grammar; no tree gives the empty map.
VisibilityMap extract_symbol_visibilities(std::string_view text);

// Adds the declarations of the node's subtree; the last of equal names wins.
void collect_visibilities(const TSNode& node, std::string_view text, VisibilityMap& map);

// The declaration's own visibility modifier, Internal without one.
Visibility decl_visibility(const TSNode& node, std::string_view text);

// "open" and "public..." are Public, "private" and "fileprivate" Private, any
// other modifier Internal.
Visibility parse_vis(const TSNode& node, std::string_view text);

}  // namespace tarnwick::language::swift
