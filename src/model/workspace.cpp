/*
 * Loads a project's store into memory as a Workspace, changes it there and saves the difference. A
 * load finds the store root, reads the records and keeps a copy as the baseline; save_impl hands
 * baseline and current lists to the store, then makes the current lists the new baseline and
 * queues the embedding work. A workspace may hold only some issues: its index then answers for the
 * others, and methods must consult both. Workspaces loaded in brief or only to be read refuse to
 * save. New ids also draw on counters that the whole process shares.
 */
#include "src/model/workspace.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "base/src/quoted.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/poison_lock.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_time.hpp"
#include "src/model/current_person.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace/store_adoption.hpp"
#include "src/model/workspace/workspace_persistence.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"
#include "src/model/store_owner_embed.hpp"

namespace olvet::model::workspace {

namespace fs = std::filesystem;
namespace container = project_store::container;
namespace runtime = git_remote::runtime;
using workspace_store::WorkspaceData;

namespace {

// Compares spelling only, without touching the disk: "/a/x/../b" matches "/a/b", but a link to the
// same folder does not.
bool same_components(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// A file that is absent or cannot be read counts as not containing the text, so callers need no
// check of their own.
bool file_contains(const fs::path& path, std::string_view needle) {
  auto text = base::atomic_file::read_regular_file(path);
  return text.ok() && text->find(needle) != std::string::npos;
}

bool mentions_olvet(const fs::path& path) { return file_contains(path, "olvet") || file_contains(path, "Olvet"); }

// A folder name is outside input: one holding a quote, `$`, a backquote or a backslash
// would change a double-quoted shell command, so such a path is single-quoted.
std::string shell_quoted(const fs::path& path) {
  const std::string text = path.string();
  if (text.find_first_of("\"$`\\") == std::string::npos) return fmt::format("\"{}\"", text);
  return base::quoted::shell_single_quoted(text);
}

// Per (store root, category) the lowest number this process may still hand out.
struct SessionIdCounters {
  base::poison_lock::Mutex mutex;
  std::map<std::pair<std::string, std::string>, std::uint32_t> next;
};

SessionIdCounters& session_id_counters() {
  static auto* counters = new SessionIdCounters();  // lives until the process ends
  return *counters;
}

// The highest number seen so far in `category`, with one more id.
void take_number(std::uint32_t& highest, std::string_view id, std::string_view category) {
  const auto parsed = model_ids::parse_categorical_issue_id(id);
  if (parsed && parsed->first == category) highest = std::max(highest, parsed->second);
}

// Gaps are not filled: DEC-01 and DEC-07 give 8. With no id of the category the highest stays 0
// and the first number is 1.
template <class Ids>
std::uint32_t next_by_highest_number(const Ids& ids, std::string_view category) {
  std::uint32_t highest = 0;
  for (const auto& id : ids) take_number(highest, id, category);
  return highest + 1;
}

// Reserves a number for (root, category) above both the highest stored one and every one
// handed out before; nothing when the counters are poisoned.
std::optional<std::uint32_t> reserve_number(const fs::path& root, const std::string& category, std::uint32_t floor) {
  auto& counters = session_id_counters();
  base::poison_lock::Guard guard(counters.mutex);
  if (guard.poisoned()) return std::nullopt;
  // A new pair starts at 0, so the floor wins the first time. With a floor of 8 the first call
  // gives 8 and stores 9; a second call before anything is saved still comes with floor 8 but gets
  // 9.
  auto& next = counters.next[{root.string(), category}];
  const std::uint32_t chosen = std::max(floor, next);
  next = chosen + 1;
  return chosen;
}

// Pads to two digits but does not cut longer numbers: 7 gives "DEC-07" and 123 gives "DEC-123".
std::string format_id(std::string_view category, std::uint32_t number) { return fmt::format("{}-{:02}", category, number); }

// An unreadable store.meta that the store ref holds intact: the load error says how to
// get it back, since a missing one is checked out again by the next command.
base::Error with_store_meta_remedy(const fs::path& store_root, base::Error error) {
  std::error_code ec;
  const fs::path meta = (fs::absolute(store_root, ec) / ".olvet" / "store.meta").lexically_normal();
  // The message is the only sign of which file failed, so the error is returned unchanged unless
  // it names this exact path, built absolute and normalised for the comparison.
  if (ec || error.message.find(meta.string()) == std::string::npos) return error;
  auto repo = runtime::find_repo_root(store_root);
  // The remedy is offered just when the store root is the repository's canonical root. A store
  // elsewhere, or a failure to compare the two, leaves the error as it came.
  if (!repo.ok() || !fs::equivalent(runtime::canonical_workspace_root(*repo), store_root, ec) || ec) return error;
  auto blob = git_remote::store::blob_at(store_root, git_remote::store::store_ref, ".olvet/store.meta");
  // Without a copy in the ref, advice to remove the file would lose the last one, so the plain
  // error stands.
  if (!blob.ok() || !blob->has_value()) return error;
  return base::error(fmt::format("{}; {} holds an intact copy: remove {} and the next olvet command checks it out "
                                 "again",
                                 error.message, git_remote::store::store_ref, shell_quoted(meta)));
}

}  // namespace

// Chooses among three texts: origin has no store either, the repository is set up for Olvet but
// has no store, or neither is known. The first is tested before the rest because its advice warns
// against `olvet init`, which the other two recommend.
std::string missing_store_guidance(const fs::path& store_root, bool origin_has_none) {
  const std::string first = fmt::format("No canonical store found at {}.", (store_root / ".olvet").string());
  if (origin_has_none) {
    // A project whose origin lost its store: a second one started here would split it.
    return fmt::format(
        "{} Origin has no store ref (refs/olvet/store) either. If this project already has a store, the clone that "
        "holds it publishes it again with its next change (or `olvet doctor --fix` there), and this clone takes it "
        "with its next command; `olvet init` here would start a second, separate store, so run it only for a "
        "project that never had one.",
        first);
  }
  const std::string plain = fmt::format("{} Initialize with `olvet init` and input issues through the CLI.", first);
  const auto repo = base::repo_paths::find_git_root(store_root);
  if (!repo) return plain;
  // Takes two signs together: the quoted name in .mcp.json and a mention in one of the agent
  // files. One alone gives the plain guidance.
  const bool configured = file_contains(*repo / ".mcp.json", "\"olvet\"") &&
                          (mentions_olvet(*repo / "AGENTS.md") || mentions_olvet(*repo / "CLAUDE.md"));
  if (!configured) return plain;
  // The command has to create the store at the path named in the message: at the repository's own
  // root a bare init is enough, elsewhere the folder is made first and passed by --path.
  const std::string command =
      same_components(store_root, *repo)
          ? std::string("olvet init")
          : fmt::format("mkdir -p {} && olvet init --path {}", shell_quoted(store_root), shell_quoted(store_root));
  return fmt::format(
      "{} This repository is already Olvet-configured but its store is not initialized. Expected store path: {}. Run "
      "`{}`.",
      first, (store_root / ".olvet").string(), command);
}

// A store in the folder itself wins over the one at the repository's canonical root. When neither
// exists the folder comes back unchanged, so a result does not prove that there is a store;
// callers check store_exists again.
fs::path Workspace::resolved_store_root(const fs::path& dir) {
  if (container::store_exists(dir)) return dir;
  auto repo = runtime::find_repo_root(dir);
  if (!repo.ok()) return dir;
  const fs::path canonical = runtime::canonical_workspace_root(*repo);
  if (!same_components(canonical, dir) && container::store_exists(canonical)) return canonical;
  return dir;
}

// Copies the lists as they are now, for use as the next baseline. Quarantined records are not
// among them; save_impl passes those on separately when the workspace is a partial one.
WorkspaceData Workspace::data() const {
  return WorkspaceData{issues, decisions, milestones, version_config, version_history, epics, roadmap, people, {}};
}

namespace {

// The lists of `data` in a workspace of `root`; with a copy of them as its baseline when
// it may be saved.
Workspace workspace_of(fs::path root, WorkspaceData data, bool saved_later) {
  Workspace w;
  w.root = std::move(root);
  // Taken out before the baseline is copied, so that the unreadable records are held by the
  // workspace and not a second time by its baseline.
  w.quarantined = std::move(data.quarantined);
  if (saved_later) {
    // The copy must come before the moves below: they empty `data`, and a baseline of empty lists
    // would make a later save take each loaded record for a new one.
    w.baseline = data;
  } else {
    w.read_only = true;
  }
  w.issues = std::move(data.issues);
  w.decisions = std::move(data.decisions);
  w.milestones = std::move(data.milestones);
  w.version_config = std::move(data.version_config);
  w.version_history = std::move(data.version_history);
  w.epics = std::move(data.epics);
  w.roadmap = std::move(data.roadmap);
  w.people = std::move(data.people);
  return w;
}

}  // namespace

Workspace Workspace::from_data(fs::path root, WorkspaceData data) {
  return workspace_of(std::move(root), std::move(data), true);
}

base::Result<fs::path> Workspace::synced_store_root(const fs::path& dir) {
  // The command or tool call that runs this load took the step already.
  if (const base::Status* taken = store_adoption::adopted_here(dir)) {
    // A step that was already tried and failed is reported again as it ended, not repeated for
    // this load.
    if (!taken->ok()) return taken->error();
  } else if (auto adopted = store_adoption::adopt(dir); !adopted.ok()) {
    return adopted.error();
  }
  // Resolved only after the adoption step, since that step may have put a store where there was
  // none.
  const fs::path store_root = resolved_store_root(dir);
  if (!container::store_exists(store_root)) {
    // The check-out above asked origin: in a repository with commits and an origin it
    // fails unless origin answered, so nothing found means origin has no store either.
    const auto repo = runtime::find_repo_root(dir);
    // Origin can be said to have no store only when there is a repository, a remote to ask and at
    // least one commit. Short of that the general guidance is given.
    const bool origin_has_none = repo.ok() && git_remote::claims_worktree::has_coordination_remote(*repo) &&
                                 runtime::head_sha(*repo).has_value();
    return base::error(missing_store_guidance(store_root, origin_has_none));
  }
  return store_root;
}

// For a root that is already settled: takes no adoption step and does not look for a store
// elsewhere. The result has a baseline and may be saved.
base::Result<Workspace> Workspace::load_synced(const fs::path& store_root) {
  auto data = workspace_store::load_from_store(store_root);
  if (!data.ok()) return with_store_meta_remedy(store_root, data.error());
  return from_data(store_root, std::move(*data));
}

base::Result<Workspace> Workspace::load(const fs::path& dir) {
  auto store_root = synced_store_root(dir);
  if (!store_root.ok()) return store_root.error();
  return load_synced(*store_root);
}

base::Result<Workspace> Workspace::load_with_recorded_timestamps(const fs::path& dir) {
  return with_recorded_timestamps(dir, load(dir));
}

// Takes the same steps as a load for changing, but builds the workspace without a baseline. That
// spares a second copy of all the records, and in return save_impl refuses the result.
base::Result<Workspace> Workspace::load_to_read(const fs::path& dir) {
  auto store_root = synced_store_root(dir);
  if (!store_root.ok()) return store_root.error();
  auto data = workspace_store::load_from_store(*store_root);
  if (!data.ok()) return with_store_meta_remedy(*store_root, data.error());
  return with_recorded_timestamps(dir, workspace_of(*store_root, std::move(*data), false));
}

// Fills the times after the baseline was copied, so in a workspace that can be saved the filled
// issues differ from it and the next save picks them up. A failed load and one without issues pass
// through untouched.
base::Result<Workspace> Workspace::with_recorded_timestamps(const fs::path& dir,
                                                                        base::Result<Workspace> loaded) {
  if (!loaded.ok() || loaded->issues.empty()) return loaded;
  // A store with unreadable records refuses every write; the read still answers, naming
  // them, and the stamps are recorded by the first write after the repair.
  if (!loaded->quarantined.empty()) return loaded;
  // In memory only: a read never changes a record file; the next save of a change
  // writes what was filled along with it.
  (void)dir;
  // Read once, so that the issues filled by this load share one time and do not differ by how long
  // the loop took.
  const std::string now = model_time::current_recorded_at();
  for (auto& issue : loaded->issues) model_time::sync_issue_timestamps(issue, now);
  return loaded;
}

base::Result<Workspace> Workspace::load_issues(opened_store::OpenedStore& store, const std::vector<std::string>& ids) {
  auto index = store.issue_index();
  // Without an index the whole store is loaded and `index` stays unset, which the other methods
  // take to mean that `issues` is complete.
  if (!index) return with_recorded_timestamps(store.root, load_synced(store.root));
  // The asked issues, and those whose times a whole load would fill: the next save
  // writes them as a whole load's does.
  std::vector<std::string> present;
  std::vector<std::string> wanted = ids;
  for (std::string& id : index->unstamped()) wanted.push_back(std::move(id));
  for (const std::string& id : wanted) {
    // Ids the index does not know are dropped without an error, and repeats are kept once: asking
    // for A-01, A-01 and Z-99 where only A-01 exists loads A-01.
    if (index->contains(id) && std::find(present.begin(), present.end(), id) == present.end()) present.push_back(id);
  }
  auto data = workspace_store::load_some_from_store(store.root, store.store_dir, present);
  if (!data.ok()) return with_store_meta_remedy(store.root, data.error());
  // The partial read meets only the records it was asked for, so the unreadable ones known to the
  // index are added; otherwise the store would look sound from here.
  data->quarantined.insert(data->quarantined.begin(), index->unreadable.begin(), index->unreadable.end());
  Workspace ws = from_data(store.root, std::move(*data));
  // From here on the workspace counts as partial: lookups fall back to the index for issues not in
  // the list, and save_impl passes it to the store.
  ws.index = std::move(index);
  // Leaves the times unfilled when a record is unreadable, as with_recorded_timestamps does for a
  // whole load.
  if (!ws.quarantined.empty()) return ws;
  // In memory only, as a whole load fills them.
  const std::string now = model_time::current_recorded_at();
  for (auto& issue : ws.issues) model_time::sync_issue_timestamps(issue, now);
  return ws;
}

namespace {

// The workspace of these issue records in brief (in project order) and every other record
// whole, as a read of them all shows them.
base::Result<Workspace> briefs_workspace(opened_store::OpenedStore& store,
                                         std::shared_ptr<const project_store::store_index::IssueIndex> index,
                                         std::vector<project_store::issue_types::IssueRecord> records,
                                         const project_store::types::ProjectStore* meta = nullptr) {
  // Asks for no issue by id, so the issues come from the index records below while the other lists
  // are read in the usual way.
  auto data = workspace_store::load_some_from_store(store.root, store.store_dir, {}, meta);
  if (!data.ok()) return with_store_meta_remedy(store.root, data.error());
  data->quarantined.insert(data->quarantined.begin(), index->unreadable.begin(), index->unreadable.end());
  const std::string now = model_time::current_recorded_at();
  data->issues.reserve(data->issues.size() + records.size());
  for (auto& record : records) {
    data->issues.push_back(workspace_store::issue_mapping::issue_record_to_model(std::move(record), {}));
    // As a whole load shows it, in memory only.
    (void)model_time::sync_issue_timestamps(data->issues.back(), now);
  }
  // Never saved, so without the save baseline a copy of every issue would be.
  Workspace ws = workspace_of(store.root, std::move(*data), false);
  ws.index = std::move(index);
  // Makes save_impl refuse this workspace and lets load_whole_issue replace a brief with the full
  // issue.
  ws.briefs = true;
  return ws;
}

}  // namespace

base::Result<Workspace> Workspace::load_briefs(opened_store::OpenedStore& store,
                                               const project_store::types::ProjectStore* meta) {
  auto index = store.issue_index();
  if (!index) return with_recorded_timestamps(store.root, load_synced(store.root));
  // Fetched in a statement of its own because the next one moves `index` away; within a single
  // call the order of the two would not be fixed.
  auto records = index->all();
  return briefs_workspace(store, std::move(index), std::move(records), meta);
}

// The callback picks ids from the index; none at all, as opposed to an empty list, means that it
// cannot choose, and then all briefs are loaded. Ids it names that the index lacks are left out of
// the result.
base::Result<Workspace> Workspace::load_briefs_of(
    opened_store::OpenedStore& store,
    const std::function<std::optional<std::vector<std::string>>(const project_store::store_index::IssueIndex&)>&
        choose) {
  auto index = store.issue_index();
  // A misfiled record is found by its id only through a whole read.
  if (!index || index->misfiled) return load_briefs(store);
  auto chosen = choose(*index);
  if (!chosen) return load_briefs(store);
  // Issues without times are added even if they were not chosen, so the result can hold more than
  // was asked for.
  for (std::string& id : index->unstamped()) chosen->push_back(std::move(id));
  std::sort(chosen->begin(), chosen->end());
  // unique removes only neighbours that are equal, hence the sort before it. An issue that was
  // both chosen and without times would otherwise appear twice.
  chosen->erase(std::unique(chosen->begin(), chosen->end()), chosen->end());
  // The file name is kept beside each record because its order can differ from that of the ids:
  // A-1 sorts before A-1-2, but "A-1-2.rec" before "A-1.rec", as a hyphen is less than a dot. This
  // supposes that safe_filename leaves such ids as they are.
  std::vector<std::pair<std::string, project_store::issue_types::IssueRecord>> found;
  found.reserve(chosen->size());
  for (const std::string& id : *chosen) {
    if (auto record = index->find(id)) found.emplace_back(project_store::shard::safe_filename(id) + ".rec", std::move(*record));
  }
  // Project order is the record files' name order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<project_store::issue_types::IssueRecord> records;
  records.reserve(found.size());
  for (auto& [name, record] : found) records.push_back(std::move(record));
  return briefs_workspace(store, std::move(index), std::move(records));
}

// Replaces the brief of one issue by its full record, in place, so the list keeps its order. Does
// nothing in a workspace whose issues are already whole.
base::Status Workspace::load_whole_issue(std::string_view id) {
  if (!briefs) return base::ok();
  std::vector<project_store::types::QuarantinedRecord> unreadable;
  auto whole = workspace_store::issues_from_store(container::store_dir_for(root), {std::string(id)}, unreadable);
  if (!whole.ok()) return whole.error();
  // Nothing found is not an error: the brief stays in the list and the caller still gets ok.
  if (whole->empty()) return base::ok();
  (void)model_time::sync_issue_timestamps(whole->front(), model_time::current_recorded_at());
  for (auto& issue : issues) {
    if (issue.id == id) issue = whole->front();
  }
  return base::ok();
}

// Adds issues to a partial workspace so that they can be changed and saved like those of the first
// load. With no index the list is complete and there is nothing to add.
base::Status Workspace::load_more_issues(const std::vector<std::string>& ids) {
  if (!index) return base::ok();
  std::vector<std::string> wanted;
  for (const std::string& id : ids) {
    // The baseline is searched too: an issue that was loaded and then removed from the list is
    // still there, and reading it again would undo the removal.
    const bool loaded = std::any_of(issues.begin(), issues.end(), [&](const auto& i) { return i.id == id; }) ||
                        std::any_of(baseline.issues.begin(), baseline.issues.end(), [&](const auto& i) { return i.id == id; });
    if (!loaded && index->contains(id) && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) {
      wanted.push_back(id);
    }
  }
  if (wanted.empty()) return base::ok();
  std::vector<project_store::types::QuarantinedRecord> unreadable;
  auto more = workspace_store::issues_from_store(container::store_dir_for(root), wanted, unreadable);
  if (!more.ok()) return more.error();
  quarantined.insert(quarantined.end(), unreadable.begin(), unreadable.end());
  const std::string now = model_time::current_recorded_at();
  // Each issue goes into both lists. Missing from the baseline it would pass for a new one at the
  // next save; it enters there as stored, before its times are filled, so that the save sees the
  // difference.
  for (auto& issue : *more) {
    // As a whole load shows it: with the timestamps it fills, in memory only.
    baseline.issues.push_back(issue);
    (void)model_time::sync_issue_timestamps(issue, now);
    issues.push_back(std::move(issue));
  }
  return base::ok();
}

base::Status Workspace::load_active_issues() {
  if (!index) return base::ok();
  // Collected first and loaded afterwards, since load_more_issues appends to the list that
  // each_issue walks. The ids are copied because the callback gets only views.
  std::vector<std::string> active;
  each_issue([&](std::string_view id, model_types::Status status, std::string_view) {
    if (status == model_types::Status::Active) active.emplace_back(id);
  });
  return load_more_issues(active);
}

bool Workspace::holds_issue(std::string_view id) const { return issue_status(id).has_value(); }

// Looks in three places, in this order: the list, so that unsaved changes count; the baseline,
// where a hit means removed since loading; and the index, for issues never loaded. Asking the
// index earlier would bring a removed issue back to life.
std::optional<model_types::Status> Workspace::issue_status(std::string_view id) const {
  for (const auto& issue : issues) {
    if (issue.id == id) return issue.status;
  }
  if (!index) return std::nullopt;
  // Loaded and since removed from the list: gone.
  for (const auto& issue : baseline.issues) {
    if (issue.id == id) return std::nullopt;
  }
  const auto found = index->find(id);
  if (!found) return std::nullopt;
  return workspace_store::issue_mapping::issue_status_to_model(found->status);
}

// Follows the same order as issue_status. An issue in the list comes back as it is held there; one
// known only to the index comes back in brief, without the times a load would fill in.
std::optional<model_types::Issue> Workspace::issue_brief(std::string_view id) const {
  for (const auto& issue : issues) {
    if (issue.id == id) return issue;
  }
  if (!index) return std::nullopt;
  for (const auto& issue : baseline.issues) {
    if (issue.id == id) return std::nullopt;
  }
  auto found = index->find(id);
  if (!found) return std::nullopt;
  return workspace_store::issue_mapping::issue_record_to_model(std::move(*found), {});
}

// Visits issues known only to the index first and the loaded ones after them, so the order is not
// project order. With A-01 to A-03 in the index, A-02 loaded and A-03 loaded but since removed, it
// visits A-01 and then A-02.
void Workspace::each_issue(
    const std::function<void(std::string_view id, model_types::Status status, std::string_view title)>& visit) const {
  if (!index) {
    for (const auto& issue : issues) visit(issue.id, issue.status, issue.title);
    return;
  }
  // Holds views into the ids of both lists, so the callback must not add, remove or rename issues
  // while the walk goes on.
  std::unordered_set<std::string_view> loaded;
  // Ids from the baseline are included so that an issue removed from the list is not visited by
  // way of the index.
  for (const auto& issue : baseline.issues) loaded.insert(issue.id);
  for (const auto& issue : issues) loaded.insert(issue.id);
  index->each([&](std::string_view id, project_store::issue_types::IssueStatus status, std::string_view title) {
    if (!loaded.contains(id)) visit(id, workspace_store::issue_mapping::issue_status_to_model(status), title);
  });
  for (const auto& issue : issues) visit(issue.id, issue.status, issue.title);
}

// Reads from the folder exactly as given: it neither takes the adoption step nor turns to the
// repository's canonical root.
base::Result<Workspace> Workspace::load_meta(const fs::path& dir) {
  auto meta = container::load_meta(dir);
  if (!meta.ok()) return meta.error();
  return from_data(dir, workspace_store::workspace_data_from_store(*meta));
}

// Takes no adoption step, so it shows the store as it lies on disk. A single unreadable record
// stops it, and the error lists the paths of them all.
base::Result<Snapshot> Workspace::load_read_only_snapshot(const fs::path& dir) {
  const fs::path store_root = resolved_store_root(dir);
  if (!container::store_exists(store_root)) return base::error(missing_store_guidance(store_root));
  auto snapshot = workspace_store::load_snapshot_from_store(store_root);
  if (!snapshot.ok()) return snapshot.error();
  const auto& quarantined = snapshot->store.quarantined_records;
  if (!quarantined.empty()) {
    std::vector<std::string> paths;
    for (const auto& record : quarantined) paths.push_back(record.path);
    return base::error(fmt::format(
        "Export stopped because {} project record(s) could not be read: {}. Repair the store before exporting so no "
        "data is silently omitted.",
        quarantined.size(), fmt::join(paths, ", ")));
  }
  return Snapshot{from_data(store_root, std::move(snapshot->data)), std::move(snapshot->store)};
}

// Counts loaded and indexed issues alike, so a partial workspace does not reuse the number of an
// issue it has not loaded. The number is used up even if the issue is never saved. With BUG-07 as
// the highest the first call gives BUG-08 and the next BUG-09.
base::Result<std::string> Workspace::allocate_issue_id(std::string_view category) const {
  const std::string normalized = model_ids::normalize_issue_category(category);
  // Each id looked at as the walk gives it, none copied.
  std::uint32_t highest = 0;
  each_issue([&](std::string_view id, model_types::Status, std::string_view) { take_number(highest, id, normalized); });
  const auto number = reserve_number(root, normalized, highest + 1);
  if (!number) return base::error("Failed to lock session ID counters");
  return format_id(normalized, *number);
}

std::string Workspace::allocate_decision_id() const {
  std::vector<std::string_view> ids;
  for (const auto& decision : decisions) ids.push_back(decision.id);
  const std::uint32_t floor = next_by_highest_number(ids, "DEC");
  // Has no way to return an error, so when the counters are poisoned it falls back to the number
  // after the highest decision in the list.
  return format_id("DEC", reserve_number(root, "DEC", floor).value_or(floor));
}

std::string Workspace::allocate_milestone_id() const {
  std::vector<std::string_view> ids;
  for (const auto& milestone : milestones) ids.push_back(milestone.milestone_id);
  const std::uint32_t floor = next_by_highest_number(ids, "MS");
  return format_id("MS", reserve_number(root, "MS", floor).value_or(floor));
}

// Finds only issues in the list; in a partial workspace the issue must be loaded first. Saving
// writes the other pending changes too. If the save fails the issue is already out of the list,
// but the baseline still has it, so a later save tries the removal again.
base::Result<model_types::Issue> Workspace::delete_issue(std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const auto& issue) { return issue.id == id; });
  if (found == issues.end()) return base::error(fmt::format("Issue {} not found", id));
  model_types::Issue removed = std::move(*found);
  issues.erase(found);
  if (auto saved = save(); !saved.ok()) return saved.error();
  return removed;
}

