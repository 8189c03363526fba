// The edit and resolve tools: the command line's edit operation behind JSON arguments,
// with every budget and reference checked first, shape facts recorded beside it, and the
// Resolution Contract assembled from its fields with an optional review line.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/registry.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/workspace.hpp"
#include "toolhost/src/types.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
namespace editing = model::cli::editing;

namespace {

constexpr std::string_view kTierGuidance =
    "The derived routine tier certificate was invalidated by this material edit; re-supply execution, scope, "
    "acceptance, and risk shape facts to re-derive it (DEC-105).";
constexpr std::string_view kVerificationGuidance =
    "Verification must record command + key output + exit code through the real surface; if you only compiled, "
    "write 'built, not behavior-verified'. If this issue's Why states a durable rule, boundary, or contract-shaped "
    "rationale that no ACCEPTED ADR or registered knowledge doc captures, propose capturing it: an ADR if it passes "
    "the DEC-12 rubric, a knowledge doc (DEC-87) if it is narrative.";
// Sent when an issue that needs independent review is resolved without a `review` argument. The
// resolution has been accepted by then; the text only advises.
constexpr std::string_view kReviewMissing =
    "This acceptance=review_needed issue is resolved without **Review:** evidence. Before olvet_done, seek an "
    "independent diff review. Independence means a reviewer context that did not implement the change. Use a review "
    "subagent, a separate session, or a dedicated review command; an unavailable named tool does not mean review is "
    "unavailable. Address relevant findings by fixing them or recording a disposition, and re-run verification if "
    "code changes. Then call olvet_resolve again with a review object containing reviewer, verdict, and "
    "findings_fixed; re-resolving updates the contract. This is advisory and never a done gate (DEC-120).";
constexpr std::string_view kReviewRecorded =
    "Independent review evidence was recorded in the **Review:** line. Before olvet_done, address relevant findings "
    "by fixing them or recording a disposition, and re-run verification if code changes. This remains advisory and "
    "never a done gate (DEC-120).";
// Counted in code points, not bytes, so accented or non-Latin text gets the same room as ASCII.
// The error message in review_text spells the number out, so the two have to change together.
constexpr std::size_t kReviewTextLimit = 300;

// Null both for a missing key and for `args` that are no object, so callers need a single test. A
// key sent with JSON null still gives a pointer and counts as present. The pointer refers into
// `args` and lives no longer than it.
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Turns an exception from the conversion into a ToolError, so handle_edit and handle_resolve can
// pass it on like their other failures.
ToolResult<Json> outcome_value(const editing::EditOutcome& outcome) {
  try {
    nlohmann::ordered_json ordered;
    editing::to_json(ordered, outcome);
    return Json(ordered);
  } catch (const std::exception& e) {
    return ToolError::invalid_params(fmt::format("Failed to serialize outcome: {}", e.what()));
  }
}

// Returns the trimmed text. A missing field, a value of another type and a blank string all leave
// `trimmed` empty and so share one error.
ToolResult<std::string> review_text(const Json& review, std::string_view field) {
  auto it = review.find(field);
  std::string trimmed;
  if (it != review.end() && it->is_string()) trimmed = base::unicode::trim(it->get_ref<const std::string&>());
  if (trimmed.empty()) {
    return ToolError::invalid_params(fmt::format("review.{} is required and must be a non-empty string", field));
  }
  // The review line joins its parts with "; " on a single line. A verdict such as "ok;
  // findings_fixed=9" would otherwise read as a further field.
  if (trimmed.find_first_of(";\r\n") != std::string::npos) {
    return ToolError::invalid_params(fmt::format("review.{} cannot contain semicolons or newlines", field));
  }
  // Exactly 300 code points pass, 301 fail. The count is taken after trimming, so surrounding
  // blanks cost nothing.
  if (base::unicode::code_point_count(trimmed) > kReviewTextLimit) {
    return ToolError::invalid_params(fmt::format("review.{} exceeds the 300-character limit", field));
  }
  return trimmed;
}

// Each element validated alone, exactly as sent: a comma inside is one malformed reference.
void reference_violations(const model::workspace::Workspace& ws, std::string_view id, const Json& args,
                          std::string_view field, std::vector<ValidationViolation>& out) {
  // A value that is absent or no array adds no violations, and elements that are not strings are
  // skipped, just as edit_args_from_json skips them.
  const Json* list = member(args, field);
  if (list == nullptr || !list->is_array()) return;
  for (const Json& element : *list) {
    if (!element.is_string()) continue;
    // For ["A", "B,C"] two checks run, the second on "B,C" as a whole. In the joined form "A,B,C"
    // that comma could no longer be told from a separator, which is why this works on the JSON
    // array and not on the EditArgs.
    const std::vector<std::string> one{element.get<std::string>()};
    const base::Status checked = field == "decisions" ? editing::validate_decision_refs(ws, one)
                                                      : editing::validate_reference_values(ws, id, one, field);
    if (!checked.ok()) out.push_back(ValidationViolation::from_message(std::string(field), checked.message()));
  }
}

}  // namespace

