#pragma once
// A file's own documentation comment as the one sentence of its map description.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::doc_extractor {

// Comment lines (markers already removed) as one sentence: each trimmed and stripped
// of leading "#", joined with spaces, cut after the first ". ", ending with ".".
std::string collapse_doc_lines(const std::vector<std::string>& lines);
std::string collapse_doc_lines(const std::vector<std::string_view>& lines);

// The file's documentation sentence by its extension (exact case): Rust, JavaScript and
// TypeScript, Python, Go, C and C++, Swift; none for any other file.
std::optional<std::string> extract_doc_comment_for_file(std::string_view path, std::string_view text);

// A Rust file's inner doc lines ("//!" lines and "/*! */" blocks, before its first line of
// code), else its first outer doc block.
std::optional<std::string> extract_doc_comment(std::string_view text);

// The first "///" block, unless it reads as an item's documentation.
std::optional<std::string> extract_first_item_doc(std::string_view text);

}  // namespace morvex::doc_extractor
