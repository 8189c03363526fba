#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/main_dispatch/handlers/handlers_status_rules.hpp"
#include "src/model/plan.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

namespace {

using model::model_types::Issue;
using model::model_types::Status;
using model::publish_state::StoreCurrency;

// ----- store sync -------------------------------------------------------------------------

struct Freshness {
  enum class Kind { InStep, AgeUnknown, Recent, Stale } kind = Kind::AgeUnknown;
  std::uint64_t age_minutes = 0;
};

Freshness freshness_of(const PublishLine& line, std::uint64_t stale_after_minutes,
                       const base::datetime::DateTime& now) {
  if ((line.ahead_by == 0 && !line.remote_unknown) || line.watermark_matches_tip) return {Freshness::Kind::InStep};
  if (!line.last_pushed_at) return {Freshness::Kind::AgeUnknown};
  const auto pushed = base::datetime::parse_rfc3339(base::unicode::trim_view(*line.last_pushed_at));
  if (!pushed) return {Freshness::Kind::AgeUnknown};
  // Whole seconds elapsed, a started second not counted; a push in the future is 0 old.
  std::int64_t seconds = now.unix_seconds - pushed->unix_seconds;
  if (now.nanos < pushed->nanos) --seconds;
  const std::uint64_t minutes = seconds > 0 ? static_cast<std::uint64_t>(seconds) / 60 : 0;
  return {minutes < stale_after_minutes ? Freshness::Kind::Recent : Freshness::Kind::Stale, minutes};
}

std::string attention_by_currency(StoreCurrency currency) {
  switch (currency) {
    case StoreCurrency::Local:
    case StoreCurrency::Synced:
      return "synced";
    case StoreCurrency::Behind:
      return "behind";
    case StoreCurrency::Unverified:
      break;
  }
  return "unverified";
}

std::string attention_by_freshness(const Freshness& freshness) {
  switch (freshness.kind) {
    case Freshness::Kind::InStep:
      return "synced";
    case Freshness::Kind::AgeUnknown:
    case Freshness::Kind::Recent:
      return "unsynced";
    case Freshness::Kind::Stale:
      break;
  }
  return "not_syncing";
}

std::optional<std::uint64_t> stale_minutes(const Freshness& freshness) {
  if (freshness.kind != Freshness::Kind::Stale) return std::nullopt;
  return freshness.age_minutes;
}

// ----- urgent review ------------------------------------------------------------------

bool has_label(const Issue& issue, std::string_view label) {
  return std::find(issue.labels.begin(), issue.labels.end(), label) != issue.labels.end();
}

std::optional<std::string> urgent_guidance(std::size_t ready, std::size_t blocked) {
  if (ready >= 16) {
    return fmt::format(
        "{} urgent issues are ready — too many to eyeball. Use the charter→lens→candidate workflow "
        "(olvet_candidates) to sequence the most critical urgent work first, then plan next.",
        ready);
  }
  if (ready > 0) {
    return fmt::format(
        "Review urgent work first: {} urgent issue(s) ready. `plan next` recommends urgent interrupts ahead of "
        "ordinary work (DEC-90).",
        ready);
  }
  if (blocked > 0) {
    return fmt::format(
        "{} urgent issue(s) are blocked; `plan next` surfaces their ready blockers as urgent-derived work (URGE-03).",
        blocked);
  }
  return std::nullopt;
}

constexpr std::size_t kTopReady = 5;

}  // namespace

std::string_view currency_name(StoreCurrency currency) {
  switch (currency) {
    case StoreCurrency::Local:
      return "local_only";
    case StoreCurrency::Synced:
      return "verified";
    case StoreCurrency::Behind:
      return "behind";
    case StoreCurrency::Unverified:
      break;
  }
  return "unverified";
}

StoreSyncReport store_sync_report(const std::optional<PublishLine>& store_line, bool remote_exists,
                                  StoreCurrency currency, std::uint64_t stale_after_minutes,
                                  const base::datetime::DateTime& now) {
  StoreSyncReport report;
  report.currency = std::string(currency_name(currency));
  report.attention = attention_by_currency(currency);
  report.remote_unknown = true;
  if (!store_line) {
    report.state = remote_exists ? "unknown" : "no_remote";
    report.system_action = remote_exists ? "observe" : "none";
    return report;
  }
  if (!remote_exists) {
    report.state = "no_remote";
    report.system_action = "none";
    if (store_line->ahead_by > 0) {
      const auto freshness = freshness_of(*store_line, stale_after_minutes, now);
      report.attention = attention_by_freshness(freshness);
      report.minutes_stale = stale_minutes(freshness);
    }
    return report;
  }
  report.remote_unknown = store_line->remote_unknown;
  report.last_pushed_at = store_line->last_pushed_at;
  if (store_line->ahead_by > 0) {
    const auto freshness = freshness_of(*store_line, stale_after_minutes, now);
    report.state = "retry_publish";
    report.system_action = "background_retry";
    report.ahead_by = store_line->ahead_by;
    report.attention = attention_by_freshness(freshness);
    report.minutes_stale = stale_minutes(freshness);
    return report;
  }
  switch (currency) {
    case StoreCurrency::Local:
    case StoreCurrency::Synced:
      report.state = "synced";
      report.system_action = "none";
      break;
    case StoreCurrency::Behind:
      report.state = "behind";
      report.system_action = "observe";
      break;
    case StoreCurrency::Unverified:
      report.state = "unverified";
      report.system_action = "observe";
      break;
  }
  return report;
}

UrgentReviewReport urgent_review(const std::vector<Issue>& issues) {
  std::unordered_map<std::string_view, Status> status_by_id;
  status_by_id.reserve(issues.size());
  for (const auto& issue : issues) status_by_id.emplace(issue.id, issue.status);
  // The map knows this project's issues only; another project's never counts as Done here.
  const model::plan::StatusLookup status_of = [&](std::string_view key,
                                                  std::string_view id) -> std::optional<Status> {
    if (key != model::plan::kLocalKey) return std::nullopt;
    const auto found = status_by_id.find(id);
    if (found == status_by_id.end()) return std::nullopt;
    return found->second;
  };

  UrgentReviewReport report;
  std::vector<const Issue*> ready;
  for (const auto& issue : issues) {
    if (issue.status != Status::Active && issue.status != Status::Backlog) continue;
    if (!has_label(issue, "urgent") || has_label(issue, "shelved")) continue;
    if (model::plan::unresolved_plan_dependencies(model::plan::kLocalKey, issue, status_of).empty()) {
      ready.push_back(&issue);
    } else {
      ++report.blocked_count;
    }
  }
  std::stable_sort(ready.begin(), ready.end(), [](const Issue* a, const Issue* b) {
    const std::string_view ta = a->recorded_at ? std::string_view(*a->recorded_at) : std::string_view();
    const std::string_view tb = b->recorded_at ? std::string_view(*b->recorded_at) : std::string_view();
    if (ta != tb) return ta < tb;
    return a->id < b->id;
  });
  report.ready_count = ready.size();
  for (std::size_t i = 0; i < ready.size() && i < kTopReady; ++i) report.top_ready.push_back(ready[i]->id);
  report.guidance = urgent_guidance(report.ready_count, report.blocked_count);
  return report;
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
