/*
 * Keeps the ordered work queues of a project: one default plan and a list of named plans, of which
 * one may be active. Entries read from the store or from the older Plan.toml pass through
 * `sanitize_entries`, which leaves local issues without duplicates, and pass through it again on
 * the way out in `to_store`. `AllPlans` remembers the plans as loaded beside the current ones, and
 * `save` hands both states to the store owner, so the difference between them is this value's own
 * change. The static operations each load, change and save. The last part orders issues by their
 * dependencies and tells which dependencies are still open.
 */
#include "src/model/plan.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/record_codec.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "src/model/plan_index.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::model::plan {
namespace {

// The older single-plan file .olvet/Plan.toml, read only.
struct LegacyEntry {
  std::string project_key;
  std::string issue_id;
  friend bool operator==(const LegacyEntry&, const LegacyEntry&) = default;
};

struct LegacyPlan {
  std::vector<LegacyEntry> entries;
};

}  // namespace
}  // namespace olvet::model::plan

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::plan::LegacyEntry> {
  static const StructDesc& desc() {
    using E = olvet::model::plan::LegacyEntry;
    // Allocated once and not destroyed, so the reference stays usable during program exit.
    static const StructDesc& d = *new StructDesc("PlanEntry", {field<&E::project_key>("project_key", Need::Required, Omit::Never),
                                            field<&E::issue_id>("issue_id", Need::Required, Omit::Never)});
    return d;
  }
};

template <>
struct RecordSpec<olvet::model::plan::LegacyPlan> {
  static const StructDesc& desc() {
    using P = olvet::model::plan::LegacyPlan;
    static const StructDesc& d = *new StructDesc("Plan", {field<&P::entries>("entries", Need::Defaulted, Omit::Never)});
    return d;
  }
};

}  // namespace base::toml::record_codec

namespace olvet::model::plan {

namespace plan_types = project_store::plan_types;
using project_store::types::ProjectStore;

// Splits "key/id" at the first slash, so "local/a/b" gives the id "a/b". "/x", "x/" and text
// without a slash give nothing. The key is returned as typed and may be one that plans later drop.
std::optional<PlanEntry> parse_plan_ref(std::string_view ref) {
  const std::size_t slash = ref.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == ref.size()) return std::nullopt;
  return PlanEntry{std::string(ref.substr(0, slash)), std::string(ref.substr(slash + 1))};
}

// Establishes the rule the rest of the code relies on: entries carry exactly `kLocalKey` and no
// issue appears twice. Entries of other projects are dropped, a differently cased local key is
// rewritten, and the first of several duplicates keeps its place. For example, LOCAL/A, web/B,
// local/A becomes local/A alone.
std::vector<PlanEntry> sanitize_entries(std::vector<PlanEntry> entries) {
  std::vector<PlanEntry> out;
  std::set<std::pair<std::string, std::string>> seen;
  for (auto& entry : entries) {
    if (!base::unicode::ascii_iequals(entry.project_key, kLocalKey)) continue;
    entry.project_key = std::string(kLocalKey);
    // The set takes copies of the key and id, so the entry can still be moved into the result
    // afterwards.
    if (!seen.emplace(entry.project_key, entry.issue_id).second) continue;
    out.push_back(std::move(entry));
  }
  return out;
}

// Returns views into the arguments, which must outlive the result. With own project "app",
// "web:42" gives web and 42, "42" gives app and 42, and ":42" gives app and ":42", as an empty key
// does not count as one.
std::pair<std::string_view, std::string_view> dependency_target_view(std::string_view project_key,
                                                                     std::string_view ref) {
  // A cross-project ref is "key:id" with a non-empty key (the first colon splits).
  std::size_t colon = 0;
  while (colon < ref.size() && ref[colon] != ':') ++colon;  // ids are short: no library call
  if (colon == ref.size() || colon == 0) return {project_key, ref};
  return {ref.substr(0, colon), ref.substr(colon + 1)};
}

// The owning form of `dependency_target_view`, for callers that keep the parts longer than the
// texts they came from.
std::pair<std::string, std::string> parse_dependency_target(std::string_view project_key, std::string_view ref) {
  const auto [key, id] = dependency_target_view(project_key, ref);
  return {std::string(key), std::string(id)};
}

