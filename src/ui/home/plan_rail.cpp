/*
 * Draws a plan as a sliding window over its step nodes and turns wheel movement into single steps
 * of that window. The wheel handler in PlanRail adds up deltas and calls rail_step, which moves
 * the start and records how the step should look; the next drawing reads those signals back to
 * place the nodes and mark the one that entered. The window's start is clamped again on each
 * drawing, since the node list can shrink between steps. Separately, plan_next_summary scans an
 * issue description line by line for a labelled value and falls back to the first plain line.
 */
#include "src/ui/home/plan_rail.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace olvet::ui::home::plan_rail {

namespace {

using base::unicode::trim_view;

// An empty line needs its own test, because find_first_not_of finds nothing in it either. A lone
// "-" counts as a rule too.
bool is_rule_line(std::string_view line) {
  return !line.empty() && line.find_first_not_of("-=_") == std::string_view::npos;
}

// The empty test must come first, as front() needs at least one character. Any line starting with
// '#' is passed over, with or without a blank after it.
bool skipped(std::string_view line) { return line.empty() || line.front() == '#' || is_rule_line(line); }

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  // Text made up wholly of `chars` must leave here, since substr with npos as its start would
  // throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

// `chars` is a set, not a prefix: with "*+-" a run such as "-*" goes in one call.
std::string_view trim_leading(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The lines, each trimmed; a carriage return before a line feed belongs to the break.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  // `<=` lets empty text give one empty line, and text ending in a line feed a last empty one. The
  // loop ends through `last`.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(trim_view(line));
    if (last) break;
    at = end + 1;
  }
  return lines;
}

bool is_concrete_change_label(std::string_view before_colon) {
  // Blanks are trimmed both outside and inside the stars, so "** Concrete change **" passes as
  // well as "**Concrete change".
  const std::string_view label = trim_view(trim_chars(trim_view(before_colon), "*"));
  return label.size() == 15 && base::unicode::ascii_iequals(label, "concrete change");
}

