/*
 * Records what a configuration file held at one moment and later brings the path back to that
 * state. snapshot_file sorts the path into one of three kinds, and restore_file chooses its action
 * by that kind, so a snapshot has to be taken before the first write to the file.
 */
#include "src/model/adapters/snapshot.hpp"

#include <system_error>

#include <fmt/format.h>

#include "toolhost/src/adapters/host_model.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;
namespace th = toolhost::adapters;

Snapshot snapshot_file(const fs::path& path) {
  const th::ConfigText text = th::read_config_text(path);
  // Tested before the byte read, so that a failed read below stands for a file that could not be
  // read rather than one that is not there.
  if (text.missing()) return {Snapshot::Kind::Absent, {}};
  auto bytes = th::read_bytes(path);
  if (!bytes) return {Snapshot::Kind::Unreadable, {}};
  return {Snapshot::Kind::Present, std::move(*bytes)};
}

base::Status restore_file(const fs::path& path, const Snapshot& snapshot) {
  switch (snapshot.kind) {
    case Snapshot::Kind::Present: {
      if (th::read_bytes(path) == snapshot.bytes) return base::ok();
      // The user files hold tokens: written back owner-only, through a temporary file.
      if (auto written = th::write_config_file(path, snapshot.bytes, th::FileAccess::OwnerOnly); !written) {
        std::string cause = written.message();
        const std::string prefix = fmt::format("failed to write {}: ", th::display(path));
        // The writer's own prefix is cut so the path is not named twice: "failed to write /a/b:
        // disk full" ends as "cannot restore /a/b: disk full".
        if (cause.starts_with(prefix)) cause.erase(0, prefix.size());
        return base::error(fmt::format("cannot restore {}: {}", th::display(path), cause));
      }
      return base::ok();
    }
    case Snapshot::Kind::Absent: {
      std::error_code ec;
      fs::remove(path, ec);
      // A path under a regular file cannot exist either: it counts as not found, as it
      // did when the snapshot was taken.
      if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        return base::error(fmt::format("cannot restore {}: {}", th::display(path), ec.message()));
      }
      return base::ok();
    }
    case Snapshot::Kind::Unreadable:
      // No earlier bytes are held, so a write or a delete could lose the user's content; the
      // result is ok.
      break;
  }
  return base::ok();
}

std::vector<std::string> restore_files(const SnapshotList& snapshots) {
  std::vector<std::string> failures;
  // A failure is collected and the loop goes on, so one bad file does not keep the others from
  // being restored.
  for (const auto& [path, snapshot] : snapshots) {
    if (auto restored = restore_file(path, snapshot); !restored) failures.push_back(restored.message());
  }
  return failures;
}

}  // namespace olvet::model::adapters
