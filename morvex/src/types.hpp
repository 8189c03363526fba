/*
 * Defines plain value types whose nesting mirrors the JSON documents, together with the tables
 * that tie them to text. A MorvexFile owns its layers, a layer owns its file entries, and an entry
 * can carry a FileAnalysis; DependencyMap and ArchitectureData are separate trees built the same
 * way. Links between records are held as text, such as paths or subsystem names, not as pointers.
 * The specializations at the end supply the words of the tag enums and declare a descriptor for
 * the records. A change to an enum or struct therefore needs its counterpart there, and a new
 * member also joins the defaulted comparisons.
 */
#pragma once
// The code map's record types: the tag vocabularies, the per-file analysis
// summaries, the dependency map, and the architecture data model whose JSON text is
// architecture.json. Read and written through the JSON record layer
// (base::json::codec::from_json / to_json).

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/codec.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/taxonomy/badges.hpp"

namespace morvex::index {
// Declared with the symbol records (index.hpp).
enum class SymbolKind : std::uint8_t;
}  // namespace morvex::index

namespace morvex::types {

// ----- tag vocabularies ------------------------------------------------------------
// Each value has one stored string; values compare by declaration order.

enum class FileRole : std::uint8_t {
  // Inserting a role in the middle shifts the values after it, which changes their sort order and
  // their match with the words in EnumWords<FileRole>; the two lists have to change together.
  Model,
  Controller,
  Rendering,
  View,
  Dialog,
  Config,
  OsIntegration,
  Utility,
  Bootstrap,
  BuildOnly,
};

// A file entry holds at most one of these, as an optional, while behavior, surface and quality
// tags sit in vectors and can be combined.
enum class TopologyTag : std::uint8_t { GlobalUtil, DomainContract };

// The error-related tags are independent values, so one file can carry PanicsOnError and
// LogsAndContinues at the same time.
enum class BehaviorTag : std::uint8_t {
  OwnsState,
  OwnsConstState,
  Mutates,
  Renders,
  Dispatches,
  Observes,
  Persists,
  SpawnsWorker,
  SyncPrimitives,
  Async,
  PanicsOnError,
  SwallowsErrors,
  PropagatesErrors,
  LogsAndContinues,
  ReturnsNilOnError,
};

// The Cpp values are stored with a "cpp:" prefix, so CppView becomes "cpp:view" and stays distinct
// from the FileRole word "view".
enum class SurfaceTag : std::uint8_t {
  Filesystem,
  Shell,
  Clipboard,
  HttpHandler,
  Database,
  ExternalApi,
  Template,
  CppNtfs,
  CppWin32,
  CppGdi,
  CppControl,
  CppView,
  CppDialog,
  CppDocument,
  CppFrame,
};

// Sorting goes by position here, not by the stored word: Undocumented comes before SyntaxDegraded
// although "undocumented" is later in the alphabet.
enum class QualityTag : std::uint8_t { Undocumented, ComplexFlow, ErrorBoundary, ConcurrencyHeavy, SyntaxDegraded };

// The stored string of a value, also its text form wherever a tag is printed.
std::string_view stored_name(FileRole v);
std::string_view stored_name(TopologyTag v);
std::string_view stored_name(BehaviorTag v);
std::string_view stored_name(SurfaceTag v);
std::string_view stored_name(QualityTag v);

// ----- file analysis summaries -----------------------------------------------------
// Every count is unsigned 64-bit; every key of a summary is written and required.

struct FunctionSummary {
  std::uint64_t total = 0;
  // The key is a C++ keyword and cannot name a member, so the descriptor has to map the two names
  // explicitly.
  std::uint64_t public_count = 0;  // key "public"
  std::uint64_t max_cognitive_complexity = 0;
  // A whole number: an average such as 2.5 cannot be kept, so the fraction is lost before it is
  // stored here.
  std::uint64_t avg_cognitive_complexity = 0;
  friend bool operator==(const FunctionSummary&, const FunctionSummary&) = default;
};

struct TypeSummary {
  std::uint64_t total = 0;
  std::uint64_t public_count = 0;  // key "public"
  friend bool operator==(const TypeSummary&, const TypeSummary&) = default;
};

struct CallSummary {
  std::uint64_t total_calls = 0;
  std::uint64_t resolved_calls = 0;
  std::uint64_t unresolved_calls = 0;
  // Stored, not computed on access, so code that changes one of the counts has to set the rate as
  // well. Equality compares the float exactly, without a tolerance.
  float resolution_rate = 0.0f;
  friend bool operator==(const CallSummary&, const CallSummary&) = default;
};

struct ControlFlowSummary {
  std::uint64_t max_nesting_depth = 0;
  std::uint64_t cognitive_complexity = 0;
  friend bool operator==(const ControlFlowSummary&, const ControlFlowSummary&) = default;
};

// total_sites is a number of its own; the type does not require the three kinds below it to add up
// to it.
struct ErrorSummary {
  std::uint64_t total_sites = 0;
  std::uint64_t panics = 0;
  std::uint64_t swallowed = 0;
  std::uint64_t propagated = 0;
  friend bool operator==(const ErrorSummary&, const ErrorSummary&) = default;
};

// The flags tell only whether a kind occurs, not how often; the sole count is total_sites.
struct ConcurrencySummary {
  std::uint64_t total_sites = 0;
  bool has_async = false;
  bool has_locks = false;
  bool has_spawn = false;
  friend bool operator==(const ConcurrencySummary&, const ConcurrencySummary&) = default;
};

struct DocSummary {
  std::uint64_t documented_symbols = 0;
  std::uint64_t undocumented_public = 0;
  friend bool operator==(const DocSummary&, const DocSummary&) = default;
};

struct SyntaxSummary {
  std::uint64_t error_count = 0;
  std::uint64_t missing_count = 0;
  friend bool operator==(const SyntaxSummary&, const SyntaxSummary&) = default;
};

// Vector equality depends on order and repeats, so keeping kinds sorted and distinct is what lets
// two summaries with the same set of kinds compare equal.
struct ActivationSummary {
  std::uint64_t total_sites = 0;
  std::vector<std::string> kinds;  // distinct, ascending byte order
  friend bool operator==(const ActivationSummary&, const ActivationSummary&) = default;
};

struct GuardSummary {
  std::uint64_t total_sites = 0;
  friend bool operator==(const GuardSummary&, const GuardSummary&) = default;
};

// A file's analysis: each summary present only when the file has something of its kind.
struct FileAnalysis {
  // An absent summary and a present one full of zeros are unequal. Code that fills this record has
  // to leave the optional empty when there is nothing to report, instead of storing a
  // default-built summary.
  std::optional<FunctionSummary> functions;
  std::optional<TypeSummary> types;
  std::optional<CallSummary> calls;
  std::optional<ControlFlowSummary> control_flow;
  std::optional<ErrorSummary> error_handling;
  std::optional<ConcurrencySummary> concurrency;
  std::optional<DocSummary> docs;
  std::optional<SyntaxSummary> syntax;
  std::optional<ActivationSummary> activation;
  std::optional<GuardSummary> guards;
  friend bool operator==(const FileAnalysis&, const FileAnalysis&) = default;
};

// ----- map document (written, never read back) ------------------------------------

// The names of the map's layers, by number.
inline constexpr std::array<std::string_view, 5> kLayerNames = {"Config", "Domain (Engine)", "Adapters / Infra",
                                                                 "App / Entrypoints", "Tests"};

// The tag is text, not an enum value, so a single legend can explain tags from the separate
// vocabularies above.
struct LegendEntry {
  std::string tag;
  std::string definition;
  friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

// One file of the map; the index's record of a file is index::FileEntry.
struct FileEntry {
  // The trailing slash matters to consumers: "src/" is left out of MorvexFile::semantic_paths and
  // is not looked up on disk by the validator, while "src/a.cpp" is handled in both.
  std::string path;  // a path ending in "/" stands for a directory
  std::string description;
  // An engaged optional holding an empty vector is not the same value as an empty optional, so "no
  // exports" has to be stored as the latter for the null form.
  std::optional<std::vector<std::string>> exports;  // written as null when none
  std::optional<std::string> touch;                 // written as null when none
  std::optional<FileRole> role;
  std::optional<TopologyTag> topology;
  // The three tag lists compare position by position: the same two tags in another order make two
  // entries unequal, so producers need one fixed order.
  std::vector<BehaviorTag> behavior_tags;
  std::vector<SurfaceTag> surface_tags;
  std::vector<QualityTag> quality_tags;
  std::optional<std::string> subproject;
  std::optional<FileAnalysis> analysis;
  std::vector<std::string> evidence_lines;
  std::optional<std::string> semantic_summary;

