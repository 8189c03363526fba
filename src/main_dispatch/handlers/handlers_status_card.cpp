// The status report as the text card `olvet status` prints.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

namespace {

using model::durability_state::DurabilityState;

// Turns a filled StatusReport into a command card and probes nothing itself. render_status_card
// drives the work: small helpers each turn one part of the report into a line or a list of lines,
// and those lists become titled sections in a fixed order. The card is moved into each section
// call and the returned card takes its place, so sections appear in call order. Report states
// arrive partly as plain strings, and the helpers match them exactly, with a last branch taking
// whatever does not match. Optional values get fallback words before formatting, so a missing one
// still leaves a readable sentence.
std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// A state other than "running" prints as unavailable, and the counters are then left out. A
// missing error becomes "unknown".
std::string owner_line(const StoreOwnerReport& owner) {
  if (owner.state == "running") {
    return fmt::format("owner: running (mutations: {}, full loads: {})", owner.completed_mutations, owner.full_loads);
  }
  return fmt::format("owner: unavailable ({})", owner.error.value_or("unknown"));
}

// The strings matched here are the ones binary_currency_report writes to state, so a renamed state
// must change in both places or the card falls to "currency unknown". The source tip is shown for
// current and behind only; the unknown line carries just the reason.
std::string binary_line(const BinaryCurrencyReport& b) {
  const std::string path = b.binary_path.value_or("running image unknown");
  const std::string tip = b.source_tip.value_or("unknown");
  if (b.state == "current") {
    return fmt::format("binary: current — {} (build {} = source main {})", path, b.build_commit, tip);
  }
  if (b.state == "behind") {
    return fmt::format("binary: BEHIND by {} commit(s) — {} (build {}; source main {}) — {}", b.behind_by.value_or(0),
                       path, b.build_commit, tip,
                       b.remedy.value_or("replace this binary with a build of the current source"));
  }
  return fmt::format("binary: currency unknown ({})", b.reason.value_or("comparison unavailable"));
}

// The switch has no default label, so a compiler with switch warnings on can point out a new
// enumerator. BackedUp leaves the switch for the final return, which means a new state without a
// case of its own would print as "Backed up".
std::string history_line(const DurabilityReport& d) {
  switch (d.state) {
    case DurabilityState::NoRepository:
      return fmt::format("history: {} — {}", "No history", d.summary);
    case DurabilityState::LocalOnly:
      return fmt::format("history: {} — {} Add a remote to copy it off this computer: git remote add origin <url>",
                         "Not backed up", d.summary);
    case DurabilityState::RemoteNotReached:
      return fmt::format("history: {} — {} Landing an issue, or any change that publishes, sends the first copy.",
                         "Not backed up yet", d.summary);
    case DurabilityState::BackupUnconfirmed:
      return fmt::format("history: {} — {} Landing an issue, or any change that publishes, confirms it.",
                         "Backup unconfirmed", d.summary);
    case DurabilityState::BackedUp:
      break;
  }
  return fmt::format("history: {} — {}", "Backed up", d.summary);
}

std::vector<std::string> workspace_lines(const StatusReport& r) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("root: {}", r.root));
  // A store error takes precedence over quarantined records on this line. The records themselves
  // are still listed, because render_status_card fills the Store Quarantine section without
  // looking at store_ok.
  if (!r.store_ok) {
    lines.emplace_back("store: error");
  } else if (!r.quarantined_records.empty()) {
    lines.push_back(
        fmt::format("store: {} record file(s) quarantined (see Store Quarantine)", r.quarantined_records.size()));
  } else {
    lines.emplace_back("store: ok");
  }
  lines.push_back(owner_line(r.owner));
  lines.push_back(binary_line(r.binary_currency));
  lines.push_back(history_line(r.durability));
  lines.push_back(fmt::format("plan: {}", r.active_plan));
  for (const PublishLine& p : r.publish) lines.push_back(publish_line(p));
  // A failed fetch adds a line and does not replace the publish lines above it: their counts come
  // from the last fetch, so this tells the reader how old they may be.
  if (r.store_sync.fetch_error) {
    lines.push_back(fmt::format(
        "store fetch: origin not reached just now ({}); {} — the store may be behind origin's", *r.store_sync.fetch_error,
        r.store_sync.last_fetched_at ? fmt::format("last fetched {}", *r.store_sync.last_fetched_at)
                                     : std::string("never fetched from this clone")));
  }
  if (r.store_sync.attention == "not_syncing") {
    // The optional text brings its own leading space, so leaving it out makes no double gap. With
    // minutes_stale at 45 the line reads "NOT SYNCING (unpublished for 45m) — work is staying
    // local".
    const std::string minutes =
        r.store_sync.minutes_stale ? fmt::format(" (unpublished for {}m)", *r.store_sync.minutes_stale) : std::string();
    lines.push_back(fmt::format("store sync: NOT SYNCING{} — work is staying local; check the remote", minutes));
  }
  return lines;
}

