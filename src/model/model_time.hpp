#pragma once
// Recorded timestamps: RFC 3339 in UTC with the letter Z and the shortest nanosecond
// fraction; short date labels; an issue's timestamps kept in step with its status.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/model_types.hpp"

namespace olvet::model::model_time {

inline constexpr std::string_view kFallbackTimestamp = "1970-01-01T00:00:00Z";

// The system clock at full resolution, as a recorded timestamp.
std::string current_recorded_at();

// The given instant as a recorded timestamp; the fallback text when it cannot be formatted.
std::string recorded_at_from(std::int64_t unix_seconds, std::uint32_t nanos);

// "Jun 8, 2025" from any RFC 3339 date-time, in its own offset; "unknown" otherwise.
std::string issue_recorded_label(const std::optional<std::string>& timestamp);

// Fills missing recorded, start and close times from `now` and drops the close time of an
// open issue; gives whether anything changed.
bool sync_issue_timestamps(model_types::Issue& issue, std::string_view now);

}  // namespace olvet::model::model_time
