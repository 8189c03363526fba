#pragma once
// The project's history as feed events (filed, split, started, landed with the facts of
// the landing, plans, decisions, releases), newest first, with the age and duration texts
// they carry and the issue index by identifier; and the "Recent work" panel that shows
// them, one row per event.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::feed {

using inspector::V3LineageChild;
using ui::Callback;
using ui::Cx;
using ui::Node;

enum class V3FeedKind { Land, Decision, File, Start, Plan, Release, Split };

enum class V3FactTone { Neutral, Ok, Bad };

struct V3LandFact {
  std::string text;
  V3FactTone tone = V3FactTone::Neutral;

  friend bool operator==(const V3LandFact&, const V3LandFact&) = default;
};

struct V3FeedEvent {
  std::string id;      // what a click on the row reports
  std::string title;
  std::string detail;
  std::string when;    // age at the time of the build; may be empty
  std::vector<V3LandFact> facts;         // landings only
  std::vector<V3LineageChild> children;  // splits only
  bool cleared = false;  // a landing whose kestrune copy is recorded and cleared
  V3FeedKind kind = V3FeedKind::File;

  friend bool operator==(const V3FeedEvent&, const V3FeedEvent&) = default;
};

// One unarchived named plan, in stored order.
struct FeedPlanInput {
  std::string id;  // "plan-{slug}-{creation time in ms}"
  std::string name;
  std::uint64_t item_count = 0;

  friend bool operator==(const FeedPlanInput&, const FeedPlanInput&) = default;
};

// Issue id (exact bytes) to the issue; of two issues with one id the later wins. The
// index points into the list it was built from.
using IssueIndex = std::unordered_map<std::string_view, const model::model_types::Issue*>;
IssueIndex issues_by_id(const std::vector<model::model_types::Issue>& issues);

// Events newest first by the instant of their time (equal instants in the order made;
// times that do not read come last, by their texts), at most `limit`.
// Reads the clock once; never fails: what has no usable time gives no event.
std::vector<V3FeedEvent> build_feed_events(const std::vector<model::model_types::Issue>& issues,
                                           const std::vector<model::model_types::Decision>& decisions,
                                           const std::vector<FeedPlanInput>& plans,
                                           const std::vector<model::model_types::VersionHistoryEntry>& history,
                                           std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// "now", "{}m", "{}h" or "{}d" for the age of `then` at `now`; empty when either is unreadable.
std::string relative_when(std::string_view then, std::string_view now);

// "{}s", "{}m", "{}h" or "{}d" from `start` to `end`; nothing when unreadable or negative.
std::optional<std::string> duration_label(std::string_view start, std::string_view end);

// ---- The "Recent work" panel and its rows -----------------------------------------------

// The row class, glyph, glyph class and heading verb of a kind (no verb for a release).
struct KindLook {
  std::string_view row_class;
  std::string_view glyph;
  std::string_view glyph_class;
  std::string_view verb;
};
const KindLook& kind_look(V3FeedKind kind);

// The list key of a row: glyph class, id and title joined by "|".
std::string row_key(const V3FeedEvent& event);

struct FeedRowProps {
  V3FeedEvent event;
  Callback<std::string> on_open;
  std::optional<std::uint8_t> tier;  // recency tier, in the feed only

  friend bool operator==(const FeedRowProps&, const FeedRowProps&) = default;
};

// One event; a click reports its id, a child pill its child's id (and stops there).
Node FeedRow(Cx& cx, const FeedRowProps& props);

struct ActivityFeedProps {
  std::vector<V3FeedEvent> events;  // in display order
  Callback<std::string> on_open;
  Callback<> on_view_timeline;

  friend bool operator==(const ActivityFeedProps&, const ActivityFeedProps&) = default;
};

// The "Recent work" panel, scrolled into view once per mount.
Node ActivityFeed(Cx& cx, const ActivityFeedProps& props);

}  // namespace olvet::ui::home::feed