// Brings JSON arguments into the command line's form, where a list is one comma-separated text. A
// key that is absent or of the wrong type leaves its optional unset, which handle_edit reads as
// not given.
model::cli::EditArgs edit_args_from_json(const Json& args) {
  model::cli::EditArgs edit;
  auto text = [&](std::string_view key, std::optional<std::string>& out) {
    const Json* value = member(args, key);
    if (value != nullptr && value->is_string()) out = value->get<std::string>();
  };
  auto joined = [&](std::string_view key, std::optional<std::string>& out) {
    const Json* value = member(args, key);
    if (value == nullptr || !value->is_array()) return;
    std::string all;
    // A flag rather than a test for empty text, because the first element may itself be empty:
    // ["", "b"] must give ",b". Skipped elements leave no gap, so ["a", 3, "b"] gives "a,b".
    bool first = true;
    for (const Json& element : *value) {
      if (!element.is_string()) continue;
      if (!first) all += ',';
      all += element.get_ref<const std::string&>();
      first = false;
    }
    // Set even when nothing was joined: `labels: []` yields an empty text, not an unset optional,
    // and so counts as a field to change.
    out = std::move(all);
  };
  text("title", edit.title);
  text("description", edit.description);
  text("owner", edit.owner);
  joined("labels", edit.labels);
  joined("files", edit.files);
  joined("links", edit.links);
  joined("depends_on", edit.depends_on);
  joined("decisions", edit.decisions);
  return edit;
}

