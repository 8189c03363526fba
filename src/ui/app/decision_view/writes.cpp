/*
 * Carries the registry's edits from the form to the store and back to the signals. The save,
 * create, accept and supersede handlers check their input, prepare the changed records apart from
 * the shown list, and pass just those records to persist_decisions. That function queues a begin
 * step, which yields the store work, which in turn yields an end step; only a successful end step
 * replaces the shown list. Until then the signals for the decisions and the form keep their
 * values. The ADR export bypasses the queue and writes its files directly.
 */
#include "src/ui/app/decision_view/writes.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui::app::decision_view {

namespace {

namespace sd = model::service_decisions;
using model::workspace::Workspace;

// The section texts as the form, a new decision's input and a patch hold them.
struct Text {
  std::string DecisionForm::*form;
  std::string sd::NewDecisionInput::*input;
  std::optional<std::string> sd::DecisionPatch::*patch;
};
// Each row ties one section text to its place in the three types, so save and create copy the
// texts with the same loop. A new section needs a row here, or both writes would leave it out
// without an error. Title, lists and status are not in the table and are copied by hand.
constexpr std::array<Text, 8> kTexts = {{
    {&DecisionForm::decision, &sd::NewDecisionInput::decision, &sd::DecisionPatch::decision},
    {&DecisionForm::problem, &sd::NewDecisionInput::problem, &sd::DecisionPatch::problem},
    {&DecisionForm::scope, &sd::NewDecisionInput::scope, &sd::DecisionPatch::scope},
    {&DecisionForm::rule, &sd::NewDecisionInput::rule, &sd::DecisionPatch::rule},
    {&DecisionForm::consequences, &sd::NewDecisionInput::consequences, &sd::DecisionPatch::consequences},
    {&DecisionForm::alternatives_rejected, &sd::NewDecisionInput::alternatives_rejected,
     &sd::DecisionPatch::alternatives_rejected},
    {&DecisionForm::operational_impact, &sd::NewDecisionInput::operational_impact,
     &sd::DecisionPatch::operational_impact},
    {&DecisionForm::supporting_note, &sd::NewDecisionInput::supporting_note, &sd::DecisionPatch::supporting_note},
}};

// The last argument marks the toast as an error; notes and success messages pass false.
void error_toast(const AppState& app, std::string message) { utils::add_toast(app, std::move(message), true); }

// Gives end() when no decision has the id, so a caller must check that or know that the id is
// present.
std::vector<Decision>::iterator find_decision(std::vector<Decision>& decisions, std::string_view id) {
  return std::find_if(decisions.begin(), decisions.end(), [id](const Decision& d) { return d.id == id; });
}

// The form's status word, or nothing after the parser's message as a toast.
std::optional<DecisionStatus> form_status(const AppState& app, const DecisionForm& form) {
  auto status = model::model_types::decision_status_from_str(form.status);
  if (!status.ok()) {
    error_toast(app, status.message());
    return std::nullopt;
  }
  return *status;
}

}  // namespace

