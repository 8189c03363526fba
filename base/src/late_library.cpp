#include "base/src/late_library.hpp"

#include <dlfcn.h>
#include <stdlib.h>

#include <mutex>

#include <fmt/format.h>

namespace base::late_library {

namespace {

// Never destroyed: a thread may still ask for a library while the exit destroys statics.
struct Gate {
  std::mutex lock;
  bool exiting = false;
  bool watching = false;
};

Gate& gate() {
  static auto* g = new Gate;
  return *g;
}

// Runs at exit before every handler registered earlier, the leak check's among them.
void close_gate() {
  Gate& g = gate();
  std::lock_guard guard(g.lock);
  g.exiting = true;
}

}  // namespace

Result<void*> open(const char* name, std::string_view remedy) {
  Gate& g = gate();
  std::lock_guard guard(g.lock);
  if (!g.watching) {
    g.watching = ::atexit(close_gate) == 0;
    // Without the exit's handler a library could be half loaded at exit: none is opened.
    if (!g.watching) g.exiting = true;
  }
  if (g.exiting) {
    return error(ErrorKind::refused, fmt::format("{} is not loaded: the process is ending", name));
  }
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return error(fmt::format("{} could not be loaded ({}): {}", name, why != nullptr ? why : "no reason given", remedy));
  }
  return handle;
}

void* function(void* handle, const char* symbol) { return ::dlsym(handle, symbol); }

}  // namespace base::late_library
