#pragma once
// How far each name that a source file declares is visible.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::visibility {

enum class Visibility : std::uint8_t {
  Public,    // exported from its module, package, crate or translation unit
  Internal,  // visible inside it, not exported
  Private,   // restricted to the declaring file or scope
  Unknown,   // the language does not control it
};

// Bare name (as written, compared byte by byte) -> visibility; one entry per name.
using VisibilityMap = std::map<std::string, Visibility>;

using VisibilityPairs = std::vector<std::pair<std::string, Visibility>>;

// Builds a map from pairs in the order a scanner produced them; of equal names the
// last pair wins.
VisibilityMap build_map(VisibilityPairs pairs);

// The visibility of a Rust item from its leading text: "pub(crate)..." and "pub(..."
// internal, "pub " public, anything else (a bare "pub" too) private.
Visibility from_rust_visibility(std::string_view text);

// Adds a name or replaces the value it already has.
void insert(VisibilityMap& map, std::string name, Visibility value);

}  // namespace tarnwick::visibility
