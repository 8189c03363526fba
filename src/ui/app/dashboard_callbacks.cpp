/*
 * Binds the home shell's events to the dashboard's state: each callback captures what it needs and
 * passes the event on to a handler, or writes a signal itself. Most of those that change the
 * project first ask `refused_while_loading` and drop the event when it says yes.
 */
#include "src/ui/app/dashboard_layouts.hpp"

#include "src/ui/app/ownership_actions.hpp"
#include "src/ui/app/person_submit.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app::dashboard_layouts {

// The lambdas copy `root`, the state and the signals, because they are kept across renders while
// these reference parameters last only for the call. `alive` is held weakly, so a kept callback
// does not prolong the life of what it watches.
ShellCallbacks shell_callbacks(const std::filesystem::path& root, const state::AppState& s,
                               const Signal<std::optional<std::string>>& picked_plan,
                               const Signal<std::optional<std::string>>& pending_start,
                               const handlers::FormState& form, const std::weak_ptr<void>& alive) {
  ShellCallbacks c;
  c.on_pick_plan = [picked_plan](std::string id) { picked_plan.set(std::move(id)); };
  c.on_activate_plan = [root, s, picked_plan](std::string id) {
    // Asked at each call, not when the callback is made, so the same callback starts to work once
    // loading ends. A refused event is not queued.
    if (utils::refused_while_loading(s)) return;
    handlers::activate_plan(root, s, picked_plan, id);
  };
  c.on_register_person = [root, s](home::people::V3PersonSubmit submit) {
    person_submit::on_register_person(root, s, submit);
  };
  c.on_select_person = [root, s, pending_start, alive](std::string id) {
    if (utils::refused_while_loading(s)) return;
    ownership_actions::on_select_person(root, s, pending_start, alive, id);
  };
  c.on_edit_issue = [root, s, form](std::string id) {
    // The form starts from the whole record, read now, while the others are in brief.
    if (s.briefs.peek()) utils::read_whole_issue(root, s, id);
    handlers::edit_issue(s, form, id);
  };
  // A form can be opened during loading, but its submit stops here before `submit_form` is
  // reached.
  c.on_submit_form = [root, s, form](home::issue_form::V3FormSubmit submit) {
    if (utils::refused_while_loading(s)) return;
    handlers::submit_form(root, s, form, submit);
  };
  c.on_delete_issue = [s, form](std::string id) {
    if (utils::refused_while_loading(s)) return;
    handlers::delete_issue(s, form, id);
  };
  c.on_ownership = [root, s, pending_start, alive](home::inspector::V3OwnershipRequest request) {
    if (utils::refused_while_loading(s)) return;
    ownership_actions::on_ownership(root, s, pending_start, alive, request);
  };
  c.on_comment = [root, s](std::string id, std::string text) {
    if (utils::refused_while_loading(s)) return;
    handlers::add_comment(root, s, id, text);
  };
  c.on_comment_edit = [s](std::string id, std::size_t index, std::string text) {
    if (utils::refused_while_loading(s)) return;
    handlers::edit_comment(s, id, index, text);
  };
  c.on_comment_delete = [s](std::string id, std::size_t index) {
    if (utils::refused_while_loading(s)) return;
    handlers::delete_comment(s, id, index);
  };
  // Needs only the toast list and has no loading check, so messages can be dismissed at any time.
  c.on_dismiss = [toasts = s.toasts](std::uint64_t id) { utils::remove_toast(toasts, id); };
  return c;
}

}  // namespace olvet::ui::app::dashboard_layouts
