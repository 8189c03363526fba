// The dashboard itself on a real repository with a bare origin: its edits, comments,
// plan activations, person submissions and ownership actions through the home shell's
// callbacks, each saved, committed and pushed, and each refusal shown as an error toast.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/model/current_person.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/home_data.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/ownership_actions.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/toast.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/host/big_store.hpp"

namespace {

namespace app = olvet::ui::app;
namespace mod = olvet::ui::home::mod;
namespace form = olvet::ui::home::issue_form;
using olvet::ui::home::inspector::V3OwnershipRequest;
using olvet::model::workspace::Workspace;

constexpr const char* kUi = "chore(olvet): commit UI store mutation";

class DashboardTest : public ui_project_test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
  }
  void TearDown() override {
    EXPECT_TRUE(app::handlers::wait_for_plan_saves(std::chrono::seconds(30)));
    dash.reset();
    ProjectTest::TearDown();
  }

  // As the program opens it: the load's first screen worked out beside the workspace.
  void open_dashboard(bool with_first_screen = false) {
    auto ws = load(false);
    std::shared_ptr<const app::FirstScreen> first;
    if (with_first_screen) {
      auto taken = std::make_shared<Workspace>(*ws);
      first = std::make_shared<const app::FirstScreen>(app::first_screen(repo, *taken));
      ws = taken;
    }
    auto props = std::make_shared<app::DashboardProps>(app::DashboardProps{repo, ws, first});
    dash = std::make_unique<olvet::ui::HeadlessRuntime>(
        [props](olvet::ui::Cx& cx) { return cx.component("Dashboard", "", *props, &app::Dashboard); });
  }
  const mod::HomeShellProps& shell() {
    const auto* p = dash->props_of<mod::HomeShellProps>("HomeShell");
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // Renders, and every save the last action queued run to its end.
  void settle_saves() {
    for (int i = 0; i < 100 && dash->run_jobs() > 0; ++i) {
    }
    dash->settle();
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    if (const auto* c = dash->props_of<olvet::ui::toast::ToastContainerProps>("ToastContainer")) {
      for (const auto& t : c->toasts) out.push_back((t.is_error ? "error:" : "ok:") + t.message);
    }
    return out;
  }
  const olvet::ui::home::issue_projection::V3IssueRow* row(const std::string& id) {
    return shell().issue_rows.get(id);
  }
  form::V3FormSubmit edit_of(const std::string& id, std::string title) {
    shell().on_edit_issue(id);
    dash->settle();
    const auto& seed = shell().form_seed.peek();
    EXPECT_TRUE(seed.has_value());
    form::V3FormSubmit s;
    s.id = id;
    s.title = std::move(title);
    s.category = seed->category;
    s.status = seed->status;
    s.labels = {"mid"};
    s.decisions = seed->decisions;
    s.body = form::compose_body("Change it", "src/ui", "A test", "Nothing else");
    return s;
  }

  // The top bar's tab that is on.
  std::string tab() {
    for (const auto* t : dash->find_all_class("ftab")) {
      if (t->has_class("on")) return t->inner_text();
    }
    return {};
  }
  void choose_tab(const std::string& name) {
    for (const auto* t : dash->find_all_class("ftab")) {
      if (t->inner_text() == name) {
        dash->fire(*t, "click");
        return;
      }
    }
    ADD_FAILURE() << "no tab " << name;
  }
  // Runs the pool's jobs, what they post and the timers (the live reload's quiet period)
  // until `done` holds; the reload's events come from its own thread, so this waits a
  // little between rounds, within a bound for a fault.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (dash->run_jobs() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      dash->advance(std::chrono::milliseconds(50));
    }
    return true;
  }

  std::unique_ptr<olvet::ui::HeadlessRuntime> dash;
};

