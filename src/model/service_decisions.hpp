#pragma once
// Decisions (architecture decision records): creation from input, partial edits,
// supersession with its reason on both decisions, section size budgets and selection
// by label and text. Everything works on in-memory decisions; the caller saves.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/service/contract_validation.hpp"

#include <nlohmann/json_fwd.hpp>

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::service_decisions {

namespace cv = service::contract_validation;

struct NewDecisionInput {
  std::string title;
  std::string decision;
  std::string problem;
  std::string scope;
  std::string rule;
  std::string consequences;
  std::string alternatives_rejected;
  std::string operational_impact;
  std::string supporting_note;
  std::vector<std::string> related_issues;
  std::vector<std::string> related_files;
  std::vector<std::string> labels;
  model_types::DecisionStatus status = model_types::DecisionStatus::Proposed;
};

struct DecisionPatch {
  std::optional<std::string> title;
  std::optional<std::string> decision;
  std::optional<std::string> problem;
  std::optional<std::string> scope;
  std::optional<std::string> rule;
  std::optional<std::string> consequences;
  std::optional<std::string> alternatives_rejected;
  std::optional<std::string> operational_impact;
  std::optional<std::string> supporting_note;
  std::optional<std::vector<std::string>> related_issues;
  std::optional<std::vector<std::string>> related_files;
  std::optional<std::vector<std::string>> labels;
};

inline constexpr std::size_t kDecisionSectionLimit = 200;
inline constexpr std::size_t kOtherSectionLimit = 600;

base::Result<model_types::Decision> build_decision(const workspace::Workspace& workspace,
                                                   const NewDecisionInput& input);
base::Status patch_decision(std::vector<model_types::Decision>& decisions, std::string_view id,
                            const DecisionPatch& patch);
base::Status supersede_decision(std::vector<model_types::Decision>& decisions, std::string_view old_id,
                                std::string_view new_id);
// Adds the supersession line to the supporting note of `decision` when it is the old or
// the new one; applying it twice changes nothing.
void apply_supersede_reason(model_types::Decision& decision, std::string_view old_id, std::string_view new_id,
                            std::string_view reason);

std::vector<cv::ValidationViolation> decision_budget_violations(const NewDecisionInput& input);
std::vector<cv::ValidationViolation> decision_patch_budget_violations(const DecisionPatch& patch);
std::optional<cv::ValidationViolation> field_budget_violation(std::string_view key, std::string_view label,
                                                              std::string_view text, std::size_t limit);
// The text trimmed, or "None." when nothing is left.
std::string normalize_required_section(std::string_view text);
// `text` must already be lower-cased by the caller.
std::vector<model_types::Decision> filter_decisions(const std::vector<model_types::Decision>& decisions,
                                                    const std::optional<std::string>& label,
                                                    const std::optional<std::string>& text);

// ----- ADR documents and governing decisions -----------------------------------------

// An accepted decision still in force, as agents see it before they work.
struct GoverningDecisionRef {
  std::string decision_id;
  std::string headline;

  friend bool operator==(const GoverningDecisionRef&, const GoverningDecisionRef&) = default;
};

// {"decision_id", "headline"} in that order.
void to_json(nlohmann::ordered_json& out, const GoverningDecisionRef& ref);

inline constexpr std::string_view kGoverningCardHeading =
    "Governing decisions — review before proposing changes; never contradict an ACCEPTED ADR.\n"
    "Full text: `olvet decision show <id>`\n";

std::string adr_markdown(const model_types::Decision& decision);
void push_markdown_section(std::string& out, std::string_view label, std::string_view text);
// "<lower-case words, at most six, joined by '-'>" with only '-', digits and letters.
std::string adr_slug(std::string_view title);
// Writes "<id>-<slug>.md" into `adr_dir` atomically, replacing an earlier file (or a link)
// of that name; an id holding a path separator or a NUL byte is refused.
base::Status export_decision_adr(const model_types::Decision& decision, const std::filesystem::path& adr_dir);

std::vector<model_types::Decision> accepted_live_decisions(const std::vector<model_types::Decision>& decisions);
std::vector<GoverningDecisionRef> governing_decision_refs(const std::vector<model_types::Decision>& decisions);
std::vector<GoverningDecisionRef> governing_decisions_for_issue(const std::vector<model_types::Decision>& decisions,
                                                                const model_types::Issue& issue);
std::optional<std::string> governing_decisions_card_from_refs(const std::vector<GoverningDecisionRef>& refs);
std::optional<std::string> governing_decisions_card(const std::vector<model_types::Decision>& decisions);
std::optional<std::string> governing_decisions_card_for_issue(const std::vector<model_types::Decision>& decisions,
                                                              const model_types::Issue& issue);

}  // namespace olvet::model::service_decisions
