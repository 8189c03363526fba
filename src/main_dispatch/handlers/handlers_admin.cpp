/*
 * Carries out the store upkeep commands: diagnosing and healing, settling conflicts, converting
 * the format, sweeping leftovers, and backing up or restoring. The handlers call the model layer
 * for the work and turn its results into text and an exit code, so what is decided here is the
 * wording, the order of output and which outcomes count as failure. Errors from the model mostly
 * leave through fail, which prints them and gives 1. Text is largely gathered in one string and
 * printed late, so a path that returns early has to print what it gathered first.
 */
#include "src/main_dispatch/handlers/handlers_admin.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/enum_words.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/model/doctor.hpp"
#include "src/model/store_join.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/git_remote/zero_byte.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/project_registry.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace doctor = model::doctor;
namespace store = model::git_remote::store;
namespace bk = main_cli::main_cli_backup;
using entry::print_err;
using entry::print_out;

// ----- doctor -------------------------------------------------------------------------

std::string doctor_faults_text(const doctor::DoctorReport& report) {
  // Builds one section per kind of fault, in a fixed order, and skips the kinds that are absent.
  // The heading is added unconditionally, so run_doctor calls this only after is_healthy has said
  // no.
  std::string out = "doctor: found store durability faults:\n";
  if (report.store_unreadable) {
    out += fmt::format("  store unreadable — dangling-ref scan skipped: {}\n", *report.store_unreadable);
  }
  if (!report.tracked_store_paths.empty()) {
    out += fmt::format("  legacy in-tree store: {} .olvet path(s) tracked on main (should be sidecar-only, DEC-51)\n",
                       report.tracked_store_paths.size());
    for (const auto& path : report.tracked_store_paths) out += fmt::format("    - {}\n", path);
  }
  for (const auto& ref : report.dangling_plan_refs) {
    out += fmt::format("  dangling plan ref: plan '{}' lists '{}' but no record exists\n", ref.plan, ref.issue_id);
  }
  for (const auto& q : report.quarantined_records) {
    out += fmt::format(
        "  quarantined record: .olvet/{} cannot be read ({}) — `--fix` restores its last good copy from {} and keeps "
        "the unreadable file under .olvet/quarantine/\n",
        q.path, q.error, store::store_ref);
  }
  for (const auto& ahead : report.ahead) {
    out += fmt::format("  unpublished: {} is AHEAD of {} by {} commit(s)\n", ahead.local_ref, ahead.remote_ref,
                       ahead.ahead_by);
  }
  if (report.origin_lacks_store) {
    out += fmt::format("  unpublished: origin has no {} — `--fix` publishes this clone's copy of the store again\n",
                       store::store_ref);
  }
  if (report.started_apart) out += fmt::format("  stores started apart: {}\n", store::started_apart_text());
  for (const auto& line : report.half_made_worktrees) out += fmt::format("  half-made worktree: {}\n", line);
  // Zero-byte regressions make the store unhealthy but have no line of their own.
  if (report.store_drift == doctor::StoreDrift::Behind) {
    out += "  store drift: working .olvet is BEHIND refs/olvet/store (a bare fetch advanced the ref past it) — reads "
           "are stale; `--fix` reconciles from the ref (SAFE-08/DURA-09)\n";
  } else if (report.store_drift == doctor::StoreDrift::Unsnapshotted) {
    // The order of the tests matters. A store that does not load is named first, even if records
    // are quarantined as well; then an empty quarantine list offers the snapshot; what is left is
    // a store that loads but has quarantined records. Only the middle case promises a snapshot.
    out += report.store_unreadable
               ? "  store drift: working .olvet differs from refs/olvet/store — `--fix` never snapshots a store that "
                 "does not load; put back the damaged file first\n"
           : report.quarantined_records.empty()
               ? "  store drift: working .olvet holds un-snapshotted/diverged content not in refs/olvet/store — `--fix` "
                 "snapshots it to the ref\n"
               : "  store drift: working .olvet differs from refs/olvet/store — `--fix` restores the quarantined "
                 "records first and never snapshots unreadable bytes\n";
  }
  return out;
}

