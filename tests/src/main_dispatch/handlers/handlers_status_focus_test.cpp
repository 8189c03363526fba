// The focus step: the rule table over status, worktree and both contracts, umbrellas, and
// the whole step over real stores, with each of plan_next's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/main_dispatch/handlers/handlers_status_rules.hpp"
#include "src/model/focus.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace hs = olvet::main_dispatch::handlers::handlers_status;
using hs::BlockedReport;
using hs::FocusAdvice;
using hs::WorktreeState;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

// Holds the four headings of a complete scope contract; the text below lacks two of them, and
// those two are expected by name as missing.
constexpr const char* kScope =
    "**Concrete change:** keep the filter\n**Main surface:** views\n**Proof of done:** a test\n"
    "**Out of scope:** themes\n";
constexpr const char* kScopeHalf = "**Concrete change:** keep the filter\n**Proof of done:** a test\n";
constexpr const char* kResolution =
    "**What changed:** the filter\n**Why:** lost state\n**Verification:** the test\n**Handoff:** none\n";

// An unresolved issue gets an empty resolution text, so all four of its headings are reported as
// missing, while an incomplete scope still has two.
Issue focus_issue(Status status, bool scope, bool resolution) {
  Issue i;
  i.id = "ISS-07";
  i.title = "Keep the label filter";
  i.status = status;
  i.description = scope ? kScope : kScopeHalf;
  i.resolution = resolution ? kResolution : "";
  return i;
}

