#pragma once
// One card of the registry's history strip: a decision's recorded date, id, title, a
// one-line note and its status chip; a click anywhere on it calls `onclick`. And the
// registry header's metric pill.

#include <string>
#include <string_view>

#include "src/ui/app/decision_view/form.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::decision_view {

// The first non-blank line of the Decision section, else of the Problem section, else of
// the supporting note, else "No decision recorded yet.".
std::string history_note(const Decision& decision);

struct DecisionHistoryCardProps {
  Decision decision;
  bool active = false;
  Callback<> onclick;

  friend bool operator==(const DecisionHistoryCardProps&, const DecisionHistoryCardProps&) = default;
};
Node DecisionHistoryCard(Cx& cx, const DecisionHistoryCardProps& props);

struct MetricPillProps {
  std::string_view label;
  std::string value;
  std::string_view tone;

  friend bool operator==(const MetricPillProps&, const MetricPillProps&) = default;
};
// div "decision-metric decision-metric-{tone}" with the value above the label.
Node MetricPill(Cx& cx, const MetricPillProps& props);

}  // namespace olvet::ui::app::decision_view