// Makes an id of the form plan-<slug>-<milliseconds>. Each character that is neither letter nor
// digit becomes a dash, and runs of dashes are not joined: "Q3 & Beta!" gives the slug
// "q3---beta". The time part tells apart plans whose names give the same slug at different
// moments.
std::string generate_plan_id(std::string_view name) {
  std::string slug;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = base::unicode::decode_utf8(name, pos);
    if (base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c)) {
      // Lower-casing covers ASCII alone. Other letters and digits are copied with their original
      // UTF-8 bytes, which is why the start of the character is remembered before decoding.
      if (c >= 'A' && c <= 'Z') {
        slug += static_cast<char>(c - 'A' + 'a');
      } else {
        slug.append(name.substr(start, pos - start));
      }
    } else {
      slug += '-';
    }
  }
  const std::size_t first = slug.find_first_not_of('-');
  // Cuts dashes at both ends. A name with no letter or digit leaves nothing, and the next line
  // then falls back to "plan".
  slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
  if (slug.empty()) slug = "plan";
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative number, so it is clamped to zero.
  const auto millis = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  return fmt::format("plan-{}-{}", slug, millis);
}

// Both the local key and the project's own key mean this project. A key that is not linked gives
// an empty id, not an error.
std::string project_id_for_key(const ProjectStore& store, std::string_view key) {
  if (key == kLocalKey || key == store.project.key) return store.project.project_id;
  for (const auto& linked : store.linked_projects.entries) {
    if (linked.key == key) return linked.project_id;
  }
  return {};
}

// An entry can name this project in three ways: by the local key, by the project id or by the
// project's own key. All three become the local key here; an entry of another project keeps its
// key, and `sanitize_entries` drops it afterwards.
std::string normalize_project_key(const plan_types::PlanEntryStore& entry, const ProjectStore& store) {
  if (entry.project_key == kLocalKey) return std::string(kLocalKey);
  if (entry.project_id == store.project.project_id || entry.project_key == store.project.key) {
    return std::string(kLocalKey);
  }
  return entry.project_key;
}

std::vector<PlanEntry> plan_entries_from_store_slice(const std::vector<plan_types::PlanEntryStore>& stored,
                                                     const ProjectStore& store) {
  std::vector<plan_types::PlanEntryStore> sorted = stored;
  // A stable sort keeps the stored sequence for entries with equal `sort_order`, so the queue
  // comes out the same on each load.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.sort_order < b.sort_order; });
  std::vector<PlanEntry> entries;
  entries.reserve(sorted.size());
  for (const auto& entry : sorted) entries.push_back({normalize_project_key(entry, store), entry.issue_id});
  return sanitize_entries(std::move(entries));
}

Plan Plan::from_store(const std::vector<plan_types::PlanEntryStore>& stored, const ProjectStore& store) {
  return Plan{plan_entries_from_store_slice(stored, store)};
}

// Writes positions anew from 0 after sanitizing, so removed or inserted entries leave no gaps or
// ties: if the second of three entries is dropped, the other two are stored as 0 and 1. The
// caller's own entries stay unchanged.
std::vector<plan_types::PlanEntryStore> Plan::to_store(const ProjectStore& store) const {
  std::vector<plan_types::PlanEntryStore> out;
  const auto clean = sanitize_entries(entries);
  out.reserve(clean.size());
  for (std::size_t i = 0; i < clean.size(); ++i) {
    out.push_back({project_id_for_key(store, clean[i].project_key), clean[i].project_key, clean[i].issue_id,
                   static_cast<std::uint32_t>(i)});
  }
  return out;
}

// Appends at the end. A project other than the local one and an issue already planned are both
// ignored without a report; `add_at` is the form that tells the caller about them.
void Plan::add(std::string_view project_key, std::string_view issue_id) {
  if (!base::unicode::ascii_iequals(project_key, kLocalKey)) return;
  for (const auto& entry : entries) {
    if (entry.project_key == kLocalKey && entry.issue_id == issue_id) return;
  }
  entries.push_back({std::string(kLocalKey), std::string(issue_id)});
}

namespace {

bool is_local(std::string_view key) { return base::unicode::ascii_iequals(key, kLocalKey); }

// Compares the key exactly, so it relies on the entries being sanitized already.
bool has_local(const std::vector<PlanEntry>& entries, std::string_view issue_id) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const PlanEntry& e) { return e.project_key == kLocalKey && e.issue_id == issue_id; });
}

