/*
 * Turns the journal's step entries into the activity panel: one block for each project update, one
 * row for each step shown. ActivityRail reads the entries at render time, group_runs cuts them
 * into runs and drops overtaken starts, and activity_row words each entry that is left. Rows hold
 * views into the constant tables below, which are indexed by the enums' numeric values, so table
 * order and enum order must agree. The only state kept between renders is a counter that a timer
 * raises.
 */
#include "src/ui/home/activity.hpp"

#include <chrono>
#include <utility>

#include "base/src/datetime.hpp"
#include "src/ui/home/feed.hpp"
#include "src/ui/kit/node.hpp"

namespace olvet::ui::home::activity {

namespace {

using model::durability_events::DurabilityEvent;
using model::durability_events::StepState;
using model::durability_events::SyncStep;

constexpr std::string_view kStateKeys[] = {"run", "ok", "skip", "held", "fail"};
constexpr std::string_view kGlyphs[] = {"⟳", "✓", "–", "■", "✕"};
// First index is the step, second the state, in the column order of kStateKeys: step 1 with state
// 2 reads "Project files already current". A new state needs an entry in all three tables, a new
// step a row here and a larger first bound.
constexpr std::string_view kTexts[4][5] = {
    {"Checking the remote", "Checked the remote", "Remote check skipped", "Remote check held",
     "Couldn't reach the remote"},
    {"Updating project files", "Project files updated", "Project files already current",
     "Project files held for safety", "Project files update failed"},
    {"Updating issue records", "Issue records updated", "Issue records already current",
     "Issue records held for safety", "Issue records update failed"},
    {"Backing up to the remote", "Backed up to the remote", "Nothing new to back up", "Backup held for safety",
     "Backup failed"},
};

// The view points into `sha`, so it must be used while that string lives. A hash shorter than
// seven characters comes back whole.
std::string_view short_sha(const std::string& sha) { return std::string_view(sha).substr(0, 7); }

// Joins ref and commit, then the free detail. Ref "main", from "1234567890", to "abcdef0123" and
// detail "2 files" give "main 1234567 → abcdef0 · 2 files"; with no field set the line is empty
// and the rail leaves its element out.
std::string detail_line(const model::durability_events::StepFields& f) {
  std::string commit;
  if (f.from_sha && f.to_sha) {
    // The full hashes are compared, so two commits that share their first seven characters still
    // show as a move.
    commit = *f.from_sha != *f.to_sha ? std::string(short_sha(*f.from_sha)) + " → " + std::string(short_sha(*f.to_sha))
                                      : "at " + std::string(short_sha(*f.from_sha));
  } else if (f.from_sha) {
    commit = "from " + std::string(short_sha(*f.from_sha));
  } else if (f.to_sha) {
    commit = "→ " + std::string(short_sha(*f.to_sha));
  }
  std::vector<std::string> parts;
  const bool has_commit = f.from_sha || f.to_sha;
  if (has_commit) {
    parts.push_back(f.ref_name ? *f.ref_name + " " + commit : commit);
  } else if (f.ref_name) {
    parts.push_back(*f.ref_name);
  }
  if (f.detail && !f.detail->empty()) parts.push_back(*f.detail);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += " · ";
    out += parts[i];
  }
  return out;
}

std::string now_text(const ui::Clock& clock) {
  const std::int64_t ms = clock.wall_ms ? clock.wall_ms() : 0;
  // Rounds down for times before 1970 too: -1 ms gives second -1 and 999 ms left over. Plain
  // division would give second 0 and a negative rest, which the unsigned nanosecond cast would
  // turn into a huge number.
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  auto text = base::datetime::format_utc(seconds, static_cast<std::uint32_t>((ms - seconds * 1000) * 1000000));
  return text ? std::move(*text) : std::string();
}

}  // namespace

V3ActivityRow activity_row(const DurabilityEvent& entry, std::string_view now) {
  const auto state = static_cast<std::size_t>(entry.state);
  const auto step = static_cast<std::size_t>(entry.step);
  return V3ActivityRow{detail_line(entry.fields), feed::relative_when(entry.at, now), kStateKeys[state], kGlyphs[state],
                       kTexts[step][state]};
}

