// The creation tool: one call files one issue with its Scope Contract, plan home,
// decisions, blockers, labels and shape facts. Calls are idempotent by their mutation
// key: a repeated request answers the issue it made, completing its plan enrolment.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/fnv1a.hpp"
#include "base/src/unicode.hpp"
#include "src/mcp/registry.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/new_issue_labels.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/workspace.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
namespace new_plan = model::new_plan;
using model::plan::AllPlans;
using model::service::CreateOutcome;

namespace {

// Attached by new_outcome_value when a newly created issue ends up without an urgency tier label.
// It is advice in a successful answer and does not hold the creation back.
constexpr std::string_view kUrgencyText =
    "Assess urgency by cost direction if ignored: if left alone and the cost keeps rising \u2192 urgent (cross-plan). "
    "If cost is flat (irritating papercut or big static feature) \u2192 not urgent \u2014 use important/mid/later by "
    "magnitude. shelved = retained knowledge out of next work. One tier label or intentionally unlabeled (DEC-90).";
// Inserted only by created(). A repeated request that finds its issue already made is answered
// without it.
constexpr std::string_view kOwnershipText =
    "You own this issue you just filed \u2014 its scope and its non-duplication. Before it is relied on, search "
    "(olvet_candidates / olvet_list / MORVEX) to confirm the work is not already done and does not duplicate or "
    "overlap another issue, and does not contradict an ACCEPTED ADR. If it does, edit / decline / supersede it now "
    "rather than leave a redundant or conflicting issue for the next agent.";
// The document name passed to create_issue for each issue this tool files.
constexpr std::string_view kDocument = "issues-active.md";

// The bold headings are more than layout. read_request passes this text to validate_scope_contract
// at once, and the start tool later looks up "Out of scope" and "Proof of done" by name in the
// description, so a reworded heading has to change in those places too.
std::string scope_contract(const NewMutationContent& c) {
  return fmt::format("**Concrete change:** {}\n\n**Main surface:** {}\n\n**Proof of done:** {}\n\n**Out of scope:** {}",
                     c.concrete_change, c.main_surface, c.proof_of_done, c.out_of_scope);
}

// Used only on the repeat path, where the issue itself is already stored and just its place in the
// plan could not be completed.
ToolError plan_enrollment_failed(std::string_view message) {
  return ToolError::invalid_params(fmt::format("plan enrollment failed: {}", message));
}

// The checked request up to the workspace load (steps 1 to 7).
struct NewRequest {
  // The part of the request that default_new_mutation_id hashes. The fields below it, files and
  // labels included, do not affect the derived key.
  NewMutationContent content;
  std::vector<std::string> files;
  std::vector<std::string> labels;
  // Labels taken out of the request; the answer lists them so the caller learns they were not
  // applied.
  std::vector<std::string> stripped;
  // Noted from the labels as sent, because "routine" is removed from the list before filtering.
  bool routine_requested = false;
  // Worked out from the final labels, so a tier label that was stripped does not count.
  bool urgency_tier = false;
  // The caller's mutation_id or the derived hash. It is stored on the issue and is what a repeated
  // request is matched by.
  std::string key;
  std::string description;
};

// Reads, normalises and checks the arguments without creating anything, and returns at the first
// failure. The steps depend on each other: labels need the shape facts, and the derived key needs
// the content in its final form.
ToolResult<NewRequest> read_request(const fs::path& root, const Json& args) {
  NewRequest r;
  NewMutationContent& c = r.content;
  std::pair<std::string_view, std::string*> texts[] = {
      {"title", &c.title},           {"plan", &c.plan},
      {"concrete_change", &c.concrete_change}, {"main_surface", &c.main_surface},
      {"proof_of_done", &c.proof_of_done},     {"out_of_scope", &c.out_of_scope}};
  for (auto& [key, out] : texts) {
    auto value = required_str(args, key);
    if (!value.ok()) return std::move(value).error();
    *out = std::move(*value);
  }
  // The default is filled in before the key is derived, so leaving category out and sending "iss"
  // give the same key and count as the same request.
  c.category = optional_str(args, "category").value_or("iss");
  // Both lists must be sent, even when there is nothing to list; normalize_none_sentinel then
  // works on what was sent. The key is hashed from the normalised lists, not from the raw ones.
  for (auto [key, out] : {std::pair{"decisions", &c.decisions}, std::pair{"depends_on", &c.depends_on}}) {
    auto list = required_str_array(args, key);
    if (!list.ok()) return std::move(list).error();
    *out = normalize_none_sentinel(std::move(*list));
  }
  r.files = opt_str_array(args, "files").value_or(std::vector<std::string>());
  auto facts = issue_shape_facts(args);
  if (!facts.ok()) return std::move(facts).error();
  c.facts = *facts;

  const auto registry = model::new_issue_labels::label_registry_for_new_issue(root);
  auto requested = opt_str_array(args, "labels").value_or(std::vector<std::string>());
  // Has to come before the next statement, which moves the requested labels away.
  r.routine_requested = std::find(requested.begin(), requested.end(), "routine") != requested.end();
  // "routine" does not go through the filter as an ordinary label. It is taken out here, and
  // derive_routine_label settles it afterwards from the shape facts and the noted request.
  auto filtered = registry.filter_new_labels(without_routine_label(std::move(requested)));
  if (!filtered.ok()) return ToolError::reworded(filtered.error(), filtered.message());
  r.labels = std::move(filtered->kept);
  r.stripped = std::move(filtered->stripped);
  derive_routine_label(r.labels, r.stripped, c.facts, r.routine_requested);
  // Must follow derive_routine_label, which is handed the label list and has the last word on it.
  r.urgency_tier = model::project_store::types::has_urgency_tier(r.labels);

  // A key from the caller wins over the derived one. The fallback hashes c, so it must stay below
  // every step that fills or normalises the content.
  auto given = optional_str(args, "mutation_id");
  r.key = given ? std::move(*given) : default_new_mutation_id(c);

  r.description = scope_contract(c);
  // Checks the assembled text and not the single arguments, so a field that is present but does
  // not yield a complete section is caught here and named in the error.
  if (const auto check = cv::validate_scope_contract(r.description); !check.missing.empty()) {
    return ToolError::invalid_params(
        fmt::format("assembled Scope Contract is incomplete (missing: {})", fmt::join(check.missing, ", ")));
  }
  return r;
}

// Every budget, plan, decision and blocker problem of a first creation, in that order.
std::vector<ValidationViolation> violations_of(const model::workspace::Workspace& ws, const NewRequest& r,
                                               const base::Result<new_plan::NewPlanTarget>& home) {
  const NewMutationContent& c = r.content;
  // Collects problems instead of stopping at the first, so the caller can mend the whole request
  // in one go.
  std::vector<ValidationViolation> out = cv::title_budget_violations(c.title);
  for (auto& v : cv::contract_field_budget_violations(r.description, cv::SCOPE_CONTRACT_FIELDS)) {
    out.push_back(std::move(v));
  }
  // The plan was resolved by the caller of this function; a failure there is reported beside the
  // other problems. This also means an empty result proves that home holds a target.
  if (!home.ok()) out.push_back(ValidationViolation::from_message("plan", home.message()));
  // Decisions are checked one at a time so that each bad one gets its own entry: three decisions
  // with two unknown give two violations, where a single call for the whole list would give one at
  // most. Blockers are handled the same way below.
  for (const auto& decision : c.decisions) {
    if (auto checked = model::cli::editing::validate_decision_refs(ws, {decision}); !checked.ok()) {
      out.push_back(ValidationViolation::from_message("decisions", checked.message()));
    }
  }
  for (const auto& blocker : c.depends_on) {
    if (auto checked = model::cli::editing::validate_reference_values(ws, "", {blocker}, "depends_on"); !checked.ok()) {
      out.push_back(ValidationViolation::from_message("depends_on", checked.message()));
    }
  }
  return out;
}

ToolResult<Json> created(model::workspace::Workspace& ws, const NewRequest& r,
                         const AllPlans& plans_before) {
  // First creation: resolve the plan, check everything, build the issue in the loaded workspace,
  // enrol it in a copy of the plans, then save both. Until the save, all changes are in memory
  // only, so each earlier return leaves the stored project untouched.
  const NewMutationContent& c = r.content;
  auto home = new_plan::resolve_new_plan_target(plans_before, c.plan);
  // Past this line home is known to be good, because a failed one always adds a violation. The
  // later use of *home relies on that.
  if (auto violations = violations_of(ws, r, home); !violations.empty()) return ToolError::validation(violations);

  model::service::NewIssueInput input{c.title, c.category, r.labels, r.description, std::string(kDocument),
                                      model::model_types::Status::Backlog};
  auto outcome = model::service::create_issue(ws, input, c.decisions, c.depends_on);
  if (!outcome.ok()) return ToolError::reworded(outcome.error(), outcome.message());
  // create_issue reports only the outcome, so the stored issue is found again by its id to receive
  // what NewIssueInput does not carry: files, shape facts and the key.
  auto issue = std::find_if(ws.issues.begin(), ws.issues.end(), [&](const auto& i) { return i.id == outcome->id; });
  if (issue != ws.issues.end()) {
    if (!r.files.empty()) issue->files = r.files;
    set_issue_shape_facts(*issue, c.facts);
    // This field is what completed_new_mutation searches for. It must be set before the save, or a
    // repeated request would not recognise the issue and would file a second one.
    issue->extra_fields.emplace_back(std::string(kMutationIdKey), r.key);
  }

  // The issue and its place in the plan are saved together: a failed save stored neither,
  // so a create answers success exactly when it stored the issue.
  AllPlans plans = plans_before;
  // Enrolment changes the copy, which may include adding the declared plan, and needs the id that
  // create_issue gave out.
  if (auto enrolled = new_plan::enroll_issue_in_declared_plan(plans, *home, outcome->id); !enrolled.ok()) {
    return ToolError::reworded(enrolled.error(), enrolled.message());
  }
  if (auto saved = ws.save_with_plans(plans); !saved.ok()) {
    return ToolError::reworded(saved.error(), fmt::format("save failed: {}", saved.message()));
  }

  auto result = new_outcome_value(*outcome, r.key, "created", r.stripped, r.urgency_tier);
  if (!result.ok()) return result;
  insert_guidance(*result, kOwnershipText);
  // Depends only on the caller having asked for "routine", whether or not the label was kept in
  // the end.
  if (r.routine_requested && result->is_object()) (*result)["routine_label_guidance"] = std::string(kRoutineLabelGuidance);
  return result;
}

// Tells the "new:" form of the plan argument, in any letter case: "NEW: Alpha" matches, "news"
// does not. Callers trim first, since leading spaces would hide the prefix.
bool starts_with_new_form(std::string_view text) {
  return text.size() >= 4 && base::unicode::ascii_iequals(text.substr(0, 4), "new:");
}

// Finds the first plan with this name, ignoring ASCII case, or null. The pointer leads into the
// given plans and is valid only while they live unchanged.
const model::plan::NamedPlan* plan_named(const AllPlans& plans, std::string_view name) {
  for (const auto& named : plans.named_plans) {
    if (base::unicode::ascii_iequals(named.name, name)) return &named;
  }
  return nullptr;
}

}  // namespace

