#pragma once
// Documentation comments paired with the declarations they document, and the file-level
// documentation of a source file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/doc_comment.hpp"
#include "tarnwick/src/doc_linker/extract.hpp"
#include "tarnwick/src/doc_linker/symbol.hpp"

namespace tarnwick::doc_linker {

// Pairs each block (in block order) with the declaration it documents, by line distance:
// 4 lines for C and C++, 5 for the rest; a Python docstring documents the declaration it
// lies in or just after. Inner blocks and blocks far from every declaration stay as
// unattached comments; a block near a declaration it cannot document is dropped.
// `symbols` may come in any order: ties in start line keep their given order.
std::vector<doc_comment::LinkedDocComment> link_blocks(std::string_view extension, std::vector<DocBlock> blocks,
                                                       std::vector<Symbol> symbols);

// The first docstring of a Python file, or the first inner block of any other file.
std::optional<std::string> extract_file_doc_comment(std::string_view path, std::string_view text);

}  // namespace tarnwick::doc_linker
