#pragma once
// Work in flight, counted, so that a caller can wait until none is left: the pushes a
// process started in the background, the embedding tasks it queued.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace base::work_count {

struct WorkCount {
  std::mutex mutex;
  std::condition_variable settled;
  std::size_t running = 0;
};

void started(WorkCount& count);
void ended(WorkCount& count);

// Waits until no work is left, or the limit has passed; true when none is left.
bool wait_until_none(WorkCount& count, std::chrono::milliseconds limit);

}  // namespace base::work_count