  // Kept in memory only; the writers never write these.
  std::optional<std::string> stereotype;
  // The defaulted equality below reaches into this type and into SemanticBadges, so both must stay
  // equality-comparable or comparing two entries no longer compiles.
  std::optional<tarnwick::harvester::SemanticFingerprint> fingerprint;
  std::optional<tarnwick::taxonomy::SemanticBadges> badges;
  // Compared exactly like the other members. A NaN here would make an entry unequal to itself.
  float risk_score = 0.0f;
  // What the layer inference presumed (inference::layer::Placement), for settling the
  // layer against the dependency graph.
  std::optional<std::uint8_t> library_layer;
  // These flags start as false, so false can also mean that no step has set them yet.
  bool engine_by_stereotype = false;
  bool has_file_doc = false;
  bool description_authored = false;
  bool hotspot = false;

  // Covers the in-memory members too, so two entries with the same written form can still compare
  // unequal, for example when only hotspot differs.
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct Layer {
  // Position in kLayerNames: 0 is "Config" and 4 is "Tests", the layer whose descriptions the
  // validator does not check. Zero is also the default, so a layer that was never numbered reads
  // as Config. The type does not enforce the upper bound of 4; check it before indexing the names.
  std::uint8_t number = 0;
  std::string name;
  // Equality follows this order, so the entries have to be sorted before two maps are compared.
  std::vector<FileEntry> entries;  // by path, ascending byte order
  friend bool operator==(const Layer&, const Layer&) = default;
};

// The map of a project: its non-empty layers in ascending number.
struct MorvexFile {
  std::string project_name;
  std::string purpose;
  std::vector<LegendEntry> legend;
  // The views handed out by the two functions below point into the path strings held here. Adding,
  // removing or renaming entries can leave them dangling, so finish using them before the map
  // changes. With the layers in ascending order, a path in layers 1 and 3 maps to 3.
  std::vector<Layer> layers;