// Derives the key from the content, so sending the same request twice without a mutation_id finds
// the first issue. Files and labels are left out: two requests that differ only there share a key,
// and the second gets the first issue back. Keys are stored with issues, so a change to the seed,
// the field order or the separators makes older requests unrecognisable.
std::string default_new_mutation_id(const NewMutationContent& c) {
  base::fnv1a::Hasher hash{0xd85c1d04cee8cd95ULL};
  // Ends every field. The byte 0xFF does not occur in valid UTF-8, so text cannot imitate it, and
  // "ab" then "c" hashes differently from "a" then "bc".
  constexpr std::string_view kEnd = "\xFF";
  for (const std::string* text : {&c.title, &c.category, &c.plan, &c.concrete_change, &c.main_surface,
                                  &c.proof_of_done, &c.out_of_scope}) {
    hash.feed(*text);
    hash.feed(kEnd);
  }
  for (const auto& decision : c.decisions) {
    hash.feed(decision);
    hash.feed(kEnd);
  }
  // Marks where the decisions stop. Without it, one entry X in decisions with no blockers would
  // feed the same bytes as no decisions with X as a blocker.
  hash.feed("\x1F");
  hash.feed(kEnd);
  for (const auto& blocker : c.depends_on) {
    hash.feed(blocker);
    hash.feed(kEnd);
  }
  hash.feed(c.facts.to_json_text());
  hash.feed(kEnd);
  // Padded to sixteen hex digits, so a hash of 0x2a gives "olvet_new:000000000000002a".
  return fmt::format("olvet_new:{:016x}", hash.finish());
}

