/*
 * Turns a stored decision into the form's editable text and gives the statuses, dates and lists
 * their shown form. `joined` and `split_list` are the two directions for lists: the first fills
 * the form, the second reads it back.
 */
#include "src/ui/app/decision_view/form.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"

namespace olvet::ui::app::decision_view {

namespace {

// An empty list gives an empty text; "ui" and "cli" give "ui, cli".
std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// Indexed by the status in its declaration order: proposed, accepted, superseded.
constexpr std::array<std::string_view, 3> kAccents = {"var(--orange)", "var(--green)", "var(--ink4)"};

}  // namespace

DecisionForm DecisionForm::from_decision(const Decision& d) {
  DecisionForm f;
  f.title = d.title;
  for (const SectionField& s : kSectionFields) f.*s.form = d.*s.decision;
  f.tags = joined(d.tags);
  f.related_issues = joined(d.related_issues);
  f.related_files = joined(d.related_files);
  f.status = std::string(model::model_types::decision_status_word(d.status));
  return f;
}

// The supporting note is optional and is left out of this list, so it starts empty.
DecisionForm DecisionForm::blank() {
  DecisionForm f;
  for (std::string* section : {&f.decision, &f.problem, &f.scope, &f.rule, &f.consequences, &f.alternatives_rejected,
                               &f.operational_impact}) {
    *section = "None.";
  }
  f.status = "proposed";
  return f;
}

std::string_view status_chip(DecisionStatus status) { return model::model_types::decision_status_label(status); }

std::string_view status_class_word(DecisionStatus status) { return model::model_types::decision_status_word(status); }

// The cast makes the enum's order matter, and `at` throws for a status without a colour instead of
// reading past the array.
std::string_view status_accent(DecisionStatus status) { return kAccents.at(static_cast<std::size_t>(status)); }

std::string recorded_date(std::string_view recorded_at) {
  std::size_t end = 0;
  // Advances by whole decoded characters, so a multi-byte one is not cut in half.
  // "2024-05-01T09:30:00Z" gives "2024-05-01".
  for (int i = 0; i < 10 && end < recorded_at.size(); ++i) (void)base::unicode::decode_utf8(recorded_at, end);
  return std::string(recorded_at.substr(0, end));
}

std::vector<std::string> split_list(std::string_view text) { return model::cli::batch::parse_csv(text); }

}  // namespace olvet::ui::app::decision_view
