/*
 * Joins two versions of a store.meta that grew from one base, provided the new side changed
 * nothing but plans. Both public functions go through merge_plan_meta, which starts from a copy of
 * the disk side and puts the joined plan entries, named plans and active plan into it. One of them
 * takes each list and plan whole; the other, for diverged commits, joins entry by entry, works on
 * encoded bytes and raises the generation. A conflict at any step ends as the stale generation
 * error.
 */
#include "src/model/project_store/store_meta_join.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::shard {

namespace fs = std::filesystem;

// ----- the plan join of a stale or diverged store.meta --------------------------------

namespace {

// The three-way rule: B loaded, D on disk, N new; nothing when it refuses.
template <class T>
std::optional<T> three_way(const T& b, const T& d, const T& n, bool& refused) {
  // When T is itself an optional, d may be empty and the result still holds a value: empty inside
  // means the plan is gone, empty outside means refusal.
  if (n == b) return d;
  if (d == b) return n;
  if (n == d) return n;
  refused = true;
  return std::nullopt;
}

// Blanks what a join may change, so that comparing two results shows whether anything else
// differs. The generation goes too, as it can differ between otherwise equal records.
StoreMeta without_plans(StoreMeta m) {
  m.plan.entries.clear();
  m.named_plans = plan_types::NamedPlansStore{};
  m.metadata.generation = 0;
  return m;
}

std::optional<plan_types::NamedPlanRecord> find_plan(const plan_types::NamedPlansStore& s, const std::string& id) {
  for (const auto& p : s.plans) {
    if (p.plan_id == id) return p;
  }
  return std::nullopt;
}

// Entries as D holds them, without those N removed, with those N added after them, in
// positions from 0; nothing when N reordered what it kept. An entry is its project and issue.
std::optional<std::vector<plan_types::PlanEntryStore>> joined_entries(std::vector<plan_types::PlanEntryStore> b,
                                                                      std::vector<plan_types::PlanEntryStore> d,
                                                                      std::vector<plan_types::PlanEntryStore> n) {
  using Entry = plan_types::PlanEntryStore;
  // The position is sort_order, not the place in the list, so the copies are sorted first; entries
  // of equal sort_order stay in list order.
  for (auto* list : {&b, &d, &n}) {
    std::stable_sort(list->begin(), list->end(), [](const Entry& x, const Entry& y) { return x.sort_order < y.sort_order; });
  }
  const auto same = [](const Entry& x, const Entry& y) {
    return x.project_key == y.project_key && x.issue_id == y.issue_id;
  };
  const auto holds = [&](const std::vector<Entry>& list, const Entry& entry) {
    return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return same(e, entry); });
  };
  std::vector<Entry> kept_b;
  std::vector<Entry> kept_n;
  for (const auto& e : b) {
    if (holds(n, e)) kept_b.push_back(e);
  }
  for (const auto& e : n) {
    if (holds(b, e)) kept_n.push_back(e);
  }
  // Only entries common to B and N are compared, so adding or removing is no reorder: B 1 2 3 and
  // N 1 4 3 both leave 1 3, while N 3 1 is refused.
  if (!std::equal(kept_b.begin(), kept_b.end(), kept_n.begin(), kept_n.end(), same)) return std::nullopt;
  std::vector<Entry> out;
  for (const auto& e : d) {
    // D's order wins: for that B and N 1 4 3, D 3 1 2 5 leaves 3 1 5 here, and the next loop makes
    // it 3 1 5 4.
    if (!holds(b, e) || holds(n, e)) out.push_back(e);
  }
  for (const auto& e : n) {
    // An entry of B that D removed is not brought back though N still holds it, and one that both
    // sides added goes in once.
    if (!holds(b, e) && !holds(out, e)) out.push_back(e);
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i].sort_order = static_cast<std::uint32_t>(i);
  return out;
}

