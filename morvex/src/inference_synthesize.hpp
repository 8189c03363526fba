#pragma once
// A sentence from a file's semantic badges: its first role, then its domain (or a noun
// taken from its path) and the mechanisms it uses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/taxonomy/badges.hpp"

namespace morvex::inference_synthesize {

// "{role} {domain}[ via {mechanisms}].", or with no domain "{role} for {path noun} via
// {mechanisms}."; none without a role or with nothing to say after it.
std::optional<std::string> synthesize_with_path_fallback(const tarnwick::taxonomy::SemanticBadges& badges,
                                                         std::string_view local_path);

// The first two distinct non-empty entries, trimmed, in order.
std::vector<std::string> normalized_mechanisms(const std::vector<std::string>& mechanisms);

// mod, lib, main, util, utils, index, default, helpers: path words too generic for a noun.
bool is_generic_path_token(std::string_view word);

}  // namespace morvex::inference_synthesize
