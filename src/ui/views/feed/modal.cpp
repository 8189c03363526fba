/*
 * Draws the dialog around an issue's sections and decides when its edits are reported. The fields
 * write two signals and call back; Drafts then restarts a timer and, when it fires, compares the
 * signals with what was last reported and passes on what differs. Closing, moving to a neighbour,
 * following a reference and pressing "Done" flush first and act second. Handlers hold copies of
 * Drafts, and these copies share one state through the signals and the shared pointers.
 */
#include "src/ui/views/feed/modal.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "src/ui/views/feed/modal_sections.hpp"

namespace olvet::ui::views::feed::modal {

namespace ms = modal_sections;

// An empty list gives an empty text; "core" and "ux" give "core, ux".
std::string labels_text(const std::vector<std::string>& labels) { return fmt::format("{}", fmt::join(labels, ", ")); }

bool typed_in_field(std::string_view target_tag) {
  return target_tag == "input" || target_tag == "textarea" || target_tag == "select";
}

namespace {

bool is_arrow(std::string_view key) {
  return key == "ArrowUp" || key == "ArrowDown" || key == "ArrowLeft" || key == "ArrowRight";
}

// Typing pauses this long before its text is saved. Each save commits on the UI thread;
// one per key stalled the window and let a click overtake the keys queued behind it, so
// they landed in the next field.
constexpr std::chrono::milliseconds kTypingPause{400};

// The modal's edits as reported: each reports a text once, `typed` reports the newest
// text once typing pauses, and `flush` reports what is typed but not reported yet.
struct Drafts {
  std::string id;
  std::string resolution;  // the issue's, as rendered
  ui::Signal<std::string> labels_input;
  std::shared_ptr<std::string> labels_reported;
  ui::Signal<ms::ResolutionDraft> resolution_input;
  ui::Callback<std::string, std::string> on_labels;
  ui::Callback<std::string, std::string> on_resolution;
  ui::Timers timers;
  std::shared_ptr<std::uint64_t> pause;  // the pending timer, 0 for none

  // Restarts the pause, so a burst of keys ends in one report: with keys at 0, 100 and 300 ms the
  // first two timers are cancelled and the third fires at about 700 ms. The timer holds a copy of
  // this object, so it does not depend on the render that made it.
  void typed() const {
    if (*pause != 0) timers.cancel(*pause);
    *pause = timers.after(kTypingPause, [self = *this] {
      *self.pause = 0;
      // The timer id is cleared before this call, so flush does not cancel the timer that is just
      // firing.
      self.flush();
    });
  }

