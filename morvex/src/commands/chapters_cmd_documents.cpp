// The records of the architecture data document built from the chapter records and the
// declarations, the two flow lists, and the records of the chapters document.

#include <fmt/format.h>

#include "morvex/src/commands/chapters_cmd.hpp"

namespace morvex::commands::chapters_cmd {

namespace mt = config::morvex_toml;

namespace {

// Used when a fact is declared but architecture_fact returns nothing for it. The label names the
// group, and file and symbol tell the reader which declaration to correct.
std::string repair_gap(std::string_view label, const mt::ArchitectureFactDecl& declaration) {
  return fmt::format("Repair the {} anchor `{}` \u2192 `{}` in morvex.toml.", label, declaration.file,
                     declaration.symbol);
}

// Consumes the symbol but only reads the card. The path and hash are copied, since the next
// symbols of the same card need them too.
types::ArchitectureSymbol architecture_symbol(SymbolFact symbol, const FileCard& card) {
  types::ArchitectureSymbol out;
  out.name = std::move(symbol.name);
  out.kind = symbol.kind;
  out.source = {card.path, symbol.start_line, symbol.end_line, card.source_sha};
  // A symbol without a signature leaves the field unset rather than holding an empty claim. The
  // same goes for the doc comment below.
  if (symbol.signature) out.signature = types::ArchitectureClaim{std::move(*symbol.signature), "computed"};
  if (symbol.doc_comment) {
    // The paragraph must be taken before the doc comment is moved into the record on the next
    // line; afterwards the source text would be gone.
    std::string paragraph = first_paragraph(*symbol.doc_comment);
    out.documentation = types::ArchitectureDocumentation{std::move(*symbol.doc_comment), std::move(paragraph), "authored"};
  }
  out.callers = std::move(symbol.callers);
  out.callees = std::move(symbol.callees);
  return out;
}

}  // namespace

// Returns the facts that resolve, in declared order, and appends a gap for each one that doesn't.
// Three declarations with one unresolved give two facts and one gap. Existing gaps are kept, so
// several groups can share one list.
std::vector<types::ArchitectureFact> architecture_fact_group(std::string_view label,
                                                             const std::vector<mt::ArchitectureFactDecl>& declarations,
                                                             const std::vector<index::SymbolEntry>& symbols,
                                                             const FileHashes& file_hashes,
                                                             std::vector<std::string>& gaps) {
  // An empty group is itself a gap: the label invariant gives "Author at least one invariant fact
  // in morvex.toml."
  if (declarations.empty()) gaps.push_back(fmt::format("Author at least one {} fact in morvex.toml.", label));
  std::vector<types::ArchitectureFact> out;
  for (const mt::ArchitectureFactDecl& declaration : declarations) {
    if (auto fact = architecture_fact(declaration, symbols, file_hashes)) {
      out.push_back(std::move(*fact));
    } else {
      gaps.push_back(repair_gap(label, declaration));
    }
  }
  return out;
}

types::ArchitectureIntent architecture_intent(const mt::ArchitectureSystemDecl& system,
                                              const std::vector<index::SymbolEntry>& symbols,
                                              const FileHashes& file_hashes) {
  types::ArchitectureIntent out;
  constexpr std::string_view kStyle = "architectural style";
  // Style is a single optional fact with three outcomes: not declared asks for authoring, resolved
  // is stored, and declared but unresolved asks for a repair.
  if (!system.style) {
    out.gaps.push_back(fmt::format("Author an {} fact in morvex.toml.", kStyle));
  } else if (auto fact = architecture_fact(*system.style, symbols, file_hashes)) {
    out.style = std::move(*fact);
  } else {
    out.gaps.push_back(repair_gap(kStyle, *system.style));
  }
  // Binds the shared arguments and sends the gaps of each group to out.gaps. The order of the
  // calls below is therefore the order of the gaps, after any gap for the style.
  const auto group = [&](std::string_view label, const std::vector<mt::ArchitectureFactDecl>& declarations) {
    return architecture_fact_group(label, declarations, symbols, file_hashes, out.gaps);
  };
  out.entry_points = group("entry point", system.entry_point);
  out.persistence_boundaries = group("persistence boundary", system.persistence_boundary);
  out.external_interfaces = group("external interface", system.external_interface);
  out.invariants = group("invariant", system.invariant);
  out.non_responsibilities = group("system non-responsibility", system.non_responsibility);
  return out;
}

// Empties the card as it goes, so the order of the moves matters wherever a later step still reads
// it.
types::ArchitectureFile architecture_file(FileCard card) {
  types::ArchitectureFile out;
  out.language = std::move(card.language);
  // Copied, not moved: architecture_symbol reads the same hash from the card in the loop below.
  out.source_hash = card.source_sha;
  out.description = {std::move(card.description), std::move(card.description_provenance)};
  out.hotspot = card.hotspot;
  out.layer = card.layer;
  out.role = card.role;
  out.exports = std::move(card.exports);
  out.symbols.reserve(card.symbols.size());
  for (SymbolFact& symbol : card.symbols) out.symbols.push_back(architecture_symbol(std::move(symbol), card));
  // Moved last, because each symbol's source copies card.path. Moving it before the loop would
  // leave the symbols with a moved-from path.
  out.path = std::move(card.path);
  return out;
}

// Takes the chapter by value and moves its text, dependencies and file cards into the record.
// Dependencies and files keep the chapter's order.
types::ArchitectureSubsystem architecture_subsystem(Chapter chapter,
                                                    const std::vector<mt::ArchitectureFactDecl>* non_responsibilities,
                                                    const std::vector<index::SymbolEntry>& symbols,
                                                    const FileHashes& file_hashes) {
  types::ArchitectureSubsystem out;
  out.name = std::move(chapter.subsystem);
  out.declared = chapter.declared;
  out.purpose = {std::move(chapter.purpose), std::move(chapter.purpose_provenance)};
  // A null pointer stands for no declarations and leaves the list as initialised. Unlike
  // architecture_intent, this path collects no gaps.
  if (non_responsibilities != nullptr) out.non_responsibilities = flow_facts(*non_responsibilities, symbols, file_hashes);
  out.interface_symbols = std::move(chapter.interface_symbols);
  out.dependencies.reserve(chapter.outgoing_dependencies.size());
  for (SubsystemDependency& d : chapter.outgoing_dependencies) {
    out.dependencies.push_back(architecture_dependency(std::move(d)));
  }
  out.excluded_non_production_files = chapter.excluded_non_production_files;
  out.files.reserve(chapter.files.size());
  for (FileCard& card : chapter.files) out.files.push_back(architecture_file(std::move(card)));
  return out;
}

// Returns the flows made from declarations and the inferred flows as separate lists, each with its
// own limit.
FlowLists flow_lists(const std::vector<mt::ArchitectureFlowDecl>& declarations,
                     std::vector<types::ArchitectureFlow> inferred, const std::vector<index::SymbolEntry>& symbols,
                     const FileHashes& file_hashes) {
  FlowLists out;
  for (const mt::ArchitectureFlowDecl& declaration : declarations) {
    // The limit counts flows produced, not declarations read. A declaration that yields nothing
    // uses up no place, so a later one can still fill it.
    if (out.flows.size() == kCuratedFlowLimit) break;
    if (auto flow = curated_architecture_flows(declaration, inferred, symbols, file_hashes)) {
      out.flows.push_back(std::move(*flow));
    }
  }
  // Cut only after the loop, since each declaration is handed the whole inferred list. The flows
  // at the front are kept, so the incoming order decides which ones survive; a shorter list is
  // left as it is.
  if (inferred.size() > kReferenceFlowLimit) inferred.resize(kReferenceFlowLimit);
  out.reference_flows = std::move(inferred);
  return out;
}

}  // namespace morvex::commands::chapters_cmd

