// The ownership-authority save of the store owner.
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/atomic_file.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/publish_state.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace/workspace_store.hpp"

namespace olvet::model::store_owner {

namespace fs = std::filesystem;
namespace runtime = git_remote::runtime;
namespace store = git_remote::store;
namespace store_sync = git_remote::store_sync;
using store_sync::RemoteStoreFetch;

namespace {

constexpr std::string_view kStoreRef = "refs/olvet/store";
constexpr std::string_view kUnavailable =
    "ownership authority is unavailable; configured remote must confirm the transition: {}";

struct Authority {
  fs::path root;
  std::string expected_tip;
};

// The bytes (or absence) of every file the record write may touch: store.meta and the
// record files of the records either side holds. Restoring puts back exactly the files
// whose bytes changed since, and removes those the write added.
struct FileSnapshot {
  std::map<fs::path, std::optional<std::string>> files;

  static FileSnapshot take(const fs::path& store_dir, const workspace::workspace_store::WorkspaceData& base,
                           const workspace::workspace_store::WorkspaceData& next) {
    namespace shard = project_store::shard;
    FileSnapshot snapshot;
    snapshot.add(store_dir / "store.meta");
    const auto add_kind = [&](shard::RecordKind kind, const auto& before, const auto& after, auto id_of) {
      for (const auto* list : {&before, &after}) {
        for (const auto& record : *list) snapshot.add(shard::record_path(store_dir, kind, id_of(record)));
      }
    };
    add_kind(shard::RecordKind::Issue, base.issues, next.issues, [](const auto& i) { return i.id; });
    add_kind(shard::RecordKind::Decision, base.decisions, next.decisions, [](const auto& d) { return d.id; });
    add_kind(shard::RecordKind::Milestone, base.milestones, next.milestones,
             [](const auto& m) { return m.milestone_id; });
    add_kind(shard::RecordKind::Epic, base.epics, next.epics, [](const auto& e) { return e.prefix; });
    add_kind(shard::RecordKind::Person, base.people, next.people, [](const auto& p) { return p.user_id; });
    return snapshot;
  }

  void add(const fs::path& path) {
    if (files.contains(path)) return;
    auto bytes = base::atomic_file::read_file(path);
    files[path] = bytes.ok() ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
  }

  // The files whose bytes differ in `after` (added, changed or removed), as paths inside a
  // store commit (".olvet/...").
  std::set<std::string> changed_in(const FileSnapshot& after, const fs::path& store_dir) const {
    std::set<std::string> paths;
    const auto note = [&](const fs::path& path) {
      paths.insert((fs::path(".olvet") / path.lexically_relative(store_dir)).generic_string());
    };
    for (const auto& [path, bytes] : files) {
      const auto found = after.files.find(path);
      if (found == after.files.end() ? bytes.has_value() : found->second != bytes) note(path);
    }
    for (const auto& [path, bytes] : after.files) {
      if (!files.contains(path) && bytes) note(path);
    }
    return paths;
  }

  // The same files as they are now.
  FileSnapshot again() const {
    FileSnapshot now;
    for (const auto& [path, _] : files) now.add(path);
    return now;
  }

  void restore() const {
    for (const auto& [path, bytes] : files) {
      auto now = base::atomic_file::read_file(path);
      const std::optional<std::string> current = now.ok() ? std::optional<std::string>(*now) : std::nullopt;
      if (current == bytes) continue;
      if (bytes) {
        (void)base::atomic_file::write_file_atomic(path, *bytes);
      } else {
        std::error_code remove_ec;
        fs::remove(path, remove_ec);  // a record the candidate added
      }
    }
  }
};

base::Result<std::optional<Authority>> establish_authority(const fs::path& save_root,
                                                           const std::optional<std::string>& origin_store_tip) {
  auto repo = runtime::find_repo_root(save_root);
  if (!repo.ok()) return std::optional<Authority>();
  const fs::path canonical = runtime::canonical_workspace_root(*repo);
  if (!git_remote::claims_worktree::has_coordination_remote(canonical)) return std::optional<Authority>();
  // A landing's atomic push just set origin's store to the local tip: no fetch is needed to
  // start from it while the local ref still holds it, and the publish below is confirmed as any other.
  if (origin_store_tip) {
    auto local = store::read_optional_rev(canonical, kStoreRef, "read store ref");
    if (local.ok() && *local == origin_store_tip) {
      auto reconciled = store_sync::reconcile_store_if_behind(canonical);
      if (!reconciled.ok()) return reconciled.error();
      return std::optional<Authority>(Authority{canonical, *origin_store_tip});
    }
  }
  auto synced = store_sync::sync_store_ref(canonical);
  if (!synced.ok()) return synced.error();
  using O = store::StoreSyncOutcome;
  const auto& outcome = synced->value;
  if (std::holds_alternative<O::NoRemote>(outcome)) {
    return base::error("configured ownership authority unexpectedly disappeared");
  }
  if (std::holds_alternative<O::Queued>(outcome)) {
    return base::error("ownership authority sync was queued instead of confirmed");
  }
  if (const auto* deferred = std::get_if<O::Deferred>(&outcome)) {
    return base::error(fmt::format(fmt::runtime(kUnavailable), deferred->message));
  }
  if (const auto* conflict = std::get_if<O::Conflict>(&outcome)) {
    return base::error(
        fmt::format("ownership authority has a same-record conflict; resolve it before changing ownership: {}",
                    fmt::join(conflict->paths, ", ")));
  }
  auto reconciled = store_sync::reconcile_store_if_behind(canonical);
  if (!reconciled.ok()) return reconciled.error();
  // The sync just fetched origin's tip and took it, or pushed onto it without force:
  // either way the local tip is origin's, and the publish below is the compare-and-set.
  auto local = store::read_optional_rev(canonical, kStoreRef, "read store ref");
  if (!local.ok()) return local.error();
  if (!*local) return base::error("configured ownership authority has no store ref");
  return std::optional<Authority>(Authority{canonical, **local});
}

std::string pending_ref_name() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  return fmt::format("refs/olvet/pending/ownership/{}-{}", static_cast<long>(::getpid()), nanos);
}

// Whether the refused candidate `n` holds more than the change being refused (`written`):
// local changes made before it that no other commit holds.
bool holds_more_than(const Authority& authority, const std::string& n, const std::set<std::string>& written) {
  auto changed = runtime::git_capture(authority.root,
                                      {"diff-tree", "-r", "--name-only", "--no-renames", authority.expected_tip, n});
  if (!changed.ok()) return true;
  std::string_view rest = *changed;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view path = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!path.empty() && !written.contains(std::string(path))) return true;
  }
  return false;
}

