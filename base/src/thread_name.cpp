/*
 * Keeps the full names of threads in one list under a mutex. `name_current` adds the calling
 * thread's entry, a thread-local `Entry` takes it out when that thread ends, and `running` copies
 * the names out under the same lock.
 */
#include "base/src/thread_name.hpp"

#include <pthread.h>

#include <mutex>
#include <system_error>
#include <utility>

namespace base::thread_name {

namespace {

struct Table {
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, std::string>> names;
};

Table& table() {
  static Table* t = new Table();  // threads may outlive static destruction
  return *t;
}

// Removes the thread's entry when the thread ends.
struct Entry {
  bool recorded = false;
  ~Entry() {
    if (!recorded) return;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::erase_if(t.names, [id = std::this_thread::get_id()](const auto& e) { return e.first == id; });
  }
};

}  // namespace

void name_current(const std::string& name) {
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
  // Built on a thread's first call here; its destructor runs at that thread's exit.
  thread_local Entry entry;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const auto id = std::this_thread::get_id();
  // Naming a thread again replaces its entry, and the new one goes to the end of the list.
  std::erase_if(t.names, [id](const auto& e) { return e.first == id; });
  t.names.emplace_back(id, name);
  entry.recorded = true;
}

std::vector<std::string> running() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::vector<std::string> out;
  for (const auto& [_, name] : t.names) out.push_back(name);
  return out;
}

std::optional<std::thread> spawn(std::string name, std::function<void()> body) {
  try {
    return std::thread([name = std::move(name), body = std::move(body)] {
      name_current(name);
      body();
    });
  } catch (const std::system_error&) {
    // `std::thread` throws this when the system cannot start a thread.
    return std::nullopt;
  }
}

}  // namespace base::thread_name
