#include "src/model/store_owner_cache.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/src/atomic_file.hpp"
#include "base/src/fnv1a.hpp"
#include "base/src/poison_lock.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/issue_search.hpp"

namespace olvet::model::store_owner {

namespace fs = std::filesystem;

namespace {

bool skipped_name(std::string_view name) {
  return name.ends_with(".lock") || name.ends_with(".bak") || base::atomic_file::temporary_file_writer(name).has_value();
}

void feed_le(base::fnv1a::Hasher& h, std::uint64_t value) {
  char buf[8];
  for (int i = 0; i < 8; ++i) buf[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
  h.feed(std::string_view(buf, sizeof buf));
}

}  // namespace

void collect_fingerprint_entries(const fs::path& path, const fs::path& store_dir, std::vector<FingerprintEntry>& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    if (skipped_name(path.filename().native())) return;
    out.push_back({base::unicode::to_valid_utf8(path.lexically_relative(store_dir).native()),
                   base::file_stamp::stamp_of(st)});
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    collect_fingerprint_entries(it->path(), store_dir, out);
  }
}

StoreFingerprint store_fingerprint(const fs::path& path, std::int64_t read_at_ns) {
  const auto repo = git_remote::runtime::find_repo_root(path);
  const fs::path store_dir = git_remote::runtime::canonical_workspace_root(repo.ok() ? *repo : path) / ".olvet";
  std::vector<FingerprintEntry> entries;
  collect_fingerprint_entries(store_dir / "store.meta", store_dir, entries);
  collect_fingerprint_entries(store_dir / "records", store_dir, entries);
  collect_fingerprint_entries(store_dir / "avatars", store_dir, entries);
  std::sort(entries.begin(), entries.end(),
            [](const FingerprintEntry& a, const FingerprintEntry& b) { return a.path < b.path; });
  StoreFingerprint out;
  base::fnv1a::Hasher h;
  for (const auto& e : entries) {
    h.feed(e.path);
    for (const std::uint64_t field : {e.stamp.device, e.stamp.inode, static_cast<std::uint64_t>(e.stamp.size),
                                      static_cast<std::uint64_t>(e.stamp.modified_ns),
                                      static_cast<std::uint64_t>(e.stamp.changed_ns),
                                      static_cast<std::uint64_t>(e.stamp.mode)}) {
      feed_le(h, field);
    }
    out.settled = out.settled &&
                  base::file_stamp::settled_before(e.stamp, read_at_ns, base::file_stamp::racy_window_ns);
  }
  out.hash = h.finish();
  return out;
}

base::Result<workspace::Workspace> load_cached(const StoreOwnerHandle& owner, const fs::path& root) {
  const StoreFingerprint before = store_fingerprint(root);
  {
    base::poison_lock::Guard guard(owner->cache);
    if (guard.poisoned()) return base::error("store owner cache poisoned");
    const auto& cached = owner->cached;
    if (cached && cached->fingerprint == before.hash &&
        std::equal(cached->root.begin(), cached->root.end(), root.begin(), root.end())) {
      return cached->workspace;
    }
  }
  auto loaded = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!loaded.ok()) return loaded.error();
  owner->full_loads.fetch_add(1);
  {
    // Stored with the fingerprint taken before the load: a write that lands during the
    // load then makes the next read a miss instead of serving a stale copy. Not stored
    // while a file is too fresh for its stamp to tell a later rewrite apart.
    base::poison_lock::Guard guard(owner->cache);
    if (!guard.poisoned()) {
      owner->cached =
          before.settled ? std::make_shared<const CachedWorkspace>(CachedWorkspace{root, *loaded, before.hash}) : nullptr;
    }
  }
  if (owner->resident.load()) issue_search::enqueue_missing_embeddings(root, loaded->issues);
  return loaded;
}

base::Result<workspace::Workspace> load_cached(const fs::path& root) {
  auto owner = start(root);
  if (!owner.ok()) return owner.error();
  return load_cached(*owner, root);
}

}  // namespace olvet::model::store_owner
