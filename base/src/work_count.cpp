/*
 * Keeps a mutex-guarded count of running work and wakes waiters at each end. Each `ended` needs an
 * earlier `started`: the count is unsigned and would wrap below zero.
 */
#include "base/src/work_count.hpp"

namespace base::work_count {

void started(WorkCount& count) {
  const std::lock_guard lock(count.mutex);
  ++count.running;
}

void ended(WorkCount& count) {
  {
    const std::lock_guard lock(count.mutex);
    --count.running;
  }
  count.settled.notify_all();
}

bool wait_until_none(WorkCount& count, std::chrono::milliseconds limit) {
  std::unique_lock lock(count.mutex);
  // The predicate is tested before the first sleep, so a count of zero returns true at once.
  return count.settled.wait_for(lock, limit, [&] { return count.running == 0; });
}

}  // namespace base::work_count
