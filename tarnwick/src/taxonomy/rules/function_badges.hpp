#pragma once
// Behaviour, coupling and surface badges of functions, and their fold into the badges
// of a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/concurrency/model.hpp"
#include "tarnwick/src/error_handling/model.hpp"
#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/taxonomy/badges.hpp"

namespace tarnwick::taxonomy::rules::function_badges {

// The badges of every function of the file, in function order, from its memoised facts.
std::vector<FunctionSemanticBadges> classify_functions(std::string_view path, std::string_view text);

// The same from the file's function records and sites.
std::vector<FunctionSemanticBadges> classify_function_records(
    std::string_view text, const std::vector<functions::model::FunctionDef>& functions,
    const std::vector<error_handling::model::ErrorHandlingSite>& error_sites,
    const std::vector<concurrency::model::ConcurrencySite>& concurrency_sites);

// The behaviour badge of one error-handling site.
std::string behavior_from_error_site(const error_handling::model::ErrorHandlingSite& site);

// The behaviour badge of one concurrency site.
std::string behavior_from_concurrency_site(const concurrency::model::ConcurrencySite& site);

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
