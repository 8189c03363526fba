/*
 * Holds the dashboard's dialogs and the work behind their buttons: creating an issue, erasing the
 * tracker, settling a save conflict and exporting readable copies. The dialogs keep what is typed
 * in signals and hand those signals to plain functions, which check the input again, write to the
 * store and report by toast or callback. An export goes from a file dialog to a background task
 * and back into a status line. Each export target must be new: it is created exclusively, and the
 * ZIP and folder writers remove what they made when a later step fails.
 */
#include "src/ui/app/modals.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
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

// Two labels "core" and "ux" give "core, ux"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// The disabled flag is only markup, so the actions behind such buttons check their precondition
// again themselves.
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
  // Without a close function the overlay gets no click handler, and only the dialog's own buttons
  // can end it.
  if (close) overlay.on("click", [close](const Event&) { close(); });
  // The box stops clicks from travelling up to the overlay. Without that, a click into a text
  // field would close the dialog.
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
  // The escaped bytes are the UTF-8 form of the multiplication sign, used as the close mark. An
  // empty close function leaves the button out.
  if (close) out.child(h("button").cls("m-close").text_child("\xc3\x97").on("click", [close](const Event&) { close(); }));
  return out;
}

Node input(Cx& cx, std::string key, std::string label, std::string placeholder, const Signal<std::string>& value) {
  // Binds a text field both ways: the signal's value is what the field shows, and each input event
  // writes the new text back to the signal.
  ModalInputProps props{std::move(label), std::move(placeholder), value.get(),
                        *cx.ref<Callback<std::string>>([value](std::string v) { value.set(std::move(v)); })};
  return cx.component("ModalInput", key, props, &ModalInput);
}

// The dashboard-wide revision from the root's context (a lone one outside a dashboard).
Signal<std::uint64_t> revision_of(Cx& cx) {
  // The context can be absent, so a signal starting at 0 stands in and callers may raise it
  // without a null check.
  const LocalRevision* revision = cx.use_context<LocalRevision>();
  return revision != nullptr ? revision->signal : Signal<std::uint64_t>::make(0);
}

}  // namespace

// Spaces around the phrase and the case of ASCII letters are forgiven, but nothing else is: after
// trimming, the length must match exactly, so a partly typed phrase or one with extra words stays
// unconfirmed.
bool phrase_confirmed(std::string_view typed) {
  const std::string_view t = base::unicode::trim_view(typed);
  return t.size() == kConfirmationPhrase.size() && base::unicode::ascii_iequals(t, kConfirmationPhrase);
}

// Gives a text for one side of the conflict dialog. Lists are joined with commas, an unset
// optional becomes an empty text, and comments are shown only as a number, such as "3 comment(s)".
// A field name not handled here, say "priority", yields "(changed: priority)", so the dialog still
// names what differs.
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

