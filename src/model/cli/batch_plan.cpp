// The batch plan operations: refs checked against the validation copy's issues, then
// applied to the active plan of the run's plans, loaded on first use.
#include <algorithm>

#include <fmt/format.h>

#include "base/src/toml/toml_render.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/model_ids.hpp"

namespace olvet::model::cli::batch::op_plan {

using model_types::Issue;
using model_types::Status;
using model::plan::PlanEntry;

// Shared by plan_set, plan_add and plan_remove; op only feeds the messages. Each ref is resolved
// from a batch key, given a project if it has none, parsed and checked against the issues. The
// first bad ref rejects the whole command.
base::Result<std::vector<PlanEntry>> finalize_entries(const BatchValidationContext& ctx, std::size_t index,
                                                      const BatchCommandEntry& entry, std::string_view op) {
  std::vector<std::string> raw;
  // `refs` wins when both fields are present; `id` is then ignored, even if `refs` turns out to be
  // empty and fails.
  if (entry.refs) {
    raw = parse_csv(*entry.refs);
    if (raw.empty()) return base::error(fmt::format("command[{}] op={}: 'refs' must not be empty", index, op));
  } else if (entry.id && !base::unicode::is_blank(*entry.id)) {
    raw.push_back(base::unicode::trim(*entry.id));
  } else {
    return base::error(fmt::format("command[{}] op={}: provide 'refs' or 'id' with at least one plan ref", index, op));
  }

  std::vector<PlanEntry> out;
  for (const std::string& ref : raw) {
    auto resolved = resolve_symbolic_ref(ctx.keys, index, op, ref);
    if (!resolved.ok()) return resolved.error();
    std::string text = base::unicode::trim(*resolved);
    // A bare issue id belongs to the local project: "x" becomes "local/x", while a ref that
    // already has a slash is left as it is. Resolution comes first, so an id that came from a key
    // gets the prefix too.
    if (text.find('/') == std::string::npos) text = fmt::format("local/{}", text);
    const auto parsed = model::plan::parse_plan_ref(text);
    if (!parsed) return base::error(fmt::format("command[{}] op={}: invalid plan ref '{}'", index, op, ref));
    const std::string& key = parsed->project_key;
    const std::string& id = parsed->issue_id;
    // The form of both halves is checked before the ownership test, so a malformed project key is
    // reported as such and not as a foreign project.
    if (!base::toml::toml_render::is_bare_key(base::unicode::trim_view(key))) {
      return base::error(
          fmt::format("command[{}] op={}: invalid plan ref '{}/{}': project key is malformed", index, op, key, id));
    }
    if (!model_ids::is_valid_issue_id(id)) {
      return base::error(
          fmt::format("command[{}] op={}: invalid plan ref '{}/{}': issue id is malformed", index, op, key, id));
    }
    // Only issues of the local project pass, which is why the lookup below can search this
    // workspace by issue id alone.
    if (key != model::plan::kLocalKey) {
      return base::error(
          fmt::format("command[{}] op={}: cannot add {}/{} to plan: plan ownership is local", index, op, key, id));
    }
    const auto& issues = ctx.workspace.issues;
    const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; });
    if (found == issues.end()) {
      return base::error(
          fmt::format("command[{}] op={}: cannot add local/{} to plan: local issue not found", index, op, id));
    }
    if (found->status == Status::Done) {
      return base::error(fmt::format(
          "command[{}] op={}: cannot add local/{} to plan: done issues do not belong in the live sequence", index, op,
          id));
    }
    // Drops repeats and keeps the first position, so the order given is the order of the plan.
    // Comparing parsed entries means "x" and "local/x" count as one, as do a key and the id it
    // stands for.
    if (std::find(out.begin(), out.end(), *parsed) == out.end()) out.push_back(*parsed);
  }
  return out;
}

namespace {

// Loads the plans on the first plan command and reuses them afterwards, so each command sees the
// changes of those before it. Filling the optional also matters to cli_batch, which saves plans
// only if it has a value.
plan::Plan& active_plan(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans) {
  if (!plans) plans = model::plan::AllPlans::load(root);
  return plans->active_plan_mut();
}

}  // namespace

// Empties the active plan only; the other plans keep their entries.
BatchResult apply_clear(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans) {
  active_plan(root, plans).entries.clear();
  return BatchResult{"[OK]   plan_clear", true};
}

BatchResult apply_set_entries(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans,
                              const std::vector<PlanEntry>& entries) {
  // This call must come before the loop, since it is what guarantees that plans holds a value to
  // dereference.
  active_plan(root, plans).entries = entries;
  // An issue is queued in one plan at a time.
  for (const PlanEntry& e : entries) plans->remove_from_inactive_plans(e.project_key, e.issue_id);
  return BatchResult{fmt::format("[OK]   plan_set  {} entries", entries.size()), true};
}

BatchResult apply_add(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans,
                      const std::vector<PlanEntry>& entries) {
  // The reference stays in use while entries are removed from the inactive plans, so that removal
  // must not relocate the active plan.
  model::plan::Plan& active = active_plan(root, plans);
  for (const PlanEntry& e : entries) {
    active.add(e.project_key, e.issue_id);
    plans->remove_from_inactive_plans(e.project_key, e.issue_id);
  }
  // Counts the entries of the command after repeats were dropped, not how many were new to the
  // plan.
  return BatchResult{fmt::format("[OK]   plan_add  {} entries", entries.size()), true};
}

// Touches the active plan alone. As above, the number reported is that of the entries requested.
BatchResult apply_remove(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans,
                         const std::vector<PlanEntry>& entries) {
  model::plan::Plan& active = active_plan(root, plans);
  for (const PlanEntry& e : entries) active.remove(e.project_key, e.issue_id);
  return BatchResult{fmt::format("[OK]   plan_remove {} entries", entries.size()), true};
}

}  // namespace olvet::model::cli::batch::op_plan
