// The home shell in the built program, worked as a user works it: presses on the top bar
// (only the bare bar drags the window), the plan rail's wheel, Escape, the status modal's
// copy button, catch-up, backup, the identity picker before a start, an edit that is
// pushed, a terminal's edit that the window picks up, a fresh inspector for each record,
// and a switch to another project.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cli_test::RunResult;
using ui_host_test::Geometry;

// The processes below `pid` whose program name begins with `prefix` (a name is cut at 15
// bytes), found through /proc.
std::vector<pid_t> descendants_named(pid_t pid, const std::string& prefix) {
  std::vector<pid_t> parents{pid};
  std::vector<pid_t> found;
  for (std::size_t at = 0; at < parents.size(); ++at) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      // After the name: the state, then the parent's id.
      const pid_t parent = static_cast<pid_t>(std::atol(line.c_str() + close + 4));
      if (parent != parents[at]) continue;
      const pid_t child = static_cast<pid_t>(std::stol(name));
      parents.push_back(child);
      std::ifstream comm(entry.path() / "comm");
      std::string program;
      std::getline(comm, program);
      if (program.rfind(prefix, 0) == 0) found.push_back(child);
    }
  }
  return found;
}

class HomeShellTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    write(repo / ".olvet" / "window.local.toml",
          "x = 100\ny = 80\nwidth = 1200\nheight = 860\nmaximized = false\ntheme = \"Light\"\n");
  }

  // A press at the element's middle, a drag of 80,60 and a release.
  void press_and_drag(dash_test::Dash& d, const char* selector) {
    const auto [px, py] = point(d, selector);
    xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py), "mousedown", "1", "sleep", "0.4",
             "mousemove", "--sync", std::to_string(px + 40), std::to_string(py + 30), "sleep", "0.1", "mousemove",
             "--sync", std::to_string(px + 80), std::to_string(py + 60), "sleep", "0.3", "mouseup", "1", "sleep", "0.2"});
  }
};

