/*
 * Turns instants into timestamp text, timestamp text into short date labels, and fits an issue's
 * times to its status. The sync step takes the time as an argument and never reads the clock, so
 * one call fills each gap with the same value.
 */
#include "src/model/model_time.hpp"

#include <fmt/format.h>

#include <array>

#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::model_time {

namespace {

constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool missing(const std::optional<std::string>& value) { return !value || base::unicode::is_blank(*value); }

}  // namespace

std::string recorded_at_from(std::int64_t unix_seconds, std::uint32_t nanos) {
  auto text = base::datetime::format_utc(unix_seconds, nanos);
  if (!text) return std::string(kFallbackTimestamp);
  return std::move(*text);
}

std::string current_recorded_at() {
  auto now = base::datetime::now_utc();
  return recorded_at_from(now.unix_seconds, now.nanos);
}

std::string issue_recorded_label(const std::optional<std::string>& timestamp) {
  if (!timestamp) return "unknown";
  auto parsed = base::datetime::parse_rfc3339(base::unicode::trim_view(*timestamp));
  if (!parsed) return "unknown";
  auto civil = base::datetime::to_civil(*parsed);
  // Months count from 1 but the table from 0: month 6 reads entry 5, "Jun".
  return fmt::format("{} {}, {}", kMonths[civil.month - 1], civil.day, civil.year);
}

bool sync_issue_timestamps(model_types::Issue& issue, std::string_view now) {
  using model_types::Status;
  bool changed = false;
  // A blank text counts as missing here and is overwritten, while a time already set is kept.
  auto fill = [&](std::optional<std::string>& field) {
    if (missing(field)) {
      field = std::string(now);
      changed = true;
    }
  };
  // Tests presence, not blankness, so removing even a blank close time reports a change.
  auto drop = [&](std::optional<std::string>& field) {
    if (field) {
      field.reset();
      changed = true;
    }
  };
  fill(issue.recorded_at);
  switch (issue.status) {
    case Status::Active:
      fill(issue.started_at);
      drop(issue.closed_at);
      break;
    // The start time stays, so an issue put back and later activated again keeps its first start.
    case Status::Backlog:
      drop(issue.closed_at);
      break;
    case Status::Done:
    case Status::Declined:
      fill(issue.closed_at);
      break;
  }
  return changed;
}

}  // namespace olvet::model::model_time
