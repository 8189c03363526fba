#pragma once
// The issue form: the person and decision choices, the seed a form starts from, the
// values being edited, the checked submission it hands to its host, and the form itself.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::issue_form {

using ui::Callback;
using ui::Cx;
using ui::Node;

// One person offered as a choice: `id` is the user identifier the choice sets, `name`
// what it shows.
struct V3PersonOption {
  std::string id;
  std::string name;

  friend bool operator==(const V3PersonOption&, const V3PersonOption&) = default;
};

// One governing decision offered as a choice.
struct V3DecisionOption {
  std::string id;
  std::string title;

  friend bool operator==(const V3DecisionOption&, const V3DecisionOption&) = default;
};

// The initial values of one form; no `id` means a new issue.
struct V3FormSeed {
  std::optional<std::string> id;
  std::string title;
  std::string category;  // the id prefix, shown only for a new issue
  std::string status;    // lower-case status word; empty stands for "active"
  std::optional<std::string> owner;
  std::string labels;  // comma-separated
  std::vector<std::string> decisions;
  std::string concrete_change;
  std::string main_surface;
  std::string proof_of_done;
  std::string out_of_scope;

  friend bool operator==(const V3FormSeed&, const V3FormSeed&) = default;
};

// One checked submission.
struct V3FormSubmit {
  std::optional<std::string> id;
  std::string title;     // trimmed
  std::string category;  // trimmed
  std::string status;    // as held, neither trimmed nor checked
  std::optional<std::string> owner;
  std::vector<std::string> labels;
  std::vector<std::string> decisions;  // in selection order
  std::string body;  // the scope contract

  friend bool operator==(const V3FormSubmit&, const V3FormSubmit&) = default;
};

// The values being edited, taken from the seed once.
struct FormValues {
  std::string title;
  std::string category;
  std::string status;
  std::string owner;  // empty: unassigned
  std::string labels;
  std::vector<std::string> decisions;
  std::string concrete_change;
  std::string main_surface;
  std::string proof_of_done;
  std::string out_of_scope;

  friend bool operator==(const FormValues&, const FormValues&) = default;
};

// The status chips: (value, text), in display order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStatusChoices = {
    {{"active", "Active"}, {"backlog", "Backlog"}, {"done", "Done"}}};

FormValues form_values(const V3FormSeed& seed);

// Removes the first element equal to `id`, or appends it: the list keeps selection order.
std::vector<std::string> toggle_decision(std::vector<std::string> decisions, std::string_view id);

// The four trimmed scope-contract fields in their template, without a final line break.
std::string compose_body(std::string_view concrete_change, std::string_view main_surface,
                         std::string_view proof_of_done, std::string_view out_of_scope);

// The submission of the values (a new issue when `id` is absent), or the message of the
// first check it fails.
base::Result<V3FormSubmit> submission(const FormValues& values, const std::optional<std::string>& id);

// ---- The form ------------------------------------------------------------------------

// The form's inputs; the seed is read once, at mount; callbacks compare by identity.
struct IssueFormProps {
  V3FormSeed seed;
  std::vector<V3PersonOption> people;
  std::vector<V3DecisionOption> decision_options;
  Callback<V3FormSubmit> on_submit;
  Callback<> on_cancel;
  Callback<std::string> on_delete;
  // While true the project is still being read: the form keeps what is typed and its save
  // waits, saying so.
  ui::Signal<bool> loading;

  friend bool operator==(const IssueFormProps&, const IssueFormProps&) = default;
};

// The editor of one issue (a new one when the seed has no id).
Node IssueForm(Cx& cx, const IssueFormProps& props);

}  // namespace olvet::ui::home::issue_form
