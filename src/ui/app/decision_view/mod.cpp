/*
 * Assembles the decision registry: it sorts the stored decisions, cuts out one page for the
 * history strip, and shows a briefing, the reader or the editor below it. Four signals steer the
 * lower pane: the selected id, the creating flag, the detail mode and the form. Handlers that open
 * a decision or start a new one set all four together, so the form's text matches the decision on
 * show. An effect selects the last decision in order when nothing valid is selected. The editor
 * gets a preview computed from the form, which is never written to the store here.
 */
#include "src/ui/app/decision_view/mod.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "base/src/unicode.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_time.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/decision_view/edit_surface.hpp"
#include "src/ui/app/decision_view/history_card.hpp"
#include "src/ui/app/decision_view/read_surface.hpp"
#include "src/ui/app/decision_view/writes.hpp"

namespace olvet::ui::app::decision_view {

namespace {

Node div(std::string_view cls, std::string text) { return h("div").cls(cls).text_child(std::move(text)); }

// Fills the lower pane when nothing is being created and no selected decision is found, as with an
// empty registry.
Node briefing() {
  return h("section")
      .cls("focus-briefing decision-focus")
      .child(h("div").cls("focus-briefing-head").child(
          h("div")
              .child(div("focus-briefing-kicker", "Decision Record"))
              .child(div("focus-briefing-note", "Select a decision from the history strip or start a new one."))))
      .child(h("div")
                 .cls("focus-briefing-shell decision-empty-shell")
                 .child(h("div").cls("focus-briefing-accent").attr("style", "background-color:var(--ink4)"))
                 .child(h("div").cls("focus-briefing-body")));
}

}  // namespace

std::vector<Decision> historical_decisions(const std::vector<Decision>& decisions) {
  // Sorts pairs of key and index, so a key is computed once per decision and the decisions
  // themselves are copied just once, in final order. The stable sort keeps the input order for
  // equal keys. Callers take the last element as the newest.
  std::vector<std::pair<model::model_ids::IssueIdSortKey, std::size_t>> order;
  order.reserve(decisions.size());
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    order.emplace_back(model::model_ids::issue_id_sort_key(decisions[i].id), i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Decision> out;
  out.reserve(decisions.size());
  for (const auto& entry : order) out.push_back(decisions[entry.second]);
  return out;
}

std::size_t history_columns(double physical_width, double scale) {
  const double width = physical_width / scale;
  // Not above 0 (and not a number, for a scale of 0 with no width): the middle count.
  if (!(width > 0)) return 5;
  // A width of 1280 gives (976 + 10) / 162 = 6.08, so 6 columns; 2560 physical pixels at scale 2
  // give the same. A width of 500 is raised to 304 after the subtraction, fits 1, and ends at the
  // minimum of 4.
  const double fitted = std::floor((std::max(width - 236 - 40 - 28, 304.0) + 10) / 162);
  // Clamping comes before the cast because a scale of 0 with a positive width makes `fitted`
  // infinite, which has no integer value; it becomes 7.
  return static_cast<std::size_t>(std::clamp(fitted, 4.0, 7.0));
}

// `columns` must not be 0; `history_columns` returns 4 to 7. With 13 decisions, 5 columns and page
// 9 requested, the count is (13 + 4) / 5 = 3, the current page is 2, and the range runs from 10 up
// to but not including 13.
HistoryPage history_page(std::size_t history_size, std::size_t columns, std::size_t requested) {
  HistoryPage page;
  // An empty history counts as one decision here, so there is at least one page and `page.count -
  // 1` below cannot wrap around.
  page.count = (std::max<std::size_t>(history_size, 1) + columns - 1) / columns;
  page.current = std::min(requested, page.count - 1);
  page.first = std::min(page.current * columns, history_size);
  page.end = std::min(page.first + columns, history_size);
  return page;
}

// Builds the decision the form would describe right now. The title is trimmed while the sections
// keep their text as typed, and an unknown status word becomes Proposed. `now` is used just when
// there is no stored decision.
Decision preview_decision(const DecisionForm& f, const std::optional<Decision>& selected, const std::string& now) {
  Decision d;
  d.id = selected ? selected->id : std::string("DEC-NEW");
  d.title = base::unicode::trim(f.title);
  const auto status = model::model_types::decision_status_from_str(f.status);
  d.status = status.ok() ? *status : DecisionStatus::Proposed;
  for (const SectionField& s : kSectionFields) d.*s.decision = f.*s.form;
  d.related_issues = split_list(f.related_issues);
  d.related_files = split_list(f.related_files);
  d.tags = split_list(f.tags);
  d.recorded_at = selected ? selected->recorded_at : now;
  // The form does not hold these fields, so they are carried over from the stored decision.
  if (selected) {
    d.supersedes = selected->supersedes;
    d.superseded_by = selected->superseded_by;
    d.closed_at = selected->closed_at;
  }
  return d;
}

Node DecisionView(Cx& cx, const DecisionViewProps& p) {
  const Signal<std::optional<std::string>> selected_id = cx.state<std::optional<std::string>>(std::nullopt);
  const Signal<bool> creating = cx.state(false);
  const Signal<DetailMode> detail_mode = cx.state(DetailMode::Read);
  const Signal<DecisionForm> form = cx.lazy_state<DecisionForm>(&DecisionForm::blank);
  const Signal<std::uint64_t> requested_page = cx.state<std::uint64_t>(0);
  // The dashboard provides its revision counter; a registry mounted alone counts its own.
  const Signal<std::uint64_t> own_revision = cx.state<std::uint64_t>(0);
  const LocalRevision* provided = cx.use_context<LocalRevision>();
  const Signal<std::uint64_t> local_revision = provided != nullptr ? provided->signal : own_revision;
  const state::AppState& app = p.app_state;

  const Window& window = cx.window();
  // Either window function may be unset. A width of 0 then leads to the default of 5 columns, and
  // a scale of 1 leaves the width unchanged.
  const double width = window.inner_size ? static_cast<double>(window.inner_size().width) : 0.0;
  const double scale = window.scale_factor ? window.scale_factor() : 1.0;
  const std::size_t columns = history_columns(width, scale);

  // The list is shared through a pointer so that the effect below can keep it after this build
  // ends without copying the decisions.
  const auto history = std::make_shared<const std::vector<Decision>>(historical_decisions(app.decisions.get()));
  const HistoryPage page = history_page(history->size(), columns, requested_page.get());
  const bool is_creating = creating.get();
  const std::optional<std::string>& chosen = selected_id.get();
  std::optional<Decision> selected;
  // Stays empty while creating, and also when the chosen id is no longer among the stored
  // decisions.
  if (!is_creating && chosen) {
    const auto found = std::find_if(history->begin(), history->end(), [&](const Decision& d) { return d.id == *chosen; });
    if (found != history->end()) selected = *found;
  }

  // Opens on the newest decision, and returns to it when creating ends or the selection
  // is cleared; a change of the decisions alone does not run it.
  cx.effect([history, creating, selected_id, form, detail_mode] {
    // Leaves early while a new decision is composed; otherwise the newest decision would overwrite
    // the blank form.
    if (creating.get()) return;
    if (history->empty()) {
      if (selected_id.peek()) selected_id.set(std::nullopt);
      return;
    }
    const std::optional<std::string>& id = selected_id.get();
    // A selection that still exists is left alone, which keeps unsaved text in the form.
    if (id && std::any_of(history->begin(), history->end(), [&](const Decision& d) { return d.id == *id; })) return;
    const Decision& newest = history->back();
    // The form is loaded together with the id, so the editor does not show one decision's id over
    // another's text.
    form.set(DecisionForm::from_decision(newest));
    selected_id.set(newest.id);
    detail_mode.set(DetailMode::Read);
  });

  std::size_t accepted = 0;
  std::size_t proposed = 0;
  std::size_t superseded = 0;
  // Counts over the whole history, not just the page on show.
  for (const Decision& d : *history) {
    switch (d.status) {
      case DecisionStatus::Accepted: ++accepted; break;
      case DecisionStatus::Proposed: ++proposed; break;
      case DecisionStatus::Superseded: ++superseded; break;
    }
  }

  Node head = h("div")
                  .cls("plan-head decision-history-head")
                  .child(h("span").cls("plan-tab-label").text_child("ADR"))
                  .child(h("span").cls("plan-desc decision-history-desc").text_child("History"))
                  .child(h("span").cls("plan-desc decision-history-desc").text_child("Chronological decision sequence"))
                  .child(h("div").cls("plan-rule"))
                  .child(h("button").cls("plan-pg-btn decision-history-action").text_child("Export ADR Files").on(
                      "click", [app](const Event&) { export_all_decisions(app); }))
                  .child(h("button")
                             .cls(is_creating ? "plan-pg-btn decision-history-action active"
                                              : "plan-pg-btn decision-history-action")
                             .text_child("New Decision")
                             .on("click", [creating, selected_id, form, detail_mode](const Event&) {
                               // Clearing the selection here is what makes the effect pick the
                               // newest decision once `creating` turns false again.
                               creating.set(true);
                               selected_id.set(std::nullopt);
                               form.set(DecisionForm::blank());
                               detail_mode.set(DetailMode::Edit);
                             }));
  // The pager is left out when everything fits on one page.
  if (page.count > 1) {
    head.child(h("div")
                   .cls("plan-pager decision-history-pager")
                   .child(h("button")
                              .cls("plan-pg-btn")
                              .text_child("\xe2\x80\xb9 Prev")
                              .flag("disabled", page.current == 0)
                              .on("click", [requested_page, page](const Event&) {
                                // Steps from the clamped page, not from the requested one. If 9 is
                                // still requested but 3 pages remain, page index 2 is on show and
                                // Prev goes straight to 1.
                                if (page.current > 0) requested_page.set(page.current - 1);
                              }))
                   .child(h("span").cls("plan-pg-num").text_child(std::to_string(page.current + 1) + " / " +
                                                                  std::to_string(page.count)))
                   .child(h("button")
                              .cls("plan-pg-btn")
                              .text_child("Next \xe2\x80\xba")
                              .flag("disabled", page.current + 1 >= page.count)
                              .on("click", [requested_page, page](const Event&) {
                                if (page.current + 1 < page.count) requested_page.set(page.current + 1);
                              })));
  }

  // The style gets the same column count that sized the page, so layout and paging stay in step.
  Node strip = h("div").cls("plan-strip decision-history-list").attr("style", "--plan-cols:" + std::to_string(columns) + ";");
  if (history->empty()) {
    strip.child(div("decision-empty-history", "No decision records yet."));
  }
  for (std::size_t i = page.first; i < page.end; ++i) {
    const Decision& d = (*history)[i];
    Node card = cx.component(
        "DecisionHistoryCard", d.id,
        DecisionHistoryCardProps{d, !is_creating && chosen && *chosen == d.id,
                                 [creating, selected_id, form, detail_mode, d] {
                                   // Runs on a copy of `d`, since the handler outlives the loop.
                                   // It reloads the form from that copy, so clicking a card drops
                                   // unsaved edits, even on the card already open.
                                   creating.set(false);
                                   selected_id.set(d.id);
                                   form.set(DecisionForm::from_decision(d));
                                   detail_mode.set(DetailMode::Read);
                                 }},
        &DecisionHistoryCard);
    strip.child(std::move(card).key(d.id));
  }

  Node detail;
  // The order of the tests matters. Creating opens the editor whatever the detail mode says, and
  // the last branch may dereference `selected` because the first has already taken the case where
  // it is empty.
  if (!is_creating && !selected) {
    detail = briefing();
  } else if (is_creating || detail_mode.get() == DetailMode::Edit) {
    // The clock is read just for a new decision; a stored one keeps its own recorded time in the
    // preview.
    const std::string now = selected ? std::string() : model::model_time::current_recorded_at();
    // The preview is computed from the form on this build, so typed changes show in the editor's
    // heading and accent. Leaving the editor and finishing a creation both end in reading mode.
    detail = cx.component(
        "DecisionEditSurface", "",
        DecisionEditSurfaceProps{app, local_revision, form, creating, selected,
                                 preview_decision(form.get(), selected, now),
                                 [detail_mode] { detail_mode.set(DetailMode::Read); },
                                 [detail_mode] { detail_mode.set(DetailMode::Read); }},
        &DecisionEditSurface);
  } else {
    detail = cx.component("DecisionReadSurface", "",
                          DecisionReadSurfaceProps{app, local_revision, *selected,
                                                   [detail_mode] { detail_mode.set(DetailMode::Edit); }},
                          &DecisionReadSurface);
  }

  // The strip and the detail pane are moved into the tree here, so anything added to them has to
  // come before this point.
  return h("div")
      .cls("decision-view")
      .child(h("div")
                 .cls("viz-hdr decision-header")
                 .child(h("div")
                            .child(h("h2").cls("viz-title").text_child("ADR Registry"))
                            .child(h("p").cls("viz-sub").text_child(
                                "Canonical decisions live here with full CLI parity. The top strip tracks decision "
                                "history, and the lower pane keeps the selected ADR readable by default with editing "
                                "available on demand.")))
                 .child(h("div")
                            .cls("decision-header-metrics")
                            .child(cx.component("MetricPill", "accepted",
                                                MetricPillProps{"Accepted", std::to_string(accepted), "accepted"},
                                                &MetricPill))
                            .child(cx.component("MetricPill", "proposed",
                                                MetricPillProps{"Proposed", std::to_string(proposed), "proposed"},
                                                &MetricPill))
                            .child(cx.component("MetricPill", "superseded",
                                                MetricPillProps{"Superseded", std::to_string(superseded), "superseded"},
                                                &MetricPill))))
      .child(h("section").cls("plan-shell decision-history-strip").child(std::move(head)).child(std::move(strip)))
      .child(std::move(detail));
}

}  // namespace olvet::ui::app::decision_view
