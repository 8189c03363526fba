/*
 * Converts between the store's records and the workspace's model types, and loads and saves
 * through that conversion. Loads read a whole store, a chosen set of issues or a single one, map
 * the records to models and, where people are included, hydrate their avatars. A save runs the
 * other way: save_to_store_with_optional_plans dehydrates inline avatars and finds the issues
 * whose ownership moves. Then save_prepared_workspace_data builds two stores from the same meta,
 * one for the base and one for the new state, and hands both to the container to write the
 * changes. Ownership moves are first checked against what the store holds now.
 */
#include "src/model/workspace/workspace_store.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace/workspace_store/avatar_store.hpp"
#include "src/model/workspace/workspace_store/decision_mapping.hpp"
#include "src/model/workspace/workspace_store/disk_adoption.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"
#include "src/model/workspace/workspace_store/meta_mapping.hpp"

namespace olvet::model::workspace::workspace_store {

namespace fs = std::filesystem;
namespace container = project_store::container;
namespace shard = project_store::shard;
using project_store::types::ProjectStore;
using project_store::people_types::SharedLinkedProject;

// Copies the store and hands the copy to the consuming overload, so the caller's store stays
// intact.
WorkspaceData workspace_data_from_store(const ProjectStore& store) { return workspace_data_from_store(ProjectStore(store)); }

// Consumes the store: issue records and the quarantined list are moved out, while the other kinds
// are converted from const references or copied. The documents must still be in place during the
// issue loop, since each conversion reads them.
WorkspaceData workspace_data_from_store(ProjectStore&& store) {
  WorkspaceData data;
  data.issues.reserve(store.issues.entries.size());
  for (auto& record : store.issues.entries) {
    data.issues.push_back(issue_mapping::issue_record_to_model(std::move(record), store.documents.entries));
  }
  for (const auto& record : store.decisions.entries) {
    data.decisions.push_back(decision_mapping::decision_record_to_model(record));
  }
  for (const auto& record : store.milestones.entries) {
    data.milestones.push_back(meta_mapping::milestone_record_to_model(record));
  }
  data.version_config = store.version_config;
  for (const auto& entry : store.version_history.entries) {
    data.version_history.push_back(meta_mapping::version_history_record_to_model(entry));
  }
  for (const auto& record : store.epics.entries) data.epics.push_back(meta_mapping::epic_record_to_model(record));
  data.roadmap = store.roadmap.sequence;
  for (const auto& record : store.people.entries) data.people.push_back(meta_mapping::person_record_to_model(record));
  data.quarantined = std::move(store.quarantined_records);
  return data;
}

base::Result<WorkspaceData> load_from_store(const fs::path& root) {
  auto store = container::load(root);
  if (!store.ok()) return store.error();
  WorkspaceData data = workspace_data_from_store(std::move(*store));
  // The records are read from the root as given, but avatars are looked up under the canonical
  // workspace root.
  avatar_store::hydrate_people(git_remote::runtime::canonical_workspace_root(root), data.people);
  return data;
}

namespace {

// One path per id, in the order of the ids, whether or not a file exists there.
std::vector<fs::path> issue_paths(const fs::path& store_dir, const std::vector<std::string>& ids) {
  std::vector<fs::path> paths;
  paths.reserve(ids.size());
  for (const std::string& id : ids) paths.push_back(shard::record_path(store_dir, shard::RecordKind::Issue, id));
  return paths;
}

// The records read for the asked ids: a file holding another issue is not the asked one's.
std::vector<project_store::issue_types::IssueRecord> asked_records(
    shard::KindRecords<project_store::issue_types::IssueRecord> read, const std::vector<std::string>& ids) {
  // Keeps the order in which the records were read, not that of `ids`. An id with no matching
  // record is simply absent from the result.
  std::vector<project_store::issue_types::IssueRecord> out;
  for (auto& record : read.records) {
    if (std::find(ids.begin(), ids.end(), record.issue_id) != ids.end()) out.push_back(std::move(record));
  }
  return out;
}

}  // namespace

// Reads only the asked issues but the other record kinds in full. A failed read of the meta or of
// one of those kinds ends the load with its error, while single unreadable records are collected
// and returned as quarantined.
base::Result<WorkspaceData> load_some_from_store(const fs::path& root, const fs::path& store_dir,
                                                 const std::vector<std::string>& ids,
                                                 const project_store::types::ProjectStore* meta) {
  // The caller's meta is copied because the lines below reconcile its labels and fill in its
  // entries.
  auto store = meta != nullptr ? base::Result<project_store::types::ProjectStore>(*meta) : shard::load_meta_only(store_dir);
  if (!store.ok()) return store.error();
  store->labels.reconcile_canonical();
  std::vector<project_store::types::QuarantinedRecord> unreadable;
  auto issues = shard::read_record_files<project_store::issue_types::IssueRecord>(
      store_dir, shard::RecordKind::Issue, issue_paths(store_dir, ids));
  // Copied out before the next statement moves the whole read result away.
  unreadable.insert(unreadable.end(), issues.quarantined.begin(), issues.quarantined.end());
  store->issues.entries = asked_records(std::move(issues), ids);
  // The other kinds are few: each is read whole, as a whole load reads it.
  auto decisions = shard::read_all_records<project_store::decision_types::DecisionRecord>(store_dir,
                                                                                          shard::RecordKind::Decision);
  if (!decisions.ok()) return decisions.error();
  auto milestones = shard::read_all_records<project_store::milestone_types::MilestoneRecord>(
      store_dir, shard::RecordKind::Milestone);
  if (!milestones.ok()) return milestones.error();
  auto epics = shard::read_all_records<project_store::milestone_types::EpicRecord>(store_dir, shard::RecordKind::Epic);
  if (!epics.ok()) return epics.error();
  auto people = shard::read_all_records<project_store::people_types::PersonRecord>(store_dir, shard::RecordKind::Person);
  if (!people.ok()) return people.error();
  store->decisions.entries = std::move(decisions->records);
  store->milestones.entries = std::move(milestones->records);
  store->epics.entries = std::move(epics->records);
  store->people.entries = std::move(people->records);
  // Only the `records` members were moved from above, so the quarantined lists of these four
  // results are still whole.
  for (const auto* q : {&decisions->quarantined, &milestones->quarantined, &epics->quarantined, &people->quarantined}) {
    unreadable.insert(unreadable.end(), q->begin(), q->end());
  }
  // Must be set before the conversion, which moves this list on into the workspace data.
  store->quarantined_records = std::move(unreadable);
  WorkspaceData data = workspace_data_from_store(std::move(*store));
  avatar_store::hydrate_people(root, data.people);
  return data;
}

// Appends to `unreadable` without clearing it, so a caller can gather several reads in one list.
// An error is returned only when the meta cannot be loaded; an issue that cannot be read is just
// missing from the result.
base::Result<std::vector<model_types::Issue>> issues_from_store(
    const fs::path& store_dir, const std::vector<std::string>& ids,
    std::vector<project_store::types::QuarantinedRecord>& unreadable) {
  auto meta = shard::load_meta_only(store_dir);
  if (!meta.ok()) return meta.error();
  auto read = shard::read_record_files<project_store::issue_types::IssueRecord>(store_dir, shard::RecordKind::Issue,
                                                                               issue_paths(store_dir, ids));
  unreadable.insert(unreadable.end(), read.quarantined.begin(), read.quarantined.end());
  std::vector<model_types::Issue> issues;
  for (auto& record : asked_records(std::move(read), ids)) {
    issues.push_back(issue_mapping::issue_record_to_model(std::move(record), meta->documents.entries));
  }
  return issues;
}

base::Result<Snapshot> load_snapshot_from_store(const fs::path& root) {
  auto store = container::load_read_only(root);
  if (!store.ok()) return store.error();
  // Braced members are initialised left to right, so the data is converted from a copy of the
  // store before the store itself is moved in. Swapping the two members of Snapshot would convert
  // a store already moved from.
  Snapshot snapshot{workspace_data_from_store(*store), std::move(*store)};
  avatar_store::hydrate_people(git_remote::runtime::canonical_workspace_root(root), snapshot.data.people);
  return snapshot;
}

// An empty optional means the store has no shards or no file for this id, and a file status that
// cannot be obtained counts as no file. A record that exists but cannot be read is an error
// instead.
base::Result<std::optional<model_types::Issue>> single_issue_from_store(const fs::path& root,
                                                                        std::string_view issue_id,
                                                                        const project_store::types::ProjectStore* meta) {
  const fs::path store_dir = container::store_dir_for(root);
  if (!shard::shards_present(store_dir)) return std::optional<model_types::Issue>();
  const fs::path path = shard::record_path(store_dir, shard::RecordKind::Issue, issue_id);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return std::optional<model_types::Issue>();
  auto record = shard::read_shard<project_store::issue_types::IssueRecord>(path);
  if (!record.ok()) return record.error();
  // Owns the meta loaded here, so that the pointer assigned below stays valid until the
  // conversion. It is loaded only once the record has been read, which spares the work for a
  // missing issue.
  std::optional<project_store::types::ProjectStore> read;
  if (meta == nullptr) {
    auto loaded = container::load_meta(root);
    if (!loaded.ok()) return loaded.error();
    meta = &read.emplace(std::move(loaded).value());
  }
  return std::optional<model_types::Issue>(issue_mapping::issue_record_to_model(*record, meta->documents.entries));
}

std::vector<SharedLinkedProject> registered_links(const fs::path& root) {
  std::vector<SharedLinkedProject> out;
  for (auto& project : linked_projects::LinkedProjectRegistry::load(root).projects) {
    // A project without an id has nothing to be shared under, so it is left out.
    if (!project.project_id) continue;
    out.push_back(SharedLinkedProject{std::move(*project.project_id), std::move(project.key), std::move(project.label),
                                      std::move(project.portable_hint), std::move(project.repo), std::nullopt});
  }
  return out;
}

namespace {

// `earlier` holds issues converted for a store with the same linked projects; `orders`
// the sort order of each issue where its position in the list is not its place.
void apply_data(ProjectStore& store, const WorkspaceData& data, const plan::AllPlans* plans,
                const std::vector<SharedLinkedProject>& registered, const issue_mapping::ConvertedIssues* earlier,
                const std::vector<std::uint32_t>* orders = nullptr) {
  // A working copy for converting issues; the store's own linked projects are not changed. Entries
  // already in the store win by key: with `a` in the store and `a` and `b` registered, the result
  // is the store's `a` followed by the registered `b`.
  auto linked = store.linked_projects.entries;
  for (const SharedLinkedProject& project : registered) {
    const bool known = std::any_of(linked.begin(), linked.end(),
                                   [&](const SharedLinkedProject& l) { return l.key == project.key; });
    if (!known) linked.push_back(project);
  }
  store.issues.entries =
      issue_mapping::issues_to_records(data.issues, store.documents.entries, linked, earlier, orders);
  // From here on each list is replaced as a whole, so a record missing from `data` is missing from
  // the store afterwards.
  store.decisions.entries.clear();
  for (const auto& decision : data.decisions) {
    store.decisions.entries.push_back(decision_mapping::decision_to_record(decision));
  }
  store.milestones.entries.clear();
  for (const auto& milestone : data.milestones) {
    store.milestones.entries.push_back(meta_mapping::milestone_to_record(milestone));
  }
  store.version_config = data.version_config;
  store.version_history.entries.clear();
  for (const auto& entry : data.version_history) {
    store.version_history.entries.push_back(meta_mapping::version_history_to_record(entry));
  }
  store.epics.entries.clear();
  for (const auto& epic : data.epics) store.epics.entries.push_back(meta_mapping::epic_to_record(epic));
  store.roadmap.sequence = data.roadmap;
  store.people.entries.clear();
  for (const auto& person : data.people) store.people.entries.push_back(meta_mapping::person_to_record(person));
  // Null plans leave the store's plan entries as they were. The conversion comes last, so it is
  // given a store that already holds the new issues and other records.
  if (plans) {
    store.plan.entries = plans->default_plan.to_store(store);
    store.named_plans.plans.clear();
    for (const auto& named : plans->named_plans) store.named_plans.plans.push_back(plan::named_plan_to_record(named, store));
    store.named_plans.active_plan_id = plans->active_plan_id;
  }
}

}  // namespace

// The plain form for callers with no earlier conversion to reuse and no explicit sort orders.
void apply_workspace_data_to_store(ProjectStore& store, const WorkspaceData& data, const plan::AllPlans* plans,
                                   const std::vector<SharedLinkedProject>& registered) {
  apply_data(store, data, plans, registered, nullptr);
}

namespace {

// Issues by id, first of an id kept: saves of many issues look ids up, not scan.
std::unordered_map<std::string_view, const model_types::Issue*> index_by_id(
    const std::vector<model_types::Issue>& issues) {
  // The keys are views of the issues' own ids and the values point into the list, so the list must
  // outlive the index and stay unchanged meanwhile.
  std::unordered_map<std::string_view, const model_types::Issue*> index;
  index.reserve(issues.size());
  for (const auto& issue : issues) index.emplace(issue.id, &issue);
  return index;
}

// Issue records by id, first of an id kept, so a save that moves many owners looks each up.
struct RecordIndex {
  // Held by reference, with views and pointers into its entries: the store must outlive this
  // index, and its issue entries must not change while it is used.
  const ProjectStore& store;
  std::unordered_map<std::string_view, const project_store::issue_types::IssueRecord*> by_id;

