#pragma once
// The code map's index under `.morvex/`: where a root finds it (its own, or the main
// git worktree's when a linked worktree has none), the lookup form of typed paths,
// and the records of the index files with their JSON forms (read and written through
// the JSON record layer: base::json::codec::from_json / to_json).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/types.hpp"
#include "tarnwick/src/file_context.hpp"

namespace morvex::index {

// ----- finding the index --------------------------------------------------------

// The directory name of the index under a root.
inline constexpr std::string_view kIndexDirName = ".morvex";

// True when `root`/.morvex/project.json is a regular file (a link to one counts).
bool has_index(const std::filesystem::path& root);

// The index directory that readers of `root` use: its own when it has an index, else
// the main worktree's when `borrowed_index_root` names one, else its own again (which
// may not exist; the reader then reports the missing index). Never fails.
std::filesystem::path index_dir(const std::filesystem::path& root);

// The root of the main git worktree whose index `root` borrows, or none. Runs
// `git worktree list --porcelain` unless the root has its own index.
std::optional<std::filesystem::path> borrowed_index_root(const std::filesystem::path& root);

// The main worktree named by a porcelain worktree listing: the first line beginning
// with "worktree ", the rest trimmed; none without such a line.
std::optional<std::string> main_worktree_of_listing(std::string_view listing);

// Whether two paths are the same as parsed paths, component by component, without the
// file system: empty components and "." components (but a leading one) do not count.
bool same_parsed_path(std::string_view a, std::string_view b);

// The lookup form of a typed path: backslashes turned into slashes, then lower-cased by
// the full Unicode mapping. Nothing else changes.
std::string normalize_lookup_path(std::string_view path);

// ----- project.json -------------------------------------------------------------

struct ProjectIndex {
  std::string name;
  std::string one_liner;
  std::string language_primary;
  std::vector<std::string> languages;
  std::uint32_t total_files = 0;
  std::uint64_t total_lines = 0;
  std::vector<std::string> subsystems;
  std::vector<std::string> entry_points;
  std::string generated_at;
  std::string tarnwick_version;
  std::optional<std::string> flat_repo_note;
  // Content fingerprint of each indexed file, keyed by its path in the map.
  std::map<std::string, std::string> file_hashes;
  std::string generated_at_commit;
  // Files the generation met but left out of the map (not UTF-8 text, over the size cap,
  // unreadable), each with its content fingerprint by the rule of `file_hashes`: they
  // stay left out until that changes. Absent from older indexes.
  std::map<std::string, std::string> skipped_files;

  friend bool operator==(const ProjectIndex&, const ProjectIndex&) = default;
};

// ----- files.json -----------------------------------------------------------------

// One element of files.json; the map document's entry is another record.
struct FileEntry {
  std::string path;
  std::uint8_t layer = 0;
  tarnwick::file_context::FileContextKind file_kind = tarnwick::file_context::FileContextKind::Production;
  std::optional<std::string> subsystem;
  std::string description;
  std::vector<std::string> exports;
  std::optional<types::FileRole> role;
  std::vector<types::SurfaceTag> surface_tags;
  std::vector<types::QualityTag> quality_tags;
  bool hotspot = false;
  bool description_authored = false;
  std::optional<std::uint32_t> weighted_fan_in;  // none: an index from before the measure
  std::uint32_t fan_in = 0;
  float risk_score = 0.0f;
  std::vector<std::string> evidence_lines;
  std::optional<std::string> semantic_summary;
  std::optional<types::FileAnalysis> analysis;

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// The entry a typed path names: the first whose lookup form equals the query's, else
// the only one that ends with it at a component boundary. Refers into `entries`.
const FileEntry* resolve_file_entry(std::string_view query, const std::vector<FileEntry>& entries);

// The lookup forms of a list's paths, made once for many `resolve_file_entry` queries.
struct FileEntryLookup {
  std::vector<std::string> normal;                      // lookup form of each entry's path
  std::unordered_map<std::string, std::size_t> first;  // lookup form -> its first entry
};
FileEntryLookup make_file_entry_lookup(const std::vector<FileEntry>& entries);
// The same answer as `resolve_file_entry(query, entries)`; `lookup` was made from `entries`.
const FileEntry* resolve_file_entry(std::string_view query, const std::vector<FileEntry>& entries,
                                    const FileEntryLookup& lookup);

// ----- subsystems.json ------------------------------------------------------------

// One element of subsystems.json.
struct SubsystemIndex {
  std::string name;
  std::string purpose;
  std::vector<std::string> files;  // repository-relative paths
  std::vector<std::string> interface_symbols;
  std::vector<std::string> hotspot_files;
  double internal_edge_density = 0.0;
  std::uint32_t external_callers = 0;

