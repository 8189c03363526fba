#pragma once
// Short-lived activity signals that agents send for the dashboard's home view. Each is
// kept in the store metadata, so recording one is a store mutation through the owner.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/datetime.hpp"
#include "base/src/result.hpp"
#include "src/model/project_store/hero_activity_types.hpp"

namespace olvet::model::home_hero_activity {

inline constexpr std::uint64_t kDefaultTtlSecs = 300;
inline constexpr std::uint64_t kMaxTtlSecs = 3600;

struct HomeHeroActivityInput {
  std::string operation_id;
  std::string kind;  // as the caller gave it
  std::string source;
  std::optional<std::uint64_t> ttl_secs;  // 1..3600; 300 when absent
};

using project_store::hero_activity_types::HomeHeroActivityOutcome;
using project_store::hero_activity_types::HomeHeroActivitySignalRecord;

// A UTC time as whole seconds with the shortest fraction and "Z"; the epoch text when it
// cannot be formatted.
std::string format_rfc3339(const base::datetime::DateTime& utc);

// Checks the input (operation id, source, kind, lifetime, in that order) before touching
// the store, then replaces the list of signals on the owner's write queue.
base::Result<HomeHeroActivityOutcome> record_home_hero_activity_signal(const std::filesystem::path& root,
                                                                       const HomeHeroActivityInput& input);

}  // namespace olvet::model::home_hero_activity