// Works like delete_issue, including the save of whatever else was changed.
base::Result<model_types::Decision> Workspace::delete_decision(std::string_view id) {
  const auto found =
      std::find_if(decisions.begin(), decisions.end(), [&](const auto& decision) { return decision.id == id; });
  if (found == decisions.end()) return base::error(fmt::format("Decision {} not found", id));
  model_types::Decision removed = std::move(*found);
  decisions.erase(found);
  if (auto saved = save(); !saved.ok()) return saved.error();
  return removed;
}

// Changes memory only; the caller has to save. The checks all come before the first change, so an
// error leaves people and issues as they were.
base::Result<PeopleMergeReport> Workspace::merge_people(std::string_view source_id, std::string_view survivor_id,
                                                        bool prefer_source) {
  namespace sp = service_people;
  // Only the two arguments are trimmed and put in lower case; "  USR-A " finds a person stored as
  // "usr-a", but a stored id with capitals is not matched.
  const std::string source = base::unicode::ascii_lower(base::unicode::trim(source_id));
  const std::string survivor = base::unicode::ascii_lower(base::unicode::trim(survivor_id));
  if (source.empty() || survivor.empty()) return base::error("Person merge requires non-empty source and survivor ids");
  if (source == survivor) return base::error("Person merge source and survivor must be different");
  auto find = [&](const std::string& id) {
    return std::find_if(people.begin(), people.end(), [&](const auto& p) { return p.user_id == id; });
  };
  const auto from = find(source);
  if (from == people.end()) return base::error(fmt::format("Person '{}' not found", source));
  const auto into = find(survivor);
  if (into == people.end()) return base::error(fmt::format("Person '{}' not found", survivor));

  PeopleMergeReport report;
  // Built apart from both records, since each field is chosen from the two old values and
  // conflicts are noted on the way. The survivor keeps its id whichever side is preferred.
  model_types::Person merged;
  merged.user_id = into->user_id;
  merged.name = sp::merge_required_profile_field("name", from->name, into->name, prefer_source, report.conflicts);
  merged.avatar =
      sp::merge_optional_profile_field("avatar", from->avatar, into->avatar, prefer_source, report.conflicts);
  merged.title =
      sp::merge_optional_profile_field("title", from->title, into->title, prefer_source, report.conflicts);
  merged.bio = sp::merge_optional_profile_field("bio", from->bio, into->bio, prefer_source, report.conflicts);
  *into = std::move(merged);
  // Has to follow the assignment to `*into`: erasing from the vector invalidates `from` and
  // `into`.
  std::erase_if(people, [&](const auto& p) { return p.user_id == source; });

  // Reaches only the issues in the list, so references in issues that were not loaded stay as they
  // are. An issue that the source both owns and completed adds to both counts.
  for (auto& issue : issues) {
    if (issue.owner_id == source) {
      issue.owner_id = survivor;
      ++report.owner_refs;
    }
    if (issue.completed_by == source) {
      issue.completed_by = survivor;
      ++report.completed_by_refs;
    }
  }
  // Only reports that the current person was the one merged away; the setting itself is not
  // changed here.
  report.current_person_was_source = current_person::load_current_person(root) == source;
  std::sort(report.conflicts.begin(), report.conflicts.end());
  return report;
}

