#pragma once
// The registry's editor: the canonical fields of a stored decision, or of a new one, bound
// to the registry's form one field per input event. Nothing reaches the store until the
// primary button, "Link Supersession" or "Accept Now" runs its write.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/ui/app/decision_view/form.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::decision_view {

// div.decision-field with its label above the control.
Node FormField(std::string_view label, Node control);

struct TextAreaFieldProps {
  std::string_view label;
  std::string value;
  std::string_view placeholder;
  Callback<std::string> oninput;

  friend bool operator==(const TextAreaFieldProps&, const TextAreaFieldProps&) = default;
};
Node TextAreaField(Cx& cx, const TextAreaFieldProps& props);

struct DecisionEditSurfaceProps {
  state::AppState app_state;
  Signal<std::uint64_t> local_revision;
  Signal<DecisionForm> form;
  Signal<bool> creating;
  std::optional<Decision> selected;  // absent while composing a new decision
  Decision preview;
  Callback<> on_switch_to_read;
  Callback<> on_created;

  friend bool operator==(const DecisionEditSurfaceProps&, const DecisionEditSurfaceProps&) = default;
};
Node DecisionEditSurface(Cx& cx, const DecisionEditSurfaceProps& props);

}  // namespace olvet::ui::app::decision_view
