/*
 * Keeps a process-wide table of running calls and renders it as JSON. new_record fills a record,
 * insert files it under a fresh id, and the destructor of an ActivityLease with that id removes
 * it. snapshot copies records under the table's mutex and renders them after releasing it. A
 * caller that needs several steps under one hold takes lock_table and passes the lock to
 * insert_locked; calling insert or snapshot during that hold would deadlock, since the mutex is
 * not recursive.
 */
#include "toolhost/src/activity.hpp"

#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "toolhost/src/sidecar.hpp"

namespace toolhost::activity {

namespace {

struct Table {
  std::mutex mutex;
  std::uint64_t last_id = 0;
  std::unordered_map<std::uint64_t, Record> records;
};

// Never destroyed: calls may still run on other threads while the process exits.
Table& table() {
  static Table& t = *new Table;
  return t;
}

// Negative durations become 0, as the unsigned cast would otherwise wrap them to huge values.
// Fractions are cut: 1.9 ms gives 1.
std::uint64_t whole_ms(std::chrono::steady_clock::duration d) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

}  // namespace

Json Record::view(std::uint64_t id) const {
  const auto now = std::chrono::steady_clock::now();
  Json out = Json::object();
  out["id"] = id;
  out["label"] = label;
  if (lane) out["lane"] = *lane;
  out["exclusive"] = exclusive;
  out["pid"] = pid;
  out["elapsed_ms"] = whole_ms(now - started);
  out["started_unix_ms"] = started_unix_ms;
  if (phase) out["phase"] = *phase;
  if (completed) out["completed"] = *completed;
  if (total) out["total"] = *total;
  if (last_progress) out["since_progress_ms"] = whole_ms(now - *last_progress);
  return out;
}

Record new_record(std::string label, std::optional<std::string> lane, bool exclusive) {
  Record r;
  r.label = std::move(label);
  r.lane = std::move(lane);
  r.exclusive = exclusive;
  r.pid = static_cast<std::uint32_t>(::getpid());
  r.started = std::chrono::steady_clock::now();
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  r.started_unix_ms = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()));
  return r;
}

std::unique_lock<std::mutex> lock_table() { return std::unique_lock(table().mutex); }

std::uint64_t insert_locked(const std::unique_lock<std::mutex>&, Record record) {
  Table& t = table();
  // Incrementing first makes 1 the lowest id, so 0 can mean a lease with nothing to remove.
  const std::uint64_t id = ++t.last_id;
  t.records.emplace(id, std::move(record));
  return id;
}

std::uint64_t insert(Record record) {
  auto held = lock_table();
  return insert_locked(held, std::move(record));
}

ActivityLease::~ActivityLease() {
  if (id_ == 0) return;
  auto held = lock_table();
  table().records.erase(id_);
}

Json snapshot() {
  const auto own = static_cast<std::uint32_t>(::getpid());
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<std::uint64_t, Record>> kept;
  {
    auto held = lock_table();
    for (const auto& [id, record] : table().records) {
      // Records of this process are listed whatever their age. Others must be at most six hours
      // old and belong to a live process; those failing this are skipped here but stay in the
      // table.
      if (record.pid == own ||
          (now - record.started <= std::chrono::hours(6) && sidecar::process_is_alive(record.pid))) {
        kept.emplace_back(id, record);
      }
    }
  }
  // The map has no order of its own; ids grow with insertion, so this lists the oldest entry
  // first.
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (const auto& [id, record] : kept) out.push_back(record.view(id));
  return out;
}

}  // namespace toolhost::activity
