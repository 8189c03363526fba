#include "src/ui/app/modals.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui::app::modals {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::workspace::Workspace;

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

Node button(Literal classes, std::string text, std::function<void()> fn, bool disabled = false) {
  return h("button")
      .cls(classes.text)
      .flag("disabled", disabled)
      .text_child(std::move(text))
      .on("click", [fn = std::move(fn)](const Event&) { fn(); });
}

// The frame of the small dialogs; a click on the overlay closes when `close` is given.
Node frame(Literal box_classes, Node head, Node body, Node footer, std::function<void()> close) {
  Node overlay = h("div").cls("modal-overlay open");
  if (close) overlay.on("click", [close](const Event&) { close(); });
  return std::move(overlay).child(h("div")
                                      .cls(box_classes.text)
                                      .stop("click")
                                      .child(std::move(head))
                                      .child(h("div").cls("m-divider"))
                                      .child(std::move(body))
                                      .child(std::move(footer)));
}

Node head(std::string title, std::function<void()> close) {
  Node out = h("div").cls("m-head").child(h("span").cls("m-title").text_child(std::move(title)));
  if (close) out.child(h("button").cls("m-close").text_child("\xc3\x97").on("click", [close](const Event&) { close(); }));
  return out;
}

Node input(Cx& cx, std::string key, std::string label, std::string placeholder, const Signal<std::string>& value) {
  ModalInputProps props{std::move(label), std::move(placeholder), value.get(),
                        *cx.ref<Callback<std::string>>([value](std::string v) { value.set(std::move(v)); })};
  return cx.component("ModalInput", key, props, &ModalInput);
}

// The dashboard-wide revision from the root's context (a lone one outside a dashboard).
Signal<std::uint64_t> revision_of(Cx& cx) {
  const LocalRevision* revision = cx.use_context<LocalRevision>();
  return revision != nullptr ? revision->signal : Signal<std::uint64_t>::make(0);
}

}  // namespace

bool phrase_confirmed(std::string_view typed) {
  const std::string_view t = base::unicode::trim_view(typed);
  return t.size() == kConfirmationPhrase.size() && base::unicode::ascii_iequals(t, kConfirmationPhrase);
}

std::string issue_field_display(const Issue& issue, std::string_view field) {
  if (field == "title") return issue.title;
  if (field == "status") return std::string(base::enum_words::label(issue.status));
  if (field == "description") return issue.description;
  if (field == "resolution") return issue.resolution;
  if (field == "labels") return joined(issue.labels);
  if (field == "files") return joined(issue.files);
  if (field == "links") return joined(issue.links);
  if (field == "depends_on") return joined(issue.depends_on);
  if (field == "decision_refs") return joined(issue.decision_refs);
  if (field == "comments") return fmt::format("{} comment(s)", issue.comments.size());
  if (field == "milestone") return issue.milestone.value_or("");
  if (field == "owner_id") return issue.owner_id.value_or("");
  if (field == "source_file") return issue.source_file;
  return fmt::format("(changed: {})", field);
}

Node ModalInput(Cx&, const ModalInputProps& props) {
  return h("div")
      .cls("fgroup")
      .child(h("label").cls("flbl").text_child(props.label))
      .child(h("input")
                 .cls("modal-input")
                 .attr("placeholder", props.placeholder)
                 .attr("value", props.value)
                 .on("input", [oninput = props.oninput](const Event& e) { oninput(e.value); }));
}

Node ConflictModal(Cx&, const ConflictModalProps& props) {
  const state::AppState& app = props.app_state;
  const std::optional<state::IssueConflict>& pending = app.conflict.get();
  if (!pending) return fragment();
  Node body = h("div").cls("m-body").child(
      h("p").cls("warning-text")
          .text_child(fmt::format("{} edited {} on disk while you were working. Saving your version would overwrite "
                                  "that change \xe2\x80\x94 choose how to resolve it.",
                                  pending->stored_owner.value_or("Another writer"), pending->issue_id)));
  if (pending->fields.empty()) {
    body.child(h("p").cls("hint-text").text_child("The records differ but no tracked field changed."));
  }
  for (const std::string& field : pending->fields) {
    const auto side = [&](const char* tag, const Issue& issue) {
      return h("div")
          .cls("conflict-side")
          .child(h("span").cls("conflict-tag").text_child(tag))
          .child(h("pre").cls("conflict-val").text_child(issue_field_display(issue, field)));
    };
    body.child(h("div")
                   .cls("fgroup")
                   .child(h("label").cls("flbl").text_child(field))
                   .child(h("div")
                              .cls("conflict-cmp")
                              .child(side("Yours", pending->local))
                              .child(side("On disk", pending->stored))));
  }
  Node footer = h("div")
                    .cls("modal-footer")
                    .child(button("btn-secondary", "Review later", [app] { app.conflict.set(std::nullopt); }))
                    .child(button("btn-secondary", "Take theirs", [app] { utils::resolve_conflict_take_theirs(app); }))
                    .child(button("btn-primary", "Keep mine", [app] { utils::resolve_conflict_keep_mine(app); }));
  Node box = h("div")
                 .cls("modal modal-danger")
                 .stop("click")
                 .child(head(fmt::format("\xe2\x9a\xa0\xef\xb8\x8f {} changed since you opened it", pending->issue_id), {}))
                 .child(h("div").cls("m-divider"))
                 .child(std::move(body))
                 .child(std::move(footer));
  // No click action: only a choice closes it.
  return h("div").cls("modal-overlay open").child(std::move(box));
}

