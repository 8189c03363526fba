#pragma once
// The names a source file exports, as the code map lists them: the source-analysis
// library's exports by their display names, without namespace re-exports and the
// macro-like names of C and C++ files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/exports/extract.hpp"

namespace morvex::exports {

// The names of the file at `path` (read here), or none when it cannot be read as
// UTF-8 text or has no name left.
std::optional<std::vector<std::string>> extract_exports(const std::filesystem::path& path);

// The display names of every export of the text, ascending, once each; none when no
// name is left. The path's extension chooses the language.
std::optional<std::vector<std::string>> extract_exports_from_content(std::string_view path, std::string_view content);

// The exported name (unless "*"), and for a default export its local name too.
std::vector<std::string> export_display_names(tarnwick::exports::extract::ExportDef export_def);

// For a C or C++ path: a name beginning with "_", or of upper-case ASCII letters,
// digits and "_" only with at least one letter.
bool is_cpp_macro_interface_symbol(std::string_view path, std::string_view name);

}  // namespace morvex::exports