Node conflict_comparison(std::string_view field, std::string_view left_tag, std::string left,
                         std::string_view right_tag, std::string right) {
  // A `pre` element keeps the line breaks of longer values such as descriptions.
  const auto side = [](std::string_view tag, std::string value) {
    return h("div")
        .cls("conflict-side")
        .child(h("span").cls("conflict-tag").text_child(std::string(tag)))
        .child(h("pre").cls("conflict-val").text_child(std::move(value)));
  };
  return h("div")
      .cls("fgroup")
      .child(h("label").cls("flbl").text_child(std::string(field)))
      .child(h("div").cls("conflict-cmp").child(side(left_tag, std::move(left))).child(side(right_tag, std::move(right))));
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
  // The dialog can be mounted without a conflict and then renders nothing; past this point
  // `pending` may be dereferenced.
  if (!pending) return fragment();
  Node body = h("div").cls("m-body").child(
      h("p").cls("warning-text")
          .text_child(fmt::format("{} edited {} on disk while you were working. Saving your version would overwrite "
                                  "that change \xe2\x80\x94 choose how to resolve it.",
                                  pending->stored_owner.value_or("Another writer"), pending->issue_id)));
  // The records can differ without any listed field doing so, and the dialog then says so instead
  // of showing an empty body.
  if (pending->fields.empty()) {
    body.child(h("p").cls("hint-text").text_child("The records differ but no tracked field changed."));
  }
  for (const std::string& field : pending->fields) {
    body.child(conflict_comparison(field, "Yours", issue_field_display(pending->local, field), "On disk",
                                   issue_field_display(pending->stored, field)));
  }
  // The first button only clears the pending conflict from the state, so neither version is chosen
  // by it. The other two hand the decision to the matching resolver. Each handler captures its own
  // copy of the app state, because it runs after this render has returned.
  Node footer = h("div")
                    .cls("modal-footer")
                    .child(button("btn-secondary", "Review later", [app] { app.conflict.set(std::nullopt); }))
                    .child(button("btn-secondary", "Take theirs", [app] { utils::resolve_conflict_take_theirs(app); }))
                    .child(button("btn-primary", "Keep mine", [app] { utils::resolve_conflict_keep_mine(app); }));
  // The box is put together here with an empty close function for its heading, which leaves out
  // the close mark.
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

// Each field has its own signal, filled with a usable default except for title and labels, so a
// title is all that must be typed. The Create button hands the current values to `create_issue`,
// which closes the dialog itself once the save has succeeded.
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
  // The first word of each pair is the value later parsed back into a status; the second is only
  // what the menu shows.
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
  // Blank means empty or white space only, the same titles that `create_issue` would turn down
  // after trimming.
  const bool blank = base::unicode::is_blank(title.get());
  const state::AppState app = props.app_state;
  Node footer = h("div")
                    .cls("modal-footer")
                    .child(button("btn-secondary", "Cancel", close))
                    .child(button(
                        "btn-primary", "Create",
                        [app, revision, open, title, category, status, labels, source] {
                          // The handler captured the signals rather than their texts, so it reads
                          // what the fields hold at the moment of the click.
                          create_issue(app, app.issues, revision, open, title.peek(), category.peek(), status.peek(),
                                       labels.peek(), source.peek());
                        },
                        blank));
  return frame("modal", head("New Issue", close), std::move(body), std::move(footer), close);
}

// Erasing needs the phrase typed first. Whether it matches is worked out at each render, which
// both enables the button and fixes the flag its handler passes on, so the button and the action
// can't disagree.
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

// Builds the new issue against the state on screen and then saves it through the shared persist
// step. An empty title is dropped silently, a failed build is told in a toast, and both leave the
// dialog open.
void create_issue(const state::AppState& app, const Signal<IssueList>& issues,
                  const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, const std::string& title,
                  const std::string& category, const std::string& status, const std::string& labels,
                  const std::string& source_file) {
  const std::string trimmed = base::unicode::trim(title);
  if (trimmed.empty()) return;
  const fs::path root = get_workspace_path();
  // This workspace serves only as the input of `build_issue` and is dropped afterwards. Issues
  // reduced to their ids are enough for that, and since it is never saved here, the stubs can't
  // overwrite real records.
  const Workspace ws =
      Workspace::from_current_state(root, issues.peek().id_stubs(), app.decisions.peek(), {}, std::nullopt, {}, {}, app.people.peek());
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
  // Closed once saved: a failed save keeps the dialog open with what was typed.
  utils::persist_created_issue(app, std::move(*built), [local_revision, open](bool saved) {
    // The persist step reports back through this callback, so the revision rises and the dialog
    // closes only after a successful save.
    if (!saved) return;
    local_revision.set(local_revision.peek() + 1);
    open.set(false);
  });
}

