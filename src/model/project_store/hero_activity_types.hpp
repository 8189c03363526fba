#pragma once
// The short-lived activity signals that agents send to the dashboard's home view.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/toml/record_codec.hpp"

namespace olvet::model::project_store::hero_activity_types {

enum class HomeHeroActivitySignalKind { Working, RunningChecks, PreparingResolution, WaitingOnTool, HandoffReady };

// The kind whose stored word the text is once White_Space is trimmed from both ends;
// nothing for any other text.
std::optional<HomeHeroActivitySignalKind> parse_home_hero_activity_signal_kind(std::string_view text);

struct HomeHeroActivitySignalRecord {
  std::string operation_id;
  HomeHeroActivitySignalKind kind = HomeHeroActivitySignalKind::Working;
  std::string source;
  std::string recorded_at;
  std::string expires_at;  // taken as stored: readers judge expiry themselves

  friend bool operator==(const HomeHeroActivitySignalRecord&, const HomeHeroActivitySignalRecord&) = default;
};

// The five members as strings in declaration order, "kind" as its stored word.
void to_json(nlohmann::ordered_json& out, const HomeHeroActivitySignalRecord& signal);

// The `home_hero_activity` section of the store.
struct HomeHeroActivityRegistry {
  std::vector<HomeHeroActivitySignalRecord> entries;

  friend bool operator==(const HomeHeroActivityRegistry&, const HomeHeroActivityRegistry&) = default;
};

// What recording one signal did to the list.
struct HomeHeroActivityOutcome {
  HomeHeroActivitySignalRecord recorded;
  std::vector<HomeHeroActivitySignalRecord> active_signals;  // the list as stored afterwards
  bool replaced = false;       // a live signal of the same operation went
  std::size_t pruned_expired = 0;  // expired, or of an unreadable expiry
  std::string contributes_state = "active";

  friend bool operator==(const HomeHeroActivityOutcome&, const HomeHeroActivityOutcome&) = default;
};

// The five members in declaration order.
void to_json(nlohmann::ordered_json& out, const HomeHeroActivityOutcome& outcome);

}  // namespace olvet::model::project_store::hero_activity_types

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::project_store::hero_activity_types::HomeHeroActivitySignalKind> {
  static constexpr std::string_view name = "HomeHeroActivitySignalKind";
  static constexpr std::array<std::string_view, 5> words = {"working", "running_checks", "preparing_resolution",
                                                            "waiting_on_tool", "handoff_ready"};
};

}  // namespace base::enum_words

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::hero_activity_types::HomeHeroActivitySignalRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::hero_activity_types::HomeHeroActivityRegistry> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