TEST_F(HomeShellTest, OnlyTheBareTopBarDragsTheWindow) {
  start_x();
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  const Geometry start = geometry(*d);
  for (const char* selector : {".ftabs .ftab:nth-child(2)", ".projsw", ".durachip", ".settings-trigger", ".winctrls"}) {
    press_and_drag(*d, selector);
    const Geometry g = geometry(*d);
    EXPECT_EQ(g.x, start.x) << selector;
    EXPECT_EQ(g.y, start.y) << selector;
    // Whatever a press opened, Escape-free: the overlays close through their own scrims.
    eval(*d, "(document.querySelector('.projsw-scrim, .menu-scrim') || {click(){}}).click(), 'ok'");
  }
  press_and_drag(*d, ".top > .grow");
  const Geometry moved = wait_geometry(*d, [&](const Geometry& g) { return g.x == start.x + 80 && g.y == start.y + 60; },
                                       "moved by the bare top bar");
  EXPECT_EQ(moved.width, start.width);
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(HomeShellTest, TheRailWheelStepsPastSevenNodesAndEscapeClosesTheInspector) {
  for (int i = 3; i <= 10; ++i) file_issue("Step " + std::to_string(i), "P");
  ASSERT_EQ(olvet({"set", "ISS-06", "active"}).status, 0);
  start_x();
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  const std::string labels = "[...document.querySelectorAll('.plabel')].map(e => e.textContent).join(' ')";
  EXPECT_EQ(eval(*d, labels), "ISS-03 ISS-04 ISS-05 ISS-06 ISS-07 ISS-08 ISS-09");
  const auto wheel = [&](int dy) {
    return eval(*d, "(() => { const e = new WheelEvent('wheel', {deltaY: " + std::to_string(dy) +
                        ", bubbles: true, cancelable: true}); document.querySelector('.trackwrap').dispatchEvent(e); "
                        "return String(e.defaultPrevented); })()");
  };
  EXPECT_EQ(wheel(100), "true");
  EXPECT_EQ(wheel(40), "true");
  EXPECT_EQ(wait_eval(*d, labels, "ISS-04 ISS-05 ISS-06 ISS-07 ISS-08 ISS-09 ISS-10"),
            "ISS-04 ISS-05 ISS-06 ISS-07 ISS-08 ISS-09 ISS-10");
  EXPECT_EQ(eval(*d, "String(document.querySelectorAll('.pnode.pop-1').length)"), "1");
  // Back twice at once: the second step pops strongest. The pace is the page's times of
  // the turns, so however late a busy machine hands them to the window.
  EXPECT_EQ(eval(*d, "(() => { const back = () => { const e = new WheelEvent('wheel', {deltaY: -120, bubbles: true, "
                     "cancelable: true}); document.querySelector('.trackwrap').dispatchEvent(e); "
                     "return e.defaultPrevented; }; return String(back() && back()); })()"),
            "true");
  EXPECT_EQ(wait_eval(*d, labels, "ISS-02 ISS-03 ISS-04 ISS-05 ISS-06 ISS-07 ISS-08"),
            "ISS-02 ISS-03 ISS-04 ISS-05 ISS-06 ISS-07 ISS-08");
  EXPECT_EQ(wait_eval(*d, "String(document.querySelector('.pnode').classList.contains('pop-3'))", "true"), "true");

  // The inspector opens on a click and Escape, pressed for real, closes it.
  click_for_text(*d, ".pnode:last-child", "three ways back");
  xdotool({"key", "Escape"});
  EXPECT_EQ(wait_eval(*d, "String(document.querySelectorAll('.inspector').length)", "0"), "0");
  xdotool({"key", "Escape"});
  EXPECT_EQ(eval(*d, "String(document.querySelectorAll('.v3shell').length)"), "1");
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(HomeShellTest, SevenNodesLeaveTheWheelToThePage) {
  start_x();
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  EXPECT_EQ(eval(*d, "(() => { const e = new WheelEvent('wheel', {deltaY: 300, bubbles: true, cancelable: true}); "
                     "document.querySelector('.trackwrap').dispatchEvent(e); return String(e.defaultPrevented); })()"),
            "false");
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(HomeShellTest, CatchUpBackupAndTheAgentMessage) {
  // The first launch writes the ignore rules; committed and pushed, the checkout is clean.
  start_x();
  auto opened = open({"dash"});
  wait_text(*opened, "Full history");
  EXPECT_EQ(close(*opened).status, 0);
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "ignore rules"});
  git(repo, {"push", "-q", "origin", "main"});
  // Another clone pushes a commit: this one can fast-forward.
  const fs::path other = tmp / "other";
  git(tmp, {"clone", "-q", origin.string(), other.string()});
  write(other / "b.txt", "b\n");
  git(other, {"add", "b.txt"});
  git(other, {"commit", "-q", "-m", "from another computer"});
  git(other, {"push", "-q", "origin", "main"});
  git(repo, {"fetch", "-q", "origin"});
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  ASSERT_EQ(wait_eval(*d, "String(document.querySelector('.durachip-label').textContent.startsWith('Catch up'))", "true"),
            "true")
      << git(repo, {"status", "--porcelain"});
  click_for_text(*d, ".durachip", "Project status");
  // Two clicks at once: one update (the modal closes with the first).
  eval(*d, "(() => { const b = [...document.querySelectorAll('.syncm-action')].find(x => x.textContent === 'Catch up'); "
           "b.click(); b.click(); return 'ok'; })()");
  wait_text(*d, "Project files: updated");
  EXPECT_EQ(git(repo, {"rev-parse", "HEAD"}), git(origin, {"rev-parse", "main"}));
  EXPECT_NE(run(*d, "text").find("Project updated"), std::string::npos) << "the sync details open by themselves";
  click_to_close(*d, ".syncm-x");

  // A backup into a chosen folder, then a cancelled picker.
  const fs::path backups = tmp / "backups";
  fs::create_directories(backups);
  run(*d, "click .durachip");
  run(*d, "folder " + backups.string());
  eval(*d, "[...document.querySelectorAll('.syncm-action')].find(x => x.textContent.startsWith('Back up')).click(), 'ok'");
  const std::string done = wait_text(*d, "code history and issues, in one file.");
  EXPECT_NE(done.find("Backed up to " + backups.string()), std::string::npos);
  run(*d, "folder cancel");
  eval(*d, "[...document.querySelectorAll('.syncm-action')].find(x => x.textContent.startsWith('Back up')).click(), 'ok'");
  // The click has reached its handler, which asked for a folder and was told "cancel":
  // the line of the last backup stands.
  drain(*d);
  EXPECT_NE(run(*d, "text").find("code history and issues, in one file."), std::string::npos);
  click_to_close(*d, ".syncm-x");
  EXPECT_EQ(close(*d).status, 0);

  // Both sides changed: the catch-up is blocked and the agent message goes to the clipboard.
  write(repo / "README.md", "edited here\n");
  git(repo, {"commit", "-q", "-am", "here"});
  git(other, {"pull", "-q", "--ff-only"});
  git(other, {"commit", "-q", "--allow-empty", "-m", "more"});
  git(other, {"push", "-q", "origin", "main"});
  git(repo, {"fetch", "-q", "origin"});
  auto e = open({"dash"});
  wait_text(*e, "Full history");
  EXPECT_EQ(wait_eval(*e, "document.querySelector('.durachip-label').textContent", "Agent needed"), "Agent needed");
  run(*e, "click .durachip");
  wait_text(*e, "Ask your agent to sync project files");
  run(*e, "click .duram-copy");
  wait_text(*e, "Copied");
  const auto copied = start_program("xclip", {"-selection", "clipboard", "-o"}).finish();
  EXPECT_EQ(copied.out,
            "Olvet says this project changed on this computer and another computer. Please combine the project file "
            "changes and sync safely.");
  EXPECT_EQ(close(*e).status, 0);
}

TEST_F(HomeShellTest, AStartAsksWhoYouAreAndAnEditIsPushedAndATerminalsEditArrives) {
  ASSERT_EQ(olvet({"people", "add", "alice", "Alice Archer"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "bob", "Bob Builder"}).status, 0);
  ASSERT_EQ(olvet({"decision", "new", "Keep it small", "--decision", "Small.", "--problem", "Size.", "--scope", "All.",
                   "--rule", "Small.", "--consequences", "Less.", "--alternatives-rejected", "Big.",
                   "--operational-impact", "None."})
                .status,
            0);
  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  click_for_text(*d, ".pnode", "three ways back");
  eval(*d, "[...document.querySelectorAll('.ownership-action')].find(b => b.textContent.startsWith('Start')).click(), 'ok'");
  wait_text(*d, "Choose your name to start ISS-01.");
  run(*d, "click .idpick-person");
  wait_eval(*d, "String(!!document.querySelector('.idpick'))", "false");
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       read(repo / ".olvet" / "current-person.local.toml").empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(read(repo / ".olvet" / "current-person.local.toml").find("alice"), std::string::npos);

  // An edit through the inspector and the form: the toast, and the commit at origin.
  // The first issue's inspector is still open: wait for the second's, not for any.
  run(*d, "click .pnode:nth-child(2)");
  ASSERT_EQ(wait_eval(*d, "String(document.querySelector('.iid')?.textContent)", "ISS-02"), "ISS-02");
  click_for_text(*d, ".iedit", "Save changes");
  run(*d, "input .iform input.ffield\tSecond thing, renamed");
  click_for(*d, ".fdec", "String(!!document.querySelector('.fdec.on'))");
  eval(*d, "[...document.querySelectorAll('.fbtn')].find(b => b.textContent === 'Save changes').click(), 'ok'");
  wait_text(*d, "Edited ISS-02");
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit UI store mutation");
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), store_tip(repo));

  // A terminal's edit reaches the open window through the reload.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Changed in a terminal"}).status, 0);
  wait_text(*d, "Changed in a terminal");
  EXPECT_EQ(close(*d).status, 0);
}