// Empties the tracker in a fixed order: publish what is pending, load from disk, take the issues
// out of the plans, save both together, publish again, and only then update the signals on screen.
// Any failing step ends the run with a toast and leaves the dialog open. People and decisions are
// not cleared here.
void reinitialize_workspace(const state::AppState& app, const Signal<IssueList>& issues,
                            const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, bool confirmed) {
  if (!confirmed) return;
  const fs::path root = get_workspace_path();
  const auto fail = [&](const std::string& message) { utils::add_toast(app, fmt::format("Failed: {}", message), true); };
  // What is not committed yet goes into the store ref's history first.
  if (const auto before = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage);
      !before.ok()) {
    return fail(before.message());
  }
  // Read from disk instead of from the signal on screen, so issues that the window hasn't shown
  // yet are taken out of the plans too.
  auto ws = Workspace::load(root);
  if (!ws.ok()) return fail(ws.message());
  model::plan::AllPlans plans = model::plan::AllPlans::load(root);
  // This loop has to run before the issues are cleared, because it needs their ids to find the
  // plan entries. Without it the default plan and the named plans would go on listing issues that
  // no longer exist. Only entries under the local key are removed, so those of linked projects
  // stay.
  for (const Issue& issue : ws->issues) {
    plans.default_plan.remove(model::plan::kLocalKey, issue.id);
    for (auto& named : plans.named_plans) named.plan.remove(model::plan::kLocalKey, issue.id);
  }
  ws->issues.clear();
  // Issues and plans go through one save call, and its error is reported before any signal
  // changes.
  if (const base::Status saved = ws->save_with_plans(plans); !saved.ok()) return fail(saved.message());
  utils::count_write(issues);
  if (const auto after = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage);
      !after.ok()) {
    return fail(after.message());
  }
  local_revision.set(local_revision.peek() + 1);
  utils::remember_read(issues, {});
  issues.set({});
  open.set(false);
  utils::add_toast(app, "Reinitialized", false);
}

// ----- readable exports ------------------------------------------------------------------


namespace me = model::markdown_export;

