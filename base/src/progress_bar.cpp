/*
 * Draws a live progress line on a terminal from one background thread while workers only bump an
 * atomic counter. `start` sets the length, position and stop flag before that thread exists, and
 * `finish_and_clear` ends it, also from the destructor. The thread holds a reference to the bar,
 * so the bar must stay in place until it is joined.
 */
#include "base/src/progress_bar.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

namespace base::progress_bar {

namespace {

constexpr std::array<char, 4> kSpinner = {'-', '\\', '|', '/'};
constexpr auto kTick = std::chrono::milliseconds(80);

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;  // a closed or failing terminal only loses the bar
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The mutex is held except inside `wait_for`, so `stop` cannot change unseen between the check and
// the wait, and a finish wakes the thread at once instead of after a full tick.
void run_ticker(ProgressBar& bar) {
  std::uint64_t frame = 0;
  std::unique_lock lock(bar.mutex);
  while (!bar.stop) {
    write_stderr("\r" + render(bar.position.load(std::memory_order_relaxed), bar.length, frame++) + "\x1b[K");
    bar.wake.wait_for(lock, kTick, [&] { return bar.stop; });
  }
}

}  // namespace

std::string render(std::uint64_t position, std::uint64_t length, std::uint64_t frame) {
  return fmt::format("\x1b[36m{}\x1b[0m [{}/{}] ", kSpinner[frame % kSpinner.size()], position, length);
}

void start(ProgressBar& bar, std::uint64_t length) {
  bar.length = length;
  bar.position.store(0, std::memory_order_relaxed);
  bar.stop = false;
  if (::isatty(STDERR_FILENO) != 1) return;
  try {
    bar.ticker = std::thread([&bar] { run_ticker(bar); });
    bar.drawing = true;
  } catch (const std::system_error&) {
    // Without a thread there is no bar; the work goes on.
  }
}

ProgressBar::~ProgressBar() { finish_and_clear(*this); }

void inc(ProgressBar& bar) { bar.position.fetch_add(1, std::memory_order_relaxed); }

void finish_and_clear(ProgressBar& bar) {
  // Without a ticker, or on a second call, there is no thread to join.
  if (!bar.drawing) return;
  {
    std::lock_guard lock(bar.mutex);
    bar.stop = true;
  }
  bar.wake.notify_all();
  // Joined before the line is wiped, since a last frame could otherwise reappear after it.
  bar.ticker.join();
  bar.drawing = false;
  write_stderr("\r\x1b[2K");
}

}  // namespace base::progress_bar
