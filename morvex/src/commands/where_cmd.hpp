#pragma once
// Where a symbol is defined, from the symbols of the index: one line per definition with
// its place, kind, file context and hotspot mark, production code of better quality first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::where_cmd {

using QualityMap = std::unordered_map<std::string, float>;
using HotspotMap = std::unordered_map<std::string, bool>;

// The `quality_score` per `file`; a later row replaces an earlier one.
QualityMap quality_map(const std::vector<index::QualityEntry>& rows);

// The `hotspot` flag per `path`; a later entry replaces an earlier one.
HotspotMap hotspot_map(const std::vector<index::FileEntry>& files);

// Whether an indexed name names `symbol`: equal, or a C++ template specialisation of it
// ("Codec<bool>" for "Codec"; a symbol written with its arguments only matches exactly).
bool names_symbol(std::string_view indexed, std::string_view symbol);

// Prints the definitions of `symbol` (exact name, or its template specialisations),
// within `file` when one is given.
base::Status where_cmd(const std::filesystem::path& root, std::string_view symbol,
                       const std::optional<std::string>& file);

// "{file}:{start}-{end} [{kind}] [{context}]" and " [HOTSPOT]" for a hotspot file.
std::string render_match(const index::SymbolEntry& symbol, const std::vector<index::FileEntry>& files,
                         const HotspotMap& hotspots);

// Stable: production, benchmark, test, then the rest (kinds only when `files` is not
// empty); higher quality; file; start line.
void rank_matches(std::vector<const index::SymbolEntry*>& matches, const std::vector<index::FileEntry>& files,
                  const QualityMap& quality);

}  // namespace morvex::commands::where_cmd
