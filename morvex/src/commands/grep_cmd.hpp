#pragma once
// `grep`: a regular-expression search over the files of a mapped repository that the
// index counts as first-party source (tests, vendor code, generated output and
// configuration on request), every hit labelled with what kind of line it is and tagged
// with its file's subsystem and hotspot standing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/src/regex.hpp"
#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::grep_cmd {

// Prints the labelled hits of `pattern`; each switch adds one group of files.
base::Status grep_cmd(const std::filesystem::path& root, std::string_view pattern, bool include_tests,
                      bool include_vendor, bool include_generated, bool include_config, bool include_all);

// The index facts a search looks up per file and line, built once per run.
struct SearchMetadata {
  std::unordered_map<std::string, index::FileEntry> entries;  // by path; a later entry wins
  std::unordered_map<std::string, std::unordered_set<std::uint32_t>> definitions;  // symbol start lines by file
};
SearchMetadata search_metadata(std::vector<index::FileEntry> files, const std::vector<index::SymbolEntry>& symbols);

// The groups of files searched besides first-party source.
struct Switches {
  bool tests = false;
  bool vendor = false;
  bool generated = false;
  bool config = false;
};

struct CandidateFile {
  std::filesystem::path full;
  std::string relative;  // "/" separators, invalid UTF-8 replaced
};

// The regular files below `root` (entered even through a link; no link below it is
// followed) that pass the index kind check and the path category check, in path order.
// The folders are those the map holds, by its own rule (`exclude_dirs`, hidden folders,
// the package-like names only where they are skipped and folders git ignores): a folder
// it leaves out is entered only for the switch of what it holds (vendor, tests and
// examples, documentation as configuration, the rest as generated output), and a
// build's output (`build`, `dist`, `target`) never. Hidden files and files named like an
// excluded folder are never searched.
base::Result<std::vector<CandidateFile>> candidate_files(const std::filesystem::path& root,
                                                         const SearchMetadata& metadata, Switches switches);

// A compiled pattern, and its text when it is a plain literal (no metacharacter), whose
// matches a byte search finds exactly.
struct GrepPattern {
  base::regex::Regex regex;
  std::optional<std::string> literal;
};
base::Result<GrepPattern> compile_pattern(std::string_view pattern);

struct HitLine {
  std::string text;
  bool is_def = false;
};

// The hit line of a matching line: "{path}:{line} {tags} {trimmed line}". Fails only
// when the pattern runs away on the line.
base::Result<HitLine> hit_line(std::string_view line, std::uint32_t number, std::string_view relative,
                               const GrepPattern& pattern, const SearchMetadata& metadata);

}  // namespace morvex::commands::grep_cmd
