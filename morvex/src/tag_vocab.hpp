#pragma once
// The legend entries of the map's parameterised tags: one per role, surface and quality
// value ("ROLE:model", ...) and one for the evidence lines.

#include <string_view>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::tag_vocab {

types::LegendEntry legend(std::string_view tag, std::string_view definition);

// The 31 entries, always the same, in legend order.
std::vector<types::LegendEntry> parameterized_legend_entries();

}  // namespace morvex::tag_vocab