// The first entry of the key (any ASCII case) and exactly the id.
std::optional<std::size_t> find_entry(const std::vector<PlanEntry>& entries, std::string_view key,
                                      std::string_view id) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (base::unicode::ascii_iequals(entries[i].project_key, key) && entries[i].issue_id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

// Inserts next to an anchor entry. False means the issue is already in the plan and stays where it
// is, and this is decided before the anchor is looked up, so a missing anchor is no error then.
// With A, B, C, adding X after B inserts at index 2 and gives A, B, X, C.
base::Result<bool> Plan::add_at(std::string_view project_key, std::string_view issue_id, std::string_view anchor_key,
                                std::string_view anchor_id, bool after) {
  if (!is_local(project_key)) return base::error(fmt::format("Only local issues can be planned; got '{}'.", project_key));
  if (has_local(entries, issue_id)) return false;
  const auto anchor = find_entry(entries, anchor_key, anchor_id);
  if (!anchor) return base::error(fmt::format("Anchor {}/{} is not in the plan.", anchor_key, anchor_id));
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(*anchor + (after ? 1 : 0)),
                 PlanEntry{std::string(kLocalKey), std::string(issue_id)});
  return true;
}

base::Status Plan::move_entry(std::string_view project_key, std::string_view issue_id, std::string_view anchor_key,
                              std::string_view anchor_id, bool after) {
  if (base::unicode::ascii_iequals(project_key, anchor_key) && issue_id == anchor_id) {
    return base::error("Cannot move an entry relative to itself.");
  }
  const auto at = find_entry(entries, project_key, issue_id);
  if (!at) return base::error(fmt::format("{}/{} is not in the plan.", project_key, issue_id));
  // Checked before anything is erased, so a missing anchor leaves the plan as it was.
  if (!find_entry(entries, anchor_key, anchor_id)) {
    return base::error(fmt::format("Anchor {}/{} is not in the plan.", anchor_key, anchor_id));
  }
  PlanEntry moved = entries[*at];
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
  // Erasing shifts the entries behind it, so the anchor is looked up again. Moving A after C in A,
  // B, C: C goes from index 2 to 1, A is inserted at 2, and the result is B, C, A. The lookup
  // finds the anchor, since the self-move check ruled out that it was the erased entry.
  const std::size_t anchor = *find_entry(entries, anchor_key, anchor_id);
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(anchor + (after ? 1 : 0)), std::move(moved));
  return base::ok();
}

// Puts `front` ahead of the present entries. An issue in both lists moves up, because the last
// pass keeps the first occurrence: A, B, C with front C, X becomes C, X, A, B.
void Plan::prepend_entries(const std::vector<PlanEntry>& front) {
  if (front.empty()) return;
  std::vector<PlanEntry> joined = sanitize_entries(front);
  for (auto& e : sanitize_entries(std::move(entries))) joined.push_back(std::move(e));
  entries = sanitize_entries(std::move(joined));
}

// Places a finished issue behind the last completed entry, ahead of the open ones that follow it.
// With A done, B open, C done and D open, the scan from the end stops at C and inserts at index 3,
// before D. If no entry is completed, the issue goes to the end. False means it was not local or
// already planned.
bool Plan::append_completed_entry(std::string_view project_key, std::string_view issue_id,
                                  const std::function<bool(const PlanEntry&)>& is_completed) {
  if (!is_local(project_key) || has_local(entries, issue_id)) return false;
  std::size_t at = entries.size();
  for (std::size_t i = entries.size(); i > 0; --i) {
    if (is_completed(entries[i - 1])) {
      at = i;
      break;
    }
  }
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), PlanEntry{std::string(kLocalKey), std::string(issue_id)});
  return true;
}

// Matches the key exactly, unlike `find_entry`, so the caller must pass the key in the form the
// entries hold. A missing entry is no error.
void Plan::remove(std::string_view project_key, std::string_view issue_id) {
  std::erase_if(entries, [&](const PlanEntry& e) { return e.project_key == project_key && e.issue_id == issue_id; });
}

plan_types::NamedPlanRecord named_plan_to_record(const NamedPlan& plan, const ProjectStore& store) {
  plan_types::NamedPlanRecord record;
  record.plan_id = plan.id;
  record.name = plan.name;
  record.entries = plan.plan.to_store(store);
  record.milestone_id = plan.milestone;
  record.archived = plan.archived;
  return record;
}

