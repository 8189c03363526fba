/*
 * Keeps the process-wide state behind the decision to run a command twice: an atomic flag for
 * input that was used up, and a mutex-guarded map of texts read ahead, which a reset leaves in
 * place.
 */
#include "src/model/cli/input_replay.hpp"

#include <atomic>
#include <map>
#include <mutex>

#include "base/src/atomic_file.hpp"

namespace olvet::model::cli::input_replay {

namespace {

std::atomic<bool> unrepeatable{false};

std::mutex ahead_mutex;
// Allocated once and never freed, so no destructor at exit can pull the map from under a running
// thread; callers hold ahead_mutex.
std::map<std::filesystem::path, std::string>& ahead() {
  static auto* texts = new std::map<std::filesystem::path, std::string>;
  return *texts;
}

}  // namespace

void note_unrepeatable_input() { unrepeatable = true; }

bool input_repeatable() { return !unrepeatable; }

void reset() { unrepeatable = false; }

void read_ahead(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec) || !std::filesystem::exists(path, ec)) return;
  {
    std::lock_guard<std::mutex> lock(ahead_mutex);
    if (ahead().contains(path)) return;
  }
  // Read without the lock, since a pipe may block; if two threads race, emplace keeps the first
  // text.
  auto text = base::atomic_file::read_file(path);
  if (!text.ok()) return;
  std::lock_guard<std::mutex> lock(ahead_mutex);
  ahead().emplace(path, std::move(*text));
}

std::optional<std::string> read_earlier(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(ahead_mutex);
  const auto found = ahead().find(path);
  if (found == ahead().end()) return std::nullopt;
  return found->second;
}

}  // namespace olvet::model::cli::input_replay
