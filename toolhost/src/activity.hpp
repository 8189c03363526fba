#pragma once
// The tool calls running in this process now: one table behind one mutex, ids from
// 1, never reused. The tool-call path leases a record for each call; "activity/list"
// publishes the table. A std::mutex is never poisoned: a call that throws releases
// the lock with the table unchanged, so there is no poisoned state to recover from.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/src/json.hpp"

namespace toolhost::activity {

using Json = base::json::Json;

struct Record {
  std::string label;
  std::optional<std::string> lane;
  bool exclusive = false;
  std::uint32_t pid = 0;
  std::chrono::steady_clock::time_point started;
  std::uint64_t started_unix_ms = 0;
  // Progress: never filled by this library, but published when present.
  std::optional<std::string> phase;
  std::optional<std::uint64_t> completed;
  std::optional<std::uint64_t> total;
  std::optional<std::chrono::steady_clock::time_point> last_progress;

  // The published form, with the elapsed times at this moment.
  Json view(std::uint64_t id) const;
};

// A record of this process, started now, without progress.
Record new_record(std::string label, std::optional<std::string> lane, bool exclusive);

// The table's lock, for `insert_locked`.
std::unique_lock<std::mutex> lock_table();
std::uint64_t insert(Record record);
std::uint64_t insert_locked(const std::unique_lock<std::mutex>& held, Record record);

// Removes its record when it goes.
class ActivityLease {
 public:
  explicit ActivityLease(std::uint64_t id) : id_(id) {}
  ActivityLease(ActivityLease&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  ActivityLease& operator=(ActivityLease&&) = delete;
  ActivityLease(const ActivityLease&) = delete;
  ActivityLease& operator=(const ActivityLease&) = delete;
  ~ActivityLease();

  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
};

// The records of this process, and those of live processes started in the last six
// hours, as views sorted by id.
Json snapshot();

}  // namespace toolhost::activity