// The value a label line with nothing after it takes from the lines that follow.
std::optional<std::string_view> following_value(const std::vector<std::string_view>& lines, std::size_t label) {
  for (std::size_t i = label + 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (skipped(line)) continue;
    // A line starting with a star is taken as the next label, so its text is not mistaken for this
    // label's value. Star bullets end the search as well.
    if (line.front() == '*') return std::nullopt;
    // "- Add a cache" gives "Add a cache". A line holding just "+" leaves nothing, and the search
    // goes on to the next line.
    const std::string_view value = trim_view(trim_leading(line, "*+-"));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view node_class(V3PlanNodeState state) {
  switch (state) {
    case V3PlanNodeState::Done:
      return "pnode done";
    case V3PlanNodeState::Retired:
      return "pnode retired";
    case V3PlanNodeState::Active:
      return "pnode active";
    case V3PlanNodeState::Open:
      return "pnode open";
    case V3PlanNodeState::Blocked:
      return "pnode blocked";
  }
  // Reached only by a value outside the named states.
  return "pnode open";
}

// The comparison guards the unsigned subtraction: 10 nodes give 3, while 7 or fewer give 0.
std::size_t max_window_start(std::size_t node_count) {
  return node_count > kVisibleNodes ? node_count - kVisibleNodes : 0;
}

// Going back three places from the focus puts it in the fourth slot. With 10 nodes, a focus at
// index 5 starts at 2; a focus at index 9 would start at 6 but is held to 3, the largest start.
std::size_t initial_window_start(const std::vector<V3PlanNode>& nodes) {
  const auto active =
      std::find_if(nodes.begin(), nodes.end(), [](const V3PlanNode& n) { return n.state == V3PlanNodeState::Active; });
  std::size_t focus = 0;
  if (active != nodes.end()) {
    focus = static_cast<std::size_t>(active - nodes.begin());
  } else {
    // With no active node, this finds the first open or blocked one.
    const auto open = std::find_if(nodes.begin(), nodes.end(), [](const V3PlanNode& n) {
      return n.state != V3PlanNodeState::Done && n.state != V3PlanNodeState::Retired;
    });
    focus = open != nodes.end() ? static_cast<std::size_t>(open - nodes.begin()) : (nodes.empty() ? 0 : nodes.size() - 1);
  }
  return std::min(focus < 3 ? 0 : focus - 3, max_window_start(nodes.size()));
}

void rail_step(int direction, const RailSteps& steps, std::size_t max_start, std::size_t visible_count,
               std::int64_t at_ms) {
  const std::size_t current = steps.window_start.peek();
  // The stored start can lie beyond the end after the plan has shrunk. Stored 5 with a largest
  // start of 2, a step back goes to 1, and a step forward does nothing.
  const std::size_t clamped = std::min(current, max_start);
  std::size_t next = 0;
  if (direction > 0 && current < max_start) {
    next = clamped + 1;
  } else if (direction < 0 && clamped > 0) {
    next = clamped - 1;
  } else {
    return;
  }
  steps.window_start.set(next);
  std::uint8_t speed = 1;
  // The first step has no earlier time to compare with and keeps speed 1, as does one whose clock
  // went backwards.
  if (const std::optional<std::int64_t>& last = steps.last_step_at.peek(); last && at_ms >= *last) {
    const std::int64_t elapsed = at_ms - *last;
    // A gap of 60 ms gives 3, 90 ms gives 2 and 240 ms gives 1, as both limits are exclusive.
    speed = elapsed < kFastStepMs ? 3 : elapsed < kQuickStepMs ? 2 : 1;
  }
  steps.last_step_at.set(at_ms);
  steps.step_speed.set(speed);
  // Moving forward reveals a node in the last slot (6 of 0 to 6), moving back in slot 0. The zero
  // test keeps the subtraction from wrapping.
  steps.entering_slot.set(direction > 0 ? (visible_count == 0 ? 0 : visible_count - 1) : 0);
  // The pulse grows with each step, so the entering node's key differs even when the same slot is
  // entered twice running.
  steps.step_pulse.set(steps.step_pulse.peek() + 1);
}

std::optional<std::string> plan_next_summary(std::string_view description) {
  const std::vector<std::string_view> lines = trimmed_lines(description);
  std::optional<std::string_view> fallback;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (skipped(line)) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && is_concrete_change_label(line.substr(0, colon))) {
      // In "**Concrete change:** Add a cache" the closing stars follow the colon, so they are
      // stripped before the value is used.
      const std::string_view value = trim_view(trim_leading(trim_view(line.substr(colon + 1)), "*"));
      if (!value.empty()) return std::string(value);
      if (auto following = following_value(lines, i)) return std::string(*following);
      // A label without a value is not kept as the fallback, and a later label may still supply
      // one.
      continue;
    }
    // The first plain line is only remembered here, because a label further down takes precedence
    // over it.
    if (!fallback && line.front() != '*') fallback = line;
  }
  if (fallback) return std::string(*fallback);
  return std::nullopt;
}