// Exit code 0 means a store healthy from the start, or a heal that got past every stop below.
// Faults found without `fix` give 1, so a script can notice them. With `fix`, the stops after the
// heal are a refused snapshot, lost records, stores started apart and refs still ahead; the first
// that applies decides the closing words and the 1.
HandlerExit run_doctor(const fs::path& root, bool fix) {
  auto report = doctor::diagnose(root);
  if (!report.ok()) return fail(report.error());
  if (doctor::is_healthy(*report)) {
    print_out("doctor: store healthy — no tracked .olvet paths, no dangling plan refs, nothing unpublished.\n");
    return 0;
  }
  std::string out = doctor_faults_text(*report);
  if (!fix) {
    print_out(out + "\nRun `olvet doctor --fix` to untrack legacy paths, reconcile/re-snapshot the store, and publish.\n");
    return 1;
  }
  // Printed before heal is called, so the user has the list of faults even when the heal then
  // fails.
  print_out(out + "\ndoctor --fix: applying bounded heal…\n");
  auto healed = doctor::heal(root, *report);
  if (!healed.ok()) return fail(fmt::format("heal failed: {}", healed.message()));
  // The faults are already printed; the same string now collects what the heal did, and keeping
  // the old text would show them twice.
  out.clear();
  if (!healed->untracked_paths.empty()) {
    out += fmt::format("  untracked {} legacy .olvet path(s) (working files preserved)\n", healed->untracked_paths.size());
  }
  if (healed->reconciled_from_ref) {
    out += "  reconciled working store FROM refs/olvet/store (it was behind — never re-snapshotted a stale tree)\n";
  }
  for (const auto& restored : healed->restored_records) {
    out += fmt::format("  restored {} from its last good copy on {} (the unreadable file is now {})\n", restored.path,
                       store::store_ref, restored.set_aside);
  }
  if (!healed->refused_zero_byte_regressions.empty()) {
    // Nothing was snapshotted or published: a refusal, never a completed heal.
    print_out(out);
    // The lines gathered so far went to standard output first, because they may report paths
    // already untracked or records already restored before the refusal.
    return fail(fmt::format(
        "{}. Nothing was snapshotted or published; put back each file's content (`git show <commit>:<path>`) or "
        "move it out of .olvet/, then run `olvet doctor --fix` again",
        model::git_remote::zero_byte::zero_byte_regression_error(healed->refused_zero_byte_regressions)));
  }
  if (healed->resnapshotted) out += "  re-snapshotted store to refs/olvet/store\n";
  out += fmt::format("  publish: {}\n", healed->publish);
  for (const auto& id : healed->unfinished_landings) {
    out += fmt::format("  not published: main holds the unfinished landing of {0}; `olvet done {0}` publishes it "
                       "together with {0}'s Done record\n",
                       id);
  }
  // Lost records end the run with 1 even when the publish went well, since the plans still list
  // ids that have no record behind them.
  const auto& lost = healed->unrecoverable_danglers;
  if (!lost.empty()) {
    out += fmt::format(
        "  unrecoverable: {} dangling plan ref(s) — lost record bodies cannot be rebuilt; resolve manually:\n",
        lost.size());
    for (const auto& ref : lost) out += fmt::format("    - plan '{}' -> '{}'\n", ref.plan, ref.issue_id);
    print_out(out);
    return 1;
  }
  // This reads the report taken before the heal: joining two stores that started apart waits for
  // the user to choose a side, so the heal does not settle it.
  if (report->started_apart) {
    print_out(out + "doctor: heal incomplete — the two stores are joined only as said above, on your choice of side.\n");
    return 1;
  }
  // A heal whose publish origin turned down is not complete, whatever the steps before did.
  if (auto after = doctor::diagnose(root); after.ok() && !after->ahead.empty()) {
    std::string refs;
    // The separator is added only once refs holds something, so local refs a and b give "a, b" and
    // a single ref stands alone.
    for (const auto& ahead : after->ahead) refs += (refs.empty() ? "" : ", ") + ahead.local_ref;
    // This advice stays when the heal left unfinished landings; origin_news is then not asked at
    // all, because finishing those landings is the next step whatever origin holds.
    std::string next = "finish the landing(s) named above with `olvet done`";
    if (healed->unfinished_landings.empty()) {
      // A rebase is advised only for what origin holds and this clone lacks.
      const auto news = doctor::origin_news(root);
      // Tested first, so that the code and store answers are used only when origin could be asked.
      if (news.unreachable) {
        next = fmt::format("origin could not be asked what it holds ({}); run `olvet doctor --fix` again once it "
                           "answers",
                           *news.unreachable);
      } else if (news.code || news.store) {
        // Holds one or two steps. With both, the join gives "`git pull --rebase` brings ..., and
        // any olvet command merges ..."; with one, no joining word appears.
        std::vector<std::string> steps;
        if (news.code) steps.emplace_back("`git pull --rebase` brings origin's new commits onto this clone's main");
        if (news.store) steps.emplace_back("any olvet command merges origin's new store changes");
        next = fmt::format("{}; then run `olvet doctor --fix` again", fmt::join(steps, ", and "));
      } else {
        next = "origin holds nothing this clone lacks, so the push itself did not finish (see publish above); run "
               "`olvet doctor --fix` again, on a slow link with a longer OLVET_STORE_PUSH_TIMEOUT_MS (the "
               "milliseconds a push may go without progress)";
      }
    }
    print_out(out + fmt::format("doctor: heal incomplete — {} still not on origin; {}.\n", refs, next));
    return 1;
  }
  print_out(out + "doctor: heal complete.\n");
  return 0;
}

