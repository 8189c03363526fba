/*
 * Carries one issue from seed to checked submission through an editable form. `form_values` fills
 * the value signal when the form mounts, the inputs write each edit back into it, and the save
 * button passes its current content to `submission`. A refusal goes into the error signal, which
 * the form shows above its buttons; a passing result goes to the host's `on_submit`. Handlers
 * reach the host's callbacks through a shared copy of the props that each render overwrites, so a
 * handler made by an earlier render still calls the current callbacks.
 */
#include "src/ui/home/issue_form.hpp"

#include <algorithm>
#include <memory>

#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"

namespace olvet::ui::home::issue_form {

using ui::Event;
using ui::h;
using ui::Signal;

FormValues form_values(const V3FormSeed& seed) {
  // The values are matched to the members of `FormValues` by position. Most are plain strings, so
  // a swapped pair would still compile and put text in the wrong field; keep this order in step
  // with the struct.
  return FormValues{seed.title,
                    seed.category,
                    seed.status.empty() ? std::string("active") : seed.status,
                    seed.owner.value_or(""),
                    seed.labels,
                    seed.decisions,
                    seed.concrete_change,
                    seed.main_surface,
                    seed.proof_of_done,
                    seed.out_of_scope};
}

// Works on its own copy, so a caller can move its list in and assign the result back. From {a, b},
// toggling a gives {b}; toggling a again gives {b, a}, since a returning id goes to the end.
std::vector<std::string> toggle_decision(std::vector<std::string> decisions, std::string_view id) {
  for (auto it = decisions.begin(); it != decisions.end(); ++it) {
    if (*it == id) {
      // `erase` invalidates the iterator, so the loop must not go on after it.
      decisions.erase(it);
      return decisions;
    }
  }
  decisions.emplace_back(id);
  return decisions;
}

std::string compose_body(std::string_view concrete_change, std::string_view main_surface,
                         std::string_view proof_of_done, std::string_view out_of_scope) {
  // The fields go in verbatim, line breaks included; trimming is left to the caller, and
  // `submission` passes views it has already trimmed.
  std::string body = "**Concrete change:** ";
  body += concrete_change;
  body += "\n**Main surface:** ";
  body += main_surface;
  body += "\n**Proof of done:** ";
  body += proof_of_done;
  body += "\n**Out of scope:** ";
  body += out_of_scope;
  return body;
}

base::Result<V3FormSubmit> submission(const FormValues& values, const std::optional<std::string>& id) {
  using base::unicode::trim_view;
  // These views point into `values`, so nothing is copied until every check has passed. The checks
  // run in the order of the form's fields, and only the first failure is reported.
  const std::string_view title = trim_view(values.title);
  const std::string_view category = trim_view(values.category);
  const std::string_view change = trim_view(values.concrete_change);
  const std::string_view surface = trim_view(values.main_surface);
  const std::string_view proof = trim_view(values.proof_of_done);
  const std::string_view scope = trim_view(values.out_of_scope);
  if (title.empty()) return base::error("Title is required.");
  // An existing issue passes with an empty category, because the form shows that field only when
  // there is no id.
  if (!id && category.empty()) return base::error("Category (id prefix) is required.");
  // The tests look at the trimmed views, so a field holding only white space counts as missing.
  if (change.empty() || surface.empty() || proof.empty() || scope.empty()) {
    return base::error("All four scope-contract fields are required.");
  }
  if (values.decisions.empty()) return base::error("Link at least one governing decision.");
  V3FormSubmit out;
  out.id = id;
  out.title = std::string(title);
  out.category = std::string(category);
  out.status = values.status;
  // The "unassigned" choice holds an empty string, which becomes an absent owner here. Any other
  // value is passed on as held, without trimming.
  if (!base::unicode::is_blank(values.owner)) out.owner = values.owner;
  out.labels = model::cli::batch::parse_csv(values.labels);
  out.decisions = values.decisions;
  out.body = compose_body(change, surface, proof, scope);
  return out;
}

namespace {

// What the form keeps from its mount: the seed's id (absent: a new issue), the values
// being edited, the message of the last refused submission, and the inputs of its last
// render, whose callbacks its handlers call.
struct FormState {
  std::shared_ptr<const std::optional<std::string>> id;
  Signal<FormValues> values;
  Signal<std::string> error;
  std::shared_ptr<IssueFormProps> latest;
};

using Field = std::string FormValues::*;

Node label(std::string text) { return h("label").cls("fl").text_child(std::move(text)); }

// The member pointer selects which string of `FormValues` is shown and edited, so one function
// serves every single-line field. The handler captures the signal and the pointer by value because
// it runs after this call has returned and `st` may be gone.
Node text_input(const FormState& st, Field field, std::string placeholder) {
  return h("input")
      .cls("ffield")
      .attr("placeholder", std::move(placeholder))
      .attr("value", st.values.get().*field)
      .on("input", [values = st.values, field](const Event& e) { values.update([&](FormValues& v) { v.*field = e.value; }); });
}

Node text_area(const FormState& st, Field field) {
  return h("textarea")
      .cls("ffield ftext")
      .attr("value", st.values.get().*field)
      .on("input", [values = st.values, field](const Event& e) { values.update([&](FormValues& v) { v.*field = e.value; }); });
}

}  // namespace

Node IssueForm(Cx& cx, const IssueFormProps& props) {
  // The initialisers follow the member order of `FormState` and are evaluated left to right, so
  // the four cells are requested in the same order on every render.
  const FormState st{cx.ref<std::optional<std::string>>(props.seed.id),
                     cx.lazy_state<FormValues>([&] { return form_values(props.seed); }),
                     cx.state<std::string>(""), cx.ref<IssueFormProps>({})};
  *st.latest = props;
  // Taken from the id kept at mount, not from the current props, so a later render with another
  // seed cannot turn an edit into a creation halfway.
  const bool create = !*st.id;
  const FormValues& v = st.values.get();
  auto cancel = [latest = st.latest](const Event&) { latest->on_cancel(); };

  Node form = h("div").cls("iform");
  form.child(label("Title")).child(text_input(st, &FormValues::title, "What needs to happen"));
  if (create) {
    form.child(label("Category (id prefix, e.g. ui)")).child(text_input(st, &FormValues::category, "ui"));
  }
  Node chips = h("div").cls("fchips");
  // A status outside the three choices, such as "declined", lights no chip and stays in the values
  // unchanged until a chip is clicked.
  for (const auto& [value, text] : kStatusChoices) {
    chips.child(h("span")
                    .cls(v.status == value ? "fchip on" : "fchip")
                    .text_child(std::string(text))
                    .on("click", [values = st.values, value = std::string(value)](const Event&) {
                      values.update([&](FormValues& f) { f.status = value; });
                    }));
  }
  form.child(label("Status")).child(std::move(chips));

  Node owner = h("select").cls("ffield").attr("value", v.owner);
  owner.child(h("option").attr("value", "").text_child("— unassigned —"));
  for (const V3PersonOption& person : props.people) {
    owner.child(h("option").attr("value", person.id).text_child(person.name));
  }
  owner.on("change", [values = st.values](const Event& e) { values.update([&](FormValues& f) { f.owner = e.value; }); });
  form.child(label("Owner")).child(std::move(owner));

  form.child(label("Labels / urgency tier")).child(text_input(st, &FormValues::labels, "ux, fix, important"));

  Node decisions = h("div").cls("fdeclist");
  for (const V3DecisionOption& option : props.decision_options) {
    // The mark comes from the edited values, not from the seed. A linked id that has no option
    // gets no row here but stays in the list.
    const bool on = std::find(v.decisions.begin(), v.decisions.end(), option.id) != v.decisions.end();
    Node box = h("span").cls("fdec-box");
    if (on) box.text_child("✓");
    decisions.child(h("div")
                        .cls(on ? "fdec on" : "fdec")
                        .child(std::move(box))
                        .child(h("span").cls("fdec-id").text_child(option.id))
                        .child(h("span").cls("fdec-title").text_child(option.title))
                        .on("click", [values = st.values, id = option.id](const Event&) {
                          // The list is moved out and the toggled one assigned back within the
                          // same update, so the moved-from state does not outlast it. The id is
                          // captured by copy, since `option` belongs to the props of this render.
                          values.update([&](FormValues& f) { f.decisions = toggle_decision(std::move(f.decisions), id); });
                        }));
  }
  form.child(label("Governing decisions (required)")).child(std::move(decisions));

  form.child(label("Concrete change")).child(text_area(st, &FormValues::concrete_change));
  form.child(label("Main surface")).child(text_area(st, &FormValues::main_surface));
  form.child(label("Proof of done")).child(text_area(st, &FormValues::proof_of_done));
  form.child(label("Out of scope")).child(text_area(st, &FormValues::out_of_scope));

  if (!st.error.get().empty()) form.child(h("div").cls("ferror").text_child(st.error.get()));

  Node actions = h("div").cls("factions");
  // `cell` is tested first, so a signal that was never given one counts as not loading and is not
  // read.
  if (props.loading.cell && props.loading.get()) {
    // What is typed stays here until the whole project is read; then the save is offered.
    actions.child(h("button").cls("fbtn primary contrast-cta").attr("disabled", "").text_child("Loading…"));
  } else {
    actions.child(h("button")
                      .cls("fbtn primary contrast-cta")
                      .text_child(create ? "Create issue" : "Save changes")
                      .on("click", [st](const Event&) {
                        // Reads the values at the moment of the click, so edits made since this
                        // handler was created are included. On refusal the values stay as typed
                        // and only the message changes.
                        auto submit = submission(st.values.peek(), *st.id);
                        if (!submit.ok()) {
                          st.error.set(submit.message());
                          return;
                        }
                        st.latest->on_submit(std::move(*submit));
                      }));
  }
  actions.child(h("button").cls("fbtn").text_child("Cancel").on("click", cancel));
  if (!create) {
    actions.child(h("span").cls("grow"));
    actions.child(h("button").cls("fbtn danger").text_child("Delete").on("click", [st](const Event&) {
      // This button exists only when the id is present, so the empty fallback is not reached.
      st.latest->on_delete(st.id->value_or(""));
    }));
  }
  form.child(std::move(actions));

  return h("div")
      .cls("inspector open")
      .child(h("div")
                 .cls("ihead")
                 .child(h("button").cls("iback").text_child("‹ Cancel").on("click", cancel))
                 .child(h("div")
                            .cls("idt")
                            .child(h("div").cls("iid").text_child(create ? "NEW" : "EDIT"))
                            .child(h("h3").text_child(create ? "New issue" : "Edit issue")))
                 .child(h("button").cls("iclose").text_child("✕").on("click", cancel)))
      .child(h("div").cls("ibody").child(std::move(form)));
}

}  // namespace olvet::ui::home::issue_form
