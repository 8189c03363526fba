// A large project opens on its issues in brief (from the store's issue index) and reads
// the whole store after the first screen is up. The store here is large and its records
// long, so the whole read takes long enough for a person to act first: the tab, search
// and accordion they chose and what they typed stay through the swap, and an edit begun
// before it waits, then saves every field of the record.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/store_index.hpp"
#include "tests/src/ui/host/big_store.hpp"
#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

constexpr int kIssues = 20000;
constexpr const char* kLoading = "String(!!document.querySelector('.project-loading'))";
constexpr const char* kSearchFocused = "String(document.activeElement === document.querySelector('.rmap-search'))";
// What every issue of the big store holds beyond its brief (see `add_big_store_issues`).
constexpr const char* kComment = "Reproduced on the current main.";
const char* const kWords[] = {"cache", "parser", "window", "record", "sync", "label", "theme", "backup"};

// A project of two planned issues, committed by a named person.
class LaunchTest : public dash_test::DashboardWindowFixture {
 protected:
  void make_named_project() {
    init_with_two_planned_issues();
    git(repo, {"config", "user.name", "Launch Tester"});
    git(repo, {"config", "user.email", "launch@example.invalid"});
  }
};

class LaunchFromIndexLongTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    ui_host_test::made_or_copied("launch-from-index", tmp, [&] {
      make_named_project();
      ASSERT_EQ(olvet({"decision", "new", "Keep one store ref", "--decision", "One ref."}).status, 0);
      ui_host_test::add_big_store_issues(repo, home, 3, kIssues, "P", 3, 12);
    });
    ASSERT_FALSE(HasFailure());
    // A command brings the issue index up to the store, as any command on the clone does.
    ASSERT_EQ(olvet({"status"}).status, 0);
    place_window(1440, 900);
    start_x({1440, 900});
  }

  // The dashboard up on its first screen, still reading the whole store; none when the
  // whole store was read before the page could be asked (nothing left to check).
  std::unique_ptr<dash_test::Dash> open_before_whole_load() {
    auto d = open({"dash"});
    wait_text(*d, "Full history");
    if (eval(*d, kLoading) != "true") {
      close(*d);
      return nullptr;
    }
    return d;
  }

  void wait_whole_load(dash_test::Dash& d) { ASSERT_EQ(wait_eval(d, kLoading, "false", kBigStoreLoad), "false"); }
};

