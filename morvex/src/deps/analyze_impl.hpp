#pragma once
// The steps of dependency analysis: the crate and module names of the root manifests,
// one file's import edges, the call-target index and one file's call edges, and the
// removal of repeated edges.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvex/src/deps.hpp"
#include "morvex/src/deps/adapter.hpp"
#include "morvex/src/deps/exports_wiring.hpp"
#include "morvex/src/lang_rust.hpp"
#include "morvex/src/types.hpp"

namespace morvex::deps::analyze_impl {

struct ManifestNames {
  // The package and [lib] names of the root Cargo.toml ("-" read as "_") and the
  // go.mod module path: ascending, once each.
  std::vector<std::string> names;
  // The go.mod module path alone.
  std::optional<std::string> go_module;
};
ManifestNames read_manifest_names(const std::filesystem::path& root);
std::vector<std::string> detect_crate_names(const std::filesystem::path& root);

// What every file of one run shares.
struct RunContext {
  std::filesystem::path root;
  adapter::KnownFiles known;
  ManifestNames names;
  lang_rust::CratePatterns rust;  // of names.names
  std::vector<std::string> package_roots;  // of known
  exports_wiring::ExportTables exports;
};

// The import and export-wiring edges of one mapped file, given its text: its
// adapter's targets, or the fallback scanner's when the adapter found nothing, kept
// when known and not the file itself; then its wiring edges.
std::vector<types::DepEdge> collect_file_edges(const RunContext& run, std::string_view path, std::string_view text);

// Exported name (and its short forms after "::" and ".") to the map entry exporting it.
using CallTargets = std::unordered_map<std::string, std::string>;
CallTargets call_target_index(const types::MorvexFile& map);

// One Call edge to each other file that a call site of the file resolves to, in call
// order.
std::vector<types::DepEdge> collect_call_edges(std::string_view path,
                                               const std::vector<tarnwick::calls::model::CallSite>& calls,
                                               const CallTargets& targets);

// The call sites of a file, as the source-analysis library's facts bundle finds them.
tarnwick::calls::model::CallExtraction extract_call_sites(std::string_view path, std::string_view text);

// The first edge of each (from, to, kind), in order.
std::vector<types::DepEdge> dedup_edges(std::vector<types::DepEdge> edges);

}  // namespace morvex::deps::analyze_impl
