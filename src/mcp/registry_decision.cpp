// The decision tool: reading, authoring, accepting, editing, superseding and deleting
// decisions. Every write applies its change to a fresh load of the project and saves that
// load, so a decision another process stored in between is neither overwritten nor given
// the same id.
#include <array>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/registry_family.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/model_types.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace sd = model::service_decisions;
using model::model_types::Decision;
using model::model_types::DecisionStatus;
using model::workspace::Workspace;

namespace {

// Serves the decision operations, with this table mapping each operation name to its handler.
// Reading handlers load a workspace and turn decisions into JSON or markdown. Creating, accepting,
// editing and superseding first check arguments, then hand a callback to `save_decision_change`,
// which loads again, applies the callback and saves only if it succeeds. Editing and deleting stop
// with a confirmation request until the call carries `confirm` as true. Handlers share no state
// beyond the stored project.
constexpr std::array<Operation, 8> kDecisionOps = {{
    {"show", handle_decision_show},
    {"list", handle_decision_list},
    {"adr", handle_decision_adr},
    {"new", handle_decision_new},
    {"accept", handle_decision_accept},
    {"edit", handle_decision_edit},
    {"supersede", handle_decision_supersede},
    {"delete", handle_decision_delete},
}};

constexpr std::string_view kEditConfirmation =
    "decision_edit changes this ADR IN PLACE \u2014 intended only for typos, wording, or truthing a stale headline, NOT "
    "for changing what the decision means. Per DEC-12, any change of meaning must be a new ADR that supersedes this "
    "one so the reasoning chain survives. If this is genuinely a clarification, re-call olvet_decision_edit with "
    "confirm:true.";
constexpr std::string_view kDeleteConfirmation =
    "Deleting an ADR is the DISCOURAGED path (DEC-12): going forward, supersede instead so the reasoning chain is "
    "preserved. Delete only genuine noise with no live architectural constraint. Re-call olvet_decision_delete with "
    "confirm:true if you are sure.";

ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

std::string_view status_name(DecisionStatus status) { return model::model_types::decision_status_label(status); }

// Gives null instead of leaving the key out, so the JSON of a decision has the same keys whatever
// is set.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The pointer refers into `ws.decisions`: it is valid only while the workspace lives and that
// vector is not changed.
const Decision* find_decision(const Workspace& ws, std::string_view id) {
  auto it = std::find_if(ws.decisions.begin(), ws.decisions.end(), [&](const Decision& d) { return d.id == id; });
  return it == ws.decisions.end() ? nullptr : &*it;
}

// A string argument trimmed; anything else the empty text.
std::string text_or_empty(const Json& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  // A value of the wrong type is read as empty rather than refused, so the optional texts of a new
  // decision never fail on type.
  return it != args.end() && it->is_string() ? base::unicode::trim(it->get_ref<const std::string&>()) : std::string();
}

bool confirmed(const Json& args) {
  if (!args.is_object()) return false;
  auto it = args.find("confirm");
  // Only the JSON boolean true confirms; the text "true" and the number 1 compare unequal to it.
  return it != args.end() && *it == Json(true);
}

Json stripped_json(const std::vector<std::string>& stripped) { return Json(stripped); }

// Returns just the labels the filter took out, for the reply to the caller. The list passed in is
// left unchanged, and an absent list gives an empty result.
ToolResult<std::vector<std::string>> stripped_labels(const std::optional<std::vector<std::string>>& tags) {
  if (!tags) return std::vector<std::string>{};
  auto filtered = model::project_store::types::filter_decision_labels(*tags);
  if (!filtered.ok()) return failed(filtered.message());
  return std::move(filtered->stripped);
}

Json decision_json(const Decision& d) {
  return Json{{"alternatives_rejected", d.alternatives_rejected},
              {"closed_at", optional_text(d.closed_at)},
              {"consequences", d.consequences},
              {"decision", d.decision},
              {"id", d.id},
              {"operational_impact", d.operational_impact},
              {"problem", d.problem},
              {"recorded_at", d.recorded_at},
              {"related_files", d.related_files},
              {"related_issues", d.related_issues},
              {"rule", d.rule},
              {"scope", d.scope},
              {"status", status_name(d.status)},
              {"superseded_by", optional_text(d.superseded_by)},
              {"supersedes", optional_text(d.supersedes)},
              {"supporting_note", d.supporting_note},
              {"tags", d.tags},
              {"title", d.title}};
}

// The decision named by the required `id`, from the call's workspace.
ToolResult<Decision> looked_up(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  const Decision* found = find_decision(*ws, *id);
  if (found == nullptr) return failed(fmt::format("decision '{}' not found", *id));
  // Returned as a copy, because `found` points into the workspace that is destroyed when this
  // function returns.
  return *found;
}

}  // namespace