// The counterpart of `named_plan_to_record`. Entries of other projects in the record are lost on
// the way, as `Plan` holds local ones alone.
NamedPlan named_plan_from_record(const plan_types::NamedPlanRecord& record, const ProjectStore& store) {
  return NamedPlan{record.plan_id, record.name, Plan{plan_entries_from_store_slice(record.entries, store)},
                   record.milestone_id, record.archived};
}

namespace {

namespace fs = std::filesystem;
namespace container = project_store::container;

fs::path legacy_path(const fs::path& root) { return root / ".olvet" / "Plan.toml"; }

// The older file counts only while the store's own default plan yields no entries. Once the store
// has a queue, the file is not even read.
Plan default_plan_of(const ProjectStore& meta, const fs::path& root) {
  Plan stored = Plan::from_store(meta.plan.entries, meta);
  if (!stored.entries.empty()) return stored;
  auto legacy = Plan::load_legacy(root);
  return legacy.empty() ? stored : Plan{std::move(legacy)};
}

}  // namespace

// Any failure, be it a missing or oversized file, invalid UTF-8, bad TOML or a wrong shape, gives
// an empty list, so callers cannot tell a broken file from an absent one.
std::vector<PlanEntry> Plan::load_legacy(const fs::path& root) {
  auto bytes = base::atomic_file::read_regular_file(legacy_path(root), project_store::shard::max_record_bytes);
  const std::string text = bytes.ok() && base::unicode::is_valid_utf8(*bytes) ? *bytes : std::string();
  auto doc = base::toml::toml_value::parse_document(text, base::toml::toml_value::ParsedOrder::Document);
  if (!doc.ok()) return {};
  auto read = base::toml::record_codec::read_value<LegacyPlan>(base::toml::toml_value::Value(std::move(*doc)),
                                                               base::toml::record_codec::Reader::WholeStore);
  if (!read.ok()) return {};
  std::vector<PlanEntry> entries;
  entries.reserve(read->entries.size());
  for (auto& e : read->entries) entries.push_back({std::move(e.project_key), std::move(e.issue_id)});
  return sanitize_entries(std::move(entries));
}

// An error is ignored because the file is usually absent, and the callers here have already saved
// the plan by then.
void Plan::remove_legacy_file(const fs::path& root) {
  std::error_code ignored;
  fs::remove(legacy_path(root), ignored);
}

Plan Plan::load(const fs::path& root) {
  auto meta = container::load_meta(root);
  if (!meta.ok()) return Plan{load_legacy(root)};
  return default_plan_of(*meta, root);
}

base::Status Plan::save(const fs::path& root) const {
  // store.meta alone: the save writes what differs, and the records stay as they are.
  auto store = container::load_meta(root);
  if (!store.ok()) return store.error();
  // Against the store as loaded, so a concurrent writer's change is merged or refused, not overwritten.
  ProjectStore target = *store;
  // `target` starts as a copy of the loaded store, so the default plan is the one thing that can
  // differ between the two.
  target.plan.entries = to_store(*store);
  if (auto saved = store_owner::save_changes(root, *store, target); !saved.ok()) return saved;
  // Removed after the save has succeeded; the other order could lose a queue that existed in this
  // file alone.
  remove_legacy_file(root);
  return base::ok();
}

AllPlans AllPlans::load(const std::filesystem::path& root) {
  AllPlans plans;
  auto meta = container::load_meta(root);
  // Without a readable store there are no named plans, and the older file is the one source left.
  // The loaded copy is set as well, so that an untouched value shows no change.
  if (!meta.ok()) {
    plans.default_plan = Plan{Plan::load_legacy(root)};
    plans.loaded_default_plan = plans.default_plan;
    return plans;
  }
  return of_meta(*meta, root);
}

AllPlans AllPlans::of_meta(const ProjectStore& meta, const std::filesystem::path& root) {
  AllPlans plans;
  plans.default_plan = default_plan_of(meta, root);
  for (const auto& record : meta.named_plans.plans) plans.named_plans.push_back(named_plan_from_record(record, meta));
  plans.active_plan_id = meta.named_plans.active_plan_id;
  // These copies are the base that `save` compares with. They are taken after sanitizing, so
  // dropping foreign or duplicate entries on load does not by itself count as a change.
  plans.loaded_default_plan = plans.default_plan;
  plans.loaded_named_plans = plans.named_plans;
  plans.loaded_active_plan_id = plans.active_plan_id;
  plans.loaded_generation = meta.metadata.generation;
  return plans;
}

