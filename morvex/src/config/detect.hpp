#pragma once
// Extension detection from the marker files (package manifests, build files)
// found anywhere in a repository.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "morvex/src/walk.hpp"

namespace morvex::config::detect {

using walk::WalkEntry;

// Whether the walk skips the entry and everything beneath it: a directory below
// the root whose name begins with "." or equals one of `excluded_dirs`.
bool is_excluded(const WalkEntry& entry, const std::vector<std::string>& excluded_dirs);

// Whether a directory holding a Package.swift is a Swift package: it has an
// entry "Sources", or directly holds another file whose name ends in ".swift".
bool has_swift_sources(const std::filesystem::path& dir);

// Adds to `found` the extensions that a regular file named `name` (its name as UTF-8,
// invalid bytes replaced) in the directory `dir` selects when it is a marker.
void add_marker_exts(const std::string& name, const std::filesystem::path& dir, std::set<std::string>& found);

// The extensions selected by the markers found, sorted byte-wise without
// duplicates; absent when no marker was found. Never fails: unreadable parts of
// the tree are skipped, links below the root are not followed.
std::optional<std::vector<std::string>> auto_detect_extensions(const std::filesystem::path& root,
                                                               const std::vector<std::string>& excluded_dirs);

}  // namespace morvex::config::detect
