#pragma once
// The readers of the index files under `.morvex/`, one per file. Each reads a regular
// file only (never blocking on a FIFO or a device) and decodes it with the JSON record
// layer, and tells a missing file, an unreadable one and one that does not decode
// apart, so that every caller words its own messages and picks its own policy. The
// list files are read a piece at a time where they allow it (the same records, less
// memory and time); the text is read whole whenever that cannot settle the answer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "morvex/src/index.hpp"

namespace morvex::index::files {

inline constexpr std::string_view kProjectFile = "project.json";
inline constexpr std::string_view kSubsystemsFile = "subsystems.json";
inline constexpr std::string_view kFilesFile = "files.json";
inline constexpr std::string_view kSymbolsFile = "symbols.json";
inline constexpr std::string_view kEdgesFile = "edges.json";
inline constexpr std::string_view kQualityFile = "quality.json";
inline constexpr std::string_view kDocConceptsFile = "doc_concepts.json";
inline constexpr std::string_view kStyleFile = "style.json";

enum class FailureKind : std::uint8_t {
  Missing,      // nothing at the path (a dangling link included)
  Unreadable,   // there, but not a regular file or the read failed
  Undecodable,  // read, but not the records the file holds
};

struct ReadFailure {
  FailureKind kind = FailureKind::Missing;
  std::filesystem::path path;  // the index directory joined with the file name
  std::string cause;           // the system's text, or the record layer's message
  friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};

template <class T>
using Read = std::variant<T, ReadFailure>;

using NameSet = std::unordered_set<std::string_view>;

// Whether the index directory holds a project.json (a link to one counts): the queries'
// test for an index.
bool has_project(const std::filesystem::path& index_dir);

// Each takes the index directory (`index_dir` of a root). The readers of files.json and
// symbols.json store only the fields of `keep` (base::json::codec::field_set) and leave
// the others at their defaults; every field is still read, so a file that a full read
// refuses is refused with the same message.
Read<ProjectIndex> read_project(const std::filesystem::path& index_dir);
Read<std::vector<SubsystemIndex>> read_subsystems(const std::filesystem::path& index_dir);
Read<std::vector<FileEntry>> read_file_entries(const std::filesystem::path& index_dir,
                                               base::json::codec::FieldSet keep = {});
// The entries of files.json whose path is one of `only`, the rest of the text passed
// over as read_definition_lines passes it over.
Read<std::vector<FileEntry>> read_file_entries_of(const std::filesystem::path& index_dir,
                                                  base::json::codec::FieldSet keep, const NameSet& only);
Read<std::vector<SymbolEntry>> read_symbols(const std::filesystem::path& index_dir,
                                            base::json::codec::FieldSet keep = {});
// The first lines of the symbols of symbols.json, by file: what tells a definition's
// line; of the files of `only` alone when given. Only `file` and `start_line` are read
// and checked; the other fields are passed over (their brackets matched, their values
// unread), and a piece of the text that names none of `only` is not parsed, so a fault
// there goes unseen.
using DefinitionLines = std::unordered_map<std::string, std::unordered_set<std::uint32_t>>;
Read<DefinitionLines> read_definition_lines(const std::filesystem::path& index_dir, const NameSet* only = nullptr);
Read<std::vector<EdgeRecord>> read_edges(const std::filesystem::path& index_dir);
Read<std::vector<QualityEntry>> read_quality(const std::filesystem::path& index_dir);
Read<DocConceptIndex> read_doc_concepts(const std::filesystem::path& index_dir);
Read<StyleIndex> read_style(const std::filesystem::path& index_dir);

// The records a read gave, or an empty value for a missing, unreadable or undecodable file.
template <class T>
T or_empty(Read<T>&& read) {
  if (T* value = std::get_if<T>(&read)) return std::move(*value);
  return T{};
}

}  // namespace morvex::index::files
