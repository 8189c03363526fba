#pragma once
// The dashboard's dialogs: the save conflict (keep mine, take theirs, review later), the
// new issue form and the erase dialog behind a typed confirmation phrase; and the
// labelled input the form dialogs and the decision editor share.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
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
// The typed text, trimmed, is the phrase (15 bytes, ASCII case ignored).
bool phrase_confirmed(std::string_view typed);

// Builds the issue from the form (a blank title does nothing; a refusal is the "Failed:
// {}" toast and the dialog stays), saves and commits it, and only then counts the
// revision and closes the dialog.
void create_issue(const state::AppState& app, const Signal<std::vector<model::model_types::Issue>>& issues,
                  const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, const std::string& title,
                  const std::string& category, const std::string& status, const std::string& labels,
                  const std::string& source_file);
// Erases every issue of the open project with its local plan entries in one save, between
// two store commits, so the erased issues stay in the store ref's history; decisions,
// people and the store itself stay.
void reinitialize_workspace(const state::AppState& app, const Signal<std::vector<model::model_types::Issue>>& issues,
                            const Signal<std::uint64_t>& local_revision, const Signal<bool>& open, bool confirmed);

}  // namespace olvet::ui::app::modals
