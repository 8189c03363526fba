/*
 * Carries out a start, stop, hand-off or takeover on the project's store and brings the outcome
 * back to the window. The synchronous half turns a request into one base::Status or a reloaded
 * pair of issues and people; the handlers at the end wrap it in background jobs. Each job holds
 * the ownership_turn mutex across both its write and its reload, so the lists it returns are read
 * before the next job's action begins. A start without a known identity is parked in
 * pending_start, and on_select_person later takes it out and retries it.
 */
#include "src/ui/app/ownership_actions.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/model/current_person.hpp"
#include "src/model/gates.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/background.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app {

namespace {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::workspace::Workspace;

std::string joined_reasons(const std::vector<std::string>& reasons, std::string_view fallback) {
  if (reasons.empty()) return std::string(fallback);
  return fmt::format("{}", fmt::join(reasons, "; "));
}

// Folds the two ways a gate can refuse into one error: the check could not be carried out, or it
// ran and said no. The order matters, because the verdict may be read only once ok() holds.
// Reasons "a" and "b" come out as "a; b", and a blocked verdict without reasons gets the fallback
// text, so the user does not see an empty message.
template <class Verdict>
base::Status verdict_status(const base::Result<Verdict>& verdict) {
  if (!verdict.ok()) return base::error(verdict.message());
  if (verdict->blocked) return base::error(joined_reasons(verdict->reasons, "ownership action was blocked"));
  return {};
}

// Unlike the other three actions this one goes through no gate, so the preconditions are checked
// here: the issue exists, it has an owner, and that owner is someone else. An unowned issue is
// refused with a hint to start it. Nothing is written until the final save, so an early return
// leaves the store as it was.
base::Status takeover(const fs::path& root, const std::string& id) {
  auto ws = Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return base::error(ws.message());
  auto actor = model::service_people::resolve_owner_person(*ws);
  if (!actor.ok()) return base::error(actor.message());
  const auto found = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const Issue& i) { return i.id == id; });
  if (found == ws->issues.end()) return base::error(fmt::format("issue '{}' not found", id));
  if (!found->owner_id) return base::error(fmt::format("{} is available; start it instead", id));
  if (*found->owner_id == *actor) return base::error(fmt::format("{} is already yours", id));
  // The transition works on the element inside ws->issues, not on a copy, which is why the save
  // below needs nothing more than the workspace.
  auto applied = model::ownership::apply_transition(*found, model::ownership::OwnershipTransitionKind::Takeover, *actor,
                                                    std::nullopt, std::string(kTakeoverReason),
                                                    model::model_time::current_recorded_at());
  if (!applied.ok()) return base::error(applied.message());
  return ws->save();
}


void apply_loaded(const state::AppState& app, IssuesAndPeople loaded) {
  utils::count_write(app.issues);
  // Must come before the next line, which moves the issues out of the pair.
  utils::remember_read(app.issues, loaded.first);
  app.issues.set(std::move(loaded.first));
  app.people.set(std::move(loaded.second));
}

// The window's ownership actions take effect one at a time, in the order they were
// clicked: a start is done with its worktree before a hand-off clicked meanwhile reads it.
std::mutex& ownership_turn() {
  static std::mutex turn;
  return turn;
}

// The gates take the root rather than a workspace, so their changes can be seen only by loading
// the store again afterwards.
base::Result<IssuesAndPeople> reload(const fs::path& root) {
  auto ws = Workspace::load(root);
  if (!ws.ok()) return base::error(ws.message());
  return IssuesAndPeople{std::move(ws->issues), std::move(ws->people)};
}

}  // namespace

base::Status apply_home_ownership_request(const fs::path& root, const V3OwnershipRequest& request) {
  using R = V3OwnershipRequest;
  if (const auto* start = std::get_if<R::Start>(&request.value)) {
    return verdict_status(model::gates::start(root, start->id));
  }
  if (const auto* stop = std::get_if<R::Stop>(&request.value)) {
    return verdict_status(model::gates::finish(root, stop->id));
  }
  if (const auto* handoff = std::get_if<R::Handoff>(&request.value)) {
    return verdict_status(model::gates::handoff(root, handoff->id, handoff->to));
  }
  // The last alternative is taken without a test: std::get throws if the variant holds anything
  // else, so a new kind of request needs its own branch above this line.
  return takeover(root, std::get<R::Takeover>(request.value).id);
}

