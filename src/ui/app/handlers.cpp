/*
 * Turns what the user does in the dashboard (form edits, comments, deletions, plan picks) into
 * changes of the app's signals, followed by a save. An edit of an existing issue goes through
 * change_issue, which tries the model's operation on a one-issue copy first; a refusal becomes an
 * error toast and nothing is persisted. A new issue is built and checked before it is handed to
 * persistence. Plan picks differ: the signal changes at once and a detached thread writes the
 * file, with an epoch number and a lock deciding which of several picks is written last. The work
 * count lets a caller wait for those threads.
 */
#include "src/ui/app/handlers.hpp"

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/background_priority.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/service/update.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/home/issues.hpp"

namespace olvet::ui::app {

std::atomic<std::uint64_t> PLAN_PICK_SAVE_EPOCH{0};
base::poison_lock::Mutex PLAN_PICK_SAVE_LOCK;
base::work_count::WorkCount PLAN_PICK_SAVES;

}  // namespace olvet::ui::app

namespace olvet::ui::app::handlers {

namespace {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::workspace::Workspace;


void close_form(const FormState& form) {
  form.editing_issue.set(std::nullopt);
  form.form_seed.set(std::nullopt);
}

// Changes one issue: on a copy of that issue alone, then put in its place (a project of
// many issues is not copied for a comment); on a refusal the list stays as it was and the
// message is given back.
std::optional<std::string> change_issue(const state::AppState& app, std::string_view id,
                                        const std::function<base::Status(std::vector<Issue>&)>& change) {
  // index_of gives the list's size for an unknown id. The change then runs on an empty vector, so
  // the model's own message about the missing issue is what the caller gets back.
  const IssueList& list = app.issues.peek();
  const std::size_t index = list.index_of(id);
  std::vector<Issue> one;
  if (index != list.size()) one.push_back(list[index]);
  if (const base::Status s = change(one); !s.ok()) return s.message();
  // Without an issue to put back, or when the change left other than exactly one, the list is not
  // touched and no refusal is reported. The index found above is still valid here because the
  // change only ever saw the copy.
  if (index == list.size() || one.size() != 1) return std::nullopt;
  app.issues.update([&](IssueList& issues) { issues.replace(index, std::move(one.front())); });
  return std::nullopt;
}

}  // namespace

// For the label "Main surface" and the text "**Main surface:** rail\n**Proof of done:** test", the
// marker is 17 characters long, the rest starts at " rail", the next "\n**" is found at 5, and the
// trimmed result is "rail". A last field has no following marker: the search gives npos and substr
// takes everything to the end.
std::string extract_scope_field(std::string_view description, std::string_view label) {
  const std::string marker = fmt::format("**{}:**", label);
  const std::size_t at = description.find(marker);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = description.substr(at + marker.size());
  const std::size_t end = rest.find("\n**");
  return base::unicode::trim(rest.substr(0, end));
}

V3FormSeed form_seed_of(const Issue& issue) {
  V3FormSeed seed;
  seed.id = issue.id;
  seed.title = issue.title;
  // The category is the id's prefix in lower case: "UI-12" has its dash at 2 and gives "ui". An id
  // without a dash gives the whole id, since find then returns npos.
  seed.category = base::unicode::ascii_lower(std::string_view(issue.id).substr(0, issue.id.find('-')));
  seed.status = std::string(home::issue_projection::status_key(issue.status));
  seed.owner = issue.owner_id;
  seed.labels = fmt::format("{}", fmt::join(issue.labels, ", "));
  seed.decisions = issue.decision_refs;
  seed.concrete_change = extract_scope_field(issue.description, "Concrete change");
  seed.main_surface = extract_scope_field(issue.description, "Main surface");
  seed.proof_of_done = extract_scope_field(issue.description, "Proof of done");
  seed.out_of_scope = extract_scope_field(issue.description, "Out of scope");
  return seed;
}

std::vector<V3PersonOption> person_options(const std::vector<model::model_types::Person>& people) {
  std::vector<V3PersonOption> out;
  out.reserve(people.size());
  for (const auto& person : people) out.push_back({person.user_id, person.name});
  return out;
}

std::vector<V3DecisionOption> decision_options(const std::vector<model::model_types::Decision>& decisions) {
  std::vector<V3DecisionOption> out;
  out.reserve(decisions.size());
  for (const auto& decision : decisions) out.push_back({decision.id, decision.title});
  return out;
}

base::Result<std::string> acting_person(const fs::path& root, const state::AppState& app) {
  // Who acts is a matter of the people alone: neither the issues are copied nor the store
  // read again for it (on a large project both cost the window a second and more).
  model::workspace::workspace_store::WorkspaceData people;
  people.people = app.people.peek();
  Workspace ws = Workspace::from_data(root, std::move(people));
  return model::service_people::resolve_owner_person(ws);
}

void edit_issue(const state::AppState& app, const FormState& form, std::string_view id) {
  const Issue* issue = app.issues.peek().find(id);
  if (issue == nullptr) return;
  // The pointer leads into the list held by the signal, so the form gets a copy. It stays the
  // issue as it was when the form opened, which submit_form later uses as the state the edit
  // started from.
  const Issue copy = *issue;
  form.editing_issue.set(copy);
  form.form_seed.set(form_seed_of(copy));
}

void submit_form(const fs::path& root, const state::AppState& app, const FormState& form, const V3FormSubmit& submit) {
  // The owner change is recorded for the person acting here; unattributed when unknown.
  const auto actor = [&] {
    auto person = acting_person(root, app);
    return person.ok() ? *person : std::string();
  };
  if (submit.id) {
    const std::string& id = *submit.id;
    std::optional<Issue> previous;
    // The earlier state is taken only from a form that was opened on this very issue; otherwise it
    // stays empty. It is copied out here because close_form clears the signal.
    if (const auto& editing = form.editing_issue.peek(); editing && editing->id == id) previous = *editing;
    model::service::IssuePatch patch;
    patch.title = submit.title;
    patch.labels = submit.labels;
    patch.decision_refs = submit.decisions;
    patch.description = submit.body;
    patch.status = model::model_types::status_from_str(submit.status);
    const std::string acting = actor();
    const auto refused = change_issue(app, id, [&](std::vector<Issue>& list) {
      // Fields and owner are both changed on the same copy, fields first. If the patch is refused,
      // the return skips the owner change too, and change_issue drops the copy.
      if (base::Status s = model::service::update_issue_by_id(list, id, patch); !s.ok()) return s;
      const auto found = std::find_if(list.begin(), list.end(), [&](const Issue& i) { return i.id == id; });
      if (found != list.end()) {
        model::ownership::assign_owner(*found, submit.owner, acting, model::model_time::current_recorded_at());
      }
      return base::Status();
    });
    if (refused) {
      // Nothing is saved and the form stays open with what was typed.
      utils::add_toast(app, *refused, true);
      return;
    }
    utils::persist_issue_checked(app, id, std::move(previous), fmt::format("Edited {}", id));
    close_form(form);
    return;
  }
  // The workspace for a new issue is made from the signals' current values, with id stubs in place
  // of the full issues, so a large list is not copied to create one entry.
  Workspace ws = Workspace::from_current_state(root, app.issues.peek().id_stubs(), app.decisions.peek(), {},
                                               std::nullopt, {}, {}, app.people.peek());
  model::service::NewIssueInput input;
  input.title = submit.title;
  input.category = submit.category;
  input.labels = submit.labels;
  input.description = submit.body;
  // The target file is the same whatever status was chosen in the form.
  input.target_file = std::string(kNewIssueTarget);
  input.status = model::model_types::status_from_str(submit.status);
  auto built = model::service::build_issue(ws, input);
  if (!built.ok()) {
    // The form stays open, so nothing typed is lost.
    utils::report_error(app, fmt::format("Create failed: {}", built.message()));
    return;
  }
  // The decisions and the owner are not part of the input above, so they are set on the built
  // issue. This has to come before persist_created_issue, which takes the issue over.
  Issue issue = std::move(*built);
  issue.decision_refs = submit.decisions;
  model::ownership::assign_owner(issue, submit.owner, actor(), model::model_time::current_recorded_at());
  utils::persist_created_issue(app, std::move(issue));
  close_form(form);
}

void delete_issue(const state::AppState& app, const FormState& form, std::string_view id) {
  utils::persist_deleted_issue(app, id, fmt::format("Deleted {}", id));
  close_form(form);
}

void add_comment(const fs::path& root, const state::AppState& app, std::string_view id, std::string_view text) {
  // Unlike an owner change in submit_form, a comment is not accepted without a known author: the
  // reason is shown and the issue is left alone.
  auto author = acting_person(root, app);
  if (!author.ok()) {
    utils::add_toast(app, author.message(), true);
    return;
  }
  const auto refused = change_issue(app, id, [&](std::vector<Issue>& list) {
    auto added = model::service::add_comment_by_id(list, id, *author, text);
    return added.ok() ? base::Status() : base::error(added.message());
  });
  if (refused) {
    utils::add_toast(app, *refused, true);
    return;
  }
  utils::persist_issue(app, id, fmt::format("Commented on {}", id));
}

void edit_comment(const state::AppState& app, std::string_view id, std::size_t index, std::string_view text) {
  // The index is passed on as it came. When the model refuses the edit, its message becomes the
  // toast, and persist_issue is not reached.
  const auto refused = change_issue(app, id, [&](std::vector<Issue>& list) {
    auto edited = model::service::edit_comment_by_id(list, id, index, text);
    return edited.ok() ? base::Status() : base::error(edited.message());
  });
  if (refused) {
    utils::add_toast(app, *refused, true);
    return;
  }
  utils::persist_issue(app, id, fmt::format("Edited comment on {}", id));
}

void delete_comment(const state::AppState& app, std::string_view id, std::size_t index) {
  const auto refused = change_issue(app, id, [&](std::vector<Issue>& list) {
    auto removed = model::service::delete_comment_by_id(list, id, index);
    return removed.ok() ? base::Status() : base::error(removed.message());
  });
  if (refused) {
    utils::add_toast(app, *refused, true);
    return;
  }
  utils::persist_issue(app, id, fmt::format("Deleted comment on {}", id));
}

// The result has three meanings: nullopt when a later pick has replaced this one and nothing was
// written, an empty string when the plan was saved and committed, and any other text for a
// failure. The finish step in activate_plan depends on this distinction.
std::optional<std::string> save_activated_plan(const fs::path& root, const std::optional<std::string>& active_id,
                                               std::uint64_t epoch) {
  const base::poison_lock::Guard guard(PLAN_PICK_SAVE_LOCK);
  if (guard.poisoned()) return fmt::format("Plan picker save failed: {}", kPoisonedPlanSave);
  // The epoch is compared while the lock is held. Say pick A has epoch 1 and pick B epoch 2: if B
  // saves first, A then sees 2 and gives up; if A saved before B was picked, B writes over it.
  // Compared before taking the lock, A could pass the check, wait for B's save and then overwrite
  // it.
  if (PLAN_PICK_SAVE_EPOCH.load(std::memory_order_seq_cst) != epoch) return std::nullopt;
  // Saved over a fresh load: a copy made before an earlier save landed is stale.
  model::plan::AllPlans plans = model::plan::AllPlans::load(root);
  plans.active_plan_id = active_id;
  if (const base::Status saved = plans.save(root); !saved.ok()) {
    return fmt::format("Plan picker save failed: {}", saved.message());
  }
  // The plans are already on disk at this point, so a failure here concerns only the commit and
  // gets a message of its own.
  if (const auto committed = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage);
      !committed.ok()) {
    return fmt::format("Plan picker store commit failed: {}", committed.message());
  }
  return std::string();
}