std::vector<V3ActivityCycle> group_runs(const std::vector<DurabilityEvent>& entries, std::string_view now) {
  // Runs as [begin, end) ranges of adjacent entries of one cycle.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  // A new run opens as an empty range and the next statement stretches it over the entry, so no
  // run stays empty. Cycles 7, 7, 8, 7 give [0,2), [2,3) and [3,4).
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].cycle_id != entries[i - 1].cycle_id) runs.emplace_back(i, i);
    runs.back().second = i + 1;
  }
  std::vector<V3ActivityCycle> out;
  out.reserve(runs.size());
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    std::vector<const DurabilityEvent*> shown;
    for (std::size_t i = run->first; i < run->second; ++i) {
      const DurabilityEvent& entry = entries[i];
      const DurabilityEvent** open = nullptr;
      // Looks for the first row of this step still marked started. Once an outcome has taken that
      // place it no longer matches, so a second outcome of the step is added as its own row.
      for (auto& item : shown) {
        if (item->step == entry.step && item->state == StepState::Started) {
          open = &item;
          break;
        }
      }
      if (open && entry.state != StepState::Started) {
        *open = &entry;
      } else {
        shown.push_back(&entry);
      }
    }
    V3ActivityCycle cycle;
    cycle.cycle = entries[run->first].cycle_id;
    // `shown` has at least one entry, as the run's first one is always pushed. If an outcome
    // replaced that entry, the age is the outcome's.
    cycle.when = feed::relative_when(shown.front()->at, now);
    cycle.rows.reserve(shown.size());
    for (const DurabilityEvent* entry : shown) cycle.rows.push_back(activity_row(*entry, now));
    out.push_back(std::move(cycle));
  }
  return out;
}

Node ActivityRail(Cx& cx, const ActivityRailProps& props) {
  const Signal<std::uint64_t> refresh = cx.state<std::uint64_t>(0);
  cx.interval(std::chrono::milliseconds(2000), [refresh] { refresh.set(refresh.peek() + 1); });
  (void)refresh.get();

  const auto entries = model::durability_events::recent(props.root, kJournalEntries);
  const std::vector<V3ActivityCycle> runs = group_runs(entries, now_text(cx.clock()));

  Node panel = h("div").cls("railpanel actpanel").child(
      h("div")
          .cls("railpanel-h")
          .child(h("span").text_child("Activity"))
          .child(h("button")
                     .cls("railpanel-manage")
                     .attr("title", "Update this project — bring in changes from other computers and publish yours")
                     .flag("disabled", props.updating)
                     .text_child(props.updating ? "Updating project…" : "⟳ Update project")
                     .on("click", [sync = props.on_sync](const Event&) { sync(); })));
  if (runs.empty()) {
    return std::move(panel).child(
        h("div").cls("railpanel-empty").text_child("No project updates recorded on this computer yet."));
  }
  for (std::size_t position = 0; position < runs.size(); ++position) {
    const V3ActivityCycle& run = runs[position];
    const std::string cycle = std::to_string(run.cycle);
    // Runs of one cycle that are not adjacent are told apart by their place.
    Node block = h("div").cls("actcycle").key(cycle + "#" + std::to_string(position));
    block.child(h("div")
                    .cls("actcycle-h")
                    .child(h("span").cls("actcycle-title").text_child("Update"))
                    .child(h("span").cls("actcycle-when").text_child(run.when)));
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
      const V3ActivityRow& row = run.rows[i];
      Node main = h("div").cls("actrow-main").child(h("div").cls("actrow-label").text_child(std::string(row.text)));
      if (!row.detail_line.empty()) main.child(h("div").cls("actrow-detail").text_child(row.detail_line));
      // The state key completes the class name, as in "actrow-run", so the stylesheet depends on
      // kStateKeys.
      block.child(h("div")
                      .cls("actrow")
                      .key(cycle + "-" + std::to_string(i))
                      .child(h("span")
                                 .cls("actrow-glyph actrow-" + std::string(row.state_key))
                                 .text_child(std::string(row.glyph)))
                      .child(std::move(main))
                      .child(h("span").cls("actrow-when").text_child(row.when)));
    }
    panel.child(std::move(block));
  }
  return panel;
}

}  // namespace olvet::ui::home::activity
