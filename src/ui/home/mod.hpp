#pragma once
// The home shell: the project window's frame for an open project. Its top bar (brand,
// project switcher, tabs, status chip, settings, window buttons), the setup bar, the
// rail (hero, switcher tiles, one panel), the main view with the inspector beside it,
// the footer and the overlays. It keeps view state only, plus what its background work
// finds (status facts every 15 seconds, setup, catch-up, backup, restore checks); every
// change to the project goes back through the callbacks of its props.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/home/adr.hpp"
#include "src/ui/home/feed.hpp"
#include "src/ui/home/hero.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/home/issue_form.hpp"
#include "src/ui/home/issues.hpp"
#include "src/ui/home/mod_types.hpp"
#include "src/ui/home/people.hpp"
#include "src/ui/home/plan_rail.hpp"
#include "src/ui/home/roadmap.hpp"
#include "src/ui/kit/runtime.hpp"
#include "toolhost/src/adapters/readiness.hpp"

namespace olvet::ui::home::mod {

using ui::Callback;
using ui::Cx;
using ui::Node;

struct HomeShellProps {
  std::optional<std::string> focus_issue_id;
  std::uint64_t active_count = 0;
  V3HeroState hero_state = V3HeroState::Calm;
  hero::V3HeroStats hero_stats;
  std::vector<feed::V3FeedEvent> recent_events;
  std::vector<feed::V3FeedEvent> feed_events;
  plan_rail::V3PlanData plan_data;
  Callback<std::string> on_pick_plan;
  Callback<std::string> on_activate_plan;
  issue_projection::IssueRows issue_rows;
  std::vector<adr::V3AdrRow> adr_rows;
  roadmap::V3RoadmapData roadmap_data;
  std::vector<people::V3PersonCard> people_cards;
  std::vector<toolhost::adapters::HostReadinessReport> host_readiness;
  std::optional<std::string> current_person_id;
  Callback<people::V3PersonSubmit> on_register_person;
  Signal<std::optional<std::string>> pending_start;
  Callback<std::string> on_select_person;
  std::vector<inspector::V3Inspector> extra_inspectors;
  Signal<std::optional<issue_form::V3FormSeed>> form_seed;
  std::vector<issue_form::V3PersonOption> person_options;
  std::vector<issue_form::V3DecisionOption> decision_options;
  Callback<std::string> on_edit_issue;
  Callback<issue_form::V3FormSubmit> on_submit_form;
  Callback<std::string> on_delete_issue;
  Callback<inspector::V3OwnershipRequest> on_ownership;
  Callback<std::string, std::string> on_comment;
  Callback<std::string, std::size_t, std::string> on_comment_edit;
  Callback<std::string, std::size_t> on_comment_delete;
  // The texts of the dashboard's saves that wait or run, oldest first (the shell shows the
  // first and how many more).
  Signal<std::vector<std::string>> saving;
  // Moves on when the store moved as a whole (see `utils::store_moves`): the chip looks again.
  Signal<std::uint64_t> store_moved;
  // True while the issues shown are briefs and the whole project is still being read:
  // the forms hold their saves and the inspector says its texts are coming.
  Signal<bool> loading;

  friend bool operator==(const HomeShellProps&, const HomeShellProps&) = default;
};

inline constexpr std::chrono::milliseconds kStatusPoll{15000};
inline constexpr std::size_t kRecentFeedEvents = 9;

Node HomeShell(Cx& cx, const HomeShellProps& props);

}  // namespace olvet::ui::home::mod
