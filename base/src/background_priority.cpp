#include "base/src/background_priority.hpp"

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace base::background_priority {

void lower_current_thread() {
  // With PRIO_PROCESS and a thread id, Linux reads and sets that one thread's value.
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0 && now >= kNice) return;
  (void)::setpriority(PRIO_PROCESS, self, kNice);
}

}  // namespace base::background_priority
