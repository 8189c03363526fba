/*
 * Tells the binary form which members of the kept analysis's record types it covers, and declares
 * the functions that write and read the four parts. Each binary_fields overload returns a tuple of
 * pointers to members; its pointer argument only selects the overload and is not read. The
 * overloads stand in the namespaces of their record types, where argument-dependent lookup from a
 * template can find them. The write_part and read_part overloads are told apart by the type of the
 * part, and one tuple describes a type for both directions, so a change to it alters what is
 * written and what is read together.
 */
#pragma once
// The binary form of the kept analysis (base/src/binary_form.hpp), written and read in
// four parts, each in a .cpp file of its own so that no one file instantiates the form
// of every record type. Include only in the .cpp files of the kept analysis.

#include <tuple>

#include "base/src/binary_form.hpp"
#include "morvex/src/commands/generate_cmd_kept.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "tarnwick/src/facts_form.hpp"

// The members of every record of the kept analysis, in declaration order.

namespace morvex::generator {
// A constexpr function is implicitly inline, so several .cpp files can include these definitions
// without a clash at link time. The return type is deduced, so the body has to be visible before a
// call.
constexpr auto binary_fields(const CachedFileFacts*) {
  using F = CachedFileFacts;
  // The pipeline's analyse() hands source, facts, digest and export_names of a found record on to
  // the dependency graph, so these have to come back from the form as they went in.
  return std::tuple{&F::source, &F::facts, &F::linked_docs, &F::undocumented, &F::digest, &F::has_file_doc,
                    &F::export_names};
}
constexpr auto binary_fields(const FactsCache*) {
  // The excluded directories travel with the records because the pipeline reads them after the
  // analysis, for its note on tracked but skipped files.
  return std::tuple{&FactsCache::records, &FactsCache::skipped, &FactsCache::excluded_dirs, &FactsCache::stamps};
}
}  // namespace morvex::generator

namespace morvex::generator_cpp {
constexpr auto binary_fields(const Pairing*) {
  return std::tuple{&Pairing::symbol, &Pairing::description, &Pairing::authored};
}
constexpr auto binary_fields(const PairedHeader*) {
  return std::tuple{&PairedHeader::header, &PairedHeader::stamp, &PairedHeader::pairing};
}
}  // namespace morvex::generator_cpp

namespace morvex::generator::collect {
constexpr auto binary_fields(const KeptEntry*) {
  using F = KeptEntry;
  // The layer is listed beside the entry because the tuple of types::FileEntry below has only
  // library_layer and no layer of its own.
  return std::tuple{&F::digest, &F::subproject, &F::local_path, &F::layer, &F::pairing, &F::entry};
}
constexpr auto binary_fields(const EntryMemo*) {
  return std::tuple{&EntryMemo::taxonomy, &EntryMemo::entries, &EntryMemo::paired};
}
}  // namespace morvex::generator::collect

