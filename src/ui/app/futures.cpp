/*
 * Fills two signals in the background: the linked project list once after mount, and the home hero
 * activity repeatedly while the component lives. Both loads run as component tasks whose
 * completion callbacks write the signals. The activity read picks the newest unexpired entry from
 * the store's meta, and its callback arms the timer for the next read.
 */
#include "src/ui/app/futures.hpp"

#include <functional>
#include <memory>

#include "base/src/unicode.hpp"
#include "src/model/project_store/container.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app::futures {

namespace {

// Strictly later: equal times give false, so an entry that expires exactly at `now` is already
// expired.
bool later(const base::datetime::DateTime& a, const base::datetime::DateTime& b) {
  return a.unix_seconds != b.unix_seconds ? a.unix_seconds > b.unix_seconds : a.nanos > b.nanos;
}

}  // namespace

std::optional<HomeHeroActivitySignalKind> latest_unexpired_home_hero_activity_kind(
    const std::vector<HomeHeroActivitySignalRecord>& entries, const base::datetime::DateTime& now) {
  const HomeHeroActivitySignalRecord* best = nullptr;
  for (const HomeHeroActivitySignalRecord& entry : entries) {
    const auto expires = base::datetime::parse_rfc3339(base::unicode::trim_view(entry.expires_at));
    // An expiry that does not parse is skipped like a past one.
    if (!expires || !later(*expires, now)) continue;
    // Ties go to the later entry of the list.
    if (best == nullptr || entry.recorded_at > best->recorded_at ||
        (entry.recorded_at == best->recorded_at && entry.operation_id >= best->operation_id)) {
      best = &entry;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->kind;
}

std::optional<HomeHeroActivitySignalKind> latest_unexpired_home_hero_activity_kind(
    const std::vector<HomeHeroActivitySignalRecord>& entries) {
  return latest_unexpired_home_hero_activity_kind(entries, base::datetime::now_utc());
}

std::optional<HomeHeroActivitySignalKind> read_hero_activity(const std::filesystem::path& root) {
  auto meta = model::project_store::container::load_meta(root);
  // An unreadable meta gives the same answer as no activity, so the poll then clears the signal.
  if (!meta.ok()) return std::nullopt;
  return latest_unexpired_home_hero_activity_kind(meta->home_hero_activity.entries);
}

void setup_linked_projects_future(Cx& cx, const std::filesystem::path& root,
                                  const Signal<std::vector<state::LinkedProjectEntry>>& linked_projects) {
  const auto task = cx.task<std::vector<state::LinkedProjectEntry>>();
  cx.on_mount([task, linked_projects, root] {
    task.start([root] { return utils::load_all_linked_entries(root); },
               [linked_projects](std::optional<std::vector<state::LinkedProjectEntry>> loaded) {
                 // A load without a result sets an empty list.
                 linked_projects.set(loaded ? std::move(*loaded) : std::vector<state::LinkedProjectEntry>{});
               });
    return std::function<void()>();
  });
}

void setup_hero_activity_future(Cx& cx, const std::filesystem::path& root,
                                const Signal<std::optional<HomeHeroActivitySignalKind>>& hero_activity) {
  using Kind = std::optional<HomeHeroActivitySignalKind>;
  const auto task = cx.task<Kind>();
  const Timers timers = cx.timers();
  // The poll restarts itself through this slot; the task and timer slots go with the
  // component, and so does every pending step.
  const auto poll = cx.ref<std::function<void()>>({});
  if (!*poll) {
    // A strong pointer here would make the closure own itself and never be freed.
    std::weak_ptr<std::function<void()>> weak = poll;
    *poll = [task, timers, hero_activity, root, weak] {
      task.start([root] { return read_hero_activity(root); },
                 [timers, hero_activity, weak](std::optional<Kind> result) {
                   // The outer optional is empty when the task gave no result, which leaves the
                   // signal alone; an empty inner one means no activity and is stored.
                   if (result && *result != hero_activity.peek()) hero_activity.set(*result);
                   // Armed only after a read ends, so reads do not overlap.
                   timers.after(kHeroActivityPoll, [weak] {
                     if (auto again = weak.lock()) (*again)();
                   });
                 });
    };
  }
  cx.on_mount([poll] {
    (*poll)();
    return std::function<void()>();
  });
}

}  // namespace olvet::ui::app::futures