namespace {

// The position of the effective active named plan: the first of the id, not archived.
std::optional<std::size_t> active_index(const AllPlans& plans) {
  if (!plans.active_plan_id) return std::nullopt;
  for (std::size_t i = 0; i < plans.named_plans.size(); ++i) {
    if (plans.named_plans[i].id == *plans.active_plan_id && !plans.named_plans[i].archived) return i;
  }
  return std::nullopt;
}

}  // namespace

// Falls back to the default plan when no id is set, when the id matches no plan, or when its plan
// is archived. The reference points into `named_plans`, so adding or erasing a plan can invalidate
// it.
Plan& AllPlans::active_plan_mut() {
  const auto index = active_index(*this);
  return index ? named_plans[*index].plan : default_plan;
}

const Plan& AllPlans::active_plan() const {
  const auto index = active_index(*this);
  return index ? named_plans[*index].plan : default_plan;
}

// Follows the same choice as `active_plan`, so the label belongs to the plan that is really in
// use.
std::string AllPlans::active_label() const {
  const auto index = active_index(*this);
  return index ? named_plans[*index].name : std::string("Backlog");
}

void AllPlans::restore_loaded_plans(ProjectStore& store, const fs::path& root) const {
  // Puts back the generation the plans were read at, so that the base pairs the loaded plans with
  // the state they came from and not with a newer one.
  store.metadata.generation = loaded_generation;
  // While the stored default plan is empty and Plan.toml remains, the loaded default plan
  // came from that file: the base keeps the stored (empty) plan so the legacy queue is
  // written before the file goes.
  const bool legacy_pending = store.plan.entries.empty() && !loaded_default_plan.entries.empty() &&
                              Plan::load_legacy(root) == loaded_default_plan.entries;
  // The entries' project ids come from the store's project and links, which stay.
  if (!legacy_pending) store.plan.entries = loaded_default_plan.to_store(store);
  store.named_plans.active_plan_id = loaded_active_plan_id;
  store.named_plans.plans = loaded_named_plans_store(store);
}

// Builds two stores from the current metadata: `base_store` with the plans as loaded and `target`
// with the plans as they are now. If this value only added issue X to one plan, X is the only
// difference between them. Everything outside the plans is equal in both and so not part of the
// change.
base::Status AllPlans::save(const fs::path& root) const {
  auto meta = container::load_meta(root);
  if (!meta.ok()) return base::reworded(meta.error(), fmt::format("Failed to load project store: {}", meta.message()));
  ProjectStore base_store = *meta;
  restore_loaded_plans(base_store, root);
  ProjectStore target = base_store;
  target.plan.entries = default_plan.to_store(*meta);
  target.named_plans.active_plan_id = active_plan_id;
  target.named_plans.plans.clear();
  for (const auto& named : named_plans) target.named_plans.plans.push_back(named_plan_to_record(named, *meta));
  if (auto saved = store_owner::save_changes(root, base_store, target); !saved.ok()) return saved;
  // Reached after a successful save alone, since the older queue must be in the store before its
  // file goes.
  Plan::remove_legacy_file(root);
  return base::ok();
}

// Takes the first plan in list order whose id matches exactly or whose name matches in any ASCII
// case. Archived plans are found too. The pointer is valid until `named_plans` is next added to or
// erased from.
NamedPlan* AllPlans::find_plan(std::string_view text) {
  for (auto& named : named_plans) {
    if (named.id == text || base::unicode::ascii_iequals(named.name, text)) return &named;
  }
  return nullptr;
}

// Names are unique in any ASCII case, and archived plans still hold theirs. The new plan starts
// empty and becomes the active one at once. The change is in memory; `new_plan` is the form that
// saves.
base::Result<std::string> AllPlans::add_named_plan(std::string_view name) {
  for (const auto& named : named_plans) {
    if (base::unicode::ascii_iequals(named.name, name)) {
      return base::error(fmt::format("A plan named '{}' already exists.", name));
    }
  }
  std::string id = generate_plan_id(name);
  named_plans.push_back(NamedPlan{id, std::string(name), {}, std::nullopt, false});
  active_plan_id = id;
  return id;
}

// Takes the issue out of every plan but the active one. Without an active id the default plan is
// the one in use, so it is spared and all named plans are searched.
void AllPlans::remove_from_inactive_plans(std::string_view project_key, std::string_view issue_id) {
  if (active_plan_id) default_plan.remove(project_key, issue_id);
  for (auto& named : named_plans) {
    if (!active_plan_id || named.id != *active_plan_id) named.plan.remove(project_key, issue_id);
  }
}

