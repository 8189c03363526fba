#pragma once
// The card of one row of the visible plan: its place in the sequence, a status ring, the
// issue id and a state label, and (for a row of the project itself) a menu that moves the
// entry earlier or later or removes it. The card only reports what was chosen.

#include <string>
#include <string_view>

#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/views/plan_support.hpp"

namespace olvet::ui::views::plan::plan_row {

struct PlanRowProps {
  execution::PlanPresentationEntry entry;
  plan_support::PlanPosition position;
  ui::Callback<> on_open;
  ui::Callback<> on_remove;
  ui::Callback<bool> on_reorder;  // true: earlier

  friend bool operator==(const PlanRowProps&, const PlanRowProps&) = default;
};

// How a card shows its row's state: its class, label, whether the ring is tinted, and its
// mark ("x", "check", "half" or none).
struct CardLook {
  std::string_view state_class;
  std::string_view label;
  bool tint = false;
  std::string_view mark;

  friend bool operator==(const CardLook&, const CardLook&) = default;
};

CardLook card_look(model::plan::PlanExecutionState state, model::model_types::Status status);
// The index plus one with at least two digits, or an em dash without an index.
std::string sequence_text(const plan_support::PlanPosition& position);
// The ring's static SVG for the look.
std::string_view ring_svg(const CardLook& look);

ui::Node PlanRow(ui::Cx& cx, const PlanRowProps& props);

}  // namespace olvet::ui::views::plan::plan_row