namespace {

// Indexed by the numeric value of `SettingsExportKind`, so the rows must stay in the order of that
// enum. The folder row leaves the file name and filter texts empty because it uses the folder
// picker, which takes only a title. The braces in the last text of each row are filled with the
// destination path.
constexpr SettingsExportSpec kSpecs[] = {
    {"Everything — ZIP", true, "Export everything as readable Markdown", "olvet-export.zip", "ZIP archive", "zip",
     "ZIP export", "Exported everything to {}"},
    {"Everything — folder", false, "Choose where to create the Olvet export folder", "", "", "", "export folder",
     "Exported everything to {}"},
    {"Issues only", true, "Export all issues as readable Markdown", "olvet-issues.md", "Markdown", "md",
     "issues export", "Exported all issues to {}"},
    {"ADRs only", true, "Export all ADRs as readable Markdown", "olvet-adrs.md", "Markdown", "md", "ADR export",
     "Exported all ADRs to {}"},
};

// Turns an errno value into the system's text for it, for example EEXIST into "File exists".
std::string system_message(int error) { return std::error_code(error, std::generic_category()).message(); }

// Without ZIP64 no entry may reach 4 GiB.
constexpr std::uint64_t kZipEntryLimit = std::uint64_t{1} << 32;

// The archive's bytes, built in memory: libzip's own close would write a temporary file
// beside the target and rename it over whatever is there.
base::Result<std::string> zip_bytes(const std::vector<me::ExportFile>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) {
    std::string message = fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(&error));
    // The message has to be copied into a string first, since the text libzip returns belongs to
    // the error object released here.
    zip_error_fini(&error);
    return base::error(std::move(message));
  }
  // Kept past the archive's close, which would otherwise free it with the bytes.
  zip_source_keep(buffer);
  // Gives up the extra reference on every way out of the function. It must live until the bytes
  // have been read, as the buffer holds the finished archive after `zip_close`.
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    std::string message = fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(&error));
    zip_error_fini(&error);
    return base::error(std::move(message));
  }
  zip_error_fini(&error);
  // Discarding frees the archive and throws away its pending entries without writing them. It also
  // ends the life of libzip's error text, so callers format the message before this runs.
  const auto fail = [&](std::string message) -> base::Result<std::string> {
    zip_discard(archive);
    return base::error(std::move(message));
  };
  // The earliest time the format holds; libzip turns it into the entry's date through
  // local time, so it is given as local time.
  std::tm earliest{};
  // The year counts from 1900 and the month from 0, so 80, 0 and 1 mean 1 January 1980. The value
  // -1 leaves it to `mktime` to find out whether daylight saving time applied.
  earliest.tm_year = 80;
  earliest.tm_mon = 0;
  earliest.tm_mday = 1;
  earliest.tm_isdst = -1;
  const std::time_t mtime = std::mktime(&earliest);
  // Holds views into the names of `files`, which stay in place for the whole call.
  std::set<std::string_view> names;
  for (const me::ExportFile& file : files) {
    // `insert` reports false in `second` when the name is already there. The check gives a clear
    // message and ends the export before a second entry of that name is added.
    if (!names.insert(file.name).second) {
      return fail(fmt::format("Could not add a file to the ZIP: Duplicate filename: {}", file.name));
    }
    // A file of 4294967295 bytes still passes; one of 4294967296 is refused with the system's
    // "File too large" text.
    if (file.contents.size() >= kZipEntryLimit) {
      return fail(fmt::format("Could not write the ZIP export: {}", system_message(EFBIG)));
    }
    // The final 0 means that libzip neither copies nor frees the bytes. It reads them only during
    // `zip_close`, so `files` must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, file.contents.data(), file.contents.size(), 0);
    if (data == nullptr) return fail(fmt::format("Could not add a file to the ZIP: {}", zip_strerror(archive)));
    const zip_int64_t index = zip_file_add(archive, file.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // Ownership of the source passes to the archive only when adding succeeds; after a failure
      // it has to be freed here.
      zip_source_free(data);
      return fail(fmt::format("Could not add a file to the ZIP: {}", zip_strerror(archive)));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // Sets the rest of the entry: deflate at the default level, the fixed date, and Unix
    // permissions. The upper 16 bits of the external attributes hold the Unix mode, so 0100644
    // shifted by 16 marks a regular file that its owner can write and others can read.
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive, entry, mtime, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, std::uint32_t{0100644} << 16) != 0) {
      return fail(fmt::format("Could not add a file to the ZIP: {}", zip_strerror(archive)));
    }
  }
  // Closing is where libzip compresses and writes the entries. When it fails the archive stays
  // allocated, so the message is copied out first and the archive is then discarded.
  if (zip_close(archive) != 0) {
    std::string message = fmt::format("Could not finish the ZIP export: {}", zip_strerror(archive));
    zip_discard(archive);
    return base::error(std::move(message));
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The kept buffer is opened for reading now that the archive is closed. Its size comes from the
  // stat call, which sets how large the result string must be.
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
    return base::error(fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(zip_source_error(buffer))));
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  // A short read counts as a failure as well, so a truncated archive is never returned as if it
  // were complete.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    return base::error(fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(zip_source_error(buffer))));
  }
  return bytes;
}

// A new file holding `contents`; the errors are the caller's texts.
base::Status write_new_file(const fs::path& path, std::string_view contents) {
  // O_EXCL makes the call fail when the path already exists, so no file is ever overwritten. The
  // mode 0666 is narrowed by the user's umask, as for any ordinary new file.
  base::owned_fd::OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return base::error(system_message(errno));
  base::Status written = base::atomic_file::write_all(fd.get(), contents);
  // Some file systems report a write error only on closing, so that result counts too, but it
  // doesn't replace an earlier error, which is closer to the cause.
  if (const int err = fd.close(); err != 0 && written.ok()) written = base::error(system_message(err));
  return written;
}

}  // namespace

// The cast is a plain array index without a range check, so a new kind needs its own row in
// `kSpecs` at the matching place.
const SettingsExportSpec& settings_export_spec(SettingsExportKind kind) {
  return kSpecs[static_cast<std::size_t>(kind)];
}

// A folder export gets its own subfolder: choosing /home/me/docs gives /home/me/docs/olvet-export.
// The other kinds use the path as the save dialog returned it.
fs::path export_destination(SettingsExportKind kind, const fs::path& chosen) {
  return kind == SettingsExportKind::Folder ? chosen / "olvet-export" : chosen;
}

