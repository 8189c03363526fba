#pragma once
// The rendered map MORVEX.md: the one-file, human- and agent-readable form of the code
// map, drawn from the map document and the files index; and its JSON and TOML forms.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"

namespace morvex::formatter {

// Layer number to layer name; a number missing here is shown as "Unknown".
using LayerNames = std::map<std::uint8_t, std::string>;

// The names of the document's layers; when two share a number the later one wins.
LayerNames layer_names(const types::MorvexFile& map);

// The Markdown map without its dependency section: title, purpose, legend, then the
// records' layers in ascending number, each record in list order.
std::string render_from_index(const std::vector<index::FileEntry>& records, const types::MorvexFile& map,
                              const LayerNames& names);

// Appends the layer headings and entry blocks of `render_from_index`.
void write_index_layers(std::string& out, const std::vector<index::FileEntry>& records, const LayerNames& names);

// "\n## DependencyGraph\n\n```yaml\n{listing}```\n".
std::string dependency_section(std::string_view listing);

// The document as pretty JSON (two-space indentation, the document's order).
base::Result<std::string> to_json(const types::MorvexFile& map);

// The document as TOML, the same keys in the same order.
base::Result<std::string> to_toml(const types::MorvexFile& map);

// The names of the surface tags, in order.
std::vector<std::string_view> append_surface(const std::vector<types::SurfaceTag>& tags);

}  // namespace morvex::formatter