// Handles two independent parts, either of which is enough: text and list fields go through
// cli_edit, shape facts are set on the issue directly. Budgets and references are checked before
// the first change to the workspace.
ToolResult<Json> handle_edit(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  bool shape_given = false;
  // Looks at presence only; whether the values are acceptable is left to issue_shape_facts on the
  // next line. That call runs even when no fact was sent, so this flag decides whether its result
  // is applied.
  for (std::string_view key : {"execution", "scope", "acceptance", "risk"}) shape_given |= member(args, key) != nullptr;
  auto facts = issue_shape_facts(args);
  if (!facts.ok()) return std::move(facts).error();
  bool routine_requested = false;
  if (const Json* labels = member(args, "labels"); labels != nullptr && labels->is_array()) {
    // Only remembered for the reply; the label array itself goes on to edit_args_from_json
    // unchanged.
    routine_requested = std::find(labels->begin(), labels->end(), Json("routine")) != labels->end();
  }
  const model::cli::EditArgs edit = edit_args_from_json(args);
  // Comparing with a default EditArgs covers its fields without listing them. It works because the
  // conversion sets nothing that was not sent.
  const bool fields_given = edit != model::cli::EditArgs{};
  if (!fields_given && !shape_given) {
    return ToolError::invalid_params("olvet_edit requires at least one field to change besides id");
  }
  auto ws = load_issues(root, {*id});
  if (!ws.ok()) return std::move(ws).error();

  // Title, description and reference faults are gathered in one list, so a single reply shows them
  // together. Nothing is edited until the list is known to be empty.
  std::vector<ValidationViolation> violations;
  if (edit.title) violations = cv::title_budget_violations(*edit.title);
  if (edit.description) {
    for (auto& v : cv::contract_field_budget_violations(*edit.description, cv::SCOPE_CONTRACT_FIELDS)) {
      violations.push_back(std::move(v));
    }
  }
  for (std::string_view field : {"links", "depends_on", "decisions"}) reference_violations(*ws, *id, args, field, violations);
  if (!violations.empty()) return ToolError::validation(violations);

  // The reply for a call that gives shape facts alone; an edit of fields replaces it whole.
  Json result = Json{{"id", *id}, {"warnings", Json::array()}, {"tier_invalidated", false}};
  if (fields_given) {
    // Runs before the shape facts are applied, so facts sent along with an edit are set on the
    // already edited issue and have the last word on the routine label.
    auto outcome = editing::cli_edit(*ws, *id, edit);
    if (!outcome.ok()) return ToolError::reworded(outcome.error(), outcome.message());
    auto value = outcome_value(*outcome);
    if (!value.ok()) return value;
    result = std::move(*value);
  }
  if (shape_given) {
    auto issue = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == *id; });
    if (issue == ws->issues.end()) return ToolError::invalid_params(fmt::format("Issue {} not found", *id));
    set_issue_shape_facts(*issue, *facts);
    // Taken off first and put back only if the new facts qualify. The label thus cannot outlive
    // facts that no longer earn it, nor appear twice.
    issue->labels = without_routine_label(std::move(issue->labels));
    if (facts->is_routine()) issue->labels.emplace_back("routine");
    if (auto saved = ws->save(); !saved.ok()) {
      return ToolError::reworded(saved.error(), fmt::format("save failed: {}", saved.message()));
    }
  }
  if (auto tier = result.find("tier_invalidated"); tier != result.end() && *tier == Json(true)) {
    insert_guidance(result, kTierGuidance);
  }
  if (routine_requested) result["routine_label_guidance"] = std::string(kRoutineLabelGuidance);
  return result;
}

// Has three results: an empty optional when `review` is absent, a filled one when it is complete,
// and an error otherwise. `review: null` is present without being an object, so it is an error and
// not an absence.
ToolResult<std::optional<ResolutionReviewInput>> ResolutionReviewInput::from_args(const Json& args) {
  const Json* review = member(args, "review");
  if (review == nullptr) return std::optional<ResolutionReviewInput>();
  if (!review->is_object()) {
    return ToolError::invalid_params(toolhost::types::wrong_type("review", toolhost::types::Expected::Object, *review));
  }
  // An unknown key is refused rather than dropped, so the caller learns that this part of the
  // evidence would not have been recorded.
  for (const auto& [key, value] : review->items()) {
    if (key != "reviewer" && key != "verdict" && key != "findings_fixed") {
      return ToolError::invalid_params(
          fmt::format("unknown review field '{}'; expected reviewer, verdict, findings_fixed", key));
    }
  }
  ResolutionReviewInput out;
  auto count = review->find("findings_fixed");
  // The JSON library keeps signed and unsigned integers apart: a parsed 2 is unsigned, while a
  // value built from a signed int may not be. Both forms are accepted. -1, 2.0 and "2" fall
  // through to the error.
  if (count != review->end() && count->is_number_unsigned()) {
    out.findings_fixed = count->get<std::uint64_t>();
  } else if (count != review->end() && count->is_number_integer() && count->get<std::int64_t>() >= 0) {
    out.findings_fixed = static_cast<std::uint64_t>(count->get<std::int64_t>());
  } else {
    return ToolError::invalid_params("review.findings_fixed is required and must be a non-negative integer");
  }
  auto reviewer = review_text(*review, "reviewer");
  if (!reviewer.ok()) return std::move(reviewer).error();
  auto verdict = review_text(*review, "verdict");
  if (!verdict.ok()) return std::move(verdict).error();
  out.reviewer = std::move(*reviewer);
  out.verdict = std::move(*verdict);
  return std::optional<ResolutionReviewInput>(std::move(out));
}

