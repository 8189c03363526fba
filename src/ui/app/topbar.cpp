/*
 * Creates the dashboard's filter signals and draws the sticky header from them. render_topbar
 * decides from the active linked project whether there is a banner, and from the topics and
 * categories whether the label filter is mounted. The filter gets the signals themselves, so its
 * clicks change what the dashboard reads.
 */
#include "src/ui/app/topbar.hpp"

#include "src/model/git_remote/runtime.hpp"

namespace olvet::ui::app::topbar {

FilterSignals start_filters(Cx& cx) {
  // The values are matched to the fields of FilterSignals by position. Labels and categories have
  // the same type, as do the two flags, so swapping either pair would still compile but mix up the
  // filters.
  return {cx.state(std::string()),
          cx.state(std::vector<std::string>{}),
          cx.state(std::vector<std::string>{}),
          cx.state<std::optional<model::model_types::Status>>(std::nullopt),
          cx.state(false),
          cx.state(false),
          cx.state(FeedLens::All),
          cx.state(model::cli::SectionMode{model::cli::SectionMode::Document})};
}

Node render_topbar(Cx& cx, const FilterSignals& filters, std::vector<std::string> categories,
                   std::vector<topbar_labels::Topic> topics, std::size_t match_count,
                   const state::AppState& app_state) {
  Node header = h("div").cls("sticky-header");
  if (const std::optional<state::LinkedProjectEntry>& linked = app_state.active_linked_project.get()) {
    // The root is tested before it is read, since a linked project may have none; such a project
    // gets the wording for one not synced from git.
    const bool cached = linked->root && model::git_remote::runtime::is_cache_clone(*linked->root);
    header.child(
        h("div")
            .cls("active-project-banner")
            .on("mouseenter",
                [hint = app_state.hint_text, cached](const Event&) {
                  hint.set(cached
                               ? "You are viewing a linked project synced from git. Use Home in the sidebar to return."
                               : "You are viewing a linked local project. Use Home in the sidebar to return.");
                })
            .on("mouseleave",
                [hint = app_state.hint_text](const Event&) { hint.set(std::string(state::kDefaultHint)); })
            .child(h("span").cls("active-project-badge").text_child(linked->label))
            .child(
                h("span")
                    .cls("active-project-hint")
                    .text_child(cached ? " — viewing linked project (synced via git)" : " — viewing linked project")));
  }
  if (!topics.empty() || !categories.empty()) {
    // Also filled by position, but in another order than FilterSignals: categories, status, then
    // labels. The lists are moved only after the test above has looked at them.
    topbar_labels::LabelFiltersProps props{std::move(categories),
                                           std::move(topics),
                                           filters.selected_categories,
                                           filters.status_filter,
                                           filters.selected_labels,
                                           filters.multi_select,
                                           filters.topics_open,
                                           app_state,
                                           match_count};
    header.child(cx.component("LabelFilters", "", props, &topbar_labels::LabelFilters));
  }
  return header;
}

}  // namespace olvet::ui::app::topbar