  // The text is recorded as reported before the callback runs, so a flush reached from within the
  // callback finds nothing new to report.
  void report_labels(const std::string& text) const {
    if (text == *labels_reported) return;
    *labels_reported = text;
    on_labels(id, text);
  }
  void report_resolution(const std::string& text) const {
    if (text == resolution_input.peek().reported) return;
    // Text, reported text and base change in one update. The base is the issue's resolution as
    // this render saw it; shown_resolution needs it to tell whether the issue has changed since
    // the report.
    resolution_input.update([&](ms::ResolutionDraft& d) {
      d.text = text;
      d.reported = text;
      d.base = resolution;
    });
    on_resolution(id, text);
  }
  void flush() const {
    if (*pause != 0) {
      timers.cancel(*pause);
      *pause = 0;
    }
    report_labels(labels_input.peek());
    // No text means the field was never typed in, so there is nothing to report. The copy keeps
    // the text apart from the draft that the report rewrites.
    if (const auto& typed = resolution_input.peek().text) report_resolution(std::string(*typed));
  }
};

ui::Node kbd(const char* text) { return ui::h("kbd").text_child(text); }

}  // namespace

ui::Node IssueModal(ui::Cx& cx, const IssueModalProps& props) {
  const model::model_types::Issue& issue = props.issue.issue;
  const ui::Signal<std::string> labels_input = cx.lazy_state<std::string>([&] { return labels_text(issue.labels); });
  const ui::Signal<bool> editing = cx.state(false);
  const ui::Signal<bool> confirm_delete = cx.state(false);
  const ui::Signal<ms::ResolutionDraft> resolution_input = cx.lazy_state<ms::ResolutionDraft>(
      [&] { return ms::ResolutionDraft{std::nullopt, issue.resolution, issue.resolution}; });
  const auto labels_reported = cx.ref<std::string>(labels_input.peek());

  // Initialised by position, so the values must follow the order of the fields in Drafts.
  const Drafts drafts{issue.id,         issue.resolution,    labels_input, labels_reported,
                      resolution_input, props.on_labels,     props.on_resolution,
                      cx.timers(),      cx.ref<std::uint64_t>(0)};
  // Here and in the two below, the flush has to come before the host's callback: the draft ends
  // with this modal, and text still waiting for its timer would end with it.
  const auto close = [drafts, on_close = props.on_close] {
    drafts.flush();
    on_close();
  };
  const auto prev = [drafts, on_prev = props.on_prev] {
    drafts.flush();
    on_prev();
  };
  const auto next = [drafts, on_next = props.on_next] {
    drafts.flush();
    on_next();
  };

  ui::Node actions = ui::h("div").cls("m-actions");
  if (confirm_delete.get()) {
    actions.child(ui::h("span").cls("m-delete-confirm-label").text_child("Delete?"))
        .child(ui::h("button")
                   .cls("m-edit-btn m-delete-confirm-yes")
                   .text_child("Yes, delete")
                   .on("click", [on_delete = props.on_delete, id = issue.id](const ui::Event&) { on_delete(id); }))
        .child(ui::h("button").cls("m-edit-btn").text_child("Cancel").on("click", [confirm_delete](const ui::Event&) {
          confirm_delete.set(false);
        }));
  } else {
    const bool on = editing.get();
    actions
        .child(ui::h("button")
                   .cls(on ? "m-edit-btn active" : "m-edit-btn")
                   .child(ui::h("span").cls("m-edit-icon").text_child("\xe2\x9c\x8f\xef\xb8\x8f"))
                   .text_child(on ? "Done" : "Edit")
                   .on("click", [editing, drafts](const ui::Event&) {
                     if (editing.peek()) drafts.flush();
                     editing.set(!editing.peek());
                   }))
        .child(ui::h("button")
                   .cls("m-edit-btn m-delete-btn")
                   .text_child("\xf0\x9f\x97\x91")
                   .on("click", [confirm_delete](const ui::Event&) { confirm_delete.set(true); }));
  }
  actions.child(ui::h("button")
                    .cls("close m-close")
                    .attr("id", "mc")
                    .text_child("\xc3\x97")
                    .on("click", [close](const ui::Event&) { close(); }));

  // Also filled by position; the three ids are those for the status, labels and resolution
  // reports. The last two callbacks ignore their arguments, because the fields set their signals
  // before calling and Drafts reads the text from there.
  ms::IssueModalSectionsProps sections{
      props.issue,
      props.backlinks,
      props.overlay,
      props.decisions,
      editing.get(),
      labels_input,
      resolution_input,
      issue.id,
      issue.id,
      issue.id,
      [drafts, on_jump = props.on_jump](std::string ref) {
        drafts.flush();
        on_jump(std::move(ref));
      },
      props.on_status,
      [drafts](std::string, std::string) { drafts.typed(); },
      [drafts](std::string, std::string) { drafts.typed(); },
  };

  ui::Node nav_keys = ui::h("div").cls("m-nav-keys");
  if (props.prev_id || props.next_id) {
    nav_keys.child(kbd("\xe2\x86\x91")).child(kbd("\xe2\x86\x93")).child(ui::h("span").text_child("prev / next"));
  }

  // The dialog takes focus when mounted so that its keys work without a click first. Clicks inside
  // it are stopped, as they would otherwise reach the backdrop, whose click closes the modal.
  ui::Node dialog =
      ui::h("div")
          .cls("modal")
          .key(issue.id)
          .attr("id", "issue-modal-" + issue.id)
          .attr("tabindex", "0")
          .focus_on_mount()
          .on("keydown",
              [close, prev, next, has_prev = props.prev_id.has_value(),
               has_next = props.next_id.has_value()](const ui::Event& e) {
                // In a field the arrows move the caret or the choice, so they are left alone
                // there. Escape is no arrow and closes the modal from a field as well.
                if (is_arrow(e.key) && typed_in_field(e.target)) return;
                if (e.key == "ArrowUp" || e.key == "ArrowLeft") {
                  if (has_prev) prev();
                } else if (e.key == "ArrowDown" || e.key == "ArrowRight") {
                  if (has_next) next();
                } else if (e.key == "Escape") {
                  close();
                }
              })
          .stop("click")
          .child(ui::h("div").cls("modal-orange m-accent"))
          .child(ui::h("div").cls("m-head").child(std::move(actions)))
          .child(cx.component("IssueModalSections", "", sections, &ms::IssueModalSections))
          .child(ui::h("div")
                     .cls("m-nav")
                     .child(std::move(nav_keys))
                     .child(ui::h("div").cls("m-nav-keys").child(kbd("esc")).child(ui::h("span").text_child("close"))));

  return ui::h("div")
      .cls(props.closing ? "modal-back modal-overlay closing" : "modal-back modal-overlay open")
      .on("click", [close](const ui::Event&) { close(); })
      .child(std::move(dialog));
}

}  // namespace olvet::ui::views::feed::modal