// Gives back the trimmed texts that went into the contract, not the raw arguments.
Json ResolutionReviewInput::value() const {
  return Json{{"reviewer", reviewer}, {"verdict", verdict}, {"findings_fixed", findings_fixed}};
}

// Puts the optional review line between Verification and Handoff, for example "**Review:**
// reviewer=second session; verdict=approved; findings_fixed=2". Without a review the line is left
// out entirely, with no empty heading.
std::string resolution_contract_text(std::string_view what_changed, std::string_view why, std::string_view verification,
                                     std::string_view handoff, const std::optional<ResolutionReviewInput>& review) {
  std::string text = fmt::format("**What changed:** {}\n\n**Why:** {}\n\n**Verification:** {}\n\n", what_changed, why,
                                 verification);
  if (review) {
    text += fmt::format("**Review:** reviewer={}; verdict={}; findings_fixed={}\n\n", review->reviewer, review->verdict,
                        review->findings_fixed);
  }
  text += fmt::format("**Handoff:** {}", handoff);
  return text;
}

// Assembles and checks the whole contract before loading the workspace, then stores it through the
// same cli_edit that handle_edit uses. The need for a review shapes only the guidance in the
// reply, never whether the call succeeds.
ToolResult<Json> handle_resolve(const fs::path& root, const Json& args) {
  std::string fields[5];
  // The order is a contract with the code below, which reads the id from fields[0] and passes
  // fields[1] to fields[4] on by position.
  constexpr std::string_view kKeys[] = {"id", "what_changed", "why", "verification", "handoff"};
  for (std::size_t i = 0; i < 5; ++i) {
    auto value = required_str(args, kKeys[i]);
    if (!value.ok()) return std::move(value).error();
    fields[i] = std::move(*value);
  }
  const std::string& id = fields[0];
  auto review = ResolutionReviewInput::from_args(args);
  if (!review.ok()) return std::move(review).error();
  const std::string contract = resolution_contract_text(fields[1], fields[2], fields[3], fields[4], *review);
  if (const auto check = cv::validate_resolution_contract(contract); !check.missing.empty()) {
    return ToolError::invalid_params(
        fmt::format("assembled Resolution Contract is incomplete (missing: {})", fmt::join(check.missing, ", ")));
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto issue = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == id; });
  // Worked out before cli_edit is given the workspace, and the iterator is not used after that. An
  // id that is not found simply means no review here; the edit is left to judge it.
  const bool needs_review = issue != ws->issues.end() && issue_needs_independent_review(issue->extra_fields);
  model::cli::EditArgs edit;
  // Only the resolution is set, so the other edit fields stay unset and count as not given.
  edit.resolution = contract;
  auto outcome = editing::cli_edit(*ws, id, edit);
  if (!outcome.ok()) return ToolError::reworded(outcome.error(), outcome.message());
  auto result = outcome_value(*outcome);
  if (!result.ok()) return result;
  if (*review && result->is_object()) (*result)["review"] = (*review)->value();
  insert_guidance(*result, kVerificationGuidance);
  // `*review` is the optional inside the ToolResult, so this asks whether a review was sent, not
  // whether parsing succeeded; a parse error has already returned.
  if (needs_review) insert_guidance(*result, *review ? kReviewRecorded : kReviewMissing);
  return result;
}

}  // namespace olvet::mcp::registry