// Each record gets a panel of its own: a comment drafted on one issue stays there when a
// pill opens another, and a hand-off choice made for a decision's people is not carried to
// an issue whose owner is among them.
TEST_F(HomeShellTest, EachRecordOpensAFreshInspector) {
  ASSERT_EQ(olvet({"people", "add", "alice", "Alice Archer"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "bob", "Bob Builder"}).status, 0);
  ASSERT_EQ(olvet({"decision", "new", "Keep it small", "--decision", "Small."}).status, 0);
  ASSERT_EQ(olvet({"edit", "ISS-01", "--decisions", "DEC-01"}).status, 0);
  ASSERT_EQ(olvet({"edit", "ISS-02", "--depends-on", "ISS-01"}).status, 0);
  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  const std::string shown_id = "String(document.querySelector('.iid')?.textContent)";

  // A draft on ISS-02, then its dependency pill: ISS-01's composer is empty and posts nothing.
  click_for(*d, ".pnode:nth-child(2)", shown_id + " === 'ISS-02'");
  run(*d, "input .ceditor textarea\tdrafted for two");
  click_for(*d, ".pill.dep.clickable", shown_id + " === 'ISS-01'");
  EXPECT_EQ(eval(*d, "document.querySelector('.ceditor textarea').value"), "");
  run(*d, "click .ceditor .cpost");
  EXPECT_EQ(olvet({"show", "ISS-01"}).out.find("drafted for two"), std::string::npos);

  // Alice starts ISS-01; its decision's panel offers everybody, ISS-01's again only Bob,
  // chosen and ready.
  eval(*d, "[...document.querySelectorAll('.ownership-action')].find(b => b.textContent.startsWith('Start')).click(), 'ok'");
  wait_text(*d, "Choose your name to start ISS-01.");
  click_for(*d, ".idpick-person", "String(!!document.querySelector('.ownership-person'))");
  EXPECT_EQ(eval(*d, "String(document.querySelector('.ownership-person').value)"), "bob");
  eval(*d, "[...document.querySelectorAll('.pill.dec')].find(p => p.textContent === 'DEC-01').click(), 'ok'");
  ASSERT_EQ(wait_eval(*d, shown_id, "DEC-01"), "DEC-01");
  click_for(*d, ".pnode:first-child", shown_id + " === 'ISS-01'");
  ASSERT_EQ(wait_eval(*d, "String(document.querySelector('.ownership-person')?.value)", "bob"), "bob");
  EXPECT_EQ(eval(*d, "String(document.querySelector('.ownership-person + .ownership-action').disabled)"), "false");
  // Handed off once Alice's control is gone.
  click_for(*d, ".ownership-person + .ownership-action", "String(!document.querySelector('.ownership-person'))");
  const std::string handed = "Ownership: Bob Builder is working on this";
  std::string shown;
  // The hand-off pushes the execution branch first, which takes a while on a loaded machine.
  for (int i = 0; i < 400 && (shown = olvet({"show", "ISS-01"}).out).find(handed) == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(shown.find(handed), std::string::npos)
      << shown << "\nevery toast the window showed: " << eval(*d, "__olvet_driver.toastsShown().join(' | ')")
      << "\nthe hand-off control: "
      << eval(*d, "String(document.querySelector('.ownership-person')?.parentElement?.outerHTML)");
  EXPECT_EQ(close(*d).status, 0);
}

// WebKit's web process draws the page; killed, the window loads the page again with all it
// showed: the open inspector, the comment typed and not posted, and clicks that work.
TEST_F(HomeShellTest, AKilledWebProcessGivesThePageBackWithWhatWasTyped) {
  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  click_for_text(*d, ".pnode:nth-child(2)", "three ways back");
  run(*d, "input .ceditor textarea\tdrafted before the crash");
  const std::vector<pid_t> web = descendants_named(d->child.pid, "WebKitWebProces");
  ASSERT_EQ(web.size(), 1u) << "one web process draws the window";
  ASSERT_EQ(::kill(web.front(), SIGABRT), 0);
  // The window has noticed once a new web process draws it.
  std::vector<pid_t> again;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    again = descendants_named(d->child.pid, "WebKitWebProces");
    if (again.size() == 1 && again.front() != web.front()) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(again.size(), 1u);
  ASSERT_NE(again.front(), web.front());
  // The answers come from the new page: the draft and the record are back.
  EXPECT_EQ(wait_eval(*d, "String(document.querySelector('.ceditor textarea')?.value)", "drafted before the crash"),
            "drafted before the crash");
  EXPECT_EQ(eval(*d, "document.querySelector('.iid').textContent"), "ISS-02");
  snapshot(*d, "after-web-process-death");
  // The page answers clicks: the draft is posted.
  run(*d, "click .ceditor .cpost");
  wait_text(*d, "Commented on ISS-02");
  EXPECT_NE(olvet({"comment", "list", "ISS-02"}).out.find("drafted before the crash"), std::string::npos);
  const RunResult closed = close(*d);
  EXPECT_EQ(closed.status, 0);
  std::size_t lines = 0;
  for (std::size_t at = closed.err.find("web process crashed"); at != std::string::npos;
       at = closed.err.find("web process crashed", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << closed.err;
}

// The chip tells what the last push did: a comment saved while origin cannot be reached is
// backing up; once origin is back the window's own sync pushes it and the chip says so,
// with nobody touching the window; and a real click on it opens "Project status".
TEST_F(HomeShellTest, TheChipFollowsTheLastPushAndAClickOpensTheStatus) {
  start_x();
  auto d = open({});
  wait_text(*d, "Full history");
  const std::string label = "document.querySelector('.durachip-label').textContent";
  ASSERT_EQ(wait_eval(*d, label, "Up to date"), "Up to date");
  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  click_for_text(*d, ".pnode:nth-child(1)", "three ways back");
  run(*d, "input .ceditor textarea\tsaved while origin was away");
  run(*d, "click .ceditor .cpost");
  wait_text(*d, "Commented on ISS-01");
  EXPECT_EQ(wait_eval(*d, label, "Backing up"), "Backing up");
  fs::rename(away, origin);
  EXPECT_EQ(wait_eval(*d, label, "Up to date"), "Up to date");
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), store_tip(repo));
  xdotool({"key", "Escape"});
  click(*d, ".durachip");
  wait_text(*d, "Project status");
  EXPECT_EQ(eval(*d, "document.querySelector('.duram .syncm-summary').textContent"), "Up to date");
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(HomeShellTest, TheSwitcherOpensAnotherProjectBehindItsLoadingView) {
  const fs::path b = tmp / "project-b";
  fs::create_directories(b);
  git(b, {"init", "-q", "-b", "main"});
  write(b / "README.md", "b\n");
  git(b, {"add", "README.md"});
  git(b, {"commit", "-q", "-m", "initial"});
  ASSERT_EQ(olvet({"init"}, "", b).status, 0);
  ASSERT_EQ(olvet({"plan", "new-plan", "B plan"}, "", b).status, 0);
  ASSERT_EQ(olvet({"new", "Only in B", "--description-file", contract_file().string(), "--plan", "B plan",
                   "--decisions", "none", "--depends-on", "none", "--labels", "mid"}, "", b).status, 0);
  // Both in the library, B opened before.
  start_x();
  auto first = open({"dash"}, {}, b);
  wait_text(*first, "Full history");
  EXPECT_EQ(close(*first).status, 0);
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  click_for_text(*d, ".projsw", "project-b");
  run(*d, "click .projsw-item");
  const std::string text = wait_text(*d, "Only in B");
  EXPECT_EQ(eval(*d, "document.querySelector('.projsw-name').textContent"), "project-b");
  EXPECT_EQ(close(*d).status, 0);
}

}  // namespace
