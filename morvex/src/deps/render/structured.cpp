/*
 * Builds the text listing in stages: aliases and neighbour sets from the graph, a section for each
 * map entry, then rows of files that share both neighbour lists. Grouping works on full paths;
 * aliases serve for ordering and output, so their table is built first. Ordered containers and
 * sorts fix the order of sections, rows and names.
 */
#include "morvex/src/deps/render/structured.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "morvex/src/deps.hpp"
#include "morvex/src/path_utils.hpp"

namespace morvex::deps::render::structured {

namespace {

std::string title(const SectionKey& key) {
  struct Title {
    std::string operator()(const Entrypoints&) const { return "Entrypoints"; }
    std::string operator()(const Hotspots&) const { return "High Fan-In Hotspots"; }
    std::string operator()(const LayerSection& s) const { return fmt::format("Layer {} -- {}", s.number, s.name); }
    std::string operator()(const Tests&) const { return "Tests"; }
    std::string operator()(const Subproject& s) const { return "Subproject -- " + s.name; }
  };
  // The visitor needs an overload for each alternative, so a new kind of section does not compile
  // until it has a title.
  return std::visit(Title{}, key);
}

std::string bracketed(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + "]";
}

}  // namespace

std::string sort_and_join(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += texts[i];
  }
  return out;
}

std::vector<std::string> sort_aliases(std::vector<std::string> paths, const aliases::AliasTable& table) {
  for (std::string& p : paths) p = aliases::alias_for(p, table);
  // Sorted after translation because alias order can differ from path order: "a/z.h" and "b/c.h"
  // may become "z.h" and "c.h".
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<StructuredRow> collapse_rows(const RowGroups& groups, const aliases::AliasTable& table) {
  std::vector<StructuredRow> rows;
  rows.reserve(groups.size());
  for (const auto& [pair, paths] : groups) {
    rows.push_back({sort_and_join(sort_aliases(paths, table)), sort_aliases(pair.first, table),
                    sort_aliases(pair.second, table)});
  }
  // The groups arrive ordered by their neighbour lists, so the rows are put in order of their file
  // names here.
  std::stable_sort(rows.begin(), rows.end(), [](const StructuredRow& a, const StructuredRow& b) { return a.files < b.files; });
  return rows;
}

std::string render_structured(const types::DependencyMap& graph, const types::MorvexFile& map,
                              std::size_t hotspot_threshold) {
  const aliases::AliasTable table = aliases::build_shortest_unique_names(graph.nodes);
  std::map<std::string, std::set<std::string>> dependencies;
  std::map<std::string, std::set<std::string>> dependents;
  for (const types::DepNode& n : graph.nodes) {
    dependencies[n.path];
    dependents[n.path];
  }
  for (const types::DepEdge& e : graph.edges) {
    // The sets merge several edges between the same two files, say an import and a call, into one
    // name.
    dependencies[e.from].insert(e.to);
    dependents[e.to].insert(e.from);
  }
  const auto fan_in = compute_fan_in(graph);

  std::map<SectionKey, std::vector<std::string>> sections;
  for (const types::Layer& layer : map.layers) {
    for (const types::FileEntry& entry : layer.entries) {
      SectionKey key;
      const auto into = dependents.find(entry.path);
      const auto f = fan_in.find(entry.path);
      // The first match decides, so the order matters: a sub-project's file goes to its
      // sub-project even when it is in layer 4 or has many dependents, and a layer 3 file that has
      // dependents can still become a hotspot.
      if (entry.subproject) {
        key = Subproject{*entry.subproject};
      } else if (layer.number == 4) {
        key = Tests{};
      } else if (layer.number == 3 && (into == dependents.end() || into->second.empty())) {
        key = Entrypoints{};
      } else if ((f == fan_in.end() ? 0 : f->second) >= hotspot_threshold) {
        // A file absent from the fan-in counts as 0, so a threshold of 0 makes a hotspot of every
        // entry that gets this far.
        key = Hotspots{};
      } else {
        key = LayerSection{layer.number, layer.name};
      }
      sections[key].push_back(entry.path);
    }
  }

  const auto list_of = [](const std::map<std::string, std::set<std::string>>& table, const std::string& path) {
    const auto it = table.find(path);
    return it == table.end() ? std::vector<std::string>{} : std::vector<std::string>(it->second.begin(), it->second.end());
  };
  std::string out = "DependencyGraph:\n";
  for (auto& [key, paths] : sections) {
    std::vector<std::pair<std::string, std::string>> by_alias;
    by_alias.reserve(paths.size());
    // The paths are moved out of the section, which is not read again.
    for (std::string& p : paths) by_alias.emplace_back(aliases::alias_for(p, table), std::move(p));
    std::stable_sort(by_alias.begin(), by_alias.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += fmt::format("  # --- {} ---\n", title(key));
    RowGroups groups;
    for (auto& [alias, path] : by_alias) {
      // Both lists come from sets and so are ascending, which makes equal neighbours give equal
      // keys. If "a.h" and "b.h" both import only "c.h" and nothing imports them, they share the
      // row "a.h, b.h".
      groups[{list_of(dependencies, path), list_of(dependents, path)}].push_back(std::move(path));
    }
    for (const StructuredRow& row : collapse_rows(groups, table)) {
      // Paths as the map's entries write them, each row on its own lines.
      out += fmt::format("  {}:\n    Imports: {}\n    ImportedBy: {}\n", path_utils::map_path_text(row.files),
                         path_utils::map_path_text(bracketed(row.imports)),
                         path_utils::map_path_text(bracketed(row.imported_by)));
    }
  }
  return out;
}

}  // namespace morvex::deps::render::structured