  explicit RecordIndex(const ProjectStore& s) : store(s) {
    by_id.reserve(s.issues.entries.size());
    for (const auto& record : s.issues.entries) by_id.emplace(record.issue_id, &record);
  }
  // Converts the record anew on each call and returns an independent issue, or nothing for an
  // unknown id.
  std::optional<model_types::Issue> issue(std::string_view id) const {
    const auto found = by_id.find(id);
    if (found == by_id.end()) return std::nullopt;
    return issue_mapping::issue_record_to_model(*found->second, store.documents.entries);
  }
};

// Escapes only quotes and backslashes, so a"b becomes "a\"b"; line breaks and other characters
// pass through as they are.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// Looks only at issues present on both sides: one that is new or removed does not count. A changed
// epoch is enough by itself, so the same owner going from epoch 2 to 3 is listed.
std::vector<std::string> ownership_changed_ids(const WorkspaceData& base, const WorkspaceData& next) {
  const auto index = index_by_id(base.issues);
  std::vector<std::string> ids;
  for (const auto& issue : next.issues) {
    const auto found = index.find(issue.id);
    if (found == index.end()) continue;
    if (found->second->owner_id == issue.owner_id && found->second->ownership_epoch == issue.ownership_epoch) continue;
    ids.push_back(issue.id);
  }
  return ids;
}

namespace {

// Declared ahead because the save below calls it before its definition.
std::string ownership_moved_meanwhile(std::string_view id, const std::optional<model_types::Issue>& before,
                                      const std::optional<model_types::Issue>& found);

}  // namespace

// The epoch is part of the text, so two states with the same owner but different epochs still read
// differently.
std::string ownership_description(const std::optional<model_types::Issue>& issue) {
  if (!issue) return "no longer in the store";
  if (!issue->owner_id) return fmt::format("owned by nobody (ownership epoch {})", issue->ownership_epoch);
  return fmt::format("owned by {} (ownership epoch {})", debug_quoted(*issue->owner_id), issue->ownership_epoch);
}

namespace {

// The file name of an issue's record, used as the key when ranking in the index. Ids and names can
// sort differently, so places are worked out on names.
std::string record_name(std::string_view id) { return shard::safe_filename(id) + ".rec"; }

// The place of each issue in the whole store's project order, as a whole workspace's
// list would hold it: the issues of the store before it that stay, then the new ones in
// the order they were added.
std::vector<std::uint32_t> places_in_store(const project_store::store_index::IssueIndex& index,
                                           const std::vector<model_types::Issue>& issues,
                                           const std::vector<model_types::Issue>& loaded) {
  // Take an index of a, b, c, d and e, with b and d loaded, then b removed and n added. One record
  // is gone, so staying is 5 - 1 = 4. d has rank 3 counting from 0, less the one gone before it,
  // which gives place 2. n is not in the index and gets 4 + 0 = 4.
  std::vector<std::string> gone;
  for (const auto& before : loaded) {
    const bool kept = std::any_of(issues.begin(), issues.end(), [&](const auto& i) { return i.id == before.id; });
    // An issue the index does not hold is not counted as gone, as it was never part of
    // index.size() and would make `staying` too small.
    if (!kept && index.contains(before.id)) gone.push_back(record_name(before.id));
  }
  // lower_bound below needs the names sorted to count those that come before a given one.
  std::sort(gone.begin(), gone.end());
  const std::size_t staying = index.size() - gone.size();
  std::vector<std::uint32_t> places;
  places.reserve(issues.size());
  std::size_t added = 0;
  for (const auto& issue : issues) {
    if (!index.contains(issue.id)) {
      places.push_back(static_cast<std::uint32_t>(staying + added++));
      continue;
    }
    const std::string name = record_name(issue.id);
    const auto before = static_cast<std::size_t>(std::lower_bound(gone.begin(), gone.end(), name) - gone.begin());
    places.push_back(static_cast<std::uint32_t>(index.rank(name) - before));
  }
  return places;
}

// The store's records of these issues, by id, as the files hold them now.
std::unordered_map<std::string, model_types::Issue> issues_on_disk(const fs::path& root,
                                                                  const std::vector<std::string>& ids) {
  std::vector<project_store::types::QuarantinedRecord> unreadable;
  std::unordered_map<std::string, model_types::Issue> out;
  auto read = issues_from_store(container::store_dir_for(root), ids, unreadable);
  // A failed read gives an empty map, and unreadable records are dropped, so such issues look
  // missing to the ownership check.
  if (!read.ok()) return out;
  for (auto& issue : *read) out.emplace(issue.id, std::move(issue));
  return out;
}

}  // namespace

// Writes the difference between `base` and `next`. Null `ownership_ids` means an ordinary save,
// run inside store_owner::mutate. Otherwise each listed issue must still be in the store as `base`
// has it, or the save is refused with nothing written. `part.index` is set when the data covers
// only some of the issues; the check then reads just the files of those listed.
base::Status save_prepared_workspace_data(const fs::path& root, const WorkspaceData& base, const WorkspaceData& next,
                                          const plan::AllPlans* plans, const std::vector<std::string>* ownership_ids,
                                          const Part& part) {
  std::optional<ProjectStore> authority;
  // The whole store is needed for comparison only when ownership moves and there is no index to
  // work from.
  if (ownership_ids && part.index == nullptr) {
    auto loaded = container::load(root);
    if (!loaded.ok()) return loaded.error();
    authority = std::move(*loaded);
  }
  auto meta = container::load_meta(root);
  if (!meta.ok()) return meta.error();
  const auto registered = registered_links(root);
  std::optional<std::vector<std::uint32_t>> base_places;
  std::optional<std::vector<std::uint32_t>> next_places;
  // In a partial workspace the position in the list is not the place in the project: the only
  // loaded issue sits at position 0 but may be number 41 in the store. Both sides are numbered by
  // their places in the whole store, so that loading a part does not itself look like a
  // reordering. Passing the base issues as `loaded` in the second call lets it see which ones were
  // removed.
  if (part.index != nullptr) {
    base_places = places_in_store(*part.index, base.issues, base.issues);
    next_places = places_in_store(*part.index, next.issues, base.issues);
  }
  // A copy, because the meta is moved into the new store just below.
  ProjectStore base_store = *meta;
  apply_data(base_store, base, nullptr, registered, nullptr, base_places ? &*base_places : nullptr);
  ProjectStore new_store = std::move(*meta);
  // Both stores start from the same meta: the base's records serve every issue left as it was.
  const issue_mapping::ConvertedIssues converted{base.issues, base_store.issues.entries};
  apply_data(new_store, next, plans, registered, &converted, next_places ? &*next_places : nullptr);
  if (plans) plans->restore_loaded_plans(base_store, root);
  // Adoption and save share one mutate call, with adoption first, so the save works on the stores
  // as adoption leaves them.
  if (!ownership_ids) {
    return store_owner::mutate(root, [&] {
      disk_adoption::adopt_disk_records(root, base_store, new_store);
      return container::save_changes_raw(root, base_store, new_store, part.unreadable);
    });
  }
  if (part.index != nullptr) {
    // The issues whose ownership moves, as their files hold them now.
    const auto now = issues_on_disk(root, *ownership_ids);
    const RecordIndex base_index(base_store);
    for (const auto& id : *ownership_ids) {
      // The issue is taken from the converted base store rather than from base.issues, so both
      // sides of the comparison have been through the same mapping from record to model.
      const auto before = base_index.issue(id);
      const auto at = now.find(id);
      const std::optional<model_types::Issue> found =
          at == now.end() ? std::nullopt : std::optional<model_types::Issue>(at->second);
      // Compares the whole issue, so a changed title refuses the save just as a changed owner
      // does. The loop ends before anything is written: with a and b listed and only b changed, a
      // is not saved either.
      if (before == found) continue;
      return base::error(ownership_moved_meanwhile(id, before, found));
    }
    disk_adoption::adopt_disk_records(root, base_store, new_store);
    return container::save_changes_raw(root, base_store, new_store, part.unreadable);
  }
  // The same check for a whole workspace, against the store loaded at the start of this function.
  const RecordIndex base_index(base_store);
  const RecordIndex authority_index(*authority);
  for (const auto& id : *ownership_ids) {
    const auto before = base_index.issue(id);
    const auto found = authority_index.issue(id);
    if (before == found) continue;
    return base::error(ownership_moved_meanwhile(id, before, found));
  }
  disk_adoption::adopt_disk_records(root, base_store, new_store);
  return container::save_changes_raw(root, base_store, new_store);
}

namespace {

std::string ownership_moved_meanwhile(std::string_view id, const std::optional<model_types::Issue>& before,
                                      const std::optional<model_types::Issue>& found) {
  const std::string was = ownership_description(before);
  const std::string now = ownership_description(found);
  // Equal descriptions mean that something other than the owner or epoch changed, such as the
  // title. Saying "it was X and is now X" would only confuse, so the message names another change
  // instead.
  const std::string change = was == now
                                 ? fmt::format("another change to {} was saved meanwhile; it is still {}", id, now)
                                 : fmt::format("it was {} and is now {}", was, now);
  return fmt::format(
      "the ownership of {0} was not changed: the issue changed in the store while this command ran ({1}). Nothing was "
      "saved; see the issue as it is now with `olvet show {0}`, then run the command again.",
      id, change);
}

}  // namespace

// Prepares the data and picks the way to save it. `origin_store_tip` matters only when ownership
// moves; an ordinary save ignores it.
base::Status save_to_store_with_optional_plans(const fs::path& root, const WorkspaceData& base,
                                               const WorkspaceData& current, const plan::AllPlans* plans,
                                               const std::optional<std::string>& origin_store_tip, const Part& part) {
  // A copy only where an avatar still travels inline: most saves hand the data down as it is.
  std::optional<WorkspaceData> base_dehydrated;
  std::optional<WorkspaceData> next_dehydrated;
  const bool inline_base = avatar_store::has_inline_avatars(base.people);
  const bool inline_next = avatar_store::has_inline_avatars(current.people);
  // The two sides are handled separately, so one is copied only if it has inline avatars itself.
  if (inline_base || inline_next) {
    const fs::path avatar_root = git_remote::runtime::canonical_workspace_root(root);
    if (inline_base) {
      base_dehydrated = base;
      avatar_store::dehydrate_people(avatar_root, base_dehydrated->people);
    }
    if (inline_next) {
      next_dehydrated = current;
      avatar_store::dehydrate_people(avatar_root, next_dehydrated->people);
    }
  }
  // These references point either into the optionals above or at the arguments, so both optionals
  // must live until the save returns.
  const WorkspaceData& base_data = base_dehydrated ? *base_dehydrated : base;
  const WorkspaceData& next = next_dehydrated ? *next_dehydrated : current;
  const auto ids = ownership_changed_ids(base_data, next);
  // No ownership moved, so the save goes straight through, with null ids to skip the check.
  if (ids.empty()) return save_prepared_workspace_data(root, base_data, next, plans, nullptr, part);
  // The ids are joined with commas, so moving a and b ends the message in "(a,b)".
  const std::string message =
      fmt::format("chore(olvet): authority-confirmed ownership mutation ({})", fmt::join(ids, ","));
  return store_owner::save_with_ownership_authority(root, base_data, next, plans, ids, message, origin_store_tip, part);
}

}  // namespace olvet::model::workspace::workspace_store