// Looks for the issue an earlier call made under this key, first among the loaded issues and then
// through the index, which can know of issues that are not loaded. An empty result sends
// handle_new on to create one.
std::optional<CreateOutcome> completed_new_mutation(const model::workspace::Workspace& ws, std::string_view key) {
  for (const auto& issue : ws.issues) {
    for (const auto& [name, value] : issue.extra_fields) {
      if (name == kMutationIdKey && value == key) return CreateOutcome{issue.id, issue.title, issue.status, {}};
    }
  }
  // Without an index the loaded issues are all there is to go by, and the request counts as new.
  if (!ws.index) return std::nullopt;
  const auto found = ws.index->with_extra_field(kMutationIdKey, key);
  // An index entry counts only if the workspace holds the issue; otherwise the request is treated
  // as a first one. The check also has to come before issue_status is dereferenced below.
  if (!found || !ws.holds_issue(found->issue_id)) return std::nullopt;
  return CreateOutcome{found->issue_id, found->title, *ws.issue_status(found->issue_id), {}};
}

// Builds the answer for both paths; mutation_status tells them apart as "created" or
// "already_created". The optional parts appear only when they have something to say.
ToolResult<Json> new_outcome_value(const CreateOutcome& outcome, std::string_view key, std::string_view mutation_status,
                                   const std::vector<std::string>& stripped_labels, std::optional<bool> urgency_tier) {
  nlohmann::ordered_json ordered;
  model::service::to_json(ordered, outcome);
  Json out(ordered);
  if (!out.is_object()) return out;
  out["mutation"] = Json{{"id", std::string(key)}, {"status", std::string(mutation_status)}};
  if (!stripped_labels.empty()) out["stripped_labels"] = stripped_labels;
  // Compares an optional with false, so three cases differ: false adds the advice, true adds
  // nothing, and an empty optional, as the repeat path passes, adds nothing either.
  if (urgency_tier == false) out["urgency_assessment"] = Json{{"status", "not_set"}, {"guidance", std::string(kUrgencyText)}};
  return out;
}