std::string export_success_text(SettingsExportKind kind, const fs::path& destination) {
  // The text is picked from a table at run time, so the compile-time check of the format string
  // has to be bypassed. A ZIP export to /tmp/a.zip reads "Exported everything to /tmp/a.zip".
  return fmt::format(fmt::runtime(settings_export_spec(kind).success), destination.string());
}

// Creates the target first and builds the archive afterwards, so an existing file is reported
// before any work is done and the name is already taken while the bytes are built. The whole
// archive is held in memory before it is written.
base::Status write_zip_export(const fs::path& destination, const std::vector<me::ExportFile>& files) {
  base::owned_fd::OwnedFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) {
    return base::error(me::create_error("ZIP export", destination, std::error_code(errno, std::generic_category())));
  }
  base::Status outcome;
  auto bytes = zip_bytes(files);
  if (!bytes.ok()) {
    outcome = bytes.error();
  } else if (base::Status w = base::atomic_file::write_all(fd.get(), *bytes); !w.ok()) {
    outcome = base::reworded(w.error(), fmt::format("Could not write the ZIP export: {}", w.message()));
  }
  if (const int err = fd.close(); err != 0 && outcome.ok()) {
    outcome = base::error(fmt::format("Could not write the ZIP export: {}", system_message(err)));
  }
  // Reached only when the open above succeeded, so the file removed is one this call created and
  // never one that was there before.
  if (!outcome.ok()) (void)::unlink(destination.c_str());
  return outcome;
}

// The folder itself must not exist yet, as `mkdir` then fails. That is also what allows the
// clean-up below to delete the whole tree: everything in it was made after this call began.
base::Status write_folder_export(const fs::path& destination, const std::vector<me::ExportFile>& files) {
  if (::mkdir(destination.c_str(), 0777) != 0) {
    return base::error(me::create_error("export folder", destination, std::error_code(errno, std::generic_category())));
  }
  for (const me::ExportFile& file : files) {
    const fs::path path = destination / file.name;
    base::Status step;
    std::error_code ec;
    // A name such as "issues/a.md" needs its "issues" folder made first, while a file placed
    // directly in the destination has its parent already.
    if (path.has_parent_path() && path.parent_path() != destination) {
      fs::create_directories(path.parent_path(), ec);
      if (ec) step = base::error(fmt::format("Could not create export folder: {}", ec.message()));
    }
    // Skipped when the folder could not be created, so the error reported is the first one and not
    // a follow-up failure to open the file.
    if (step.ok()) {
      if (base::Status w = write_new_file(path, file.contents); !w.ok()) {
        step = base::reworded(w.error(), fmt::format("Could not write {}: {}", path.string(), w.message()));
      }
    }
    if (!step.ok()) {
      fs::remove_all(destination, ec);  // a failed removal changes nothing of the answer
      return step;
    }
  }
  return base::ok();
}

// Does one export from start to end and touches no interface state, which lets it run as the body
// of a task. A destination that the project check refuses is turned down before anything is read
// or created.
base::Status run_export_task(const ExportRequest& request) {
  if (base::Status inside = me::reject_project_destination(request.project_root, request.destination); !inside.ok()) {
    return inside;
  }
  switch (request.kind) {
    case SettingsExportKind::Issues:
    case SettingsExportKind::Adrs: {
      // Issues and decisions are written from a read-only snapshot, so the export doesn't change
      // the project it reads.
      auto snapshot = model::workspace::Workspace::load_read_only_snapshot(request.project_root);
      if (!snapshot.ok()) return snapshot.error();
      const bool issues = request.kind == SettingsExportKind::Issues;
      const std::string text = issues ? me::issues_markdown(snapshot->workspace) : me::adrs_markdown(snapshot->workspace);
      return me::write_new_contents(request.destination, settings_export_spec(request.kind).label, text);
    }
    case SettingsExportKind::Folder:
    case SettingsExportKind::Zip: {
      // The folder and ZIP exports share one list of files and differ only in how it is written.
      auto files = me::build_everything(request.project_root);
      if (!files.ok()) return files.error();
      return request.kind == SettingsExportKind::Zip ? write_zip_export(request.destination, *files)
                                                     : write_folder_export(request.destination, *files);
    }
  }
  return base::ok();
}