// Declined and superseded issues count as finished besides done ones, because no work remains on
// them.
std::unordered_map<std::string, bool> issue_finished_map(const std::vector<model_types::Issue>& issues) {
  std::unordered_map<std::string, bool> finished;
  finished.reserve(issues.size());
  for (const auto& issue : issues) {
    // A duplicated id is decided by its later issue, as the dashboard's plan strip shows it.
    finished.insert_or_assign(issue.id, issue.status == model_types::Status::Done ||
                                            issue.status == model_types::Status::Declined ||
                                            issue.superseded_by.has_value());
  }
  return finished;
}

// An entry of another project, or an id missing from the map, counts as unfinished, so an unknown
// issue cannot make a plan look complete.
bool finished_local_entry(const std::unordered_map<std::string, bool>& finished, const PlanEntry& entry) {
  if (!base::unicode::ascii_iequals(entry.project_key, kLocalKey)) return false;
  const auto found = finished.find(entry.issue_id);
  return found != finished.end() && found->second;
}

// Drops the active id when its plan has nothing left to do, and returns whether it did, so that
// the caller knows there is something to save. An empty plan stays active, since it may be newly
// created. An id whose plan is archived or gone is dropped as well: the loop then ends without a
// match.
bool AllPlans::heal_active_plan(const std::function<bool(const PlanEntry&)>& is_done) {
  if (!active_plan_id) return false;
  for (const auto& named : named_plans) {
    if (named.archived || named.id != *active_plan_id) continue;
    if (named.plan.entries.empty()) return false;
    if (!std::all_of(named.plan.entries.begin(), named.plan.entries.end(), is_done)) return false;
    break;
  }
  active_plan_id.reset();
  return true;
}

namespace {

// Load, change, save: the shape of every operation that persists by itself.
template <class Change>
auto with_plans(const fs::path& root, Change&& change) -> decltype(change(std::declval<AllPlans&>())) {
  // A failed change returns before the save, so whatever it did to the plans in memory is
  // discarded and the store stays untouched. A failed save replaces the result of the change.
  AllPlans plans = AllPlans::load(root);
  auto result = change(plans);
  if (!result.ok()) return result;
  if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  return result;
}

// The ending for "entr" in messages: 1 gives "entry", 0 or 3 gives "entries".
std::string entries_word(std::size_t n) { return n == 1 ? "y" : "ies"; }

}  // namespace

base::Result<std::string> AllPlans::new_plan(const fs::path& root, std::string_view name) {
  return with_plans(root, [&](AllPlans& plans) { return plans.add_named_plan(name); });
}

base::Status AllPlans::switch_to(const fs::path& root, std::string_view plan) {
  return with_plans(root, [&](AllPlans& plans) -> base::Status {
    NamedPlan* found = plans.find_plan(plan);
    if (found == nullptr) {
      return base::error(
          fmt::format("No plan named '{}'. Use `olvet plan list-plans` to see available plans.", plan));
    }
    plans.active_plan_id = found->id;
    return base::ok();
  });
}

// Leaves the named plans as they are; with no active id the default plan is the one in use again.
base::Status AllPlans::deactivate(const fs::path& root) {
  return with_plans(root, [](AllPlans& plans) -> base::Status {
    plans.active_plan_id.reset();
    return base::ok();
  });
}

base::Status AllPlans::rename_active(const fs::path& root, std::string_view name) {
  const std::string trimmed = base::unicode::trim(name);
  // Checked before the plans are loaded, so a blank name costs no read or write.
  if (trimmed.empty()) return base::error("Plan name must not be empty.");
  return with_plans(root, [&](AllPlans& plans) -> base::Status {
    if (!plans.active_plan_id) return base::error("No active plan to rename. Use `olvet plan use <name>` first.");
    NamedPlan* active = nullptr;
    for (auto& named : plans.named_plans) {
      // The active plan is left out of the clash check, so a rename that changes only the case of
      // its own name works.
      if (named.id == *plans.active_plan_id) {
        if (active == nullptr) active = &named;
        continue;
      }
      if (base::unicode::ascii_iequals(named.name, trimmed)) {
        return base::error(fmt::format("A plan named '{}' already exists.", trimmed));
      }
    }
    if (active == nullptr) return base::error("Active plan not found.");
    active->name = trimmed;
    return base::ok();
  });
}