base::Status publish_and_confirm(const fs::path& save_root, const Authority& authority, std::string_view message,
                                 const FileSnapshot& before, const std::set<std::string>& written) {
  auto current = store::read_optional_rev(authority.root, kStoreRef, "read store ref");
  if (!current.ok()) return current.error();
  if (!*current || **current != authority.expected_tip) {
    return base::error(fmt::format("the ownership change was not published: the store moved from {} to {} while this "
                                   "command ran. Nothing was published; run the command again.",
                                   authority.expected_tip, *current ? **current : std::string("absent")));
  }
  auto committed = store::commit_store_mutation_inner_with_timeout(save_root, message, false, store::store_push_timeout());
  if (!committed.ok()) return committed.error();
  auto candidate = store::read_optional_rev(authority.root, kStoreRef, "read store ref");
  if (!candidate.ok()) return candidate.error();
  if (!*candidate) return base::error("ownership mutation produced no store commit");
  const std::string n = **candidate;
  if (n == authority.expected_tip) return base::error("ownership mutation produced no new authoritative store generation");

  const RemoteStoreFetch confirm = store_sync::fetch_remote_store_ref(authority.root.string());
  if (const auto* ok = std::get_if<RemoteStoreFetch::Fetched>(&confirm.value); ok && ok->tip == n) {
    publish_state::record_store_fetch(authority.root, n);
    return base::ok();
  }
  // The refused change is kept only when it carries other local work; the change itself is
  // refused whole and the caller says so.
  std::optional<std::string> pending;
  if (holds_more_than(authority, n, written)) {
    pending = pending_ref_name();
    if (auto kept = runtime::run_git(authority.root, {"update-ref", *pending, n}); !kept.ok()) return kept;
  }
  std::string reason;
  std::string restore_to = authority.expected_tip;
  if (const auto* ok = std::get_if<RemoteStoreFetch::Fetched>(&confirm.value)) {
    reason = "another writer won the expected-old store CAS";
    restore_to = ok->tip;
  } else if (std::holds_alternative<RemoteStoreFetch::RemoteMissing>(confirm.value)) {
    reason = "the configured authority returned no store ref during verification";
  } else {
    const std::string& why = std::holds_alternative<RemoteStoreFetch::TimedOut>(confirm.value)
                                 ? std::get<RemoteStoreFetch::TimedOut>(confirm.value).message
                                 : std::get<RemoteStoreFetch::Failed>(confirm.value).message;
    reason = fmt::format("the configured authority could not be verified: {}", why);
  }
  if (auto moved = runtime::update_store_ref(authority.root, restore_to, n); !moved.ok()) return moved;
  // Checking a tree out deletes no file: the candidate's files go back first. They are
  // the expected tip's files, so that tip, not the refused candidate the commit stamped,
  // becomes the base again and the winner's records replace them rather than stay as
  // local changes.
  before.restore();
  store::stamp_store_base(authority.root, authority.expected_tip);
  if (auto checked_out = git_remote::store_drift::materialize_store_from_ref(authority.root); !checked_out.ok()) {
    return checked_out;
  }
  if (!pending) {
    return base::error(base::ErrorKind::refused,
                       fmt::format("ownership CAS not confirmed: {}; nothing of this change was published", reason));
  }
  return base::error(
      base::ErrorKind::refused,
      fmt::format("ownership CAS not confirmed: {}; rejected candidate, which also holds earlier local changes, "
                  "preserved at {}",
                  reason, *pending));
}

}  // namespace

base::Status save_with_ownership_authority(const fs::path& root, const workspace::workspace_store::WorkspaceData& base,
                                           const workspace::workspace_store::WorkspaceData& next,
                                           const plan::AllPlans* plans, const std::vector<std::string>& ids,
                                           std::string_view commit_message,
                                           const std::optional<std::string>& origin_store_tip,
                                           const workspace::workspace_store::Part& part) {
  return mutate(root, [&]() -> base::Status {
    auto authority = establish_authority(root, origin_store_tip);
    if (!authority.ok()) return authority.error();
    const fs::path store_dir = runtime::canonical_workspace_root(root) / ".olvet";
    const FileSnapshot before = FileSnapshot::take(store_dir, base, next);
    auto written = workspace::workspace_store::save_prepared_workspace_data(root, base, next, plans, &ids, part);
    if (!written.ok()) {
      before.restore();
      return written;
    }
    if (!*authority) return base::ok();
    const auto written_paths = before.changed_in(before.again(), store_dir);
    auto published = publish_and_confirm(root, **authority, commit_message, before, written_paths);
    if (!published.ok()) {
      // A failure before the roll-back leaves no refused change in the working store.
      if (!published.failed_with(base::ErrorKind::refused)) before.restore();
    }
    return published;
  });
}

}  // namespace olvet::model::store_owner