// ----- resolve-store ------------------------------------------------------------------

HandlerExit run_resolve_store(const fs::path& root, const std::optional<std::string>& side_text) {
  // Without a side the command only lists what is in conflict and gives 0 whether or not it found
  // something; the resolving half further down runs only with a side.
  if (!side_text) {
    std::vector<store::ConflictedField> fields;
    // Fills `fields` along with the paths; conflict_list_text later takes them to word each
    // record's line.
    auto conflicts = store::store_conflict_paths(root, &fields);
    if (!conflicts.ok()) return fail(conflicts.error());
    // Checked before the empty test, because stores that started apart cannot be merged even when
    // they share no record name, and "No same-record store conflicts" would then mislead. If this
    // check itself gives an error, the listing goes on as for stores with a common start.
    if (auto apart = model::store_join::started_apart_from_origin(root); apart.ok() && *apart) {
      std::string out = fmt::format("The store cannot be merged with origin's: {}.\n", store::started_apart_text());
      if (!conflicts->empty()) {
        out += fmt::format("\nRecords both stores hold under one name ({}):\n", conflicts->size());
        for (const auto& path : *conflicts) out += fmt::format("  {}\n", path);
      }
      print_out(out);
      return 0;
    }
    if (conflicts->empty()) {
      print_out("No same-record store conflicts to resolve.\n");
      return 0;
    }
    auto colliding = model::git_remote::store_ids::colliding_records(root, *conflicts);
    if (!colliding.ok()) return fail(colliding.error());
    std::string out = fmt::format("Same-record store conflicts ({}):\n", conflicts->size());
    for (const auto& path : *conflicts) {
      // A path among the colliding ones stands for two different records under one id, not two
      // versions of one record. Its line gets the note that both are kept, while any other path
      // gets the text built from `fields`.
      const bool two = std::find(colliding->begin(), colliding->end(), path) != colliding->end();
      // The kind is the record's folder: .olvet/records/<kind>/<id>.rec.
      const std::string kind = fs::path(path).parent_path().filename().string();
      out += fmt::format("  {}{}\n", two ? path : store::conflict_list_text({path}, fields),
                         two ? fmt::format(" (two different {} filed under one id, here and on origin: any side keeps "
                                           "both, this clone's under the next free id)",
                                           kind)
                             : "");
    }
    out += fmt::format(
        "\nResolve with:\n  olvet resolve-store keep-mine    # keep this checkout's version of each\n"
        "  olvet resolve-store take-remote  # take origin's version of each\n\n"
        "Inspect a record manually (opaque store blobs):\n"
        "  git show {}:<path>                      # mine\n"
        "  git show refs/olvet/remotes/sync/store:<path>    # remote (after a fetch)\n",
        store::store_ref);
    print_out(out);
    return 0;
  }
  // The word is checked before anything is resolved, so a mistyped side ends here with 1 and the
  // store as it was.
  const auto side = base::enum_words::from_word<store::StoreConflictSide>(*side_text);
  if (!side) return fail(fmt::format("unknown side '{}' (use keep-mine, take-remote, or newest)", *side_text));
  auto resolved = model::id_collisions::resolve_keeping_both(root, *side);
  if (!resolved.ok()) return fail(resolved.error());
  // Renumbering changes ids that people may already have used, so each change is told on standard
  // error, apart from the report on standard output. The first loop covers this clone's records,
  // the second origin's.
  for (const auto& renumbered : resolved->renumbered) {
    print_err(model::id_collisions::renumbered_line(renumbered) + "\n");
  }
  for (const auto& renumbered : resolved->origin_renumbered) {
    print_err(model::id_collisions::origin_renumbered_line(renumbered) + "\n");
  }
  const auto* report = &resolved->report;
  std::string out = fmt::format("Store reconciled ({}): {}\n", *side_text, store::store_sync_outcome_quoted_text(report->outcome));
  for (const auto& conflict : report->resolved) {
    out += fmt::format("  conflict {} -> kept {}", conflict.path, conflict.kept);
    // With the fields title and status the line goes on " for title, status, which both changed";
    // an empty list leaves just the path and what was kept.
    if (!conflict.fields.empty()) {
      out += fmt::format(" for {}, which both changed; the rest of both sides is joined", fmt::join(conflict.fields, ", "));
    }
    // For a fenced record the ownership epoch decides and not the side asked for, so the line has
    // to explain why the other version could not win.
    if (conflict.fenced) {
      out += " (it holds the issue at a later ownership epoch, so the other version, made before the owner changed, "
             "cannot win; it stays in the backup refs below)";
    }
    out += "\n";
  }
  for (const auto& backup : report->backups) out += fmt::format("  backup: {}\n", backup);
  print_out(out);
  return 0;
}

