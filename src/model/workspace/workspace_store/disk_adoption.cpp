/*
 * Swaps records in the base of a save for those read from disk wherever the two differ as records
 * but load as the same in-memory value. One template does the comparison for the five record
 * kinds, each call giving it a way to get the id and the mapping used on loading. Only the base
 * lists change; the next state and the files are just read.
 */
#include "src/model/workspace/workspace_store/disk_adoption.hpp"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace/workspace_store/decision_mapping.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"
#include "src/model/workspace/workspace_store/meta_mapping.hpp"

namespace olvet::model::workspace::workspace_store::disk_adoption {

namespace fs = std::filesystem;
namespace shard = project_store::shard;
using project_store::types::ProjectStore;

namespace {

// The map's keys are views into the ids held by `next`, so `id_of` must return a reference; a
// returned copy would leave them dangling. Records found only in `next` are not looked at, having
// no base to adjust.
template <class R, class IdOf, class ToModel>
void adopt_kind(const fs::path& store_dir, shard::RecordKind kind, std::vector<R>& base, const std::vector<R>& next,
                IdOf id_of, ToModel to_model) {
  std::unordered_map<std::string_view, const R*> next_by_id;
  next_by_id.reserve(next.size());
  for (const R& r : next) next_by_id.emplace(id_of(r), &r);
  for (R& before : base) {
    const auto found = next_by_id.find(id_of(before));
    // A record missing from `next` is one the save removes, so it goes on to the disk comparison
    // as a changed one does.
    if (found != next_by_id.end() && *found->second == before) continue;  // not written
    auto on_disk = shard::read_shard<R>(shard::record_path(store_dir, kind, id_of(before)));
    if (!on_disk.ok() || *on_disk == before) continue;
    // An issue with sort order 7 on disk and 3 in the base maps to equal issues, as the model
    // holds no sort order, and the file's record is taken. With another title on disk the mapped
    // values differ and the base stays.
    if (to_model(*on_disk) == to_model(before)) before = std::move(*on_disk);
  }
}

}  // namespace

void adopt_disk_records(const fs::path& root, ProjectStore& base, const ProjectStore& next) {
  const fs::path store_dir = project_store::container::store_dir_for(root);
  if (!shard::shards_present(store_dir)) return;
  // Both sides of the issue comparison are mapped with the base's documents, so a difference in
  // source file can come only from the records' document ids.
  const auto& documents = base.documents.entries;
  adopt_kind(
      store_dir, shard::RecordKind::Issue, base.issues.entries, next.issues.entries,
      [](const auto& r) -> const std::string& { return r.issue_id; },
      [&documents](const auto& r) { return issue_mapping::issue_record_to_model(r, documents); });
  adopt_kind(
      store_dir, shard::RecordKind::Decision, base.decisions.entries, next.decisions.entries,
      [](const auto& r) -> const std::string& { return r.decision_id; },
      [](const auto& r) { return decision_mapping::decision_record_to_model(r); });
  adopt_kind(
      store_dir, shard::RecordKind::Milestone, base.milestones.entries, next.milestones.entries,
      [](const auto& r) -> const std::string& { return r.milestone_id; },
      [](const auto& r) { return meta_mapping::milestone_record_to_model(r); });
  adopt_kind(
      store_dir, shard::RecordKind::Epic, base.epics.entries, next.epics.entries,
      [](const auto& r) -> const std::string& { return r.prefix; },
      [](const auto& r) { return meta_mapping::epic_record_to_model(r); });
  adopt_kind(
      store_dir, shard::RecordKind::Person, base.people.entries, next.people.entries,
      [](const auto& r) -> const std::string& { return r.user_id; },
      [](const auto& r) { return meta_mapping::person_record_to_model(r); });
}

}  // namespace olvet::model::workspace::workspace_store::disk_adoption
