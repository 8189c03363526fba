// The maintenance tool: inventory, lint, preflight, the store doctor, takeover, the sweep
// of unowned worktrees and branches, and the store ref's conflicts. Its writing
// operations count as mutations, so they run on the write lane like every other write.
#include <array>
#include <map>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/registry_family.hpp"
#include "src/model/cli/linting.hpp"
#include "src/model/doctor.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/preflight.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace doctor = model::doctor;
namespace store = model::git_remote::store;

namespace {

// Operation names and their handlers, matched byte for byte by `dispatch_op`. By the rule
// `admin_op_mutates` states, an operation it does not name as a read counts as a mutation, so a
// new reading row needs an entry there too. Keep the 7 equal to the number of rows: a row too many
// fails to compile, but a row too few leaves an empty name with a null handler.
constexpr std::array<Operation, 7> kAdminOps = {{
    {"inventory", handle_inventory},
    {"lint", handle_lint},
    {"preflight", handle_preflight},
    {"doctor", handle_doctor},
    {"takeover", handle_takeover},
    {"gc", handle_gc},
    {"resolve-store", handle_resolve_store},
}};

// Stands in when `reason` is missing, blank or not a string, so the ownership transition is given
// a text in each case.
constexpr std::string_view kDefaultTakeoverReason = "explicit takeover via olvet_admin";

// Wraps a message from the model layer as a tool error, which `ToolResult` then takes by implicit
// conversion at the `return`.
ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

// Only the JSON value true counts.
bool flag(const Json& args, std::string_view key) {
  auto it = args.find(key);
  // A missing key is false, and so are the string "true" and the number 1, since neither equals
  // the JSON boolean.
  return it != args.end() && *it == Json(true);
}

// The map is ordered by key, so the rows come out in byte order of the value, not by count: b seen
// once and a seen twice gives a with 2, then b with 1. Starting from `Json::array()` makes an
// empty map an empty array rather than null.
Json counted(const std::map<std::string, std::uint64_t>& counts) {
  Json out = Json::array();
  for (const auto& [value, count] : counts) out.push_back(Json{{"count", count}, {"value", value}});
  return out;
}

// The switch has no default, so a compiler can warn when a new drift state lacks a word. `NoStore`
// breaks out to the final return, which also covers a value outside the enum.
std::string_view drift_word(doctor::StoreDrift drift) {
  switch (drift) {
    case doctor::StoreDrift::InSync:
      return "in_sync";
    case doctor::StoreDrift::Behind:
      return "behind";
    case doctor::StoreDrift::Unsnapshotted:
      return "ahead";
    case doctor::StoreDrift::NoStore:
      break;
  }
  return "no_ref";
}

// Shared by the diagnosis and the heal outcome, so a regression the heal refused has the same four
// keys as in the report and the two can be compared.
Json regressions_value(const std::vector<doctor::ZeroByteStoreRegression>& regressions) {
  Json out = Json::array();
  for (const auto& r : regressions) {
    out.push_back(Json{{"path", r.path},
                       {"predecessor_blob", r.predecessor_blob},
                       {"predecessor_bytes", r.predecessor_bytes},
                       {"predecessor_commit", r.predecessor_commit}});
  }
  return out;
}

Json danglers_value(const std::vector<doctor::DanglingRef>& danglers) {
  Json out = Json::array();
  for (const auto& d : danglers) out.push_back(Json{{"issue_id", d.issue_id}, {"plan", d.plan}});
  return out;
}

Json quarantined_value(const std::vector<doctor::QuarantinedRecord>& records) {
  Json out = Json::array();
  for (const auto& q : records) out.push_back(model::project_store::types::to_json(q));
  return out;
}

}  // namespace

