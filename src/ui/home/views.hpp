#pragma once
// The home shell's main view under the "Home" tab: the activity feed with its props
// passed through, no markup of its own.

#include <string>
#include <vector>

#include "src/ui/home/feed.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::views {

struct HomeViewProps {
  std::vector<feed::V3FeedEvent> events;
  ui::Callback<std::string> on_open;
  ui::Callback<> on_view_timeline;

  friend bool operator==(const HomeViewProps&, const HomeViewProps&) = default;
};

ui::Node HomeView(ui::Cx& cx, const HomeViewProps& props);

}  // namespace olvet::ui::home::views
