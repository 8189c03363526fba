/*
 * Builds the issue modal from the open issue id and wires its handlers back to the same state.
 * Moves, local jumps, closing and deletion work by setting `modal_issue_id` and `modal_closing`,
 * while field edits and deletion go to the content mutations. Closing has two steps: the flag is
 * set at once, and a timer clears the id and the flag later. Handlers hold copies of the state's
 * signals and of what was known at render time, so they can run after the render has returned.
 */
#include "src/ui/app/app_runtime.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "src/model/model_cross_refs.hpp"
#include "src/ui/app/content_mutations.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/views/feed/modal.hpp"
#include "src/ui/views/feed/projection.hpp"

namespace olvet::ui::app::app_runtime {

using model::model_types::Decision;

namespace {

namespace cm = content_mutations;
using Edit = void (*)(const state::AppState&, const Signal<std::uint64_t>&, const cm::EditRequest&);

// The edit of one field: the linked project's while one was viewed at render time.
Callback<std::string, std::string> edit_handler(const state::AppState& state, const Signal<std::uint64_t>& revision,
                                                bool linked, Edit local, Edit on_linked) {
  const Edit edit = linked ? on_linked : local;
  // The target was picked above, so a handler kept from an earlier render goes on editing the kind
  // of project that render showed.
  return [state, revision, edit](std::string id, std::string value) {
    edit(state, revision, cm::EditRequest{std::move(id), std::move(value)});
  };
}

}  // namespace

Node render_feed_modal(Cx& cx, const std::vector<model::display::DisplayIssue>& shown,
                       const std::vector<model::display::DisplayIssue>& visible,
                       const std::unordered_map<std::string, execution::ExecutionOverlay>& overlays,
                       const std::vector<Decision>& decisions, const state::AppState& state) {
  namespace projection = views::feed::projection;
  // Built from all shown issues, not the filtered list, so a link from an issue hidden by the
  // filter still counts.
  const projection::BacklinkMap backlinks = projection::reverse_links(shown);
  std::optional<projection::ActiveModalState> active =
      projection::active_modal_state(state.modal_issue_id.get(), shown, visible, backlinks);
  const LocalRevision* revision_context = cx.use_context<LocalRevision>();
  // Without a provided revision, the edits get a fresh signal starting at 0, so they have a real
  // cell to work with, though one nobody outside this render's handlers holds.
  const Signal<std::uint64_t> revision =
      revision_context != nullptr ? revision_context->signal : Signal<std::uint64_t>::make(0);
  const bool linked = state.active_linked_project.get().has_value();
  // The context and the linked project are read above this return, so a render with no open issue
  // reads them too.
  if (!active) return fragment();

  views::feed::modal::IssueModalProps props;
  // Copied because `active->issue` is moved from below, while the id is needed again as the
  // component key.
  const std::string id = active->issue.issue.id;
  if (const auto found = overlays.find(id); found != overlays.end()) props.overlay = found->second;
  // Keeps the order of the references and skips one that matches no decision. It must run before
  // the issue is moved into the props.
  for (const std::string& ref : active->issue.issue.decision_refs) {
    const auto d = std::find_if(decisions.begin(), decisions.end(), [&](const Decision& x) { return x.id == ref; });
    if (d != decisions.end()) props.decisions.push_back(*d);
  }
  props.issue = std::move(active->issue);
  props.backlinks = std::move(active->backlinks);
  props.prev_id = active->prev_id;
  props.next_id = active->next_id;
  props.closing = state.modal_closing.get();

  props.on_close = [state] {
    // A second close during the wait does nothing, so repeated clicks do not stack timers.
    if (state.modal_closing.peek()) return;
    state.modal_closing.set(true);
    Runtime* runtime = owner_runtime(state.modal_closing);
    if (runtime == nullptr || !runtime->platform().executor.after) return;
    // The wait holds the two values weakly: once the dashboard's state is gone it does nothing.
    std::weak_ptr<detail::Cell<std::optional<std::string>>> open = state.modal_issue_id.cell;
    std::weak_ptr<detail::Cell<bool>> closing = state.modal_closing.cell;
    // A move does not cancel this timer. Close at 0 ms, move to the next issue at 100 ms, and that
    // issue is cleared at 250 ms.
    runtime->platform().executor.after(kModalCloseDelay, [open, closing] {
      Signal<std::optional<std::string>> open_id;
      Signal<bool> flag;
      open_id.cell = open.lock();
      flag.cell = closing.lock();
      // Each cell is checked on its own, as either may be gone. The id is cleared before the flag;
      // the reverse would leave an open issue marked as not closing in between.
      if (open_id.cell) open_id.set(std::nullopt);
      if (flag.cell) flag.set(false);
    });
  };
  // A key or a click runs the handlers of the dialog the page still shows, whose close may
  // have ended meanwhile: a move or a jump from it must not open a dialog again.
  const auto still_open = [state] { return state.modal_issue_id.peek().has_value(); };
  // The neighbour is fixed at render time; at either end of the list it is empty and the handler
  // does nothing.
  const auto go_to = [state, still_open](const std::optional<std::string>& neighbour) -> Callback<> {
    return [state, still_open, neighbour] {
      if (!neighbour || !still_open()) return;
      // Dropped first so that the issue moved to is not shown with the closing state of the one
      // before.
      state.modal_closing.set(false);
      state.modal_issue_id.set(*neighbour);
    };
  };
  props.on_prev = go_to(props.prev_id);
  props.on_next = go_to(props.next_id);
  props.on_jump = [state, still_open](std::string ref) {
    if (!still_open()) return;
    // A colon past the first byte makes a reference into a linked project.
    if (const auto split = model::model_cross_refs::parse_cross_project_ref(ref)) {
      // For "abc:X-1" the key is "abc" and "X-1" becomes the linked issue id. A text like ":X-1"
      // does not count as such a reference and is taken as a local id below.
      const std::string& key = split->first;
      // A copy of the list, which must outlive `entry`, an iterator into it that is still read
      // when the project is set.
      const std::vector<state::LinkedProjectEntry> projects = state.linked_projects.peek();
      const auto entry = std::find_if(projects.begin(), projects.end(), [&](const state::LinkedProjectEntry& p) {
        return p.key == key && p.available;
      });
      // A known key whose project is not available ends here just like an unknown one: a toast,
      // and the current modal stays as it is.
      if (entry == projects.end()) {
        utils::add_toast(state, fmt::format("Project '{}' is not linked or not resolved", key), true);
        return;
      }
      // Switches the viewed project and names the issue to open there; `modal_issue_id` is left
      // alone.
      state.active_linked_project.set(*entry);
      state.linked_issue_id.set(split->second);
      return;
    }
    // The reference is stored unchecked; the next render looks it up among the shown issues.
    state.modal_closing.set(false);
    state.modal_issue_id.set(std::move(ref));
  };
  // In each pair the local mutation comes first and the linked one second. Both have the same
  // signature, so a swap would compile and send edits to the wrong project.
  props.on_status = edit_handler(state, revision, linked, &cm::update_status, &cm::update_linked_status);
  props.on_resolution = edit_handler(state, revision, linked, &cm::update_resolution, &cm::update_linked_resolution);
  props.on_labels = edit_handler(state, revision, linked, &cm::update_labels, &cm::update_linked_labels);
  props.on_delete = [state, revision, linked](std::string issue_id) {
    // Closes at once, without the closing delay, and before the deletion is asked for. In a linked
    // project this is all that happens.
    state.modal_issue_id.set(std::nullopt);
    state.modal_closing.set(false);
    if (!linked) cm::delete_issue(state, revision, issue_id);
  };
  // Keyed by the issue: each issue shown starts with fresh presentation state, so no
  // labels text typed for one reaches another.
  return cx.component("IssueModal", id, props, &views::feed::modal::IssueModal);
}

}  // namespace olvet::ui::app::app_runtime
