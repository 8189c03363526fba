#pragma once
// The decision registry's editable text copy of a decision, and the small facts every
// surface of the registry shows the same way: a status's chip text, class word and
// accent colour, a recorded date, and the comma lists of the form.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::ui::app::decision_view {

using model::model_types::Decision;
using model::model_types::DecisionStatus;

// Every editable field of a decision as text; the lists as comma lists. The id, the
// recorded time and the supersession links stay with the stored decision.
struct DecisionForm {
  std::string title;
  std::string decision;
  std::string problem;
  std::string scope;
  std::string rule;
  std::string consequences;
  std::string alternatives_rejected;
  std::string operational_impact;
  std::string supporting_note;
  std::string tags;
  std::string related_issues;
  std::string related_files;
  std::string status;
  std::string supersede_target;
  std::string supersede_reason;

  // The decision's texts, its lists joined with ", ", its status word; no supersede input.
  static DecisionForm from_decision(const Decision& decision);
  // An empty title, "None." in the seven required sections, status "proposed".
  static DecisionForm blank();

  friend bool operator==(const DecisionForm&, const DecisionForm&) = default;
};

// The eight section texts with their headings, as the form and the decision hold them, in
// document order; the supporting note last.
struct SectionField {
  std::string_view label;
  std::string DecisionForm::*form;
  std::string Decision::*decision;
};
inline constexpr std::array<SectionField, 8> kSectionFields = {{
    {"Decision", &DecisionForm::decision, &Decision::decision},
    {"Problem", &DecisionForm::problem, &Decision::problem},
    {"Scope", &DecisionForm::scope, &Decision::scope},
    {"Rule", &DecisionForm::rule, &Decision::rule},
    {"Consequences", &DecisionForm::consequences, &Decision::consequences},
    {"Alternatives Rejected", &DecisionForm::alternatives_rejected, &Decision::alternatives_rejected},
    {"Operational Impact", &DecisionForm::operational_impact, &Decision::operational_impact},
    {"Supporting Note", &DecisionForm::supporting_note, &Decision::supporting_note},
}};

// "PROPOSED", "ACCEPTED" or "SUPERSEDED".
std::string_view status_chip(DecisionStatus status);
// "proposed", "accepted" or "superseded": the chip text in lower case.
std::string_view status_class_word(DecisionStatus status);
// "var(--orange)", "var(--green)" or "var(--ink4)".
std::string_view status_accent(DecisionStatus status);

// The first ten characters of a recorded time (its date), or the whole text when shorter.
std::string recorded_date(std::string_view recorded_at);

// A comma list as the writes read it: split at commas, pieces trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text);

}  // namespace olvet::ui::app::decision_view