// Takes only the changed decisions, not the whole list, because the store merges them by id. The
// work reports through the closure it returns and sets no signal itself, which keeps signal
// changes out of the part that runs off the UI thread.
void persist_decisions(const AppState& app, const Signal<std::uint64_t>& local_revision, std::vector<Decision> decisions,
                       std::string_view success, std::function<void(bool)> done) {
  // `done` is empty by default, and calling an empty std::function throws, hence the test.
  const auto say = [](const std::function<void(bool)>& done, bool saved) {
    if (done) done(saved);
  };
  utils::QueuedSave save;
  // Must be built before the decisions are moved into the begin step below. One decision is named,
  // as in "Saving DEC-7…"; for two or more the general text is used.
  save.pending = decisions.size() == 1 ? fmt::format("Saving {}\xe2\x80\xa6", decisions.front().id)
                                       : std::string("Saving decisions\xe2\x80\xa6");
  save.begin = [app, local_revision, decisions = std::move(decisions), success = std::string(success), done,
                say]() -> std::optional<utils::SaveWork> {
    // The workspace path is read when the queue begins this save and then stays fixed for the
    // whole work, so opening, publishing and rereading use the same root.
    return utils::SaveWork([app, local_revision, decisions, success, done, say,
                            root = get_workspace_path()]() mutable -> utils::SaveEnd {
      auto store = model::opened_store::open_store(root);
      // A store that did not open is turned into the same result type as a failed merge, so one
      // branch below reports both. The move takes the work's own copy of the decisions.
      auto merged = store.ok() ? Workspace::persist_decisions(*store, std::move(decisions))
                               : base::Result<std::vector<Decision>>(store.error());
      if (!merged.ok()) {
        return [app, why = merged.message(), done, say] {
          error_toast(app, fmt::format("Save failed: {}", why));
          say(done, false);
        };
      }
      // Has to be read before the publish, which may move the tip; read_if_merged needs the
      // earlier value to tell whether other changes came in.
      const std::optional<std::string> before = utils::store_tip_before_publish(root);
      const auto committed = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage);
      if (!committed.ok()) {
        return [app, why = committed.message(), done, say] {
          // A reload that began before this write is stale.
          utils::count_write(app.issues);
          error_toast(app, fmt::format("Store commit failed: {}", why));
          say(done, false);
        };
      }
      // Records renumbered by the publish are shown, and named, as the store now has them.
      model::service::renumber::IdMap moved;
      std::vector<std::string> notes;
      // The map corrects the success text and the notes tell the user. If DEC-7 became DEC-8
      // during the publish, "Created [DEC-7]" is toasted as "Created [DEC-8]".
      for (const auto& renumbered : *committed) {
        moved[renumbered.from] = renumbered.to;
        notes.push_back(model::id_collisions::renumbered_line(renumbered));
      }
      // Records renumbered or merged in by the publish: the store as it now stands.
      std::optional<utils::StoreAfterPublish> after = utils::read_if_merged(root, before, !moved.empty());
      // The reread list replaces the merge result, which predates the publish. It is copied
      // because `after` is still needed whole by the end step.
      if (after) merged = after->decisions;
      return [app, local_revision, merged = std::move(*merged), after = std::move(after), notes = std::move(notes),
              success = model::service::renumber::with_ids_replaced(success, moved), done, say]() mutable {
        utils::count_write(app.issues);
        for (const std::string& note : notes) utils::add_toast(app, note, false);
        app.decisions.set(std::move(merged));
        utils::show_store_after_publish(app, std::move(after));
        app.reload_hold.set(false);
        local_revision.set(local_revision.peek() + 1);
        utils::add_toast(app, success, false);
        say(done, true);
      };
    });
  };
  utils::enqueue_save(app, std::move(save));
}

void save_decision(const AppState& app, const Signal<std::uint64_t>& local_revision, const Signal<DecisionForm>& form,
                   const std::optional<Decision>& selected, const Callback<>& after) {
  // The edit surface may have no selection, and then there is no id to patch.
  if (!selected) {
    error_toast(app, "Select a decision before saving.");
    return;
  }
  const DecisionForm f = form.peek();
  const std::optional<DecisionStatus> status = form_status(app, f);
  if (!status) return;
  // The patch is applied to a copy, so a refusal by the service leaves the shown list as it was.
  std::vector<Decision> copy = app.decisions.peek();
  sd::DecisionPatch patch;
  patch.title = f.title;
  // Every text is set in the patch, even an empty one, so a field the user cleared is passed on as
  // an empty string and not as an absent value.
  for (const Text& t : kTexts) patch.*t.patch = f.*t.form;
  patch.related_issues = split_list(f.related_issues);
  patch.related_files = split_list(f.related_files);
  patch.labels = split_list(f.tags);
  if (const base::Status patched = sd::patch_decision(copy, selected->id, patch); !patched.ok()) {
    error_toast(app, patched.message());
    return;
  }
  // The iterator is used without a test against end(), which relies on patch_decision having
  // refused an id that is not in the copy.
  const auto it = find_decision(copy, selected->id);
  it->status = *status;
  // Copied first because the call below moves the record away, and the order in which its
  // arguments are evaluated is not fixed.
  const std::string id = it->id;
  persist_decisions(app, local_revision, {std::move(*it)}, fmt::format("Updated [{}]", id), [after](bool saved) {
    if (saved) after();
  });
}

