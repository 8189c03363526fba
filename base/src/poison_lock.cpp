#include "base/src/poison_lock.hpp"

#include <exception>

namespace base::poison_lock {

Guard::Guard(Mutex& m) : mutex_(&m), exceptions_at_entry_(std::uncaught_exceptions()) { m.mutex.lock(); }

Guard::Guard(Guard&& other) noexcept
    : mutex_(other.mutex_), exceptions_at_entry_(other.exceptions_at_entry_), owns_(other.owns_) {
  other.owns_ = false;
}

Guard::~Guard() {
  if (!owns_) return;
  if (std::uncaught_exceptions() > exceptions_at_entry_) mutex_->poisoned = true;
  mutex_->mutex.unlock();
}

}  // namespace base::poison_lock
