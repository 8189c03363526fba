// The coverage ledger of every indexed file and the projection freshness of the index.

#include <algorithm>

#include "base/src/enum_words.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/index/freshness.hpp"

namespace morvex::commands::chapters_cmd {

using tarnwick::file_context::FileContextKind;

// Two reports over the indexed files, and the JSON descriptions of the records that the first one
// fills. The ledger sorts the entries by path, gives each a disposition from its file kind and
// from how many declared subsystems its path matched, and counts as it goes, so the totals and the
// file list come from the same pass. The freshness report is independent of it: it checks the
// production files against the project index and lists those that are not fresh. The descriptions
// at the end pair each record member with its JSON name.
CoverageLedger coverage_ledger(const std::vector<index::FileEntry>& files, const FileMembership& declared_membership,
                               const FileHashes& file_hashes) {
  // Pointers are sorted instead of entries, so `files` must stay unchanged until the loop below
  // has copied what it needs.
  std::vector<const index::FileEntry*> sorted;
  sorted.reserve(files.size());
  for (const index::FileEntry& f : files) sorted.push_back(&f);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const index::FileEntry* a, const index::FileEntry* b) { return a->path < b->path; });

  CoverageLedger out;
  // The ordered map puts the contexts in alphabetical order of their words, not in enum order.
  std::map<std::string_view, std::uint64_t> by_context;
  out.files.reserve(sorted.size());
  for (const index::FileEntry* f : sorted) {
    const std::string_view context = base::enum_words::word(f->file_kind);
    ++by_context[context];
    FileLedgerEntry e;
    e.path = f->path;
    // A file without a recorded hash still gets its entry, with `source_sha` left unset.
    if (const auto hash = file_hashes.find(f->path); hash != file_hashes.end()) e.source_sha = hash->second;
    e.context = f->file_kind;
    if (f->file_kind != FileContextKind::Production) {
      e.disposition = "excluded";
      e.reason = "classified as " + std::string(context) + "; excluded from production chapters";
    } else {
      ++out.totals.production;
      const auto matches = declared_membership.find(f->path);
      // A path absent from the membership counts like one with an empty list: both give 0 and end
      // as unassigned.
      const std::size_t count = matches == declared_membership.end() ? 0 : matches->second.size();
      if (count == 1) {
        e.disposition = "assigned";
        e.subsystem = matches->second.front();
        ++out.totals.declared_assigned_production;
      } else if (count == 0) {
        e.disposition = "unassigned";
        e.reason = "not matched by any declared subsystem";
      } else {
        e.disposition = "unassigned";
        std::string names;
        // The names keep the membership's order: "core" and "ui" give "core, ui".
        for (const std::string& name : matches->second) names += (names.empty() ? "" : ", ") + name;
        e.reason = "matched multiple declared subsystems: " + names;
      }
    }
    // An assigned file has no reason, so its provenance stays unset too.
    if (e.reason) e.reason_provenance = "computed";
    out.files.push_back(std::move(e));
  }
  for (const auto& [context, count] : by_context) {
    // The dereference is unchecked and relies on each word made by `word` mapping back to its
    // kind.
    out.contexts.push_back({*base::enum_words::from_word<FileContextKind>(context), count});
  }
  out.totals.indexed = out.files.size();
  // These unsigned subtractions cannot wrap, because a file is counted as assigned only after it
  // is counted as production. With 10 files, 7 in production and 5 assigned, they give 2
  // unassigned and 3 non-production. Files matched by several subsystems are among the unassigned.
  out.totals.unassigned_production = out.totals.production - out.totals.declared_assigned_production;
  out.totals.non_production = out.totals.indexed - out.totals.production;
  return out;
}

types::ArchitectureProjectionFreshness projection_freshness(const std::filesystem::path& root,
                                                            const std::vector<index::FileEntry>& files,
                                                            const index::ProjectIndex& project) {
  std::vector<const index::FileEntry*> selected = doc_health::production_files(files);
  std::stable_sort(selected.begin(), selected.end(),
                   [](const index::FileEntry* a, const index::FileEntry* b) { return a->path < b->path; });
  types::ArchitectureProjectionFreshness out;
  out.provenance = "computed";
  out.checked_files = selected.size();
  for (const index::FileEntry* f : selected) {
    // Any result other than fresh makes the file stale; the cause is not kept.
    if (!index::freshness::check_file_freshness(root, f->path, project).is_fresh()) out.stale_files.push_back(f->path);
  }
  // With no production files nothing can be stale, so the status is "fresh" with `checked_files`
  // at 0.
  out.status = out.stale_files.empty() ? "fresh" : "stale";
  return out;
}

}  // namespace morvex::commands::chapters_cmd

namespace base::json::codec {

using namespace morvex::commands::chapters_cmd;
using namespace shorthand;

const StructDesc& RecordSpec<CoverageTotals>::desc() {
  using R = CoverageTotals;
  // Built on the first call and never deleted, so the reference stays valid even while other
  // statics are destroyed at exit.
  static const StructDesc& d = *new StructDesc(
      "CoverageTotals", {
                            field<&R::indexed>("indexed", E, E, N),
                            field<&R::production>("production", E, E, N),
                            field<&R::declared_assigned_production>("declared_assigned_production", E, E, N),
                            field<&R::unassigned_production>("unassigned_production", E, E, N),
                            field<&R::non_production>("non_production", E, E, N),
                        });
  return d;
}

const StructDesc& RecordSpec<ContextCount>::desc() {
  using R = ContextCount;
  static const StructDesc& d = *new StructDesc("ContextCount", {
                                                   field<&R::context>("context", E, E, N),
                                                   field<&R::count>("count", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<FileLedgerEntry>::desc() {
  using R = FileLedgerEntry;
  // The four members that `coverage_ledger` may leave unset carry different flags from the three
  // it fills for every file.
  static const StructDesc& d = *new StructDesc("FileLedgerEntry", {
                                                   field<&R::path>("path", E, E, N),
                                                   field<&R::source_sha>("source_sha", D, D, W),
                                                   field<&R::context>("context", E, E, N),
                                                   field<&R::disposition>("disposition", E, E, N),
                                                   field<&R::subsystem>("subsystem", D, D, W),
                                                   field<&R::reason>("reason", D, D, W),
                                                   field<&R::reason_provenance>("reason_provenance", D, D, W),
                                               });
  return d;
}

const StructDesc& RecordSpec<CoverageLedger>::desc() {
  using R = CoverageLedger;
  static const StructDesc& d = *new StructDesc("CoverageLedger", {
                                                   field<&R::totals>("totals", E, E, N),
                                                   field<&R::contexts>("contexts", E, E, N),
                                                   field<&R::files>("files", E, E, N),
                                               });
  return d;
}

}  // namespace base::json::codec
