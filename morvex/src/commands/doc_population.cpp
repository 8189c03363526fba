/*
 * Sorts indexed symbols into records that documentation health either counts or excludes for a
 * single reason. File entries first become a map from path to file kind, then each symbol is
 * judged against that map and its own flags, and a final filter yields the records without an
 * exclusion. Records, map keys and filtered pointers all borrow, so the files must outlive the map
 * and the symbols the population.
 */
#include "morvex/src/commands/doc_population.hpp"

#include "base/src/enum_words.hpp"

namespace morvex::commands::doc_population {

using tarnwick::file_context::FileContextKind;

// The last dot is sought in the whole path, directories included: "a.d/Makefile" yields
// "d/Makefile" and no language, while a bare "go" counts as Go but "src/go" does not.
std::string_view language_for_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (ext == "rs") return "rust";
  if (ext == "py") return "python";
  if (ext == "go") return "go";
  if (ext == "js" || ext == "jsx" || ext == "mjs" || ext == "cjs") return "javascript";
  if (ext == "ts" || ext == "tsx") return "typescript";
  if (ext == "c" || ext == "h" || ext == "cc" || ext == "hh" || ext == "cpp" || ext == "cxx" || ext == "hpp" ||
      ext == "hxx") {
    return "c++";
  }
  if (ext == "swift") return "swift";
  return "";
}

std::string_view Exclusion::name() const {
  switch (reason) {
    case ExclusionReason::NotPublic:
      return "non_public";
    case ExclusionReason::FileContext:
      return base::enum_words::word(context);
    case ExclusionReason::TraitImplementation:
      return "trait_implementation";
  }
  return "non_public";
}

FileKinds file_kinds(const std::vector<index::FileEntry>& files) {
  FileKinds kinds;
  kinds.reserve(files.size());
  for (const index::FileEntry& f : files) kinds.insert_or_assign(std::string_view(f.path), f.file_kind);
  return kinds;
}

DocumentationPopulation DocumentationPopulation::from_index(const std::vector<index::FileEntry>& files,
                                                            const std::vector<index::SymbolEntry>& symbols) {
  return from_file_kinds(symbols, file_kinds(files));
}

DocumentationPopulation DocumentationPopulation::from_file_kinds(const std::vector<index::SymbolEntry>& symbols,
                                                                 const FileKinds& kinds) {
  DocumentationPopulation out;
  out.records.reserve(symbols.size());
  for (const index::SymbolEntry& s : symbols) {
    PopulationRecord r;
    r.language = language_for_path(s.file);
    r.symbol = &s;
    r.documented = s.doc_comment.has_value();
    // The first matching reason wins, so a private symbol in a test file is recorded as non-public
    // and no record is excluded twice.
    if (s.visibility != index::SymbolVisibility::Public) {
      r.exclusion = Exclusion{ExclusionReason::NotPublic};
    } else if (const auto kind = kinds.find(std::string_view(s.file));
               kind != kinds.end() && kind->second != FileContextKind::Production) {
      r.exclusion = Exclusion{ExclusionReason::FileContext, kind->second};
    } else if (s.trait_impl) {
      r.exclusion = Exclusion{ExclusionReason::TraitImplementation};
    }
    out.records.push_back(r);
  }
  return out;
}

// The pointers lead into `records`, so adding to that vector or destroying the population
// invalidates them.
std::vector<const PopulationRecord*> DocumentationPopulation::counted_records() const {
  std::vector<const PopulationRecord*> out;
  for (const PopulationRecord& r : records) {
    if (!r.exclusion) out.push_back(&r);
  }
  return out;
}

}  // namespace morvex::commands::doc_population