base::Result<new_plan::NewPlanTarget> resolve_retry_new_plan_target(const AllPlans& plans, std::string_view argument) {
  // Kept as an owned string, because the views taken further down point into it.
  const std::string text = base::unicode::trim(argument);
  if (starts_with_new_form(text)) {
    // The plan the first call created: the name the creation rule gives the argument.
    auto first = new_plan::resolve_new_plan_target(AllPlans{}, text);
    // Resolving against an empty set of plans gives the name the first call would have chosen,
    // free of clashes with plans that exist now. If "new: Alpha" created Alpha, the repeat is
    // turned into the existing plan Alpha instead of a request to create it again.
    if (first.ok()) {
      if (const auto* fresh = std::get_if<new_plan::NewPlanTarget::New>(&first->kind);
          fresh != nullptr && plan_named(plans, fresh->name) != nullptr) {
        return new_plan::NewPlanTarget{new_plan::NewPlanTarget::Existing{fresh->name}};
      }
    }
    // Second try, with the bare text after the four characters of "new:", for when the creation
    // rule gave no name that exists now.
    std::string rest = base::unicode::trim(std::string_view(text).substr(4));
    // Removes one matching pair of quotes, so 'Alpha' becomes Alpha. The length check keeps a lone
    // quote, which is both first and last character, from being taken for a pair.
    if (rest.size() >= 2 && rest.front() == rest.back() && (rest.front() == '"' || rest.front() == '\'')) {
      rest = rest.substr(1, rest.size() - 2);
    }
    if (plan_named(plans, rest) != nullptr) return new_plan::NewPlanTarget{new_plan::NewPlanTarget::Existing{rest}};
  }
  // Ordinary rules for everything else, including a "new:" plan that no longer exists or was never
  // stored.
  return new_plan::resolve_new_plan_target(plans, std::string(argument));
}

