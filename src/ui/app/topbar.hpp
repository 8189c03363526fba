#pragma once
// The sticky header of the legacy layout: a banner while a linked project is on screen,
// then the label filter over the dashboard's own filter signals (the same signals, so a
// chip clicked here filters the dashboard).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/model/cli/support.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/app/topbar_labels.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::topbar {

// The legacy top bar's feed lens: a single value.
enum class FeedLens : std::uint8_t { All };

// The dashboard's filter signals, in this order; the search text, the lens and the section
// mode are not used here.
struct FilterSignals {
  Signal<std::string> search_text;
  Signal<std::vector<std::string>> selected_labels;
  Signal<std::vector<std::string>> selected_categories;
  Signal<std::optional<model::model_types::Status>> status_filter;
  Signal<bool> multi_select;
  Signal<bool> topics_open;
  Signal<FeedLens> feed_lens;
  Signal<model::cli::SectionMode> section_mode;
};

// The filters of a freshly opened project: no search, label, category or status, single
// selection, topics closed, every issue, the document sections.
FilterSignals start_filters(Cx& cx);

// div.sticky-header: the linked-project banner (only while one is active), then the label
// filter (only when there are topics or categories). A plain function of its inputs;
// the filter component keeps its own state while the dashboard mounts it here.
Node render_topbar(Cx& cx, const FilterSignals& filters, std::vector<std::string> categories,
                   std::vector<topbar_labels::Topic> topics, std::size_t match_count, const state::AppState& app_state);

}  // namespace olvet::ui::app::topbar