// `healthy` comes from the same `is_healthy` check that `handle_doctor` uses for its status, so
// the two agree for one report. `store_unreadable` is always present: the text when there is one,
// null otherwise.
Json doctor_report_value(const doctor::DoctorReport& report) {
  Json ahead = Json::array();
  for (const auto& a : report.ahead) {
    ahead.push_back(Json{{"ahead_by", a.ahead_by}, {"local_ref", a.local_ref}, {"remote_ref", a.remote_ref}});
  }
  return Json{{"ahead", std::move(ahead)},
              {"dangling_plan_refs", danglers_value(report.dangling_plan_refs)},
              {"healthy", doctor::is_healthy(report)},
              {"quarantined_records", quarantined_value(report.quarantined_records)},
              {"store_drift", drift_word(report.store_drift)},
              {"store_unreadable", report.store_unreadable ? Json(*report.store_unreadable) : Json(nullptr)},
              {"tracked_store_paths", report.tracked_store_paths},
              {"zero_byte_regressions", regressions_value(report.zero_byte_regressions)}};
}

// Turns what the heal did and what it declined to do into JSON; `handle_doctor` derives its status
// from the refused regressions and the unrecoverable danglers listed here.
Json heal_outcome_value(const doctor::HealOutcome& outcome) {
  Json restored = Json::array();
  for (const auto& r : outcome.restored_records) restored.push_back(Json{{"path", r.path}, {"set_aside", r.set_aside}});
  return Json{{"publish", outcome.publish},
              {"reconciled_from_ref", outcome.reconciled_from_ref},
              {"restored_records", std::move(restored)},
              {"refused_zero_byte_regressions", regressions_value(outcome.refused_zero_byte_regressions)},
              {"resnapshotted", outcome.resnapshotted},
              {"unrecoverable_danglers", danglers_value(outcome.unrecoverable_danglers)},
              {"untracked_paths", outcome.untracked_paths}};
}

// The handlers receive the arguments without `op`, so none of them has to expect that key.
ToolResult<Json> handle_admin(const fs::path& root, const Json& args) {
  return dispatch_op("olvet_admin", kAdminOps, root, args);
}

ToolResult<Json> handle_inventory(const fs::path& root, const Json&) {
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  std::map<std::string, std::uint64_t> labels, files, links, depends_on;
  for (const auto& issue : ws->issues) {
    // Labels are folded to ASCII lower case before counting, so "Bug" on one issue and "bug" on
    // another make one row with count 2. Files, links and dependencies are counted as written. The
    // counts are of occurrences, so a value repeated within one issue counts each time.
    for (const auto& label : issue.labels) ++labels[base::unicode::ascii_lower(label)];
    for (const auto& file : issue.files) ++files[file];
    for (const auto& link : issue.links) ++links[link];
    for (const auto& dep : issue.depends_on) ++depends_on[dep];
  }
  return Json{{"depends_on", counted(depends_on)},
              {"files", counted(files)},
              {"labels", counted(labels)},
              {"links", counted(links)}};
}

// A finding is part of a successful answer, not a tool error: two findings give count 2 and `ok`
// false. Only a linter that could not run fails the call.
ToolResult<Json> handle_lint(const fs::path& root, const Json& args) {
  const bool strict = flag(args, "strict");
  auto findings = model::cli::linting::all_lint_findings(root, strict);
  if (!findings.ok()) return failed(findings.message());
  Json list = Json::array();
  for (const auto& finding : *findings) {
    list.push_back(Json{{"file", finding.file}, {"line", finding.line}, {"message", finding.message}});
  }
  // Taken before `list` is moved into the answer below.
  const std::size_t count = list.size();
  return Json{{"count", count}, {"findings", std::move(list)}, {"ok", count == 0}, {"strict", strict}};
}

// The id goes to the report exactly as sent; `required_str` rejects a blank one but does not trim.
ToolResult<Json> handle_preflight(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto report = model::preflight::preflight_report(root, *id);
  if (!report.ok()) return failed(report.message());
  Json value;
  model::preflight::to_json(value, *report);
  return value;
}

