#include "src/model/git_remote/store_drift.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/atomic_file.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/record_join.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::git_remote::store_drift {

namespace fs = std::filesystem;
using base::process::Finished;
using runtime::plain_git;
using store::store_ref;
using store_children::run_direct;
using store_children::text_of;

namespace {

constexpr std::uint32_t regular_mode = 0100644;
constexpr std::uint32_t executable_mode = 0100755;

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The entries of a tree or commit below the root, by path.
base::Result<TreeVersions> versions_of(git_repository& repo, std::string_view id, std::string_view action) {
  const auto oid = git_library::parse_object_id(id);
  if (!oid) return base::error(fmt::format("Failed to {}: {} is not an object id", action, id));
  auto files = git_library::tree_files(repo, *oid, action);
  if (!files.ok()) return files.error();
  TreeVersions versions;
  for (auto& f : *files) versions.emplace(std::move(f.path), PathVersion{f.mode, f.id.hex()});
  return versions;
}

// The snapshot of `.olvet/`, taken while no save of the store can run.
base::Result<std::string> locked_snapshot(git_repository& repo, const fs::path& root, bool every_file) {
  return project_store::io::with_store_snapshot_lock(root / ".olvet", [&]() -> base::Result<std::string> {
    return store::snapshot_store_tree(repo, root, store::SnapshotUse::Compare, nullptr, every_file);
  });
}

// A depth-1 folder of the working store that marks itself as a cache.
bool is_local_cache_folder(const fs::path& root, std::string_view path) {
  const auto parts = components(path);
  if (parts.size() < 3) return false;
  struct stat st {};
  const fs::path tag = root / ".olvet" / std::string(parts[1]) / "CACHEDIR.TAG";
  return ::stat(tag.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Each existing directory from `.olvet` down to the path's parent must be a real one,
// so that no write or removal is sent through a link.
base::Status check_directories(const fs::path& root, std::string_view path) {
  const auto parts = components(path);
  fs::path dir = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    dir /= std::string(parts[i]);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno == ENOENT) return base::ok();
      return base::error(fmt::format("Failed to check out store ref: cannot examine {}: {}", dir.string(),
                                     std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode)) {
      return base::error(fmt::format(
          "Failed to check out store ref: {} is not a directory, so {} cannot be written safely; move it out of "
          ".olvet/ and reload",
          dir.string(), path));
    }
  }
  return base::ok();
}

void warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Records changed here since the store base that the tip changed as well, where every
// commit the tip holds beyond the base (merges aside) came from origin: this clone's
// changes become a commit on the base and the ref goes to it, so that the next join with
// origin's tip meets both sides as records changed in two clones (one id filed on both
// is renumbered there, one record edited on both is a conflict that names it) and
// neither is written over the other. False, changing nothing, when the tip holds
// commits of this clone's own: its changes are older than the working store's.
base::Result<bool> commit_both_sides(git_repository& repo, const fs::path& root, const std::string& base,
                                     const std::string& tip) {
  std::vector<std::string> args = {"rev-list", "--no-merges", "-n", "1", tip, "^" + base};
  for (std::string_view ref : {store::remote_tracking_store_ref, store::sync_store_ref}) {
    auto at = store::read_optional_rev(root, ref, "read tracked remote store ref");
    if (!at.ok()) return at.error();
    if (*at) args.push_back("^" + **at);
  }
  auto own = run_direct(plain_git(root, std::move(args)));
  if (!own.ok()) return own.error();
  if (!own->success()) {
    return base::error(fmt::format("Failed to list the store ref's own commits: {}", text_of(own->err)));
  }
  if (!text_of(own->out).empty()) return false;
  const auto base_id = git_library::parse_object_id(base);
  const auto tip_id = git_library::parse_object_id(tip);
  if (!base_id || !tip_id) return base::error(fmt::format("Failed to check out store ref: {} or {} is no commit", base, tip));
  constexpr std::string_view message = "chore(olvet): commit store changes saved before the store ref moved on";
  auto commit = store::commit_working_store(repo, root, *base_id, message);
  if (!commit.ok()) return commit.error();
  if (auto moved = git_library::move_ref(repo, store_ref, *commit, *tip_id, message, "commit store mutation");
      !moved.ok()) {
    return moved.error();
  }
  store::stamp_store_base(root, commit->hex());
  // The working store is that commit: nothing stays noted against it.
  project_store::store_changes::forget_changes(root / ".olvet", commit->hex());
  return true;
}

base::Status write_version(git_repository& repo, const fs::path& root, const std::string& path,
                           const PathVersion& version) {
  const auto oid = git_library::parse_object_id(version.id);
  if (!oid) return base::error(fmt::format("Failed to check out store ref: {} names no object", path));
  auto bytes = git_library::read_blob(repo, *oid, "read store blob");
  if (!bytes.ok()) return bytes.error();
  const fs::path target = root / path;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return base::error(fmt::format("Failed to check out store ref: {}: {}", target.string(), ec.message()));
  if (auto written = project_store::shard::atomic_write(target, *bytes); !written.ok()) {
    return base::reworded(written.error(), fmt::format("Failed to check out store ref: {}", written.message()));
  }
  const auto perms = version.mode == executable_mode ? fs::perms(0755) : fs::perms(0644);
  fs::permissions(target, perms, fs::perm_options::replace, ec);
  return base::ok();
}

// The join of the local version of a store file with the tip's, over the base's.
base::Result<project_store::record_join::JoinedFile> joined_version(git_repository& repo, const fs::path& root,
                                                                    const std::string& path, const PathVersion& base,
                                                                    const PathVersion& tip) {
  const auto blob = [&](const PathVersion& version) -> base::Result<std::string> {
    const auto oid = git_library::parse_object_id(version.id);
    if (!oid) return base::error(fmt::format("{} names no object", path));
    return git_library::read_blob(repo, *oid, "read store blob");
  };
  auto b = blob(base);
  if (!b.ok()) return b.error();
  auto t = blob(tip);
  if (!t.ok()) return t.error();
  auto w = base::atomic_file::read_regular_file(root / path, project_store::shard::max_record_bytes);
  if (!w.ok()) return w.error();
  return project_store::record_join::join_store_file(path, *b, *w, *t, project_store::record_join::Prefer::Neither);
}

// The update of `.olvet/` to the store ref's tip. `restore` takes no base: only what is
// missing here is written, so that a store that lost files (store.meta, records) gets
// them back while every local file that differs from the tip stays as it is.
base::Status materialize_locked(const fs::path& root, bool restore) {
  auto tip = store::read_optional_rev(root, store_ref, "read store ref");
  if (!tip.ok()) return base::reworded(tip.error(), fmt::format("Failed to read store ref tree: {}", tip.message()));
  if (!tip->has_value()) {
    return base::error(fmt::format("git read-tree for store materialization failed: {} does not exist", store_ref));
  }
  const std::string& tip_id = **tip;
  auto repo = git_library::open_repository(root);
  if (!repo.ok()) return repo.error();
  // Noted changes that stood for the working store against its base stand against the tip after.
  const bool sealed =
      project_store::store_changes::read_changes(root / ".olvet", store::read_store_base(root).value_or("")).sealed;

  auto working_tree = store::snapshot_store_tree(**repo, root);
  if (!working_tree.ok()) return working_tree.error();
  auto working = versions_of(**repo, *working_tree, "read working store tree");
  if (!working.ok()) return working.error();
  auto tip_versions = versions_of(**repo, tip_id, "read store tree");
  if (!tip_versions.ok()) return tip_versions.error();

  // What the tip holds that is not written here stays out of every decision.
  std::set<std::string> left_alone;
  TreeVersions tip_files;
  for (auto& [path, version] : *tip_versions) {
    const bool regular = version.mode == regular_mode || version.mode == executable_mode;
    if (!is_writable_store_path(path) || is_local_cache_folder(root, path)) {
      left_alone.insert(path);
    } else if (!regular) {
      warn(fmt::format("Warning: skipped {} on {} at {}: only regular files are written into .olvet/", path,
                       store_ref, tip_id));
      left_alone.insert(path);
    } else {
      tip_files.emplace(path, std::move(version));
    }
  }
  auto drop_left_alone = [&](TreeVersions& versions) {
    std::erase_if(versions, [&](const auto& entry) {
      return left_alone.contains(entry.first) || !is_writable_store_path(entry.first);
    });
  };
  drop_left_alone(*working);
  // Checked out into a working store that held none of its files (a clone's first
  // command), the store is the tip's, file for file: its folders are sealed for the tip as
  // a commit seals them, so that the issue index stands for it.
  const bool first_checkout = working->empty();

  std::optional<TreeVersions> base_files;
  std::optional<std::string> base_commit;
  if (restore) {
    // No base: nothing here counts as as-it-was.
  } else if (const auto base = store::usable_store_base(root)) {
    auto versions = versions_of(**repo, *base, "read store base tree");
    if (versions.ok()) {
      base_files = std::move(versions).value();
      base_commit = *base;
    }
  } else {
    auto seen = working_tree_in_ref_ancestry(root, *working_tree);
    if (!seen.ok()) return seen.error();
    if (*seen) base_files = *working;  // `.olvet/` is an older snapshot of the ref
  }
  if (base_files) drop_left_alone(*base_files);

  const CheckoutPlan plan = plan_store_checkout(base_files, tip_files, *working);
  // What the tip and the local version changed apart joins field by field; the rest of
  // what both changed (one field changed on both, or one path filed on both) is kept.
  std::vector<std::pair<std::string, std::string>> joined;  // path, bytes
  std::vector<std::pair<std::string, std::vector<std::string>>> unjoined;  // path, the fields both changed
  for (const std::string& path : plan.kept) {
    std::vector<std::string> fields;
    if (base_files && base_files->contains(path) && tip_files.contains(path)) {
      auto join = joined_version(**repo, root, path, base_files->at(path), tip_files.at(path));
      if (join.ok() && join->conflicts.empty()) {
        joined.emplace_back(path, std::move(join->bytes));
        continue;
      }
      if (join.ok()) fields = std::move(join->conflicts);
    }
    unjoined.emplace_back(path, std::move(fields));
  }
  if (!unjoined.empty() && base_commit) {
    auto committed = commit_both_sides(**repo, root, *base_commit, tip_id);
    if (!committed.ok()) return committed.error();
    if (*committed) return base::ok();
  }
  for (const auto* paths : {&plan.write, &plan.remove}) {
    for (const std::string& path : *paths) {
      if (auto checked = check_directories(root, path); !checked.ok()) return checked;
    }
  }
  for (const std::string& path : plan.write) {
    if (auto written = write_version(**repo, root, path, tip_files.at(path)); !written.ok()) return written;
  }
  for (const std::string& path : plan.remove) {
    std::error_code ec;
    fs::remove(root / path, ec);
    if (ec) return base::error(fmt::format("Failed to check out store ref: {}: {}", (root / path).string(), ec.message()));
  }
  for (const auto& [path, bytes] : joined) {
    if (auto written = project_store::shard::atomic_write(root / path, bytes); !written.ok()) {
      return base::reworded(written.error(), fmt::format("Failed to check out store ref: {}", written.message()));
    }
  }
  for (const auto& [path, fields] : unjoined) {
    warn(fmt::format("Warning: kept the un-snapshotted local version of {}{}; the version on {} at {} stays in its "
                     "history",
                     path, fields.empty() ? "" : fmt::format(" (both changed {})", fmt::join(fields, ", ")),
                     store_ref, tip_id));
  }
  store::stamp_store_base(root, tip_id);
  project_store::store_changes::rebase_changes(root / ".olvet", (sealed && !restore) || (first_checkout && plan.kept.empty()),
                                               tip_id);
  return base::ok();
}

}  // namespace

