#pragma once
// The labels of one source file and the badges of each of its functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::taxonomy {

struct FunctionSemanticBadges {
  std::string name;
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t name_line = 0;
  std::uint64_t name_column = 0;
  std::vector<std::string> behaviors;  // ascending, unique
  std::vector<std::string> coupling;   // "side-effecting" or "pure-computation"
  std::vector<std::string> surface;    // ascending, unique

  friend bool operator==(const FunctionSemanticBadges&, const FunctionSemanticBadges&) = default;
};

struct SemanticBadges {
  std::vector<std::string> roles;  // best first, unique
  std::optional<std::string> domain;
  std::vector<std::string> mechanisms;  // at most two, best first
  std::vector<std::string> behaviors;
  std::vector<std::string> coupling;
  std::vector<std::string> surface;  // ascending, unique
  std::vector<FunctionSemanticBadges> functions;  // function order

  friend bool operator==(const SemanticBadges&, const SemanticBadges&) = default;
};

}  // namespace tarnwick::taxonomy
