/*
 * Turns an agent's signal into a stored record with a start and an end time. One clock reading
 * gives both times, and the change built from the record runs through the store owner. The answer
 * comes back through an optional that is read after the update returns.
 */
#include "src/model/home_hero_activity.hpp"

#include <fmt/format.h>


#include "base/src/unicode.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::model::home_hero_activity {

namespace hat = project_store::hero_activity_types;

std::string format_rfc3339(const base::datetime::DateTime& utc) {
  return model_time::recorded_at_from(utc.unix_seconds, utc.nanos);
}

base::Result<HomeHeroActivityOutcome> record_home_hero_activity_signal(const std::filesystem::path& root,
                                                                       const HomeHeroActivityInput& input) {
  // Trimming first makes a text of blanks count as empty, and the trimmed text is what gets
  // stored. The kind goes to the parser as given.
  std::string operation_id = base::unicode::trim(input.operation_id);
  if (operation_id.empty()) return base::error(fmt::format("{} must not be empty", "operation_id"));
  std::string source = base::unicode::trim(input.source);
  if (source.empty()) return base::error(fmt::format("{} must not be empty", "source"));
  const auto kind = hat::parse_home_hero_activity_signal_kind(input.kind);
  if (!kind) {
    return base::error(fmt::format(
        "invalid signal kind '{}'; expected one of: working, running_checks, preparing_resolution, "
        "waiting_on_tool, handoff_ready",
        input.kind));
  }
  // Only an absent lifetime becomes 300; an explicit 0 is refused. 3600 passes and 3601 does not.
  const std::uint64_t ttl = input.ttl_secs.value_or(kDefaultTtlSecs);
  if (ttl < 1 || ttl > kMaxTtlSecs) {
    return base::error(fmt::format("ttl_secs must be between 1 and {} seconds", kMaxTtlSecs));
  }

  const base::datetime::DateTime now = base::datetime::now_utc();
  // The copy keeps the nanoseconds, so the two times differ by exactly the lifetime: 1000.5 s with
  // 300 gives 1300.5 s.
  base::datetime::DateTime expires = now;
  expires.unix_seconds += static_cast<std::int64_t>(ttl);
  std::string now_text = home_hero_activity::format_rfc3339(now);
  HomeHeroActivitySignalRecord record{std::move(operation_id), *kind, std::move(source), now_text,
                                      home_hero_activity::format_rfc3339(expires)};

  std::optional<HomeHeroActivityOutcome> outcome;
  const auto change = project_store::container::record_home_hero_activity_signal_change(std::move(record),
                                                                                      std::move(now_text), outcome);
  if (auto s = store_owner::update(root, change); !s.ok()) return s.error();
  // The update can succeed with no outcome set; that is reported as an error, not dereferenced.
  if (!outcome) return base::error("failed to record Home hero activity signal");
  return std::move(*outcome);
}

}  // namespace olvet::model::home_hero_activity
