/*
 * Draws one decision as a clickable card and one count as a metric pill. Both work purely from
 * their props; the card formats its date, colour and status through the helpers of `form.hpp` and
 * leaves the effect of a click to its caller.
 */
#include "src/ui/app/decision_view/history_card.hpp"

#include <utility>

#include "src/ui/app/decision_view/writes.hpp"

namespace olvet::ui::app::decision_view {

namespace {

Node div(std::string_view cls, std::string text) { return h("div").cls(cls).text_child(std::move(text)); }

}  // namespace

std::string history_note(const Decision& d) {
  // A section holding the "None." of a blank form is not empty, so such a decision shows "None."
  // here and the Problem section is not consulted.
  for (const std::string* text : {&d.decision, &d.problem, &d.supporting_note}) {
    if (auto line = first_nonempty_line(*text)) return std::move(*line);
  }
  return "No decision recorded yet.";
}

Node DecisionHistoryCard(Cx&, const DecisionHistoryCardProps& p) {
  const Decision& d = p.decision;
  // The whole card is one button. The accepted status, for example, gives the class
  // `decision-status-accepted` and the chip text "ACCEPTED".
  return h("button")
      .cls(p.active ? "plan-card decision-history-card active" : "plan-card decision-history-card")
      .on("click", [onclick = p.onclick](const Event&) { onclick(); })
      .child(h("div")
                 .cls("plan-card-head")
                 .child(h("span").cls("plan-card-tag").text_child("ADR"))
                 .child(h("span").cls("decision-history-recorded").text_child(recorded_date(d.recorded_at))))
      .child(h("div")
                 .cls("plan-card-id")
                 .child(h("div").cls("dot").attr("style", "background:" + std::string(status_accent(d.status))))
                 .text_child(d.id))
      .child(div("plan-card-title decision-history-title", d.title))
      .child(div("decision-history-note", history_note(d)))
      .child(div("plan-card-status decision-status-chip decision-status-" + std::string(status_class_word(d.status)),
                 std::string(status_chip(d.status))));
}

Node MetricPill(Cx&, const MetricPillProps& p) {
  return h("div")
      .cls("decision-metric decision-metric-" + std::string(p.tone))
      .child(div("decision-metric-value", p.value))
      .child(div("decision-metric-label", std::string(p.label)));
}

}  // namespace olvet::ui::app::decision_view