// Runs load, change and save in that order, with the callback called at most once and before this
// returns, so it may capture the caller's locals by reference. On success the result is the
// workspace as saved.
ToolResult<Workspace> save_decision_change(const fs::path& root,
                                           const std::function<base::Status(Workspace&)>& change) {
  auto ws = Workspace::load(root);
  if (!ws.ok()) return failed(ws.message());
  // A failing callback may leave the workspace half changed. That does no harm, since this local
  // copy is dropped without being saved.
  if (auto changed = change(*ws); !changed.ok()) return failed(changed.message());
  if (auto saved = ws->save(); !saved.ok()) return failed(saved.message());
  return std::move(*ws);
}

ToolResult<Json> handle_decision(const fs::path& root, const Json& args) {
  return dispatch_op("olvet_decision", kDecisionOps, root, args);
}

ToolResult<Json> handle_decision_show(const fs::path& root, const Json& args) {
  auto decision = looked_up(root, args);
  if (!decision.ok()) return std::move(decision).error();
  return decision_json(*decision);
}

ToolResult<Json> handle_decision_list(const fs::path& root, const Json& args) {
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  std::optional<std::string> label = optional_str(args, "label");
  std::optional<std::string> text = optional_str(args, "text");
  // The search text is lowered before filtering, while the label is passed on with its letter case
  // as sent.
  if (text) text = base::unicode::ascii_lower(*text);
  // One page of rows: a store of many decisions does not come back whole.
  const ListPage page(args, kDecisionListPage, kDecisionListMost);
  const auto matched = sd::filter_decisions(ws->decisions, label, text);
  // Both ends are clamped to the number of matches. With 12 matches, offset 10 and limit 5 give
  // rows 10 and 11, and offset 50 gives an empty page instead of reading past the end.
  const std::uint64_t first = std::min<std::uint64_t>(page.offset, matched.size());
  const std::uint64_t last = std::min<std::uint64_t>(first + page.limit, matched.size());
  Json list = Json::array();
  for (std::uint64_t i = first; i < last; ++i) {
    const auto& d = matched[i];
    list.push_back(Json{{"id", d.id}, {"labels", d.tags}, {"status", status_name(d.status)}, {"title", d.title}});
  }
  Json out{{"decisions", std::move(list)}};
  // Receives the count of all matches along with the rows actually returned, as the page alone
  // does not show how many matches there are.
  page.describe(out, matched.size(), last - first);
  return out;
}

ToolResult<Json> handle_decision_adr(const fs::path& root, const Json& args) {
  auto decision = looked_up(root, args);
  if (!decision.ok()) return std::move(decision).error();
  return Json{{"id", decision->id}, {"markdown", sd::adr_markdown(*decision)}};
}