Node PlanRail(Cx& cx, const PlanRailProps& props) {
  const V3PlanData& data = props.data;
  auto menu_open = cx.state(false);
  // The values fill RailSteps in the order of its members, so the two lists must stay in step.
  // Until the first step `kNoSlot` matches no slot, and no node is marked as entering.
  const RailSteps steps{
      cx.lazy_state<std::size_t>([&] { return initial_window_start(data.nodes); }),
      cx.state<std::uint8_t>(1),
      cx.state<std::size_t>(kNoSlot),
      cx.state<std::uint64_t>(0),
      cx.state<std::optional<std::int64_t>>(std::nullopt),
  };
  auto wheel = cx.state(0.0);

  const std::size_t count = data.nodes.size();
  const std::size_t max_start = max_window_start(count);
  // Clamping for this drawing alone leaves the stored signal as it was. It also ensures start <=
  // count, so `end - start` cannot wrap.
  const std::size_t start = std::min(steps.window_start.get(), max_start);
  const std::size_t end = std::min(count, start + kVisibleNodes);
  const std::size_t visible = end - start;
  const std::size_t entering = steps.entering_slot.get();
  const std::uint64_t pulse = steps.step_pulse.get();
  const std::uint8_t speed = steps.step_speed.get();

  Node head = h("div").cls("phead");
  head.child(h("span").cls("lbl").text_child("Plan"));
  head.child(h("span").cls("meta").text_child(fmt::format("{}/{} done", data.done_nodes, data.total_nodes)));
  head.child(h("span").cls("grow"));
  if (data.plan_id != data.active_plan_id) {
    head.child(h("button").cls("planactivate").text_child("Set active").on(
        "click", [on = props.on_activate, id = data.plan_id](const Event&) { on(id); }));
  }
  Node pickwrap = h("div").cls("planpickwrap");
  pickwrap.child(h("button")
                     .cls("planpick")
                     .child(h("span").text_child(data.plan_name))
                     .child(h("span").cls("car").text_child("\xe2\x96\xbe"))
                     .on("click", [menu_open](const Event&) { menu_open.set(!menu_open.peek()); }));
  if (menu_open.get()) {
    pickwrap.child(h("div").cls("menu-scrim").on("click", [menu_open](const Event&) { menu_open.set(false); }));
    Node menu = h("div").cls("planmenu");
    for (const V3PlanOption& option : data.options) {
      // The plan on show gets "on" even if it is complete; the complete style is for the others.
      Node button = h("button").cls(option.id == data.plan_id ? "planopt on" : option.complete ? "planopt complete" : "planopt");
      button.child(h("span").cls("planopt-name").text_child(option.name));
      if (option.id == data.active_plan_id) {
        button.child(h("span").cls("planopt-active").text_child(" \xe2\x97\x8f active"));
      }
      button.on("click", [on = props.on_pick, id = option.id, menu_open](const Event&) {
        on(id);
        menu_open.set(false);
      });
      menu.child(std::move(button));
    }
    pickwrap.child(std::move(menu));
  }
  head.child(std::move(pickwrap));

  Node track = h("div").cls("plantrack");
  for (std::size_t n = 0; n < visible; ++n) {
    const V3PlanNode& node = data.nodes[start + n];
    const bool revealed = n == entering;
    const std::string_view state_class = node_class(node.state);
    Node el = h("div").cls(revealed ? fmt::format("{} pop-{}", state_class, speed) : std::string(state_class));
    // Only the entering slot carries the pulse. After a third step, taken forward with seven nodes
    // visible, the last key is "s6-3" and the first is "s0-0".
    el.key(fmt::format("s{}-{}", n, revealed ? pulse : 0));
    el.child(h("span").cls("pdot"));
    el.child(h("span").cls("plabel").text_child(node.id));
    el.on("click", [on = props.on_open, id = node.id](const Event&) { on(id); });
    track.child(std::move(el));
  }
  Node trackwrap = h("div").cls("trackwrap");
  // A track that fits whole takes no wheel handler.
  if (count > kVisibleNodes) {
    trackwrap.prevent("wheel").on("wheel", [steps, wheel, max_start, visible, clock = cx.clock()](const Event& e) {
      // The axis with the larger movement counts, the vertical one on a tie, so sideways scrolling
      // works too.
      const double value = std::fabs(e.delta_x) > std::fabs(e.delta_y) ? e.delta_x : e.delta_y;
      const double sum = value + wheel.peek();
      // The page's time of the turn where it says it; the host's clock otherwise.
      const std::int64_t at = e.page_ms ? std::llround(*e.page_ms) : clock.monotonic_ms ? clock.monotonic_ms() : 0;
      // Small deltas add up until they reach 120: 50, 50 and 30 make one step, and the surplus 10
      // is dropped. One event gives at most one step however large it is, and opposite movements
      // cancel out.
      if (sum >= kWheelStep) {
        wheel.set(0.0);
        rail_step(1, steps, max_start, visible, at);
      } else if (sum <= -kWheelStep) {
        wheel.set(0.0);
        rail_step(-1, steps, max_start, visible, at);
      } else {
        wheel.set(sum);
      }
    });
  }
  trackwrap.child(std::move(track));

  // The label is plain text right after the number, hence the leading blank in each label passed
  // in.
  const auto counter = [](std::string_view cls, std::uint64_t n, std::string_view label) {
    return h("div")
        .cls(cls)
        .child(h("span").cls("d"))
        .child(h("b").text_child(std::to_string(n)))
        .text_child(std::string(label));
  };
  Node counts = h("div").cls("plancount");
  counts.child(counter("pc done", data.done_nodes, " done"));
  counts.child(counter("pc active", data.active_nodes, " active"));
  counts.child(counter("pc blocked", data.blocked_nodes, " blocked"));
  counts.child(counter("pc togo", data.open_nodes, " to go"));

  return h("div").cls("panel").child(std::move(head)).child(std::move(trackwrap)).child(std::move(counts));
}

}  // namespace olvet::ui::home::plan_rail
