/*
 * Gathers the status report of one project from its plans, store, repository and hosts. The order
 * matters: the store ref is fetched first, then the publish lines, publish health and store sync
 * are read, so that they reflect what the fetch brought in. The store sync part is split in two:
 * one function collects the inputs, and `store_sync_report` decides from its arguments alone, with
 * the time passed in. A source that cannot be read leaves a default, an error text or an "unknown"
 * state in its part of the report, and the other parts are still filled.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/main_dispatch/handlers/handlers_status_rules.hpp"
#include "src/model/adapters/product.hpp"
#include "src/model/durability_state.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/publish_state.hpp"
#include "src/model/publisher.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

namespace {

namespace fs = std::filesystem;
namespace publish_state = model::publish_state;
using model::durability_state::DurabilityState;
using model::model_types::Issue;
using model::model_types::Status;
using model::publish_state::StoreCurrency;

// ----- store sync -------------------------------------------------------------------------

struct Freshness {
  // `age_minutes` means something only for Recent and Stale; the other kinds leave it at 0, which
  // must not be read as "just pushed".
  enum class Kind { InStep, AgeUnknown, Recent, Stale } kind = Kind::AgeUnknown;
  std::uint64_t age_minutes = 0;
};

// Judges how long local commits of one line have waited for a push. It first rules out lines with
// nothing to push, then lines whose last push has no readable time, and only then compares the age
// with the limit.
Freshness freshness_of(const PublishLine& line, std::uint64_t stale_after_minutes,
                       const base::datetime::DateTime& now) {
  // Zero commits ahead proves nothing while the remote is unknown, hence the pair of conditions. A
  // watermark that matches the tip settles the matter by itself, whatever the other two say.
  if ((line.ahead_by == 0 && !line.remote_unknown) || line.watermark_matches_tip) return {Freshness::Kind::InStep};
  if (!line.last_pushed_at) return {Freshness::Kind::AgeUnknown};
  const auto pushed = base::datetime::parse_rfc3339(base::unicode::trim_view(*line.last_pushed_at));
  if (!pushed) return {Freshness::Kind::AgeUnknown};
  // Whole seconds elapsed, a started second not counted; a push in the future is 0 old.
  std::int64_t seconds = now.unix_seconds - pushed->unix_seconds;
  // Takes back the second that has only begun: from 10:00:00.9 to 10:01:00.1 the difference is 60
  // seconds, but only 59 whole ones have passed, so the age is 0 minutes.
  if (now.nanos < pushed->nanos) --seconds;
  // The sign is tested before the cast, because a negative difference would wrap to a huge
  // unsigned age and look stale. Division rounds down: 119 seconds are 1 minute.
  const std::uint64_t minutes = seconds > 0 ? static_cast<std::uint64_t>(seconds) / 60 : 0;
  // The limit itself is already stale: with a limit of 60, an age of 59 is Recent and 60 is Stale.
  return {minutes < stale_after_minutes ? Freshness::Kind::Recent : Freshness::Kind::Stale, minutes};
}

// The attention word when no commits wait to be pushed. A store without a remote counts as
// "synced", since there is nothing it could lag behind.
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

// An unknown age is reported like a recent push: "not_syncing" is kept for a wait that has been
// measured and has reached the limit.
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

// Gives minutes only for a stale line, so a reader of the report can take a present value as a
// sign of staleness.
std::optional<std::uint64_t> stale_minutes(const Freshness& freshness) {
  if (freshness.kind != Freshness::Kind::Stale) return std::nullopt;
  return freshness.age_minutes;
}

// ----- urgent review ------------------------------------------------------------------

bool has_label(const Issue& issue, std::string_view label) {
  return std::find(issue.labels.begin(), issue.labels.end(), label) != issue.labels.end();
}

// The first case that fits wins, so blocked issues are mentioned only when none is ready. With 3
// ready and 5 blocked the text speaks of the 3; from 16 ready on it points to the candidate
// workflow instead; with no urgent issue there is no text.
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

// ----- the sources of the report ----------------------------------------------------------

StoreOwnerReport owner_report(const fs::path& root, const fs::path& root_as_given) {
  StoreOwnerReport report;
  const auto health = model::store_owner::health(root);
  // Without an answer from the owner the counters stay 0 and the start time unset. The path is
  // then the one the caller gave, as there is no owner to name its own root.
  if (!health.ok()) {
    report.state = "unavailable";
    report.workspace_root = root_as_given.string();
    report.error = health.message();
    return report;
  }
  report.state = "running";
  report.workspace_root = health->root.string();
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(health->started_at.time_since_epoch());
  // A start before 1970 is left out, because the unsigned cast would turn it into a huge number.
  if (since_epoch.count() >= 0) report.started_at_unix_secs = static_cast<std::uint64_t>(since_epoch.count());
  report.completed_mutations = static_cast<std::size_t>(health->completed_mutations);
  report.full_loads = static_cast<std::size_t>(health->full_loads);
  return report;
}

// Works for a missing repository too, which is a state of its own. `on` holds for every state
// except NoRepository and LocalOnly, and it later serves as the answer to "is there a remote".
DurabilityReport durability_report(const std::optional<fs::path>& repository) {
  DurabilityReport report;
  report.state = repository ? model::durability_state::durability_state_of(*repository) : DurabilityState::NoRepository;
  report.on = report.state != DurabilityState::NoRepository && report.state != DurabilityState::LocalOnly;
  if (report.on) report.remote = "origin";
  report.summary = model::durability_state::consequence(report.state, "origin");
  return report;
}

// A status never reports from an old fetch alone: it fetches origin's store ref first,
// for a short while, so that "synced" and "behind" are what origin holds now. What
// did not get through is kept to be said.
constexpr std::chrono::milliseconds kStatusFetchLimit{3000};

// Returns the reason why the fetch did not get through, or nothing. Nothing means that it neither
// timed out nor failed.
std::optional<std::string> fetch_store_for_status(const fs::path& repository) {
  namespace sync = model::git_remote::store_sync;
  const sync::RemoteStoreFetch fetch = sync::fetch_remote_store_ref_within(repository, kStatusFetchLimit);
  if (const auto* timed_out = std::get_if<sync::RemoteStoreFetch::TimedOut>(&fetch.value)) return timed_out->message;
  if (const auto* failed = std::get_if<sync::RemoteStoreFetch::Failed>(&fetch.value)) return failed->message;
  return std::nullopt;
}

std::vector<PublishLine> publish_lines(const fs::path& repository) {
  std::vector<PublishLine> lines;
  for (auto& state : publish_state::publish_states(repository)) {
    // The values are matched by position, so their order must follow the fields of PublishLine.
    // Several neighbours share a type, and a swapped pair of them would compile and report wrong
    // numbers or flags.
    lines.push_back(PublishLine{std::move(state.label), state.ahead, state.remote_missing, state.matches_watermark,
                                std::move(state.last_pushed_at), state.behind, state.origin_has_none,
                                state.started_apart});
  }
  return lines;
}

// What the drift check finds comes before the publisher's own health: a store that is behind or
// diverged is shown as deferred with the reason. When the check fails, or finds another relation,
// the publisher's answer stands; without a repository it is the default health.
model::publisher::PublishHealth publish_health_of(const std::optional<fs::path>& repository) {
  using model::git_remote::store_drift::RemoteStoreRelation;
  using Deferred = model::publisher::PublishHealth::Deferred;
  if (repository) {
    const auto observed = model::git_remote::store_drift::remote_store_drift_observed(*repository);
    if (observed.ok() && observed->relation == RemoteStoreRelation::Behind) {
      return {Deferred{0, true,
                       "local refs/olvet/store is behind the last-fetched remote tip; reload to fast-forward before "
                       "mutating"}};
    }
    if (observed.ok() && observed->relation == RemoteStoreRelation::Diverged && observed->local && observed->remote) {
      // Only a definite "no shared history" gives the started-apart text. When the question itself
      // fails, the general text on divergence below is used.
      if (auto shared = model::git_remote::store::share_history(*repository, *observed->local, *observed->remote);
          shared.ok() && !*shared) {
        return {Deferred{0, true, model::git_remote::store::started_apart_text()}};
      }
      return {Deferred{0, true,
                       "local refs/olvet/store and the remote tip have diverged; the next store change merges "
                       "them, unless a record changed on both sides"}};
    }
  }
  return repository ? model::publisher::publish_health(*repository) : model::publisher::PublishHealth{};
}

// Collects what `store_sync_report` needs. Currency is looked up only with both a remote and a
// repository, and is Local otherwise.
StoreSyncReport store_sync_of(const std::vector<PublishLine>& publish, const std::optional<fs::path>& repository,
                              bool remote_exists) {
  std::optional<PublishLine> store_line;
  const auto found =
      std::find_if(publish.begin(), publish.end(), [](const PublishLine& line) { return line.label == "store"; });
  if (found != publish.end()) store_line = *found;
  const auto now = base::datetime::now_utc();
  const auto currency = remote_exists && repository
                            ? publish_state::store_currency(*repository, publish_state::store_verify_fresh_minutes(), now)
                            : StoreCurrency::Local;
  // The 0 is never compared with an age: without a store line the report returns before it works
  // out any freshness.
  const std::uint64_t stale_after = store_line ? publish_state::store_stale_after_minutes() : 0;
  return store_sync_report(store_line, remote_exists, currency, stale_after, now);
}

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

// Decides in a fixed order: no store line, no remote, commits waiting to be pushed, and last the
// currency. Waiting commits therefore win over a store that is also behind: the state is
// "retry_publish", while the `currency` field still says "behind".
StoreSyncReport store_sync_report(const std::optional<PublishLine>& store_line, bool remote_exists,
                                  StoreCurrency currency, std::uint64_t stale_after_minutes,
                                  const base::datetime::DateTime& now) {
  StoreSyncReport report;
  report.currency = std::string(currency_name(currency));
  // A starting value taken from the currency; the branches with unpushed commits replace it with
  // one based on the age of the last push.
  report.attention = attention_by_currency(currency);
  // Stays true in the two early cases below, where no remote was compared; only a store line
  // together with a remote can replace it.
  report.remote_unknown = true;
  if (!store_line) {
    report.state = remote_exists ? "unknown" : "no_remote";
    report.system_action = remote_exists ? "observe" : "none";
    return report;
  }
  if (!remote_exists) {
    report.state = "no_remote";
    report.system_action = "none";
    // Commits that have nowhere to go still deserve notice. With 3 commits ahead and no push on
    // record, the state stays "no_remote", the attention becomes "unsynced" and no minutes are
    // given.
    if (store_line->ahead_by > 0) {
      const auto freshness = freshness_of(*store_line, stale_after_minutes, now);
      report.attention = attention_by_freshness(freshness);
      report.minutes_stale = stale_minutes(freshness);
    }
    return report;
  }
  report.remote_unknown = store_line->remote_unknown;
  report.last_pushed_at = store_line->last_pushed_at;
  // For example, 2 commits ahead, a last push 90 minutes ago, a limit of 60 and no matching
  // watermark give "not_syncing" with 90 minutes stale.
  if (store_line->ahead_by > 0) {
    const auto freshness = freshness_of(*store_line, stale_after_minutes, now);
    report.state = "retry_publish";
    report.system_action = "background_retry";
    report.ahead_by = store_line->ahead_by;
    report.attention = attention_by_freshness(freshness);
    report.minutes_stale = stale_minutes(freshness);
    return report;
  }
  // Reached only with nothing to push, so the currency alone decides. Behind and Unverified ask
  // for "observe", as there is no local commit to retry.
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

// Sorts the open urgent issues into ready and blocked by their plan dependencies, then lists the
// oldest ready ones. Shelved issues are in neither count.
UrgentReviewReport urgent_review(const std::vector<Issue>& issues) {
  // The keys are views of the ids in `issues`, which must stay unchanged while the map is in use.
  // If an id occurs twice, the first issue's status is kept.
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
  // Times are compared as text, which gives the order of time only when they are written in the
  // same form. An issue without a time compares as empty and comes first; equal times fall back to
  // the id, so the list does not depend on the input order.
  std::stable_sort(ready.begin(), ready.end(), [](const Issue* a, const Issue* b) {
    const std::string_view ta = a->recorded_at ? std::string_view(*a->recorded_at) : std::string_view();
    const std::string_view tb = b->recorded_at ? std::string_view(*b->recorded_at) : std::string_view();
    if (ta != tb) return ta < tb;
    return a->id < b->id;
  });
  // The count covers all ready issues, the list only the first ones: with 7 ready, `ready_count`
  // is 7 and `top_ready` holds 5 ids.
  report.ready_count = ready.size();
  for (std::size_t i = 0; i < ready.size() && i < kTopReady; ++i) report.top_ready.push_back(ready[i]->id);
  report.guidance = urgent_guidance(report.ready_count, report.blocked_count);
  return report;
}

StatusReport status_report_with_workspace(const fs::path& root_as_given, model::workspace::Workspace ws) {
  StatusReport report;
  report.binary_currency = binary_currency_report();

  // The healed plans serve the plan label and the focus; they are never saved.
  auto plans = model::plan::AllPlans::load(root_as_given);
  const auto finished = model::plan::issue_finished_map(ws.issues);
  // Has to run before the active label is read and the focus is worked out, so that both see the
  // plans without the entries of finished local issues standing in the way.
  plans.heal_active_plan([&](const model::plan::PlanEntry& entry) {
    return model::plan::finished_local_entry(finished, entry);
  });

  std::error_code ec;
  fs::path root = fs::canonical(root_as_given, ec);
  // A path that cannot be resolved is used as given, so the report goes on instead of failing
  // here.
  if (ec) root = root_as_given;
  report.root = root.string();
  report.active_plan = plans.active_label();

  // The explicit focus is kept from this load: the focus step would load the same store again.
  std::optional<std::string> explicit_focus;
  if (ws.index) {
    // The issue index and the load name the records that do not read; store.meta the focus.
    report.quarantined_records = ws.quarantined;
    // The focus is all that is needed from this read. If it fails, no explicit focus is passed on
    // and the rest of the report is unaffected.
    if (auto meta = model::project_store::container::load_meta(root); meta.ok()) {
      explicit_focus = std::move(meta->metadata.current_focus_issue_id);
    }
  } else if (auto store = model::project_store::container::load(root); store.ok()) {
    report.quarantined_records = std::move(store->quarantined_records);
    explicit_focus = std::move(store->metadata.current_focus_issue_id);
  }
  report.owner = owner_report(root, root_as_given);

  std::optional<fs::path> repository;
  // A failed lookup simply leaves `repository` empty, and each later step that needs one either
  // tests it or accepts the empty value.
  if (auto found = model::git_remote::runtime::find_repo_root(root); found.ok()) repository = std::move(*found);

  report.durability = durability_report(repository);
  std::optional<std::string> fetch_error;
  // Fetches only when the state speaks of a remote. This must stay ahead of the publish lines, the
  // health and the sync report, which would otherwise describe the refs from before the fetch.
  if (repository && report.durability.on) {
    fetch_error = fetch_store_for_status(*repository);
    // What origin answered now decides whether the history is copied there.
    if (!fetch_error) report.durability = durability_report(repository);
  }
  if (repository) {
    report.publish = publish_lines(*repository);
    // The loaded issues stand in for the probe's own load when they are the repository's store.
    std::error_code same_ec;
    // The loaded issues may be used only if both paths are the same directory. When the comparison
    // fails it yields false, and the probe then loads the issues itself.
    report.leaked_worktrees = fs::equivalent(ws.root, *repository, same_ec)
                                  ? model::git_remote::integration::leaked_worktree_ids(*repository, ws.issues)
                                  : model::git_remote::integration::leaked_worktree_ids(*repository);
  }
  report.publish_health = publish_health_of(repository);
  // Uses the durability as judged after the fetch, so an answer from origin that changed it also
  // decides whether a remote is assumed here.
  report.store_sync = store_sync_of(report.publish, repository, report.durability.on);
  if (fetch_error) {
    // A value here implies a repository, since the fetch ran only with one. The time of the last
    // successful fetch is added so the reader can judge how old the shown state may be.
    report.store_sync.fetch_error = std::move(fetch_error);
    if (const auto& last = model::publish_state::load_watermarks(*repository).store_fetch) {
      report.store_sync.last_fetched_at = last->at;
    }
  }
  report.code_branch = code_branch_report(repository);
  // Without a repository there is nothing the hosts could be enabled for.
  if (repository) report.host_readiness = model::adapters::host_readiness(*repository);
  report.urgent_review = urgent_review(ws.issues);
  report.nag = model::gates::current_hotfix_nags(ws.issues);

  // Comes late because it builds on the healed plans, the resolved root and the focus kept from
  // the store load; its result is then moved piece by piece into the report.
  auto advice = focus_and_next_command(ws, plans, root, repository, explicit_focus);
  report.focus = std::move(advice.focus);
  report.recommended_next = std::move(advice.recommended_next);
  report.blocked = std::move(advice.blocked);
  report.lifecycle_alert = std::move(advice.lifecycle_alert);
  report.governing_decisions = std::move(advice.governing_decisions);
  report.store_ok = true;
  return report;
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
