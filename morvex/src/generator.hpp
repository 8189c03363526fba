#pragma once
// The map generator: a repository walked and turned into the layered map document, with
// the per-file source facts that one generation run keeps for every mapped file (the
// text, the library's facts bundle and the doc comments linked to its symbols); and the
// readers of what a project says about itself in its root: the name and one-line
// description its manifests, build files and README declare.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/src/file_stamp.hpp"
#include "base/src/result.hpp"
#include "morvex/src/config.hpp"
#include "morvex/src/types.hpp"
#include "tarnwick/src/doc_comment.hpp"
#include "tarnwick/src/facts.hpp"

namespace morvex::generator {

struct CachedFileFacts {
  std::string source;  // the file's whole text
  tarnwick::facts::Facts facts;
  std::vector<tarnwick::doc_comment::LinkedDocComment> linked_docs;
  std::vector<std::string> undocumented;   // public symbols without a linked doc comment
  std::array<unsigned char, 32> digest{};  // SHA-256 of `source`
  bool has_file_doc = false;
  // Go and Swift files: the names the dependency graph's export wiring needs, taken from
  // the same syntax tree (exports::extract_exports_from_content).
  std::optional<std::vector<std::string>> export_names;

  friend bool operator==(const CachedFileFacts&, const CachedFileFacts&) = default;
};

// The facts of one file from its path (whose extension picks the language), its text
// and the text's digest.
CachedFileFacts extract_file_facts(std::string_view path, std::string source,
                                   const std::array<unsigned char, 32>& digest);

// How many of the file's functions, types and statics carry a linked doc comment (the
// linker also lists comments attached to nothing).
std::uint64_t documented_symbol_count(const CachedFileFacts& facts);

// The largest source file the map reads: a larger one is almost always generated, and
// parsing it costs seconds per megabyte and gigabytes of memory.
inline constexpr std::uint64_t kMaxSourceBytes = 4u << 20;

// A file's whole text, read as a regular file without blocking (a FIFO or a device is
// refused), at most `kMaxSourceBytes` long, and checked to be UTF-8. The error names
// the file and the cause.
base::Result<std::string> read_source(const std::filesystem::path& path);

// The facts of one generation run, by path exactly as collected (the root joined with
// the path below it), each kept while the file's digest is unchanged.
struct FactsCache {
  std::unordered_map<std::string, CachedFileFacts> records;
  // The files the last map pass left out (read_source refused them), by relative path,
  // with their content fingerprints.
  std::map<std::string, std::string> skipped;
  // The folders the last collection left out by an excluded name, relative to the root.
  std::vector<std::string> excluded_dirs;
  // By path: the stamp of a record's file while it stands for the record's text, so that
  // the next pass need not read the file again.
  std::unordered_map<std::string, base::file_stamp::FileStamp> stamps;

  // Reads the file and returns its record: the cached one when the text's digest is
  // unchanged, else a new one in its place. A read error leaves the cache as it was.
  base::Result<const CachedFileFacts*> load(const std::filesystem::path& path);
  const CachedFileFacts* find(const std::filesystem::path& path) const;
};

// The number of files the per-file pass works on at once: 0 takes one per CPU the
// process may use.
struct PassWorkers {
  std::size_t count = 0;
};

// The map document of a repository and the facts of its files. Never fails: a file that
// cannot be read is left out with a warning on standard error.
std::pair<types::MorvexFile, FactsCache> generate_with_facts(const std::filesystem::path& root,
                                                             config::GeneratorConfig settings,
                                                             PassWorkers workers = {});

namespace collect {
struct EntryMemo;
}

// The same with the facts of an earlier run: a file whose text is unchanged is not
// analysed again (and, with `entries`, keeps its map entry). Afterwards `cache` holds the
// records of this run's files only.
types::MorvexFile generate_with_cache(const std::filesystem::path& root, config::GeneratorConfig settings,
                                      FactsCache& cache, PassWorkers workers = {},
                                      collect::EntryMemo* entries = nullptr);

// The settings' name, else the name of the root's pyproject.toml, Cargo.toml,
// package.json, go.mod or CMakeLists.txt, else the root directory's name, else "project".
std::string resolve_project_name(const std::filesystem::path& root, const config::GeneratorConfig& settings);

// The seven fixed tags of the map, then the parameterised ones: 38 entries.
std::vector<types::LegendEntry> map_legend();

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

// The `key = value` lines of one `[section]` of an INI file such as setup.cfg, keys and
// values trimmed, in order (an indented `key = value` line continuing a list among them);
// an indented line with no "=" continues the value before it and comes with an empty key.
std::vector<std::pair<std::string, std::string>> ini_section(std::string_view text, std::string_view section);

// `name` and `description` of the `[metadata]` section of setup.cfg.
std::optional<ProjectMetadata> parse_setup_cfg_metadata(std::string_view text);
std::optional<ProjectMetadata> read_setup_cfg_metadata(const std::filesystem::path& root);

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

// The name in the first line of go.mod that begins with "module ": the last piece of the
// module path that is not a major-version suffix (v2, v+3), or the last piece when all
// are; nothing when a piece met on the way is empty.
std::optional<std::string> parse_go_module_name(std::string_view text);
std::optional<std::string> read_go_module_name(const std::filesystem::path& root);

// The package documentation of the first of these Go sources (in file name order) that
// has one.
std::optional<std::string> parse_go_package_description(const std::vector<std::string_view>& sources);
// The same over the root's own Go files but tests, when the root has a go.mod.
std::optional<std::string> read_go_package_description(const std::filesystem::path& root);

}  // namespace morvex::generator