// The tab a person chose stays while the dashboard's state moves under it: the first
// screen's values replaced by the dashboard's own derivation, an issue read again, the
// whole store read again after another process's write and after this window's own save.
TEST_F(DashboardTest, TheChosenTabStaysThroughReloadsSavesAndNewDerivations) {
  open_dashboard(true);
  EXPECT_EQ(tab(), "Home");
  const mod::HomeShellProps* first_props = &shell();
  for (const std::string name : {"Project decisions", "Your plan"}) {
    choose_tab(name);
    ASSERT_EQ(tab(), name);
    // The reads begun at mount end: the shell's props are derived again.
    ASSERT_TRUE(run_until([&] { return &shell() != first_props; }));
    first_props = &shell();
    EXPECT_EQ(tab(), name);
    // Another process edits an issue, then adds a person (the whole store read again).
    const std::string title = "Renamed while on " + name;
    ASSERT_EQ(olvet({"edit", "ISS-02", "--title", title}).status, 0);
    ASSERT_TRUE(run_until([&] { return row("ISS-02") != nullptr && row("ISS-02")->title == title; }));
    EXPECT_EQ(tab(), name);
    const std::string person = name == "Your plan" ? "bob" : "alice";
    ASSERT_EQ(olvet({"people", "add", person, "Someone " + person}).status, 0);
    const std::size_t people = shell().people_cards.size();
    ASSERT_TRUE(run_until([&] { return shell().people_cards.size() == people + 1; }));
    EXPECT_EQ(tab(), name);
    // This window's own save, and the store event it makes.
    shell().on_submit_form(edit_of("ISS-01", "Saved while on " + name));
    settle_saves();
    ASSERT_TRUE(run_until([&] { return row("ISS-01")->title == "Saved while on " + name; }));
    EXPECT_EQ(tab(), name);
  }
}

// In a project large enough that the home layout is derived on the pool, a derivation that
// ends after the person chose a tab leaves that tab, and so does one that ends after the
// first screen's values stood.
TEST_F(DashboardTest, ADerivationEndingAfterATabChoiceKeepsTheTab) {
  ui_host_test::add_big_store_issues(repo, home, 3, static_cast<int>(app::home_data::kDeriveAtOnceBelow) + 100, "P", 50);
  open_dashboard(true);
  const mod::HomeShellProps* first_props = &shell();
  // The reads begun at mount have not run: the first screen's values stand.
  choose_tab("Project decisions");
  ASSERT_EQ(tab(), "Project decisions");
  ASSERT_TRUE(run_until([&] { return &shell() != first_props; }));
  EXPECT_EQ(tab(), "Project decisions");
  // A change the layout reads (the plan the rail shows) starts a derivation on the pool;
  // the tab changes while it runs, and its result arrives after.
  const mod::HomeShellProps* before = &shell();
  shell().on_pick_plan("P");
  dash->settle();
  ASSERT_EQ(&shell(), before) << "derived at once, not on the pool";
  choose_tab("Your plan");
  ASSERT_EQ(tab(), "Your plan");
  ASSERT_TRUE(run_until([&] { return &shell() != before; }));
  EXPECT_EQ(tab(), "Your plan");
}

