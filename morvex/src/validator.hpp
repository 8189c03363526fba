#pragma once
// Checks a parsed map: every entry outside the Tests layer has a usable description,
// and every listed file exists below the root. Findings, never failures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "morvex/src/error.hpp"
#include "morvex/src/types.hpp"

namespace morvex::validator {

// One map entry as the validator sees it, with the number of its layer.
struct FlatEntry {
  std::string path;
  std::string description;
  std::uint8_t layer = 0;
  friend bool operator==(const FlatEntry&, const FlatEntry&) = default;
};

struct ValidationResult {
  std::vector<error::ValidationIssue> issues;
};

// The entries of all layers, layer by layer in document order.
std::vector<FlatEntry> flatten(const types::MorvexFile& map);

// "Add module doc comment" (a warning) for a description of at most 2 bytes outside
// layer 4; "File not found: {}" (an error) for a path that names nothing below `root`.
ValidationResult validate(const types::MorvexFile& map, const std::optional<std::filesystem::path>& root);

}  // namespace morvex::validator
