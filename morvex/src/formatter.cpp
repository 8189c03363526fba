/*
 * Turns the map document and the index records into text by appending to one growing string.
 * render_from_index takes title, purpose and legend from the document, then passes the string on
 * to write_index_layers, which writes a heading per layer and has each record rendered as an entry
 * below it. The entries come from the records alone; the layers inside the document matter only
 * for the names that layer_names draws from them.
 */
#include "morvex/src/formatter.hpp"

#include <set>

#include <fmt/format.h>

#include "base/src/json/toml_form.hpp"
#include "morvex/src/path_utils.hpp"

namespace morvex::formatter {

namespace {

template <class Tag>
std::string joined_names(const std::vector<Tag>& tags) {
  std::string out;
  for (const Tag& t : tags) {
    if (!out.empty()) out += ',';
    out += types::stored_name(t);
  }
  return out;
}

void write_entry(std::string& out, const index::FileEntry& r) {
  out += fmt::format("`{}`\n", path_utils::map_path_text(r.path));
  // Only the view is shortened; the record keeps its text. A description such as "```parser" comes
  // out as "parser", so that leading backticks do not open a code span or fence under the path
  // line.
  std::string_view description = r.description;
  while (description.starts_with('`')) description.remove_prefix(1);
  out += description;
  if (r.hotspot) out += " [HOTSPOT]";
  if (r.role) out += fmt::format(" [ROLE:{}]", types::stored_name(*r.role));
  if (!r.surface_tags.empty()) out += fmt::format(" [SURFACE:{}]", joined_names(r.surface_tags));
  if (!r.quality_tags.empty()) out += fmt::format(" [QUALITY:{}]", joined_names(r.quality_tags));
  out += '\n';
  if (!r.exports.empty()) out += fmt::format("Exports: {}\n", fmt::join(r.exports, ", "));
  if (r.semantic_summary) out += fmt::format("Semantic: {}\n", *r.semantic_summary);
  if (!r.evidence_lines.empty()) {
    out += "Evidence:\n";
    for (const std::string& line : r.evidence_lines) out += fmt::format("- {}\n", line);
  }
  out += '\n';
}

}  // namespace

LayerNames layer_names(const types::MorvexFile& map) {
  LayerNames names;
  for (const types::Layer& layer : map.layers) names[layer.number] = layer.name;
  return names;
}

void write_index_layers(std::string& out, const std::vector<index::FileEntry>& records, const LayerNames& names) {
  // Records in layers 3, 1, 3 give headings 1 and 3 once each: the set sorts the numbers and drops
  // repeats, and a layer without records gets no heading.
  std::set<std::uint8_t> numbers;
  for (const index::FileEntry& r : records) numbers.insert(r.layer);
  for (const std::uint8_t number : numbers) {
    const auto named = names.find(number);
    out += fmt::format("## Layer {} -- {}\n\n", number, named != names.end() ? named->second : "Unknown");
    for (const index::FileEntry& r : records) {
      if (r.layer == number) write_entry(out, r);
    }
  }
}

std::string render_from_index(const std::vector<index::FileEntry>& records, const types::MorvexFile& map,
                              const LayerNames& names) {
  std::string out = fmt::format("# {} -- morvex\n\n", map.project_name);
  if (!map.purpose.empty()) out += fmt::format("**Purpose:** {}\n\n", map.purpose);
  if (!map.legend.empty()) {
    out += "## Legend\n\n";
    for (const types::LegendEntry& e : map.legend) out += fmt::format("`[{}]` {}\n\n", e.tag, e.definition);
  }
  write_index_layers(out, records, names);
  return out;
}

std::string dependency_section(std::string_view listing) {
  // The closing fence follows the listing directly, so a listing that is not empty must end in a
  // line feed.
  return fmt::format("\n## DependencyGraph\n\n```yaml\n{}```\n", listing);
}

base::Result<std::string> to_json(const types::MorvexFile& map) { return base::json::codec::to_json(map); }

base::Result<std::string> to_toml(const types::MorvexFile& map) { return base::json::toml_form::to_toml(map); }

std::vector<std::string_view> append_surface(const std::vector<types::SurfaceTag>& tags) {
  std::vector<std::string_view> out;
  out.reserve(tags.size());
  for (const types::SurfaceTag t : tags) out.push_back(types::stored_name(t));
  return out;
}

}  // namespace morvex::formatter
