// The product's tool table: one row per tool, in the order of `tools/list`. The
// descriptions are what agents read; the mutation rules decide the read or write lane
// and whether the store is published after a call.
#include "src/mcp/registry.hpp"
#include "src/mcp/registry_family.hpp"

namespace olvet::mcp::registry {

// The description of `olvet_list` names its pages.
static_assert(kFullListPage == 20 && kFullListMost == 100 && kCompactListPage == 200 && kCompactListMost == 1000);

// Builds a new vector on every call. Tools whose ops both read and write carry a rule of their
// own, such as plan_op_mutates, so an op added to one of them needs that rule checked too; the
// others use mutates_never or mutates_always, as olvet_verification does for all its ops.
// id_arg_schema is shared by olvet_show, olvet_set_active, olvet_start and olvet_stop, so changing
// it changes all four. olvet_done runs through handle_land. Descriptions are adjacent literals
// that the language joins without a separator, so each piece but the last must end in its own
// space.
std::vector<ToolEntry> registry() {
  return {
      {"olvet_status", "status", "main_dispatch::status_report", mutates_never, "MCP-02",
       "Live orientation: workspace root, store health, active plan, current focus "
         "(ownership/worktree/contract state), the recommended next command, and any gated command. Mirrors "
         "`olvet status`.",
       empty_object_schema, handle_status},
      {"olvet_brief", "brief", "main_dispatch::agent_brief", mutates_never, "MCP-32",
       "The full agent protocol (same as `olvet brief`): MORVEX-first workflow, Scope/Resolution Contracts, "
         "the land gates. Auto-loaded into context via the MCP initialize instructions; call this to re-read "
         "on demand (e.g. after context compaction).",
       empty_object_schema, handle_brief},
      {"olvet_people_whoami", "people_whoami", "model::load_current_person", mutates_never, "MCP-69",
       "Read the machine-local current person. Returns a typed `unselected` state, or the selected "
         "registered PersonId and display label. The selection is local to this machine and is never stored "
         "in the shared canonical store. Mirrors `olvet people whoami`.",
       empty_object_schema, handle_people_whoami},
      {"olvet_people_use", "people_use", "model::set_current_person", people_use_mutates, "MCP-69",
       "Select the registered PersonId acting on this machine. Validates the id and writes only the "
         "gitignored machine-local binding; it never mutates or publishes the shared canonical store. Mirrors "
         "`olvet people use`.",
       people_use_args_schema, handle_people_use},
      {"olvet_show", "show", "model::issue_view", mutates_never, "MCP-05",
       "Show one issue in full: fields plus derived scope/resolution completeness. Mirrors `olvet show "
         "<id>`.",
       id_arg_schema, handle_show},
      {"olvet_list", "list", "model::issue_list", mutates_never, "MCP-05",
       "List/query issues with stats. Mirrors `olvet list`. Answers one page: 20 full records by default "
       "(`limit` up to 100), or 200 rows with `compact: true` (`limit` up to 1000); `total` counts every match, "
       "and `offset` (the answer's `next_offset`) goes on to the next page.",
       list_args_schema, handle_list},
      {"olvet_candidates", "candidates", "model::candidate_gather::gather_candidates", mutates_never, "ISS-235",
       "Gather the bounded next-work candidate set for a `lens` (a short phrase of high-priority concepts "
         "you draft from the charter/current phase). Composes concept recall (ISS-234 search by meaning) with "
         "an always-on `safety`/`breaking` label anchor backstop, restricted to live issues, minus anything "
         "blocked by an unfinished dependency. Read-only; persists nothing (priority is "
         "relative/time-varying, never a stored field). Returns the candidates with why each was included "
         "(`by_concept`/`by_anchor`, score), `total_live` vs the candidate count, and `dropped_blocked`. "
         "Deep-read and sequence only this bounded set \u2014 not the whole store. Mirrors `olvet candidates`.",
       candidates_args_schema, handle_candidates},
      {"olvet_project", "project", "model::{discover_known_projects,load/link/relink/unlink_project} (op-dispatched)", project_op_mutates, "MCP-72",
       "Discover machine-known Olvet repositories and manage the selected repository's linked-project "
         "registrations. Reads: `discover` (the user-wide Library with canonical roots, stable project ids, "
         "and health) and `list` (linked registrations for the request target). Writes: `link` (`path`, "
         "optional `key`/`label`/`repo`), `relink` (`key`, `path`), and `unlink` (`key`). Repository "
         "selection itself uses the common optional `root` argument.",
       olvet_project_args_schema, handle_project},
      {"olvet_hero_signal", "hero_signal", "model::record_home_hero_activity_signal", mutates_always, "MCP-55",
       "Record a typed, expiring Home hero activity signal. Agents may contribute only enum activity facts "
         "for the active state; this tool accepts no display prose and cannot produce attention.",
       home_hero_signal_record_args_schema, handle_home_hero_signal_record},
      {"olvet_plan", "plan", "model::plan_* (op-dispatched)", plan_op_mutates, "MCP-57",
       "All plan operations, selected by `op` (DEC-86 \u2014 replaces the olvet_plan_* tools). Reads: "
         "`next` (the ready front), `show` (a plan in full; optional `name`), `list` (every plan). Writes: "
         "`use`/`new`/`rename`/`deactivate`/`archive`/`delete`/`drop` (take `name`), `set` (`ids`), "
         "`add`/`move` (`ref` plus optional `after`/`before`), `remove` (`ref`), `populate` (optional "
         "`labels`), `clear`, `milestone` (`plan` plus optional `milestone`). Mirrors `olvet plan <op>`; "
         "derived order from depends_on (via olvet_edit) is usually preferable to manual sequencing.",
       olvet_plan_args_schema, handle_plan},
      {"olvet_new", "new", "model::create_issue", mutates_always, "MCP-04",
       "Create an issue with a complete Scope Contract. The four contract fields (concrete_change, "
         "main_surface, proof_of_done, out_of_scope) are schema-required and assembled into the canonical "
         "contract. Assess urgency at creation in `labels` (cost direction if ignored \u2014 DEC-90): "
         "`urgent` = cost keeps rising if left alone (cross-plan interrupt); `important` = high value but "
         "flat cost of delay; `mid` = normal work; `later` is deferred; `shelved` is retained knowledge "
         "excluded from normal next work. Choose one tier, or intentionally leave it unlabeled (DEC-90).",
       new_args_schema, handle_new},
      {"olvet_decompose", "decompose", "model::decompose / model::link_decomposition", mutates_always, "FEAT-15",
       "Split a parent issue into one or more child issues, and/or link existing issue ids under the "
         "parent, recording the typed parent\u2194child decomposition lineage in one operation (DEC-61 / "
         "FIX-87). New children (`children`) declare a full Scope Contract plus ADR/blocker linkage and "
         "inherit the parent's plan. `link` attaches already-existing ids (both directions, "
         "cycle/self/unknown rejected) without creating issues. The relation is distinct from "
         "links/depends_on and does not retire the parent.",
       decompose_args_schema, handle_decompose},
      {"olvet_resolve", "resolve", "model::cli_edit", mutates_always, "MCP-04",
       "Write an issue's Resolution Contract. The four contract fields (what_changed, why, verification, "
         "handoff) are schema-required and assembled into the canonical contract. An optional structured "
         "`review` records reviewer identity, verdict, and findings-fixed count as an advisory Review line; "
         "it never changes completeness or done gates.",
       resolve_args_schema, handle_resolve},
      {"olvet_edit", "edit", "model::cli_edit", mutates_always, "MCP-13",
       "Edit an existing issue's non-resolution fields by id: title, description (Scope Contract text), "
         "labels, files, links, depends_on, decisions, owner. Only provided fields change; a present empty "
         "value clears (\"\" for a scalar, [] for a list). Mirrors `olvet edit` \u2014 incl. the brief's "
         "`--depends-on` blocker conversion. category is not editable (it is the id prefix \u2014 use "
         "olvet_rename_id); resolution is owned by olvet_resolve; status by set_active/start/land.",
       edit_args_schema, handle_edit},
      {"olvet_comment", "comment", "model::*_comment_by_id (op-dispatched)", comment_op_mutates, "MCP-59",
       "All comment operations on an issue, selected by `op` (DEC-86 \u2014 replaces the olvet_comment_* "
         "tools). Read: `list` (an issue's comments in order; `id`). Writes: `add` (`id`, `text`, optional "
         "`author`), `edit` (`id`, 0-based `index`, `text`), `remove` (`id`, 0-based `index`). `index` is "
         "oldest-first, matching `op:list` order. Mirrors `olvet comment <op>`.",
       olvet_comment_args_schema, handle_comment},
      {"olvet_admin", "admin", "model::{inventory,lint,preflight,doctor,takeover,gc} (op-dispatched)", admin_op_mutates, "MCP-60",
       "Maintenance & diagnostics, selected by `op` (DEC-86 \u2014 replaces the bare "
         "olvet_inventory/lint/preflight/doctor/takeover/gc tools). `op:inventory` (in-use "
         "labels/files/refs), `op:lint` (store-integrity findings; `strict:true`), `op:preflight` "
         "(land-readiness card for `id`), `op:doctor` (diagnose store durability; `fix:true` heals), "
         "`op:takeover` (take durable ownership of `id` from its current owner, audited; DEC-112), `op:gc` "
         "(sweep substrate of unowned issues; owned issues are never touched). No admin op snapshots the "
         "store ref. Mirrors the matching `olvet` command.",
       olvet_admin_args_schema, handle_admin},
      {"olvet_delete", "delete", "model::Workspace::delete_issue", mutates_always, "MCP-15",
       "Permanently delete an issue by id and prune any dangling plan entries (mirrors `olvet delete`), "
         "returning the deleted id/title and the pruned-entry count. A DONE issue is refused unless "
         "force:true \u2014 guarding landed history, since there is no interactive confirmation.",
       delete_args_schema, handle_delete},
      {"olvet_shelve", "shelve", "model::cli_shelve", mutates_always, "URGE-05",
       "Shelve a `shelved`-labeled issue as retained knowledge (DEC-90): retire it (status declined, leaves "
         "the live queue, stays queryable per DEC-47) WITHOUT the normal implementation-completion gates. The "
         "issue must already carry the `shelved` tier label (add it via olvet_edit) \u2014 use olvet_delete "
         "to remove, or the CLI decline verb to retire a non-shelved issue. A non-empty `reason` is required. "
         "Mirrors `olvet shelve`.",
       shelve_args_schema, handle_shelve},
      {"olvet_decline", "decline", "model::cli_decline", mutates_always, "CORE-07",
       "Decline an issue (DEC-47): retire a rejected idea to status declined so it leaves the live queue "
         "and `plan next` but stays queryable in list/search as rejected knowledge. A non-empty `reason` is "
         "required. Use olvet_supersede instead when the work is replaced by a specific issue, or "
         "olvet_delete to erase a true typo/test record. Mirrors `olvet decline`.",
       decline_args_schema, handle_decline},
      {"olvet_supersede", "supersede", "model::cli_supersede", mutates_always, "CORE-07",
       "Supersede an issue with a replacement (DEC-47): retire the superseded issue (status declined, "
         "leaves the live queue, stays queryable) and record the replacement id so the replacement surfaces "
         "what it replaced. Requires `replacement` (an existing, different issue id) and a non-empty "
         "`reason`. Mirrors `olvet supersede`.",
       supersede_args_schema, handle_supersede},
      {"olvet_version_assess", "version_assess", "model::cli_version_assess", mutates_always, "VER-10",
       "Record or update an issue's version-impact assessment (DEC-128): the SemVer impact enum (`none`, "
         "`patch`, `minor`, `major`) plus the hard facts that justify it. A non-`none` impact requires at "
         "least one fact; an out-of-set enum is rejected. Submitting again overwrites the stored assessment. "
         "No completion-gating or version bump/writeback happens here. Mirrors `olvet version assess`.",
       version_assess_args_schema, handle_version_assess},
      {"olvet_verification", "verification", "model::gates::{configure_verification_requirements,record_verification_result,approve_verification_waiver} (op-dispatched)", mutates_always, "VERI-07",
       "Manage external verification evidence for an issue's exact frozen candidate. `configure` selects "
         "named invariant/required/advisory checks and invalidates prior results and waivers; `record` stores "
         "one external pass/fail result bound to the current commit and tree; `waive` records a narrow human "
         "approval for one exact failed required check. Invariants and blanket waivers are refused.",
       verification_args_schema, handle_verification},
      {"olvet_rename_id", "rename_id", "model::rename_issue_id", mutates_always, "MCP-30",
       "Rename an issue's id (mirrors `olvet rename-id`) \u2014 the proper way to re-categorize (change the "
         "prefix), since the id is the primary key and not an editable field. Updates links/depends_on "
         "references and plan entries across all plans. Returns old_id and new_id.",
       rename_id_args_schema, handle_rename_id},
      {"olvet_set_active", "set_active", "model::gates::set_active", mutates_always, "MCP-06",
       "Set an issue active (subject to the plan-front and scope-contract gates). Returns a structured "
         "BeginVerdict.",
       id_arg_schema, handle_set_active},
      {"olvet_start", "start", "model::gates::start", mutates_always, "MCP-06",
       "Take durable ownership of an issue and create its execution worktree (after the begin gates). You "
         "own the issue until you stop, hand off, are taken over, or complete it \u2014 ownership survives "
         "restarts and machine churn (DEC-112). Resuming your own issue is a silent no-op. Returns a "
         "structured BeginVerdict.",
       id_arg_schema, handle_start},
      {"olvet_stop", "stop", "model::gates::finish", mutates_always, "FIX-188",
       "Release your durable ownership of an issue and remove its execution worktree. A merged execution "
         "branch is removed; an unmerged branch is retained as recovery state. Only the current owner may "
         "stop owned work. Returns the shared compatibility FinishVerdict (success status `FINISHED`). "
         "Mirrors the CLI `finish` behavior using the authoritative Stop vocabulary (DEC-112/DEC-114).",
       id_arg_schema, handle_stop},
      {"olvet_handoff", "handoff", "model::gates::handoff", mutates_always, "OWN-31",
       "Hand an issue you own to another registered PersonId. The durable ownership epoch increments "
         "exactly once; branch and worktree substrate are preserved. Returns a structured HandoffVerdict.",
       handoff_args_schema, handle_handoff},
      {"olvet_done", "done", "model::gates::land", mutates_always, "MCP-43",
       "Complete an issue through the primary DEC-13 lifecycle verb. On a live execution worktree this "
         "auto-commits from the Resolution Contract, runs the gates, fast-forwards main, pushes, and tears "
         "down the worktree; without a worktree it follows the shared-tree completion gates. Compatibility "
         "alias: olvet_land.",
       land_args_schema, handle_land},
      {"olvet_hotfix", "hotfix", "model::gates::hotfix", mutates_always, "FEAT-38",
       "Land an explicitly enumerated dirty tracked-file fix from the shared integration tree in one call "
         "(DEC-117). Creates a synthesized commit, pushes main plus the store, and files a DONE issue labeled "
         "`hotfix`. Any dirty tracked file outside `files` blocks. Returns computed, non-blocking "
         "CONSECUTIVE/FREQUENCY usage nags. Mirrors `olvet hotfix`.",
       hotfix_args_schema, handle_hotfix},
      {"olvet_restore", "restore", "model::gates::restore_preview / restore_apply (op-dispatched)", restore_op_mutates, "REST-02",
       "Typed DEC-75 safe-restore operations over a landed issue's recorded landing identity, selected by "
         "`op` (UI-232/REST-02). `preview` (non-mutating): resolves and verifies the identity against current "
         "history and reports the exact target commit/tree, the expected HEAD an apply must present, the "
         "changed paths, the issues an apply would reopen, and typed refusal facts (dirty tree, diverged, "
         "non-ancestor target, missing/unverified identity). `apply` (requires `expected_head` from a fresh "
         "preview): performs the safe rewind \u2014 one forward snapshot commit whose tree equals the target, "
         "history kept, never a force-push \u2014 reopens the undone issues, and publishes. Fails closed with "
         "no mutation on a stale expected HEAD or any refusal fact. Use only after human restore intent is "
         "established (DEC-62).",
       olvet_restore_args_schema, handle_restore},
      {"olvet_decision", "decision", "model::decision_* (op-dispatched)", decision_op_mutates, "MCP-58",
       "All ADR operations, selected by `op` (DEC-86 \u2014 replaces the olvet_decision_* tools). Reads: "
         "`show` (one ADR in full; `id`), `list` (id/title/status/labels; optional `label`/`text` filters), "
         "`adr` (render one ADR as canonical markdown; `id`). Writes: `new` (author PROPOSED \u2014 "
         "`title`/`decision`/`problem` required, plus optional section fields), `accept` (`id`), `edit` (`id` "
         "+ section fields; `confirm:true`), `supersede` (`superseded_id`/`new_id`/`reason`), `delete` (`id`, "
         "`confirm:true` \u2014 discouraged, prefer supersede per DEC-12). Mirrors `olvet decision <op>`.",
       olvet_decision_args_schema, handle_decision},
  };
}

}  // namespace olvet::mcp::registry
