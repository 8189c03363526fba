#pragma once
// The issue modal: one issue over the board with its sections, an edit switch, a delete
// behind an inline confirmation, a close button, and the keys for the neighbours and for
// closing. Which issue is open and what each action does belong to its host; the modal
// holds only its presentation state, which its host starts afresh for every issue shown.
//
// Arrow keys typed in a field stay in the field. Every input of the labels and the
// resolution is reported, the newest text once typing pauses; what is typed and not
// reported yet is reported before the modal closes, moves to a neighbour, follows a
// reference or leaves edit mode.

#include <optional>
#include <string>
#include <vector>

#include "src/model/display.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::views::feed::modal {

struct IssueModalProps {
  model::display::DisplayIssue issue;
  std::vector<std::string> backlinks;
  execution::ExecutionOverlay overlay;
  std::vector<model::model_types::Decision> decisions;
  std::optional<std::string> prev_id;
  std::optional<std::string> next_id;
  bool closing = false;
  ui::Callback<> on_close;
  ui::Callback<std::string> on_jump;
  ui::Callback<> on_prev;
  ui::Callback<> on_next;
  ui::Callback<std::string, std::string> on_status;
  ui::Callback<std::string, std::string> on_resolution;
  ui::Callback<std::string, std::string> on_labels;
  ui::Callback<std::string> on_delete;

  friend bool operator==(const IssueModalProps&, const IssueModalProps&) = default;
};

// The labels text an issue's editor starts with: its labels joined with ", ".
std::string labels_text(const std::vector<std::string>& labels);

// Whether a key event that began at an element of this tag belongs to the field there.
bool typed_in_field(std::string_view target_tag);

ui::Node IssueModal(ui::Cx& cx, const IssueModalProps& props);

}  // namespace olvet::ui::views::feed::modal
