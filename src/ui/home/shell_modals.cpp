/*
 * Adds the shell's modals, pickers and forms to the `device` node. Each is guarded by its own
 * signal, and the checks are independent, so several can be added in one render, in the order
 * written here. Closing works by changing that signal, either here or through the callbacks handed
 * to the component, and the next render then leaves the overlay out.
 */
#include "src/ui/home/shell_parts.hpp"

#include <string>
#include <utility>

#include "src/ui/app/modals.hpp"
#include "src/ui/home/shell_overlays.hpp"
#include "src/ui/home/shell_tasks.hpp"

namespace olvet::ui::home::mod {

void overlays(Cx& cx, const ShellView& v, const std::optional<SyncReport>& sync_report, Node& device) {
  const HomeShellProps& props = v.props;
  const ShellState& s = v.s;
  const Handlers& hs = v.hs;
  const std::filesystem::path& workspace = v.workspace;
  const Window& window = v.window;
  const Dialogs& dialogs = v.dialogs;
  const ShellStatusFacts& facts = v.facts;
  const status_facts::DurabilityChip& chip = v.chip;
  const Task<SyncOutcome>& sync_task = v.sync_task;
  const Task<std::string>& backup_task = v.backup_task;
  const Task<status_facts::ConflictResolution>& resolve_task = v.resolve_task;
  // The signal alone is not enough: without a report there is nothing to title or summarise, so
  // the modal stays out even while the signal is true.
  if (s.sync_modal_open.get() && sync_report) {
    const auto close = [open = s.sync_modal_open](const Event&) { open.set(false); };
    // The scrim is a sibling put in before the modal, not its parent, so a click inside the modal
    // does not bubble up to `close`.
    device.child(h("div").cls("syncm-scrim").on("click", close));
    device.child(h("div")
                     .cls("syncm")
                     .child(modal_head(shell_tasks::sync_modal_title(*sync_report), close))
                     .child(h("div").cls("syncm-summary").text_child(sync_report->ui_summary()))
                     .child(h("div").cls("syncm-explain").text_child(std::string(sync_report->ui_explanation()))));
  }
  if (s.status_modal_open.get()) {
    const auto close = [open = s.status_modal_open](const Event&) { open.set(false); };
    // `ShellView` holds references for one render, while the modal's buttons run later, so the
    // work struct takes its own copies of the state, path and tasks.
    Node modal = status_modal(StatusModalWork{s, workspace, window, dialogs, sync_task, backup_task, resolve_task},
                              facts, chip, close);
    device.child(h("div").cls("syncm-scrim").on("click", close));
    device.child(std::move(modal));
  }
  if (s.people_open.get()) {
    device.child(cx.component("PeopleView", "",
                              people::PeopleViewProps{props.people_cards, props.current_person_id,
                                                      props.on_register_person, props.on_select_person,
                                                      hs.close_people},
                              &people::PeopleView));
  }
  // `manage_identity` sets `settings_open` to false and `people_open` to true, so this modal gives
  // way to the people view.
  if (s.settings_open.get()) {
    device.child(cx.component("SettingsModal", "",
                              app::modals::SettingsModalProps{s.settings_open, props.people_cards,
                                                              props.current_person_id, facts.store_currency,
                                                              facts.publish_health, facts.store_unpublished,
                                                              hs.manage_identity},
                              &app::modals::SettingsModal));
  }
  if (const std::optional<std::string>& waiting = props.pending_start.get()) {
    device.child(cx.component("IdentityPicker", "",
                              people::IdentityPickerProps{props.people_cards, *waiting, props.on_select_person,
                                                          hs.close_picker},
                              &people::IdentityPicker));
  }
  if (const std::optional<issue_form::V3FormSeed>& seed = props.form_seed.get()) {
    // A seed with an id passes that id where the other overlays pass an empty string; a seed
    // without one falls back to the empty string too.
    device.child(cx.component("IssueForm", seed->id.value_or(std::string()),
                              issue_form::IssueFormProps{*seed, props.person_options, props.decision_options,
                                                         props.on_submit_form, hs.cancel_form, props.on_delete_issue,
                                                         props.loading},
                              &issue_form::IssueForm));
  }
}

}  // namespace olvet::ui::home::mod
