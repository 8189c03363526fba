/*
 * Keeps a short list of named wall-clock times, shared by all threads under one lock, and writes
 * it out as JSON.
 */
#include "src/ui/kit/launch_marks.hpp"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "base/src/json/writer.hpp"

namespace olvet::ui::launch_marks {

namespace {

constexpr std::size_t kKept = 256;

struct Marks {
  std::mutex lock;
  std::vector<std::pair<std::string, double>> list;
};

Marks& marks() {
  // Never deleted, so code that runs while the process exits can still use it.
  static auto* all = new Marks;
  return *all;
}

}  // namespace

void mark(std::string_view what) {
  const double at =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  Marks& m = marks();
  const std::lock_guard<std::mutex> hold(m.lock);
  // Checked under the lock, so threads cannot together exceed the limit.
  if (m.list.size() < kKept) m.list.emplace_back(std::string(what), at);
}

std::string json() {
  Marks& m = marks();
  const std::lock_guard<std::mutex> hold(m.lock);
  std::string out = "[";
  for (const auto& [what, at] : m.list) {
    if (out.size() > 1) out += ',';
    out += '[';
    base::json::writer::append_string(out, what);
    out += ',' + std::to_string(at) + ']';
  }
  return out + "]";
}

}  // namespace olvet::ui::launch_marks