namespace morvex::types {
constexpr auto binary_fields(const FunctionSummary*) {
  using F = FunctionSummary;
  return std::tuple{&F::total, &F::public_count, &F::max_cognitive_complexity, &F::avg_cognitive_complexity};
}
constexpr auto binary_fields(const TypeSummary*) { return std::tuple{&TypeSummary::total, &TypeSummary::public_count}; }
constexpr auto binary_fields(const CallSummary*) {
  using F = CallSummary;
  return std::tuple{&F::total_calls, &F::resolved_calls, &F::unresolved_calls, &F::resolution_rate};
}
constexpr auto binary_fields(const ControlFlowSummary*) {
  return std::tuple{&ControlFlowSummary::max_nesting_depth, &ControlFlowSummary::cognitive_complexity};
}
constexpr auto binary_fields(const ErrorSummary*) {
  using F = ErrorSummary;
  return std::tuple{&F::total_sites, &F::panics, &F::swallowed, &F::propagated};
}
constexpr auto binary_fields(const ConcurrencySummary*) {
  using F = ConcurrencySummary;
  return std::tuple{&F::total_sites, &F::has_async, &F::has_locks, &F::has_spawn};
}
constexpr auto binary_fields(const DocSummary*) {
  return std::tuple{&DocSummary::documented_symbols, &DocSummary::undocumented_public};
}
constexpr auto binary_fields(const SyntaxSummary*) {
  return std::tuple{&SyntaxSummary::error_count, &SyntaxSummary::missing_count};
}
constexpr auto binary_fields(const ActivationSummary*) {
  return std::tuple{&ActivationSummary::total_sites, &ActivationSummary::kinds};
}
// One member is still wrapped in a tuple, so that every overload here has the same shape of
// result.
constexpr auto binary_fields(const GuardSummary*) { return std::tuple{&GuardSummary::total_sites}; }
constexpr auto binary_fields(const FileAnalysis*) {
  using F = FileAnalysis;
  // These ten members correspond to the ten summary types above, each of which has its own
  // overload. A new kind of summary needs both an overload and a place in this tuple.
  return std::tuple{&F::functions,   &F::types, &F::calls,  &F::control_flow, &F::error_handling,
                    &F::concurrency, &F::docs,  &F::syntax, &F::activation,   &F::guards};
}
constexpr auto binary_fields(const FileEntry*) {
  using F = FileEntry;
  // This is the map's entry, not the index record of the same name in morvex::index. That one has
  // no overload here, since write_index makes the file records anew from the map in each
  // generation.
  return std::tuple{&F::path,          &F::description,    &F::exports,          &F::touch,
                    &F::role,          &F::topology,       &F::behavior_tags,    &F::surface_tags,
                    &F::quality_tags,  &F::subproject,     &F::analysis,         &F::evidence_lines,
                    &F::semantic_summary, &F::stereotype,  &F::fingerprint,      &F::badges,
                    &F::risk_score,    &F::library_layer,  &F::engine_by_stereotype, &F::has_file_doc,
                    &F::description_authored, &F::hotspot};
}
constexpr auto binary_fields(const DepNode*) { return std::tuple{&DepNode::path, &DepNode::layer}; }
constexpr auto binary_fields(const DepEdge*) {
  return std::tuple{&DepEdge::from, &DepEdge::to, &DepEdge::kind, &DepEdge::intra_package};
}
constexpr auto binary_fields(const DependencyMap*) { return std::tuple{&DependencyMap::nodes, &DependencyMap::edges}; }
}  // namespace morvex::types

namespace morvex::deps::analyze_impl {
constexpr auto binary_fields(const ManifestNames*) { return std::tuple{&ManifestNames::names, &ManifestNames::go_module}; }
constexpr auto binary_fields(const Callables*) {
  using F = Callables;
  return std::tuple{&F::free, &F::types, &F::nested, &F::members, &F::defined, &F::package, &F::never_callee};
}
}  // namespace morvex::deps::analyze_impl

namespace morvex::lang_python {
constexpr auto binary_fields(const ImportRoot*) { return std::tuple{&ImportRoot::dir, &ImportRoot::package}; }
}  // namespace morvex::lang_python

namespace morvex::deps {
// FileEdges is nested in GraphMemo, yet the overload belongs at namespace level: for a nested
// class, argument-dependent lookup searches the innermost namespace around the outer class, here
// morvex::deps.
constexpr auto binary_fields(const GraphMemo::FileEdges*) {
  using F = GraphMemo::FileEdges;
  return std::tuple{&F::digest, &F::imports, &F::calls, &F::included};
}
constexpr auto binary_fields(const GraphMemo*) {
  using F = GraphMemo;
  // The pipeline passes this memo to deps::analyze by address and then moves it back into the
  // state of the root, from which it is saved.
  return std::tuple{&F::filled,   &F::files,      &F::names,   &F::python_roots, &F::go_exports, &F::swift_exports,
                    &F::has_targets, &F::packages, &F::layers, &F::exports,      &F::callables,  &F::edges};
}
}  // namespace morvex::deps

