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
#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/statics/model.hpp"
#include "tarnwick/src/types/model.hpp"

namespace tarnwick::doc_linker {

// Pairs each block (in block order) with the declaration it documents, by line distance:
// 4 lines for C and C++, 5 for the rest; a Python docstring documents the declaration it
// lies in or just after. Inner blocks and blocks far from every declaration stay as
// unattached comments; a block near a declaration it cannot document is dropped.
// `symbols` may come in any order: ties in start line keep their given order. With the
// file's `lines`, a block documents no declaration that other code separates it from (a
// member's comment never documents what follows its type).
std::vector<doc_comment::LinkedDocComment> link_blocks(std::string_view extension, std::vector<DocBlock> blocks,
                                                       std::vector<Symbol> symbols,
                                                       const std::vector<std::string_view>& lines = {});

// The doc comments of a file, each linked to the function, type or static it documents,
// in block order.
std::vector<doc_comment::LinkedDocComment> link_doc_to_symbols(std::string_view path, std::string_view text,
                                                               const std::vector<functions::model::FunctionDef>& functions,
                                                               const std::vector<types::model::TypeDef>& types,
                                                               const std::vector<statics::model::StaticDef>& statics);

// The same for a file already cut by lines::split_lines, with its extension.
std::vector<doc_comment::LinkedDocComment> link_doc_lines_to_symbols(
    std::string_view extension, const std::vector<std::string_view>& lines,
    const std::vector<functions::model::FunctionDef>& functions, const std::vector<types::model::TypeDef>& types,
    const std::vector<statics::model::StaticDef>& statics);

// The public functions (trait implementations aside), types and statics, in that order,
// whose name no linked comment carries.
std::vector<std::string> undocumented_public_symbols(const std::vector<functions::model::FunctionDef>& functions,
                                                     const std::vector<types::model::TypeDef>& types,
                                                     const std::vector<statics::model::StaticDef>& statics,
                                                     const std::vector<doc_comment::LinkedDocComment>& links);

// The first docstring of a Python file, or the first inner block of any other file.
std::optional<std::string> extract_file_doc_comment(std::string_view path, std::string_view text);

}  // namespace tarnwick::doc_linker
