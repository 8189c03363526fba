// The decompose tool: new children carved from a parent and existing issues linked under
// it, every child checked before any is made, and children, shape facts and both
// directions of the lineage stored in one write.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "src/mcp/registry.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/new_issue_labels.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/decomposition.hpp"
#include "src/model/workspace.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
namespace service = model::service;
using model::plan::AllPlans;

namespace {

// Goes into every successful reply through insert_guidance, including one that only links existing
// issues and attests no shape facts.
constexpr std::string_view kShapeGuidance =
    "For each child, attest four shape facts: execution \u2014 is the recipe mechanical or does it require reasoning? "
    "scope \u2014 can a deterministic enumerator find the complete work set? acceptance \u2014 do the stated checks "
    "decisively accept the result without smarter diff review? risk \u2014 is it local/reversible and outside "
    "protected areas? Olvet derives `routine` only from mechanical + closed + decisive + ordinary; never set "
    "`routine` directly (DEC-105).";

// One child after its checks. The halves part ways later: service::decompose takes the specs
// alone, while the facts wait in a parallel vector until the new issues have ids.
struct CheckedChild {
  service::ChildSpec spec;
  IssueShapeFacts facts;
};

// Checks one child and builds its spec without changing the workspace. `stripped` and
// `routine_requested` gather over the whole batch, so one reply can speak for all children. The
// first fault is returned at once and ends the call.
ToolResult<CheckedChild> check_child(const model::workspace::Workspace& ws,
                                     const model::project_store::types::LabelRegistry& labels, const Json& child,
                                     std::vector<std::string>& stripped, bool& routine_requested) {
  CheckedChild out;
  auto title = required_str(child, "title");
  if (!title.ok()) return std::move(title).error();
  const std::string category = optional_str(child, "category").value_or("iss");
  std::string contract[4];
  constexpr std::string_view kKeys[] = {"concrete_change", "main_surface", "proof_of_done", "out_of_scope"};
  // Position ties the key to its heading: contract[0] to contract[3] fill the description below in
  // this order. Reordering kKeys alone would file texts under the wrong headings.
  for (std::size_t i = 0; i < 4; ++i) {
    auto value = required_str(child, kKeys[i]);
    if (!value.ok()) return std::move(value).error();
    contract[i] = std::move(*value);
  }
  auto decisions = required_str_array(child, "decisions");
  if (!decisions.ok()) return std::move(decisions).error();
  auto depends_on = required_str_array(child, "depends_on");
  if (!depends_on.ok()) return std::move(depends_on).error();
  auto facts = issue_shape_facts(child);
  if (!facts.ok()) return std::move(facts).error();
  out.facts = *facts;

  auto requested = opt_str_array(child, "labels").value_or(std::vector<std::string>());
  // Noted before `requested` is moved away and the routine label taken out of it; after the next
  // line the wish could no longer be seen.
  const bool wants_routine = std::find(requested.begin(), requested.end(), "routine") != requested.end();
  auto filtered = labels.filter_new_labels(without_routine_label(std::move(requested)));
  if (!filtered.ok()) return ToolError::reworded(filtered.error(), filtered.message());
  // Comes after the registry filter and before the stripped labels are copied to the batch's list.
  // It is handed both lists together with the facts, so the label rests on what was attested and
  // not on the request alone.
  derive_routine_label(filtered->kept, filtered->stripped, out.facts, wants_routine);
  stripped.insert(stripped.end(), filtered->stripped.begin(), filtered->stripped.end());
  routine_requested |= wants_routine;

  std::string description =
      fmt::format("**Concrete change:** {}\n\n**Main surface:** {}\n\n**Proof of done:** {}\n\n**Out of scope:** {}",
                  contract[0], contract[1], contract[2], contract[3]);
  std::vector<std::string_view> missing;
  // Tests the assembled description, the very text the issue will carry, rather than the separate
  // arguments. Missing headings are collected first, so one error names them together, whereas the
  // argument checks above stop at the first.
  for (std::string_view label : cv::SCOPE_CONTRACT_FIELDS) {
    if (!cv::field_present(description, label)) missing.push_back(label);
  }
  if (!missing.empty()) {
    return ToolError::invalid_params(
        fmt::format("child '{}' Scope Contract is incomplete (missing: {})", *title, fmt::join(missing, ", ")));
  }
  // Normalised before validation, so the validators see the same lists that the spec will carry.
  out.spec.decision_refs = normalize_none_sentinel(std::move(*decisions));
  out.spec.depends_on = normalize_none_sentinel(std::move(*depends_on));
  if (auto checked = model::cli::editing::validate_decision_refs(ws, out.spec.decision_refs); !checked.ok()) {
    return ToolError::reworded(checked.error(), checked.message());
  }
  // No child of this call is in the workspace yet, so a sibling cannot be found there as a
  // dependency.
  if (auto checked = model::cli::editing::validate_reference_values(ws, "", out.spec.depends_on, "depends_on");
      !checked.ok()) {
    return ToolError::reworded(checked.error(), checked.message());
  }
  // Title and description are moved out here. Anything that quotes them, such as the
  // incomplete-contract error above, has to run earlier.
  out.spec.input = service::NewIssueInput{std::move(*title),       category,
                                          std::move(filtered->kept), std::move(description),
                                          "issues-active.md",      model::model_types::Status::Backlog};
  return out;
}

// Turns a service outcome into the reply value. An exception from the conversion becomes a
// ToolError, because handlers report failure through their return value.
template <class Outcome>
ToolResult<Json> ordered_value(const Outcome& outcome) {
  try {
    nlohmann::ordered_json ordered;
    service::to_json(ordered, outcome);
    return Json(ordered);
  } catch (const std::exception& e) {
    return ToolError::invalid_params(fmt::format("Failed to serialize outcome: {}", e.what()));
  }
}

}  // namespace

