/*
 * Builds the two body columns of the home shell from one shared view of properties, state signals
 * and handlers. The side column shows a hero card above a panel chosen by the left-panel signal;
 * the main column shows the page for the current mode and, when a selected id resolves to a
 * record, an inspector next to it. Both only read the state while rendering, and changes go out
 * through the handlers passed to the child components.
 */
#include "src/ui/home/shell_parts.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "src/ui/home/activity.hpp"
#include "src/ui/home/roadmap_view.hpp"
#include "src/ui/home/shell_actions.hpp"
#include "src/ui/home/timeline.hpp"
#include "src/ui/home/views.hpp"

namespace olvet::ui::home::mod {

Node rail(Cx& cx, const ShellView& v) {
  const HomeShellProps& props = v.props;
  const ShellState& s = v.s;
  const Handlers& hs = v.hs;
  const std::filesystem::path& workspace = v.workspace;
  const ShellStatusFacts& facts = v.facts;
  std::optional<std::string> focus_title;
  // The title stays absent when the focused id has no issue row, while the id itself still goes to
  // the hero.
  if (props.focus_issue_id) {
    if (const auto* row = props.issue_rows.get(*props.focus_issue_id)) focus_title = row->title;
  }
  // A running sync takes precedence over the state given by the properties, which shows again as
  // soon as the syncing signal is false.
  hero::HeroProps hero_props{s.syncing.get() ? V3HeroState::Syncing : props.hero_state,
                             props.hero_stats,
                             props.plan_data.next_ref,
                             props.plan_data.next_title,
                             props.focus_issue_id,
                             focus_title,
                             hs.open,
                             hs.plan_tab};
  std::optional<std::string> plan_tile;
  // Takes the first landing event in list order and stops there. Without one the plan tile has no
  // id.
  for (const feed::V3FeedEvent& event : props.recent_events) {
    if (event.kind == feed::V3FeedKind::Land) {
      plan_tile = event.id;
      break;
    }
  }
  const LeftPanelMode panel = s.left_panel.get();
  Node panel_card = h("div").cls("railcard railcard-panel");
  // The switcher is added before the choice of panel, so it stays in place whichever panel is
  // showing.
  panel_card.child(cx.component("RailSwitcher", "",
                                hero::RailSwitcherProps{plan_tile, facts.store_label, props.active_count, panel,
                                                        hs.select_panel},
                                &hero::RailSwitcher));
  switch (panel) {
    case LeftPanelMode::Plan:
      panel_card.child(cx.component(
          "PlanRail", "",
          plan_rail::PlanRailProps{props.plan_data, props.on_pick_plan, props.on_activate_plan, hs.open},
          &plan_rail::PlanRail));
      break;
    case LeftPanelMode::Activity:
      // The rail reads the same syncing signal as the hero above, so the two agree within a
      // render.
      panel_card.child(cx.component("ActivityRail", "",
                                    activity::ActivityRailProps{workspace, s.syncing.get(), hs.sync_from_rail},
                                    &activity::ActivityRail));
      break;
    case LeftPanelMode::People: {
      Node people = h("div").cls("railpanel");
      // The header with "Manage" is added before the empty check, so a person can still register
      // when the list has no cards.
      people.child(h("div")
                       .cls("railpanel-h")
                       .child(h("span").text_child("People"))
                       .child(h("button")
                                  .cls("railpanel-manage")
                                  .attr("title", "Register or edit yourself")
                                  .text_child("Manage")
                                  .on("click", [open = s.people_open](const Event&) { open.set(true); })));
      if (props.people_cards.empty()) {
        people.child(h("div").cls("railpanel-empty").text_child("No people registered yet."));
      }
      for (const people::V3PersonCard& card : props.people_cards) {
        Node meta = h("div").cls("rail-person-meta").child(h("div").cls("rail-person-name").text_child(card.name));
        // The title line is left out entirely when a card has none, rather than drawn empty.
        if (card.title) meta.child(h("div").cls("rail-person-title").text_child(*card.title));
        // The avatar component is keyed by user id, which ties it to the person and not to a
        // position in the list.
        people.child(h("div")
                         .cls(card.is_you ? "rail-person is-you" : "rail-person")
                         .child(cx.component("HeaderAvatar", card.user_id,
                                             people::HeaderAvatarProps{card.avatar, card.name}, &people::HeaderAvatar))
                         .child(std::move(meta)));
      }
      panel_card.child(std::move(people));
      break;
    }
  }
  return h("div")
                  .cls("frail")
                  .child(h("div").cls("railcard railcard-hero").child(
                      cx.component("Hero", "", hero_props, &hero::Hero)))
                  .child(std::move(panel_card));
}

Node main_view(Cx& cx, const ShellView& v) {
  const HomeShellProps& props = v.props;
  const ShellState& s = v.s;
  const Handlers& hs = v.hs;
  const V3Mode mode = v.mode;
  const bool timeline_open = v.timeline_open;
  Node pane = h("div").cls("fpane on");
  switch (mode) {
    case V3Mode::Home:
      // The timeline flag matters in Home mode alone; the other modes draw their page whatever its
      // value.
      if (timeline_open) {
        pane.child(cx.component("TimelineView", "",
                                timeline::TimelineViewProps{props.feed_events, hs.open, hs.close_timeline},
                                &timeline::TimelineView));
      } else {
        pane.child(cx.component("HomeView", "", views::HomeViewProps{props.recent_events, hs.open, hs.view_timeline},
                                &views::HomeView));
      }
      break;
    case V3Mode::Decisions:
      pane.child(cx.component("AdrView", "", adr::AdrViewProps{props.adr_rows, hs.open_decision}, &adr::AdrView));
      break;
    case V3Mode::Plan:
      // The page gets the full plan data and issue rows and does its own filtering. Picking a plan
      // goes straight to the property callback, while opening an issue uses the shared open
      // handler.
      pane.child(cx.component(
          "RoadmapView", "",
          roadmap_view::RoadmapViewProps{props.roadmap_data, props.issue_rows, props.on_pick_plan, hs.open},
          &roadmap_view::RoadmapView));
      break;
  }
  Node main = h("div").cls("fmain").child(std::move(pane));
  if (const std::optional<std::string>& selected = s.selected_target.get()) {
    // An id that resolves to nothing draws no inspector and leaves the selection as it is, so the
    // panel can appear in a later render once the rows include the record.
    if (auto record = shell_actions::resolve_target(*selected, props.issue_rows, props.adr_rows, props.extra_inspectors)) {
      // A fresh panel per record and ownership epoch: no draft or hand-off choice of one
      // record reaches another.
      const std::string key =
          fmt::format("{}:{}", record->id, record->ownership ? record->ownership->ownership_epoch : 0);
      // The record is moved into the properties here, so the key has to be built before this
      // point. Record "ab-1" at ownership epoch 2 has the key "ab-1:2"; a record without ownership
      // ends in ":0", so gaining an owner with a non-zero epoch also starts a new panel.
      main.child(cx.component("Inspector", key,
                              inspector::InspectorProps{std::move(*record), props.person_options,
                                                        s.restore_handoff.get(), hs.exit_inspector, hs.open,
                                                        hs.inspector_plan, hs.inspector_edit, props.on_ownership,
                                                        props.on_comment, props.on_comment_edit,
                                                        props.on_comment_delete, props.loading},
                              &inspector::Inspector));
    }
  }
  return main;
}

}  // namespace olvet::ui::home::mod
