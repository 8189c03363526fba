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
#include <unordered_set>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::deps::exports_wiring {

// Exported name to the file that exports it (the later file of the list wins). Kept
// in name order, which is the order of a file's wiring edges.
using ExportTable = std::map<std::string, std::string, std::less<>>;

// A table's names that are more than ASCII letters, digits and "_" ("Command.Run"). A
// whole-word occurrence of one that starts with a word character begins with that
// leading run of word characters as a whole word of the text, so one pass over the
// text's words finds them all.
struct IrregularNames {
  std::map<std::string, std::vector<std::string>, std::less<>> by_lead;  // leading run to names, ascending
  std::vector<std::string> unled;  // names that start with any other character, ascending
};
IrregularNames irregular_names(const ExportTable& table);

struct ExportTables {
  ExportTable go;
  ExportTable swift;
  IrregularNames go_irregular;  // of go
  IrregularNames swift_irregular;  // of swift
};

// The tables of the Go (".go") and Swift (".swift") files of the list, read under the
// root; a file that cannot be read adds nothing.
ExportTables populate_exports(const std::filesystem::path& root, const std::vector<std::string_view>& files);
// The same with each such file's exported names (by its place in the list) from the
// caller; paths that leave the repository are not asked for.
using ExportNames = std::function<std::optional<std::vector<std::string>>(std::size_t index, std::string_view path)>;
ExportTables populate_exports(const std::vector<std::string_view>& files, const ExportNames& names_of);

// Appends the file's wiring edges to `edges` (its import edges so far): one to each file
// whose exported name the file's code mentions (its comments and strings aside), of kind
// Import, since a mention is a dependency but not always a call; the calls among them the
// call pass finds.
void add_export_edges(std::vector<types::DepEdge>& edges, std::string_view text, std::string_view path,
                      const ExportTables& tables);

// An ASCII letter, digit or "_".
bool is_word_char(char ch);
// The text's runs of word characters, once each.
std::unordered_set<std::string_view> words_of(std::string_view text);

// Whether the name occurs in the text with no ASCII letter, digit or "_" on either side.
bool is_word_match(std::string_view text, std::string_view name);

}  // namespace morvex::deps::exports_wiring