void activate_plan(const fs::path& root, const state::AppState& app,
                   const Signal<std::optional<std::string>>& picked_plan, std::string_view plan_id) {
  // fetch_add returns the old value, so the first pick gets 0 + 1 = 1, the same number the counter
  // now holds. It is taken here and not in the thread, so that the numbers follow the order of the
  // picks and not the order in which threads happen to start.
  const std::uint64_t epoch = PLAN_PICK_SAVE_EPOCH.fetch_add(1, std::memory_order_seq_cst) + 1;
  std::optional<std::string> active;
  // An empty plan id means that no plan is active; it is saved as an absent id, not as an empty
  // one.
  if (!plan_id.empty()) active = std::string(plan_id);
  app.plans.update([&](model::plan::AllPlans& plans) { plans.active_plan_id = active; });
  picked_plan.set(std::nullopt);
  Runtime* runtime = owner_runtime(app.issues);
  std::function<void(std::function<void()>)> post;
  // Without a runtime, post stays empty: the save still runs and a failure is still printed, but
  // no toast is shown and no write is counted.
  if (runtime != nullptr) post = runtime->platform().executor.post;
  // On the UI thread: a saved write is counted (a reload begun before it is stale); a
  // failure is shown.
  auto finish = [app](std::optional<std::string> outcome) {
    if (!outcome) return;
    if (outcome->empty()) {
      utils::count_write(app.issues);
    } else {
      utils::add_toast(app, *outcome, true);
    }
  };
  // Counted before the thread exists, so wait_for_plan_saves cannot find zero between the start of
  // the thread and its first line.
  base::work_count::started(PLAN_PICK_SAVES);
  try {
    // The thread is detached and outlives this call, so it captures copies and no references to
    // the parameters.
    std::thread([root, active, epoch, post, finish] {
      base::background_priority::lower_current_thread();
      std::optional<std::string> outcome = save_activated_plan(root, active, epoch);
      if (outcome && !outcome->empty()) utils::print_error_line(*outcome);
      if (post) {
        post([finish, outcome] { finish(outcome); });
      }
      // Counted as ended only after the result was posted. Once the wait succeeds, the finish
      // steps have been handed to the UI thread, though they may not have run yet.
      base::work_count::ended(PLAN_PICK_SAVES);
    }).detach();
  } catch (const std::system_error& e) {
    // No thread ran, so the count taken above is given back here; otherwise a later wait would run
    // to its limit.
    base::work_count::ended(PLAN_PICK_SAVES);
    utils::report_error(app, fmt::format("Plan picker save failed: {}", e.what()));
  }
}

bool wait_for_plan_saves(std::chrono::milliseconds limit) {
  return base::work_count::wait_until_none(PLAN_PICK_SAVES, limit);
}

void close_modal_on_escape(const state::AppState& app, std::string_view key) {
  if (key != "Escape" || !app.modal_issue_id.peek()) return;
  // The closing flag is reset along with the id, so it does not carry over to the next issue
  // opened in the modal.
  app.modal_closing.set(false);
  app.modal_issue_id.set(std::nullopt);
}

}  // namespace olvet::ui::app::handlers