ToolResult<Json> handle_doctor(const fs::path& root, const Json& args) {
  auto before = doctor::diagnose(root);
  if (!before.ok()) return failed(before.message());
  // Without `fix` the call ends here, before anything is healed, which is why `admin_op_mutates`
  // can treat it as a read.
  if (!flag(args, "fix")) {
    return Json{{"fixed", false},
                {"report", doctor_report_value(*before)},
                {"status", doctor::is_healthy(*before) ? "HEALTHY" : "FAULTS"}};
  }
  // The heal works from the first diagnosis, and a second one then checks the result, so the
  // status rests on the store as it is afterwards and not only on what the heal reports.
  auto healed = doctor::heal(root, *before);
  if (!healed.ok()) return failed(healed.message());
  auto after = doctor::diagnose(root);
  if (!after.ok()) return failed(after.message());
  std::string_view status = "HEALED";
  // A refusal outranks the other outcomes. One refused regression plus one unrecoverable dangler
  // is REFUSED with `fixed` false; the dangler alone is PARTIAL, and `fixed` is then still true.
  if (!healed->refused_zero_byte_regressions.empty()) {
    status = "REFUSED";
  } else if (!healed->unrecoverable_danglers.empty() || !doctor::is_healthy(*after)) {
    status = "PARTIAL";
  }
  // The heal's publish text is passed on as it wrote it.
  return Json{{"after", doctor_report_value(*after)},
              {"fixed", status != "REFUSED"},
              {"heal", heal_outcome_value(*healed)},
              {"report", doctor_report_value(*before)},
              {"status", status}};
}

// Takes ownership of an issue from another person. The checks run before any change, so an unknown
// id, an issue without an owner and one the caller already owns all return with nothing saved.
ToolResult<Json> handle_takeover(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  const std::string reason = optional_str(args, "reason").value_or(std::string(kDefaultTakeoverReason));
  auto ws = model::workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return failed(ws.message());
  auto actor = model::service_people::resolve_owner_person(*ws);
  if (!actor.ok()) return failed(actor.message());
  // The iterator points into `ws->issues`, so the transition changes the very record that `save`
  // writes; a copy would lose the change. The id must match exactly.
  auto issue = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == *id; });
  if (issue == ws->issues.end()) return failed(fmt::format("issue '{}' not found", *id));
  // There is nobody to take over from, so the answer is a normal BLOCKED value that points to
  // `olvet_start`, not a tool error.
  if (!issue->owner_id) {
    return Json{{"id", *id},
                {"next", fmt::format("olvet_start {}", *id)},
                {"reason", "not_owned"},
                {"status", "BLOCKED"},
                {"taken_over", false}};
  }
  if (*issue->owner_id == *actor) {
    return Json{{"id", *id},
                {"next", fmt::format("olvet_start {} resumes your work", *id)},
                {"owner", *actor},
                {"reason", "already_yours"},
                {"status", "NOOP"},
                {"taken_over", false}};
  }
  // Copied before the transition, which works on this same issue, so the answer can still name the
  // displaced owner.
  const std::string previous = *issue->owner_id;
  auto taken = model::ownership::apply_transition(*issue, model::ownership::OwnershipTransitionKind::Takeover, *actor,
                                                  std::nullopt, reason, model::model_time::current_recorded_at());
  if (!taken.ok()) return failed(taken.message());
  const std::uint64_t epoch = issue->ownership_epoch;
  // Until this save the transition exists only in the loaded workspace; if it fails, the caller
  // gets the error and no TAKEN_OVER.
  if (auto saved = ws->save(); !saved.ok()) return failed(saved.message());
  return Json{{"id", *id},
              {"note", "displaced work is preserved on its execution branch but can no longer complete"},
              {"owner", *actor},
              {"ownership_epoch", epoch},
              {"previous_owner", previous},
              {"status", "TAKEN_OVER"},
              {"taken_over", true}};
}

