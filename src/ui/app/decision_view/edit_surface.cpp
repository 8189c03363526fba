/*
 * Builds the node tree of the decision editor from the shared form signal and the decision it was
 * opened on. Controls take their text from the form and send changes back through a pointer to the
 * form member they edit, so one helper serves the line inputs and the status select. The sections
 * come from a loop over `kSectionFields`. The primary and supersede buttons hand the form signal
 * itself to the write functions, so a click works with the text as it stands then, not as it was
 * when drawn.
 */
#include "src/ui/app/decision_view/edit_surface.hpp"

#include <array>
#include <utility>

#include "src/ui/app/decision_view/read_surface.hpp"
#include "src/ui/app/decision_view/writes.hpp"

namespace olvet::ui::app::decision_view {

namespace {

using Field = std::string DecisionForm::*;

Node div(std::string_view cls, std::string text) { return h("div").cls(cls).text_child(std::move(text)); }

// A handler that stores the control's whole text in one field of the form.
std::function<void(const Event&)> store_in(const Signal<DecisionForm>& form, Field field) {
  // The signal and the member pointer are captured by value because the handler outlives this
  // call. With `&DecisionForm::tags` as `field`, the event's text lands in `tags` and the other
  // members stay as they were.
  return [form, field](const Event& e) { form.update([&](DecisionForm& f) { f.*field = e.value; }); };
}

Node line_input(const Signal<DecisionForm>& form, Field field, std::string classes, std::string_view placeholder) {
  return h("input")
      .cls(classes)
      .attr("value", form.get().*field)
      .attr("placeholder", std::string(placeholder))
      .on("input", store_in(form, field));
}

struct LineField {
  std::string_view label;
  Field field;
  std::string_view placeholder;
};

// Drawn in this order after Title and Status. The values stay plain comma lists while edited;
// `split_list` turns them into items for the preview.
constexpr std::array<LineField, 3> kListFields = {{
    {"Tags", &DecisionForm::tags, "architecture, ui, execution"},
    {"Related Issues", &DecisionForm::related_issues, "DEC-01, UI-13"},
    {"Related Files", &DecisionForm::related_files, "docs/ADR/v0.2/focus-pivot.md, src/ui/app/sidebar"},
}};

// Indexed as the sections.
constexpr std::array<std::string_view, 8> kSectionPlaceholders = {
    "One sentence stating the policy or choice.",
    "What tension or failure mode forced this decision?",
    "Where this applies and where it does not.",
    "Concrete constraints, invariants, or mandatory behaviors.",
    "Short positive and negative effects.",
    "Plausible options not taken and why not.",
    "CLI, UI, docs, agents, export, migration, or testing impact.",
    "Optional appendix or preserved legacy detail.",
};

// The first word of a pair is kept in the form, the second is shown. The first has to be one that
// `decision_status_from_str` accepts, since `preview_decision` falls back to Proposed otherwise.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStatusOptions = {{
    {"proposed", "Proposed"},
    {"accepted", "Accepted"},
    {"superseded", "Superseded"},
}};

}  // namespace

Node FormField(std::string_view label, Node control) {
  return h("div").cls("decision-field").child(div("decision-field-label", std::string(label))).child(std::move(control));
}

// The handler keeps its own copy of the callback, as `p` is just a reference to the props of this
// call.
Node TextAreaField(Cx&, const TextAreaFieldProps& p) {
  return h("div")
      .cls("decision-textarea-wrap")
      .child(div("decision-field-label", std::string(p.label)))
      .child(h("textarea")
                 .cls("decision-textarea")
                 .attr("value", p.value)
                 .attr("placeholder", std::string(p.placeholder))
                 .on("input", [oninput = p.oninput](const Event& e) { oninput(e.value); }));
}

