#pragma once
// The activity rail: what each project update on this computer did, told in plain words
// from the local durability journal, newest run first, with the "Update project" button.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/durability_events.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::activity {

using ui::Callback;
using ui::Cx;
using ui::Node;

inline constexpr std::size_t kJournalEntries = 200;

struct V3ActivityRow {
  std::string detail_line;  // may be empty
  std::string when;
  std::string_view state_key;
  std::string_view glyph;
  std::string_view text;

  friend bool operator==(const V3ActivityRow&, const V3ActivityRow&) = default;
};

struct V3ActivityCycle {
  std::string when;  // of the run's first shown row
  std::vector<V3ActivityRow> rows;
  std::uint64_t cycle = 0;

  friend bool operator==(const V3ActivityCycle&, const V3ActivityCycle&) = default;
};

// Adjacent entries of one cycle form a run; runs come newest first, and in each a step's
// "started" entry gives way to the outcome that follows it. Ages are taken against `now`.
std::vector<V3ActivityCycle> group_runs(const std::vector<model::durability_events::DurabilityEvent>& entries,
                                        std::string_view now);

// One entry as a row: its sentence, glyph, detail line and age.
V3ActivityRow activity_row(const model::durability_events::DurabilityEvent& entry, std::string_view now);

struct ActivityRailProps {
  std::filesystem::path root;
  bool updating = false;
  Callback<> on_sync;

  friend bool operator==(const ActivityRailProps&, const ActivityRailProps&) = default;
};

// Reads the journal at every render and renders again every 2 seconds while mounted.
Node ActivityRail(Cx& cx, const ActivityRailProps& props);

}  // namespace olvet::ui::home::activity
