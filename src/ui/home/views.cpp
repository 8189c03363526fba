/*
 * Builds the feed's props from the caller's events and callbacks and hands them to one child
 * component.
 */
#include "src/ui/home/views.hpp"

namespace olvet::ui::home::views {

ui::Node HomeView(ui::Cx& cx, const HomeViewProps& props) {
  return cx.component("ActivityFeed", "", feed::ActivityFeedProps{props.events, props.on_open, props.on_view_timeline},
                      &feed::ActivityFeed);
}

}  // namespace olvet::ui::home::views