TEST_F(DashboardTest, AnEditIsSavedCommittedAndPushedAndARefusalKeepsTheForm) {
  open_dashboard();
  const auto before = store_log(repo).size();
  form::V3FormSubmit edit = edit_of("ISS-01", "Renamed <b>first</b>");
  shell().on_submit_form(edit);
  settle_saves();
  EXPECT_EQ(toasts(), std::vector<std::string>{"ok:Edited ISS-01"});
  EXPECT_FALSE(shell().form_seed.peek());
  EXPECT_EQ(row("ISS-01")->title, "Renamed <b>first</b>");
  EXPECT_EQ(store_log(repo).size(), before + 1);
  EXPECT_EQ(store_log(repo).front(), kUi);
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), store_tip(repo));
  ASSERT_TRUE(Workspace::load(repo).ok());
  EXPECT_EQ(Workspace::load(repo)->issues[0].title, "Renamed <b>first</b>");

  // A decision reference the service refuses: an error toast, nothing saved, the form open.
  form::V3FormSubmit refused = edit_of("ISS-02", "Second");
  refused.decisions = {"not a decision"};
  shell().on_submit_form(refused);
  settle_saves();
  EXPECT_EQ(toasts().size(), 2u);
  EXPECT_EQ(toasts().back().rfind("error:", 0), 0u);
  EXPECT_TRUE(shell().form_seed.peek());
  EXPECT_EQ(store_log(repo).size(), before + 1);

  // A create the service refuses keeps its line, shows it and leaves the form open.
  shell().form_seed.set(form::V3FormSeed{});
  form::V3FormSubmit create = edit;
  create.id.reset();
  create.title = "";
  shell().on_submit_form(create);
  settle_saves();
  EXPECT_EQ(toasts().back().rfind("error:Create failed: ", 0), 0u) << toasts().back();
  EXPECT_TRUE(shell().form_seed.peek());
  // A create that passes: saved with its message, the form closed.
  create.title = "Third thing";
  shell().on_submit_form(create);
  settle_saves();
  EXPECT_EQ(toasts().back(), "ok:Created #ISS-03 Third thing");
  EXPECT_FALSE(shell().form_seed.peek());
  EXPECT_NE(row("ISS-03"), nullptr);
  shell().on_delete_issue("ISS-03");
  settle_saves();
  EXPECT_EQ(toasts().back(), "ok:Deleted ISS-03");
  EXPECT_EQ(row("ISS-03"), nullptr);
  EXPECT_EQ(store_log(repo).size(), before + 3);
}

TEST_F(DashboardTest, CommentsNeedAnActingPersonAndRefusalsAreShown) {
  ASSERT_EQ(olvet({"people", "add", "alice", "Alice Archer"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "bob", "Bob Builder"}).status, 0);
  open_dashboard();
  const auto before = store_log(repo).size();
  // Two people and none chosen here: who would be the author is unknown.
  shell().on_comment("ISS-01", "Looks good");
  settle_saves();
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].rfind("error:", 0), 0u);
  EXPECT_EQ(store_log(repo).size(), before);

  ASSERT_EQ(olvet({"people", "use", "bob"}).status, 0) << "choose bob on this machine";
  shell().on_comment("ISS-01", "Looks good");
  settle_saves();
  EXPECT_EQ(toasts().back(), "ok:Commented on ISS-01");
  ASSERT_EQ(row("ISS-01")->comments.size(), 1u);
  EXPECT_EQ(row("ISS-01")->comments[0].author, "bob");
  shell().on_comment_edit("ISS-01", 0, "Looks great");
  settle_saves();
  EXPECT_EQ(toasts().back(), "ok:Edited comment on ISS-01");
  // Refused by the service: nothing saved.
  shell().on_comment_edit("ISS-01", 5, "nope");
  settle_saves();
  EXPECT_EQ(toasts().back(), "error:Comment index 5 out of range for ISS-01");
  shell().on_comment_delete("ISS-01", 0);
  settle_saves();
  EXPECT_EQ(toasts().back(), "ok:Deleted comment on ISS-01");
  EXPECT_TRUE(row("ISS-01")->comments.empty());
  EXPECT_EQ(store_log(repo).size(), before + 3);
}

TEST_F(DashboardTest, TwoQuickActivationsSaveTheSecondLast) {
  ASSERT_EQ(olvet({"plan", "new-plan", "Second"}).status, 0);
  open_dashboard();
  const auto plans = olvet::model::plan::AllPlans::load(repo);
  ASSERT_EQ(plans.named_plans.size(), 2u);
  const std::string first = plans.named_plans[0].id;
  const std::string second = plans.named_plans[1].id;
  const auto before = store_log(repo).size();
  // The new plan is the active one: the first activation names the other plan, the
  // second names it again, so only the second's plans change the store.
  ASSERT_EQ(plans.active_plan_id, second);
  shell().on_activate_plan(second);
  shell().on_activate_plan(first);
  settle_saves();
  EXPECT_EQ(shell().plan_data.active_plan_id, first);
  ASSERT_TRUE(app::handlers::wait_for_plan_saves(std::chrono::seconds(30)));
  settle_saves();
  EXPECT_EQ(olvet::model::plan::AllPlans::load(repo).active_plan_id, first);
  EXPECT_GE(store_log(repo).size(), before + 1);
  EXPECT_EQ(store_log(repo).front(), kUi);
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), store_tip(repo));
  // A later activation saves over the first save, not against a stale copy.
  shell().on_activate_plan("");
  ASSERT_TRUE(app::handlers::wait_for_plan_saves(std::chrono::seconds(30)));
  settle_saves();
  EXPECT_FALSE(olvet::model::plan::AllPlans::load(repo).active_plan_id);
  EXPECT_TRUE(toasts().empty()) << toasts().front();
}