namespace base::json::codec {

using namespace morvex::commands::chapters_cmd;
using namespace shorthand;

const StructDesc& RecordSpec<ProjectHeader>::desc() {
  using R = ProjectHeader;
  // The static reference is set on the first call, and the object behind it is never deleted, so
  // callers may keep the result for the rest of the run.
  static const StructDesc& d = *new StructDesc("ProjectHeader", {
                                                   field<&R::name>("name", E, E, N),
                                                   field<&R::purpose>("purpose", E, E, N),
                                                   field<&R::purpose_provenance>("purpose_provenance", E, E, N),
                                                   field<&R::language_primary>("language_primary", E, E, N),
                                                   field<&R::languages>("languages", E, E, N),
                                                   field<&R::generated_at>("generated_at", E, E, N),
                                                   field<&R::source_commit>("source_commit", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<ChaptersDoc>::desc() {
  using R = ChaptersDoc;
  // Pairs each listed member with its name as text. Renaming a member in the struct needs a change
  // to the pointer here but leaves the text name as it was.
  static const StructDesc& d = *new StructDesc("ChaptersDoc", {
                                                   field<&R::schema>("schema", E, E, N),
                                                   field<&R::project>("project", E, E, N),
                                                   field<&R::file_meaning>("file_meaning", E, E, N),
                                                   field<&R::documentation_health>("documentation_health", E, E, N),
                                                   field<&R::coverage_ledger>("coverage_ledger", E, E, N),
                                                   field<&R::chapters>("chapters", E, E, N),
                                               });
  return d;
}

}  // namespace base::json::codec
