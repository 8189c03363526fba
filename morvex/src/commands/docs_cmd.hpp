#pragma once
// The public API surface of the indexed project: every public symbol that counts for
// documentation, by file, with its signature and doc comment, as Markdown or as JSON with
// the documentation health; or, with `--check`, a gate that fails on every such symbol
// whose documentation is missing, too short or restates the name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::docs_cmd {

inline constexpr std::string_view kDocsSchema = "morvex-docs/1";

// The kind's label in this listing: "fn", "type", "static", "const", "trait",
// "interface", "mod", "macro".
std::string_view kind_label(index::SymbolKind kind);

// The check's finding for one counted symbol, or none when its documentation is fine.
std::optional<std::string> violation(const index::SymbolEntry& symbol);

// The JSON document: "documentation_health", "schema" and "symbols", every object's keys
// in byte order, pretty with two spaces and a final line feed.
base::Result<std::string> emit_json(const doc_health::DocumentationHealth& health,
                                    const std::vector<const index::SymbolEntry*>& symbols);

base::Status docs_cmd(const std::filesystem::path& root, bool undocumented, const std::optional<std::string>& file,
                      bool json, const std::optional<std::string>& lang, bool check);

}  // namespace morvex::commands::docs_cmd