void run_model_export(const ui::Task<base::Status>& task, fs::path project_root, fs::path destination,
                      SettingsExportKind kind, std::function<void(base::Status)> done) {
  ExportRequest request{std::move(project_root), std::move(destination), kind};
  // The work owns its request, so it doesn't depend on the dialog that started it. An empty result
  // means that the task ended without a status, and `done` then gets an error with a fixed text
  // instead of no answer.
  task.start([request = std::move(request)] { return run_export_task(request); },
             [done = std::move(done)](std::optional<base::Status> result) {
               done(result ? std::move(*result) : base::Status(base::error(std::string(kExportTaskStopped))));
             });
}

// Asks for a destination and then starts the export. `done` receives none when the user cancels or
// the needed dialog isn't available, and otherwise an outcome with the success text or the error
// message.
void run_settings_export(const ui::Dialogs& dialogs, const ui::Task<base::Status>& task, fs::path project_root,
                         SettingsExportKind kind, std::function<void(std::optional<ExportOutcome>)> done) {
  const SettingsExportSpec& spec = settings_export_spec(kind);
  // Mutable because the project root is moved out of the closure when an answer arrives, so the
  // closure is good for one answer only.
  auto answered = [task, project_root = std::move(project_root), kind,
                   done](std::optional<fs::path> chosen) mutable {
    if (!chosen) {
      done(std::nullopt);
      return;
    }
    fs::path destination = export_destination(kind, *chosen);
    // Worked out before the next call, which moves the destination away.
    std::string success = export_success_text(kind, destination);
    run_model_export(task, std::move(project_root), std::move(destination), kind,
                     [done, success = std::move(success)](base::Status status) {
                       done(status.ok() ? ExportOutcome{true, success} : ExportOutcome{false, status.message()});
                     });
  };
  if (spec.save_dialog) {
    if (!dialogs.save_file) return done(std::nullopt);
    dialogs.save_file(std::string(spec.title), std::string(spec.default_name), std::string(spec.filter_name),
                      std::string(spec.filter_extension), std::move(answered));
  } else {
    if (!dialogs.pick_folder) return done(std::nullopt);
    dialogs.pick_folder(std::string(spec.title), std::move(answered));
  }
}

// ----- the settings modal ------------------------------------------------------------------

using model::publish_state::StoreCurrency;
using home::people::V3PersonCard;

// Looks for the person with the current id first and falls back to the card marked as you, also
// when the id matches no card. The result points into `people`, so it holds only while that vector
// is left unchanged; null means that nobody is known.
const V3PersonCard* settings_shown_person(const std::vector<V3PersonCard>& people,
                                          const std::optional<std::string>& current_person_id) {
  if (current_person_id) {
    for (const V3PersonCard& card : people) {
      if (card.user_id == *current_person_id) return &card;
    }
  }
  for (const V3PersonCard& card : people) {
    if (card.is_you) return &card;
  }
  return nullptr;
}

SettingsStatusRow settings_publication_row(std::uint32_t unpublished_store_commits,
                                           const model::publisher::PublishHealth& health, StoreCurrency currency) {
  using PH = model::publisher::PublishHealth;
  // Unpublished commits come before the health value: with 3 of them the row says "Waiting to
  // publish" even if the last publication was deferred or failed.
  if (unpublished_store_commits > 0) {
    return {"pending", "Waiting to publish",
            "Your changes are safe on this computer and will publish in the background."};
  }
  if (std::holds_alternative<PH::Healthy>(health.value)) {
    // A project without a shared destination has nothing to publish to, so a healthy state is
    // worded as local storage instead of successful publication.
    if (currency == StoreCurrency::Local) {
      return {"local", "Stored on this computer", "This project has no shared publication destination."};
    }
    return {"ok", "Background publication healthy",
            "Ordinary project changes are reaching the shared project normally."};
  }
  if (std::holds_alternative<PH::Deferred>(health.value)) {
    return {"pending", "Publication waiting", "Reconnect to the shared project; Olvet will retry in the background."};
  }
  // What remains is any health that is neither healthy nor deferred, and this is the one outcome
  // of the function that asks the user to act.
  return {"attention", "Publication needs attention", "Ask your agent to resolve the conflicting project records."};
}

