#pragma once
// A dashboard state record whose eighteen signals belong to the test's runtime, made at
// each render in the same order (so the signals stay the same across renders).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace ui_test {

inline olvet::ui::app::state::AppState make_app_state(olvet::ui::Cx& cx, float zoom = 1.0f) {
  namespace state = olvet::ui::app::state;
  state::AppState s;
  s.issues = cx.state(olvet::ui::app::IssueList{});
  s.decisions = cx.state(std::vector<olvet::model::model_types::Decision>{});
  s.people = cx.state(std::vector<olvet::model::model_types::Person>{});
  s.toasts = cx.state(std::vector<olvet::ui::toast::Toast>{});
  s.next_toast_id = cx.state<std::uint64_t>(0);
  s.hint_text = cx.state(std::string(state::kDefaultHint));
  s.aux_flag = cx.state(false);
  s.zoom = cx.state(zoom);
  s.linked_projects = cx.state(std::vector<state::LinkedProjectEntry>{});
  s.active_linked_project = cx.state<std::optional<state::LinkedProjectEntry>>(std::nullopt);
  s.linked_issue_id = cx.state<std::optional<std::string>>(std::nullopt);
  s.plans = cx.state(olvet::model::plan::AllPlans{});
  s.current_focus = cx.state<std::optional<std::string>>(std::nullopt);
  s.modal_issue_id = cx.state<std::optional<std::string>>(std::nullopt);
  s.modal_closing = cx.state(false);
  s.reload_hold = cx.state(false);
  s.dark_mode = cx.state(false);
  s.conflict = cx.state<std::optional<state::IssueConflict>>(std::nullopt);
  return s;
}

}  // namespace ui_test