namespace morvex::index {
constexpr auto binary_fields(const SymbolMember*) {
  using F = SymbolMember;
  return std::tuple{&F::name, &F::kind, &F::type_str, &F::doc_comment};
}
constexpr auto binary_fields(const SymbolEntry*) {
  using F = SymbolEntry;
  return std::tuple{&F::stable_id,  &F::name,       &F::kind,       &F::file,
                    &F::start_line, &F::end_line,   &F::visibility, &F::cognitive_complexity,
                    &F::callers,    &F::callees,    &F::doc_comment, &F::signature,
                    &F::members,    &F::has_guard_coverage, &F::panic_sites, &F::trait_impl};
}
constexpr auto binary_fields(const DocConceptEntry*) {
  using F = DocConceptEntry;
  return std::tuple{&F::path, &F::headings, &F::term_freq, &F::length};
}
constexpr auto binary_fields(const SubsystemIndex*) {
  using F = SubsystemIndex;
  return std::tuple{&F::name,          &F::purpose,               &F::files,           &F::interface_symbols,
                    &F::hotspot_files, &F::internal_edge_density, &F::external_callers};
}
}  // namespace morvex::index

namespace morvex::subsystem::detect {
constexpr auto binary_fields(const SubsystemDetection*) {
  return std::tuple{&SubsystemDetection::subsystems, &SubsystemDetection::flat_repo_note};
}
constexpr auto binary_fields(const DetectedFile*) {
  using F = DetectedFile;
  return std::tuple{&F::path, &F::file_kind, &F::exports, &F::fan_in, &F::hotspot};
}
constexpr auto binary_fields(const DetectMemo*) {
  using F = DetectMemo;
  // The memo lists the detection result next to members, files and deps. The pipeline hands it to
  // subsystem_records by address while it makes subsystems.json.
  return std::tuple{&F::filled, &F::members, &F::files, &F::deps, &F::result};
}
}  // namespace morvex::subsystem::detect

namespace morvex::commands::generate_cmd {

constexpr auto binary_fields(const CallPair*) { return std::tuple{&CallPair::caller, &CallPair::callee}; }
constexpr auto binary_fields(const FileCalls*) { return std::tuple{&FileCalls::file, &FileCalls::calls}; }
constexpr auto binary_fields(const IndexMemo::FileSymbols*) {
  using F = IndexMemo::FileSymbols;
  return std::tuple{&F::digest, &F::records, &F::calls};
}
constexpr auto binary_fields(const IndexMemo::DocConcepts*) {
  using F = IndexMemo::DocConcepts;
  return std::tuple{&F::text, &F::entry, &F::stamp};
}
constexpr auto binary_fields(const IndexMemo::FileSymbolsText*) {
  return std::tuple{&IndexMemo::FileSymbolsText::records, &IndexMemo::FileSymbolsText::text};
}
constexpr auto binary_fields(const IndexMemo*) {
  // This part takes another way through the pipeline than the other three: take_kept moves it
  // straight into the state of the root, where write_index uses it under the index lock, while
  // facts, entries and graph pass through analyse().
  return std::tuple{&IndexMemo::symbols, &IndexMemo::doc_concepts, &IndexMemo::symbols_text, &IndexMemo::subsystems};
}

}  // namespace morvex::commands::generate_cmd

namespace morvex::commands::generate_cmd::kept_form {

// Each part of a KeptAnalysis, in the order its members are declared.
void write_part(base::binary_form::Writer& w, const generator::FactsCache& v);
// The value is filled in place through the reference. The definitions for the facts, the graph and
// the index memo return the result of base::binary_form::read unchanged, so the caller has to look
// at it before using the value. Where parts share one reader, they have to be read in the order
// they were written.
bool read_part(base::binary_form::Reader& r, generator::FactsCache& v);
void write_part(base::binary_form::Writer& w, const generator::collect::EntryMemo& v);
bool read_part(base::binary_form::Reader& r, generator::collect::EntryMemo& v);
void write_part(base::binary_form::Writer& w, const deps::GraphMemo& v);
bool read_part(base::binary_form::Reader& r, deps::GraphMemo& v);
void write_part(base::binary_form::Writer& w, const IndexMemo& v);
bool read_part(base::binary_form::Reader& r, IndexMemo& v);

}  // namespace morvex::commands::generate_cmd::kept_form
