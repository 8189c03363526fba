#pragma once
// What the index knows of one thing, without parsing any source: the L2 card of an
// indexed file (with its stale banner and, on request, its source), the L1 view of a
// subsystem, or the L3 card of the symbols of one name in one file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::cat_cmd {

// project.json of the index directory: "failed to read project.json: {}" or "failed to
// parse project.json: {}" with the cause.
base::Result<index::ProjectIndex> read_project(const std::filesystem::path& index_dir);

namespace render {

// The quality text of the card: the tag names joined with ", ", the first followed by
// " (max CC={})" when the file's quality row has a maximum that is not 0; the suffix
// alone, trimmed, without tags; empty when there is neither.
std::string quality_text(const std::vector<types::QualityTag>& tags, std::optional<std::uint32_t> max_complexity);

// "low" below 0.4, "medium" below 0.7, "high" from there, compared in single precision.
std::string_view risk_label(float risk_score);

}  // namespace render

// The L1 view of the subsystem named `region` exactly.
base::Status cat_region(const std::filesystem::path& root, const std::filesystem::path& index_dir,
                        std::string_view region);

// The L2 card of the indexed file `file` names, then its source with `source`.
base::Status cat_file(const std::filesystem::path& root, const std::filesystem::path& index_dir, std::string_view file,
                      bool source);

// The L3 card of each symbol named `symbol` in the indexed file `file` names.
base::Status cat_symbol(const std::filesystem::path& root, const std::filesystem::path& index_dir,
                        std::string_view file, std::string_view symbol);

// Chooses the level: `region` (L1), else `file` with `symbol` (L3), else `file` (L2).
base::Status cat_index(const std::filesystem::path& root, const std::optional<std::string>& file,
                       const std::optional<std::string>& region, const std::optional<std::string>& symbol, bool source);

}  // namespace morvex::commands::cat_cmd
