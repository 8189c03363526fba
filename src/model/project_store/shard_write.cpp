// The whole-store save: once its plan is checked against the store as loaded, store.meta
// under its lock and the record files.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/lifecycle_guard.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/record_join.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/shard_kinds.hpp"
#include "src/model/project_store/shard_write_plan.hpp"

namespace olvet::model::project_store::shard {

namespace fs = std::filesystem;
using types::ProjectStore;

// ----- whole-store write --------------------------------------------------------------

base::Error stale_generation_error(std::uint64_t loaded, std::uint64_t on_disk) {
  return base::error(base::ErrorKind::stale, fmt::format(
      "{}: store changed on disk since it was loaded (loaded generation {}, on-disk generation {}); reload the store "
      "and reapply the change",
      "stale store write", loaded, on_disk));
}

base::Status write_meta_guarded(const fs::path& store_dir, const std::optional<StoreMeta>& loaded, StoreMeta next) {
  const fs::path meta_path = store_dir / "store.meta";
  if (auto s = create_parent(meta_path); !s) return s;
  return io::with_store_write_lock(meta_path, [&]() -> base::Status {
    std::optional<StoreMeta> on_disk;
    struct stat st {};
    if (::stat(meta_path.c_str(), &st) == 0) {
      auto read = read_shard<StoreMeta>(meta_path);
      if (!read) return read.error();
      on_disk = std::move(*read);
    }
    const std::uint64_t disk_generation = on_disk ? on_disk->metadata.generation : 0;
    StoreMeta chosen;
    if (!loaded || loaded->metadata.generation == disk_generation) {
      chosen = std::move(next);
    } else if (!on_disk) {
      return stale_generation_error(loaded->metadata.generation, 0);
    } else {
      auto merged = record_join::merge_stale_plan_meta(*loaded, *on_disk, next);
      if (!merged) return merged.error();
      chosen = std::move(*merged);
    }
    chosen.metadata.generation = disk_generation >= max_generation ? max_generation : disk_generation + 1;
    auto bytes = encode_shard(meta_path, chosen, chosen.schema.wire_format_version);
    if (!bytes) return bytes.error();
    return atomic_write(meta_path, *bytes);
  });
}

namespace {

base::Status remove_record_file(const fs::path& path) {
  return io::with_store_write_lock(path, [&]() -> base::Status {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return base::error(fmt::format("Failed to remove record {}: {}", path.string(), errno_text(errno)));
    }
    return base::ok();
  });
}

// The names of the record files of a kind that no current record accounts for.
template <class R>
std::vector<std::string> unaccounted_files(const fs::path& store_dir, const std::vector<R>& current) {
  std::unordered_set<std::string> keep;
  for (const R& r : current) keep.insert(safe_filename(KindOf<R>::id(r)) + ".rec");
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(store_dir / "records" / record_kind_dir(KindOf<R>::kind), ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path name = it->path().filename();
    if (!has_rec_extension(name) || !base::unicode::is_valid_utf8(name.native())) continue;
    if (keep.count(name.native()) == 0U) names.push_back(name.native());
  }
  return names;
}

// Removes the record files of a kind that no current record accounts for.
template <class R>
void reconcile_full_kind(const fs::path& store_dir, const std::vector<R>& current) {
  const fs::path dir = store_dir / "records" / record_kind_dir(KindOf<R>::kind);
  for (const std::string& name : unaccounted_files<R>(store_dir, current)) (void)::unlink((dir / name).c_str());
}

template <class R>
base::Status write_records(const fs::path& store_dir, const std::vector<const R*>& records, std::uint32_t format) {
  for (const R* r : records) {
    if (auto s = write_shard(record_path(store_dir, KindOf<R>::kind, KindOf<R>::id(*r)), *r, format); !s) return s;
  }
  return base::ok();
}

// The temporary file of a write that its process began and never finished: one whose
// process has ended.
bool dead_writers_leftover(std::string_view name) {
  const std::optional<pid_t> pid = base::atomic_file::temporary_file_writer(name);
  if (!pid || *pid <= 0 || *pid == ::getpid()) return false;
  return ::kill(*pid, 0) != 0 && errno == ESRCH;
}

void remove_dead_writers_leftovers(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (dead_writers_leftover(it->path().filename().native())) (void)::unlink(it->path().c_str());
  }
}

}  // namespace