std::map<std::string, std::vector<std::string>> Workspace::file_heatmap() const {
  std::map<std::string, std::vector<std::string>> map;
  for (const auto& issue : issues) {
    // An issue that names a file twice is listed twice under it; files come out in ascending order
    // because the map is sorted.
    for (const auto& file : issue.files) map[file].push_back(issue.id);
  }
  return map;
}

std::vector<std::pair<std::string, std::string>> Workspace::rendered_markdown_projections() const {
  const std::optional<std::string> header{std::string(kGeneratedExportHeader)};
  const auto groups = workspace_persistence::group_issues_by_file(issues);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& file : workspace_persistence::planned_issue_files(groups)) {
    const auto group = groups.find(file);
    // A planned file may have no issues and is still rendered, from this empty list. As both sides
    // of the choice are then named objects of the same const type, the group is passed on without
    // a copy.
    static const std::vector<model_types::Issue> kNone;
    out.emplace_back(file, workspace_persistence::render_issue_file(file, group == groups.end() ? kNone : group->second,
                                                                    header));
  }
  return out;
}

base::Status Workspace::save() { return save_impl(nullptr, std::nullopt); }

base::Status Workspace::save_with_plans(const plan::AllPlans& plans) { return save_impl(&plans, std::nullopt); }

base::Status Workspace::save_after_store_push(const plan::AllPlans* plans,
                                              const std::optional<std::string>& origin_store_tip) {
  return save_impl(plans, origin_store_tip);
}

