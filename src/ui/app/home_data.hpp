#pragma once
// What the home layout shows of an open project, derived from the dashboard's state in
// one pure step: the issue rows, the feed, the roadmap, the decision rows, the plan rail,
// the hero and the focus. Its inputs are shared, never-changed values (the issues, the
// decisions, the plans, ...), so the step can run on the pool while the window goes on,
// and a derivation reuses each part of the previous one whose inputs are the same values,
// building the issue rows again only for the issues that changed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/model/cli/support.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/hero_activity_types.hpp"
#include "src/ui/app/issue_list.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/home/mod.hpp"
#include "toolhost/src/adapters/readiness.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::ui::app::home_data {

using HostReports = std::vector<toolhost::adapters::HostReadinessReport>;
using HeroKind = model::project_store::hero_activity_types::HomeHeroActivitySignalKind;

struct Inputs {
  std::filesystem::path root;
  IssueList issues;
  std::shared_ptr<const std::vector<model::model_types::Decision>> decisions;
  std::shared_ptr<const std::vector<model::model_types::Person>> people;
  std::shared_ptr<const std::vector<state::LinkedProjectEntry>> linked_projects;
  std::shared_ptr<const std::optional<state::LinkedProjectEntry>> active_linked;
  std::shared_ptr<const model::plan::AllPlans> plans;
  std::optional<std::string> picked_plan;
  std::optional<std::string> current_focus;
  std::optional<HeroKind> hero_activity;
  std::optional<std::string> current_person;
  HostReports host_readiness;
  model::cli::SectionMode section_mode;
  std::string search_text;
  std::vector<std::string> selected_labels;
  std::vector<std::string> selected_categories;
  std::optional<model::model_types::Status> status_filter;
  // The recorded-at text of the derivation's time: the hero's statistics read it.
  std::string now;
  // The store's metadata read together with the issues (the launch's one read of it), for
  // the roadmap; without it the roadmap reads it from the store.
  std::shared_ptr<const model::workspace::Workspace> store_meta;
  // Only the issue rows the home screen can open at once (the plans' issues, the focus, the
  // recent work): the launch's first screen, shown before the whole store is read. The
  // rows of every issue come with the first derivation of another issue list.
  bool rows_on_screen_only = false;
  // Worked out while the window and its web process start on the same CPUs (the launch's
  // first screen): the steps run one after the other, leaving the other CPUs to that start,
  // which the screen waits for as well.
  bool beside_window_start = false;
  // The callbacks and signals of the shell's props, handed on as they are.
  home::mod::HomeShellProps wiring;
};

// Inputs with every shared value present (empty lists), for the dashboard to fill.
Inputs empty_inputs(std::filesystem::path root);

struct Home {
  // The shell's values, without its callbacks and signals.
  home::mod::HomeShellProps shell;
  // What it was made of, and the issues as a vector for the steps that read one.
  Inputs made_of;
  std::shared_ptr<const std::vector<model::model_types::Issue>> own_issues;
  std::vector<model::model_types::Person> people_on_display;
  // Whether the home's focus issue is blocked (none: no focus), as the hero state reads it.
  std::optional<bool> focus_blocked;
};

// Sets the callbacks and signals of the props from `wiring`.
void wire(home::mod::HomeShellProps& props, const home::mod::HomeShellProps& wiring);

// Whether `now` differs from `made` at most in what the shell shows as it is given (the
// agent hosts' readiness, the hero's activity, read with the focus worked out before). Two
// empty lists of linked projects count as the same: their first load hands a new, empty one.
bool same_but_shown_as_given(const Inputs& made, const Inputs& now);

// The home of these inputs; `previous` lends the parts whose inputs it shares.
std::shared_ptr<const Home> derive(const Inputs& in, const Home* previous);

// Whether the derivation is cheap enough to make at once on the UI thread: a small
// project's is, and waiting for the pool would only delay it.
bool derive_at_once(const IssueList& issues);
inline constexpr std::size_t kDeriveAtOnceBelow = 1500;

}  // namespace olvet::ui::app::home_data