base::Status save_completed_new_plan_membership(const fs::path& root, AllPlans plans, std::string_view argument,
                                                std::string_view issue_id) {
  // Works on its own copy of the plans, taken by value, so a failed save leaves the caller's
  // snapshot as loaded. Errors come back with their kind intact, which the caller needs to
  // recognise a stale save.
  auto target = resolve_retry_new_plan_target(plans, argument);
  if (!target.ok()) return target.error();
  if (auto enrolled = new_plan::enroll_issue_in_declared_plan(plans, *target, issue_id); !enrolled.ok()) return enrolled;
  return plans.save(root);
}

std::optional<ToolError> ensure_completed_new_plan_membership(const fs::path& root, const AllPlans& plans,
                                                              std::string_view argument, std::string_view issue_id) {
  // Completes the enrolment for a repeated request, with one further attempt when the save reports
  // stale plans. An empty result means the membership is in place.
  auto saved = save_completed_new_plan_membership(root, plans, argument, issue_id);
  if (saved.ok()) return std::nullopt;
  // Only a stale save is worth repeating; other failures would meet the same obstacle again, so
  // they are reported right away.
  if (!saved.failed_with(base::ErrorKind::stale)) return plan_enrollment_failed(saved.message());
  // The second attempt needs freshly loaded plans, as saving from the old snapshot would be stale
  // again.
  const AllPlans fresh = AllPlans::load(root);
  if (auto target = resolve_retry_new_plan_target(fresh, argument); target.ok()) {
    if (const auto* existing = std::get_if<new_plan::NewPlanTarget::Existing>(&target->kind)) {
      for (const auto& named : fresh.named_plans) {
        // The target may be given as a plan id or as a name, so both are compared; names ignore
        // ASCII case.
        if (named.id != existing->target && !base::unicode::ascii_iequals(named.name, existing->target)) continue;
        for (const auto& entry : named.plan.entries) {
          // Another writer has enrolled the issue in the meantime, so the goal is met without a
          // further save.
          if (entry.issue_id == issue_id) return std::nullopt;
        }
      }
    }
  }
  // Last attempt. If this save is stale too, the error goes to the caller, who can repeat the
  // request under the same key.
  saved = save_completed_new_plan_membership(root, fresh, argument, issue_id);
  if (!saved.ok()) return plan_enrollment_failed(saved.message());
  return std::nullopt;
}

// Checks the arguments, loads issues and plans, then asks whether the key is already known. That
// question must come before created(), whose checks would otherwise judge a repeat as if it were
// new.
ToolResult<Json> handle_new(const fs::path& root, const Json& args) {
  auto request = read_request(root, args);
  if (!request.ok()) return std::move(request).error();
  auto ws = load_issues(root, {});
  if (!ws.ok()) return std::move(ws).error();
  const AllPlans plans = AllPlans::load(root);
  // On a repeat only the key and the plan argument matter. Budgets and references are not checked
  // again, and other content sent under the same key does not alter the stored issue.
  if (auto done = completed_new_mutation(*ws, request->key)) {
    if (auto failed = ensure_completed_new_plan_membership(root, plans, request->content.plan, done->id)) {
      return std::move(*failed);
    }
    // No stripped labels and an empty tier are passed, so the answer carries no label or urgency
    // notes for an issue made earlier.
    return new_outcome_value(*done, request->key, "already_created", {}, std::nullopt);
  }
  return created(*ws, *request, plans);
}

}  // namespace olvet::mcp::registry
