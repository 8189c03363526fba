#pragma once
// A mutex that remembers that an exception left a body guarded by it. Standard
// mutexes forget that, so a half-done change behind one would look finished to the
// next holder; callers that must refuse to go on after such a failure check
// `poisoned()` after taking the lock. The mark is never cleared.

#include <mutex>

namespace base::poison_lock {

struct Mutex {
  std::mutex mutex;
  bool poisoned = false;  // guarded by `mutex`
};

// Holds a `Mutex` for its lifetime. When it is destroyed while an exception is
// unwinding through the scope that took it, the mutex is marked as poisoned.
class Guard {
 public:
  explicit Guard(Mutex& m);
  ~Guard();
  Guard(Guard&& other) noexcept;
  Guard& operator=(Guard&&) = delete;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // True when an earlier holder left by an exception.
  bool poisoned() const { return mutex_->poisoned; }

 private:
  Mutex* mutex_;
  int exceptions_at_entry_;
  bool owns_ = true;
};

}  // namespace base::poison_lock
