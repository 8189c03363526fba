#pragma once
// Which mapped files are program entry points beyond what their names say: a file that
// defines a program's `main` (C and C++, Rust, Go's package main) or Swift's `@main`,
// and the files a package manifest names as its entry (package.json `bin` and `main`,
// pyproject.toml `[project.scripts]` and `[project.gui-scripts]`, setup.cfg
// `console_scripts`, a Cargo.toml `[[bin]]` path).

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "morvex/src/generator.hpp"
#include "morvex/src/types.hpp"

namespace morvex::generator::entry_points {

// Whether the file's own text and facts make it a program's entry.
bool defines_main(std::string_view path, std::string_view source, const tarnwick::facts::Facts& facts);

// The map paths that the manifests among `paths` name as entries.
std::set<std::string> manifest_entries(const std::filesystem::path& root, const std::set<std::string>& paths);

// Gives every such source file of the map the stereotype "ENTRY" (keeping an
// "INTERFACE" mark), and moves a program's file from an engine layer to the App /
// Entrypoints layer; tests, examples and other non-source files keep theirs.
void mark(const std::filesystem::path& root, types::MorvexFile& map, const FactsCache& cache);

}  // namespace morvex::generator::entry_points