base::Status Workspace::save_impl(const plan::AllPlans* plans, const std::optional<std::string>& origin_store_tip) {
  // Saved, issues held in brief would lose their texts.
  if (briefs) return base::error("a workspace of issues in brief is read only; load the issues whole to change them");
  if (read_only) return base::error("a workspace loaded to be read is never saved; load it with `load` to change it");
  if (!container::store_exists(root)) {
    return base::error(fmt::format("No canonical store found at {}. Initialize with `olvet init` before saving issues.",
                                   (root / ".olvet").string()));
  }
  // One copy serves twice: it is what gets written, and after a successful save it becomes the
  // baseline, so the two cannot drift apart.
  WorkspaceData next_base = data();
  workspace_store::Part part;
  if (index) {
    // Tells the store that this workspace holds only part of the issues. The pointers are borrowed
    // from this object and are needed no longer than the call below.
    part.index = index.get();
    part.unreadable = &quarantined;
  }
  auto saved =
      workspace_store::save_to_store_with_optional_plans(root, baseline, next_base, plans, origin_store_tip, part);
  // Returns before the baseline moves on, so a repeated save compares with the same old state and
  // finds the same changes again.
  if (!saved.ok()) return saved;
  // Must be worked out before the next line replaces the baseline; afterwards there would be no
  // old state to compare with. The tasks are queued last, so a failed save queues none.
  EmbedDelta delta = issue_embed_delta(baseline.issues, next_base.issues);
  baseline = std::move(next_base);
  enqueue_embed_delta(root, std::move(delta));
  return base::ok();
}

