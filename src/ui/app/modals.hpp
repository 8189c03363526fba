#pragma once
// The dashboard's dialogs: the save conflict (keep mine, take theirs, review later), the
// new issue form and the erase dialog behind a typed confirmation phrase; the labelled
// input the form dialogs and the decision editor share; and the settings modal with the
// readable Markdown exports, whose file work creates its target exclusively outside the
// project, never replaces anything and removes what it created when a write fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/markdown_export.hpp"
#include "src/model/model_types.hpp"
#include "src/model/publish_state.hpp"
#include "src/model/publisher.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/home/people.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::modals {

inline constexpr std::string_view kConfirmationPhrase = "rnrzl oa xridtv";

struct ModalInputProps {
  std::string label;
  std::string placeholder;
  std::string value;
  Callback<std::string> oninput;

  friend bool operator==(const ModalInputProps&, const ModalInputProps&) = default;
};

struct ConflictModalProps {
  state::AppState app_state;

  friend bool operator==(const ConflictModalProps&, const ConflictModalProps&) = default;
};

struct NewIssueModalProps {
  Signal<bool> open;
  state::AppState app_state;

  friend bool operator==(const NewIssueModalProps&, const NewIssueModalProps&) = default;
};

struct ReinitModalProps {
  Signal<bool> open;
  state::AppState app_state;

  friend bool operator==(const ReinitModalProps&, const ReinitModalProps&) = default;
};

// div.fgroup > label.flbl + input.modal-input; every input event gives the whole value.
Node ModalInput(Cx& cx, const ModalInputProps& props);
// Nothing while no conflict is pending.
Node ConflictModal(Cx& cx, const ConflictModalProps& props);
Node NewIssueModal(Cx& cx, const NewIssueModalProps& props);
Node ReinitModal(Cx& cx, const ReinitModalProps& props);

// How one field of an issue reads in the conflict dialog.
std::string issue_field_display(const model::model_types::Issue& issue, std::string_view field);
// One field of a record shown from two sides, as the conflict dialogs compare them: the
// field's name, then each side's tag and value.
Node conflict_comparison(std::string_view field, std::string_view left_tag, std::string left,
                         std::string_view right_tag, std::string right);
// The typed text, trimmed, is the phrase (15 bytes, ASCII case ignored).
bool phrase_confirmed(std::string_view typed);

// Builds the issue from the form (a blank title does nothing; a refusal is the "Failed:
// {}" toast and the dialog stays), saves and commits it, and only then counts the
// revision and closes the dialog.
void create_issue(const state::AppState& app, const Signal<IssueList>& issues,
                  const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, const std::string& title,
                  const std::string& category, const std::string& status, const std::string& labels,
                  const std::string& source_file);
// Erases every issue of the open project with its local plan entries in one save, between
// two store commits, so the erased issues stay in the store ref's history; decisions,
// people and the store itself stay.
void reinitialize_workspace(const state::AppState& app, const Signal<IssueList>& issues,
                            const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, bool confirmed);

// ----- readable exports ------------------------------------------------------------------


enum class SettingsExportKind { Zip, Folder, Issues, Adrs };

inline constexpr SettingsExportKind kSettingsExportKinds[] = {
    SettingsExportKind::Zip, SettingsExportKind::Folder, SettingsExportKind::Issues, SettingsExportKind::Adrs};

// What one kind shows and asks: a save dialog (title, default name, one filter) or a
// folder picker (title only), the label of its messages and its success text ("{}": the
// destination).
struct SettingsExportSpec {
  std::string_view button;
  bool save_dialog = true;
  std::string_view title;
  std::string_view default_name;
  std::string_view filter_name;
  std::string_view filter_extension;
  std::string_view label;
  std::string_view success;
};

const SettingsExportSpec& settings_export_spec(SettingsExportKind kind);

// Where the export goes for the path the dialog answered: a folder export makes
// "olvet-export" inside the chosen folder; a saved path is used exactly as chosen.
std::filesystem::path export_destination(SettingsExportKind kind, const std::filesystem::path& chosen);
std::string export_success_text(SettingsExportKind kind, const std::filesystem::path& destination);

inline constexpr std::string_view kExportTaskStopped = "The export task stopped before it finished.";

struct ExportRequest {
  std::filesystem::path project_root;
  std::filesystem::path destination;
  SettingsExportKind kind = SettingsExportKind::Zip;
};

// The export's whole file work, as the blocking pool runs it.
base::Status run_export_task(const ExportRequest& request);

// The files as one new ZIP archive at `destination`: deflated entries in order at the
// root, dated 1980-01-01 00:00:00 local time, mode 0644, no folder entries, no comment.
base::Status write_zip_export(const std::filesystem::path& destination,
                              const std::vector<model::markdown_export::ExportFile>& files);
// The files in a new folder `destination`, removed whole on the first failure.
base::Status write_folder_export(const std::filesystem::path& destination,
                                 const std::vector<model::markdown_export::ExportFile>& files);

// Runs the task on the blocking pool through `task` (owned by the modal: when it goes,
// the answer is dropped and the work still ends) and answers on the UI thread.
void run_model_export(const ui::Task<base::Status>& task, std::filesystem::path project_root,
                      std::filesystem::path destination, SettingsExportKind kind,
                      std::function<void(base::Status)> done);

// What an export ended with: a success text or an error text.
struct ExportOutcome {
  bool ok = false;
  std::string text;

  friend bool operator==(const ExportOutcome&, const ExportOutcome&) = default;
};

// The dialog of the kind, then the export: nothing when the dialog was cancelled (or the
// platform has no such dialog), else the outcome.
void run_settings_export(const ui::Dialogs& dialogs, const ui::Task<base::Status>& task,
                         std::filesystem::path project_root, SettingsExportKind kind,
                         std::function<void(std::optional<ExportOutcome>)> done);

// ----- the settings modal ------------------------------------------------------------------

struct SettingsModalProps {
  ui::Signal<bool> open;
  std::vector<home::people::V3PersonCard> people;
  std::optional<std::string> current_person_id;
  model::publish_state::StoreCurrency store_currency = model::publish_state::StoreCurrency::Local;
  model::publisher::PublishHealth publish_health;
  std::uint32_t unpublished_store_commits = 0;
  ui::Callback<> on_manage_identity;

  friend bool operator==(const SettingsModalProps&, const SettingsModalProps&) = default;
};

// The card of the person this computer acts for: the one of `current_person_id`, else
// the first flagged as the current person, else none.
const home::people::V3PersonCard* settings_shown_person(const std::vector<home::people::V3PersonCard>& people,
                                                        const std::optional<std::string>& current_person_id);

// One status line of the durability section: its dot word, label and detail.
struct SettingsStatusRow {
  std::string_view dot;
  std::string_view label;
  std::string_view detail;

  friend bool operator==(const SettingsStatusRow&, const SettingsStatusRow&) = default;
};

SettingsStatusRow settings_publication_row(std::uint32_t unpublished_store_commits,
                                           const model::publisher::PublishHealth& health,
                                           model::publish_state::StoreCurrency currency);
SettingsStatusRow settings_ownership_row(model::publish_state::StoreCurrency currency);
std::string_view settings_identity_button(model::publish_state::StoreCurrency currency);

// Identity, durability and the readable exports; the project root comes from the root's
// context value.
ui::Node SettingsModal(ui::Cx& cx, const SettingsModalProps& props);

}  // namespace olvet::ui::app::modals
