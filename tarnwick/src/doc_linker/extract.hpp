#pragma once
// Documentation comments cut out of a source file by its language's doc syntax: Rust
// doc lines and attributes, Python docstrings, "/**" and "/*!" blocks, "///" runs, and
// the line runs of Go and Swift.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::doc_linker {

struct DocBlock {
  std::string text;  // content lines, markers removed, joined with "\n"
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  bool is_inner = false;  // Rust inner docs: about the enclosing file or module
  // A plain "//" run of a C or C++ header: it documents only a declaration that begins on
  // the line right after it, and is no comment of the file otherwise.
  bool adjacent_only = false;

  friend bool operator==(const DocBlock&, const DocBlock&) = default;
};

}  // namespace tarnwick::doc_linker

namespace tarnwick::doc_linker::extract {

// The blocks of a file by its extension (without the dot, case-sensitive); none for an
// extension without doc syntax. `lines` is the file cut by lines::split_lines.
std::vector<DocBlock> doc_blocks(std::string_view extension, std::string_view text);
std::vector<DocBlock> doc_blocks(std::string_view extension, const std::vector<std::string_view>& lines);

// Runs of lines that start with `prefix` once trimmed (Go "//", Swift "///").
std::vector<DocBlock> line_blocks(std::string_view text, std::string_view prefix);
std::vector<DocBlock> line_blocks(const std::vector<std::string_view>& lines, std::string_view prefix);

// Triple-quoted strings that start a line.
std::vector<DocBlock> python_docstrings(std::string_view text);
std::vector<DocBlock> python_docstrings(const std::vector<std::string_view>& lines);

}  // namespace tarnwick::doc_linker::extract
