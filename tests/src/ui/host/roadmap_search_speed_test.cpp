// Typing in the Plans & Issues search on a 5,000-issue store, with real keys: for each key
// the page notes when it went down and the first frame after the screen changed for it.
// The figures are printed for a person to read; they are not a pass mark. What is checked
// is what the user sees: matching rows listed, capped per plan with a way to list them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kIssues = 5000;
constexpr int kPlans = 10;

constexpr const char* kWatchKeys =
    "(() => { window.__keys = []; document.addEventListener('keydown', () => window.__keys.push({t: performance.now()}), true); "
    "new MutationObserver(() => { const k = window.__keys[window.__keys.length - 1]; if (!k) return; "
    "requestAnimationFrame(() => { k.frame = performance.now(); }); })"
    ".observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true}); return 'watching'; })()";

class RoadmapSearchSpeedLongTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    base_test::EnvGuard global("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str());
    base_test::EnvGuard data("OLVET_DATA_DIR", (tmp / "data").c_str());
    git(repo, {"config", "user.name", "Speed Tester"});
    git(repo, {"config", "user.email", "speed@example.invalid"});
    auto ws = olvet::model::workspace::Workspace::load(repo);
    ASSERT_TRUE(ws.ok()) << ws.message();
    auto plans = olvet::model::plan::AllPlans::load(repo);
    std::vector<std::string> plan_ids;
    for (int p = 0; p < kPlans; ++p) {
      auto id = plans.add_named_plan("Plan " + std::to_string(p));
      ASSERT_TRUE(id.ok()) << id.message();
      plan_ids.push_back(*id);
    }
    const auto model = ws->issues.front();
    static const char* words[] = {"cache", "parser", "window", "record", "sync", "label", "theme", "backup"};
    for (int i = 3; i <= kIssues; ++i) {
      auto issue = model;
      issue.id = "ISS-" + std::to_string(i);
      issue.title = std::string("Make the ") + words[i % 8] + " step " + std::to_string(i) + " quicker";
      ws->issues.push_back(issue);
      for (auto& named : plans.named_plans) {
        if (named.id == plan_ids[static_cast<std::size_t>(i % kPlans)]) named.plan.add("local", issue.id);
      }
    }
    const base::Status saved = ws->save_with_plans(plans);
    ASSERT_TRUE(saved.ok()) << saved.message();
    const base::Status committed =
        olvet::model::git_remote::store::commit_store_mutation(repo, "chore(olvet): commit store mutation");
    ASSERT_TRUE(committed.ok()) << committed.message();
    place_window(1440, 900);
  }
};

TEST_F(RoadmapSearchSpeedLongTest, EachKeyToTheNextFrame) {
  start_x({1440, 900});
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  eval(*d, "[...document.querySelectorAll('.ftab')].find(t => t.textContent === 'Your plan').click(), 'ok'");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.rmap-search'))", "true"), "true");
  eval(*d, kWatchKeys);
  click(*d, ".rmap-search");
  // A person types once the caret is in the field: the click may be taken late on a busy machine.
  const std::string focused = "String(document.activeElement === document.querySelector('.rmap-search'))";
  ASSERT_EQ(wait_eval(*d, focused, "true"), "true");
  const std::string typed = "cache s";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    xdotool({"type", typed.substr(i, 1)});
    const std::string n = std::to_string(i + 1);
    // The key's frame, or its absence after ten seconds.
    wait_eval(*d, "String(window.__keys.length >= " + n + " && !!window.__keys[" + n + " - 1].frame)", "true");
  }
  EXPECT_EQ(wait_eval(*d, "document.querySelector('.rmap-search').value", typed), typed)
      << "the field " << (eval(*d, focused) == "true" ? "kept" : "lost") << " the caret; the focus is on '"
      << eval(*d, "document.activeElement ? document.activeElement.className : ''") << "'";
  const std::string figures =
      eval(*d, "window.__keys.map(k => k.frame ? Math.round(k.frame - k.t) : -1).join(' ')");
  const std::string rows = eval(*d, "String(document.querySelectorAll('.rmap-issue').length)");
  std::printf("[ figures  ] %d issues, typing \"%s\": ms from each key to the next frame: %s; %s issue rows drawn\n",
              kIssues, typed.c_str(), figures.c_str(), rows.c_str());
  // Every matching issue can still be reached: a plan lists its first matches and offers the rest.
  const std::string first_plan = eval(*d, "(() => { const w = document.querySelector('.rmap-up-wrap.is-expanded'); "
                                          "return w ? String(w.querySelectorAll('.rmap-issue').length) : 'none'; })()");
  EXPECT_EQ(first_plan, "8");
  eval(*d, "document.querySelector('.rmap-up-wrap.is-expanded .rmap-view-all').click(), 'ok'");
  EXPECT_EQ(wait_eval(*d, "(() => { const w = document.querySelector('.rmap-up-wrap.is-expanded'); "
                          "return String(w.querySelectorAll('.rmap-issue').length > 8); })()", "true"), "true");
  EXPECT_EQ(close(*d).status, 0);
}

// Launch to the first screen a person can use, in a fresh process each time: the dashboard
// on this store (its home view with the feed) against the library window alone (from a
// folder that is no project). The medians are printed; they are not a pass mark.
TEST_F(RoadmapSearchSpeedLongTest, LaunchToFirstUseAgainstTheLibraryAlone) {
  start_x({1440, 900});
  print_launch_against_library(std::to_string(kIssues) + " issues");
}

}  // namespace
