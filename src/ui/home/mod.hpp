#pragma once
// The home shell's two choice values: the state of the hero band and the panel its rail
// shows. Records only; the shell itself comes later.

#include <cstdint>

namespace olvet::ui::home::mod {

// No current activity, agent working, check running, updates being shared, work
// waiting, ready to hand over, needs the user's decision.
enum class V3HeroState : std::uint8_t { Calm, Active, Checking, Syncing, Waiting, Ready, Attention };

// The plan, the sync activity, the people.
enum class LeftPanelMode : std::uint8_t { Plan, Activity, People };

}  // namespace olvet::ui::home::mod