SettingsStatusRow settings_ownership_row(StoreCurrency currency) {
  switch (currency) {
    case StoreCurrency::Local:
      return {"local", "Available on this computer",
              "Ownership changes are confirmed by this project's local authority."};
    case StoreCurrency::Synced:
      return {"ok", "Available for this shared project",
              "The shared project is current, so ownership changes can be confirmed."};
    case StoreCurrency::Behind:
      return {"attention", "Update required", "Update the project before changing who owns work."};
    // Leaves the switch for the return below, which therefore also answers for any value not
    // listed.
    case StoreCurrency::Unverified:
      break;
  }
  return {"pending", "Not confirmed yet", "Connect and update the project to confirm ownership changes are available."};
}

std::string_view settings_identity_button(StoreCurrency currency) {
  return currency == StoreCurrency::Local ? "Manage identity" : "Select, create, or link a person";
}

namespace {

struct ExportButton {
  SettingsExportKind kind;
  std::string_view line;
};

// The order here is the order of the buttons on screen and is independent of the enum, as each
// entry names its kind. The bold caption comes from `kSpecs`, so only the second line is kept
// here.
constexpr ExportButton kExportButtons[] = {
    {SettingsExportKind::Zip, "One portable .zip file"},
    {SettingsExportKind::Folder, "Readable, unzipped files"},
    {SettingsExportKind::Issues, "All issues in one .md file"},
    {SettingsExportKind::Adrs, "All decisions in one .md file"},
};

ui::Node person_block(ui::Cx& cx, std::optional<std::string> avatar, const std::string& name, std::string line) {
  return ui::h("div")
      .cls("settingsm-person")
      .child(cx.component("HeaderAvatar", "", home::people::HeaderAvatarProps{std::move(avatar), name},
                          &home::people::HeaderAvatar))
      .child(ui::h("div")
                 .cls("settingsm-person-copy")
                 .child(ui::h("div").cls("settingsm-person-name").text_child(name))
                 .child(ui::h("div").cls("settingsm-person-id").text_child(std::move(line))));
}

// The label is passed apart from the row because the ownership line puts a prefix before it, while
// the dot and the detail are taken from the row unchanged.
ui::Node status_line(const SettingsStatusRow& row, std::string label) {
  ui::Node dot = ui::h("span").cls("settingsm-dot");
  dot.cls(row.dot);
  return ui::h("div")
      .cls("settingsm-status")
      .child(std::move(dot))
      .child(ui::h("div")
                 .child(ui::h("div").cls("settingsm-status-label").text_child(std::move(label)))
                 .child(ui::h("div").cls("settingsm-status-detail").text_child(std::string(row.detail))));
}

ui::Node section_head(std::string_view label, std::string_view hint) {
  ui::Node head = ui::h("div").child(ui::h("div").cls("settingsm-label").text_child(std::string(label)));
  // An empty hint leaves out its element altogether, as the Durability section does.
  if (!hint.empty()) head.child(ui::h("div").cls("settingsm-hint").text_child(std::string(hint)));
  return head;
}

}  // namespace