Node DecisionEditSurface(Cx& cx, const DecisionEditSurfaceProps& p) {
  const DecisionForm& f = p.form.get();
  const bool creating = p.creating.get();

  Node toggle = h("div").cls("decision-mode-toggle");
  // A new decision has no stored record to read yet, so the way back to reading is left out while
  // creating.
  if (!creating) {
    toggle.child(h("button").cls("decision-action").text_child("Reading").on(
        "click", [read = p.on_switch_to_read](const Event&) { read(); }));
  }
  toggle.child(h("button").cls("decision-action active").text_child("Edit"));
  // This tests the stored status, not the one in the form: picking "Accepted" in the select does
  // not remove the button. The first half of the condition also guards the dereferences of the
  // optional.
  if (p.selected && p.selected->status != DecisionStatus::Accepted) {
    toggle.child(accept_now_button(p.app_state, p.local_revision, *p.selected));
  }

  Node status = h("select").cls("sel decision-select").attr("value", f.status).on("change", store_in(p.form, &DecisionForm::status));
  for (const auto& [value, shown] : kStatusOptions) {
    status.child(h("option").attr("value", std::string(value)).text_child(std::string(shown)));
  }
  Node grid = h("div")
                  .cls("decision-form-grid")
                  .child(FormField("Title", line_input(p.form, &DecisionForm::title, "modal-input decision-input",
                                                       "What policy or architectural choice is being recorded?")))
                  .child(FormField("Status", std::move(status)));
  for (const LineField& l : kListFields) {
    grid.child(FormField(l.label, line_input(p.form, l.field, "modal-input decision-input", l.placeholder)));
  }

  // Without a selection the id shows as DEC-NEW. When editing, the heading is the preview's title,
  // so it follows the title input before anything is saved.
  Node body = h("div")
                  .cls("focus-briefing-body decision-edit-body")
                  .child(h("div")
                             .cls("decision-edit-title-row")
                             .child(div("focus-briefing-id", p.selected ? p.selected->id : std::string("DEC-NEW")))
                             .child(h("h2")
                                        .cls("focus-briefing-title decision-focus-title")
                                        .text_child(creating ? std::string("New Canonical Decision") : p.preview.title)))
                  .child(std::move(grid));
  // The index pairs a section with its placeholder, so both arrays must keep the same order and
  // length: `i` = 3 is "Rule" with "Concrete constraints, invariants, or mandatory behaviors." A
  // ninth section without a placeholder would read past the end of `kSectionPlaceholders`.
  for (std::size_t i = 0; i < kSectionFields.size(); ++i) {
    const SectionField& s = kSectionFields[i];
    body.child(cx.component(
        "TextAreaField", s.label,
        TextAreaFieldProps{s.label, f.*s.form, kSectionPlaceholders[i],
                           [form = p.form, field = s.form](std::string text) {
                             form.update([&](DecisionForm& next) { next.*field = std::move(text); });
                           }},
        &TextAreaField));
  }
  body.child(h("div").cls("decision-action-row").child(
      h("button")
          .cls("decision-primary")
          .text_child(creating ? "Create Decision" : "Save Decision")
          .on("click", [app = p.app_state, revision = p.local_revision, form = p.form, creating_flag = p.creating,
                        selected = p.selected, read = p.on_switch_to_read, created = p.on_created](const Event&) {
            // The mode is read from the signal at click time, not from the `creating` value of
            // this build. Creating passes the flag and `created` along; saving passes the decision
            // being edited and the callback that returns to reading.
            if (creating_flag.peek()) {
              create_decision(app, revision, form, creating_flag, created);
            } else {
              save_decision(app, revision, form, selected, read);
            }
          })));
  // A supersession needs a stored decision as its newer side, so these rows are left out for a new
  // one.
  if (p.selected) {
    const Decision& s = *p.selected;
    Node meta = h("div").cls("decision-meta-row").child(
        cx.component("MetaPill", "recorded", MetaPillProps{"Recorded", recorded_date(s.recorded_at)}, &MetaPill));
    if (s.supersedes) {
      meta.child(cx.component("MetaPill", "supersedes", MetaPillProps{"Supersedes", *s.supersedes}, &MetaPill));
    }
    if (s.superseded_by) {
      meta.child(cx.component("MetaPill", "superseded-by", MetaPillProps{"Superseded By", *s.superseded_by}, &MetaPill));
    }
    body.child(std::move(meta));
    // The open decision is the newer side and the typed id the older: with DEC-07 open and DEC-01
    // typed, DEC-07 is passed as `newer` and DEC-01 travels in the form. `newer` is a copy because
    // `s` refers into the props.
    body.child(h("div")
                   .cls("decision-supersede-row")
                   .child(div("decision-inline-label", "Supersede Older Decision"))
                   .child(line_input(p.form, &DecisionForm::supersede_target, "modal-input decision-inline-input", "DEC-01"))
                   .child(line_input(p.form, &DecisionForm::supersede_reason, "modal-input decision-inline-input",
                                     "Why (required)"))
                   .child(h("button").cls("decision-action").text_child("Link Supersession").on(
                       "click", [app = p.app_state, revision = p.local_revision, newer = s, form = p.form](const Event&) {
                         supersede_existing_decision(app, revision, newer, form);
                       })));
  }

  // The accent follows the preview's status, so choosing "Accepted" turns it to `var(--green)`
  // before the decision is saved.
  return h("section")
      .cls("focus-briefing decision-focus decision-focus-edit")
      .child(h("div")
                 .cls("focus-briefing-head")
                 .child(h("div")
                            .child(div("focus-briefing-kicker", creating ? "Create Decision" : "Edit Decision"))
                            .child(div("focus-briefing-note",
                                       "Edit mode exposes the live canonical fields while keeping the layout and "
                                       "reading surface aligned with the main feed.")))
                 .child(std::move(toggle)))
      .child(h("div")
                 .cls("focus-briefing-shell")
                 .child(h("div").cls("focus-briefing-accent").attr(
                     "style", "background-color:" + std::string(status_accent(p.preview.status))))
                 .child(std::move(body)));
}

}  // namespace olvet::ui::app::decision_view
