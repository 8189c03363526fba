#pragma once
// Sources nested far deeper than a call stack can follow, and a thread with a small
// stack to run a tree pass on: a pass that recurses once per level overflows it at once.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace deep_trees {

// Deeper than a recursive pass can go on the stack below, and still quick to parse.
inline constexpr std::size_t kDepth = 20000;

// Well below the 8 MiB of a main thread; a tree pass needs only a few frames.
inline constexpr std::size_t kStackBytes = 512 * 1024;

// `open` `depth` times, then `middle`, then `close` `depth` times.
inline std::string nest(std::string_view open, std::string_view middle, std::string_view close,
                        std::size_t depth = kDepth) {
  std::string out;
  out.reserve(depth * (open.size() + close.size()) + middle.size());
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += middle;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

// Runs `body` on a thread with a stack of `kStackBytes` and waits for it to end.
inline void on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
      },
      const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (started != 0) throw std::runtime_error("cannot start a thread with a small stack");
  pthread_join(thread, nullptr);
}

}  // namespace deep_trees
