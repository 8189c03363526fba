/*
 * Turns two stores without common history into one commit that has both as parents. The join
 * fetches origin's tip, backs up both tips, renumbers local records whose file names collide,
 * commits the working store aside, and builds a merged store.meta and tree from the two commits.
 * Only then does it move the store ref, check the result out and push it. The order matters,
 * because each step works on what the one before it left behind. The first error ends the join,
 * and nothing here rolls back the steps already taken.
 */
#include "src/model/store_join.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::store_join {

namespace fs = std::filesystem;
namespace store = git_remote::store;
namespace runtime = git_remote::runtime;
namespace shard = project_store::shard;
using git_remote::store_children::run_direct;
using git_remote::store_children::text_of;

namespace {

constexpr std::string_view kMetaPath = ".olvet/store.meta";

// Blank lines are dropped and a last line without a newline still counts, so "a\n\nb" gives "a"
// and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (const std::string_view line = text.substr(0, end); !line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

base::Result<std::string> git_text(const fs::path& root, std::vector<std::string> args) {
  // Copied before args is moved into the command, since both error paths below need it. The
  // argument list must not be empty.
  const std::string what = args.front();
  auto out = run_direct(runtime::plain_git(root, std::move(args)));
  if (!out.ok()) return out.error();
  if (!out->success()) return base::error(fmt::format("git {} for the store join failed: {}", what, text_of(out->err)));
  return std::move(out->out);
}

// Reads the file out of the commit, not from disk, so edits in the working store play no part.
base::Result<shard::StoreMeta> meta_at(const fs::path& root, std::string_view commit) {
  auto bytes = git_text(root, {"cat-file", "blob", fmt::format("{}:{}", commit, kMetaPath)});
  if (!bytes.ok()) return bytes.error();
  return shard::decode_shard<shard::StoreMeta>(fs::path(kMetaPath), *bytes);
}

// The entries of `from` that `into` lacks, appended after its own, pointed at the joined
// project where they pointed at the other one.
void append_entries(std::vector<project_store::plan_types::PlanEntryStore>& into,
                    const std::vector<project_store::plan_types::PlanEntryStore>& from, const std::string& other_project,
                    const std::string& joined_project) {
  // Numbering continues after the highest order in use: entries at 0 and 4 make the first added
  // one 5, and an empty list starts at 0.
  std::uint32_t order = 0;
  for (const auto& entry : into) order = std::max(order, entry.sort_order + 1);
  for (auto entry : from) {
    // Rewritten before the duplicate test, so that the same issue listed by both projects compares
    // equal and is not added twice.
    if (entry.project_id == other_project) entry.project_id = joined_project;
    const bool held = std::any_of(into.begin(), into.end(), [&](const auto& e) {
      return e.issue_id == entry.issue_id && e.project_id == entry.project_id && e.project_key == entry.project_key;
    });
    // A skipped entry uses up no order number. Entries appended earlier in this loop are compared
    // too, so repeats within `from` are also dropped.
    if (held) continue;
    entry.sort_order = order++;
    into.push_back(std::move(entry));
  }
}

// The chosen side's store.meta with the other side's plans, labels and documents added.
shard::StoreMeta joined_meta(shard::StoreMeta chosen, const shard::StoreMeta& other) {
  // Both references point into the metas themselves, so the project ids must stay unchanged until
  // the last append_entries call.
  const std::string& joined_project = chosen.project.project_id;
  const std::string& other_project = other.project.project_id;
  append_entries(chosen.plan.entries, other.plan.entries, other_project, joined_project);
  for (const auto& plan : other.named_plans.plans) {
    // Plans are matched by name, not by id. A plan on both sides keeps the chosen side's id and
    // other fields and only gains entries.
    auto same = std::find_if(chosen.named_plans.plans.begin(), chosen.named_plans.plans.end(),
                             [&](const auto& p) { return p.name == plan.name; });
    if (same != chosen.named_plans.plans.end()) {
      append_entries(same->entries, plan.entries, other_project, joined_project);
      continue;
    }
    auto added = plan;
    // Emptied and refilled through append_entries, so that the copied entries get the joined
    // project id and fresh order numbers from 0.
    added.entries.clear();
    append_entries(added.entries, plan.entries, other_project, joined_project);
    const bool id_taken = std::any_of(chosen.named_plans.plans.begin(), chosen.named_plans.plans.end(),
                                      [&](const auto& p) { return p.plan_id == added.plan_id; });
    // Here a plan of another name already holds the id, so "p1" is added as "p1-joined" and the
    // two stay apart.
    if (id_taken) added.plan_id += "-joined";
    chosen.named_plans.plans.push_back(std::move(added));
  }
  // Labels are matched by key, and on a clash the chosen side's label stays as it is. Documents
  // below follow the same rule with their ids.
  for (const auto& label : other.labels.entries) {
    const bool held = std::any_of(chosen.labels.entries.begin(), chosen.labels.entries.end(),
                                  [&](const auto& l) { return l.key == label.key; });
    if (!held) chosen.labels.entries.push_back(label);
  }
  for (const auto& document : other.documents.entries) {
    const bool held = std::any_of(chosen.documents.entries.begin(), chosen.documents.entries.end(),
                                  [&](const auto& d) { return d.document_id == document.document_id; });
    if (!held) chosen.documents.entries.push_back(document);
  }
  // The joined generation lies above both sides: 7 and 12 give 13.
  const std::uint64_t top = std::max(chosen.metadata.generation, other.metadata.generation);
  chosen.metadata.generation = top + 1;
  return chosen;
}

// The blob of the joined store.meta of the two commits, the side choosing whose settings win.
base::Result<std::string> joined_meta_blob(const fs::path& root, std::string_view mine, std::string_view theirs,
                                           store::StoreConflictSide side) {
  auto ours = meta_at(root, mine);
  if (!ours.ok()) return ours.error();
  auto remote = meta_at(root, theirs);
  if (!remote.ok()) return remote.error();
  bool take_theirs = side == store::StoreConflictSide::TakeRemote;
  if (side == store::StoreConflictSide::Newest) {
    // The comparison is strict, so with equal change times this clone's settings win.
    take_theirs = store::last_change_time(root, theirs, kMetaPath) > store::last_change_time(root, mine, kMetaPath);
  }
  // The first argument is taken by value, so both metas remain intact for the format comparison
  // that follows.
  shard::StoreMeta joined = take_theirs ? joined_meta(*remote, *ours) : joined_meta(*ours, *remote);
  // Encoded in the higher of the two wire formats, whichever side was chosen: 3 and 5 give 5.
  const std::uint32_t format = std::max(ours->schema.wire_format_version, remote->schema.wire_format_version);
  auto bytes = shard::encode_shard(fs::path(kMetaPath), joined, format);
  if (!bytes.ok()) return bytes.error();
  auto repo = git_remote::git_library::open_repository(root);
  if (!repo.ok()) return repo.error();
  // Stores the bytes as a git object without touching the working store's file. The returned hex
  // id is what the tree join takes in.
  auto blob = git_remote::git_library::write_blob(**repo, *bytes, "write joined store.meta");
  if (!blob.ok()) return blob.error();
  return blob->hex();
}

// The issue record files this clone's working store and origin's tip both hold.
// The record files of the kinds with handed-out ids that both stores hold under one name.
base::Result<std::vector<std::string>> shared_record_files(const fs::path& root, std::string_view remote) {
  std::vector<std::string> shared;
  // The trailing slash makes ls-tree list what is inside the folder instead of the folder's own
  // entry.
  for (const char* folder : {".olvet/records/issues/", ".olvet/records/decisions/", ".olvet/records/milestones/"}) {
    auto listed = git_text(root, {"ls-tree", "--name-only", std::string(remote), folder});
    if (!listed.ok()) return listed.error();
    for (const std::string& path : lines_of(*listed)) {
      std::error_code ec;
      // Asks the disk, not the local store commit, so a record not yet committed counts as well.
      // With the error code overload, a file this clone lacks gives false and does not throw.
      if (fs::is_regular_file(root / path, ec)) shared.push_back(path);
    }
  }
  return shared;
}

// Creates the commit object only and moves no ref. Parents A and B become "-p A -p B", in the
// order given.
base::Result<std::string> commit_tree(const fs::path& root, const std::string& tree,
                                      const std::vector<std::string>& parents, const std::string& message) {
  std::vector<std::string> args = {"commit-tree", tree};
  for (const auto& parent : parents) args.insert(args.end(), {"-p", parent});
  args.insert(args.end(), {"-m", message});
  auto made = run_direct(runtime::store_git(root, std::move(args)));
  if (!made.ok()) return base::reworded(made.error(), fmt::format("Failed to commit the joined store: {}", made.message()));
  if (!made->success()) return base::error(fmt::format("git commit-tree for the store join failed: {}", text_of(made->err)));
  return text_of(made->out);
}

}  // namespace

