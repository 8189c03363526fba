#pragma once
// The parts of the dashboard's render, each built in a unit of its own (one unit of all of
// them took longer to compile than any other of the program): the callbacks handed to the
// home shell, the legacy layout and the home layout with its derivation.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/home_data.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/app/topbar.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/view.hpp"

namespace olvet::ui::app::dashboard_layouts {

// The callbacks of the home shell, made once for the dashboard's life.
struct ShellCallbacks {
  Callback<std::string> on_pick_plan;
  Callback<std::string> on_activate_plan;
  Callback<home::people::V3PersonSubmit> on_register_person;
  Callback<std::string> on_select_person;
  Callback<std::string> on_edit_issue;
  Callback<home::issue_form::V3FormSubmit> on_submit_form;
  Callback<std::string> on_delete_issue;
  Callback<home::inspector::V3OwnershipRequest> on_ownership;
  Callback<std::string, std::string> on_comment;
  Callback<std::string, std::size_t, std::string> on_comment_edit;
  Callback<std::string, std::size_t> on_comment_delete;
  Callback<std::uint64_t> on_dismiss;
};

ShellCallbacks shell_callbacks(const std::filesystem::path& root, const state::AppState& s,
                               const Signal<std::optional<std::string>>& picked_plan,
                               const Signal<std::optional<std::string>>& pending_start,
                               const handlers::FormState& form, const std::weak_ptr<void>& alive);

// The legacy layout of the dashboard's state.
Node legacy_body(Cx& cx, const std::filesystem::path& root, const state::AppState& s,
                 const topbar::FilterSignals& filters, const Signal<View>& view);

// What the home layout is made of beside the shared state.
struct HomeSignals {
  const std::filesystem::path& root;
  const state::AppState& s;
  const topbar::FilterSignals& filters;
  Signal<std::optional<std::string>> picked_plan;
  Signal<std::optional<home_data::HeroKind>> hero_activity;
  Signal<std::optional<std::string>> current_person;
  Signal<home_data::HostReports> host_readiness;
  Signal<std::optional<std::string>> pending_start;
  handlers::FormState form;
  const ShellCallbacks& callbacks;
  // The load's first screen, when it worked one out.
  const FirstScreen* first = nullptr;
};

// The home shell with the latest derivation of the state, the conflict dialog and the
// window's resize handles.
Node home_body(Cx& cx, const HomeSignals& in);

}  // namespace olvet::ui::app::dashboard_layouts
