#pragma once
// The file-level dependency graph of a mapped repository (deps::analyze): one node per
// mapped source file, one edge per import, call or export wiring between two of them;
// and what the graph says of each file: fan-in, topology, hotspot and risk, layer
// violations. Nothing here writes a file; problems are "warning: " lines on standard
// error.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/types.hpp"
#include "tarnwick/src/calls/model.hpp"

namespace tarnwick::facts {
struct Facts;
}

namespace morvex::deps {

// What a caller that has already read and analysed a mapped file hands over, so that
// the analysis reads and parses it no second time. The views and pointers must stay
// valid for the call of analyze.
struct FileFacts {
  std::string_view text;                                           // valid UTF-8
  const tarnwick::calls::model::CallExtraction* calls = nullptr;   // null: extracted from the text
  const std::optional<std::vector<std::string>>* export_names = nullptr;  // null: extracted from the text
  const std::array<unsigned char, 32>* digest = nullptr;  // SHA-256 of `text`; null: taken from the text
  const tarnwick::facts::Facts* facts = nullptr;  // its functions and types; null: extracted from the text
};

// The facts of a map path, or none when the analysis is to read the file itself.
using FileFactsSource = std::function<std::optional<FileFacts>(std::string_view path)>;

// What one analysis leaves for the next of the same root (deps/analyze_impl.hpp).
struct GraphMemo;

// The dependency graph of `map`'s source files under `root`. Never fails. With `memo`,
// a file keeps its earlier edges while its text and everything its edges depend on are
// unchanged, and the memo then holds this run's.
types::DependencyMap analyze(const std::filesystem::path& root, const types::MorvexFile& map,
                             const FileFactsSource& facts = {}, GraphMemo* memo = nullptr);

// ----- measures ---------------------------------------------------------------------
// Counted edges: those not within one package whose target is not build-only. Every
// table is keyed by target path.

// 1 per counted edge.
std::map<std::string, std::uint32_t> compute_fan_in(const types::DependencyMap& graph);
// 2 per counted Call edge, 1 per other counted edge.
std::map<std::string, std::uint32_t> compute_weighted_fan_in(const types::DependencyMap& graph);
// The tags of the targets that classify_target_topology tags.
std::map<std::string, types::TopologyTag> classify_topology(const types::DependencyMap& graph);
// "global-util" for four or more importers from three or more domains; "domain-contract"
// for three or more importers mostly of one domain when the target's name or a
// directory names a contract; else nothing.
std::optional<std::pair<std::string, types::TopologyTag>> classify_target_topology(
    std::string_view target, const std::set<std::string>& importers);
// Sets every map entry's hotspot flag, topology and risk score from the graph.
void apply_dependency_tags(types::MorvexFile& map, const types::DependencyMap& graph);
// "Layer violation: {} (L{}) depends on {} (L{})" for each edge into a higher layer,
// ascending byte order.
std::vector<std::string> check_layer_violations(const types::DependencyMap& graph, const types::MorvexFile& map);
// Moves files whose layer the inference only presumed, as the graph shows it: a layer-0
// file that imports code takes the layer of what it imports (layer 1 at least); a module
// root or a tests-layer file that non-test code imports drops to its lowest importer's
// layer (not below layer 1); an entry point only by its name or its command-line library
// that a lower layer imports takes its library layer; an engine file by its stereotype
// alone that a domain file imports, and that does not import that file back, joins the
// domain. Other edges into a higher layer stay reported. The graph's nodes take the new
// layers.
void settle_layers(types::MorvexFile& map, types::DependencyMap& graph);

}  // namespace morvex::deps