  // The paths of all entries, layer by layer, without those ending in "/". Borrows
  // from the document; a path in two layers stands twice.
  std::vector<std::string_view> semantic_paths() const;
  // The layer number of each of those paths; a path in two layers maps to the later.
  std::map<std::string_view, std::uint8_t> semantic_path_to_layer() const;

  friend bool operator==(const MorvexFile&, const MorvexFile&) = default;
};

// ----- dependency map (written, never read back) ---------------------------------

enum class DepKind : std::uint8_t { Import, Trait, Call };

// As in Layer, a layer of 0 is both the default and the number of "Config".
struct DepNode {
  std::string path;
  std::uint8_t layer = 0;
  friend bool operator==(const DepNode&, const DepNode&) = default;
};

// The ends are named by text, not by index into DependencyMap::nodes, so the nodes can be
// reordered without touching the edges. Two edges between the same files but of different kinds
// are distinct values.
struct DepEdge {
  std::string from;
  std::string to;
  DepKind kind = DepKind::Import;
  bool intra_package = false;  // written only when true
  friend bool operator==(const DepEdge&, const DepEdge&) = default;
};

struct DependencyMap {
  // The type does not check that an edge's ends occur among the nodes; whoever fills both lists
  // has to keep them consistent.
  std::vector<DepNode> nodes;
  std::vector<DepEdge> edges;
  friend bool operator==(const DependencyMap&, const DependencyMap&) = default;
};

// ----- architecture data: anchors, claims, facts, intent ---------------------------
// Every key is written every time: an absent value as null, an empty list as [].

struct ArchitectureSourceAnchor {
  std::string file;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  // Empty optional when no hash is known, which is a different value from an empty string.
  std::optional<std::string> source_hash;
  friend bool operator==(const ArchitectureSourceAnchor&, const ArchitectureSourceAnchor&) = default;
};

// Used alone where no source position is kept, such as a file description, a symbol's signature or
// a flow's trigger. Where a position belongs to it, it is wrapped in an ArchitectureFact.
struct ArchitectureClaim {
  std::string text;
  std::string provenance;  // "authored", "proposed", "computed" or any other text, kept as read
  friend bool operator==(const ArchitectureClaim&, const ArchitectureClaim&) = default;
};

// The anchor is not optional: a statement without a place in the source has to stay a bare
// ArchitectureClaim.
struct ArchitectureFact {
  ArchitectureClaim claim;
  ArchitectureSourceAnchor source;
  friend bool operator==(const ArchitectureFact&, const ArchitectureFact&) = default;
};

struct ArchitectureIntent {
  // The only single-valued fact in this record, so its absence shows as null, whereas the lists
  // below show theirs as [].
  std::optional<ArchitectureFact> style;
  std::vector<ArchitectureFact> entry_points;
  std::vector<ArchitectureFact> persistence_boundaries;
  std::vector<ArchitectureFact> external_interfaces;
  std::vector<ArchitectureFact> invariants;
  std::vector<ArchitectureFact> non_responsibilities;
  // Plain strings: unlike the facts above, a gap carries neither provenance nor anchor.
  std::vector<std::string> gaps;
  friend bool operator==(const ArchitectureIntent&, const ArchitectureIntent&) = default;
};

// ----- architecture data: dependency analysis ---------------------------------------

// One index edge cited as evidence. Compared field by field in declared order: none
// before any hash, false before true, texts by their bytes.
struct ArchitectureDependencyEvidence {
  // The leading sort key: an edge from "a.cpp" comes before one from "b.cpp" whatever the
  // remaining members hold.
  std::string from_file;
  std::optional<std::string> from_source_hash;
  std::string to_file;
  std::optional<std::string> to_source_hash;
  std::string kind;
  std::string provenance;
  bool intra_package = false;
  std::string classification;
  friend bool operator==(const ArchitectureDependencyEvidence&, const ArchitectureDependencyEvidence&) = default;
  // Moving a member changes how evidence lists sort. With equal from_file values, an edge without
  // from_source_hash precedes one that has it. The strong_ordering result also rules out a float
  // member, whose comparison is only partial.
  friend std::strong_ordering operator<=>(const ArchitectureDependencyEvidence&,
                                          const ArchitectureDependencyEvidence&) = default;
};

struct ArchitectureDependency {
  std::string to_subsystem;
  std::string kind;
  // A stored number, not derived from evidence.size(); code that adds or drops evidence has to
  // decide what becomes of this count.
  std::uint64_t edge_count = 0;
  std::string provenance;
  std::vector<ArchitectureDependencyEvidence> evidence;
  friend bool operator==(const ArchitectureDependency&, const ArchitectureDependency&) = default;
};

struct ArchitectureHighFanIn {
  std::string subsystem;
  std::uint64_t dependent_subsystems = 0;
  std::uint64_t edge_count = 0;
  std::string provenance;
  friend bool operator==(const ArchitectureHighFanIn&, const ArchitectureHighFanIn&) = default;
};

struct ArchitectureDependencyCycle {
  // Order is part of the value: the cycle A, B and the same cycle listed as B, A compare unequal,
  // so stable output needs a fixed starting point.
  std::vector<std::string> subsystems;
  std::vector<ArchitectureDependencyEvidence> evidence;
  std::string provenance;
  friend bool operator==(const ArchitectureDependencyCycle&, const ArchitectureDependencyCycle&) = default;
};

// Holds a single edge, so two offending edges between the same pair of subsystems take two
// violations.
struct ArchitectureBoundaryViolation {
  std::string from_subsystem;
  std::string to_subsystem;
  ArchitectureDependencyEvidence evidence;
  std::string provenance;
  friend bool operator==(const ArchitectureBoundaryViolation&, const ArchitectureBoundaryViolation&) = default;
};

struct ArchitectureExternalDependency {
  std::string name;
  ArchitectureSourceAnchor source;
  std::string provenance;
  friend bool operator==(const ArchitectureExternalDependency&, const ArchitectureExternalDependency&) = default;
};

struct ArchitectureDependencyAnalysis {
  std::string provenance;
  // The default of zero is only an initial value; whoever fills high_fan_in has to set the
  // threshold used for it.
  std::uint64_t high_fan_in_threshold = 0;
  std::vector<ArchitectureHighFanIn> high_fan_in;
  std::vector<ArchitectureDependencyCycle> cycles;
  std::vector<ArchitectureBoundaryViolation> boundary_violations;
  std::vector<std::string> declared_dependency_rules;
  std::vector<ArchitectureExternalDependency> external_dependencies;
  // Both excluded lists use the same evidence type as cycles and violations, so the same ordering
  // sorts them.
  std::vector<ArchitectureDependencyEvidence> excluded_same_package_references;
  std::vector<ArchitectureDependencyEvidence> excluded_reference_references;
  friend bool operator==(const ArchitectureDependencyAnalysis&, const ArchitectureDependencyAnalysis&) = default;
};

// ----- architecture data: flows -------------------------------------------------------

struct ArchitectureFlowStep {
  std::string subsystem;
  ArchitectureFact fact;
  friend bool operator==(const ArchitectureFlowStep&, const ArchitectureFlowStep&) = default;
};

// The source is optional here, unlike in ArchitectureFlowStep, whose fact always brings an anchor.
// Check it before reading a file or line.
struct ArchitectureFlowNode {
  std::string target_kind;
  std::string target_id;
  std::optional<ArchitectureSourceAnchor> source;
  std::string provenance;
  std::string confidence;
  friend bool operator==(const ArchitectureFlowNode&, const ArchitectureFlowNode&) = default;
};

// The trigger is a bare claim, while result and failure are facts with an anchor. All three are
// optional, and an absent one differs from one with empty text.
struct ArchitectureFlow {
  std::string id;
  std::string label;
  std::string provenance;
  std::string confidence;
  std::optional<ArchitectureClaim> trigger;
  std::vector<ArchitectureFlowStep> steps;
  std::vector<ArchitectureFact> state_reads;
  std::vector<ArchitectureFact> state_writes;
  std::vector<ArchitectureFact> external_effects;
  std::optional<ArchitectureFact> result;
  std::optional<ArchitectureFact> failure;
  std::vector<ArchitectureFact> invariants;
  std::vector<ArchitectureFlowNode> nodes;
  friend bool operator==(const ArchitectureFlow&, const ArchitectureFlow&) = default;
};

// ----- architecture data: subsystems, files, symbols ---------------------------------

struct ArchitectureDocumentation {
  std::string full_text;
  // Stored beside full_text, not cut from it on demand, so changing one means setting the other
  // too.
  std::string first_paragraph;
  std::string provenance;
  friend bool operator==(const ArchitectureDocumentation&, const ArchitectureDocumentation&) = default;
};

struct ArchitectureSymbol {
  std::string name;
  // The opaque declaration at the top fixes the enum's size, which is enough to hold a value
  // without its enumerators. The braces give it the value zero. The underlying type there must
  // match the one in the full definition.
  index::SymbolKind kind{};
  ArchitectureSourceAnchor source;
  std::optional<ArchitectureClaim> signature;
  std::optional<ArchitectureDocumentation> documentation;
  // Callers and callees are text, so recursive or mutually calling symbols form no ownership cycle
  // and the record can be copied and written as a tree.
  std::vector<std::string> callers;
  std::vector<std::string> callees;
  friend bool operator==(const ArchitectureSymbol&, const ArchitectureSymbol&) = default;
};

struct ArchitectureFile {
  std::string path;
  std::string language;
  std::optional<std::string> source_hash;
  ArchitectureClaim description;
  bool hotspot = false;
  std::uint8_t layer = 0;
  std::optional<FileRole> role;
  // A plain vector, unlike FileEntry::exports: no exports means an empty list here, not null.
  std::vector<std::string> exports;
  std::vector<ArchitectureSymbol> symbols;
  friend bool operator==(const ArchitectureFile&, const ArchitectureFile&) = default;
};

struct ArchitectureSubsystem {
  std::string name;
  bool declared = false;
  ArchitectureClaim purpose;
  std::vector<ArchitectureFact> non_responsibilities;
  std::vector<std::string> interface_symbols;
  std::vector<ArchitectureDependency> dependencies;
  // Only the number is kept; this record does not list the files it counts.
  std::uint64_t excluded_non_production_files = 0;
  std::vector<ArchitectureFile> files;
  friend bool operator==(const ArchitectureSubsystem&, const ArchitectureSubsystem&) = default;
};

// ----- architecture data: the document ------------------------------------------------

// The schema value the builder writes; this reader takes any string there.
inline constexpr std::string_view kArchitectureSchema = "morvex-architecture/1";

struct ArchitectureProject {
  std::string name;
  ArchitectureClaim purpose;
  std::string language_primary;
  std::vector<std::string> languages;
  // Takes part in equality, so two documents that differ only in this text compare unequal. A
  // comparison of content has to set it aside first.
  std::string generated_at;
  std::string source_commit;
  std::string morvex_version;
  std::string extractor_version;
  friend bool operator==(const ArchitectureProject&, const ArchitectureProject&) = default;
};

struct ArchitectureProjectionFreshness {
  std::string status;
  std::string provenance;
  // Tells an empty stale_files list after a real check apart from one where no file was checked.
  std::uint64_t checked_files = 0;
  std::vector<std::string> stale_files;
  friend bool operator==(const ArchitectureProjectionFreshness&, const ArchitectureProjectionFreshness&) = default;
};

struct ArchitectureDocumentationFreshness {
  // Held as text next to the counts and not derived from them, so both have to be updated
  // together.
  std::string status;
  std::string provenance;
  std::uint64_t fresh = 0;
  std::uint64_t verified = 0;
  std::uint64_t stale = 0;
  std::uint64_t unavailable = 0;
  std::uint64_t unsupported = 0;
  friend bool operator==(const ArchitectureDocumentationFreshness&, const ArchitectureDocumentationFreshness&) = default;
};

struct ArchitectureFreshness {
  ArchitectureProjectionFreshness projection;
  ArchitectureDocumentationFreshness authored_documentation;
  friend bool operator==(const ArchitectureFreshness&, const ArchitectureFreshness&) = default;
};

// Keeps counts, not ratios. Code that turns a pair into a percentage has to handle a zero
// denominator, which is what a default-built record holds.
struct ArchitectureCoverage {
  std::uint64_t documented_public_symbols = 0;
  std::uint64_t public_symbols = 0;
  std::uint64_t informative_public_symbols = 0;
  std::uint64_t documented_symbols_checked_for_quality = 0;
  std::uint64_t authored_production_files = 0;
  std::uint64_t production_files = 0;
  std::uint64_t assigned_production_files = 0;
  std::uint64_t excluded_symbol_records = 0;
  friend bool operator==(const ArchitectureCoverage&, const ArchitectureCoverage&) = default;
};

// The whole of architecture.json.
struct ArchitectureData {
  // Empty in a default-built document; kArchitectureSchema has to be assigned explicitly before
  // writing.
  std::string schema;
  ArchitectureProject project;
  ArchitectureFreshness freshness;
  ArchitectureCoverage coverage;
  ArchitectureIntent intent;
  std::vector<ArchitectureSubsystem> subsystems;
  ArchitectureDependencyAnalysis dependency_analysis;
  std::vector<ArchitectureFlow> flows;
  // Same type as flows. ArchitectureFlow has no member that marks the difference, so a flow moved
  // between the two lists loses that information.
  std::vector<ArchitectureFlow> reference_flows;
  friend bool operator==(const ArchitectureData&, const ArchitectureData&) = default;
};

}  // namespace morvex::types

namespace base::enum_words {

// Words follow the declaration order of the enum: OsIntegration has value 6 and words[6] is
// "os-integration". The array size is written out, so raising it without adding a word still
// compiles and leaves an empty string at the end.
template <>
struct EnumWords<morvex::types::FileRole> {
  static constexpr std::string_view name = "FileRole";
  static constexpr std::array<std::string_view, 10> words = {"model",     "controller", "rendering",      "view",
                                                             "dialog",    "config",     "os-integration", "utility",
                                                             "bootstrap", "build-only"};
};
template <>
struct EnumWords<morvex::types::TopologyTag> {
  static constexpr std::string_view name = "TopologyTag";
  static constexpr std::array<std::string_view, 2> words = {"global-util", "domain-contract"};
};
// Fifteen words for fifteen enumerators; SyncPrimitives, value 8, lines up with "sync-primitives"
// at index 8.
template <>
struct EnumWords<morvex::types::BehaviorTag> {
  static constexpr std::string_view name = "BehaviorTag";
  static constexpr std::array<std::string_view, 15> words = {
      "owns-state",      "owns-const-state", "mutates",           "renders",            "dispatches",
      "observes",        "persists",         "spawns-worker",     "sync-primitives",    "async",
      "panics-on-error", "swallows-errors",  "propagates-errors", "logs-and-continues", "returns-nil-on-error",
  };
};
// CppNtfs has value 7 and index 7 is "cpp:ntfs", the first of the prefixed words.
template <>
struct EnumWords<morvex::types::SurfaceTag> {
  static constexpr std::string_view name = "SurfaceTag";
  static constexpr std::array<std::string_view, 15> words = {
      "filesystem", "shell",   "clipboard",   "http-handler", "database",   "external-api", "template", "cpp:ntfs",
      "cpp:win32",  "cpp:gdi", "cpp:control", "cpp:view",     "cpp:dialog", "cpp:document", "cpp:frame"};
};
template <>
struct EnumWords<morvex::types::QualityTag> {
  static constexpr std::string_view name = "QualityTag";
  static constexpr std::array<std::string_view, 5> words = {"undocumented", "complex-flow", "error-boundary",
                                                            "concurrency-heavy", "syntax-degraded"};
};
// These words are capitalized like the enumerators, unlike the lower-case tag words above.
template <>
struct EnumWords<morvex::types::DepKind> {
  static constexpr std::string_view name = "DepKind";
  static constexpr std::array<std::string_view, 3> words = {"Import", "Trait", "Call"};
};

}  // namespace base::enum_words

namespace base::json::codec {

// Declares one explicit specialization per record and leaves desc() to be defined in a source
// file. The expansion already ends in a semicolon, so the uses below take none. A specialization
// has to be declared before anything instantiates RecordSpec for that type, which is why these
// stand in the same header as the structs.
#define MORVEX_TYPES_RECORD(R)             \
  template <>                              \
  struct RecordSpec<morvex::types::R> {    \
    static const StructDesc& desc();       \
  };
// The list follows the order in which the structs are declared, which makes a forgotten record
// easy to spot.
MORVEX_TYPES_RECORD(FunctionSummary)
MORVEX_TYPES_RECORD(TypeSummary)
MORVEX_TYPES_RECORD(CallSummary)
MORVEX_TYPES_RECORD(ControlFlowSummary)
MORVEX_TYPES_RECORD(ErrorSummary)
MORVEX_TYPES_RECORD(ConcurrencySummary)
MORVEX_TYPES_RECORD(DocSummary)
MORVEX_TYPES_RECORD(SyntaxSummary)
MORVEX_TYPES_RECORD(ActivationSummary)
MORVEX_TYPES_RECORD(GuardSummary)
MORVEX_TYPES_RECORD(FileAnalysis)
MORVEX_TYPES_RECORD(LegendEntry)
MORVEX_TYPES_RECORD(FileEntry)
MORVEX_TYPES_RECORD(Layer)
MORVEX_TYPES_RECORD(MorvexFile)
MORVEX_TYPES_RECORD(DepNode)
MORVEX_TYPES_RECORD(DepEdge)
MORVEX_TYPES_RECORD(DependencyMap)
MORVEX_TYPES_RECORD(ArchitectureSourceAnchor)
MORVEX_TYPES_RECORD(ArchitectureClaim)
MORVEX_TYPES_RECORD(ArchitectureFact)
MORVEX_TYPES_RECORD(ArchitectureIntent)
MORVEX_TYPES_RECORD(ArchitectureDependencyEvidence)
MORVEX_TYPES_RECORD(ArchitectureDependency)
MORVEX_TYPES_RECORD(ArchitectureHighFanIn)
MORVEX_TYPES_RECORD(ArchitectureDependencyCycle)
MORVEX_TYPES_RECORD(ArchitectureBoundaryViolation)
MORVEX_TYPES_RECORD(ArchitectureExternalDependency)
MORVEX_TYPES_RECORD(ArchitectureDependencyAnalysis)
MORVEX_TYPES_RECORD(ArchitectureFlowStep)
MORVEX_TYPES_RECORD(ArchitectureFlowNode)
MORVEX_TYPES_RECORD(ArchitectureFlow)
MORVEX_TYPES_RECORD(ArchitectureDocumentation)
MORVEX_TYPES_RECORD(ArchitectureSymbol)
MORVEX_TYPES_RECORD(ArchitectureFile)
MORVEX_TYPES_RECORD(ArchitectureSubsystem)
MORVEX_TYPES_RECORD(ArchitectureProject)
MORVEX_TYPES_RECORD(ArchitectureProjectionFreshness)
MORVEX_TYPES_RECORD(ArchitectureDocumentationFreshness)
MORVEX_TYPES_RECORD(ArchitectureFreshness)
MORVEX_TYPES_RECORD(ArchitectureCoverage)
MORVEX_TYPES_RECORD(ArchitectureData)
#undef MORVEX_TYPES_RECORD

}  // namespace base::json::codec