CheckoutPlan plan_store_checkout(const std::optional<TreeVersions>& base, const TreeVersions& tip,
                                 const TreeVersions& working) {
  std::set<std::string> paths;
  for (const auto* versions : {&tip, &working}) {
    for (const auto& [path, _] : *versions) paths.insert(path);
  }
  if (base) {
    for (const auto& [path, _] : *base) paths.insert(path);
  }
  auto at = [](const TreeVersions& versions, const std::string& path) -> std::optional<PathVersion> {
    const auto found = versions.find(path);
    if (found == versions.end()) return std::nullopt;
    return found->second;
  };
  CheckoutPlan plan;
  for (const std::string& path : paths) {
    const auto t = at(tip, path);
    const auto w = at(working, path);
    if (!base) {
      if (!w && t) plan.write.push_back(path);
      if (w && t && *w != *t) plan.kept.push_back(path);
      continue;
    }
    const auto b = at(*base, path);
    if (w == b) {
      if (t == w) continue;
      (t ? plan.write : plan.remove).push_back(path);
    } else if (t != b && w != t) {
      plan.kept.push_back(path);
    }
  }
  return plan;
}

bool is_writable_store_path(std::string_view path) {
  if (!base::repo_paths::stays_inside(path)) return false;
  const auto parts = components(path);
  if (parts.size() < 2 || parts.front() != ".olvet") return false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view name = parts[i];
    if (name.empty() || name == "." || name == ".." || base::unicode::ascii_lower(name) == ".git") return false;
    if (store::is_excluded_store_name(name, i)) return false;
  }
  return true;
}

