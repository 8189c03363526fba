/*
 * Builds the single-pane screen from the dashboard's state: a window bar, a view switch, one main
 * pane, the feed modal, a status line and resize handles. The view signal picks the main pane,
 * either the board with search, filter bar and plan strip, or the content pane. The filter signals
 * are read during the render, and the controls write back to the same signals. Nothing is stored
 * here between renders.
 */
#include "src/ui/app/legacy.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/chrome.hpp"
#include "src/ui/app/content.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/app/plan_strip_host.hpp"
#include "src/ui/app/projections.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/components.hpp"

namespace olvet::ui::app::legacy {

namespace {

using model::model_types::Issue;
using model::model_types::Status;

// The labels of the issues on screen of the chosen status and categories, each with its
// count, the default labels only.
std::vector<topbar_labels::Topic> label_options(const std::vector<Issue>& issues, const topbar::FilterSignals& f) {
  // An unset status or an empty category list lets every issue through. With status DONE and no
  // categories, for instance, the labels are collected from the finished issues alone. The chosen
  // labels and the search text play no part.
  const std::vector<std::string>& categories = f.selected_categories.get();
  const std::optional<Status>& status = f.status_filter.get();
  std::vector<Issue> chosen;
  std::copy_if(issues.begin(), issues.end(), std::back_inserter(chosen), [&](const Issue& issue) {
    return (!status || issue.status == *status) &&
           (categories.empty() || projections::in_categories(issue.id, categories));
  });
  return utils::collect_labels(chosen, components::default_label_keys());
}

// The two buttons that choose what the body shows: the board or the decision registry.
Node view_switch(const Signal<View>& view) {
  Node nav = h("nav").cls("view-switch");
  for (const auto& [caption, value] : {std::pair<const char*, View>{"Board", View::Board},
                                       std::pair<const char*, View>{"Decisions", View::Decisions}}) {
    // The handler gets its own copies of the signal and the button's value, since it runs long
    // after the loop has ended.
    nav.child(h("button")
                  .cls(view.get() == value ? "view-switch-btn on" : "view-switch-btn")
                  .text_child(caption)
                  .on("click", [view, value = value](const Event&) {
                    // A click on the view already shown sets nothing, so the signal isn't written
                    // without a change.
                    if (view.peek() != value) view.set(value);
                  }));
  }
  return nav;
}

}  // namespace

bool any_filter(const topbar::FilterSignals& f) {
  return !f.search_text.get().empty() || !f.selected_labels.get().empty() || !f.selected_categories.get().empty() ||
         f.status_filter.get().has_value();
}

std::string_view search_placeholder(bool filtered) {
  // The escaped bytes are the UTF-8 form of the ellipsis character.
  return filtered ? "Search within filter\xe2\x80\xa6" : "Search\xe2\x80\xa6";
}

Node render_legacy_layout(Cx& cx, const LegacyInputs& in) {
  const state::AppState& s = in.app;
  const topbar::FilterSignals& f = in.filters;
  const bool filtered = any_filter(f);

  Node main = h("main");
  if (in.view.get() == View::Board) {
    // The plan strip sees the project's own issues, narrowed by everything but the categories.
    const std::vector<Issue> own_filtered = projections::issues_of(model::display::filter_display_issues(
        in.own_rows, f.search_text.get(), f.selected_labels.get(), false, f.status_filter.get()));
    // The filter bar is fed from the issues on screen, which may be a linked project's, while the
    // plan strip below gets the project's own filtered issues. The count beside the filters is
    // that of the rows left after filtering.
    main.cls("mn main board-main")
        .child(h("div").cls("search").child(
            h("input")
                .attr("type", "text")
                .attr("placeholder", std::string(search_placeholder(filtered)))
                .attr("value", f.search_text.get())
                .on("input", [text = f.search_text](const Event& e) { text.set(e.value); })))
        .child(topbar::render_topbar(cx, f, utils::collect_categories(in.view_issues),
                                     label_options(in.view_issues, f), in.filtered_rows.size(), s))
        .child(cx.component("PlanStripHost", "",
                            plan_strip_host::PlanStripHostProps{own_filtered, s, in.view, filtered},
                            &plan_strip_host::PlanStripHost));
  } else {
    main.cls("mn main").child(cx.component(
        "ContentPane", "",
        content::ContentPaneProps{in.view, in.filtered_rows, std::nullopt, in.overlays, f.section_mode, s},
        &content::ContentPane));
  }

  // A tabindex of -1 lets the shell take focus without becoming a stop for the Tab key; key
  // presses reach its handler from whatever has focus inside it, which is how Escape closes a
  // modal.
  Node shell = h("div")
                   .cls("app-shell")
                   .attr("style", chrome::ui_scale_style(s.zoom.get()))
                   .attr("tabindex", "-1")
                   .on("keydown", [s](const Event& e) { handlers::close_modal_on_escape(s, e.key); })
                   .child(chrome::render_window_bar(cx, s.zoom, s))
                   .child(h("div").cls("body").child(view_switch(in.view)).child(std::move(main)))
                   .child(app_runtime::render_feed_modal(cx, in.view_rows, in.filtered_rows, in.overlays,
                                                         s.decisions.get(), s))
                   .child(h("div").cls("statusbar help-bar").text_child(s.hint_text.get()))
                   .child(chrome::render_resize_handles(cx));

  // The fragment lets the conflict dialog stand beside the shell instead of inside it, so the
  // shell's zoom style and key handler don't apply to it.
  Node out = fragment();
  if (s.conflict.get()) {
    out.child(cx.component("ConflictModal", "", modals::ConflictModalProps{s}, &modals::ConflictModal));
  }
  out.child(std::move(shell));
  return out;
}

}  // namespace olvet::ui::app::legacy