TEST_F(DashboardTest, APersonSubmittedBecomesThisMachinesPerson) {
  open_dashboard();
  const auto before = store_log(repo).size();
  shell().on_register_person({"  BOB ", "Bob Builder", "Builder", "", ""});
  settle_saves();
  EXPECT_EQ(olvet::model::current_person::load_current_person(repo), "bob");
  ASSERT_TRUE(Workspace::load(repo).ok());
  const auto people = Workspace::load(repo)->people;
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0].title, "Builder");
  EXPECT_EQ(store_log(repo).size(), before + 1);
  dash->run_jobs();
  ASSERT_EQ(shell().people_cards.size(), 1u);
  EXPECT_TRUE(shell().people_cards[0].is_you);
  shell().on_register_person({" ", "Nobody", "", "", ""});
  settle_saves();
  EXPECT_EQ(toasts().back(), "error:People register rejected: Person user_id and name must not be empty");
}

TEST_F(DashboardTest, AStartWaitsForAnIdentityThenRunsTheRealGate) {
  ASSERT_EQ(olvet({"people", "add", "alice", "Alice Archer"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "bob", "Bob Builder"}).status, 0);
  open_dashboard();
  shell().on_ownership(V3OwnershipRequest{V3OwnershipRequest::Start{"ISS-01"}});
  dash->settle();
  EXPECT_EQ(shell().pending_start.peek(), "ISS-01");
  EXPECT_EQ(dash->pending_jobs() > 0, true);
  shell().on_select_person("alice");
  settle_saves();
  EXPECT_FALSE(shell().pending_start.peek());
  dash->run_jobs();
  EXPECT_EQ(olvet::model::current_person::load_current_person(repo), "alice");
  ASSERT_TRUE(Workspace::load(repo).ok());
  EXPECT_EQ(Workspace::load(repo)->issues[0].owner_id, "alice");
  EXPECT_TRUE(std::filesystem::exists(repo / ".olvet" / "worktrees" / "ISS-01"));

  // Takeover refusals, and a person the project does not have.
  EXPECT_EQ(app::apply_home_ownership_request(repo, V3OwnershipRequest{V3OwnershipRequest::Takeover{"ISS-01"}})
                .message(),
            "ISS-01 is already yours");
  EXPECT_EQ(app::apply_home_ownership_request(repo, V3OwnershipRequest{V3OwnershipRequest::Takeover{"ISS-02"}})
                .message(),
            "ISS-02 is available; start it instead");
  EXPECT_EQ(app::apply_home_ownership_request(repo, V3OwnershipRequest{V3OwnershipRequest::Takeover{"ISS-77"}})
                .message(),
            "issue 'ISS-77' not found");
  auto unknown = app::select_current_person_and_retry_start(repo, "zed", std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.message().find("zed"), std::string::npos);
  // Choosing a person with no start waiting only sets the person.
  auto chosen = app::select_current_person_and_retry_start(repo, "bob", std::nullopt);
  ASSERT_TRUE(chosen.ok()) << chosen.message();
  EXPECT_EQ(olvet::model::current_person::load_current_person(repo), "bob");
  // A stop by bob of alice's issue: refused by the gate, shown.
  shell().on_ownership(V3OwnershipRequest{V3OwnershipRequest::Stop{"ISS-01"}});
  dash->run_jobs();
  EXPECT_EQ(toasts().back().rfind("error:Ownership action rejected: ", 0), 0u) << toasts().back();
}

}  // namespace
