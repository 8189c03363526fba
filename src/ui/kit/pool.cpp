#include "src/ui/kit/pool.hpp"

#include <exception>

#include "base/src/background_priority.hpp"
#include "base/src/thread_name.hpp"

namespace olvet::ui {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void BlockingPool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  if (idle_ == 0 && threads_.size() < max_threads_) {
    if (auto t = base::thread_name::spawn(std::string(kBlockingThreadName), [this] { work(); })) {
      threads_.push_back(std::move(*t));
      return;
    }
  }
  wake_.notify_one();
}

void BlockingPool::work() {
  // Below the UI thread and the web process: on a busy machine a load, a save or a git
  // child started from here waits for the CPU, not the window's input.
  base::background_priority::lower_current_thread();
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; one that throws past them only ends.
    }
    job = nullptr;
    lock.lock();
  }
}

}  // namespace olvet::ui
