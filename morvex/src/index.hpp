#pragma once
// The code map's record of one subsystem, one element of .morvex/subsystems.json.

#include <cstdint>
#include <string>
#include <vector>

namespace morvex::index {

struct SubsystemIndex {
  std::string name;
  std::string purpose;
  std::vector<std::string> files;  // repository-relative paths
  std::vector<std::string> interface_symbols;
  std::vector<std::string> hotspot_files;
  double internal_edge_density = 0.0;
  std::uint32_t external_callers = 0;

  friend bool operator==(const SubsystemIndex&, const SubsystemIndex&) = default;
};

}  // namespace morvex::index