// With both counts at zero the result is empty and even a set guidance is dropped. Otherwise the
// count line comes first, and the names and the guidance follow only where present.
std::vector<std::string> urgent_lines(const UrgentReviewReport& u) {
  std::vector<std::string> lines;
  if (u.ready_count == 0 && u.blocked_count == 0) return lines;
  lines.push_back(fmt::format("ready: {}   blocked: {}", u.ready_count, u.blocked_count));
  if (!u.top_ready.empty()) lines.push_back(fmt::format("top ready: {}", joined(u.top_ready)));
  if (u.guidance) lines.push_back(*u.guidance);
  return lines;
}

// The alternatives other than NotGitRepo and Present share the last return and read as "none".
std::string worktree_line(const WorktreeState& w) {
  if (std::holds_alternative<WorktreeState::NotGitRepo>(w.value)) return "worktree: unknown (not a git repo)";
  if (const auto* present = std::get_if<WorktreeState::Present>(&w.value)) {
    return fmt::format("worktree: {}", present->path);
  }
  return "worktree: none";
}

}  // namespace

// The order of the tests decides the wording. The two store-only conditions come first because
// they override the counts; then both counts together, then each alone. For label "main", ahead 2
// and behind 3 gives the DIVERGED text with the rebase advice, while ahead 2 and behind 0 gives
// "AHEAD by 2 (unpublished)". The label also serves as the branch name in that advice.
std::string publish_line(const PublishLine& line) {
  std::string state;
  // Only the store is merged and taken by the next command; a code branch never is.
  const bool store = line.label == "store";
  if (store && line.started_apart) {
    state = fmt::format("DIVERGED from origin and cannot be merged: {}", model::git_remote::store::started_apart_text());
  } else if (store && line.origin_has_none) {
    state = "origin has no store ref (found at the last look) — this clone's copy is published again by its next "
            "change, or now by `olvet doctor --fix`";
  } else if (line.ahead_by > 0 && line.behind_by > 0) {
    state = store ? fmt::format("DIVERGED from origin (ahead by {}, behind by {} since the last fetch; the next change "
                                "merges)",
                                line.ahead_by, line.behind_by)
                  : fmt::format("DIVERGED from origin (ahead by {}, behind by {} since the last fetch; nothing merges "
                                "it — rebase onto origin's {} (`git pull --rebase`), then land or push again)",
                                line.ahead_by, line.behind_by, line.label);
  } else if (line.behind_by > 0) {
    state = store ? fmt::format("BEHIND by {} (fetched; the next command takes it)", line.behind_by)
                  : fmt::format("BEHIND by {} (fetched; `git pull --ff-only` takes it)", line.behind_by);
  } else if (line.ahead_by > 0) {
    state = fmt::format("AHEAD by {} (unpublished)", line.ahead_by);
  } else if (line.remote_unknown && !line.watermark_matches_tip) {
    // Reached only when neither count is above zero. An unknown remote whose watermark matches the
    // tip does not stop here but reads as "synced".
    state = "local only (no remote-tracking ref)";
  } else {
    state = "synced";
  }
  // The push age is a suffix to whichever state was chosen, and is left out when no label comes
  // back.
  if (const auto age = model::publish_state::last_pushed_label(line.last_pushed_at)) {
    return fmt::format("publish {}: {}, last pushed {}", line.label, state, *age);
  }
  return fmt::format("publish {}: {}", line.label, state);
}

