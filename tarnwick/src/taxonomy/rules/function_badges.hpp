#pragma once
// Behaviour, coupling and surface badges of functions, and their fold into the badges
// of a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/taxonomy/badges.hpp"

namespace tarnwick::taxonomy::rules::function_badges {

// The function's slice of the text; empty when the range is reversed, runs past the text
// or cuts a UTF-8 character.
std::string_view body_text(std::string_view text, std::uint64_t start_byte, std::uint64_t end_byte);

// The lower-cased body mentions file access.
bool body_matches_persistence(std::string_view body);

// True when the behaviours hold one that changes state outside the function.
bool has_side_effects(const std::vector<std::string>& behaviors);

// "database", "external-api", "http-handler" and "template", as the lower-cased body
// shows them, in that order.
std::vector<std::string> surface_from_body(std::string_view body);

// The statics' badges and every function's behaviours, ascending and unique.
std::vector<std::string> aggregate_behaviors(const std::vector<FunctionSemanticBadges>& functions,
                                             const std::vector<std::string>& static_badges);

// "side-effecting" alone when the statics own state; else the coupling kinds of the
// functions, ascending.
std::vector<std::string> aggregate_coupling(const std::vector<FunctionSemanticBadges>& functions,
                                            const std::vector<std::string>& static_badges);

// Every function's surface badges, ascending and unique.
std::vector<std::string> aggregate_surface(const std::vector<FunctionSemanticBadges>& functions);

}  // namespace tarnwick::taxonomy::rules::function_badges