base::Status write_sharded_store_unlocked(const fs::path& store_dir, const ProjectStore* baseline,
                                          const ProjectStore& current) {
  // Every check first, so that a refused save writes nothing.
  auto planned = detail::plan_store(store_dir, baseline, current);
  if (!planned) return planned.error();
  detail::StorePlan& plan = *planned;

  // What a killed writer left behind, in the folders this save writes to. A folder as the
  // last save sealed it holds none: a writer's temporary file changes its folder, and
  // listing a folder of every issue on each save would cost what the store holds.
  remove_dead_writers_leftovers(store_dir);
  const std::vector<std::string> unsealed = store_changes::folders_changed_since_sealed(store_dir);
  (void)for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    const KindPlan<R>& kind = plan.of<R>();
    const std::string folder = std::string("records/") + std::string(record_kind_dir(KindOf<R>::kind));
    if ((!kind.writes.empty() || !kind.removals.empty()) &&
        std::find(unsealed.begin(), unsealed.end(), folder) != unsealed.end()) {
      remove_dead_writers_leftovers(store_dir / folder);
    }
    return base::ok();
  });

  StoreMeta next = StoreMeta::from_store(current);
  if (baseline == nullptr) {
    if (auto s = write_meta_guarded(store_dir, std::nullopt, std::move(next)); !s) return s;
  } else if (StoreMeta loaded = StoreMeta::from_store(*baseline); !(loaded == next)) {
    if (auto s = write_meta_guarded(store_dir, loaded, std::move(next)); !s) return s;
  }
  // Every record file written or removed is noted before it changes, so that the store
  // commit takes exactly these paths (and lets the removals through).
  std::vector<std::string> changing;
  (void)for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    const std::string dir = std::string("records/") + std::string(record_kind_dir(KindOf<R>::kind)) + "/";
    for (const R* r : plan.of<R>().writes) changing.push_back(dir + safe_filename(KindOf<R>::id(*r)) + ".rec");
    if (baseline == nullptr) {
      for (const std::string& name : unaccounted_files<R>(store_dir, KindOf<R>::list(current))) {
        changing.push_back(dir + name);
      }
    } else {
      for (const fs::path& path : plan.of<R>().removals) changing.push_back(dir + path.filename().string());
    }
    return base::ok();
  });
  auto noted = store_changes::note_changes(store_dir, changing);
  if (!noted) return noted.error();
  const std::uint32_t format = current.schema.wire_format_version;
  auto written = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    KindPlan<R>& kind = plan.of<R>();
    if (auto s = write_records<R>(store_dir, kind.writes, format); !s) return s;
    if (baseline == nullptr) {
      reconcile_full_kind<R>(store_dir, KindOf<R>::list(current));
      return base::ok();
    }
    for (const fs::path& path : kind.removals) {
      if (auto s = remove_record_file(path); !s) return s;
    }
    return base::ok();
  });
  store_changes::reseal_folders(store_dir, *noted);
  if (!written) return written;
  lifecycle_guard::write_projection(store_dir, current);
  return base::ok();
}

base::Status check_store_folders(const fs::path& store_dir) {
  std::vector<fs::path> folders = {store_dir, store_dir / "records"};
  (void)for_each_kind([&](auto sample) -> base::Status {
    folders.push_back(store_dir / "records" / record_kind_dir(KindOf<decltype(sample)>::kind));
    return base::ok();
  });
  for (const fs::path& folder : folders) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // created by the write
      return base::error(fmt::format("Failed to examine {}: {}", folder.string(), errno_text(errno)));
    }
    if (S_ISLNK(st.st_mode)) {
      return base::error(fmt::format(
          "Refusing to write the store: {} is a symbolic link, so its records would be written outside the "
          "repository. Replace the link with a real folder holding the record files, then retry.",
          folder.string()));
    }
    if (!S_ISDIR(st.st_mode)) {
      return base::error(fmt::format("Refusing to write the store: {} is not a folder; move it out of .olvet/, then retry.",
                                     folder.string()));
    }
  }
  return base::ok();
}

base::Status write_sharded_store(const fs::path& store_dir, const ProjectStore* baseline, const ProjectStore& current) {
  // Before the lock: its file would be created through a linked `.olvet` as well.
  if (auto s = check_store_folders(store_dir); !s) return s;
  // Every stale refusal comes before the first file is written.
  return io::with_store_snapshot_lock(store_dir, [&]() -> base::Status {
    return write_sharded_store_unlocked(store_dir, baseline, current);
  });
}

base::Status explode_to_shards_unlocked(const fs::path& store_dir, const ProjectStore& store) {
  const std::uint32_t format = store.schema.wire_format_version;
  const fs::path meta_path = store_dir / "store.meta";
  auto meta = encode_shard(meta_path, StoreMeta::from_store(store), format);
  if (!meta) return meta.error();
  // Records first and store.meta last: an interrupted migration leaves no store.meta,
  // so the next load migrates again instead of reading a store that lacks records.
  auto records = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    for (const R& r : KindOf<R>::list(store)) {
      if (auto s = write_shard(record_path(store_dir, KindOf<R>::kind, KindOf<R>::id(r)), r, format); !s) return s;
    }
    return base::ok();
  });
  if (!records) return records;
  if (auto s = create_parent(meta_path); !s) return s;
  return io::with_store_write_lock(meta_path, [&]() -> base::Status { return atomic_write(meta_path, *meta); });
}

base::Status explode_to_shards(const fs::path& store_dir, const ProjectStore& store) {
  if (auto s = check_store_folders(store_dir); !s) return s;
  return io::with_store_snapshot_lock(store_dir,
                                      [&]() -> base::Status { return explode_to_shards_unlocked(store_dir, store); });
}

}  // namespace olvet::model::project_store::shard
