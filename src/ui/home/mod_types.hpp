#pragma once
// The home shell's choice values: the state of the hero band, the panel its rail shows
// and its main view. Apart from the shell (mod.hpp), so that the views it mounts can
// include them.

#include <cstdint>

namespace olvet::ui::home::mod {

// No current activity, agent working, check running, updates being shared, work
// waiting, ready to hand over, needs the user's decision.
enum class V3HeroState : std::uint8_t { Calm, Active, Checking, Syncing, Waiting, Ready, Attention };

// The plan, the sync activity, the people.
enum class LeftPanelMode : std::uint8_t { Plan, Activity, People };

// The "Home", "Project decisions" and "Your plan" tabs.
enum class V3Mode : std::uint8_t { Home, Decisions, Plan };

// The word of the root's `data-state` attribute.
constexpr const char* hero_state_word(V3HeroState state) {
  switch (state) {
    case V3HeroState::Calm:
      return "calm";
    case V3HeroState::Active:
      return "active";
    case V3HeroState::Checking:
      return "checking";
    case V3HeroState::Syncing:
      return "syncing";
    case V3HeroState::Waiting:
      return "waiting";
    case V3HeroState::Ready:
      return "ready";
    case V3HeroState::Attention:
      return "attention";
  }
  return "calm";
}

}  // namespace olvet::ui::home::mod
