#pragma once
// Map documents and dependency graphs built in a test: entries from (layer, path)
// pairs, in the order given, each layer once, layers in ascending number.

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "morvex/src/types.hpp"

namespace morvex_test {

struct MapEntry {
  std::uint8_t layer = 1;
  std::string path;
};

inline morvex::types::MorvexFile make_map(const std::vector<MapEntry>& entries) {
  std::map<std::uint8_t, std::vector<morvex::types::FileEntry>> by_layer;
  for (const auto& e : entries) {
    morvex::types::FileEntry fe;
    fe.path = e.path;
    by_layer[e.layer].push_back(std::move(fe));
  }
  morvex::types::MorvexFile map;
  for (auto& [number, list] : by_layer) {
    map.layers.push_back({number, std::string(morvex::types::kLayerNames[number % 5]), std::move(list)});
  }
  return map;
}

// The entry of `path` (the first in map order); the map must hold it.
inline morvex::types::FileEntry& entry_of(morvex::types::MorvexFile& map, std::string_view path) {
  for (auto& layer : map.layers) {
    for (auto& e : layer.entries) {
      if (e.path == path) return e;
    }
  }
  static morvex::types::FileEntry none;
  return none;
}

inline morvex::types::DepEdge edge(std::string from, std::string to,
                                   morvex::types::DepKind kind = morvex::types::DepKind::Import,
                                   bool intra_package = false) {
  return {std::move(from), std::move(to), kind, intra_package};
}

// The graph of a run of deps::analyze with what it wrote to standard error.
struct Analysis {
  morvex::types::DependencyMap graph;
  std::string warnings;
};

inline Analysis analyze_capturing(const std::filesystem::path& root, const morvex::types::MorvexFile& map,
                                  const morvex::deps::FileFactsSource& facts = {}) {
  testing::internal::CaptureStderr();
  Analysis run{morvex::deps::analyze(root, map, facts), ""};
  run.warnings = testing::internal::GetCapturedStderr();
  return run;
}

// The graph of a run that must write no warning.
inline morvex::types::DependencyMap analyze_without_warnings(const std::filesystem::path& root,
                                                            const morvex::types::MorvexFile& map) {
  Analysis run = analyze_capturing(root, map);
  EXPECT_EQ(run.warnings, "");
  return std::move(run.graph);
}

}  // namespace morvex_test

namespace morvex::types {

// GoogleTest's printer for an edge in a failure message.
inline void PrintTo(const DepEdge& e, std::ostream* os) {
  *os << e.from << " -> " << e.to << " (" << base::enum_words::EnumWords<DepKind>::words[static_cast<int>(e.kind)]
      << (e.intra_package ? ", intra-package)" : ")");
}

}  // namespace morvex::types