void create_decision(const AppState& app, const Signal<std::uint64_t>& local_revision, const Signal<DecisionForm>& form,
                     const Signal<bool>& creating, const Callback<>& after) {
  const DecisionForm f = form.peek();
  const std::optional<DecisionStatus> status = form_status(app, f);
  if (!status) return;
  // Only numbers the new decision: the shown lists over a fresh load of the root.
  const Workspace numbering = Workspace::from_current_state(get_workspace_path(), app.issues.peek().id_stubs(),
                                                            app.decisions.peek(), {}, std::nullopt, {}, {},
                                                            app.people.peek());
  sd::NewDecisionInput input;
  input.title = f.title;
  for (const Text& t : kTexts) input.*t.input = f.*t.form;
  input.related_issues = split_list(f.related_issues);
  input.related_files = split_list(f.related_files);
  input.labels = split_list(f.tags);
  input.status = *status;
  auto built = sd::build_decision(numbering, input);
  if (!built.ok()) {
    error_toast(app, built.message());
    return;
  }
  // The refilled form and the id are both taken before the record is moved into the save.
  DecisionForm refilled = DecisionForm::from_decision(*built);
  const std::string id = built->id;
  persist_decisions(app, local_revision, {std::move(*built)}, fmt::format("Created [{}]", id),
                    [creating, form, refilled = std::move(refilled), after](bool saved) {
                      // After a failed save the form stays in creating mode with the user's text,
                      // ready for another try.
                      if (!saved) return;
                      creating.set(false);
                      form.set(refilled);
                      after();
                    });
}

void quick_accept_decision(const AppState& app, const Signal<std::uint64_t>& local_revision, const Decision& decision) {
  // Starts from the current list and not from the passed decision, so edits stored since the
  // button was drawn are kept and only the status changes.
  std::vector<Decision> copy = app.decisions.peek();
  const auto it = find_decision(copy, decision.id);
  if (it == copy.end()) {
    error_toast(app, fmt::format("Decision {} not found", decision.id));
    return;
  }
  if (it->status == DecisionStatus::Superseded) {
    error_toast(app, fmt::format("Decision {} is superseded and cannot be accepted", decision.id));
    return;
  }
  it->status = DecisionStatus::Accepted;
  persist_decisions(app, local_revision, {std::move(*it)}, fmt::format("Accepted [{}]", decision.id));
}

void supersede_existing_decision(const AppState& app, const Signal<std::uint64_t>& local_revision,
                                 const Decision& newer, const Signal<DecisionForm>& form) {
  // Both inputs are trimmed before the tests, so blanks alone count as missing and a pasted "
  // DEC-3 " is looked up as "DEC-3".
  const std::string older = base::unicode::trim(form.peek().supersede_target);
  if (older.empty()) {
    error_toast(app, "Enter the older decision ID to supersede.");
    return;
  }
  const std::string reason = base::unicode::trim(form.peek().supersede_reason);
  if (reason.empty()) {
    error_toast(app, "Enter a reason for the supersession (why the older decision is replaced).");
    return;
  }
  std::vector<Decision> copy = app.decisions.peek();
  if (const base::Status linked = sd::supersede_decision(copy, older, newer.id); !linked.ok()) {
    error_toast(app, linked.message());
    return;
  }
  for (Decision& d : copy) sd::apply_supersede_reason(d, older, newer.id, reason);
  // Runs after the link and the reason are set, and keeps only the two records concerned. When
  // DEC-9 supersedes DEC-3 in a list of twelve, two decisions go to the store and the other ten
  // are not rewritten.
  std::erase_if(copy, [&](const Decision& d) { return d.id != older && d.id != newer.id; });
  persist_decisions(app, local_revision, std::move(copy), fmt::format("Superseded [{}] with [{}]", older, newer.id),
                    [form](bool saved) {
                      if (!saved) return;
                      form.update([](DecisionForm& f) { f.supersede_target.clear(); });
                      form.update([](DecisionForm& f) { f.supersede_reason.clear(); });
                    });
}

void export_all_decisions(const AppState& app) {
  const std::filesystem::path folder = get_workspace_path() / "docs" / "decisions";
  const std::vector<Decision> decisions = app.decisions.peek();
  // Files written before a failure stay on disk: if the third of five fails, the first two remain,
  // the last two are not tried, and the error is the only toast.
  for (const Decision& d : decisions) {
    if (const base::Status written = sd::export_decision_adr(d, folder); !written.ok()) {
      error_toast(app, written.message());
      return;
    }
  }
  utils::add_toast(app, fmt::format("Exported ADR markdown to {}", display_path(folder)), false);
}

std::optional<std::string> first_nonempty_line(std::string_view text) {
  while (true) {
    const std::size_t end = text.find('\n');
    const std::string_view line = base::unicode::trim_view(text.substr(0, end));
    // Tested before the end-of-text check, so a last line without a line feed still counts. For
    // "\n  \r\n Use Git \nmore" the first two lines trim to nothing and the result is "Use Git".
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
}

}  // namespace olvet::ui::app::decision_view
