#pragma once
// `inspect`: everything the index holds about one indexed file, in fixed labelled
// sections (identity, primitive counts, quality signals, undocumented public symbols,
// semantic evidence, exports and risk). Reads only the index, never the source.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::inspect_cmd {

// Prints the report of FILE (an exact path or an unambiguous suffix).
base::Status inspect_cmd(const std::filesystem::path& root, std::string_view file);

// The report of one entry, without the freshness line; `quality` is its quality.json
// row when it has one.
std::string render_report(const index::FileEntry& entry, const std::vector<index::SymbolEntry>& symbols,
                          const index::QualityEntry* quality);

// The names of the file's public symbols without a doc comment (an empty one counts as
// present), in index order.
std::vector<std::string> undocumented_public_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                     std::string_view path);

}  // namespace morvex::commands::inspect_cmd