// Works in stages on one loaded workspace: read the arguments, check the children, create and link
// in memory, enroll in the plan, then save once. A return before the save gives up all that was
// prepared in memory, so a new step that can fail belongs ahead of it.
ToolResult<Json> handle_decompose(const fs::path& root, const Json& args) {
  auto parent = required_str(args, "parent");
  if (!parent.ok()) return std::move(parent).error();
  const Json* children = nullptr;
  std::vector<std::string> link;
  if (args.is_object()) {
    // Stays null for an absent, empty or non-array `children`, which makes the call link-only. The
    // pointer refers into `args`, so the array is not copied.
    if (auto it = args.find("children"); it != args.end() && it->is_array() && !it->empty()) children = &*it;
    if (auto it = args.find("link"); it != args.end() && it->is_array()) {
      for (const Json& element : *it) {
        // Elements that are not strings are passed over: `link: [7]` leaves the list empty and,
        // without children, ends in the error below.
        if (element.is_string()) link.push_back(element.get<std::string>());
      }
    }
  }
  if (children == nullptr && link.empty()) {
    return ToolError::invalid_params("decompose requires at least one of 'children' (new) or 'link' (existing ids)");
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  const auto labels = model::new_issue_labels::label_registry_for_new_issue(root);

  // `specs` and `facts` grow in step, one entry per child, so facts[i] belongs to specs[i].
  std::vector<service::ChildSpec> specs;
  std::vector<IssueShapeFacts> facts;
  std::vector<std::string> stripped;
  bool routine_requested = false;
  if (children != nullptr) {
    for (const Json& child : *children) {
      auto checked = check_child(*ws, labels, child, stripped, routine_requested);
      if (!checked.ok()) return std::move(checked).error();
      specs.push_back(std::move(checked->spec));
      facts.push_back(checked->facts);
    }
  }

  std::optional<service::DecomposeOutcome> made;
  // Loaded for link-only calls too, since the save below takes the plans in either case.
  AllPlans plans = AllPlans::load(root);
  if (children != nullptr) {
    auto outcome = service::decompose(*ws, plans.named_plans, *parent, std::move(specs));
    if (!outcome.ok()) return ToolError::reworded(outcome.error(), outcome.message());
    // Pairs created children with their facts by position, which relies on decompose answering in
    // the order of `specs`. The issue itself is looked up by id in the workspace.
    for (std::size_t i = 0; i < outcome->children.size() && i < facts.size(); ++i) {
      auto issue = std::find_if(ws->issues.begin(), ws->issues.end(),
                                [&](const auto& each) { return each.id == outcome->children[i].id; });
      if (issue != ws->issues.end()) set_issue_shape_facts(*issue, facts[i]);
    }
    made = std::move(*outcome);
  }
  std::optional<service::LinkDecompositionOutcome> linked;
  if (!link.empty()) {
    // Works on the same in-memory issues after the children were made, so both changes reach disk
    // in one save. A failure here also gives up the new children.
    auto outcome = service::link_decomposition(ws->issues, *parent, link);
    if (!outcome.ok()) return ToolError::reworded(outcome.error(), outcome.message());
    linked = std::move(*outcome);
  }
  // The children and their places in the parent's plan are saved together: a failed save
  // stored none of them.
  if (made && made->inherited_plan_id) {
    // If one child cannot be enrolled, the call returns before the save, and the enrolments
    // already made for its siblings are given up too.
    for (const auto& child : made->children) {
      const model::new_plan::NewPlanTarget target{model::new_plan::NewPlanTarget::Existing{*made->inherited_plan_id}};
      if (auto enrolled = model::new_plan::enroll_issue_in_declared_plan(plans, target, child.id); !enrolled.ok()) {
        return ToolError::reworded(enrolled.error(), enrolled.message());
      }
    }
  }
  if (auto saved = ws->save_with_plans(plans); !saved.ok()) {
    return ToolError::reworded(saved.error(), fmt::format("save failed: {}", saved.message()));
  }

  // One of the two is set by now: the argument check demanded children or links, and each branch
  // fills its optional or returns. So `*linked` is valid whenever `made` is empty. With both, the
  // new children form the base and the link result is nested under "linked".
  auto result = made ? ordered_value(*made) : ordered_value(*linked);
  if (!result.ok()) return result;
  if (made && linked && result->is_object()) {
    (*result)["linked"] = Json{{"parent_id", linked->parent_id}, {"linked", linked->linked}};
  }
  insert_guidance(*result, kShapeGuidance);
  if (!stripped.empty() && result->is_object()) (*result)["stripped_labels"] = stripped;
  // Follows the request, not the result: the guidance is added even when the facts earned the
  // label.
  if (routine_requested && result->is_object()) (*result)["routine_label_guidance"] = std::string(kRoutineLabelGuidance);
  return result;
}

}  // namespace olvet::mcp::registry