// Shows identity, durability and export in one dialog. The first two are worked out from the props
// at each render; the only state kept here is the outcome of the last export, which goes away with
// the dialog.
ui::Node SettingsModal(ui::Cx& cx, const SettingsModalProps& props) {
  const ui::Signal<std::optional<ExportOutcome>> status = cx.state<std::optional<ExportOutcome>>(std::nullopt);
  const ui::Task<base::Status> task = cx.task<base::Status>();
  const ProjectRoot* root = cx.use_context<ProjectRoot>();
  // Outside a dashboard that provides a project root the path is empty, and the dialog still
  // renders.
  const fs::path project_root = root != nullptr ? root->path : fs::path();
  const ui::Dialogs dialogs = cx.dialogs();
  const ui::Signal<bool> open = props.open;

  ui::Node identity = ui::h("div").cls("settingsm-section").child(
      section_head("Identity", "The durable person this computer acts for."));
  const V3PersonCard* shown = settings_shown_person(props.people, props.current_person_id);
  // Three cases: a known person is shown with name and id, a local project without one shows a
  // placeholder because the person is made when work starts, and a shared project asks the user to
  // choose.
  if (shown != nullptr) {
    identity.child(person_block(cx, shown->avatar, shown->name, "You on this computer · " + shown->user_id));
  } else if (props.store_currency == StoreCurrency::Local) {
    identity.child(person_block(cx, std::nullopt, "You", "Created automatically when you first start work · no onboarding"));
  } else {
    identity.child(ui::h("div")
                       .cls("settingsm-empty")
                       .child(ui::h("strong").text_child("Choose who you are"))
                       .child(ui::h("div").text_child(
                           "Select an existing shared person or create one before starting work.")));
  }
  const ui::Callback<> manage = props.on_manage_identity;
  identity.child(ui::h("button")
                     .cls("settingsm-manage")
                     .text_child(std::string(settings_identity_button(props.store_currency)))
                     .on("click", [manage](const ui::Event&) { manage(); }));

  const SettingsStatusRow publication =
      settings_publication_row(props.unpublished_store_commits, props.publish_health, props.store_currency);
  const SettingsStatusRow ownership = settings_ownership_row(props.store_currency);
  ui::Node durability = ui::h("div")
                            .cls("settingsm-section")
                            .child(section_head("Durability", ""))
                            .child(status_line(publication, std::string(publication.label)))
                            .child(status_line(ownership, "Ownership transitions: " + std::string(ownership.label)));

  ui::Node grid = ui::h("div").cls("settingsm-export-grid");
  for (const ExportButton& b : kExportButtons) {
    const SettingsExportKind kind = b.kind;
    // The handler captures copies of the dialogs, the task, the path and the kind, since a click
    // comes after the render that made it.
    grid.child(ui::h("button")
                   .cls("settingsm-export")
                   .child(ui::h("strong").text_child(std::string(settings_export_spec(kind).button)))
                   .child(ui::h("span").text_child(std::string(b.line)))
                   .on("click", [dialogs, task, project_root, kind, status](const ui::Event&) {
                     // The outcome goes straight into the status signal. A cancelled dialog
                     // delivers none, which also clears the message of an earlier export.
                     run_settings_export(dialogs, task, project_root, kind,
                                         [status](std::optional<ExportOutcome> outcome) { status.set(std::move(outcome)); });
                   }));
  }
  ui::Node exports = ui::h("div")
                         .cls("settingsm-section")
                         .child(section_head("Export", "Take a readable Markdown copy of your work."))
                         .child(std::move(grid));
  // Stays empty until an export has ended; a running one shows nothing here.
  if (const std::optional<ExportOutcome>& shown_status = status.get()) {
    exports.child(ui::h("div")
                      .cls(shown_status->ok ? "settingsm-export-status ok" : "settingsm-export-status error")
                      .text_child(shown_status->text));
  }

  // A click on the dimmed background closes the dialog, while the inner panel stops its own clicks
  // from getting there.
  return ui::h("div")
      .cls("syncm-scrim")
      .on("click", [open](const ui::Event&) { open.set(false); })
      .child(ui::h("div")
                 .cls("syncm settingsm")
                 .stop("click")
                 .child(ui::h("div")
                            .cls("syncm-head")
                            .child(ui::h("div")
                                       .child(ui::h("div").cls("settingsm-kicker").text_child("OLVET"))
                                       .child(ui::h("div").cls("syncm-title").text_child("Settings")))
                            .child(ui::h("button")
                                       .cls("syncm-x")
                                       .attr("title", "Close settings")
                                       .text_child("×")
                                       .on("click", [open](const ui::Event&) { open.set(false); })))
                 .child(std::move(identity))
                 .child(std::move(durability))
                 .child(std::move(exports))
                 .child(ui::h("div").cls("settingsm-foot").text_child(
                     "Identity is machine-local. Project records remain durable and shared according to the status "
                     "above.")));
}

}  // namespace olvet::ui::app::modals
