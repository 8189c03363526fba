#pragma once
// Role labels added beside the rule roles: a hint comment, or the shape of the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/harvester.hpp"

namespace tarnwick::taxonomy::rules::role_inference {

// Appends the label unless the list holds it already.
void push_role(std::vector<std::string>& roles, std::string_view label);

// What the shape of a file is made of, counted once.
struct ShapeCounts {
  std::uint64_t types = 0;              // T
  std::uint64_t types_with_fields = 0;  // D
  std::uint64_t methods = 0;            // M: the types' method counts summed
  std::uint64_t functions = 0;          // F
  std::uint64_t pure_functions = 0;     // P: functions of coupling "pure-computation"
  std::uint64_t exports = 0;            // E
  std::uint64_t statics = 0;            // S
  std::uint64_t calls = 0;              // C: call sites of every kind
};

// The twelve shape checks in order ("controller", "config", "model", "utility"), each
// label at the place of its first check.
std::vector<std::string> heuristic_roles(std::string_view path, std::string_view text,
                                         const harvester::SemanticFingerprint& fingerprint,
                                         const std::vector<std::string>& type_names, const ShapeCounts& counts);

// The roles of a file no role rule matched: its hint, else none for a test file, else
// the heuristic roles.
std::vector<std::string> roles_without_rules(std::string_view path, std::string_view text,
                                             const harvester::SemanticFingerprint& fingerprint,
                                             const std::vector<std::string>& type_names, const ShapeCounts& counts);

}  // namespace tarnwick::taxonomy::rules::role_inference
