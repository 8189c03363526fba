/*
 * Decides which named plan a new issue belongs to, then enrolls it there. Resolving only reads the
 * plans and yields either a new name or the text of an existing target; enrolling makes the
 * change, so a refused target leaves the plans as they were. The existing target is kept as typed
 * and searched for again, so both steps need the same plans and the same matching rule.
 */
#include "src/model/new_plan.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace olvet::model::new_plan {

namespace {

using base::unicode::ascii_iequals;

constexpr std::string_view kAcceptedForms = "--plan <existing-plan-name>\n--plan new:\"<name>\"";

// Archived plans count too, so their names cannot be reused. ASCII case is ignored: "Alpha" blocks
// "alpha".
bool name_taken(const std::vector<plan::NamedPlan>& named, std::string_view name) {
  for (const auto& p : named) {
    if (ascii_iequals(p.name, name)) return true;
  }
  return false;
}

}  // namespace

std::string existing_plan_list(const std::vector<plan::NamedPlan>& named) {
  if (named.empty()) return "(none yet — create one with new:\"<name>\")";
  std::string out;
  for (const auto& p : named) {
    if (!out.empty()) out += ", ";
    out += p.archived ? fmt::format("{} (archived)", p.name) : p.name;
  }
  return out;
}

std::string plan_target_error(const std::vector<plan::NamedPlan>& named, const std::optional<std::string>& offending) {
  const std::string head = offending ? fmt::format("Error: unknown plan target '{}'.", *offending)
                                     : std::string("Error: issue creation requires an explicit plan target.");
  return fmt::format("{}\n\nAccepted forms (DEC-55 — a named plan is required):\n{}\n\nExisting plans: {}", head,
                     kAcceptedForms, existing_plan_list(named));
}

base::Result<NewPlanTarget> resolve_new_plan_target(const plan::AllPlans& plans,
                                                    const std::optional<std::string>& text) {
  const auto& named = plans.named_plans;
  if (!text || base::unicode::is_blank(*text)) return base::error(plan_target_error(named, std::nullopt));
  const std::string t = base::unicode::trim(*text);
  // Tested before the lookup, so the bare word gets this explanation even if a plan bears that
  // name.
  if (ascii_iequals(t, "backlog")) {
    return base::error(fmt::format(
        "Error: 'backlog' is a status, not a plan target (DEC-55).\n\nEvery new issue must declare a named plan home "
        "— choose an existing plan or create one:\n{}\n\nTo set the issue's status, use --status backlog (separate "
        "from --plan).\nExisting plans: {}",
        kAcceptedForms, existing_plan_list(named)));
  }
  // The prefix matches in any ASCII case, but the colon must follow at once. NEW: "Beta" gives the
  // name Beta: the rest is trimmed, one pair of quotes is removed and the inside is trimmed again.
  // The quotes are optional.
  if (t.size() >= 4 && ascii_iequals(std::string_view(t).substr(0, 3), "new") && t[3] == ':') {
    std::string name = base::unicode::trim(std::string_view(t).substr(4));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = base::unicode::trim(std::string_view(name).substr(1, name.size() - 2));
    }
    // Reached by new: alone and by blank text in quotes.
    if (name.empty()) return base::error(plan_target_error(named, t));
    if (name_taken(named, name)) return base::error(fmt::format("Error: A plan named '{}' already exists.", name));
    return NewPlanTarget{NewPlanTarget::New{std::move(name)}};
  }
  for (const auto& p : named) {
    // Ids must match exactly, names only up to ASCII case. Keep this test equal to the one in
    // enroll_issue_in_declared_plan, or a target accepted here could fail there.
    if (p.id == t || ascii_iequals(p.name, t)) return NewPlanTarget{NewPlanTarget::Existing{t}};
  }
  return base::error(plan_target_error(named, t));
}

base::Status enroll_issue_in_declared_plan(plan::AllPlans& plans, NewPlanTarget target, std::string_view issue_id) {
  if (auto* fresh = std::get_if<NewPlanTarget::New>(&target.kind)) {
    auto id = plans.add_named_plan(fresh->name);
    if (!id.ok()) return id.error();
    // The new plan is found again by the id just returned, since adding it gives no reference to
    // the plan itself.
    for (auto& p : plans.named_plans) {
      if (p.id == *id) p.plan.add(plan::kLocalKey, issue_id);
    }
    return base::ok();
  }
  const std::string& t = std::get<NewPlanTarget::Existing>(target.kind).target;
  for (auto& p : plans.named_plans) {
    if (p.id == t || ascii_iequals(p.name, t)) {
      p.plan.add(plan::kLocalKey, issue_id);
      return base::ok();
    }
  }
  // Reached when the plan was removed or renamed after the target was resolved.
  return base::error(fmt::format("No plan named '{}'.", t));
}

}  // namespace olvet::model::new_plan