// Compares by id, not by position, so a new order alone is no change. With A and B before, and an
// edited A and a new C after, `changed` holds A and C and `removed` holds B.
EmbedDelta issue_embed_delta(const std::vector<model_types::Issue>& before,
                             const std::vector<model_types::Issue>& after) {
  std::unordered_map<std::string_view, const model_types::Issue*> index;
  index.reserve(before.size());
  // If an id occurs twice in the old list the later issue is the one compared with.
  for (const auto& issue : before) index.insert_or_assign(issue.id, &issue);
  EmbedDelta delta;
  std::unordered_set<std::string_view> after_ids;
  after_ids.reserve(after.size());
  for (const auto& issue : after) {
    after_ids.insert(issue.id);
    const auto found = index.find(issue.id);
    // Compares whole issues, so a difference in any compared field, even a filled time, puts the
    // id among the changed.
    if (found == index.end() || !(*found->second == issue)) delta.changed.push_back(issue.id);
  }
  for (const auto& issue : before) {
    if (!after_ids.contains(issue.id)) delta.removed.push_back(issue.id);
  }
  return delta;
}

void enqueue_embed_delta(const fs::path& root, EmbedDelta delta) {
  // Leaves before an owner is started, so a save that touched no issue does not start one for
  // nothing.
  if (delta.changed.empty() && delta.removed.empty()) return;
  auto owner = store_owner::start(root);
  // Ends quietly because the save is already done: what is lost is an update of the embedding
  // cache, not project data.
  if (!owner.ok()) return;
  // Sent as two tasks. No id can be in both, since a changed issue is in the new list and a
  // removed one is not, so neither undoes the other.
  if (!delta.changed.empty()) {
    store_owner::send_embed_task(*owner, {store_owner::EmbedTask::Embed{std::move(delta.changed)}});
  }
  if (!delta.removed.empty()) {
    store_owner::send_embed_task(*owner, {store_owner::EmbedTask::Remove{std::move(delta.removed)}});
  }
}

}  // namespace olvet::model::workspace