base::Status materialize_store_from_ref(const fs::path& root) {
  const fs::path store_dir = root / ".olvet";
  struct stat st {};
  if (::lstat(store_dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      return base::error(fmt::format(
          "Failed to check out store ref: {} is not a directory; move it away and reload", store_dir.string()));
    }
  } else {
    std::error_code ec;
    fs::create_directory(store_dir, ec);
    if (ec) return base::error(fmt::format("Failed to check out store ref: {}: {}", store_dir.string(), ec.message()));
  }
  return project_store::io::with_store_snapshot_lock(store_dir, [&] { return materialize_locked(root, false); });
}

base::Status materialize_store_from_ref_locked(const fs::path& root) { return materialize_locked(root, false); }

namespace {

base::Status restore_store_from_ref(const fs::path& root) {
  const fs::path store_dir = root / ".olvet";
  struct stat st {};
  if (::lstat(store_dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return base::error(
        fmt::format("Failed to check out store ref: {} is not a directory; move it away and reload", store_dir.string()));
  }
  std::error_code ec;
  fs::create_directories(store_dir, ec);
  if (ec) return base::error(fmt::format("Failed to check out store ref: {}: {}", store_dir.string(), ec.message()));
  return project_store::io::with_store_snapshot_lock(store_dir, [&] { return materialize_locked(root, true); });
}

}  // namespace

base::Result<std::optional<std::string>> check_out_store_if_absent(const fs::path& path) {
  using Source = std::optional<std::string>;
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return Source();
  const fs::path root = runtime::canonical_workspace_root(*found);
  auto tip = store::read_optional_rev(root, store_ref, "read store ref");
  if (!tip.ok()) return tip.error();
  if (tip->has_value()) {
    if (auto restored = restore_store_from_ref(root); !restored.ok()) return restored.error();
    return Source(fmt::format("{} at {}", store_ref, tip->value().substr(0, 12)));
  }
  if (!claims_worktree::has_coordination_remote(root)) return Source();

  store::ensure_store_fetch_refspec(root);
  // Not forced: a store ref that another process created meanwhile is not replaced.
  const std::string refspec = fmt::format("{0}:{0}", store_ref);
  const auto outcome = claims_worktree::run_fetch(root, store_children::network_git(root, {"fetch", "origin", refspec}),
                                                  store::remote_repo_timeout());
  const auto* fetched = std::get_if<Finished>(&outcome);
  if (fetched != nullptr && fetched->success()) {
    auto now = store::read_optional_rev(root, store_ref, "read store ref");
    if (now.ok() && now->has_value()) {
      publish_state::record_store_fetch(root, **now);
      if (auto restored = restore_store_from_ref(root); !restored.ok()) return restored.error();
      return Source(fmt::format("{}'s {} at {}", store::remote_name, store_ref, now->value().substr(0, 12)));
    }
  }
  // Origin answered that it has no store: this clone's last copy of the one it had, when
  // it holds one, is the store (its next change publishes it again); else there is none.
  if (fetched != nullptr && base::unicode::ascii_lower(base::unicode::to_valid_utf8(fetched->err))
                                    .find("find remote ref") != std::string::npos) {
    for (const std::string_view copy : {store::remote_tracking_store_ref, store::sync_store_ref}) {
      auto kept = store::read_optional_rev(root, copy, "read the last copy of origin's store ref");
      if (!kept.ok() || !kept->has_value()) continue;
      if (auto moved = runtime::update_store_ref(root, **kept, ""); !moved.ok()) return moved.error();
      if (auto restored = restore_store_from_ref(root); !restored.ok()) return restored.error();
      return Source(fmt::format("this clone's last copy of origin's store ({} at {}); origin has no store ref now, so "
                                "the next change publishes it again",
                                copy, kept->value().substr(0, 12)));
    }
    return Source();
  }
  auto head = store::read_optional_rev(root, "HEAD", "read HEAD");
  if (head.ok() && head->has_value()) {
    return base::error(fmt::format(
        "Canonical store ref {} could not be obtained from {} and no working .olvet store is present. Run `git fetch` "
        "after the remote is reachable, or run `olvet doctor` to inspect store recovery.",
        store_ref, store::remote_name));
  }
  return Source();
}

base::Status materialize_store_if_absent(const fs::path& path) {
  // A sub-folder or linked worktree of a clone whose store is present lacks nothing.
  if (auto found = runtime::find_repo_root(path); found.ok()) {
    if (project_store::shard::shards_present(runtime::canonical_workspace_root(*found) / ".olvet")) return base::ok();
  }
  auto checked_out = check_out_store_if_absent(path);
  if (!checked_out.ok()) return checked_out.error();
  return base::ok();
}

base::Result<StoreDrift> classify_store_drift(const fs::path& path) {
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return StoreDrift::NoStore;
  return classify_store_drift_at(runtime::canonical_workspace_root(*found));
}

namespace {

base::Result<std::optional<std::string>> revision_in(git_repository& repo, std::string_view revision,
                                                     std::string_view action) {
  auto id = git_library::resolve_revision(repo, revision);
  if (!id.ok()) return base::reworded(id.error(), fmt::format("Failed to {}: {}", action, id.message()));
  return id;
}


base::Result<StoreDrift> classify(git_repository& repo, const fs::path& root, bool locked, bool every_file) {
  auto tip = revision_in(repo, store_ref, "read store ref");
  if (!tip.ok()) return tip.error();
  if (!tip->has_value()) return StoreDrift::NoStore;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root / ".olvet", ec))) return StoreDrift::NoStore;
  auto working = locked ? store::snapshot_store_tree(repo, root, store::SnapshotUse::Compare, nullptr, every_file)
                        : locked_snapshot(repo, root, every_file);
  if (!working.ok()) return working.error();
  auto tip_tree = revision_in(repo, **tip + "^{tree}", "read store tree");
  if (!tip_tree.ok()) return tip_tree.error();
  if (*tip_tree == *working) return StoreDrift::InSync;

  const auto base = store::usable_store_base(root);
  if (!base) {
    auto seen = working_tree_in_ref_ancestry(root, *working);
    if (!seen.ok()) return seen.error();
    return *seen ? StoreDrift::Behind : StoreDrift::Unsnapshotted;
  }
  if (*base == **tip) return StoreDrift::Unsnapshotted;
  return runtime::is_ancestor(repo, *base, **tip) ? StoreDrift::Behind : StoreDrift::Unsnapshotted;
}

