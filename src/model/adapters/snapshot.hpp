#pragma once
// The in-memory copy of a user configuration file taken before a registration writes
// it, and putting it back exactly when the registration fails or skips the file.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::adapters {

struct Snapshot {
  enum class Kind { Present, Absent, Unreadable };
  Kind kind = Kind::Absent;
  std::string bytes;  // Present

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

using SnapshotList = std::vector<std::pair<std::filesystem::path, Snapshot>>;

Snapshot snapshot_file(const std::filesystem::path& path);
// Present: the bytes written back unless they are there already; Absent: the file
// deleted; Unreadable: nothing touched. The error is "cannot restore {}: {}".
base::Status restore_file(const std::filesystem::path& path, const Snapshot& snapshot);
// Every file restored; the failures, in order.
std::vector<std::string> restore_files(const SnapshotList& snapshots);

}  // namespace olvet::model::adapters