// ----- migrate-stores -----------------------------------------------------------------

HandlerExit run_migrate_stores(const fs::path& root, bool all, bool yes) {
  namespace registry = model::project_registry;
  // Holds either the one project at root or each project the library lists; after this choice both
  // cases run the same code.
  std::vector<fs::path> targets;
  if (!all) {
    // Named as a path the user can recognise, not as the "." it was found by.
    targets.push_back(model::git_remote::runtime::canonical_workspace_root(root));
  } else {
    const auto data = registry::data_dir();
    if (!data) return fail("could not resolve the Library registry path.");
    auto library = registry::ProjectRegistry::load_checked(*data / registry::kLibraryFile);
    if (!library.ok()) return fail(library.error());
    for (const auto& entry : library->list()) targets.push_back(entry.path);
  }
  // Only an empty library can get here, as the branch for a single project always adds its root.
  if (targets.empty()) {
    print_out("migrate-stores: no projects to migrate.\n");
    return 0;
  }
  // Returns before migrate_to_v3 is called for any target, so without `yes` no store is converted.
  // The code is 0 because a preview is not a failure.
  if (!yes) {
    std::string out =
        fmt::format("migrate-stores: PREVIEW — {} project(s) would be converted to the v3 format:\n", targets.size());
    for (const auto& path : targets) out += fmt::format("  - {}\n", path.string());
    out += "\nThis is a ONE-WAY flip. Once a store is v3, an OLDER Olvet binary will refuse to\n"
           "read it — so upgrade Olvet on EVERY machine that shares these stores first.\n"
           "\nNothing was changed. Re-run with `--yes` to perform the conversion.\n";
    print_out(out);
    return 0;
  }
  std::size_t migrated = 0;
  std::size_t already = 0;
  std::size_t failed = 0;
  // A project that fails is counted and the loop goes on, so one bad store does not hold up the
  // rest. With three targets, one converted, one already v3 and one failing, the summary reads "1
  // migrated, 1 already v3, 1 failed" and the exit code is 1.
  for (const auto& path : targets) {
    // The result has three outcomes: an error, true for a store converted by this call, and false
    // for one that was v3 before it.
    auto converted = model::store_owner::migrate_to_v3(path);
    if (!converted.ok()) {
      ++failed;
      print_err(fmt::format("  FAILED:        {} — {}\n", path.string(), converted.message()));
    } else if (*converted) {
      ++migrated;
      print_out(fmt::format("  migrated → v3: {}\n", path.string()));
    } else {
      ++already;
      print_out(fmt::format("  already v3:    {}\n", path.string()));
    }
  }
  print_out(fmt::format("\nmigrate-stores: {} migrated, {} already v3, {} failed.\n", migrated, already, failed));
  return failed > 0 ? 1 : 0;
}

// ----- gc -----------------------------------------------------------------------------

