#pragma once
// The taxonomy of one run: the built-in rules with the repository's own added.

#include <filesystem>

#include "tarnwick/src/taxonomy/rules.hpp"

namespace tarnwick::taxonomy {

// The built-in taxonomy merged with "morvex-taxonomy.yaml" at the root. Any problem with
// the file (absent, not a regular file, too large, not UTF-8, not a readable taxonomy)
// gives the built-in taxonomy alone, silently.
rules::Taxonomy load_taxonomy(const std::filesystem::path& root);

}  // namespace tarnwick::taxonomy
