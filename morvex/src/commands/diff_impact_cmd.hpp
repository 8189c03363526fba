#pragma once
// `diff-impact`: what a change since a git ref touches, from the index: per changed file
// its subsystem, risk tags, interface exports and direct callers (symbol callers and
// importing files), with a summary first.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::diff_impact_cmd {

// Prints the impact of the changes between `git_ref` and HEAD.
base::Status diff_impact_cmd(const std::filesystem::path& root, std::string_view git_ref);

// The arguments of the one `git` call: paths unquoted and NUL-terminated, and the range
// after `--end-of-options`, so that no ref is read as an option.
std::vector<std::string> git_diff_args(std::string_view git_ref);

// The paths of `git diff --name-only -z` output, whole: each ends at a NUL (a last one
// without counts), so line breaks and quotes in names stay part of them.
std::vector<std::string> changed_files(std::string_view git_output);

struct ChangedImpact {
  std::string path;
  std::string subsystem;  // "(no subsystem)" when none lists the path
  std::vector<std::string> interface_changes;
  std::vector<std::string> production_callers;  // ascending byte order
  std::vector<std::string> test_callers;
  float risk_score = 0.0f;
  bool hotspot = false;
};

// The union of every subsystem's `interface_symbols`.
std::unordered_set<std::string> interface_symbol_set(const std::vector<index::SubsystemIndex>& subsystems);

// The file's exports that are interface symbols, in stored order with repeats kept.
std::vector<std::string> interface_changes(const index::FileEntry& file,
                                           const std::unordered_set<std::string>& interface_symbols);

// The symbols whose `file` is `path`, in index order.
std::vector<const index::SymbolEntry*> file_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                    std::string_view path);

}  // namespace morvex::commands::diff_impact_cmd
