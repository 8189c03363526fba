#pragma once
// The full timeline: every feed event with a search by id or title, a filter by kind,
// the counts of what passed and pages of 60 rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/home/feed.hpp"

namespace olvet::ui::home::timeline {

using feed::V3FeedEvent;
using feed::V3FeedKind;

inline constexpr std::uint64_t kPageSize = 60;

// The events of the kind (all when absent) whose lower-cased id or title holds the trimmed,
// lower-cased search text, in input order; pointers into `events`.
std::vector<const V3FeedEvent*> filter_timeline(const std::vector<V3FeedEvent>& events,
                                                std::optional<V3FeedKind> kind, std::string_view query);

// "{} events", with the landed and kestrune-cleared counts when any passed event landed.
std::string counts_line(const std::vector<const V3FeedEvent*>& passed);

struct TimelineViewProps {
  std::vector<V3FeedEvent> events;
  Callback<std::string> on_open;
  Callback<> on_close;

  friend bool operator==(const TimelineViewProps&, const TimelineViewProps&) = default;
};

Node TimelineView(Cx& cx, const TimelineViewProps& props);

}  // namespace olvet::ui::home::timeline