  friend bool operator==(const SubsystemIndex&, const SubsystemIndex&) = default;
};

// ----- edges.json and quality.json ------------------------------------------------

enum class EdgeKind : std::uint8_t { Import, Call, Trait };

// The one annotation an edge record carries.
inline constexpr std::string_view kIntraPackageAnnotation = "morvex:intra-package";

struct EdgeRecord {
  std::string from;
  std::string to;
  EdgeKind kind = EdgeKind::Import;
  std::optional<std::string> annotation;
  friend bool operator==(const EdgeRecord&, const EdgeRecord&) = default;
};

struct QualityEntry {
  std::string file;
  float quality_score = 0.0f;  // also read as "hotspot_score"
  std::optional<float> thin_wrapper_ratio;
  std::optional<float> identifier_clarity;
  std::optional<float> activation_quality;
  std::uint32_t import_fan_in = 0;  // also read as "fan_in"
  std::uint32_t cognitive_complexity_max = 0;
  float doc_coverage = 0.0f;
  friend bool operator==(const QualityEntry&, const QualityEntry&) = default;
};

// ----- style.json and doc_concepts.json ---------------------------------------------

struct StyleExcerpt {
  std::string file;
  std::string language;
  std::string idiom_category;
  std::vector<std::string> excerpts;
  std::map<std::string, std::string> conventions;  // a key given twice keeps the later value
  friend bool operator==(const StyleExcerpt&, const StyleExcerpt&) = default;
};

struct StyleIndex {
  std::string generated_at;
  std::vector<StyleExcerpt> entries;
  friend bool operator==(const StyleIndex&, const StyleIndex&) = default;
};

struct DocConceptEntry {
  std::string path;
  std::vector<std::string> headings;
  std::map<std::string, std::uint32_t> term_freq;  // a key given twice keeps the later value
  std::uint32_t length = 0;
  friend bool operator==(const DocConceptEntry&, const DocConceptEntry&) = default;
};

struct DocConceptIndex {
  std::string generated_at;
  std::vector<DocConceptEntry> entries;
  friend bool operator==(const DocConceptIndex&, const DocConceptIndex&) = default;
};

// ----- symbols.json -----------------------------------------------------------------

enum class SymbolKind : std::uint8_t { Function, Type, Static, Constant, Trait, Interface, Module, Macro };

enum class SymbolVisibility : std::uint8_t { Public, Private, Protected };

enum class MemberKind : std::uint8_t { Field, Variant };

struct SymbolMember {
  std::string name;
  MemberKind kind = MemberKind::Field;
  std::optional<std::string> type_str;
  std::optional<std::string> doc_comment;
  friend bool operator==(const SymbolMember&, const SymbolMember&) = default;
};

struct SymbolEntry {
  std::string stable_id;
  std::string name;
  SymbolKind kind = SymbolKind::Function;
  std::string file;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  SymbolVisibility visibility = SymbolVisibility::Private;
  std::uint32_t cognitive_complexity = 0;
  std::vector<std::string> callers;  // stable ids
  std::vector<std::string> callees;  // stable ids
  std::optional<std::string> doc_comment;  // written as null when none
  std::optional<std::string> signature;
  std::vector<SymbolMember> members;
  bool has_guard_coverage = false;
  std::uint32_t panic_sites = 0;
  bool trait_impl = false;
  friend bool operator==(const SymbolEntry&, const SymbolEntry&) = default;
};

}  // namespace morvex::index

namespace base::enum_words {

template <>
struct EnumWords<morvex::index::EdgeKind> {
  static constexpr std::string_view name = "EdgeKind";
  static constexpr std::array<std::string_view, 3> words = {"import", "call", "trait"};
};
template <>
struct EnumWords<morvex::index::SymbolKind> {
  static constexpr std::string_view name = "SymbolKind";
  static constexpr std::array<std::string_view, 8> words = {"Function", "Type",      "Static", "Constant",
                                                            "Trait",    "Interface", "Module", "Macro"};
};
template <>
struct EnumWords<morvex::index::SymbolVisibility> {
  static constexpr std::string_view name = "SymbolVisibility";
  static constexpr std::array<std::string_view, 3> words = {"Public", "Private", "Protected"};
};
template <>
struct EnumWords<morvex::index::MemberKind> {
  static constexpr std::string_view name = "MemberKind";
  static constexpr std::array<std::string_view, 2> words = {"field", "variant"};
};

}  // namespace base::enum_words

namespace base::json::codec {

#define MORVEX_INDEX_RECORD(R)          \
  template <>                           \
  struct RecordSpec<morvex::index::R> { \
    static const StructDesc& desc();    \
  };
MORVEX_INDEX_RECORD(ProjectIndex)
MORVEX_INDEX_RECORD(FileEntry)
MORVEX_INDEX_RECORD(SubsystemIndex)
MORVEX_INDEX_RECORD(EdgeRecord)
MORVEX_INDEX_RECORD(QualityEntry)
MORVEX_INDEX_RECORD(StyleExcerpt)
MORVEX_INDEX_RECORD(StyleIndex)
MORVEX_INDEX_RECORD(DocConceptEntry)
MORVEX_INDEX_RECORD(DocConceptIndex)
MORVEX_INDEX_RECORD(SymbolMember)
MORVEX_INDEX_RECORD(SymbolEntry)
#undef MORVEX_INDEX_RECORD

}  // namespace base::json::codec
