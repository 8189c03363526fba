#pragma once
// The decision (ADR) registry of the legacy layout: a header with the number of accepted,
// proposed and superseded decisions, a history strip paging through every decision
// oldest first, one row of cards at a time, with "Export ADR Files" and "New Decision",
// and the selected decision readable or in the editor (or a short briefing when nothing
// is selected). The view owns the selection and the edit state; every change of the
// store goes through the writes, which replace the dashboard's decision list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/decision_view/form.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::decision_view {

enum class DetailMode { Read, Edit };

// Copies of the decisions, stably sorted by the sort key of their ids: DEC-2 before
// DEC-10; equal keys keep their order.
std::vector<Decision> historical_decisions(const std::vector<Decision>& decisions);

// Cards per history page for a window `physical_width` pixels wide at `scale`: 4 below
// 1104 logical pixels, 5 from 1104, 6 from 1266, 7 from 1428; 5 for a width not above 0.
std::size_t history_columns(double physical_width, double scale);

struct HistoryPage {
  std::size_t count = 1;    // pages, at least 1
  std::size_t current = 0;  // the asked-for page, clamped to the last
  std::size_t first = 0;    // history positions shown: [first, end)
  std::size_t end = 0;

  friend bool operator==(const HistoryPage&, const HistoryPage&) = default;
};
HistoryPage history_page(std::size_t history_size, std::size_t columns, std::size_t requested);

// The decision the edit surface previews: the form's texts over the selected decision's
// id, time and links ("DEC-NEW" and `now` without one); a status word the parser
// refuses previews as proposed.
Decision preview_decision(const DecisionForm& form, const std::optional<Decision>& selected, const std::string& now);

struct DecisionViewProps {
  state::AppState app_state;

  friend bool operator==(const DecisionViewProps&, const DecisionViewProps&) = default;
};
Node DecisionView(Cx& cx, const DecisionViewProps& props);

}  // namespace olvet::ui::app::decision_view
