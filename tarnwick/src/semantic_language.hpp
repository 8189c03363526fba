#pragma once
// The library's one table of source languages: what a file's extension says about the
// file. Every language decision of the library reads it; a file is classified once where
// it enters the library and the row is passed down.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::semantic_language {

// C and C++ are one language. The order indexes the capability table.
enum class SemanticLanguage : std::uint8_t { Rust, Go, Python, JavaScript, TypeScript, Cpp, Swift };

// One row of the extension table.
struct FileLanguage {
  SemanticLanguage language;
  bool jsx = false;     // "tsx", "jsx": may hold JSX, so it is parsed with the TSX grammar
  bool header = false;  // "h", "hh", "hpp", "hxx"

  friend bool operator==(const FileLanguage&, const FileLanguage&) = default;
};

// The row of an extension given without the dot, compared byte for byte and
// case-sensitively; none for an extension outside the table (upper-case forms, cjs,
// mts, pyi, c++ ...).
std::optional<FileLanguage> classify(std::string_view ext);

// The language of an extension; jsx and mjs count as JavaScript.
std::optional<SemanticLanguage> from_ext(std::string_view ext);

// The extension of a path: the part of its file name after the last dot ("" when there
// is none, when the only dot starts the name, or when it is not valid UTF-8). Trailing
// separators and "." components do not count; ".." has no file name.
std::string extension_of(std::string_view path);

// The file name of a path, with the same rules; empty when there is none.
std::string_view file_name_of(std::string_view path);

// The file name without its last extension (a name whose only dot starts it is its own
// stem); empty when there is no file name.
std::string_view stem_of(std::string_view path);

// The row of a path's extension.
std::optional<FileLanguage> classify_path(std::string_view path);

// JavaScript and TypeScript share their grammars and most of their rules.
constexpr bool is_script(SemanticLanguage language) {
  return language == SemanticLanguage::JavaScript || language == SemanticLanguage::TypeScript;
}

}  // namespace tarnwick::semantic_language