// The repository of the root, or nothing where the root holds none (no store ref to
// read there).
base::Result<StoreDrift> classify_at_path(const fs::path& root, bool locked, bool every_file) {
  auto repo = git_library::discover_repository(root);
  if (repo.failed_with(base::ErrorKind::not_found)) return StoreDrift::NoStore;
  if (!repo.ok()) return repo.error();
  return classify(**repo, root, locked, every_file);
}

}  // namespace

base::Result<StoreDrift> classify_store_drift_at(const fs::path& root) { return classify_at_path(root, false, true); }

base::Result<StoreDrift> classify_store_drift_locked(const fs::path& root) { return classify_at_path(root, true, true); }

base::Result<StoreDrift> classify_store_drift_locked(git_repository& repo, const fs::path& root) {
  return classify(repo, root, true, false);
}

base::Result<RemoteStoreObservation> remote_store_drift_observed(const fs::path& root) {
  auto repo = git_library::discover_repository(root);
  if (repo.failed_with(base::ErrorKind::not_found)) return RemoteStoreObservation{};
  if (!repo.ok()) return repo.error();
  return remote_store_drift_observed(**repo);
}

base::Result<RemoteStoreObservation> remote_store_drift_observed(git_repository& repo) {
  RemoteStoreObservation seen;
  auto local = revision_in(repo, store_ref, "read store ref");
  if (!local.ok()) return local.error();
  auto remote = revision_in(repo, store::remote_tracking_store_ref, "read tracked remote store ref");
  if (!remote.ok()) return remote.error();
  seen.local = std::move(local).value();
  seen.remote = std::move(remote).value();
  if (!seen.remote) {
    seen.relation = RemoteStoreRelation::NoRemoteTip;
  } else if (!seen.local || runtime::is_ancestor(repo, *seen.local, *seen.remote)) {
    seen.relation = seen.local == seen.remote ? RemoteStoreRelation::Equal : RemoteStoreRelation::Behind;
  } else if (runtime::is_ancestor(repo, *seen.remote, *seen.local)) {
    seen.relation = RemoteStoreRelation::Ahead;
  } else {
    seen.relation = RemoteStoreRelation::Diverged;
  }
  return seen;
}

base::Result<bool> working_tree_in_ref_ancestry(const fs::path& root, std::string_view tree) {
  auto out = run_direct(plain_git(root, {"log", "--format=%T", std::string(store_ref)}));
  if (!out.ok()) return base::reworded(out.error(), fmt::format("Failed to list store ref ancestry: {}", out.message()));
  if (!out->success()) return false;
  const auto lines = store_children::lines_of(out->out);
  return std::find(lines.begin(), lines.end(), tree) != lines.end();
}

bool workspace_store_present(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec) && model_paths::store_present(path)) return true;
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return false;
  const fs::path root = runtime::canonical_workspace_root(*found);
  return fs::is_directory(root, ec) && model_paths::store_present(root);
}

}  // namespace olvet::model::git_remote::store_drift