base::Status AllPlans::archive_plan(const fs::path& root, std::string_view plan) {
  return with_plans(root, [&](AllPlans& plans) -> base::Status {
    NamedPlan* found = plans.find_plan(plan);
    if (found == nullptr) return base::error(fmt::format("No plan named '{}'.", plan));
    found->archived = true;
    // An archived plan cannot be the one in use, so its id is cleared and the default plan takes
    // over. The plan itself stays in the list with its entries.
    if (plans.active_plan_id == found->id) plans.active_plan_id.reset();
    return base::ok();
  });
}

namespace {

// Shared by `delete_empty_plan`, which refuses a plan that still has entries, and `drop_plan`,
// which removes it along with them. The issues themselves are not touched.
base::Status remove_plan(const fs::path& root, std::string_view plan, bool only_empty) {
  return with_plans(root, [&](AllPlans& plans) -> base::Status {
    NamedPlan* found = plans.find_plan(plan);
    if (found == nullptr) return base::error(fmt::format("No plan named '{}'.", plan));
    const std::size_t n = found->plan.entries.size();
    if (only_empty && n > 0) {
      return base::error(fmt::format(
          "Plan '{0}' has {1} entr{2} and cannot be deleted — completed and non-empty plans are permanent thematic "
          "history (DEC-26). Use `olvet plan archive {0}` to retire it instead.",
          found->name, n, entries_word(n)));
    }
    // Must come before the erase, after which `found` no longer points at this plan. The distance
    // from the start of the vector turns the pointer into the iterator that `erase` needs.
    if (plans.active_plan_id == found->id) plans.active_plan_id.reset();
    plans.named_plans.erase(plans.named_plans.begin() + (found - plans.named_plans.data()));
    return base::ok();
  });
}

}  // namespace

base::Status AllPlans::delete_empty_plan(const fs::path& root, std::string_view plan) {
  return remove_plan(root, plan, true);
}

base::Status AllPlans::drop_plan(const fs::path& root, std::string_view plan) { return remove_plan(root, plan, false); }

base::Status AllPlans::set_plan_milestone(const fs::path& root, std::string_view plan,
                                          const std::optional<std::string>& milestone) {
  // A milestone must exist in the store before a plan can point at it, and this is checked before
  // the plans are loaded. An empty optional skips the check and clears the plan's milestone.
  if (milestone) {
    auto store = container::load(root);
    if (!store.ok()) return base::reworded(store.error(), fmt::format("Failed to load project store: {}", store.message()));
    const auto& entries = store->milestones.entries;
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& m) { return m.milestone_id == *milestone; })) {
      return base::error(fmt::format("Milestone '{}' not found", *milestone));
    }
  }
  return with_plans(root, [&](AllPlans& plans) -> base::Status {
    NamedPlan* found = plans.find_plan(base::unicode::trim_view(plan));
    if (found == nullptr) return base::error(fmt::format("Plan '{}' not found", plan));
    found->milestone = milestone;
    return base::ok();
  });
}

base::Result<std::size_t> AllPlans::prune_issue_everywhere(const fs::path& root, std::string_view project_key,
                                                           std::string_view issue_id) {
  AllPlans plans = load(root);
  // Counts entries over all plans. `Plan::remove` reports nothing, so the number removed is the
  // total before minus the total after: 12 and then 10 means 2.
  const auto count = [&] {
    std::size_t n = plans.default_plan.entries.size();
    for (const auto& named : plans.named_plans) n += named.plan.entries.size();
    return n;
  };
  const std::size_t before = count();
  plans.default_plan.remove(project_key, issue_id);
  for (auto& named : plans.named_plans) named.plan.remove(project_key, issue_id);
  const std::size_t removed = before - count();
  // Saves only when something was removed, so a call for an unplanned issue writes nothing.
  if (removed > 0) {
    if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  }
  return removed;
}

base::Result<std::size_t> AllPlans::rename_issue_everywhere(const fs::path& root, std::string_view project_key,
                                                            std::string_view old_id, std::string_view new_id) {
  AllPlans plans = load(root);
  std::size_t renamed = 0;
  const auto rename_in = [&](Plan& plan) {
    for (auto& entry : plan.entries) {
      // The entry keeps its place in the queue. If the plan already holds the new id, both stay in
      // memory until the save, where `to_store` keeps the earlier one; the returned count still
      // includes the renamed entry.
      if (entry.project_key != project_key || entry.issue_id != old_id) continue;
      entry.issue_id = std::string(new_id);
      ++renamed;
    }
  };
  rename_in(plans.default_plan);
  for (auto& named : plans.named_plans) rename_in(named.plan);
  if (renamed > 0) {
    if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  }
  return renamed;
}

