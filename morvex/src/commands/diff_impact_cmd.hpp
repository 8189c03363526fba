#pragma once
// What the impact of a change is computed from: the changed files that `git diff` names,
// the subsystems' interface symbols and the symbols of each changed file.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "morvex/src/index.hpp"

namespace morvex::commands::diff_impact_cmd {

// The lines of `git diff --name-only` output, whole; "\r\n" and "\n" both end a line, a
// final line without one counts, and a final line break makes no empty line.
std::vector<std::string> changed_files(std::string_view git_output);

// The union of every subsystem's `interface_symbols`.
std::unordered_set<std::string> interface_symbol_set(const std::vector<index::SubsystemIndex>& subsystems);

// The file's exports that are interface symbols, in stored order with repeats kept.
std::vector<std::string> interface_changes(const index::FileEntry& file,
                                           const std::unordered_set<std::string>& interface_symbols);

// The symbols whose `file` is `path`, in index order.
std::vector<const index::SymbolEntry*> file_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                    std::string_view path);

}  // namespace morvex::commands::diff_impact_cmd
