#pragma once
// What doc staleness reads from git history: the commit of every line of a file from
// `git blame --line-porcelain`, and the linked doc comments that are exactly one index
// symbol's documentation.

#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/index.hpp"
#include "tarnwick/src/doc_comment.hpp"

namespace morvex::commands::doc_staleness {

// The commit id of every line of the file, in line order: one per header line, which
// starts at the line's first byte with a 40-digit hexadecimal id and two decimal
// numbers. A line that begins with a tab is content, never a header.
std::vector<std::string> blame_line_commits(std::string_view blame);

// The linked docs of `kind` that name `symbol` and whose text equals its doc comment
// exactly, in their order; none when the symbol has no doc comment.
std::vector<const tarnwick::doc_comment::LinkedDocComment*> linked_docs_for(
    const std::vector<tarnwick::doc_comment::LinkedDocComment>& linked, tarnwick::doc_linker::DocSymbolKind kind,
    const index::SymbolEntry& symbol);

}  // namespace morvex::commands::doc_staleness