// The two steps are not undone together. If the start fails or is blocked, the person stays
// selected while the caller gets an error and no reloaded lists. Without an issue id only the
// identity is set.
base::Result<IssuesAndPeople> select_current_person_and_retry_start(const fs::path& root, std::string_view person_id,
                                                                    const std::optional<std::string>& issue_id) {
  auto ws = Workspace::load(root);
  if (!ws.ok()) return base::error(ws.message());
  if (auto set = model::current_person::set_current_person(*ws, person_id); !set.ok()) {
    return base::error(set.message());
  }
  if (issue_id) {
    auto verdict = model::gates::start(root, *issue_id);
    if (!verdict.ok()) return base::error(verdict.message());
    if (verdict->blocked) {
      return base::error(joined_reasons(verdict->reasons, "Start was blocked after choosing your identity"));
    }
  }
  return reload(root);
}

namespace ownership_actions {

void on_ownership(const fs::path& root, const state::AppState& app,
                  const Signal<std::optional<std::string>>& pending_start, std::weak_ptr<void> alive,
                  const V3OwnershipRequest& request) {
  if (const auto* start = std::get_if<V3OwnershipRequest::Start>(&request.value)) {
    // Only a start asks for an identity, and only when there is a choice to make: with no current
    // person and two people the id is parked and no job runs, while with one person or none the
    // start goes straight on.
    if (!model::current_person::load_current_person(root) && app.people.peek().size() >= 2) {
      pending_start.set(start->id);
      return;
    }
  }
  // The job and its completion capture copies of root, request and app, since both may run after
  // this call has returned and its references are gone.
  background::run_job<base::Result<IssuesAndPeople>>(
      app.issues, std::move(alive),
      [root, request]() -> base::Result<IssuesAndPeople> {
        // Locked inside the job rather than before it is queued, so waiting for another action
        // does not hold up the thread that handled the click.
        const std::lock_guard<std::mutex> turn(ownership_turn());
        if (base::Status s = apply_home_ownership_request(root, request); !s.ok()) return base::error(s.message());
        return reload(root);
      },
      [app](background::JobEnd<base::Result<IssuesAndPeople>> end) {
        // There are two layers of failure: an empty end.value means the task itself broke off, and
        // a value that is not ok() means the action was refused. The double dereference below is
        // valid only after both have been ruled out.
        if (!end.value) {
          utils::report_error(app, fmt::format("Ownership action task failed: {}", end.failure));
        } else if (!end.value->ok()) {
          utils::report_error(app, fmt::format("Ownership action rejected: {}", end.value->message()));
        } else {
          apply_loaded(app, std::move(**end.value));
        }
      });
}

void on_select_person(const fs::path& root, const state::AppState& app,
                      const Signal<std::optional<std::string>>& pending_start, std::weak_ptr<void> alive,
                      const std::string& person_id) {
  // The parked id is read before the signal is cleared. From here on the job carries it, and both
  // failure branches put it back so the choice can be made again; after a success the signal stays
  // empty.
  std::optional<std::string> waiting = pending_start.peek();
  pending_start.set(std::nullopt);
  background::run_job<base::Result<IssuesAndPeople>>(
      app.issues, std::move(alive),
      [root, person_id, waiting] {
        const std::lock_guard<std::mutex> turn(ownership_turn());
        return select_current_person_and_retry_start(root, person_id, waiting);
      },
      [app, pending_start, waiting](background::JobEnd<base::Result<IssuesAndPeople>> end) {
        if (!end.value) {
          utils::report_error(app, fmt::format("Identity selection task failed: {}", end.failure));
          pending_start.set(waiting);
        } else if (!end.value->ok()) {
          utils::report_error(app, fmt::format("Identity selection rejected: {}", end.value->message()));
          pending_start.set(waiting);
        } else {
          apply_loaded(app, std::move(**end.value));
        }
      });
}

}  // namespace ownership_actions

}  // namespace olvet::ui::app