// Turns the remembered plans into records the same way `save` does for the current ones, so an
// unchanged plan gives equal records on both sides.
std::vector<plan_types::NamedPlanRecord> AllPlans::loaded_named_plans_store(const ProjectStore& store) const {
  std::vector<plan_types::NamedPlanRecord> out;
  for (const auto& named : loaded_named_plans) out.push_back(named_plan_to_record(named, store));
  return out;
}

// Returns the references as the issue writes them, in the same order. Only Done settles a
// dependency: a declined one is still listed, although `issue_finished_map` calls it finished.
std::vector<std::string> unresolved_plan_dependencies(std::string_view project_key, const model_types::Issue& issue,
                                                      const StatusLookup& status_of) {
  std::vector<std::string> out;
  for (const auto& dep : issue.depends_on) {
    const auto [key, id] = dependency_target_view(project_key, dep);
    if (status_of(key, id) != model_types::Status::Done) out.push_back(dep);
  }
  return out;
}

namespace {

const model_types::Issue& issue_at(const std::vector<model_types::Issue>& issues, std::size_t i) { return issues[i]; }
// Two overloads let the templates below work on lists of issues and lists of pointers alike. The
// pointers must not be null.
const model_types::Issue& issue_at(const std::vector<const model_types::Issue*>& issues, std::size_t i) {
  return *issues[i];
}

template <class Issues>
plan_index::Vector<std::uint32_t> topological_order_of(std::string_view project_key, const Issues& issues,
                                                       plan_index::Scratch& scratch) {
  // Refs of project K written "K:id" resolve within the list too, unless K is the own project.
  return plan_index::order_by_names(
      issues.size(), project_key == kLocalKey ? std::nullopt : std::optional<std::string_view>(project_key),
      [&](std::size_t i) -> std::string_view { return issue_at(issues, i).id; },
      [&](std::size_t i) -> const std::vector<std::string>& { return issue_at(issues, i).depends_on; }, scratch);
}

template <class Issues>
std::vector<std::size_t> positions_in_order(std::string_view project_key, const Issues& issues) {
  plan_index::Scratch scratch;
  const auto order = topological_order_of(project_key, issues, scratch);
  // Copies the order into a plain vector, so the result has no tie to `scratch`, which ends with
  // this call.
  return std::vector<std::size_t>(order.begin(), order.end());
}

template <class Issues>
std::vector<PlanEntry> dependency_safe_entries_of(std::string_view project_key, const Issues& issues) {
  plan_index::Scratch scratch;
  const auto order = topological_order_of(project_key, issues, scratch);
  std::vector<PlanEntry> out;
  out.reserve(order.size());
  // The entries carry the given key unchanged and are not sanitized here, so a list for another
  // project keeps its entries until it is put through a `Plan`.
  for (const std::uint32_t i : order) out.push_back({std::string(project_key), issue_at(issues, i).id});
  return out;
}

}  // namespace

// Each number in the result is an index into `issues`, so the list must stay unchanged while the
// order is in use.
std::vector<std::size_t> topological_order(std::string_view project_key, const std::vector<model_types::Issue>& issues) {
  return positions_in_order(project_key, issues);
}

std::vector<std::size_t> topological_order(std::string_view project_key,
                                           const std::vector<const model_types::Issue*>& issues) {
  return positions_in_order(project_key, issues);
}

std::vector<PlanEntry> dependency_safe_plan_entries(std::string_view project_key,
                                                    const std::vector<model_types::Issue>& issues) {
  return dependency_safe_entries_of(project_key, issues);
}

std::vector<PlanEntry> dependency_safe_plan_entries(std::string_view project_key,
                                                    const std::vector<const model_types::Issue*>& issues) {
  return dependency_safe_entries_of(project_key, issues);
}

bool plan_is_complete(const std::vector<PlanEntry>& entries, const std::function<bool(const PlanEntry&)>& is_done) {
  // An empty plan is not complete; `all_of` would call it so, as it returns true for an empty
  // range.
  if (entries.empty()) return false;
  return std::all_of(entries.begin(), entries.end(), is_done);
}

}  // namespace olvet::model::plan