base::Result<bool> started_apart_from_origin(const fs::path& path) {
  auto found = runtime::find_repo_root(path);
  // Outside a repository there is nothing to compare, so this reads as "no" and not as an error.
  if (!found.ok()) return false;
  const fs::path root = runtime::canonical_workspace_root(*found);
  auto local = store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!local.ok()) return local.error();
  auto remote = store::read_optional_rev(root, store::remote_tracking_store_ref, "read tracked remote store ref");
  if (!remote.ok()) return remote.error();
  // Both tips must exist before they are dereferenced, and equal tips need no history walk.
  if (!*local || !*remote || **local == **remote) return false;
  auto shared = store::share_history(root, **local, **remote);
  if (!shared.ok()) return shared.error();
  return !*shared;
}

// An empty result means there was nothing to join: no repository, coordination remote, fetched tip
// or local store ref, or a history already shared. From the backups on, the outcome is either a
// full result or an error.
base::Result<std::optional<id_collisions::Resolved>> join_if_started_apart(const fs::path& path,
                                                                          store::StoreConflictSide side) {
  using Joined = std::optional<id_collisions::Resolved>;
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return Joined();
  const fs::path root = runtime::canonical_workspace_root(*found);
  if (!git_remote::claims_worktree::has_coordination_remote(root)) return Joined();
  const auto fetch = git_remote::store_sync::fetch_remote_store_ref(root);
  const auto* fetched = std::get_if<git_remote::store_sync::RemoteStoreFetch::Fetched>(&fetch.value);
  // Any fetch outcome other than Fetched ends here as "nothing to join", without an error.
  if (fetched == nullptr) return Joined();
  const std::string remote = fetched->tip;
  publish_state::record_store_fetch(root, remote);
  auto local_tip = store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!local_tip.ok()) return local_tip.error();
  if (!*local_tip) return Joined();
  const std::string local = **local_tip;
  auto shared = store::share_history(root, local, remote);
  if (!shared.ok()) return shared.error();
  if (*shared) return Joined();

  id_collisions::Resolved joined;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // Clamped at 0 because a clock set before 1970 gives a negative count, which would wrap to a
  // huge unsigned number. Both backups get the same value.
  const auto seconds = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count()));
  // Both backups must succeed before any local record is renumbered.
  for (const auto& [label, tip] : {std::pair<std::string_view, std::string_view>{"local", local}, {"remote", remote}}) {
    auto backup = store::backup_store_tip(root, label, tip, seconds);
    if (!backup.ok()) return backup.error();
    joined.report.backups.push_back(std::move(backup).value());
  }

  // Origin's ids stay; this clone's records under them move to the next free ones.
  auto colliding = shared_record_files(root, remote);
  if (!colliding.ok()) return colliding.error();
  auto renumbered = id_collisions::renumber_local_records(root, *colliding);
  if (!renumbered.ok()) return renumbered.error();
  joined.renumbered = std::move(*renumbered);

  // This clone's store as it now stands, then its join with origin's.
  auto mine = store::commit_working_store_aside(root, "chore(olvet): this clone's store before the join");
  if (!mine.ok()) return mine.error();
  auto meta = joined_meta_blob(root, *mine, remote, side);
  if (!meta.ok()) return meta.error();
  auto tree = store::join_started_apart_trees(root, *mine, remote, side, *meta);
  if (!tree.ok()) return tree.error();
  // With both tips as parents the two histories are connected, so a later call sees shared history
  // and returns early.
  auto commit = commit_tree(root, tree->tree, {*mine, remote},
                            fmt::format("chore(olvet): join stores started apart ({})", store::store_conflict_side_word(side)));
  if (!commit.ok()) return commit.error();
  // Reached only when the meta, tree and commit all exist, so an error while building them returns
  // before this ref update.
  if (auto moved = runtime::update_store_ref(root, *commit, local); !moved.ok()) return moved.error();
  // The working store is exactly the commit set aside: the join replaces it whole.
  store::stamp_store_base(root, *mine);
  project_store::store_changes::forget_changes(root / ".olvet", *mine);
  if (auto checked_out = git_remote::store_drift::materialize_store_from_ref(root); !checked_out.ok()) {
    return checked_out.error();
  }
  // The push comes last, so when it returns an error the join is already in place locally. A
  // repeated call then finds shared history and returns empty, leaving publication to the ordinary
  // sync.
  auto pushed = git_remote::store_sync::push_store_ref_with_timeout(root, store::store_push_timeout());
  if (!pushed.ok()) return pushed.error();
  joined.report.outcome = std::move(*pushed);
  joined.report.resolved = std::move(tree->resolved);
  return Joined(std::move(joined));
}

}  // namespace olvet::model::store_join
