#pragma once
// The records the dashboard runtime shares: AppState, the eighteen signals of one open
// project that the dashboard root hands down (copies share the signals; equality is
// identity of every signal), the pending save conflict of one issue, and one linked
// project as the dashboard holds it; and the window title of a project.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/app/issue_list.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/toast.hpp"

namespace olvet::ui::app::state {

inline constexpr std::string_view kDefaultHint = "\xe2\x86\x90/\xe2\x86\x92/\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close";

struct IssueConflict {
  std::string issue_id;
  // The fields in which the stored copy differs from the one the edit began with.
  std::vector<std::string> fields;
  model::model_types::Issue local;
  model::model_types::Issue stored;
  std::optional<std::string> stored_owner;

  friend bool operator==(const IssueConflict&, const IssueConflict&) = default;
};

struct LinkedProjectEntry {
  std::string key;
  std::string label;
  std::vector<model::model_types::Issue> issues;
  std::vector<model::model_types::Person> people;
  std::optional<std::filesystem::path> root;
  std::optional<std::string> remote_url;
  bool available = false;

  friend bool operator==(const LinkedProjectEntry&, const LinkedProjectEntry&) = default;
};

struct AppState {
  Signal<IssueList> issues;
  Signal<std::vector<model::model_types::Decision>> decisions;
  Signal<std::vector<model::model_types::Person>> people;
  Signal<std::vector<toast::Toast>> toasts;
  Signal<std::uint64_t> next_toast_id;
  Signal<std::string> hint_text;
  Signal<bool> aux_flag;
  Signal<float> zoom;
  Signal<std::vector<LinkedProjectEntry>> linked_projects;
  Signal<std::optional<LinkedProjectEntry>> active_linked_project;
  Signal<std::optional<std::string>> linked_issue_id;
  Signal<model::plan::AllPlans> plans;
  Signal<std::optional<std::string>> current_focus;
  Signal<std::optional<std::string>> modal_issue_id;
  Signal<bool> modal_closing;
  Signal<bool> reload_hold;
  Signal<bool> dark_mode;
  Signal<std::optional<IssueConflict>> conflict;
  // The issues are held in brief (from the store's issue index, without their texts,
  // comments and links) until the whole store is read: no save runs meanwhile.
  Signal<bool> briefs;

  // Field by field: signal identity, never the values.
  friend bool operator==(const AppState&, const AppState&) = default;
};

// "{label} Issues" for an active linked project; else the formatted name of the
// repository folder holding the root (the root's own name outside one) and " Issues".
std::string window_project_title(const std::filesystem::path& root, const std::optional<LinkedProjectEntry>& linked);
// Appends one word of a project name: 1 to 3 bytes all ASCII upper case, longer ones with
// the first byte upper and the rest lower (ASCII letters only).
void push_formatted_segment(std::string& out, std::string_view word);

}  // namespace olvet::ui::app::state
