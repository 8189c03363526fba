#pragma once
// The architecture facts of a code map, computed from the index under `.morvex/`, the
// declarations of morvex.toml and the files of the root: the path, text and manifest
// rules the builders share, the maps they all read, the account of every indexed file,
// the dependencies between subsystems, the packages the root manifests declare, the
// flows inferred from activation points, and the chapter records. Nothing here writes
// a file or fails: a problem with one input leaves that input out. From them it
// assembles the two documents, the chapters ("morvex-chapters/1") and the architecture
// data ("morvex-architecture/1"), and prints them for the `chapters` and
// `architecture data` commands; only the documents' pipeline and commands fail.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/codec.hpp"
#include "base/src/result.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/commands/doc_population.hpp"
#include "morvex/src/commands/file_meaning.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/config/morvex_toml.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"
#include "tarnwick/src/file_context.hpp"

namespace tarnwick::facts {
struct Facts;
}  // namespace tarnwick::facts

namespace morvex::commands::chapters_cmd {

// ----- path, text and manifest rules ----------------------------------------------

// Whether a repository-relative path is test code: it begins with "tests/" or "test/",
// holds "/tests/", "/test/", ".test." or ".spec." (case-sensitive).
bool is_test_path(std::string_view path);

// The first paragraph of a documentation text: its lines (a carriage return before a
// line feed dropped), each trimmed, the leading blank ones skipped, up to the next
// blank line, joined with one blank.
std::string first_paragraph(std::string_view text);

// A manifest's text and the lower-case hexadecimal SHA-256 of its bytes.
struct ManifestContent {
  std::string text;
  std::string digest;
  friend bool operator==(const ManifestContent&, const ManifestContent&) = default;
};

// The manifest at `root`/`relative`; none when it is missing, not a regular file,
// unreadable or not UTF-8.
std::optional<ManifestContent> manifest_content(const std::filesystem::path& root, std::string_view relative);

// ----- the maps every builder reads ----------------------------------------------

// The recorded content hash of each indexed file (`file_hashes` of project.json).
using FileHashes = std::map<std::string, std::string>;

// A file path to the names of the subsystems whose file lists hold it, each list in
// ascending byte order without duplicates. A file is owned when its list has one name.
using FileMembership = std::map<std::string, std::vector<std::string>, std::less<>>;

// Sorts the subsystems by name, ascending by bytes, keeping the order of equal names.
void sort_into_subsystem_order(std::vector<index::SubsystemIndex>& subsystems);

// Every subsystem's files mapped to its name.
FileMembership file_membership_map(const std::vector<index::SubsystemIndex>& subsystems);

// The same map over the subsystems whose names morvex.toml declares.
FileMembership declared_membership_map(const std::vector<index::SubsystemIndex>& subsystems,
                                       const summary_cmd::SubsystemNames& declared);

// A file path to its entry, ordered by path; of two entries of one path the later
// wins. Borrows the entries.
using FileEntryMap = std::map<std::string_view, const index::FileEntry*>;
FileEntryMap file_entry_map(const std::vector<index::FileEntry>& files);

// A file path to the symbols of it that the documentation population counts, each
// list by start line, then name (bytes), stably. Borrows the population's symbols.
using SymbolsByFile = std::map<std::string_view, std::vector<const index::SymbolEntry*>>;
SymbolsByFile symbols_by_file(const doc_population::DocumentationPopulation& population);

// ----- coverage ledger and projection freshness ------------------------------------

struct CoverageTotals {
  std::uint64_t indexed = 0;
  std::uint64_t production = 0;
  std::uint64_t declared_assigned_production = 0;
  std::uint64_t unassigned_production = 0;
  std::uint64_t non_production = 0;
  friend bool operator==(const CoverageTotals&, const CoverageTotals&) = default;
};

struct ContextCount {
  tarnwick::file_context::FileContextKind context = tarnwick::file_context::FileContextKind::Production;
  std::uint64_t count = 0;
  friend bool operator==(const ContextCount&, const ContextCount&) = default;
};

// One indexed file; absent members are left out of its JSON object.
struct FileLedgerEntry {
  std::string path;
  std::optional<std::string> source_sha;
  tarnwick::file_context::FileContextKind context = tarnwick::file_context::FileContextKind::Production;
  std::string disposition;  // "assigned", "unassigned" or "excluded"
  std::optional<std::string> subsystem;
  std::optional<std::string> reason;
  std::optional<std::string> reason_provenance;
  friend bool operator==(const FileLedgerEntry&, const FileLedgerEntry&) = default;
};

// Key `coverage_ledger` of the chapters document: every indexed file, whether it is
// production code and whether exactly one declared subsystem owns it.
struct CoverageLedger {
  CoverageTotals totals;
  std::vector<ContextCount> contexts;  // by context name, contexts without files absent
  std::vector<FileLedgerEntry> files;  // by path, stably
  friend bool operator==(const CoverageLedger&, const CoverageLedger&) = default;
};

CoverageLedger coverage_ledger(const std::vector<index::FileEntry>& files, const FileMembership& declared_membership,
                               const FileHashes& file_hashes);

// Whether the index still matches the production files on disk: each is checked by its
// recorded hash; a changed, missing, unreadable or unrecorded one is stale.
types::ArchitectureProjectionFreshness projection_freshness(const std::filesystem::path& root,
                                                            const std::vector<index::FileEntry>& files,
                                                            const index::ProjectIndex& project);

// ----- external dependencies --------------------------------------------------------

using ExternalDependencies = std::vector<types::ArchitectureExternalDependency>;

// Appends `name` as declared on the 0-based line `line_index` of the manifest `file`
// (the anchor's lines are 1-based, saturating at 4294967295); nothing for an empty name.
void push_external_dependency(ExternalDependencies& list, std::string_view name, std::string_view file,
                              std::uint64_t line_index, std::string_view digest);

// The dependencies one root manifest declares, from its text and digest, in scan order.
// `[dependencies]` of Cargo.toml (local path dependencies left out when the text parses).
ExternalDependencies cargo_toml_dependencies(std::string_view text, std::string_view digest);
// The keys of the top-level `dependencies` object of package.json.
ExternalDependencies package_json_dependencies(std::string_view text, std::string_view digest);
// The names of `project.dependencies` of pyproject.toml.
ExternalDependencies pyproject_dependencies(std::string_view text, std::string_view digest);
// The modules of go.mod's require lines and blocks.
ExternalDependencies go_mod_dependencies(std::string_view text, std::string_view digest);

// Sorted by name, manifest and line (stably), each package kept once per manifest at
// its lowest line.
ExternalDependencies sorted_external_dependencies(ExternalDependencies list);

// The four manifests at the root, sorted as above.
ExternalDependencies external_dependencies(const std::filesystem::path& root);

// ----- dependency analysis ----------------------------------------------------------

// A module facade: a path that ends with "/lib.rs" or "/mod.rs" or is one of those names.
bool is_module_facade(std::string_view path);

// One outgoing dependency of a subsystem: the counted import edges to one other.
struct SubsystemDependency {
  std::string to_subsystem;
  std::vector<types::ArchitectureDependencyEvidence> evidence;  // in evidence order; not in its JSON form
  std::string kind = "implementation-import";
  std::string provenance = "computed";
  std::uint64_t edge_count = 0;  // the number of evidence records
  friend bool operator==(const SubsystemDependency&, const SubsystemDependency&) = default;
};

// A source subsystem to its dependencies, ascending by target; a subsystem without
// counted outgoing edges has no entry.
using SubsystemDependencyMap = std::map<std::string, std::vector<SubsystemDependency>, std::less<>>;

// "implementation-import", or none when the edge touches a module facade.
std::optional<std::string_view> architecture_dependency_kind(const index::EdgeRecord& edge);

// The evidence an edge gives, its hashes looked up by exact path.
types::ArchitectureDependencyEvidence dependency_evidence(const index::EdgeRecord& edge, const FileHashes& file_hashes,
                                                          std::string_view classification);

// The import edges between owned files of two subsystems, neither a test path nor a
// module facade, grouped by source and target. Intra-package imports count too.
SubsystemDependencyMap subsystem_dependency_map(const std::vector<index::EdgeRecord>& edges,
                                                const FileMembership& membership, const FileHashes& file_hashes);

// High fan-in, cycles, boundary violations of the declared rules ("from->to", sorted),
// the external dependencies of the root's manifests and the edges looked at and not
// counted. Reads the dependency map only.
types::ArchitectureDependencyAnalysis architecture_dependency_analysis(
    const std::filesystem::path& root, const std::vector<index::EdgeRecord>& edges, const FileMembership& membership,
    const FileHashes& file_hashes, const SubsystemDependencyMap& dependencies,
    const std::vector<std::string>& declared_rules);

// A subsystem to the subsystems it depends on; every target is a node too.
using DependencyGraph = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
DependencyGraph dependency_graph(const SubsystemDependencyMap& dependencies);

// Whether `target` can be reached from `start` (depth first, names pushed in ascending
// order); a start always reaches itself.
bool reachable(std::string_view start, std::string_view target, const DependencyGraph& graph);

// The names among `names` that `subsystem` reaches and that reach it back, ascending
// and without duplicates: the subsystem's cycle when it is on one.
std::vector<std::string> cycle_members(const DependencyGraph& graph, std::string_view subsystem,
                                       const std::vector<std::string>& names);

// The dependency cycles: every strongly connected set of two or more subsystems,
// ordered by its smallest name, with the evidence of the dependencies inside it.
std::vector<types::ArchitectureDependencyCycle> subsystem_cycles(const SubsystemDependencyMap& dependencies);

// The architecture form of a dependency: the same members and the whole evidence.
types::ArchitectureDependency architecture_dependency(SubsystemDependency dependency);

// ----- inferred flows ---------------------------------------------------------------

// An anchor with its hash; lines past 4294967295 saturate there.
types::ArchitectureSourceAnchor flow_anchor(std::string_view file, std::string_view source_hash,
                                            std::uint64_t start_line, std::uint64_t end_line);

// A node with provenance "computed".
types::ArchitectureFlowNode flow_node(std::string target_kind, std::string target_id,
                                      std::optional<types::ArchitectureSourceAnchor> source,
                                      std::string_view confidence);

// A file path to the "from->to" subsystem pairs its call edges cross (owned files of two
// subsystems, intra-package edges left out), each list in byte order without duplicates.
using SubsystemTransitions = std::map<std::string, std::vector<std::string>, std::less<>>;
SubsystemTransitions subsystem_transitions(const std::vector<index::EdgeRecord>& edges,
                                           const FileMembership& membership);

// The facts of a file's bytes when their fingerprint is the recorded hash and they are
// UTF-8 text; none otherwise. The bytes hashed are the bytes parsed.
std::optional<tarnwick::facts::Facts> unchanged_facts(std::string_view path, std::string_view bytes,
                                                      std::string_view recorded_hash);

// One flow per activation site of a file whose facts the index still describes, in the
// parse's order.
std::vector<types::ArchitectureFlow> file_flows(std::string_view path, std::string_view recorded_hash,
                                                const tarnwick::facts::Facts& facts,
                                                const std::vector<std::string>& transitions);

// The flows inferred from the activation sites of every unchanged production file, by
// id (stably; equal ids are kept). A file missing from the hashes, changed, unsafe to
// join to the root, unreadable or not UTF-8 gives none.
std::vector<types::ArchitectureFlow> architecture_flows(const std::filesystem::path& root,
                                                        const std::vector<index::FileEntry>& files,
                                                        const FileHashes& file_hashes,
                                                        const std::vector<index::EdgeRecord>& edges,
                                                        const FileMembership& membership);

// ----- chapter records ----------------------------------------------------------------
// The chapters document leaves absent optional members out.

// One counted symbol of a file card.
struct SymbolFact {
  std::string name;
  index::SymbolKind kind = index::SymbolKind::Function;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::optional<std::string> signature;
  std::optional<std::string> doc_comment;
  std::vector<std::string> callers;
  std::vector<std::string> callees;
  friend bool operator==(const SymbolFact&, const SymbolFact&) = default;
};

// One production file of a chapter.
struct FileCard {
  std::string path;
  std::string language;
  std::optional<std::string> source_sha;
  std::string description;
  std::string description_provenance;  // "authored" or "proposed"
  std::optional<std::string> authored_meaning_input;             // only for a proposed description
  std::optional<std::string> authored_meaning_input_provenance;  // "computed", the same
  bool hotspot = false;
  std::uint8_t layer = 0;
  std::optional<types::FileRole> role;
  std::vector<std::string> exports;
  std::vector<SymbolFact> symbols;
  friend bool operator==(const FileCard&, const FileCard&) = default;
};

// One subsystem's chapter.
struct Chapter {
  std::string subsystem;
  bool declared = false;
  std::string purpose;
  std::string purpose_provenance;  // "authored" when declared, else "proposed"
  std::vector<std::string> interface_symbols;
  std::vector<SubsystemDependency> outgoing_dependencies;
  std::uint64_t excluded_non_production_files = 0;
  std::vector<FileCard> files;  // by path
  friend bool operator==(const Chapter&, const Chapter&) = default;
};

// The card of a file entry, with its counted symbols in map order.
FileCard file_card(const index::FileEntry& entry, const SymbolsByFile& symbols, const FileHashes& file_hashes);

// The chapter of one subsystem: its production files carded by path, the others counted,
// paths without an entry left out, and a copy of its dependency list.
Chapter build_chapter(const index::SubsystemIndex& subsystem, const summary_cmd::SubsystemNames& declared,
                      const FileEntryMap& entries, const SymbolsByFile& symbols, const FileHashes& file_hashes,
                      const SubsystemDependencyMap& dependencies);

// ----- declared facts ------------------------------------------------------------------

// The declared fact anchored at the first symbol (in `symbols` order) of the declared
// file and name, both compared byte for byte; none when there is no such symbol.
std::optional<types::ArchitectureFact> architecture_fact(const config::morvex_toml::ArchitectureFactDecl& declaration,
                                                         const std::vector<index::SymbolEntry>& symbols,
                                                         const FileHashes& file_hashes);

// The declared facts of a flow that resolve, in declared order; the others are left out
// without a message.
std::vector<types::ArchitectureFact> flow_facts(const std::vector<config::morvex_toml::ArchitectureFactDecl>& declarations,
                                                const std::vector<index::SymbolEntry>& symbols,
                                                const FileHashes& file_hashes);

// A flow declared in morvex.toml as architecture data. It keeps only the confidence and
// the nodes of the first derived flow whose entry node is the declared symbol of the
// declared file; without one its entry must resolve (confidence "exact", no nodes), else
// the flow is dropped. Everything else comes from the declaration, steps and facts that
// do not resolve left out.
std::optional<types::ArchitectureFlow> curated_architecture_flows(
    const config::morvex_toml::ArchitectureFlowDecl& declaration, const std::vector<types::ArchitectureFlow>& derived,
    const std::vector<index::SymbolEntry>& symbols, const FileHashes& file_hashes);

// ----- the architecture data records -----------------------------------------------------
// The architecture data document writes absent optional values as null.

// The declared facts of one group that resolve, in declared order. Appends to `gaps`
// "Author at least one {label} fact in morvex.toml." when nothing is declared, and a
// "Repair the {label} anchor ..." gap for each declaration that does not resolve.
std::vector<types::ArchitectureFact> architecture_fact_group(
    std::string_view label, const std::vector<config::morvex_toml::ArchitectureFactDecl>& declarations,
    const std::vector<index::SymbolEntry>& symbols, const FileHashes& file_hashes, std::vector<std::string>& gaps);

// The declared system intent with the gaps still to author or repair: the style first,
// then entry points, persistence boundaries, external interfaces, invariants and
// non-responsibilities.
types::ArchitectureIntent architecture_intent(const config::morvex_toml::ArchitectureSystemDecl& system,
                                              const std::vector<index::SymbolEntry>& symbols,
                                              const FileHashes& file_hashes);

// A file card as architecture data: its symbols anchored in the card's file, with their
// signatures computed and their doc comments authored; the meaning hint left behind.
types::ArchitectureFile architecture_file(FileCard card);

// A chapter as architecture data, with the subsystem's declared non-responsibilities
// that resolve (`non_responsibilities` may be null) and its dependencies' evidence.
types::ArchitectureSubsystem architecture_subsystem(
    Chapter chapter, const std::vector<config::morvex_toml::ArchitectureFactDecl>* non_responsibilities,
    const std::vector<index::SymbolEntry>& symbols, const FileHashes& file_hashes);

inline constexpr std::size_t kCuratedFlowLimit = 10;
inline constexpr std::size_t kReferenceFlowLimit = 64;

struct FlowLists {
  std::vector<types::ArchitectureFlow> flows;            // curated
  std::vector<types::ArchitectureFlow> reference_flows;  // inferred
};

// The declarations (sorted by id) built in order against the whole inferred list until
// 10 flows result; then the inferred list cut to its first 64.
FlowLists flow_lists(const std::vector<config::morvex_toml::ArchitectureFlowDecl>& declarations,
                     std::vector<types::ArchitectureFlow> inferred, const std::vector<index::SymbolEntry>& symbols,
                     const FileHashes& file_hashes);

// ----- the chapters document ------------------------------------------------------------

inline constexpr std::string_view kChaptersSchema = "morvex-chapters/1";

// The project of the index; every member always written.
struct ProjectHeader {
  std::string name;
  std::string purpose;
  std::string purpose_provenance;  // "authored" or "proposed"
  std::string language_primary;
  std::vector<std::string> languages;
  std::string generated_at;
  std::string source_commit;
  friend bool operator==(const ProjectHeader&, const ProjectHeader&) = default;
};

struct ChaptersDoc {
  std::string schema = std::string(kChaptersSchema);
  ProjectHeader project;
  file_meaning::FileMeaningCoverage file_meaning;
  doc_health::DocumentationHealth documentation_health;
  CoverageLedger coverage_ledger;
  std::vector<Chapter> chapters;
  friend bool operator==(const ChaptersDoc&, const ChaptersDoc&) = default;
};

// ----- the pipeline and the commands ----------------------------------------------------

enum class Document : std::uint8_t { Chapters, ArchitectureData };

// The five index files as read.
struct IndexRecords {
  index::ProjectIndex project;
  std::vector<index::SubsystemIndex> subsystems;
  std::vector<index::FileEntry> files;
  std::vector<index::SymbolEntry> symbols;
  std::vector<index::EdgeRecord> edges;
};

// Reads the index that `root` uses: "No index found — run morvex generate first" when
// the file system reports nothing for its project.json; then project.json,
// subsystems.json, files.json and symbols.json, each failing with "failed to read {}: {}"
// or "failed to parse {}: {}" and the full path. An edges.json that is missing gives no
// edges; one that does not read or parse gives none too, with a warning on standard error.
base::Result<IndexRecords> read_index_records(const std::filesystem::path& root);

// One document from records already read, with the declarations of `root`/morvex.toml
// and the root's files; "unknown subsystem '{}' — available: {}" when `subsystem` names
// none of the index's subsystems exactly. The filter narrows only the chapters (and so
// the subsystems of the architecture data). Pretty JSON without a final line feed.
base::Result<std::string> render_records(const std::filesystem::path& root, IndexRecords records,
                                         const std::optional<std::string>& subsystem, Document document);

// read_index_records, then render_records.
base::Result<std::string> render_data_json(const std::filesystem::path& root,
                                           const std::optional<std::string>& subsystem, Document document);

// Prints the chapters document and one line feed on standard output; a failed write is
// ignored.
base::Status chapters_cmd(const std::filesystem::path& root, const std::optional<std::string>& subsystem);

// Without `json`: "morvex architecture data currently requires --json", before anything
// is read. Else prints the architecture data document and one line feed once it passed
// the schema check; a failed write is ignored.
base::Status architecture_data_cmd(const std::filesystem::path& root, const std::optional<std::string>& subsystem,
                                   bool json);

// Whether a text is an architecture data document of this schema: "invalid
// morvex-architecture/1 document: {}" with the reader's message, else "unsupported
// architecture schema '{}' (expected morvex-architecture/1)" for another schema.
base::Status validate_architecture_data_json(std::string_view text);

}  // namespace morvex::commands::chapters_cmd

namespace base::json::codec {
#define MORVEX_CHAPTERS_RECORD(R)                          \
  template <>                                              \
  struct RecordSpec<morvex::commands::chapters_cmd::R> {   \
    static const StructDesc& desc();                       \
  };
MORVEX_CHAPTERS_RECORD(CoverageTotals)
MORVEX_CHAPTERS_RECORD(ContextCount)
MORVEX_CHAPTERS_RECORD(FileLedgerEntry)
MORVEX_CHAPTERS_RECORD(CoverageLedger)
MORVEX_CHAPTERS_RECORD(SubsystemDependency)
MORVEX_CHAPTERS_RECORD(SymbolFact)
MORVEX_CHAPTERS_RECORD(FileCard)
MORVEX_CHAPTERS_RECORD(Chapter)
MORVEX_CHAPTERS_RECORD(ProjectHeader)
MORVEX_CHAPTERS_RECORD(ChaptersDoc)
#undef MORVEX_CHAPTERS_RECORD
}  // namespace base::json::codec