TEST(StatusFocusAdvice, RuleTableOverStatusWorktreeAndContracts) {
  // The names serve as labels and also as the keys by which the expected values are chosen further
  // down.
  const std::vector<std::pair<WorktreeState, const char*>> worktrees = {
      {{WorktreeState::NotGitRepo{}}, "not_git_repo"},
      {{WorktreeState::None{}}, "none"},
      {{WorktreeState::Present{"/repo/.olvet/worktrees/ISS-07"}}, "present"}};
  // Indexed by the numeric value of Status, so the order has to match the enum: a status added or
  // moved there shifts these labels.
  const char* const labels[] = {"ACTIVE", "BACKLOG", "DONE", "DECLINED"};
  // Runs 4 states by 3 worktrees by 2 scopes by 2 resolutions, 48 combinations in all.
  for (const Status status : {Status::Active, Status::Backlog, Status::Done, Status::Declined}) {
    for (const auto& [worktree, wt_name] : worktrees) {
      for (const bool scope : {true, false}) {
        for (const bool resolution : {true, false}) {
          const std::string name = std::string(labels[static_cast<int>(status)]) + "/" + wt_name +
                                   (scope ? "/scope" : "/no-scope") + (resolution ? "/resolved" : "/unresolved");
          // Counts the calls of the plan callback. Its command names ISS-08, so it cannot be
          // confused with a command made for the focus, ISS-07.
          int asked = 0;
          const auto advice = hs::advise_focus(focus_issue(status, scope, resolution), {}, worktree, [&] {
            ++asked;
            return std::string("olvet start ISS-08");
          });
          ASSERT_TRUE(advice.focus) << name;
          EXPECT_EQ(advice.focus->id, "ISS-07");
          EXPECT_EQ(advice.focus->title, "Keep the label filter");
          EXPECT_EQ(advice.focus->status_label, labels[static_cast<int>(status)]) << name;
          EXPECT_EQ(advice.focus->worktree, worktree) << name;
          const hs::ContractView complete{true, {}};
          // The missing headings are expected in the order of the contract, not in that of the
          // text.
          const hs::ContractView scope_half{false, {"Main surface", "Out of scope"}};
          const hs::ContractView unresolved{false, {"What changed", "Why", "Verification", "Handoff"}};
          EXPECT_EQ(advice.focus->scope, scope ? complete : scope_half) << name;
          EXPECT_EQ(advice.focus->resolution, resolution ? complete : unresolved) << name;
          EXPECT_FALSE(advice.focus->umbrella_ready) << name;
          EXPECT_TRUE(advice.governing_decisions.empty());

          // Just an ACTIVE issue in a repository without its worktree raises the alert; outside a
          // repository the missing worktree means nothing.
          const bool alert = status == Status::Active && std::string(wt_name) == "none";
          ASSERT_EQ(advice.lifecycle_alert.has_value(), alert) << name;
          const bool present = std::string(wt_name) == "present";
          std::string next;
          std::optional<BlockedReport> blocked;
          // The order of these branches is the rule's precedence. Done beats everything else, and
          // with a worktree the scope is judged before the resolution: when both are incomplete,
          // the blocked report names the scope alone.
          if (status == Status::Done) {
            next = "olvet plan next";
          } else if (alert && resolution) {
            next = "olvet done ISS-07";
          } else if (present && !scope) {
            next = "olvet edit ISS-07 --description-file <file>";
            blocked = BlockedReport{{"olvet land ISS-07"}, "scope contract incomplete: missing Main surface, Out of scope"};
          } else if (present && !resolution) {
            next = "olvet show ISS-07";
            blocked = BlockedReport{{"olvet land ISS-07"},
                                    "resolution contract incomplete: missing What changed, Why, Verification, Handoff"};
          } else if (present) {
            next = "olvet land ISS-07";
          } else {
            next = "olvet start ISS-08";
          }
          EXPECT_EQ(advice.recommended_next, next) << name;
          EXPECT_EQ(advice.blocked, blocked) << name;
          // Working out the next plan item is left to the end; when an earlier rule has settled
          // the command, the callback must not run.
          EXPECT_EQ(asked, next == "olvet start ISS-08" ? 1 : 0) << name << ": the plan is asked only last";
        }
      }
    }
  }

  // The same alert comes in two kinds, told apart by the resolution: without one the work has not
  // begun, and with a complete one it was done outside the lifecycle.
  const auto unstarted = hs::advise_focus(focus_issue(Status::Active, true, false), {}, {WorktreeState::None{}},
                                          [] { return std::string("olvet start ISS-07"); });
  EXPECT_EQ(unstarted.lifecycle_alert,
            (hs::LifecycleAlert{"ISS-07", "unstarted_focus",
                                "ISS-07 is the ACTIVE focus but execution has not begun — no execution worktree. "
                                "Begin through the lifecycle, never with raw git (DEC-107).",
                                "olvet start ISS-07"}));
  EXPECT_EQ(unstarted.recommended_next, "olvet start ISS-07");
  // The text "unused" would show up in the result if the plan were asked here.
  const auto stranded = hs::advise_focus(focus_issue(Status::Active, true, true), {}, {WorktreeState::None{}},
                                         [] { return std::string("unused"); });
  EXPECT_EQ(stranded.lifecycle_alert,
            (hs::LifecycleAlert{"ISS-07", "stranded_resolved",
                                "ISS-07 is ACTIVE with a complete Resolution Contract but no execution worktree — work "
                                "was completed outside the start→done lifecycle (DEC-107). Reconcile it; do not leave "
                                "it ACTIVE or repeat the bypass.",
                                "olvet done ISS-07"}));
}

TEST(StatusFocusAdvice, UmbrellaReadiness) {
  const auto child = [](const char* id, Status status) {
    Issue i;
    i.id = id;
    i.status = status;
    return i;
  };
  // C-2 is listed twice, first Done and then Active. The first row below expects the umbrella to
  // be ready, so the first entry with an id is the one that counts.
  const std::vector<Issue> issues = {child("C-1", Status::Done), child("C-2", Status::Done),
                                     child("C-3", Status::Active), child("C-2", Status::Active)};
  struct Case {
    const char* name;
    Status status;
    // A name without an issue behind it, such as C-9, counts as open, and an empty list is not
    // ready either, although no child in it is open.
    std::vector<std::string> children;
    bool ready;
  };
  const Case cases[] = {
      {"all children done", Status::Active, {"C-1", "C-2"}, true},
      {"backlog umbrella", Status::Backlog, {"C-1"}, true},
      {"the umbrella is done", Status::Done, {"C-1", "C-2"}, false},
      {"one child open", Status::Active, {"C-1", "C-3"}, false},
      {"a child that names no issue", Status::Active, {"C-1", "C-9"}, false},
      {"no children", Status::Active, {}, false},
  };
  for (const auto& c : cases) {
    Issue umbrella = focus_issue(c.status, true, false);
    umbrella.decomposed_into = c.children;
    const auto advice = hs::advise_focus(umbrella, issues, {WorktreeState::NotGitRepo{}}, [] { return std::string(); });
    ASSERT_TRUE(advice.focus);
    EXPECT_EQ(advice.focus->umbrella_ready, c.ready) << c.name;
  }
}