HandlerExit run_gc(const fs::path& root) {
  // The sweep works on the repository, while the issue lookup further down loads the workspace
  // from root, so both paths stay in use.
  const auto repo = model::git_remote::runtime::find_repo_root(root);
  if (!repo.ok()) return fail(repo.error());
  auto swept = model::git_remote::integration::gc(*repo);
  if (!swept.ok()) return fail(swept.error());
  std::string out;
  for (const auto& path : swept->removed_worktrees) out += fmt::format("Removed orphan worktree: {}\n", path);
  for (const auto& branch : swept->deleted_branches) out += fmt::format("Deleted merged orphan branch: {}\n", branch);
  for (const auto& branch : swept->kept_unmerged_branches) {
    out += fmt::format("Kept unmerged orphan branch (not deleted; remove by hand if intended): {}\n", branch);
  }
  // Starting a finished issue again would take it over: its leftovers are copied out by hand.
  auto ws = model::workspace::Workspace::load(root);
  // A workspace that does not load, or an id without an issue, counts as not finished, so its
  // worktree gets the general recovery advice. Done and Declined both count as closed.
  const auto finished = [&](const std::string& id) {
    if (!ws.ok()) return false;
    const auto* issue = model::gates::find_issue(ws->issues, id);
    return issue != nullptr && (issue->status == model::model_types::Status::Done ||
                                issue->status == model::model_types::Status::Declined);
  };
  for (const auto& [id, files] : swept->kept_worktrees) {
    if (finished(id)) {
      // The path is spelled out because the user needs it twice, to copy files from and in the
      // remove command; {2} fills both places.
      const std::string path = model::git_remote::claims_worktree::worktree_path(*repo, id).string();
      out += fmt::format(
          "Kept leftover worktree {0}: {0} is already closed, and the worktree still holds {1} uncommitted file(s) "
          "that no commit contains. Copy out what you want to keep from {2}, then remove it with `git worktree "
          "remove --force {2}`.\n",
          id, files, path);
      continue;
    }
    out += fmt::format(
        "Kept orphan worktree {0}: it still holds {1} uncommitted file(s) that no commit contains. Recover with "
        "`olvet start {0}`, or delete the worktree by hand if the work is not wanted.\n",
        id, files);
  }
  // An empty string means that none of the four loops above added a line, so nothing was removed
  // and nothing was kept back.
  print_out(out.empty() ? "Nothing to clean up.\n" : out);
  return 0;
}

// ----- backup -------------------------------------------------------------------------

BackupLines backup_report_lines(const model::project_backup::BackupReport& report) {
  // Splits the report over two streams: `out` is filled in either case, `err` only when the store
  // is missing or the bundle check failed. run_backup takes an empty `err` as success, so it must
  // stay empty for a complete backup.
  BackupLines lines;
  lines.out = fmt::format("Backed up to {}\n  size:   {} bytes\n  refs:   {}\n  issues: {}\n  verify: {}\n",
                          report.path.string(), report.size, report.refs.size(),
                          report.includes_store ? "included (the issue store is in this file)" : "NOT INCLUDED",
                          report.verified ? "passed" : "FAILED");
  if (report.includes_store && report.verified) {
    lines.out += fmt::format(
        "\nKeep this file anywhere you like, including a cloud folder — it is inert.\n"
        "Restore it with: olvet backup restore \"{}\" --into <new folder>\n",
        report.path.string());
    return lines;
  }
  std::string reason;
  if (!report.includes_store) reason = "It does not hold the issue store (refs/olvet/store).";
  if (!report.verified) {
    // Both reasons can apply at once. The space goes in only after the first sentence, so the text
    // is either "It does not hold the issue store (refs/olvet/store). The bundle check failed:
    // ..." or the second sentence alone.
    reason += fmt::format("{}The bundle check failed: {}", reason.empty() ? "" : " ", report.verify_detail);
  }
  lines.err = fmt::format("\nThis file is not a complete backup of the project. {}\n", reason);
  return lines;
}

HandlerExit run_backup(const fs::path& root, const bk::BackupCommand& command) {
  namespace backup = model::project_backup;
  if (const auto* create = std::get_if<bk::Create>(&command)) {
    auto report = backup::back_up_project(root, create->to);
    if (!report.ok()) return fail(report.error());
    const BackupLines lines = backup_report_lines(*report);
    // The summary comes out even for an incomplete backup, because the file exists and the user
    // needs its path; the warning and the 1 follow.
    print_out(lines.out);
    if (lines.err.empty()) return 0;
    print_err(lines.err);
    return 1;
  }
  // std::get throws when the command holds anything but a Restore, so a further kind of command
  // needs its own branch above this line.
  const auto& restore = std::get<bk::Restore>(command);
  auto report = backup::restore_project(restore.bundle, restore.into);
  if (!report.ok()) return fail(report.error());
  std::string out = fmt::format("Restored {}\n", report->into.string());
  if (report->head) out += fmt::format("  code:   at {}\n", *report->head);
  // The three outcomes run from best to worst: issues readable, store ref present but not
  // unpacked, no store at all. Only the first gives exit code 0, so a restore that brought back
  // the code without readable issues still ends with 1.
  out += fmt::format("  issues: {}\n", report->store_readable ? "restored and readable"
                                        : report->store_ref   ? "present in the repository but not unpacked"
                                                              : "NOT in this backup");
  print_out(out);
  return report->store_readable ? 0 : 1;
}

}  // namespace olvet::main_dispatch::handlers