ToolResult<Json> handle_gc(const fs::path& root, const Json&) {
  auto repo = model::git_remote::runtime::find_repo_root(root);
  if (!repo.ok()) return failed(repo.message());
  auto report = model::git_remote::integration::gc(*repo);
  if (!report.ok()) return failed(report.message());
  // Takes its list by value, so the report stays unchanged while the answer gets a stable order.
  auto sorted = [](std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  // Kept items count as well as removed ones: no removals and one kept unmerged branch gives
  // `empty` false and the status CLEANED.
  const bool empty = report->removed_worktrees.empty() && report->deleted_branches.empty() &&
                     report->kept_unmerged_branches.empty() && report->kept_worktrees.empty();
  return Json{{"report",
               Json{{"empty", empty},
                    {"kept_unmerged_branches", sorted(report->kept_unmerged_branches)},
                    {"removed_branches", sorted(report->deleted_branches)},
                    {"removed_worktrees", sorted(report->removed_worktrees)}}},
              {"status", empty ? "CLEAN" : "CLEANED"}};
}

ToolResult<Json> handle_resolve_store(const fs::path& root, const Json& args) {
  const auto side_text = optional_str(args, "side");
  // No usable `side` means list the conflicts and resolve nothing. A blank string or a number
  // reads as absent too, so it also lists instead of failing.
  if (!side_text) {
    std::vector<store::ConflictedField> fields;
    auto conflicts = store::store_conflict_paths(root, &fields);
    if (!conflicts.ok()) return failed(conflicts.message());
    Json listed{{"conflicts", *conflicts}, {"count", conflicts->size()}};
    // The fields both sides changed, of the records that join field by field.
    if (!fields.empty()) {
      Json named = Json::array();
      for (const auto& f : fields) named.push_back(Json{{"field", f.field}, {"path", f.path}});
      listed["fields"] = std::move(named);
    }
    return listed;
  }
  std::optional<store::StoreConflictSide> side;
  for (auto candidate : {store::StoreConflictSide::KeepMine, store::StoreConflictSide::TakeRemote,
                         store::StoreConflictSide::Newest}) {
    // Compared with the store's own word for each side, so the spelling is not repeated here. The
    // match is exact after trimming: "Keep-Mine" leaves `side` empty and is refused below. A new
    // side must join the candidate list to be accepted.
    if (store::store_conflict_side_word(candidate) == *side_text) side = candidate;
  }
  if (!side) return failed(fmt::format("unknown side '{}' (use keep-mine, take-remote, or newest)", *side_text));
  auto resolved = model::id_collisions::resolve_keeping_both(root, *side);
  if (!resolved.ok()) return failed(resolved.message());
  const auto* report = &resolved->report;
  Json conflicts = Json::array();
  for (const auto& c : report->resolved) {
    Json one{{"kept", c.kept}, {"path", c.path}};
    if (!c.fields.empty()) one["fields"] = c.fields;  // only these took the side; the rest joined
    conflicts.push_back(std::move(one));
  }
  Json out{{"backups", report->backups},
           {"conflicts", std::move(conflicts)},
           {"outcome", store::store_sync_outcome_quoted_text(report->outcome)},
           {"resolved", true},
           {"side", *side_text}};
  // Two different issues under one id are both kept: this clone's took a new id.
  if (!resolved->renumbered.empty()) {
    Json renumbered = Json::array();
    for (const auto& r : resolved->renumbered) renumbered.push_back(Json{{"from", r.from}, {"to", r.to}});
    out["renumbered"] = std::move(renumbered);
  }
  // Reported under its own key, apart from `renumbered`; either key is present only when it has
  // entries.
  if (!resolved->origin_renumbered.empty()) {
    Json renumbered = Json::array();
    for (const auto& r : resolved->origin_renumbered) renumbered.push_back(Json{{"from", r.from}, {"to", r.to}});
    out["origin_renumbered"] = std::move(renumbered);
  }
  return out;
}

}  // namespace olvet::mcp::registry