TEST(StatusFocusAdvice, StartCommandsAndWorktreeProbe) {
  // The exact lower-case word "local" stands for the own project and gets no prefix; LOCAL is
  // treated like any other project name.
  EXPECT_EQ(hs::start_command("local", "ISS-3"), "olvet start ISS-3");
  EXPECT_EQ(hs::start_command("web", "ISS-3"), "olvet start web/ISS-3");
  EXPECT_EQ(hs::start_command("LOCAL", "ISS-3"), "olvet start LOCAL/ISS-3");

  morvex_test::TempRepo place;
  EXPECT_EQ(hs::worktree_state(std::nullopt, "ISS-1"), WorktreeState{WorktreeState::NotGitRepo{}});
  EXPECT_EQ(hs::worktree_state(place.root, "ISS-1"), WorktreeState{WorktreeState::None{}});
  fs::create_directories(place.root / ".olvet/worktrees/ISS-1");
  EXPECT_EQ(hs::worktree_state(place.root, "ISS-1"),
            WorktreeState{WorktreeState::Present{(place.root / ".olvet/worktrees/ISS-1").string()}});
  // A file where the directory would be still counts: its metadata can be read.
  place.write(".olvet/worktrees/ISS-2", "x");
  EXPECT_TRUE(std::holds_alternative<WorktreeState::Present>(hs::worktree_state(place.root, "ISS-2").value));
}

using plan_test::issue;
using plan_test::Project;

// Runs the step on stores read back from disk, so what a test saves before the call is what gets
// judged. The decisions are the exception: they are put into the loaded workspace directly.
FocusAdvice whole_step(const Project& p, const std::optional<fs::path>& repository,
                       std::vector<olvet::model::model_types::Decision> decisions = {}) {
  auto ws = olvet::model::workspace::Workspace::load(p.root);
  EXPECT_TRUE(ws.ok()) << ws.message();
  ws->decisions = std::move(decisions);
  const auto plans = olvet::model::plan::AllPlans::load(p.root);
  return hs::focus_and_next_command(*ws, plans, p.root, repository,
                                   olvet::model::focus::load_explicit_current_focus_issue_id(p.root));
}

olvet::model::model_types::Decision decision(const char* id, olvet::model::model_types::DecisionStatus status) {
  olvet::model::model_types::Decision d;
  d.id = id;
  d.title = std::string("Decision ") + id;
  d.status = status;
  return d;
}

