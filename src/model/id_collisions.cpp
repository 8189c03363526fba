#include "src/model/id_collisions.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <set>

#include <fmt/format.h>

#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/focus.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/rewound_origin.hpp"
#include "src/model/store_join.hpp"
#include "src/model/workspace.hpp"
#include "src/model/write_turn.hpp"

namespace olvet::model::id_collisions {

namespace fs = std::filesystem;
namespace store = git_remote::store;
using Outcome = store::StoreSyncOutcome;

namespace {

using service::renumber::IdChange;

// As long as a writer waits for its turn: a change that keeps meeting ids filed on origin
// meanwhile (a teammate filing without pause) lands within it.
constexpr auto kLandingPatience = std::chrono::seconds(30);
constexpr std::string_view kRenumberMessage = "chore(olvet): renumber records filed under ids taken on origin";

// The kind of a record folder ("issues", "decisions", "milestones").
std::optional<IdKind> kind_of_dir(std::string_view dir) {
  if (dir == "issues") return IdKind::Issue;
  if (dir == "decisions") return IdKind::Decision;
  if (dir == "milestones") return IdKind::Milestone;
  return std::nullopt;
}

using Highest = std::map<std::pair<IdKind, std::string>, std::uint32_t>;

void count_id(Highest& highest, IdKind kind, std::string_view id) {
  if (const auto parsed = model_ids::parse_categorical_issue_id(id)) {
    auto& top = highest[{kind, parsed->first}];
    top = std::max(top, parsed->second);
  }
}

// The highest number of each kind and category among origin's record files.
base::Result<Highest> highest_on_origin(const fs::path& root) {
  Highest highest;
  std::vector<std::string> args = {"ls-tree", "--name-only", std::string(store::remote_tracking_store_ref)};
  for (std::string_view dir : git_remote::store_ids::kNumberedRecordDirs) args.push_back(fmt::format(".olvet/records/{}/", dir));
  auto listed = git_remote::store_children::run_direct(git_remote::runtime::plain_git(root, std::move(args)));
  if (!listed.ok()) return listed.error();
  if (!listed->success()) return highest;  // origin holds no records yet
  for (const std::string& path : git_remote::store_children::lines_of(listed->out)) {
    const fs::path p(path);
    const auto kind = kind_of_dir(p.parent_path().filename().string());
    if (kind && p.extension() == ".rec") count_id(highest, *kind, p.stem().string());
  }
  return highest;
}

std::string record_file(std::string_view id) { return project_store::shard::safe_filename(id) + ".rec"; }

// The record of a kind stored in the file, in the loaded project.
std::optional<std::string> id_in_file(const workspace::Workspace& ws, IdKind kind, std::string_view file) {
  auto match = [&](const std::string& id) -> std::optional<std::string> {
    if (record_file(id) == file) return id;
    return std::nullopt;
  };
  switch (kind) {
    case IdKind::Issue:
      for (const auto& i : ws.issues) {
        if (auto id = match(i.id)) return id;
      }
      break;
    case IdKind::Decision:
      for (const auto& d : ws.decisions) {
        if (auto id = match(d.id)) return id;
      }
      break;
    case IdKind::Milestone:
      for (const auto& m : ws.milestones) {
        if (auto id = match(m.milestone_id)) return id;
      }
      break;
  }
  return std::nullopt;
}

// A record's (kind, file) from its path below the repository root.
std::optional<std::pair<IdKind, std::string>> kind_and_file(const std::string& path) {
  const fs::path p(path);
  const auto kind = kind_of_dir(p.parent_path().filename().string());
  if (!kind) return std::nullopt;
  return std::pair{*kind, p.filename().string()};
}

// Each round's renumbering joined onto the ones before: a record renumbered twice is
// named once, from its first id to its last.
void compose(std::vector<Renumbered>& net, const std::vector<Renumbered>& round) {
  for (const Renumbered& r : round) {
    const auto earlier = std::find_if(net.begin(), net.end(), [&](const Renumbered& n) {
      return n.kind == r.kind && n.to == r.from;
    });
    if (earlier != net.end()) {
      earlier->to = r.to;
    } else {
      net.push_back(r);
    }
  }
}

}  // namespace

std::string_view kind_word(IdKind kind) {
  switch (kind) {
    case IdKind::Decision: return "decision";
    case IdKind::Milestone: return "milestone";
    case IdKind::Issue: break;
  }
  return "issue";
}

base::Result<std::vector<Renumbered>> renumber_local_records(const fs::path& root,
                                                             const std::vector<std::string>& record_paths) {
  std::vector<Renumbered> renumbered;
  if (record_paths.empty()) return renumbered;
  auto highest = highest_on_origin(root);
  if (!highest.ok()) return highest.error();
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  for (const auto& i : ws->issues) count_id(*highest, IdKind::Issue, i.id);
  for (const auto& d : ws->decisions) count_id(*highest, IdKind::Decision, d.id);
  for (const auto& m : ws->milestones) count_id(*highest, IdKind::Milestone, m.milestone_id);

  std::vector<std::pair<IdKind, std::string>> records;
  for (const std::string& path : record_paths) {
    const auto found = kind_and_file(path);
    if (!found) continue;
    if (auto id = id_in_file(*ws, found->first, found->second)) records.emplace_back(found->first, std::move(*id));
  }
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  std::vector<IdChange> changes;
  for (const auto& [kind, id] : records) {
    const auto parsed = model_ids::parse_categorical_issue_id(id);
    if (!parsed) continue;
    const std::uint32_t number = ++(*highest)[{kind, parsed->first}];
    changes.push_back(IdChange{kind, id, fmt::format("{}-{:02}", parsed->first, number)});
    renumbered.push_back(Renumbered{id, changes.back().to, kind});
  }
  if (changes.empty()) return renumbered;

  // The texts of what this clone has not published yet follow too: an id written there
  // names this clone's record.
  auto unpublished = git_remote::store_ids::unpublished_records(root);
  if (!unpublished.ok()) return unpublished.error();
  service::renumber::TextRecords texts;
  for (const std::string& path : *unpublished) {
    const auto found = kind_and_file(path);
    if (!found) continue;
    auto id = id_in_file(*ws, found->first, found->second);
    if (!id) continue;
    for (const IdChange& c : changes) {
      if (c.kind == found->first && c.from == *id) *id = c.to;
    }
    texts.emplace(found->first, std::move(*id));
  }
  auto plans = plan::AllPlans::load(root);
  std::optional<std::string> focus = focus::load_explicit_current_focus_issue_id(root);
  const std::optional<std::string> focus_before = focus;
  service::renumber::apply({ws->issues, ws->decisions, ws->milestones, ws->epics, ws->version_history, plans, focus},
                           changes, texts);
  if (auto saved = ws->save_with_plans(plans); !saved.ok()) return saved.error();
  if (focus != focus_before) {
    if (auto focused = focus::save_explicit_current_focus_issue_id(root, focus); !focused.ok()) return focused.error();
  }
  return renumbered;
}

std::string renumbered_line(const Renumbered& renumbered) {
  return fmt::format(
      "Note: {0} was filed on origin by another clone meanwhile (a different {2}); this clone's {0} is now {1}.",
      renumbered.from, renumbered.to, kind_word(renumbered.kind));
}

std::string origin_renumbered_line(const Renumbered& renumbered) {
  return fmt::format(
      "Note: {0} was on origin with this clone's {2} before origin's store was rewound; the {2} another clone filed "
      "there since as {0} is now {1}.",
      renumbered.from, renumbered.to, kind_word(renumbered.kind));
}

base::Result<Published> publish_keeping_both(const fs::path& root, std::string_view message) {
  return publish_keeping_both(root, message, nullptr);
}

base::Result<Published> publish_keeping_both(const fs::path& root, std::string_view message,
                                             const store::OpenedForCommit* opened) {
  const auto deadline = std::chrono::steady_clock::now() + kLandingPatience;
  auto outcome = store::publish_store_mutation(root, message, opened);
  if (!outcome.ok()) return outcome.error();
  Published published{std::move(*outcome), {}, {}};
  for (std::uint32_t round = 1; std::chrono::steady_clock::now() < deadline; ++round) {
    if (const auto* conflict = std::get_if<Outcome::Conflict>(&published.outcome.value)) {
      auto colliding = git_remote::store_ids::colliding_records(root, conflict->paths);
      if (!colliding.ok()) return colliding.error();
      if (colliding->empty()) break;
      // Ids this clone had on origin before it was rewound stay; the records filed there
      // since under them move.
      auto kept = rewound_origin::published_here_before_rewind(root, *colliding);
      if (!kept.ok()) return kept.error();
      if (!kept->empty()) {
        auto healed = rewound_origin::renumber_origin_records(root, *kept);
        if (!healed.ok()) return healed.error();
        if (healed->renumbered.empty()) {
          if (std::holds_alternative<Outcome::Conflict>(healed->outcome.value)) {
            published.outcome = std::move(healed->outcome);
          }
          break;
        }
        compose(published.origin_renumbered, healed->renumbered);
      } else {
        auto renumbered = renumber_local_records(root, *colliding);
        if (!renumbered.ok()) return renumbered.error();
        if (renumbered->empty()) break;
        compose(published.renumbered, *renumbered);
      }
    } else if (!store::rejected_by_moved_origin(published.outcome)) {
      break;
    } else {
      // Origin keeps moving (or a push there holds its ref): a little later.
      std::this_thread::sleep_for(store::store_sync_retry_backoff(round));
    }
    auto again = store::publish_store_mutation(root, message);
    if (!again.ok()) return again.error();
    published.outcome = std::move(*again);
  }
  return published;
}

base::Result<std::vector<Renumbered>> publish_saved_change(const fs::path& root, std::string_view message) {
  const auto turn = write_turn::take(root, write_turn::kWindowAttempts);
  auto published = publish_keeping_both(root, message);
  if (!published.ok()) return published.error();
  if (const auto* conflict = std::get_if<Outcome::Conflict>(&published->outcome.value)) {
    return store::not_merged(*conflict);
  }
  return std::move(published->renumbered);
}

namespace {

// One repository's queued publishing: whether a thread runs it, whether a change was
// queued while it ran, and what it did that no answer has told.
struct Lane {
  bool running = false;
  bool again = false;
  std::string message;
  std::optional<QueuedReport> report;
  std::optional<std::string> local_only;  // the store ref's lock refuses the commit
};

struct Lanes {
  std::mutex mutex;
  std::map<fs::path, Lane> by_root;
};

Lanes& lanes() {
  static auto* shared = new Lanes;  // never destroyed: a publishing thread may outlive main
  return *shared;
}

constexpr auto kQueuedPatience = std::chrono::seconds(60);

bool landed(const Outcome& outcome) {
  return !std::holds_alternative<Outcome::Deferred>(outcome.value) &&
         !std::holds_alternative<Outcome::Conflict>(outcome.value);
}

void run_lane(const fs::path& root) {
  auto started = std::chrono::steady_clock::now();
  for (std::uint32_t attempt = 1;; ++attempt) {
    std::string message;
    {
      std::lock_guard lock(lanes().mutex);
      Lane& lane = lanes().by_root[root];
      lane.again = false;
      message = lane.message;
    }
    bool done = false;
    bool retry = false;
    {
      // What it did is known before the next writer of the repository runs.
      const auto turn = write_turn::take(root, write_turn::kToolAttempts);
      const bool locked_before = store_ref_lock(root).has_value();
      auto published = publish_keeping_both(root, message);
      done = published.ok() && landed(published->outcome);
      // Origin out of reach: asked again after a while; records changed on both sides
      // wait for a resolution. A lock file on the store ref keeps the change from being
      // committed at all: asked again until someone removes it, also when it was removed
      // right after it failed this attempt.
      const bool locked = !published.ok() && (locked_before || store_ref_lock(root).has_value());
      if (locked) started = std::chrono::steady_clock::now();
      retry = (published.ok() && std::holds_alternative<Outcome::Deferred>(published->outcome.value) &&
               std::chrono::steady_clock::now() - started < kQueuedPatience) ||
              locked;
      std::lock_guard lock(lanes().mutex);
      Lane& lane = lanes().by_root[root];
      lane.local_only = locked ? std::optional<std::string>(published.error().message) : std::nullopt;
      if (published.ok() && (!published->renumbered.empty() || !published->origin_renumbered.empty())) {
        if (!lane.report) lane.report = QueuedReport{};
        compose(lane.report->renumbered, published->renumbered);
        compose(lane.report->origin_renumbered, published->origin_renumbered);
      }
      if (done) {
        if (lane.report) lane.report->not_landed.reset();
      } else if (!retry) {
        if (!lane.report) lane.report = QueuedReport{};
        lane.report->not_landed = published.ok() ? base::Result<Outcome>(std::move(published->outcome))
                                                 : base::Result<Outcome>(published.error());
      }
      if (!lane.again && (done || !retry)) {
        lane.running = false;
        return;
      }
    }
    if (!done) std::this_thread::sleep_for(store::store_sync_retry_backoff(attempt));
  }
}

}  // namespace

std::optional<fs::path> store_ref_lock(const fs::path& root) {
  auto common = git_remote::git_library::common_dir(root);
  if (!common.ok()) return std::nullopt;
  fs::path lock = *common / (std::string(store::store_ref) + ".lock");
  std::error_code ec;
  if (!fs::exists(lock, ec)) return std::nullopt;
  return lock;
}

base::Result<Outcome> queue_publish(const fs::path& root, std::string message) {
  auto committed = store::commit_store_locally(root, message);
  // Nothing can be committed while the lock file is there: the lane waits for it to go.
  const bool locked = !committed.ok() && store_ref_lock(root).has_value();
  if (!committed.ok() && !locked) return committed;
  if (locked) {
  } else if (const auto* conflict = std::get_if<Outcome::Conflict>(&committed->value)) {
    // Two records under one id are renumbered by the publish; anything else waits for a choice.
    auto colliding = git_remote::store_ids::colliding_records(root, conflict->paths);
    if (!colliding.ok()) return colliding.error();
    if (colliding->size() != conflict->paths.size()) return committed;
  } else if (!std::holds_alternative<Outcome::Queued>(committed->value)) {
    return committed;
  }
  const base::Result<Outcome> answer = locked ? committed : base::Result<Outcome>(Outcome{Outcome::Queued{}});
  {
    std::lock_guard lock(lanes().mutex);
    Lane& lane = lanes().by_root[root];
    lane.message = std::move(message);
    if (locked) lane.local_only = committed.error().message;
    if (lane.running) {
      lane.again = true;
      return answer;
    }
    lane.running = true;
  }
  if (!store::run_in_background([root] { run_lane(root); })) {
    std::lock_guard lock(lanes().mutex);
    lanes().by_root[root].running = false;
    if (locked) return committed;
    return Outcome{Outcome::Deferred{"could not start the background publish; the next change publishes this one"}};
  }
  return answer;
}

std::optional<QueuedState> queued_state(const fs::path& root) {
  std::lock_guard lock(lanes().mutex);
  const auto lane = lanes().by_root.find(root);
  if (lane == lanes().by_root.end()) return std::nullopt;
  return QueuedState{lane->second.running, lane->second.report, lane->second.local_only};
}

std::optional<QueuedReport> take_queued_report(const fs::path& root) {
  std::lock_guard lock(lanes().mutex);
  const auto lane = lanes().by_root.find(root);
  if (lane == lanes().by_root.end() || !lane->second.report) return std::nullopt;
  std::optional<QueuedReport> report = std::move(lane->second.report);
  lane->second.report.reset();
  return report;
}

base::Result<Resolved> resolve_keeping_both(const fs::path& root, store::StoreConflictSide side) {
  // Two stores started apart are joined, not resolved record by record.
  auto joined = store_join::join_if_started_apart(root, side);
  if (!joined.ok()) return joined.error();
  if (*joined) return std::move(**joined);
  Resolved resolved;
  auto conflicts = store::store_conflict_paths(root);  // fetches origin's tip
  if (!conflicts.ok()) return conflicts.error();
  auto colliding = git_remote::store_ids::colliding_records(root, *conflicts);
  if (!colliding.ok()) return colliding.error();
  if (!colliding->empty()) {
    auto published = publish_keeping_both(root, kRenumberMessage);
    if (!published.ok()) return published.error();
    resolved.renumbered = std::move(published->renumbered);
    resolved.origin_renumbered = std::move(published->origin_renumbered);
    // Renumbering joined the two tips unless other records conflict too.
    if (!std::holds_alternative<Outcome::Conflict>(published->outcome.value)) {
      resolved.report = store::StoreResolveReport{std::move(published->outcome), {}, {}};
      return resolved;
    }
  }
  auto report = store::resolve_store_conflict(root, side);
  if (!report.ok()) return report.error();
  resolved.report = std::move(*report);
  return resolved;
}

namespace {

// Whether the working store holds an issue of that id: from its issue index, or from a
// whole load when no index stands for the store.
base::Result<bool> store_holds_issue(const fs::path& root, const std::string& id) {
  auto store = opened_store::open_store(root);
  if (!store.ok()) return store.error();
  if (const auto index = store->issue_index()) return index->contains(id);
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  return ws->holds_issue(id);
}

}  // namespace

base::Result<Filed> file_issue(const fs::path& root, model_types::Issue issue, std::string_view message) {
  const auto turn = write_turn::take(root, write_turn::kWindowAttempts);
  auto held_here = store_holds_issue(root, issue.id);  // refused below as already there
  if (!held_here.ok()) return held_here.error();
  git_remote::store_ids::catch_up_with_origin(root);
  // The id's check, its next free number and the save read the issue index, not every
  // record (the whole store when no index stands for it).
  auto store = opened_store::open_store(root);
  if (!store.ok()) return store.error();
  auto ws = workspace::Workspace::load_issues(*store, {});
  if (!ws.ok()) return ws.error();
  const auto parsed = model_ids::parse_categorical_issue_id(issue.id);
  if (parsed && !*held_here && ws->holds_issue(issue.id)) {
    // Filed on origin meanwhile: this issue takes the next id free.
    auto next = ws->allocate_issue_id(parsed->first);
    if (!next.ok()) return next.error();
    issue.id = std::move(*next);
  }
  std::string id = issue.id;
  auto saved = workspace::Workspace::persist_created_issue(std::move(*ws), std::move(issue));
  if (!saved.ok()) return saved.error();
  auto published = publish_keeping_both(root, message);
  if (!published.ok()) return published.error();
  for (const Renumbered& r : published->renumbered) {
    if (r.kind == IdKind::Issue && r.from == id) {
      id = r.to;
      break;
    }
  }
  // The one whole load: every issue the dashboard shows after the change, as published.
  auto shown = workspace::Workspace::load(root);
  if (!shown.ok()) return shown.error();
  workspace::single_record::IssuesWithPlans now{std::move(shown->issues), plan::AllPlans::load(root)};
  return Filed{std::move(id), std::move(now), std::move(*published)};
}

}  // namespace olvet::model::id_collisions
