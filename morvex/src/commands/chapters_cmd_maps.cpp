// The maps that the architecture builders share, built once per rendering.

#include <algorithm>

#include "morvex/src/commands/chapters_cmd.hpp"

namespace morvex::commands::chapters_cmd {

namespace {

// Each subsystem's files mapped to its name, over the subsystems `keep` lets through.
template <class Keep>
FileMembership membership_of(const std::vector<index::SubsystemIndex>& subsystems, Keep keep) {
  FileMembership out;
  for (const index::SubsystemIndex& s : subsystems) {
    if (!keep(s)) continue;
    for (const std::string& file : s.files) {
      // try_emplace leaves an existing name list alone, so a file listed by two subsystems
      // collects both names.
      auto [at, inserted] = out.try_emplace(file);
      at->second.push_back(s.name);
    }
  }
  for (auto& [file, names] : out) {
    // std::unique drops only adjacent repeats, so the sort must come first: {b, a, b} becomes {a,
    // b, b} and then {a, b}.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  return out;
}

}  // namespace

void sort_into_subsystem_order(std::vector<index::SubsystemIndex>& subsystems) {
  // Subsystems with equal names keep the order they had in the index, so the result is the same
  // from run to run.
  std::stable_sort(subsystems.begin(), subsystems.end(),
                   [](const index::SubsystemIndex& a, const index::SubsystemIndex& b) { return a.name < b.name; });
}

FileMembership file_membership_map(const std::vector<index::SubsystemIndex>& subsystems) {
  return membership_of(subsystems, [](const index::SubsystemIndex&) { return true; });
}

FileMembership declared_membership_map(const std::vector<index::SubsystemIndex>& subsystems,
                                       const summary_cmd::SubsystemNames& declared) {
  return membership_of(subsystems, [&](const index::SubsystemIndex& s) { return declared.contains(s.name); });
}

FileEntryMap file_entry_map(const std::vector<index::FileEntry>& files) {
  FileEntryMap out;
  // A repeated path keeps its last entry. The values point into `files`, so that vector must
  // outlive the map and must not be changed meanwhile.
  for (const index::FileEntry& f : files) out.insert_or_assign(std::string_view(f.path), &f);
  return out;
}

SymbolsByFile symbols_by_file(const doc_population::DocumentationPopulation& population) {
  SymbolsByFile out;
  for (const doc_population::PopulationRecord& r : population.records) {
    // A file whose records are all excluded gets no key here, so a lookup must allow for its
    // absence.
    if (!r.exclusion) out[r.symbol->file].push_back(r.symbol);
  }
  for (auto& [file, symbols] : out) {
    // Source order within a file, with the name deciding between symbols that start on the same
    // line.
    std::stable_sort(symbols.begin(), symbols.end(), [](const index::SymbolEntry* a, const index::SymbolEntry* b) {
      return a->start_line != b->start_line ? a->start_line < b->start_line : a->name < b->name;
    });
  }
  return out;
}

}  // namespace morvex::commands::chapters_cmd
