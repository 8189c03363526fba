// The built program's window over a store damaged on disk while it is open, or before: a
// records folder that vanished takes the window to the load error, with nothing left to
// save from and nothing committed or pushed, until the folder is back and Retry reads it;
// an unreadable record is named, with what to run, and a reload that meets one keeps the
// screen as it was; a conflict with another clone is named with the choices that end it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cli_test::RunResult;

class StoreDamageWindowTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    write(repo / ".olvet" / "window.local.toml",
          "x = 0\ny = 0\nwidth = 1200\nheight = 860\nmaximized = false\ntheme = \"Light\"\n");
  }

  // The first toast the page has shown that names `needle`, once there is one (the driver
  // notes each toast as it shows, since a toast shows for a few seconds only).
  std::string wait_toast(dash_test::Dash& d, const std::string& needle) {
    const std::string script = "__olvet_driver.toastsShown().find(t => t.includes(" +
                               nlohmann::json(needle).dump() + ")) || ''";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::string shown = eval(d, script); !shown.empty() || HasFailure()) return shown;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no toast named " << needle << "; the toasts shown: "
                  << eval(d, "__olvet_driver.toastsShown().join(' | ')");
    return {};
  }
};

TEST_F(StoreDamageWindowTest, AVanishedRecordsFolderShowsTheStoreDamagedAndNothingIsSaved) {
  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  EXPECT_EQ(wait_eval(*d, "String(document.querySelectorAll('.planactivate, .pnode').length > 0)", "true"), "true");
  const std::string local_tip = store_tip(repo);
  const std::string origin_tip = git(origin, {"rev-parse", "refs/olvet/store"});

  const fs::path records = repo / ".olvet" / "records";
  const fs::path kept = tmp / "records-kept";
  fs::copy(records, kept, fs::copy_options::recursive);
  fs::remove_all(records);
  const std::string text = wait_text(*d, "Couldn't open this project's store");
  EXPECT_NE(text.find("disappeared while this window was open"), std::string::npos) << text;
  EXPECT_NE(text.find("olvet doctor"), std::string::npos) << text;
  // What a person reads first under the heading is the cause, not the general reasons.
  EXPECT_LT(text.find("disappeared while this window was open"), text.find("Your issues are not lost")) << text;
  EXPECT_EQ(text.find("Start with your idea"), std::string::npos) << text;
  EXPECT_EQ(text.find("Up to date"), std::string::npos) << text;
  EXPECT_EQ(eval(*d, "String(document.querySelectorAll('.planactivate, .pnode, .inspector').length)"), "0");
  snapshot(*d, "records-gone");

  // Retry while the folder is still gone: the same words, not an empty project.
  run(*d, "click .welcome-actions .btn-primary");
  wait_text(*d, "disappeared while this window was open");
  EXPECT_EQ(store_tip(repo), local_tip);
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), origin_tip);

  // The folder back and Retry: the project as it was.
  fs::copy(kept, records, fs::copy_options::recursive);
  run(*d, "click .welcome-actions .btn-primary");
  wait_text(*d, "Full history");
  EXPECT_EQ(wait_eval(*d, "String(document.querySelectorAll('.pnode').length)", "2"), "2");
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), origin_tip);
}

TEST_F(StoreDamageWindowTest, AnUnreadableRecordIsNamedWithWhatToRunAndAReloadMeetingOneKeepsTheScreen) {
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  const fs::path issues = repo / ".olvet" / "records" / "issues";
  write(issues / "ISS-01.rec", "not a record");
  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  // At the start: the one set aside is named, with what to run.
  std::string said = wait_toast(*d, "quarantined");
  EXPECT_NE(said.find("ISS-01"), std::string::npos) << said;
  EXPECT_NE(said.find("olvet doctor"), std::string::npos) << said;
  EXPECT_EQ(wait_eval(*d, "String(document.querySelectorAll('.pnode').length)", "2"), "2");

  // Damaged while open: the reload keeps the two issues on screen and names both records.
  write(issues / "ISS-02.rec", "not a record either");
  said = wait_toast(*d, "ISS-02");
  EXPECT_NE(said.find("ISS-01"), std::string::npos) << said;
  EXPECT_NE(said.find("ISS-02"), std::string::npos) << said;
  EXPECT_EQ(eval(*d, "String(document.querySelectorAll('.pnode').length)"), "2");
  EXPECT_NE(run(*d, "text").find("Second thing to build"), std::string::npos);
  snapshot(*d, "quarantined");
  EXPECT_EQ(close(*d).status, 0);
}

// A same-record conflict with another clone: the chip names the record instead of a backup
// that keeps retrying, and the status modal resolves it with one of `olvet resolve-store`'s
// sides, after which both clones agree.
class StoreConflictWindowLongTest : public StoreDamageWindowTest {};

TEST_F(StoreConflictWindowLongTest, TheChipNamesTheConflictAndTheStatusModalResolvesIt) {
  const fs::path b = tmp / "b";
  git(tmp, {"clone", "-q", origin.string(), b.string()});
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Title from B"}, "", b).status, 0);
  const RunResult refused = olvet({"edit", "ISS-01", "--title", "Title from A"});
  ASSERT_EQ(refused.status, 1) << refused.err;

  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  ASSERT_EQ(wait_eval(*d, "document.querySelector('.durachip-label').textContent", "Issues need help"),
            "Issues need help");
  EXPECT_EQ(eval(*d, "document.querySelector('.durachip').title"),
            "Your issues changed in two places at the same time: ISS-01. Choose which version to keep.");
  run(*d, "click .durachip");
  wait_text(*d, "Choose which version to keep");
  EXPECT_EQ(eval(*d, "[...document.querySelectorAll('.duram-conflict-choice')].map(b => b.dataset.side).join(' ')"),
            "keep-mine take-remote newest");
  EXPECT_EQ(eval(*d, "document.querySelector('.duram-conflict-record').textContent"), "ISS-01");
  // Both sides before the choice: who changed the record last and when, and the title each holds.
  const std::string sides =
      "[...document.querySelectorAll('.duram-conflict-detail .fgroup')].map(g => g.querySelector('.flbl').textContent "
      "+ ': ' + [...g.querySelectorAll('.conflict-side')].map(s => s.textContent).join(' / ')).join(' | ')";
  const std::string both = eval(*d, sides);
  EXPECT_NE(both.find("title: This computerTitle from A / The other copyTitle from B"), std::string::npos) << both;
  EXPECT_NE(both.find("last change: This computerCli Tester, "), std::string::npos) << both;
  EXPECT_NE(both.find("The other copyCli Tester, "), std::string::npos) << both;
  snapshot(*d, "conflict");

  run(*d, "click .duram-conflict-choice[data-side=keep-mine]");
  const std::string done = wait_text(*d, "Store reconciled (keep-mine)");
  EXPECT_NE(done.find("ISS-01 kept mine"), std::string::npos) << done;
  EXPECT_EQ(wait_eval(*d, "document.querySelector('.durachip-label').textContent === 'Issues need help'", "false"),
            "false");
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_EQ(olvet({"resolve-store"}).out, "No same-record store conflicts to resolve.\n");
  EXPECT_EQ(close(*d).status, 0);
  ASSERT_EQ(olvet({"resolve-store", "take-remote"}, "", b).status, 0);
  const RunResult shown = olvet({"show", "ISS-01"}, "", b);
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')), "[ISS-01] Title from A");
}

}  // namespace
