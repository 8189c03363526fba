#pragma once
// The per-file source facts that one generation run keeps for every mapped file: the
// text, the library's facts bundle and the doc comments linked to its symbols; and the
// readers of what a project says about itself in its root: the name and one-line
// description its manifests, build files and README declare.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/doc_comment.hpp"
#include "tarnwick/src/facts.hpp"

namespace morvex::generator {

struct CachedFileFacts {
  std::string source;  // the file's whole text
  tarnwick::facts::Facts facts;
  std::vector<tarnwick::doc_comment::LinkedDocComment> linked_docs;
  std::vector<std::string> undocumented;  // public symbols without a linked doc comment
  std::array<unsigned char, 32> digest{};  // SHA-256 of `source`
  bool has_file_doc = false;

  friend bool operator==(const CachedFileFacts&, const CachedFileFacts&) = default;
};

// The facts of one file from its path (whose extension picks the language), its text
// and the text's digest.
CachedFileFacts extract_file_facts(std::string_view path, std::string source,
                                   const std::array<unsigned char, 32>& digest);

// ----- project metadata ----------------------------------------------------------------
// Line-based readers: no TOML or JSON parser, values taken as written (no escapes
// decoded), lines cut at line feeds with a carriage return before one dropped. Each file
// reader reads `root`/its file as a regular file of UTF-8 text and hands it to its text
// form; a missing, unreadable, non-regular or non-UTF-8 file gives nothing.

// A name and a description, either possibly empty but never both.
struct ProjectMetadata {
  std::string name;
  std::string description;
  friend bool operator==(const ProjectMetadata&, const ProjectMetadata&) = default;
};

// The quoted value of `key` on one TOML line: the line starts with the key, then "="
// after optional white space, then after optional white space a value of at least two
// characters enclosed in one quote character (" or ') at both ends; the text between.
std::optional<std::string> toml_string_value(std::string_view line, std::string_view key);

// The string value of `key` in a JSON text: the first line that, trimmed, starts with the
// quoted key and whose text after its first ":", trimmed and without trailing commas, is
// a quoted value other than "" and "null"; the text between the quotes.
std::optional<std::string> json_string_field(std::string_view content, std::string_view key);

// `name` and `description` of the `[package]` sections of Cargo.toml; a description in
// triple quotes spans lines joined with one blank, or is the text between them when they
// open and close on one line.
std::optional<ProjectMetadata> parse_cargo_metadata(std::string_view text);
std::optional<ProjectMetadata> read_cargo_metadata(const std::filesystem::path& root);

// The name (first word) and DESCRIPTION of the first project(...) call of CMakeLists.txt.
std::optional<ProjectMetadata> parse_cmake_metadata(std::string_view text);
std::optional<ProjectMetadata> read_cmake_metadata(const std::filesystem::path& root);

// `name` and `description` of the `[project]` table of pyproject.toml.
std::optional<ProjectMetadata> parse_pyproject_metadata(std::string_view text);
std::optional<ProjectMetadata> read_pyproject_metadata(const std::filesystem::path& root);

// `name` and `description` of package.json.
std::optional<ProjectMetadata> parse_package_json_metadata(std::string_view text);
std::optional<ProjectMetadata> read_package_json_metadata(const std::filesystem::path& root);

// The host of the badge images READMEs link to; a line naming it is no description.
inline constexpr std::string_view kBadgeHost = "shields.io";

// The first line of a README that reads as prose: not a rule, markup, image, link, badge
// or quotation, its heading marks removed, at least 20 bytes.
std::optional<std::string> parse_readme_description(std::string_view text);
// The first of README.md, README.rst, README.txt and README that can be read.
std::optional<std::string> read_readme_description(const std::filesystem::path& root);

}  // namespace morvex::generator
