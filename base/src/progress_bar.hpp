#pragma once
// A one-line progress bar on standard error: a cyan spinner, then "[pos/len]", redrawn
// every 80 ms by a ticker thread of its own and cleared when finished. It draws only
// when standard error is a terminal, so captured output never holds its bytes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace base::progress_bar {

struct ProgressBar {
  std::uint64_t length = 0;
  std::atomic<std::uint64_t> position{0};
  bool drawing = false;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread ticker;

  ~ProgressBar();
};

// Starts a bar of `length` steps (the ticker only when standard error is a terminal).
void start(ProgressBar& bar, std::uint64_t length);

// Advances the bar by one step; safe from any thread.
void inc(ProgressBar& bar);

// Stops the ticker and clears the bar's line; idempotent.
void finish_and_clear(ProgressBar& bar);

// The line the bar draws for a position and a spinner frame (0-based), without the
// carriage return: "{spinner} [{pos}/{len}] ", the spinner in cyan.
std::string render(std::uint64_t position, std::uint64_t length, std::uint64_t frame);

}  // namespace base::progress_bar
