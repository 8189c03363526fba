#pragma once
// The blocking pool of the dashboard: named threads that run disk and git jobs off the
// UI thread, below its priority (see `base::background_priority`). Jobs start in order of
// submission; a job runs to its end.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace olvet::ui {

inline constexpr std::string_view kBlockingThreadName = "olvet-ui-blocking";

struct BlockingPool {
  // Threads are started as jobs wait, up to `max_threads`.
  explicit BlockingPool(std::size_t max_threads = 4);
  // Waits for the running jobs; jobs not started yet are dropped.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::function<void()> job);

 private:
  void work();

  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace olvet::ui
