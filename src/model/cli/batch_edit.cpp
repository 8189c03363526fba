// The batch `edit` and `set` operations: checked against the validation copy, applied
// through the service layer's issue update.
#include <algorithm>

#include <fmt/format.h>

#include "src/model/cli/batch.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/model_ids.hpp"

namespace olvet::model::cli::batch::op_edit {

using model_types::Issue;
using model_types::Status;

namespace {

// The id checks both operations share; the checked id on success.
base::Result<std::string> checked_id(const BatchValidationContext& ctx, std::size_t index,
                                     const BatchCommandEntry& entry, std::string_view op) {
  // An absent id and an empty one get the same error, so the later steps can dereference entry.id
  // freely.
  if (!entry.id || entry.id->empty()) {
    return base::error(fmt::format("command[{}] op={}: missing required field 'id'", index, entry.op));
  }
  const std::string& id = *entry.id;
  // The form is checked before the lookup, so a mistyped id is reported as malformed rather than
  // as not found.
  if (!model_ids::is_valid_issue_id(id)) {
    return base::error(fmt::format("command[{}] op={}: malformed id '{}'", index, op, id));
  }
  const auto& issues = ctx.workspace.issues;
  // The search runs over the validation copy, which by this point also holds the issues
  // prevalidated from this batch's own `new` commands.
  if (std::none_of(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; })) {
    return base::error(fmt::format("command[{}] op={}: issue '{}' not found", index, op, id));
  }
  return id;
}

}  // namespace

// Turns a `set` entry into a validated::Set by checking the id first and then the status, stopping
// at the first error. The result carries the parsed status, so applying it needs no second parse.
base::Result<ValidatedCommand> finalize_set(const BatchValidationContext& ctx, std::size_t index,
                                            const BatchCommandEntry& entry) {
  auto id = checked_id(ctx, index, entry, "set");
  if (!id.ok()) return id.error();
  if (!entry.status) return base::error(fmt::format("command[{}] op=set: missing required field 'status'", index));
  auto status = support::parse_cli_status(*entry.status);
  if (!status.ok()) return base::reworded(status.error(), fmt::format("command[{}] op=set: {}", index, status.message()));
  // Done is refused here and in finalize_edit, so neither operation yields a command that marks an
  // issue done; the message points to landing instead.
  if (*status == Status::Done) {
    return base::error(fmt::format("command[{}] op=set: use 'olvet land {}' to mark an issue done", index, *id));
  }
  return ValidatedCommand{validated::Set{std::move(*id), *status}};
}

// Builds the patch from the entry first, then resolves and checks its references, and tests for an
// empty patch last. It must run after all `new` commands are prevalidated, because ctx.keys is
// complete only then.
base::Result<ValidatedCommand> finalize_edit(const BatchValidationContext& ctx, std::size_t index,
                                             const BatchCommandEntry& entry) {
  auto id = checked_id(ctx, index, entry, "edit");
  if (!id.ok()) return id.error();
  service::IssuePatch patch;
  if (entry.status) {
    auto status = support::parse_cli_status(*entry.status);
    if (!status.ok()) return base::reworded(status.error(), fmt::format("command[{}] op=edit: {}", index, status.message()));
    if (*status == Status::Done) {
      return base::error(fmt::format("command[{}] op=edit: use op=land (or 'olvet land') to mark done", index));
    }
    patch.status = *status;
  }
  // Keeps "field not given" apart from "field given": an absent value stays nullopt, while a
  // present one gives an engaged list even if parsing finds no items. patch_is_empty counts such
  // an empty list as an update.
  const auto list = [](const std::optional<std::string>& value) -> std::optional<std::vector<std::string>> {
    if (!value) return std::nullopt;
    return parse_csv(*value);
  };
  patch.title = entry.title;
  patch.labels = list(entry.labels);
  patch.files = list(entry.files);
  patch.links = list(entry.links);
  patch.depends_on = list(entry.depends_on);
  patch.decision_refs = list(entry.decisions);
  patch.description = entry.description;
  patch.resolution = entry.resolution;
  patch.target_file = entry.file;

  const auto failed = [&](const base::Status& status) {
    return base::reworded(status.error(), fmt::format("command[{}] op=edit '{}': {}", index, *id, status.message()));
  };
  // These two lists go through key resolution, so they may name issues of the same batch by key.
  // Pointers into the patch let the loop write the resolved ids back in place; decision refs are
  // checked separately and unresolved.
  const std::pair<std::optional<std::vector<std::string>>*, std::string_view> ref_lists[] = {
      {&patch.links, "links"}, {&patch.depends_on, "depends_on"}};
  for (const auto& [refs, label] : ref_lists) {
    // A list that was not given must stay nullopt, or the edit would touch a field the entry never
    // mentioned.
    if (!*refs) continue;
    auto resolved = resolve_symbolic_refs(ctx.keys, index, label, **refs);
    if (!resolved.ok()) return resolved.error();
    if (auto checked = editing::validate_reference_values(ctx.workspace, *id, *resolved, label); !checked.ok()) {
      return failed(checked);
    }
    *refs = std::move(*resolved);
  }
  if (patch.decision_refs) {
    if (auto checked = editing::validate_decision_refs(ctx.workspace, *patch.decision_refs); !checked.ok()) {
      return failed(checked);
    }
  }
  if (patch_is_empty(patch)) {
    return base::error(
        fmt::format("command[{}] op=edit '{}': no fields to update; provide at least one field", index, *id));
  }
  // The id is moved only here, after the last error message that formats it.
  return ValidatedCommand{validated::Edit{std::move(*id), std::move(patch)}};
}

// Tests each field that finalize_edit can fill. A field added to the patch has to be added here
// too, or an edit that sets nothing else would be rejected as having no fields to update.
bool patch_is_empty(const service::IssuePatch& patch) {
  return !patch.title && !patch.status && !patch.labels && !patch.files && !patch.links && !patch.depends_on &&
         !patch.decision_refs && !patch.description && !patch.resolution && !patch.target_file;
}

// Applies a patch whose references already hold resolved ids. A failed update becomes a result
// with ok set to false rather than an error, so cli_batch can go on, list every outcome and then
// skip the save.
BatchResult apply_edit(workspace::Workspace& ws, std::string_view id, const service::IssuePatch& patch) {
  if (auto updated = service::update_issue_by_id(ws.issues, id, patch); !updated.ok()) {
    return BatchResult{fmt::format("[FAIL] edit     {}: {}", id, updated.message()), false};
  }
  std::string line = fmt::format("[OK]   edit     {}", id);
  format::append_patch_summary(line, patch);
  return BatchResult{std::move(line), true};
}

// Wraps the status in a one-field patch so that `set` takes the same update path as `edit`. The
// entry serves only the output: the line repeats the status as it was typed, and finalize_set has
// already made sure it is there.
BatchResult apply_set(workspace::Workspace& ws, const BatchCommandEntry& entry, std::string_view id, Status status) {
  service::IssuePatch patch;
  patch.status = status;
  if (auto updated = service::update_issue_by_id(ws.issues, id, patch); !updated.ok()) {
    return BatchResult{fmt::format("[FAIL] set      {}: {}", id, updated.message()), false};
  }
  return BatchResult{fmt::format("[OK]   set      {} \u2192 {}", id, entry.status.value_or("")), true};
}

}  // namespace olvet::model::cli::batch::op_edit
