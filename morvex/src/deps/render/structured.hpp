#pragma once
// The structured listing of the dependency graph ("DependencyGraph:"): every map entry
// in one section (entry points, high fan-in hotspots, each layer, tests, each
// sub-project), files with the same dependencies and dependents in one row, every file
// named by its shortest unique alias.

#include <cstddef>
#include <cstdint>
#include <compare>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "morvex/src/deps/render/aliases.hpp"
#include "morvex/src/types.hpp"

namespace morvex::deps::render::structured {

struct Entrypoints {
  friend auto operator<=>(const Entrypoints&, const Entrypoints&) = default;
};
struct Hotspots {
  friend auto operator<=>(const Hotspots&, const Hotspots&) = default;
};
struct LayerSection {
  std::uint8_t number = 0;
  std::string name;
  friend auto operator<=>(const LayerSection&, const LayerSection&) = default;
};
struct Tests {
  friend auto operator<=>(const Tests&, const Tests&) = default;
};
struct Subproject {
  std::string name;
  friend auto operator<=>(const Subproject&, const Subproject&) = default;
};
// Sections compare by alternative first, in this order.
using SectionKey = std::variant<Entrypoints, Hotspots, LayerSection, Tests, Subproject>;

struct StructuredRow {
  std::string files;                     // aliases, ascending, joined with ", "
  std::vector<std::string> imports;      // aliases, ascending
  std::vector<std::string> imported_by;  // aliases, ascending
  friend bool operator==(const StructuredRow&, const StructuredRow&) = default;
};

// (dependency paths, dependent paths), each ascending, to the section's paths with them.
using RowGroups = std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, std::vector<std::string>>;

std::string render_structured(const types::DependencyMap& graph, const types::MorvexFile& map,
                              std::size_t hotspot_threshold);

std::vector<StructuredRow> collapse_rows(const RowGroups& groups, const aliases::AliasTable& table);
std::vector<std::string> sort_aliases(std::vector<std::string> paths, const aliases::AliasTable& table);
std::string sort_and_join(std::vector<std::string> texts);

}  // namespace morvex::deps::render::structured
