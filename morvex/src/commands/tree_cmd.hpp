#pragma once
// The code map's subsystem hierarchy: one line per subsystem with its purpose, or, from
// depth 2, each subsystem with up to five of its files, hotspots and entry points first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::tree_cmd {

// The widest padding the one-line listing uses: a longer name is printed whole, with
// no filling after it.
inline constexpr std::size_t kMaxNameWidth = 65535;

// A subsystem's files in listing order: its hotspots (also those it does not list),
// then its listed entry points, then the rest of its list, each in stored order.
std::vector<std::string> ordered_files(const index::SubsystemIndex& subsystem,
                                       const std::unordered_set<std::string>& entry_points);

// Prints the hierarchy: depth 0 and 1 the one-line listing, 2 or more the file detail.
base::Status tree(const std::filesystem::path& root, std::uint8_t depth);

}  // namespace morvex::commands::tree_cmd