Node NewIssueModal(Cx& cx, const NewIssueModalProps& props) {
  const auto title = cx.state(std::string());
  const auto category = cx.state(std::string("ISS"));
  const auto status = cx.state(std::string("ACTIVE"));
  const auto labels = cx.state(std::string());
  const auto source = cx.state(std::string("issues-active.md"));
  const Signal<bool> open = props.open;
  const auto close = [open] { open.set(false); };
  const Signal<std::uint64_t> revision = revision_of(cx);

  Node select = h("select").cls("sel").on("change", [status](const Event& e) { status.set(e.value); });
  const std::string& chosen = status.get();
  for (const auto& [value, shown] : {std::pair{"ACTIVE", "Active"}, {"BACKLOG", "Backlog"}, {"DONE", "Done"}}) {
    select.child(h("option").attr("value", value).flag("selected", chosen == value).text_child(shown));
  }
  Node body = h("div")
                  .cls("m-body")
                  .child(input(cx, "title", "Title", "What needs to be done?", title))
                  .child(input(cx, "category", "Category", "BUG", category))
                  .child(h("div").cls("fgroup").child(h("label").cls("flbl").text_child("Status")).child(std::move(select)))
                  .child(input(cx, "labels", "Labels", "core, frontend, ux", labels))
                  .child(input(cx, "source", "Source File", "issues-active.md", source));
  const bool blank = base::unicode::is_blank(title.get());
  const state::AppState app = props.app_state;
  Node footer = h("div")
                    .cls("modal-footer")
                    .child(button("btn-secondary", "Cancel", close))
                    .child(button(
                        "btn-primary", "Create",
                        [app, revision, open, title, category, status, labels, source] {
                          create_issue(app, app.issues, revision, open, title.peek(), category.peek(), status.peek(),
                                       labels.peek(), source.peek());
                        },
                        blank));
  return frame("modal", head("New Issue", close), std::move(body), std::move(footer), close);
}

Node ReinitModal(Cx& cx, const ReinitModalProps& props) {
  const auto typed = cx.state(std::string());
  const Signal<bool> open = props.open;
  const auto close = [open] { open.set(false); };
  const Signal<std::uint64_t> revision = revision_of(cx);
  const bool confirmed = phrase_confirmed(typed.get());
  Node body = h("div")
                  .cls("m-body")
                  .child(h("p").cls("warning-text").text_child("This will permanently delete all issues."))
                  .child(h("p").cls("hint-text").text_child("\xf0\x9f\x92\xa1 Commit to git first so you have history."))
                  .child(input(cx, "confirm", fmt::format("Type \"{}\" to confirm", kConfirmationPhrase),
                               std::string(kConfirmationPhrase), typed));
  const state::AppState app = props.app_state;
  Node footer = h("div")
                    .cls("modal-footer")
                    .child(button("btn-secondary", "Cancel", close))
                    .child(button(
                        "btn-danger", "Erase Everything",
                        [app, revision, open, confirmed] {
                          reinitialize_workspace(app, app.issues, revision, open, confirmed);
                        },
                        !confirmed));
  return frame("modal modal-danger", head("\xe2\x9a\xa0\xef\xb8\x8f Reinitialize Tracker", close), std::move(body),
               std::move(footer), close);
}

void create_issue(const state::AppState& app, const Signal<std::vector<Issue>>& issues,
                  const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, const std::string& title,
                  const std::string& category, const std::string& status, const std::string& labels,
                  const std::string& source_file) {
  const std::string trimmed = base::unicode::trim(title);
  if (trimmed.empty()) return;
  const fs::path root = get_workspace_path();
  const Workspace ws =
      Workspace::from_current_state(root, issues.peek(), app.decisions.peek(), {}, std::nullopt, {}, {}, app.people.peek());
  model::service::NewIssueInput in;
  in.title = trimmed;
  in.category = category;
  in.labels = model::cli::batch::parse_csv(labels);
  in.target_file = source_file;
  in.status = model::model_types::status_from_str(status);
  auto built = model::service::build_issue(ws, in);
  if (!built.ok()) {
    utils::add_toast(app, fmt::format("Failed: {}", built.message()), true);
    return;
  }
  const std::string message = fmt::format("Created #{} {}", built->id, trimmed);
  // Saved first: a failed save keeps the dialog open with what was typed.
  if (!utils::persist_created_issue(app, std::move(*built), message)) return;
  local_revision.set(local_revision.peek() + 1);
  open.set(false);
}

void reinitialize_workspace(const state::AppState& app, const Signal<std::vector<Issue>>& issues,
                            const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, bool confirmed) {
  if (!confirmed) return;
  const fs::path root = get_workspace_path();
  const auto fail = [&](const std::string& message) { utils::add_toast(app, fmt::format("Failed: {}", message), true); };
  // What is not committed yet goes into the store ref's history first.
  if (const base::Status before = model::git_remote::store::commit_store_mutation(root, utils::kUiCommitMessage);
      !before.ok()) {
    return fail(before.message());
  }
  auto ws = Workspace::load(root);
  if (!ws.ok()) return fail(ws.message());
  model::plan::AllPlans plans = model::plan::AllPlans::load(root);
  for (const Issue& issue : ws->issues) {
    plans.default_plan.remove(model::plan::kLocalKey, issue.id);
    for (auto& named : plans.named_plans) named.plan.remove(model::plan::kLocalKey, issue.id);
  }
  ws->issues.clear();
  if (const base::Status saved = ws->save_with_plans(plans); !saved.ok()) return fail(saved.message());
  utils::count_write(issues);
  if (const base::Status after = model::git_remote::store::commit_store_mutation(root, utils::kUiCommitMessage);
      !after.ok()) {
    return fail(after.message());
  }
  local_revision.set(local_revision.peek() + 1);
  utils::remember_read(issues, {});
  issues.set({});
  open.set(false);
  utils::add_toast(app, "Reinitialized", false);
}

}  // namespace olvet::ui::app::modals