// One named plan, its entries joined when both sides changed them.
std::optional<std::optional<plan_types::NamedPlanRecord>> joined_plan(
    const std::optional<plan_types::NamedPlanRecord>& b, const std::optional<plan_types::NamedPlanRecord>& d,
    const std::optional<plan_types::NamedPlanRecord>& n, bool& refused) {
  // A plan missing on some side is taken whole: removed by N and unchanged in D it goes, removed
  // by N and changed in D it is refused.
  if (!b || !d || !n) return three_way(b, d, n, refused);
  plan_types::NamedPlanRecord out = *d;
  auto name = three_way(b->name, d->name, n->name, refused);
  auto archived = three_way(b->archived, d->archived, n->archived, refused);
  auto milestone = three_way(b->milestone_id, d->milestone_id, n->milestone_id, refused);
  auto entries = joined_entries(b->entries, d->entries, n->entries);
  // three_way gives nothing only after setting refused, so past this check the values can be
  // dereferenced.
  if (refused || !entries) {
    refused = true;
    return std::nullopt;
  }
  out.name = std::move(*name);
  out.archived = *archived;
  out.milestone_id = std::move(*milestone);
  out.entries = std::move(*entries);
  return std::optional<plan_types::NamedPlanRecord>(std::move(out));
}

base::Result<StoreMeta> merge_plan_meta(const StoreMeta& loaded, const StoreMeta& on_disk, const StoreMeta& next,
                                        bool by_entry) {
  const base::Error stale = stale_generation_error(loaded.metadata.generation, on_disk.metadata.generation);
  // Outside the plans the result holds D's values, so a change of N's there would be lost.
  if (without_plans(loaded) != without_plans(next)) return stale;
  StoreMeta result = on_disk;
  bool refused = false;
  auto entries = by_entry ? joined_entries(loaded.plan.entries, on_disk.plan.entries, next.plan.entries)
                          : three_way(loaded.plan.entries, on_disk.plan.entries, next.plan.entries, refused);
  if (refused || !entries) return stale;
  result.plan.entries = std::move(*entries);

  std::vector<std::string> ids;
  auto collect = [&ids](const plan_types::NamedPlansStore& s) {
    for (const auto& p : s.plans) {
      if (std::find(ids.begin(), ids.end(), p.plan_id) == ids.end()) ids.push_back(p.plan_id);
    }
  };
  // The disk's plans come first and set the order. An id held only by the loaded side was dropped
  // by both others and adds no plan.
  collect(on_disk.named_plans);
  collect(next.named_plans);
  collect(loaded.named_plans);
  std::vector<plan_types::NamedPlanRecord> plans;
  for (const std::string& id : ids) {
    const auto b = find_plan(loaded.named_plans, id);
    const auto d = find_plan(on_disk.named_plans, id);
    const auto n = find_plan(next.named_plans, id);
    auto outcome = by_entry ? joined_plan(b, d, n, refused) : three_way(b, d, n, refused);
    if (refused) return stale;
    if (*outcome) plans.push_back(std::move(**outcome));
  }
  result.named_plans.plans = std::move(plans);
  auto active = three_way(loaded.named_plans.active_plan_id, on_disk.named_plans.active_plan_id,
                          next.named_plans.active_plan_id, refused);
  if (refused) return stale;
  result.named_plans.active_plan_id = std::move(*active);
  return result;
}

}  // namespace

// Whole lists here: if both sides changed the active plan's entries differently, the join is
// refused. The result keeps the disk's generation.
base::Result<StoreMeta> merge_stale_plan_meta(const StoreMeta& loaded, const StoreMeta& on_disk,
                                              const StoreMeta& next) {
  return merge_plan_meta(loaded, on_disk, next, false);
}

base::Result<std::string> merge_store_meta_bytes(std::string_view base, std::string_view ours, std::string_view theirs) {
  const fs::path path(".olvet/store.meta");
  auto b = decode_shard<StoreMeta>(path, base);
  if (!b) return b.error();
  auto o = decode_shard<StoreMeta>(path, ours);
  if (!o) return o.error();
  auto t = decode_shard<StoreMeta>(path, theirs);
  if (!t) return t.error();
  // Theirs stands in for the disk side and ours for the new one, so only theirs may bring changes
  // outside the plans.
  auto merged = merge_plan_meta(*b, *t, *o, true);
  if (!merged) return merged.error();
  // Generations 7 and 9 give 10; at max_generation the number stays there instead of growing past
  // it.
  const std::uint64_t top = std::max(o->metadata.generation, t->metadata.generation);
  merged->metadata.generation = top >= max_generation ? max_generation : top + 1;
  return encode_shard(path, *merged, o->schema.wire_format_version);
}

}  // namespace olvet::model::project_store::shard
