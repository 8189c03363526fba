/*
 * Turns issues, plan totals and release history into the figures of the home page's top section,
 * then builds the nodes that show them and the three tiles that switch the left panel. Timestamps
 * pass through one tolerant reader, so a time that does not parse drops its entry instead of
 * failing the build. The closings are gathered once as instants and then reused for the chart, the
 * current window and the window before it. Instants are compared for the windows, calendar days
 * for the chart. The node builders hold no state: they choose text from their props and report
 * clicks through callbacks copied into the handlers.
 */
#include "src/ui/home/hero.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/src/unicode.hpp"
#include "src/ui/kit/node.hpp"

namespace olvet::ui::home::hero {

namespace {

using base::datetime::DateTime;
using model::model_types::Issue;
using model::model_types::VersionHistoryEntry;

// Trims the text before parsing it; callers treat an empty result as "no usable time" and skip the
// entry or stop early.
std::optional<DateTime> read_time(std::string_view text) {
  return base::datetime::parse_rfc3339(base::unicode::trim_view(text));
}

// The day number of a time's calendar date in its own offset (the days since 1970-01-01
// of `to_civil`'s date, without the calendar fields).
std::int64_t civil_day(const DateTime& t) {
  const std::int64_t local = t.unix_seconds + t.offset_seconds;
  // Division truncates toward zero, so a negative remainder needs one day less to round down. One
  // second before the epoch gives -1 / 86400 = 0 with remainder -1, hence day -1; without the
  // correction it would share day 0 with 1970-01-01. Exactly -86400 has remainder 0 and stays at
  // day -1.
  return local / 86400 - (local % 86400 < 0 ? 1 : 0);
}

// Orders by instant down to the nanosecond. The offset takes no part, so one moment written in two
// offsets compares as equal.
bool before(const DateTime& a, const DateTime& b) {
  return a.unix_seconds != b.unix_seconds ? a.unix_seconds < b.unix_seconds : a.nanos < b.nanos;
}

// `now` moved back by `days` days of 86,400 s, saturating instead of overflowing.
DateTime days_before(const DateTime& now, std::int64_t days) {
  constexpr std::int64_t kDay = 86400;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  DateTime out = now;
  std::int64_t span = 0;
  // The subtraction runs only if the product fits. When it overflows it has already stored a
  // wrapped value in `out`, which the branch below must overwrite.
  if (__builtin_mul_overflow(days, kDay, &span) || __builtin_sub_overflow(now.unix_seconds, span, &out.unix_seconds)) {
    // A positive `days` moves into the past and so stops at the smallest value; a negative one
    // moves forward and stops at the largest. Offset and nanoseconds stay those of `now`.
    out.unix_seconds = days > 0 ? kMin : kMax;
  }
  return out;
}

// Keeps the order of the issues, which is not by time, so users of the list have to scan all of
// it. The issue's status is not consulted, only its closing time.
std::vector<DateTime> closings_of(const std::vector<Issue>& issues) {
  std::vector<DateTime> out;
  out.reserve(issues.size());
  for (const Issue& issue : issues) {
    if (!issue.closed_at) continue;
    if (auto at = read_time(*issue.closed_at)) out.push_back(*at);
  }
  return out;
}

// The range is half open: a closing exactly at `since` counts, one exactly at `until` does not, so
// adjoining ranges never count a closing twice. Without `until` there is no upper bound.
std::uint64_t count_between(const std::vector<DateTime>& closings, const DateTime& since,
                            const std::optional<DateTime>& until) {
  std::uint64_t n = 0;
  for (const DateTime& at : closings) {
    if (!before(at, since) && (!until || before(at, *until))) ++n;
  }
  return n;
}

HeroChartData chart_of(const std::vector<DateTime>& closings, const std::vector<VersionHistoryEntry>& history,
                       const DateTime& now) {
  HeroChartData chart;
  // The last slot is today in the offset of `now`. If kChartDays were 14 and today day 20000, the
  // start would be 19987 and today would land in slot 13.
  const std::int64_t start = civil_day(now) - static_cast<std::int64_t>(kChartDays - 1);
  std::optional<std::int64_t> latest_release;
  // The pointers refer into `history`, which outlives this local list, so the entries are not
  // copied.
  std::vector<std::pair<std::int64_t, const VersionHistoryEntry*>> released;
  for (const VersionHistoryEntry& entry : history) {
    auto at = read_time(entry.recorded_at);
    if (!at) continue;
    const std::int64_t day = civil_day(*at);
    // Taken over every readable release, including those outside the chart. A latest release older
    // than the first slot therefore marks all days as since the release; with no readable release
    // none is marked.
    latest_release = std::max(latest_release.value_or(day), day);
    released.emplace_back(day, &entry);
  }
  chart.days.resize(kChartDays);
  for (std::size_t i = 0; i < kChartDays; ++i) {
    chart.days[i].since_release = latest_release && start + static_cast<std::int64_t>(i) >= *latest_release;
  }
  std::uint64_t sum = 0;
  for (const DateTime& at : closings) {
    const std::int64_t d = civil_day(at) - start;
    // The range check comes before the cast to an unsigned index, where a negative day would
    // become a huge one. Closings outside the chart also stay out of `sum`, so the mean agrees
    // with the daily counts.
    if (d < 0 || d >= static_cast<std::int64_t>(kChartDays)) continue;
    ++chart.days[static_cast<std::size_t>(d)].count;
    ++sum;
  }
  for (const auto& [day, entry] : released) {
    const std::int64_t d = day - start;
    if (d < 0 || d >= static_cast<std::int64_t>(kChartDays)) continue;
    chart.releases.push_back({entry->version, static_cast<std::uint64_t>(d), false});
  }
  // The sort is stable so that releases of one day keep their order in `history`; that order also
  // decides which of them fall among the last three below.
  std::stable_sort(chart.releases.begin(), chart.releases.end(),
                   [](const HeroReleaseTick& a, const HeroReleaseTick& b) { return a.day < b.day; });
  // The size is unsigned, so the subtraction is made only above three. With five ticks the first
  // recent one is index 2; with two ticks it is 0 and both are marked.
  const std::size_t first_recent = chart.releases.size() > 3 ? chart.releases.size() - 3 : 0;
  for (std::size_t i = first_recent; i < chart.releases.size(); ++i) chart.releases[i].recent = true;
  // Averages over all days of the chart, including those without a closing.
  chart.mean = static_cast<double>(sum) / static_cast<double>(kChartDays);
  return chart;
}

}  // namespace

std::uint64_t landed_since(const std::vector<Issue>& issues, const DateTime& since, const std::optional<DateTime>& until) {
  return count_between(closings_of(issues), since, until);
}

// An unreadable `now` gives a default chart, since no slot can be placed without today's date.
HeroChartData build_chart_data(const std::vector<Issue>& issues, const std::vector<VersionHistoryEntry>& history,
                               std::string_view now) {
  auto at = read_time(now);
  if (!at) return {};
  return chart_of(closings_of(issues), history, *at);
}

V3HeroStats build_hero_stats(const std::vector<Issue>& issues, const plan_rail::V3PlanData& plan,
                             const roadmap::V3RoadmapData& roadmap, std::string_view now, std::int64_t window_days) {
  V3HeroStats stats;
  // One pass over the issues (this runs at every render): the done count and the closings.
  std::vector<DateTime> closings;
  closings.reserve(issues.size());
  for (const Issue& issue : issues) {
    // The done count goes by status and the closings by `closed_at`, independently: a done issue
    // without a readable closing time raises this count but appears in no window or chart.
    if (issue.status == model::model_types::Status::Done) ++stats.done_issues;
    if (!issue.closed_at) continue;
    if (auto closed = read_time(*issue.closed_at)) closings.push_back(*closed);
  }
  stats.plan_name = plan.plan_name;
  stats.viewing_active_plan = plan.plan_id == plan.active_plan_id;
  stats.plan_done = plan.done_nodes;
  stats.plan_total = plan.total_nodes;
  stats.current_version = roadmap.current_version;
  stats.live_plans = roadmap.live.size();
  stats.finished_plans = roadmap.completed.size();
  stats.window_days = window_days;
  const auto at = read_time(now);
  // What was filled in above needs no clock and is still returned; the chart, the completed count
  // and the change keep their defaults.
  if (!at) return stats;

  stats.chart = chart_of(closings, roadmap.version_history, *at);
  // The window is a span of whole 86,400 s days ending at `now`, not a run of calendar days like
  // the chart's.
  const DateTime window_start = days_before(*at, window_days);
  stats.completed = count_between(closings, window_start, std::nullopt);
  std::int64_t twice = 0;
  // Goes back two windows from `now`: for 7 days, 14. If doubling overflows, it takes two
  // saturating steps instead; both starts then sit at the same limit, the previous window is empty
  // and no change is computed.
  const DateTime previous_start =
      __builtin_mul_overflow(window_days, std::int64_t{2}, &twice) ? days_before(window_start, window_days)
                                                                    : days_before(*at, twice);
  const std::uint64_t previous = count_between(closings, previous_start, window_start);
  // With nothing in the previous window there is no base to divide by, so the change stays at its
  // default.
  if (previous != 0) {
    const auto completed = static_cast<std::int64_t>(stats.completed);
    const auto prev = static_cast<std::int64_t>(previous);
    // The counts are made signed first because the difference can be negative. Multiplying before
    // dividing keeps the fraction until the end, which truncates toward zero: 5 after 3 gives 200
    // / 3 = 66, and 2 after 3 gives -100 / 3 = -33.
    stats.change_pct = ((completed - prev) * 100) / prev;
  }
  return stats;
}

// ---- Components ------------------------------------------------------------------------

namespace {

// The views point at string literals, so a returned copy stays valid after the call.
struct StateText {
  std::string_view title;
  std::string_view guidance;
  bool shows_focus;  // the task in focus; otherwise no task
};

// Calm yields empty texts because `Hero` chooses its wording from the plan instead. The switch has
// no default, which lets a compiler warn when a new state is not handled.
StateText state_text(V3HeroState state) {
  switch (state) {
    case V3HeroState::Active:
      return {"Work in progress", "Continue the conversation with your agent, or review the task in focus.", true};
    case V3HeroState::Checking:
      return {"Checking", "A check is in progress. Its result will appear when it is recorded.", true};
    case V3HeroState::Syncing:
      return {"Saving updates", "Olvet is sharing recorded updates. Open Backup below for the details.", false};
    case V3HeroState::Waiting:
      return {"Work is waiting", "Open the task or Backup details to understand what is holding things up.", true};
    case V3HeroState::Ready:
      return {"Ready to hand over",
              "Your agent is ready to hand over. Return to the conversation to review its response.", false};
    case V3HeroState::Attention:
      return {"Needs your attention", "Open the current task to see what needs your decision.", true};
    case V3HeroState::Calm: break;
  }
  return {};
}

}  // namespace

Node Hero(Cx&, const HeroProps& props) {
  const V3HeroStats& stats = props.stats;
  std::string_view title;
  std::string_view guidance;
  std::string_view label;
  // Two levels of absence: a null pointer means the state shows no task at all, an empty optional
  // that there is none to show. Both lead to the fallback below.
  const std::optional<std::string>* shown_id = nullptr;
  const std::optional<std::string>* shown_title = nullptr;
  if (props.hero_state == V3HeroState::Calm) {
    // Tested first, so an empty plan gets the starting advice whether or not it is the active one.
    if (stats.plan_total == 0) {
      title = "Start with your idea";
      guidance = "Ask your connected coding agent to help you make a small plan.";
    } else if (stats.viewing_active_plan) {
      title = "Your next step";
      guidance = "Keep the conversation with your agent. Olvet keeps the plan and the record of your work here.";
    } else {
      title = "Exploring a plan";
      guidance = "You are viewing another plan. Viewing it does not change the project\u2019s active plan.";
    }
    label = stats.viewing_active_plan ? "NEXT IN YOUR PLAN" : "NEXT IN THIS PREVIEW";
    shown_id = &props.next_id;
    shown_title = &props.next_title;
  } else {
    const StateText text = state_text(props.hero_state);
    title = text.title;
    guidance = text.guidance;
    label = "TASK IN FOCUS";
    if (text.shows_focus) {
      shown_id = &props.focus_id;
      shown_title = &props.focus_title;
    }
  }

  Node section = h("section")
                     .cls("instr beginner-hero")
                     .child(h("div").cls("hero-label").text_child("ONE STEP AT A TIME"))
                     .child(h("h1").cls("beginner-title").text_child(std::string(title)))
                     .child(h("p").cls("beginner-guidance").text_child(std::string(guidance)));
  // The null test must precede the dereference. A task without a title is shown by its id, and the
  // click handler keeps its own copies of the id and callback, as it runs after this function has
  // returned.
  if (shown_id && *shown_id) {
    const std::string& id = **shown_id;
    section.child(h("div")
                      .cls("beginner-task")
                      .child(h("span").cls("beginner-task-label").text_child(std::string(label)))
                      .child(h("p").cls("beginner-task-name").text_child(*shown_title ? **shown_title : id))
                      .child(h("button")
                                 .cls("beginner-open")
                                 .text_child("View task")
                                 .child(h("span").text_child(" →"))
                                 .on("click", [open = props.on_open, id](const Event&) { open(id); })));
  } else if (stats.plan_total > 0) {
    // Reached without a task to show, which includes the saving and ready states every time; a
    // plan with nodes is offered instead, and an empty one gets the starting prompt.
    section.child(h("button").cls("beginner-open").text_child("View your plan →").on("click", [plan = props.on_plan](const Event&) {
      plan();
    }));
  } else {
    section.child(
        h("div")
            .cls("beginner-start")
            .child(h("p").text_child("Start with an idea. Tell your connected coding agent:"))
            .child(h("blockquote").text_child("Use Olvet to make a small plan for my project. Ask me what I want to create."))
            .child(h("p").cls("beginner-hint").text_child("Your agent creates the tasks. You review the plan.")));
  }
  // Added in every state, after whichever of the three blocks was chosen, so the plan list stays
  // reachable.
  section.child(h("div")
                    .cls("beginner-record")
                    .child(h("span").text_child(std::to_string(stats.completed) + " tasks completed in " +
                                                std::to_string(stats.window_days) + " days"))
                    .child(h("button").cls("beginner-plan-link").text_child("All plans").on("click", [plan = props.on_plan](const Event&) {
                      plan();
                    })));
  return section;
}

Node RailSwitcher(Cx&, const RailSwitcherProps& props) {
  // The lambda borrows `props` and is used only during this call, while the click handler outlives
  // it and so copies the callback and the mode. The two text nodes appear in the order given,
  // which lets the people tile put its number above its label.
  auto tile = [&](LeftPanelMode mode, Literal title, Node icon, Node first, Node second) {
    return h("button")
        .cls(props.mode == mode ? "hero-tile on" : "hero-tile")
        .attr("title", std::string(title.text))
        .on("click", [select = props.on_select, mode](const Event&) { select(mode); })
        .child(h("span").cls("hero-chip").child(std::move(icon)))
        .child(h("div").cls("hero-meta").child(std::move(first)).child(std::move(second)));
  };
  auto label = [](std::string text) { return h("div").cls("hero-tile-label").text_child(std::move(text)); };
  auto value = [](std::string text) { return h("div").cls("hero-tile-value").text_child(std::move(text)); };
  return h("div")
      .cls("hero-tiles")
      .child(tile(LeftPanelMode::Plan, "Show the plan",
                  raw("<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                      "stroke-linecap=\"round\" stroke-linejoin=\"round\"><rect x=\"3\" y=\"4\" width=\"18\" "
                      "height=\"18\" rx=\"2\"></rect><line x1=\"16\" y1=\"2\" x2=\"16\" y2=\"6\"></line><line x1=\"8\" "
                      "y1=\"2\" x2=\"8\" y2=\"6\"></line><line x1=\"3\" y1=\"10\" x2=\"21\" y2=\"10\"></line><path "
                      "d=\"m9 16 2 2 4-4\"></path></svg>"),
                  label("Your plan"), value(props.plan_label.value_or("\u2014"))))
      .child(tile(LeftPanelMode::Activity, "Show sync activity",
                  raw("<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                      "stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M18 10h-1.26A8 8 0 1 0 9 "
                      "20h9a5 5 0 0 0 0-10z\"></path></svg>"),
                  label("Backup"), value(props.backup_label)))
      .child(tile(LeftPanelMode::People, "Show people",
                  raw("<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                      "stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M17 21v-2a4 4 0 0 0-4-4H5a4 4 "
                      "0 0 0-4 4v2\"></path><circle cx=\"9\" cy=\"7\" r=\"4\"></circle><path d=\"M23 21v-2a4 4 0 0 "
                      "0-3-3.87\"></path><path d=\"M16 3.13a4 4 0 0 1 0 7.75\"></path></svg>"),
                  value(std::to_string(props.active_count)), label("People")));
}

}  // namespace olvet::ui::home::hero