ToolResult<Json> handle_decision_new(const fs::path& root, const Json& args) {
  sd::NewDecisionInput input;
  // Pairs each argument name with the member it fills, so the three required texts share one
  // check. They are read in this order, and the first one missing ends the call.
  for (auto [key, field] : {std::pair{"title", &sd::NewDecisionInput::title},
                            std::pair{"decision", &sd::NewDecisionInput::decision},
                            std::pair{"problem", &sd::NewDecisionInput::problem}}) {
    auto value = required_str(args, key);
    if (!value.ok()) return std::move(value).error();
    input.*field = std::move(*value);
  }
  // These texts are optional and arrive trimmed, unlike the required ones above, which are kept as
  // sent.
  input.scope = text_or_empty(args, "scope");
  input.rule = text_or_empty(args, "rule");
  input.consequences = text_or_empty(args, "consequences");
  input.alternatives_rejected = text_or_empty(args, "alternatives_rejected");
  input.operational_impact = text_or_empty(args, "operational_impact");
  input.supporting_note = text_or_empty(args, "supporting_note");
  input.related_issues = opt_str_array(args, "related_issues").value_or(std::vector<std::string>{});
  input.related_files = opt_str_array(args, "related_files").value_or(std::vector<std::string>{});
  input.labels = opt_str_array(args, "tags").value_or(std::vector<std::string>{});
  // The status is fixed here and not read from the arguments; moving to accepted is a separate
  // operation.
  input.status = DecisionStatus::Proposed;
  // Length limits are checked before any load, and all violations go back in one structured error,
  // so the caller can correct them together.
  if (auto violations = sd::decision_budget_violations(input); !violations.empty()) {
    return ToolError::validation(violations);
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  if (auto refs = model::cli::editing::validate_reference_values(*ws, "", input.related_issues, "related_issues"); !refs.ok()) {
    return failed(refs.message());
  }
  // Computed before the save, so that a label failure is reported while nothing has been stored
  // yet.
  auto stripped = stripped_labels(input.labels);
  if (!stripped.ok()) return std::move(stripped).error();
  std::string id;
  auto saved = save_decision_change(root, [&](Workspace& fresh) -> base::Status {
    auto built = sd::build_decision(fresh, input);
    if (!built.ok()) return built.error();
    // The id is copied out before the decision is moved into the list, because a moved-from string
    // has no dependable content. The reply reads it only after the save succeeded.
    id = built->id;
    fresh.decisions.push_back(std::move(*built));
    return base::ok();
  });
  if (!saved.ok()) return std::move(saved).error();
  return Json{{"id", id}, {"status", "PROPOSED"}, {"stripped_labels", stripped_json(*stripped)}};
}

ToolResult<Json> handle_decision_accept(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto saved = save_decision_change(root, [&](Workspace& fresh) -> base::Status {
    // The decision is searched for in the fresh load, since the change must be made on the
    // workspace that is about to be saved.
    auto it = std::find_if(fresh.decisions.begin(), fresh.decisions.end(), [&](const Decision& d) { return d.id == *id; });
    if (it == fresh.decisions.end()) return base::error(fmt::format("Decision {} not found", *id));
    // A superseded decision already has a successor, and accepting it would put both in force.
    // Accepting one that is already accepted succeeds and saves again.
    if (it->status == DecisionStatus::Superseded) {
      return base::error(fmt::format("Decision {} is superseded and cannot be accepted", *id));
    }
    it->status = DecisionStatus::Accepted;
    return base::ok();
  });
  if (!saved.ok()) return std::move(saved).error();
  return Json{{"id", *id}, {"status", "ACCEPTED"}};
}

ToolResult<Json> handle_decision_edit(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  // `id` and `confirm` do not count as changes, so a call with only those two is refused. This
  // comes before the confirmation step, so the caller is not asked to confirm an edit that names
  // no change.
  const bool has_field = std::any_of(args.items().begin(), args.items().end(),
                                     [](const auto& item) { return item.key() != "id" && item.key() != "confirm"; });
  if (!has_field) return failed("olvet_decision_edit requires at least one field to change besides id");
  if (!confirmed(args)) {
    // A normal result and not an error: nothing has been loaded or changed, and the caller is
    // expected to repeat the call with confirmation.
    return Json{{"id", *id},
                {"message", kEditConfirmation},
                {"status", "confirmation_required"},
                {"to_change_meaning", "olvet_decision_new + olvet_decision_supersede"}};
  }
  // A field without a value is one the caller did not supply. Blank text also reads as no value,
  // so sending "" for a title is the same as leaving it out, whereas an empty array arrives as an
  // empty list.
  sd::DecisionPatch patch;
  patch.title = optional_str(args, "title");
  patch.decision = optional_str(args, "decision");
  patch.problem = optional_str(args, "problem");
  patch.scope = optional_str(args, "scope");
  patch.rule = optional_str(args, "rule");
  patch.consequences = optional_str(args, "consequences");
  patch.alternatives_rejected = optional_str(args, "alternatives_rejected");
  patch.operational_impact = optional_str(args, "operational_impact");
  patch.supporting_note = optional_str(args, "supporting_note");
  patch.related_issues = opt_str_array(args, "related_issues");
  patch.related_files = opt_str_array(args, "related_files");
  patch.labels = opt_str_array(args, "tags");
  if (auto violations = sd::decision_patch_budget_violations(patch); !violations.empty()) {
    return ToolError::validation(violations);
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  // References are checked only when the call sends them, so an edit to other fields does not
  // depend on the references already stored.
  if (patch.related_issues) {
    if (auto refs = model::cli::editing::validate_reference_values(*ws, "", *patch.related_issues, "related_issues"); !refs.ok()) {
      return failed(refs.message());
    }
  }
  auto stripped = stripped_labels(patch.labels);
  if (!stripped.ok()) return std::move(stripped).error();
  // No lookup of the id precedes this; the status from `patch_decision` decides, and its failure
  // prevents the save.
  auto saved = save_decision_change(
      root, [&](Workspace& fresh) { return sd::patch_decision(fresh.decisions, *id, patch); });
  if (!saved.ok()) return std::move(saved).error();
  return Json{{"id", *id}, {"stripped_labels", stripped_json(*stripped)}};
}

ToolResult<Json> handle_decision_supersede(const fs::path& root, const Json& args) {
  auto old_id = required_str(args, "superseded_id");
  if (!old_id.ok()) return std::move(old_id).error();
  auto new_id = required_str(args, "new_id");
  if (!new_id.ok()) return std::move(new_id).error();
  auto reason = required_str(args, "reason");
  if (!reason.ok()) return std::move(reason).error();
  // `required_str` accepts text with outer blanks, so the reason is trimmed once here and the same
  // text is both stored and returned.
  const std::string trimmed = base::unicode::trim(*reason);
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  std::vector<std::string> affected;
  auto saved = save_decision_change(root, [&](Workspace& fresh) -> base::Status {
    // Collects the active and backlog issues that refer to the old decision. They are only
    // reported to the caller, not changed, and reading them from the fresh load makes the list
    // agree with the state being saved.
    for (const auto& issue : fresh.issues) {
      const bool live = issue.status == model::model_types::Status::Active ||
                        issue.status == model::model_types::Status::Backlog;
      if (live && std::find(issue.decision_refs.begin(), issue.decision_refs.end(), *old_id) != issue.decision_refs.end()) {
        affected.push_back(issue.id);
      }
    }
    // The replacement must succeed before any reason is written. The reason step then visits every
    // decision and receives both ids along with the text.
    if (auto done = sd::supersede_decision(fresh.decisions, *old_id, *new_id); !done.ok()) return done;
    for (auto& decision : fresh.decisions) sd::apply_supersede_reason(decision, *old_id, *new_id, trimmed);
    return base::ok();
  });
  if (!saved.ok()) return std::move(saved).error();
  return Json{{"affected_live_issue_count", affected.size()},
              {"affected_live_issues", affected},
              {"reason", trimmed},
              {"status", "SUPERSEDED"},
              {"superseded", *old_id},
              {"superseded_by", *new_id}};
}

ToolResult<Json> handle_decision_delete(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  // The check precedes the load, so an unconfirmed call gets this answer even for an id that does
  // not exist.
  if (!confirmed(args)) {
    return Json{{"id", *id},
                {"message", kDeleteConfirmation},
                {"prefer", "olvet_decision_supersede"},
                {"status", "confirmation_required"}};
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto removed = ws->delete_decision(*id);
  if (!removed.ok()) return failed(removed.message());
  // The id and title come from the decision handed back by the deletion, so the reply can name
  // what was removed without another lookup.
  return Json{{"deleted", true}, {"id", removed->id}, {"title", removed->title}};
}

}  // namespace olvet::mcp::registry
