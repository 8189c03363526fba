/*
 * Examines a project's `.olvet` store and its git refs, repairs what it can, and tells what origin
 * holds that this clone lacks. Diagnosis gathers findings into a report, from which health is
 * judged; healing takes that report but loads the store again before acting. The heal's order is
 * its protection: unreadable records are restored from the store ref's history first, emptied
 * files and stores started apart stop it early, and a snapshot and a publish come last. Git
 * questions go through small helpers that mostly answer a failed probe with an absent or empty
 * value.
 */
#include "src/model/doctor.hpp"

#include <charconv>
#include <chrono>
#include <ctime>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/gates.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/git_remote/untrack.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/publish_state.hpp"
#include "src/model/store_join.hpp"

namespace fs = std::filesystem;

namespace olvet::model::doctor {

namespace {

namespace runtime = git_remote::runtime;
namespace gs = git_remote::store;

constexpr std::string_view kRemote = "origin";
// How long the diagnosis waits for origin's answer about its store.
constexpr std::chrono::milliseconds kOriginLookLimit{3000};

// A probe that did not finish and one that git ended with an error look the same to callers: no
// output.
std::optional<std::string> probe_output(const fs::path& root, const std::vector<std::string>& args) {
  auto finished = runtime::bounded_probe(root, args);
  if (!finished || !finished->success()) return std::nullopt;
  return std::move(finished->out);
}

// Finds plan entries, in the backlog and the named plans, that point to an issue the store does
// not hold. The lookup set keeps views rather than copies, so the store and the list of unreadable
// ids must outlive the scan.
std::vector<DanglingRef> dangling_refs(const project_store::types::ProjectStore& store) {
  std::set<std::string_view> ids;
  for (const auto& record : store.issues.entries) ids.insert(record.issue_id);
  // An issue whose file is there but unreadable is quarantined, not missing.
  std::vector<std::string> unreadable;
  for (const auto& q : store.quarantined_records) {
    if (q.kind == "issues") unreadable.push_back(fs::path(q.path).stem().string());
  }
  // Inserted only once the list is complete: a growing vector moves its strings, which would leave
  // views to short ones pointing at freed memory.
  ids.insert(unreadable.begin(), unreadable.end());
  std::vector<DanglingRef> out;
  auto scan = [&](std::string_view plan, const std::vector<project_store::plan_types::PlanEntryStore>& entries) {
    for (const auto& entry : entries) {
      // Entries of other projects are passed over, because their issues are not in this store and
      // would look missing. The key "Local" counts as "local".
      if (base::unicode::ascii_iequals(entry.project_key, "local") && !ids.contains(entry.issue_id)) {
        out.push_back({std::string(plan), entry.issue_id});
      }
    }
  };
  scan("Backlog", store.plan.entries);
  for (const auto& plan : store.named_plans.plans) scan(plan.name, plan.entries);
  return out;
}

// The paths under .olvet that the index tracks, NUL-separated as git gives them.
std::vector<std::string> tracked_store_paths(const fs::path& root) {
  std::vector<std::string> paths;
  const auto out = probe_output(root, {"ls-files", "-z", "--", ".olvet"});
  if (!out) return paths;
  std::string_view rest = *out;
  while (!rest.empty()) {
    // Takes one path per round: "a", NUL, "b", NUL gives "a" and "b", and the rest is then empty.
    // A last path without a NUL is still taken before the loop breaks.
    const auto nul = rest.find('\0');
    if (const auto path = rest.substr(0, nul); !path.empty()) paths.emplace_back(path);
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return paths;
}

// Counts the commits reachable from `local` but not from `remote`. If the remote ref is at B and
// the local one at D in A-B-C-D, the answer is 2; a local ref that is merely behind gives 0.
std::optional<std::uint32_t> count_ahead(const fs::path& root, const std::string& local, const std::string& remote) {
  const auto out = probe_output(root, {"rev-list", "--count", "--end-of-options", remote + ".." + local});
  if (!out) return std::nullopt;
  std::string_view text = base::unicode::trim_view(*out);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text has to be one number that fits 32 bits: "3" passes, while "3x" stops before the
  // end, and an empty or too large text is refused as well.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::vector<RefAhead> refs_ahead(const fs::path& root) {
  // The integration branch the heal publishes: main where it exists, else master.
  const std::string branch = git_remote::integration::integration_branch_or_default(root);
  // Both comparisons use refs already in this clone, so the counts are as fresh as the last fetch.
  const std::pair<std::string, std::string> pairs[] = {
      {"refs/heads/" + branch, fmt::format("refs/remotes/{}/{}", kRemote, branch)},
      {"refs/olvet/store", fmt::format("refs/olvet/remotes/{}/store", kRemote)},
  };
  std::vector<RefAhead> out;
  for (const auto& [local, remote] : pairs) {
    // A ref absent on either side has nothing to be compared with and is left out of the list.
    if (!ref_exists(root, local) || !ref_exists(root, remote)) continue;
    const auto count = count_ahead(root, local, remote);
    if (count && *count > 0) out.push_back({local, remote, *count});
  }
  return out;
}

// Open issues whose frozen candidate this clone's branch holds and origin's does not: a
// landing cut short after the branch moved here. Publishing the branch alone would put
// their code on origin without their Done record.
std::vector<std::string> unfinished_landings(const fs::path& root, const std::string& branch) {
  std::vector<std::string> ids;
  auto ws = workspace::Workspace::load(root);
  // A workspace that does not load yields an empty list, the same as having no unfinished landing.
  if (!ws.ok()) return ids;
  const auto remote = git_remote::integration::rev_parse(root, fmt::format("refs/remotes/{}/{}", kRemote, branch));
  for (const auto& issue : ws->issues) {
    if (issue.status == model_types::Status::Done || issue.status == model_types::Status::Declined) continue;
    const auto candidate = gates::verification_candidate(issue);
    if (!candidate || !runtime::is_ancestor(root, candidate->commit, branch)) continue;
    // Without a remote-tracking ref for the branch nothing can be shown to be on origin, so the
    // issue stays in the list.
    if (remote && runtime::is_ancestor(root, candidate->commit, *remote)) continue;
    ids.push_back(issue.id);
  }
  return ids;
}

namespace shard = project_store::shard;

// Whether the bytes read and verify as a record of the kind's folder.
bool verifies_as(std::string_view kind, const fs::path& path, std::string_view bytes) {
  using namespace project_store;
  if (kind == "issues") return shard::decode_shard<issue_types::IssueRecord>(path, bytes).ok();
  if (kind == "decisions") return shard::decode_shard<decision_types::DecisionRecord>(path, bytes).ok();
  if (kind == "milestones") return shard::decode_shard<milestone_types::MilestoneRecord>(path, bytes).ok();
  if (kind == "epics") return shard::decode_shard<milestone_types::EpicRecord>(path, bytes).ok();
  if (kind == "people") return shard::decode_shard<people_types::PersonRecord>(path, bytes).ok();
  // A kind without a decoder here never verifies, so a restore of such a record finds no good
  // copy.
  return false;
}

// The newest bytes of `tree_path` on the store ref's history that verify; nothing when
// no commit holds a readable copy.
base::Result<std::optional<std::string>> last_good_copy(const fs::path& root, const QuarantinedRecord& q,
                                                        const std::string& tree_path) {
  // A clone without the store ref has no history to search; that is an empty answer, not an error.
  if (!ref_exists(root, gs::store_ref)) return std::optional<std::string>();
  auto listed = git_remote::store_children::run_direct(
      runtime::plain_git(root, {"rev-list", std::string(gs::store_ref), "--", ":(literal)" + tree_path}));
  if (!listed.ok()) return listed.error();
  if (!listed->success()) {
    return base::error(fmt::format("Failed to list the history of {} on {}: {}", tree_path, gs::store_ref,
                                   git_remote::store_children::text_of(listed->err)));
  }
  auto repo = git_remote::git_library::open_repository(root);
  if (!repo.ok()) return repo.error();
  for (const std::string& commit : git_remote::store_children::lines_of(listed->out)) {
    auto blob = gs::blob_at(root, commit, tree_path);
    if (!blob.ok()) return blob.error();
    if (!blob->has_value()) continue;  // the commit removed it
    const auto id = git_remote::git_library::parse_object_id(**blob);
    if (!id) continue;
    auto bytes = git_remote::git_library::read_blob(**repo, *id, "read store blob");
    if (!bytes.ok()) return bytes.error();
    // A copy that was already damaged when it was committed fails here, and the search goes on to
    // an older commit. A blob that cannot be read at all ends the search with an error instead.
    if (verifies_as(q.kind, root / tree_path, *bytes)) return std::optional<std::string>(std::move(*bytes));
  }
  return std::optional<std::string>();
}

// A free name for the unreadable file under .olvet/quarantine/, stamped with the time.
fs::path quarantine_slot(const fs::path& root, const std::string& relative) {
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const fs::path base = root / ".olvet" / "quarantine" / (relative + "." + stamp);
  fs::path slot = base;
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link also counts as a taken name.
  // If the base name is taken, ".2" is tried, then ".3" and so on. The name is only chosen here;
  // nothing is created.
  for (int n = 2; fs::symlink_status(slot, ec).type() != fs::file_type::not_found; ++n) {
    slot = base.string() + "." + std::to_string(n);
  }
  return slot;
}

}  // namespace

// Replaces an unreadable record with its newest readable copy from the store ref and keeps the
// unreadable file in quarantine. The good bytes are in hand before the working file is touched, so
// a record with no readable copy is left where it is and the caller gets an error.
base::Result<HealOutcome::Restored> restore_quarantined_record(const fs::path& root, const QuarantinedRecord& q) {
  const std::string tree_path = ".olvet/" + q.path;
  auto good = last_good_copy(root, q, tree_path);
  if (!good.ok()) return good.error();
  if (!good->has_value()) {
    return base::error(fmt::format(
        "record {} cannot be read ({}) and {} holds no readable copy of it; nothing was snapshotted or published. "
        "Put back a good copy of the file (or move it out of .olvet/ to drop the record) and run `olvet doctor --fix` "
        "again",
        tree_path, q.error, gs::store_ref));
  }
  const fs::path target = root / tree_path;
  const fs::path aside = quarantine_slot(root, q.path);
  // Under the snapshot lock no save runs; the record's own lock keeps single writers out.
  auto done = project_store::io::with_store_snapshot_lock(root / ".olvet", [&]() -> base::Status {
    return project_store::io::with_store_write_lock(target, [&]() -> base::Status {
      std::error_code ec;
      // The record's path below .olvet is kept inside the quarantine, so its kind folder may have
      // to be made first.
      fs::create_directories(aside.parent_path(), ec);
      if (ec) return base::error(fmt::format("Failed to create {}: {}", aside.parent_path().string(), ec.message()));
      // The link, pipe or damaged file itself is moved, never what it points to.
      fs::rename(target, aside, ec);
      if (ec) return base::error(fmt::format("Failed to move {} to {}: {}", target.string(), aside.string(), ec.message()));
      // Written after the move, so the damaged file is already kept aside under its own name when
      // the good bytes take its place.
      return shard::atomic_write(target, **good);
    });
  });
  if (!done.ok()) return base::reworded(done.error(), fmt::format("Failed to restore record {}: {}", tree_path, done.message()));
  return HealOutcome::Restored{tree_path, fs::relative(aside, root).string()};
}

// Healthy means no finding in the fields tested here; a project with no store at all passes the
// drift test. A new kind of finding in the report has no effect on the verdict until it is added
// to this condition.
bool is_healthy(const DoctorReport& report) {
  return report.tracked_store_paths.empty() && report.dangling_plan_refs.empty() &&
         report.quarantined_records.empty() && report.ahead.empty() && !report.origin_lacks_store &&
         !report.started_apart && report.half_made_worktrees.empty() &&
         report.zero_byte_regressions.empty() && !report.store_unreadable &&
         (report.store_drift == StoreDrift::NoStore || report.store_drift == StoreDrift::InSync);
}

bool ref_exists(const fs::path& root, std::string_view ref) {
  const auto finished = runtime::bounded_probe(root, {"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(ref)});
  // False also covers a probe that did not finish, so callers treat an unanswered question as a
  // missing ref.
  return finished && finished->success();
}

// Collects the findings one by one, mostly recording a problem instead of stopping. A store that
// does not load is itself a finding, and the git checks still run after it.
base::Result<DoctorReport> diagnose(const fs::path& path) {
  const fs::path root = runtime::canonical_workspace_root(path);
  DoctorReport report;
  if (auto store = project_store::container::load(root); store.ok()) {
    // Has to run before the next line moves the quarantined records out: it reads them to keep
    // unreadable issues from being reported as missing.
    report.dangling_plan_refs = dangling_refs(*store);
    report.quarantined_records = std::move(store->quarantined_records);
  } else {
    report.store_unreadable = store.message();
  }
  report.tracked_store_paths = tracked_store_paths(root);
  // Origin is asked only when there is a remote to coordinate with and a local store ref to
  // compare; otherwise both origin findings keep their defaults.
  if (git_remote::claims_worktree::has_coordination_remote(root) && ref_exists(root, gs::store_ref)) {
    // Origin is asked what it holds of the store: a lost or a second store shows nowhere else.
    (void)git_remote::store_sync::fetch_remote_store_ref_within(root, kOriginLookLimit);
    report.origin_lacks_store = publish_state::origin_lost_store(publish_state::load_watermarks(root));
    auto apart = store_join::started_apart_from_origin(root);
    // A comparison that fails is not reported as two stores started apart.
    report.started_apart = apart.ok() && *apart;
  }
  // After the fetch above, which removes those it can.
  report.half_made_worktrees = git_remote::claims_worktree::half_made_worktrees(root);
  report.ahead = refs_ahead(root);
  const auto drift = git_remote::store_drift::classify_store_drift(root);
  report.store_drift = drift.ok() ? *drift : StoreDrift::NoStore;
  auto regressions = git_remote::zero_byte::zero_byte_store_regressions(root);
  // The one check whose failure ends the diagnosis, so no report is given without an answer about
  // emptied files.
  if (!regressions.ok()) return regressions.error();
  report.zero_byte_regressions = std::move(*regressions);
  return report;
}

// Repairs the store and then publishes it. Tracked paths, dangling references and the
// started-apart finding come from the given report; unreadable and emptied records are looked up
// afresh. An error return means a step failed, while an early normal return carries in `publish`
// the reason nothing was sent.
base::Result<HealOutcome> heal(const fs::path& path, const DoctorReport& report) {
  const fs::path root = runtime::canonical_workspace_root(path);
  HealOutcome outcome;
  // Dangling references are handed back as the report found them, for the user to settle.
  outcome.unrecoverable_danglers = report.dangling_plan_refs;
  // The heal looks at every file, whatever the saves noted.
  project_store::store_changes::unseal(root / ".olvet");

  // Asked again: the working store may have changed since the report. An emptied record
  // is unreadable like a damaged one, so both are restored from history before anything
  // else; nothing is snapshotted while a record file cannot be read.
  std::optional<std::string> unloadable;
  if (auto store = project_store::container::load(root); !store.ok()) {
    // Kept for later rather than returned, since a store that is behind its ref may still be
    // replaced from it below, which makes this failure moot.
    unloadable = store.message();
  } else {
    for (const auto& q : store->quarantined_records) {
      auto restored = restore_quarantined_record(root, q);
      // The first record that cannot be restored ends the heal, before any snapshot or publish.
      if (!restored.ok()) return restored.error();
      outcome.restored_records.push_back(std::move(*restored));
    }
    if (!outcome.restored_records.empty()) {
      // Loaded once more to confirm that the restored files read; a record still quarantined stops
      // the heal here.
      auto again = project_store::container::load(root);
      if (!again.ok()) return again.error();
      if (auto refused = shard::refuse_quarantined_write(*again); !refused.ok()) return refused.error();
    }
  }

  // An emptied file the load did not set aside is never snapshotted over its content.
  auto regressions = git_remote::zero_byte::zero_byte_store_regressions(root);
  if (!regressions.ok()) return regressions.error();
  // Ends with a normal outcome that names the emptied files; untracking, reconciling and
  // publishing are all skipped.
  if (!regressions->empty()) {
    outcome.refused_zero_byte_regressions = std::move(*regressions);
    outcome.publish = std::string(kZeroByteNotPublished);
    return outcome;
  }

  if (!report.tracked_store_paths.empty()) {
    if (auto untracked = git_remote::untrack::untrack_legacy_store_in_tree(root); !untracked.ok()) {
      return untracked.error();
    }
    outcome.untracked_paths = report.tracked_store_paths;
  }

  // Two stores started apart are joined only on the user's choice of side.
  if (report.started_apart) {
    // Comes after the record restores and the untracking, so those repairs stay in place even
    // though nothing is published.
    outcome.publish = fmt::format("not attempted: {}", gs::started_apart_text());
    return outcome;
  }

  const auto drift = git_remote::store_sync::reconcile_store_if_behind(root);
  if (!drift.ok()) return drift.error();
  // Just one of the two directions is taken: a store behind its ref was replaced from it, and in
  // the other states the working files are snapshotted. Doing both would risk recording old files
  // over newer history.
  if (*drift == StoreDrift::Behind) {
    // Replaced from the ref: a stale tree is never snapshotted over it.
    outcome.reconciled_from_ref = true;
  } else {
    // A store its own load refuses (a damaged store.meta, two files holding one id) is
    // never snapshotted: published, it would leave every clone a store it cannot read.
    if (unloadable && model_paths::store_present(root)) {
      return base::error(base::ErrorKind::refused,
                         fmt::format("the store in .olvet/ does not load ({}), so nothing was snapshotted or "
                                     "published: a snapshot would give every clone a store it cannot read. Put back "
                                     "the damaged file's last committed copy (`git show {}:.olvet/<path> > "
                                     ".olvet/<path>`) and run `olvet doctor --fix` again",
                                     *unloadable, gs::store_ref));
    }
    if (auto committed = git_remote::zero_byte::commit_doctor_store_mutation(root, kResnapshotMessage);
        !committed.ok()) {
      return committed.error();
    }
    outcome.resnapshotted = true;
  }

  const std::string branch = git_remote::integration::integration_branch_or_default(root);
  outcome.unfinished_landings = unfinished_landings(root, branch);
  // With no unfinished landing the branch and the store go out together. A single unfinished one
  // holds the branch back, and the store ref is pushed alone.
  const auto published =
      outcome.unfinished_landings.empty()
          ? git_remote::integration::publish_main_and_store_with_timeout(root, branch, gs::store_push_timeout())
          : git_remote::store_sync::push_store_ref_with_timeout(root, gs::store_push_timeout());
  // A failed publish becomes text in the outcome, not an error, so the caller still learns which
  // records were restored and whether a snapshot was made.
  outcome.publish =
      published.ok()
          ? gs::store_sync_outcome_quoted_text(*published)
          : fmt::format("publish failed: {}. If the store ref has diverged (both sides have real work), reconcile with "
                        "`olvet resolve-store newest` (newest-mutation-wins; backs up both tips to refs/olvet/backup/* "
                        "first) \u2014 or keep-mine/take-remote \u2014 then re-run `olvet doctor --fix` (FEAT-32/DEC-53).",
                        published.message());
  return outcome;
}

// Asks origin for its branch tip and its store, and tells for each whether this clone still lacks
// it. No local branch or store ref is moved by the comparison itself; a failed or timed-out answer
// is given as a message.
OriginNews origin_news(const fs::path& root) {
  OriginNews news;
  namespace integration = git_remote::integration;
  const std::string branch = integration::integration_branch_or_default(root);
  const auto lacks = [&](const std::optional<std::string>& remote, const std::string& local_ref) {
    if (!remote) return false;
    const auto local = integration::rev_parse(root, local_ref);
    // True when there is no local ref, or when the remote tip is neither the local tip nor an
    // ancestor of it. In A-B-C, remote B with local C is no news, while remote C with local B is.
    return !local || (*local != *remote && !runtime::is_ancestor(root, *remote, *local));
  };
  auto main_tip = integration::remote_branch_tip(root, branch);
  // When the branch question fails the store is not asked about, so both flags keep their
  // defaults.
  if (!main_tip.ok()) {
    news.unreachable = main_tip.message();
    return news;
  }
  news.code = lacks(*main_tip, "refs/heads/" + branch);
  const auto fetched = git_remote::store_sync::fetch_remote_store_ref_within(root, gs::store_push_timeout());
  using Fetch = git_remote::store_sync::RemoteStoreFetch;
  // Results other than these three set neither a flag nor a message, so the store then counts as
  // having no news.
  if (const auto* tip = std::get_if<Fetch::Fetched>(&fetched.value)) {
    news.store = lacks(tip->tip, std::string(gs::store_ref));
  } else if (const auto* t = std::get_if<Fetch::TimedOut>(&fetched.value)) {
    news.unreachable = t->message;
  } else if (const auto* f = std::get_if<Fetch::Failed>(&fetched.value)) {
    news.unreachable = f->message;
  }
  return news;
}

}  // namespace olvet::model::doctor