TEST(StatusFocusStep, OverRealStores) {
  using olvet::model::model_types::DecisionStatus;
  // No open issue: no focus, every accepted live decision governs.
  Project done_only({issue("ISS-1", Status::Done)});
  auto advice = whole_step(done_only, done_only.root,
                           {decision("DEC-1", DecisionStatus::Accepted), decision("DEC-2", DecisionStatus::Proposed),
                            decision("DEC-3", DecisionStatus::Accepted)});
  EXPECT_FALSE(advice.focus);
  EXPECT_FALSE(advice.blocked);
  EXPECT_FALSE(advice.lifecycle_alert);
  EXPECT_EQ(advice.recommended_next, "olvet plan next");
  // DEC-2 is merely proposed and drops out, and the other two keep their order.
  ASSERT_EQ(advice.governing_decisions.size(), 2u);
  EXPECT_EQ(advice.governing_decisions[0].decision_id, "DEC-1");
  EXPECT_EQ(advice.governing_decisions[1].decision_id, "DEC-3");

  // A local plan item: the Backlog focus without a worktree starts the next plan item.
  Project p({issue("ISS-1", Status::Backlog), issue("ISS-2", Status::Active, {}, {}, kResolution)});
  auto plans = olvet::model::plan::AllPlans::load(p.root);
  // ISS-2 stands first in the plan while the focus falls on ISS-1, so the focus and the
  // recommended command name different issues below.
  plans.default_plan.entries = plan_test::locals({"ISS-2", "ISS-1"});
  ASSERT_TRUE(plans.save(p.root).ok());
  advice = whole_step(p, p.root);
  ASSERT_TRUE(advice.focus);
  EXPECT_EQ(advice.focus->id, "ISS-1") << "the default plan is no active plan";
  EXPECT_EQ(advice.focus->worktree, WorktreeState{WorktreeState::None{}});
  EXPECT_EQ(advice.recommended_next, "olvet start ISS-2");

  // The explicit focus wins, and its worktree is found under the repository root.
  ASSERT_TRUE(olvet::model::focus::save_explicit_current_focus_issue_id(p.root, std::string("ISS-2")).ok());
  // The folder alone makes the worktree count as present. As the resolution of ISS-2 is complete,
  // the edit command then expected shows that its scope contract is the part still lacking.
  fs::create_directories(p.root / ".olvet/worktrees/ISS-2");
  advice = whole_step(p, p.root);
  ASSERT_TRUE(advice.focus);
  EXPECT_EQ(advice.focus->id, "ISS-2");
  EXPECT_EQ(advice.recommended_next, "olvet edit ISS-2 --description-file <file>");
  // Outside a repository the same focus has no worktree and no alert.
  advice = whole_step(p, std::nullopt);
  EXPECT_EQ(advice.focus->worktree, WorktreeState{WorktreeState::NotGitRepo{}});
  EXPECT_FALSE(advice.lifecycle_alert);

  // Nothing ready in the plans: the fallback command.
  Project blocked({issue("ISS-1", Status::Backlog, {"ISS-2"}), issue("ISS-2", Status::Backlog, {"ISS-1"})});
  // The two issues wait for each other, so neither can become ready, and the plan has no item to
  // offer.
  plans = olvet::model::plan::AllPlans::load(blocked.root);
  plans.default_plan.entries = plan_test::locals({"ISS-1", "ISS-2"});
  ASSERT_TRUE(plans.save(blocked.root).ok());
  advice = whole_step(blocked, blocked.root);
  ASSERT_TRUE(advice.focus);
  EXPECT_EQ(advice.recommended_next, "olvet plan next");
}

TEST(StatusFocusStep, NextItemOfAnotherProject) {
  Project web({issue("ISS-2", Status::Active, {}, {}, kResolution)}, "web");
  Project own({issue("ISS-5", Status::Active, {"web:ISS-2"}, {"urgent"})});
  namespace lp = olvet::model::linked_projects;
  // The link takes two parts, both saved in the own store: the registry makes the name web known,
  // and the map says where its store lies on this machine.
  lp::LinkedProjectRegistry registry;
  ASSERT_TRUE(registry.add_project({"web", "web", std::nullopt, std::nullopt, std::nullopt}).ok());
  ASSERT_TRUE(registry.save(own.root).ok());
  lp::LocalResolutionMap map;
  map.set_path("web", web.root);
  ASSERT_TRUE(map.save(own.root).ok());
  auto plans = olvet::model::plan::AllPlans::load(own.root);
  // The plan lists the own issue alone; the command for web comes from following its dependency
  // "web:ISS-2".
  plans.default_plan.entries = plan_test::locals({"ISS-5"});
  ASSERT_TRUE(plans.save(own.root).ok());

  // The urgent focus waits on the other project's ready issue.
  const auto advice = whole_step(own, std::nullopt);
  ASSERT_TRUE(advice.focus);
  EXPECT_EQ(advice.focus->id, "ISS-5");
  EXPECT_EQ(advice.recommended_next, "olvet start web/ISS-2");
}

}  // namespace
