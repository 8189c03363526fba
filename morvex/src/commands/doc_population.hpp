#pragma once
// The documentation population: one record per indexed symbol telling its language,
// whether it carries a doc comment, and whether documentation health counts it or why
// not. Also the language name of a path, which the per-language measures use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvex/src/index.hpp"
#include "tarnwick/src/file_context.hpp"

namespace morvex::commands::doc_population {

// The language name of a path by the text after its last "." (the whole path when it
// has none), compared case-sensitively; empty for anything unknown.
std::string_view language_for_path(std::string_view path);

enum class ExclusionReason : std::uint8_t { NotPublic, FileContext, TraitImplementation };

// Why a record does not count.
struct Exclusion {
  ExclusionReason reason = ExclusionReason::NotPublic;
  // The kind of the symbol's file, for FileContext.
  tarnwick::file_context::FileContextKind context = tarnwick::file_context::FileContextKind::Production;

  // "non_public", the context's name ("test", "fixture", ...) or "trait_implementation".
  std::string_view name() const;
  friend bool operator==(const Exclusion&, const Exclusion&) = default;
};

struct PopulationRecord {
  std::string_view language;           // language_for_path of the symbol's file
  const index::SymbolEntry* symbol = nullptr;
  std::optional<Exclusion> exclusion;  // none: the record counts
  bool documented = false;             // the symbol has a doc comment
};

// File path to the kind of the file; the paths are borrowed from the file entries.
using FileKinds = std::unordered_map<std::string_view, tarnwick::file_context::FileContextKind>;

// The map of `files`, a later entry of a path replacing an earlier one.
FileKinds file_kinds(const std::vector<index::FileEntry>& files);

// One record per symbol, in symbol order. Borrows the symbols (and, through the
// languages, nothing else): built for one computation and dropped after it.
struct DocumentationPopulation {
  std::vector<PopulationRecord> records;

  static DocumentationPopulation from_index(const std::vector<index::FileEntry>& files,
                                            const std::vector<index::SymbolEntry>& symbols);
  // Exclusions are judged in order: visibility, the file's kind (a file missing from
  // the map counts as production), the trait-implementation flag.
  static DocumentationPopulation from_file_kinds(const std::vector<index::SymbolEntry>& symbols,
                                                 const FileKinds& kinds);

  // The records without an exclusion, in record order.
  std::vector<const PopulationRecord*> counted_records() const;
};

}  // namespace morvex::commands::doc_population