TEST_F(LaunchFromIndexLongTest, TheChosenTabAndTypedSearchStayWhenTheWholeStoreArrives) {
  auto d = open_before_whole_load();
  if (!d) GTEST_SKIP() << "the whole store was read before the first screen could be asked";
  click(*d, ".ftab:nth-of-type(2)");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.rmap-search'))", "true"), "true");
  click(*d, ".rmap-search");
  // A person types once the caret is in the field: the click is taken in while the page is
  // busy with the launch.
  ASSERT_EQ(wait_eval(*d, kSearchFocused, "true"), "true");
  xdotool({"type", "--delay", "30", "cache"});
  ASSERT_EQ(wait_eval(*d, "document.querySelector('.rmap-search').value", "cache"), "cache");
  // The search opened the plan's accordion; the person closes it.
  const std::string expanded = "document.querySelector('.rmap-up').getAttribute('aria-expanded')";
  ASSERT_EQ(wait_eval(*d, expanded, "true"), "true");
  click(*d, ".rmap-up");
  ASSERT_EQ(wait_eval(*d, expanded, "false"), "false");
  // What the briefs showed of the plan (its done and total counts) is what the whole store shows.
  const std::string counts = "document.querySelector('.rmap-up-count').textContent";
  const std::string counted = eval(*d, counts);
  const bool before = eval(*d, kLoading) == "true";
  wait_whole_load(*d);
  EXPECT_EQ(eval(*d, counts), counted);
  EXPECT_EQ(eval(*d, "document.querySelector('.ftab.on').textContent"), "Your plan");
  EXPECT_EQ(eval(*d, "document.querySelector('.rmap-search').value"), "cache");
  EXPECT_EQ(eval(*d, expanded), "false") << "the accordion the person closed opened again";
  click(*d, ".rmap-up");
  ASSERT_EQ(wait_eval(*d, expanded, "true"), "true");
  // The rows the search lists are the whole store's: each title holds the text.
  EXPECT_EQ(wait_eval(*d,
                      "String([...document.querySelectorAll('.rmap-issue-title')].length > 0 && "
                      "[...document.querySelectorAll('.rmap-issue-title')].every(t => /cache/i.test(t.textContent)))",
                      "true"),
            "true");
  std::printf("[ figures  ] tab and search chosen %s the whole store arrived\n", before ? "before" : "after");
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(LaunchFromIndexLongTest, AnEditBegunBeforeTheWholeStoreWaitsThenSavesEveryField) {
  auto d = open_before_whole_load();
  if (!d) GTEST_SKIP() << "the whole store was read before the first screen could be asked";
  click_for_text(*d, ".pnode", "three ways back");
  const std::string id = eval(*d, "document.querySelector('.iid').textContent");
  ASSERT_EQ(id.rfind("ISS-", 0), 0U) << id;
  const int number = std::stoi(id.substr(4));
  ASSERT_GE(number, 3) << "the first planned issue is one of the big store's";
  const std::string change = std::string("make the ") + kWords[number % 8] + " step quicker";
  const std::string note = "Note 11 on step " + std::to_string(number);
  click_for(*d, ".iedit", "String(!!document.querySelector('.iform'))");
  // The form starts from the whole record, not from its brief.
  EXPECT_EQ(eval(*d, "document.querySelectorAll('.iform textarea')[0].value"), change);
  EXPECT_NE(eval(*d, "document.querySelectorAll('.iform textarea')[3].value").find(note), std::string::npos);
  const std::string save = "document.querySelector('.factions .fbtn.primary')";
  const bool held = eval(*d, kLoading) == "true";
  if (held) {
    EXPECT_EQ(eval(*d, save + ".textContent"), "Loading…");
    EXPECT_EQ(eval(*d, "String(" + save + ".disabled)"), "true");
  }
  click(*d, ".iform input.ffield");
  ASSERT_EQ(wait_eval(*d, "String(document.activeElement === document.querySelector('.iform input.ffield'))", "true"),
            "true")
      << "the title field never took the caret (still loading: " << eval(*d, kLoading) << ", focused: "
      << eval(*d, "document.activeElement ? document.activeElement.className : ''") << ")";
  xdotool({"key", "ctrl+a"});
  xdotool({"type", "--delay", "30", "First thing, renamed early"});
  ASSERT_EQ(wait_eval(*d, "document.querySelector('.iform input.ffield').value", "First thing, renamed early"),
            "First thing, renamed early");
  if (held) {
    // A click on the held save saves nothing.
    click(*d, ".factions .fbtn.primary");
    drain(*d);
  }
  wait_whole_load(*d);
  EXPECT_EQ(eval(*d, "document.querySelector('.iform input.ffield').value"), "First thing, renamed early");
  ASSERT_EQ(wait_eval(*d, save + ".textContent", "Save changes"), "Save changes");
  EXPECT_EQ(olvet({"show", id}).out.find("renamed early"), std::string::npos) << "saved before the whole load";
  // The form's layout moves as the whole record's notices go, so the decision is picked
  // once the page shows it picked, and a save that stays names the form's error.
  click_for(*d, ".fdec", "String(!!document.querySelector('.fdec.on'))");
  click_for(*d, ".factions .fbtn.primary", "String(!document.querySelector('.iform'))");
  if (HasFailure()) {
    ADD_FAILURE() << "the form says: " << eval(*d, "(document.querySelector('.ferror') || {}).textContent || ''");
  }
  EXPECT_EQ(wait_eval(*d, "String(!document.querySelector('.save-pending'))", "true", kBigStoreSave), "true");
  const cli_test::RunResult shown = olvet({"show", id});
  EXPECT_NE(shown.out.find("First thing, renamed early"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(change), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(note), std::string::npos) << shown.out;
  const cli_test::RunResult comments = olvet({"comment", "list", id});
  EXPECT_NE(comments.out.find(kComment), std::string::npos) << comments.out;
  std::printf("[ figures  ] the edit was %s until the whole store arrived\n", held ? "held" : "not held");
  EXPECT_EQ(close(*d).status, 0);
}

// Records written outside any command (a tool writing the files, then a commit) leave the
// store's issue index far behind. The first launch then shows what the records say, not
// what the index held, and brings the index up to date once that screen is up: the next
// launch opens from it and shows the same.
class LaunchAfterOutsideWritesTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    make_named_project();
    ui_host_test::add_big_store_issues(repo, home, 3, 1200, "P", 3);
    ASSERT_EQ(olvet({"status"}).status, 0);
    ASSERT_EQ(records_behind(), std::optional<std::size_t>(0)) << "a command left the index behind";
    ui_host_test::add_big_store_issues(repo, home, 1201, 2400, "P", 3);
    place_window(1440, 900);
    start_x({1440, 900});
  }

  std::optional<std::size_t> records_behind() {
    auto store = olvet::model::opened_store::open_store(repo);
    const auto base = olvet::model::git_remote::store::read_store_base(repo);
    if (!store.ok() || !base || !store->repo) return std::nullopt;
    return olvet::model::project_store::store_index::records_behind(*store->repo, store->store_dir, *base);
  }

  // The plan rail's count of the plan's steps, once the first screen is up.
  std::string rail_count(dash_test::Dash& d) {
    wait_text(d, "Full history");
    return eval(d, "[...document.querySelectorAll('.meta')].map(e => e.textContent).find(t => / done$/.test(t)) || ''");
  }
};

TEST_F(LaunchAfterOutsideWritesTest, TheFirstScreenShowsTheOutsideRecordsAndTheIndexCatchesUpAfter) {
  const auto behind = records_behind();
  ASSERT_TRUE(behind.has_value());
  EXPECT_EQ(*behind, 1200U);
  auto plans = olvet::model::plan::AllPlans::load(repo);
  const auto planned = std::find_if(plans.named_plans.begin(), plans.named_plans.end(),
                                    [](const auto& named) { return named.name == "P"; });
  ASSERT_NE(planned, plans.named_plans.end());
  const std::string total = "/" + std::to_string(planned->plan.entries.size()) + " done";

  auto d = open({"dash"});
  const std::string first = rail_count(*d);
  EXPECT_NE(first.find(total), std::string::npos) << first;
  // Brought up to date in the background: within the bound of any wait of these tests.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (records_behind() != std::optional<std::size_t>(0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(records_behind(), std::optional<std::size_t>(0)) << "the index was not brought up to date";
  EXPECT_EQ(close(*d).status, 0);

  auto again = open({"dash"});
  EXPECT_EQ(rail_count(*again), first);
  EXPECT_EQ(close(*again).status, 0);
}

}  // namespace