// The missing parts are read only when the view is not complete: two of them, "a" and "b", give
// "incomplete (a, b)".
std::string contract_label(const ContractView& view) {
  if (view.complete) return "complete";
  return fmt::format("incomplete ({})", joined(view.missing));
}

// A result outside the four matched strings falls to "setup required", which prints both the user
// and the repository state so the reader sees which side is lacking.
std::string host_readiness_line(const toolhost::adapters::HostReadinessReport& report) {
  const std::string& result = report.result;
  if (result == "configured_globally") {
    return fmt::format("{}: Configured globally — No repository files required", report.host);
  }
  if (result == "configured_repository") return fmt::format("{}: Configured through repository setup", report.host);
  if (result == "configured_both") {
    return fmt::format("{}: Configured globally and through repository setup", report.host);
  }
  if (result == "repository_override_blocks_global") {
    return fmt::format("{}: repository override blocks global setup ({})", report.host,
                       report.repository_adapter.detail.value_or("repository adapter shadows user/global registration"));
  }
  return fmt::format("{}: setup required (user: {}, repo: {})", report.host, report.user_registration.state,
                     report.repository_adapter.state);
}

card::CommandCard render_status_card(const StatusReport& report) {
  card::CommandCard c = card::new_card("OLVET STATUS");
  c = card::section(std::move(c), "Workspace", workspace_lines(report));

  std::vector<std::string> quarantine;
  for (const auto& q : report.quarantined_records) {
    // The finished line goes through terminal_text, so one call covers path, kind and error
    // together.
    quarantine.push_back(base::unicode::terminal_text(fmt::format("{} [{}] — {}", q.path, q.kind, q.error)));
  }
  c = card::section(std::move(c), "Store Quarantine", std::move(quarantine));

  std::vector<std::string> hosts;
  for (const auto& h : report.host_readiness) hosts.push_back(host_readiness_line(h));
  c = card::section(std::move(c), "Host Readiness", std::move(hosts));

  c = card::section(std::move(c), "Urgent Review", urgent_lines(report.urgent_review));

  // Skipped when empty, since the sentence below starts with the joined names and would have no
  // subject.
  if (!report.nag.empty()) {
    std::vector<std::string> names;
    for (const auto nag : report.nag) names.emplace_back(base::enum_words::word(nag));
    c = card::section(std::move(c), "Hotfix Usage",
                      {fmt::format("{} — accepted, but use the normal lifecycle for planned work", joined(names))});
  }

  // Contracts, Lifecycle Integrity and Decomposition are built only in the else branch, so without
  // a focus they are absent, a lifecycle alert included.
  if (!report.focus) {
    c = card::section(std::move(c), "Current Focus", {"issue: none"});
  } else {
    const FocusReport& f = *report.focus;
    c = card::section(std::move(c), "Current Focus",
                      {fmt::format("issue: {}", f.id), fmt::format("title: {}", base::unicode::terminal_text(f.title)),
                       fmt::format("status: {}", f.status_label), worktree_line(f.worktree)});
    c = card::section(std::move(c), "Contracts",
                      {fmt::format("scope: {}", contract_label(f.scope)),
                       fmt::format("resolution: {}", contract_label(f.resolution))});
    if (report.lifecycle_alert) {
      c = card::section(std::move(c), "Lifecycle Integrity",
                        {report.lifecycle_alert->detail, fmt::format("recover: {}", report.lifecycle_alert->recovery)});
    }
    if (f.umbrella_ready) {
      c = card::section(std::move(c), "Decomposition",
                        {"all decomposed children are done — this umbrella is ready for its Resolution Contract; "
                         "write it (olvet_resolve) then close it (olvet_done)"});
    }
  }

  // These two calls change the card in place, unlike section, whose returned card must be assigned
  // back.
  card::add_recommended(c, report.recommended_next);
  if (report.blocked) card::set_do_not_run(c, report.blocked->commands, report.blocked->reason);
  return c;
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
