// The whole-store save's plan: what each kind's save writes and removes, checked
// against the store as loaded before anything is written.

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/shard_kinds.hpp"
#include "src/model/project_store/shard_write_plan.hpp"

namespace olvet::model::project_store::shard::detail {

namespace fs = std::filesystem;
using types::ProjectStore;

namespace {

base::Error stale_record_error(const std::string& relative) {
  return base::error(base::ErrorKind::stale,
                     fmt::format("stale store write: {} changed on disk since it was loaded; reload the store and "
                                 "reapply the change",
                                 relative));
}

// A record that another writer changed only in the timestamps a load fills in (a
// process that keeps its workspace, while the embedding worker's load fills them): the
// current record with the filled timestamps, so that the fill never makes the save
// stale. Nothing when the other writer changed more, or when the status changed here
// (the fill followed the old status and is made again on the next load).
template <class R>
std::optional<R> with_filled_timestamps(const R&, const R&, const R&) {
  return std::nullopt;
}

template <>
std::optional<issue_types::IssueRecord> with_filled_timestamps(const issue_types::IssueRecord& before,
                                                               const issue_types::IssueRecord& now,
                                                               const issue_types::IssueRecord& current) {
  auto stamped_like = [](issue_types::IssueRecord r, const issue_types::IssueRecord& stamps) {
    r.recorded_at = stamps.recorded_at;
    r.started_at = stamps.started_at;
    r.closed_at = stamps.closed_at;
    return r;
  };
  if (current.status != before.status || !(stamped_like(before, now) == now)) return std::nullopt;
  issue_types::IssueRecord merged = current;
  if (current.recorded_at == before.recorded_at) merged.recorded_at = now.recorded_at;
  if (current.started_at == before.started_at) merged.started_at = now.started_at;
  if (current.closed_at == before.closed_at) merged.closed_at = now.closed_at;
  return merged;
}

// Decides the writes and removals of one kind and, with a baseline, checks every
// file they touch against the baseline: a file another writer changed since the load
// refuses the whole save, one that already holds the new record needs no write.
template <class R>
base::Result<KindPlan<R>> plan_kind(const fs::path& store_dir, const std::vector<R>& current,
                                    const std::vector<R>* baseline) {
  constexpr RecordKind kind = KindOf<R>::kind;
  KindPlan<R> plan;
  std::unordered_map<std::string_view, const R*> index;
  if (baseline != nullptr) {
    for (const R& r : *baseline) index[KindOf<R>::id(r)] = &r;
  }
  // The file's record as it is now: nothing when the file is absent; an unreadable
  // file counts as changed by someone else.
  auto on_disk = [&](const fs::path& path, bool& readable) -> std::optional<R> {
    readable = true;
    if (file_gone(path)) return std::nullopt;
    auto read = read_shard<R>(path);
    if (!read) {
      readable = false;
      return std::nullopt;
    }
    return std::move(*read);
  };
  std::unordered_set<std::string_view> kept;
  for (const R& r : current) {
    const std::string& id = KindOf<R>::id(r);
    kept.insert(id);
    auto found = index.find(id);
    const R* before = found == index.end() ? nullptr : found->second;
    if (before != nullptr && *before == r) continue;
    if (baseline != nullptr) {
      const fs::path path = record_path(store_dir, kind, id);
      bool readable = true;
      const std::optional<R> now = on_disk(path, readable);
      const bool as_loaded = readable && (before == nullptr ? !now : now && *now == *before);
      if (!as_loaded) {
        if (readable && now && *now == r) continue;  // another writer made the same change
        std::optional<R> merged;
        if (readable && now && before != nullptr) merged = with_filled_timestamps(*before, *now, r);
        if (!merged) return stale_record_error(relative_text(store_dir, path));
        if (*merged == *now) continue;
        plan.merged.push_back(std::make_unique<R>(std::move(*merged)));
        plan.writes.push_back(plan.merged.back().get());
        continue;
      }
    }
    plan.writes.push_back(&r);
  }
  if (baseline != nullptr) {
    for (const auto& [id, before] : index) {
      if (kept.count(id) != 0U) continue;
      const fs::path path = record_path(store_dir, kind, id);
      bool readable = true;
      const std::optional<R> now = on_disk(path, readable);
      if (readable && !now) continue;  // already gone
      if (!readable || !(*now == *before)) return stale_record_error(relative_text(store_dir, path));
      plan.removals.push_back(path);
    }
    std::sort(plan.removals.begin(), plan.removals.end());
  }
  return plan;
}

}  // namespace

base::Result<StorePlan> plan_store(const fs::path& store_dir, const ProjectStore* baseline,
                                   const ProjectStore& current) {
  StorePlan plan;
  auto planned = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    auto kind = plan_kind<R>(store_dir, KindOf<R>::list(current),
                             baseline != nullptr ? &KindOf<R>::list(*baseline) : nullptr);
    if (!kind) return kind.error();
    plan.of<R>() = std::move(*kind);
    return base::ok();
  });
  if (!planned) return planned.error();
  return plan;
}

}  // namespace olvet::model::project_store::shard::detail
