// The chapter records of the chapters document, the resolution of declared facts and
// the flows declared in morvex.toml.

#include "morvex/src/commands/chapters_cmd.hpp"

#include <algorithm>

#include "morvex/src/commands/file_meaning.hpp"

namespace morvex::commands::chapters_cmd {

using tarnwick::file_context::FileContextKind;

// Builds chapter records from index entries and ties declared facts to symbols, then describes the
// chapter records to the JSON codec. build_chapter walks one subsystem's files and has file_card
// turn each production entry into a card. On the declaration side, flow_facts and
// curated_architecture_flows both go through architecture_fact, which looks up the symbol that
// gives a fact its line range. A lookup that misses leaves a member unset or an item out and
// reports nothing. The functions keep no state between calls and only read the maps passed in; the
// records they return hold their own copies.
FileCard file_card(const index::FileEntry& entry, const SymbolsByFile& symbols, const FileHashes& file_hashes) {
  FileCard card;
  card.path = entry.path;
  card.language = std::string(doc_population::language_for_path(entry.path));
  if (const auto hash = file_hashes.find(entry.path); hash != file_hashes.end()) card.source_sha = hash->second;
  card.description = entry.description;
  card.description_provenance = entry.description_authored ? "authored" : "proposed";
  // The hint and its provenance are set together or not at all, so an authored description carries
  // neither.
  if (!entry.description_authored) {
    card.authored_meaning_input = std::string(file_meaning::authored_input(entry.path));
    card.authored_meaning_input_provenance = "computed";
  }
  card.hotspot = entry.hotspot;
  card.layer = entry.layer;
  card.role = entry.role;
  card.exports = entry.exports;
  if (const auto listed = symbols.find(entry.path); listed != symbols.end()) {
    card.symbols.reserve(listed->second.size());
    for (const index::SymbolEntry* s : listed->second) {
      // Filled by position, so the order must follow the members of SymbolFact. Signature and doc
      // comment share a type, as do callers and callees, so swapping either pair would still
      // compile.
      card.symbols.push_back(
          {s->name, s->kind, s->start_line, s->end_line, s->signature, s->doc_comment, s->callers, s->callees});
    }
  }
  return card;
}

Chapter build_chapter(const index::SubsystemIndex& subsystem, const summary_cmd::SubsystemNames& declared,
                      const FileEntryMap& entries, const SymbolsByFile& symbols, const FileHashes& file_hashes,
                      const SubsystemDependencyMap& dependencies) {
  Chapter chapter;
  chapter.subsystem = subsystem.name;
  chapter.declared = declared.contains(subsystem.name);
  chapter.purpose = subsystem.purpose;
  chapter.purpose_provenance = chapter.declared ? "authored" : "proposed";
  chapter.interface_symbols = subsystem.interface_symbols;
  // A subsystem without counted outgoing edges has no map entry, and its list then stays empty.
  if (const auto deps = dependencies.find(subsystem.name); deps != dependencies.end()) {
    chapter.outgoing_dependencies = deps->second;
  }
  // Sorting views leaves the const subsystem untouched and copies no strings; they point into
  // subsystem.files. Duplicates are not removed, so a path listed twice is carded or counted
  // twice.
  std::vector<std::string_view> paths(subsystem.files.begin(), subsystem.files.end());
  std::sort(paths.begin(), paths.end());
  for (const std::string_view path : paths) {
    const auto entry = entries.find(path);
    // Such a path is not counted either, so cards plus the excluded count can be less than the
    // listed files: of five paths, one without an entry and one non-production give three cards
    // and a count of 1.
    if (entry == entries.end()) continue;
    if (entry->second->file_kind != FileContextKind::Production) {
      ++chapter.excluded_non_production_files;
    } else {
      chapter.files.push_back(file_card(*entry->second, symbols, file_hashes));
    }
  }
  return chapter;
}

std::optional<types::ArchitectureFact> architecture_fact(const config::morvex_toml::ArchitectureFactDecl& declaration,
                                                         const std::vector<index::SymbolEntry>& symbols,
                                                         const FileHashes& file_hashes) {
  const auto symbol = std::find_if(symbols.begin(), symbols.end(), [&](const index::SymbolEntry& s) {
    return s.file == declaration.file && s.name == declaration.symbol;
  });
  if (symbol == symbols.end()) return std::nullopt;
  types::ArchitectureFact fact;
  fact.claim = {declaration.text, "authored"};
  fact.source.file = declaration.file;
  fact.source.start_line = symbol->start_line;
  fact.source.end_line = symbol->end_line;
  // A file without a recorded hash still yields a fact; only its source_hash keeps the default
  // value.
  if (const auto hash = file_hashes.find(declaration.file); hash != file_hashes.end()) {
    fact.source.source_hash = hash->second;
  }
  return fact;
}

std::vector<types::ArchitectureFact> flow_facts(const std::vector<config::morvex_toml::ArchitectureFactDecl>& declarations,
                                                const std::vector<index::SymbolEntry>& symbols,
                                                const FileHashes& file_hashes) {
  std::vector<types::ArchitectureFact> out;
  for (const auto& declaration : declarations) {
    if (auto fact = architecture_fact(declaration, symbols, file_hashes)) out.push_back(std::move(*fact));
  }
  return out;
}

std::optional<types::ArchitectureFlow> curated_architecture_flows(
    const config::morvex_toml::ArchitectureFlowDecl& declaration, const std::vector<types::ArchitectureFlow>& derived,
    const std::vector<index::SymbolEntry>& symbols, const FileHashes& file_hashes) {
  const auto starts_here = [&](const types::ArchitectureFlow& flow) {
    return std::any_of(flow.nodes.begin(), flow.nodes.end(), [&](const types::ArchitectureFlowNode& node) {
      // The test of node.source must come before the dereference on its right, since a node may
      // have no anchor.
      return node.target_kind.starts_with("entry:") && node.target_id == declaration.symbol && node.source &&
             node.source->file == declaration.file;
    });
  };
  types::ArchitectureFlow flow;
  // The first match in derived order wins. It is copied, not moved, because the list is const and
  // a later declaration may match the same flow.
  if (const auto match = std::find_if(derived.begin(), derived.end(), starts_here); match != derived.end()) {
    // Only a probe: the trigger text is wrapped as a fact to see whether file and symbol resolve,
    // and the resulting anchor is dropped.
    flow = *match;
  } else if (architecture_fact({declaration.trigger, declaration.file, declaration.symbol}, symbols, file_hashes)) {
    flow.confidence = "exact";
  } else {
    return std::nullopt;
  }
  const auto resolve = [&](const std::optional<config::morvex_toml::ArchitectureFactDecl>& fact) {
    // An undeclared fact and one that does not resolve both become nullopt, so the finished flow
    // does not tell them apart.
    return fact ? architecture_fact(*fact, symbols, file_hashes) : std::nullopt;
  };
  // From here the declaration overwrites what a derived flow brought along.
  flow.id = declaration.id;
  flow.label = declaration.label;
  flow.provenance = "authored";
  flow.trigger = types::ArchitectureClaim{declaration.trigger, "authored"};
  // The loop below appends, so without this the steps of a copied flow would stay in front of the
  // declared ones.
  flow.steps.clear();
  for (const auto& step : declaration.step) {
    // A step that does not resolve is skipped without a placeholder: if the second of three fails,
    // the first and third become neighbours.
    if (auto fact = architecture_fact({step.text, step.file, step.symbol}, symbols, file_hashes)) {
      flow.steps.push_back({step.subsystem, std::move(*fact)});
    }
  }
  // These assignments replace the derived lists even when no declared fact resolves, which leaves
  // them empty.
  flow.state_reads = flow_facts(declaration.state_read, symbols, file_hashes);
  flow.state_writes = flow_facts(declaration.state_write, symbols, file_hashes);
  flow.external_effects = flow_facts(declaration.external_effect, symbols, file_hashes);
  flow.invariants = flow_facts(declaration.invariant, symbols, file_hashes);
  flow.result = resolve(declaration.result);
  flow.failure = resolve(declaration.failure);
  return flow;
}

}  // namespace morvex::commands::chapters_cmd

