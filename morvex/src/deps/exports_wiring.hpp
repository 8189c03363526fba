#pragma once
// Edges that no import states: from a Go file to a Go file of its own directory, or
// one it imports, whose exported name it mentions as a whole word; and from a Swift
// file to any Swift file whose exported name it mentions.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::deps::exports_wiring {

// Exported name to the file that exports it (the later file of the list wins). Kept
// in name order, which is the order of a file's wiring edges.
struct ExportTables {
  std::map<std::string, std::string> go;
  std::map<std::string, std::string> swift;
  // The names that are more than ASCII letters, digits and "_", each ascending.
  std::vector<std::string> go_irregular;
  std::vector<std::string> swift_irregular;
};

// The tables of the Go (".go") and Swift (".swift") files of the list, read under the
// root; a file that cannot be read adds nothing.
ExportTables populate_exports(const std::filesystem::path& root, const std::vector<std::string_view>& files);
// The same with each such file's exported names (by its place in the list) from the
// caller; paths that leave the repository are not asked for.
using ExportNames = std::function<std::optional<std::vector<std::string>>(std::size_t index, std::string_view path)>;
ExportTables populate_exports(const std::vector<std::string_view>& files, const ExportNames& names_of);

// Appends the file's wiring edges, of kind Call, to `edges` (its import edges so far).
void add_export_edges(std::vector<types::DepEdge>& edges, std::string_view text, std::string_view path,
                      const ExportTables& tables);

// Whether the name occurs in the text with no ASCII letter, digit or "_" on either side.
bool is_word_match(std::string_view text, std::string_view name);

}  // namespace morvex::deps::exports_wiring