namespace base::json::codec {

using namespace morvex::commands::chapters_cmd;
using namespace shorthand;

const StructDesc& RecordSpec<SymbolFact>::desc() {
  using R = SymbolFact;
  // Built once, on the first call, and never deleted, so the returned reference stays valid even
  // while other statics are being destroyed.
  static const StructDesc& d = *new StructDesc("SymbolFact", {
                                                   field<&R::name>("name", E, E, N),
                                                   field<&R::kind>("kind", E, E, N),
                                                   field<&R::start_line>("start_line", E, E, N),
                                                   field<&R::end_line>("end_line", E, E, N),
                                                   field<&R::signature>("signature", D, D, W),
                                                   field<&R::doc_comment>("doc_comment", D, D, W),
                                                   field<&R::callers>("callers", E, E, N),
                                                   field<&R::callees>("callees", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<FileCard>::desc() {
  using R = FileCard;
  // The members marked D, D, W are exactly the std::optional ones. The quoted names are the JSON
  // keys, so changing one changes the document's format.
  static const StructDesc& d = *new StructDesc(
      "FileCard", {
                      field<&R::path>("path", E, E, N),
                      field<&R::language>("language", E, E, N),
                      field<&R::source_sha>("source_sha", D, D, W),
                      field<&R::description>("description", E, E, N),
                      field<&R::description_provenance>("description_provenance", E, E, N),
                      field<&R::authored_meaning_input>("authored_meaning_input", D, D, W),
                      field<&R::authored_meaning_input_provenance>("authored_meaning_input_provenance", D, D, W),
                      field<&R::hotspot>("hotspot", E, E, N),
                      field<&R::layer>("layer", E, E, N),
                      field<&R::role>("role", D, D, W),
                      field<&R::exports>("exports", E, E, N),
                      field<&R::symbols>("symbols", E, E, N),
                  });
  return d;
}

const StructDesc& RecordSpec<Chapter>::desc() {
  using R = Chapter;
  // No member of Chapter is optional, hence the same E, E, N marks on every row. The rows for
  // files and outgoing_dependencies hold records that have descriptors of their own.
  static const StructDesc& d = *new StructDesc(
      "Chapter", {
                     field<&R::subsystem>("subsystem", E, E, N),
                     field<&R::declared>("declared", E, E, N),
                     field<&R::purpose>("purpose", E, E, N),
                     field<&R::purpose_provenance>("purpose_provenance", E, E, N),
                     field<&R::interface_symbols>("interface_symbols", E, E, N),
                     field<&R::outgoing_dependencies>("outgoing_dependencies", E, E, N),
                     field<&R::excluded_non_production_files>("excluded_non_production_files", E, E, N),
                     field<&R::files>("files", E, E, N),
                 });
  return d;
}

}  // namespace base::json::codec
