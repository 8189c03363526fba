// Everything before a project opens, through the built `olvet` on an X server of the
// test's own: the first-run screen and the set-up of a bare folder, the project library
// with its folder picker (answered by the driver, and the real GTK dialog cancelled with
// a real Escape), the store that cannot be reached and the store checked out of a clone,
// and the legacy top bar's label filters worked with real X input.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "src/model/project_registry.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/workspace_fixture.hpp"
#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dash_test::Dash;

// The legacy layout shows its title; the user-level agent files stay in the test's home.
const std::vector<std::pair<std::string, std::string>> kLegacy = {{"OLVET_LEGACY", "1"},
                                                                  {"CODEX_HOME", cli_test::kUnset}};

std::string library_entry(const fs::path& path, const std::string& name, long long at) {
  return "[[projects]]\npath = \"" + path.string() + "\"\nname = \"" + name +
         "\"\nlast_opened = " + std::to_string(at) + "\n\n";
}

// A JavaScript string literal of the text (which holds no quote or backslash).
std::string js(const std::string& text) { return "'" + text + "'"; }

class BeforeProjectTest : public dash_test::DashboardWindowFixture {
 protected:
  fs::path library_file() const { return tmp / "data" / "projects.toml"; }

  std::vector<fs::path> library() {
    std::vector<fs::path> out;
    for (const auto& e : olvet::model::project_registry::ProjectRegistry::load(library_file()).projects) {
      out.push_back(e.path);
    }
    return out;
  }

  // A folder with a new store of its own, made by `olvet init`.
  fs::path store_folder(const std::string& name) {
    const fs::path folder = tmp / name;
    fs::create_directories(folder);
    const cli_test::RunResult r = olvet({"init"}, "", folder);
    EXPECT_EQ(r.status, 0) << r.err;
    return folder;
  }

  // The answer of `eval` once it reads `want`.
  void wait_eval(Dash& d, const std::string& script, const std::string& want) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      got = eval(d, script);
      if (got == want || HasFailure()) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << script << " never gave " << want << "; it gives " << got;
  }

  // Until the active window is another than the dashboard's ("Olvet"): a dialog it opened.
  void wait_dialog_active() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string name;
    while (std::chrono::steady_clock::now() < deadline) {
      const cli_test::RunResult r = start_program("xdotool", {"getactivewindow", "getwindowname"}).finish();
      name = r.out;
      if (r.status == 0 && !name.empty() && name != "Olvet\n") return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no dialog became the active window; it is " << name;
  }

  void wait_pickers(Dash& d, const std::string& want) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string got;
    while (std::chrono::steady_clock::now() < deadline) {
      got = run(d, "pickers");
      if (got == want) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the open pickers never came to " << want << "; they are " << got;
  }

  // The texts of the elements matching the selector, one per line.
  std::string texts(Dash& d, const std::string& selector) {
    return eval(d, "[...document.querySelectorAll(" + js(selector) + ")].map(e => e.innerText).join('\\n')");
  }

  // How many elements the page's tree holds under the root, and of them what no store
  // text may ever become.
  std::string elements(Dash& d) { return eval(d, "String(document.querySelectorAll('#root *').length)"); }
  std::string injected(Dash& d) { return eval(d, "String(document.querySelectorAll('#root b, #root img').length)"); }

  // Records whether the page ever shows the text from now on, however briefly.
  void watch_for(Dash& d, const std::string& text) {
    eval(d,
         "(() => { window.__seen = false; const root = document.getElementById('root');"
         " new MutationObserver(() => { if (root.innerText.includes(" +
             js(text) +
             ")) window.__seen = true; }).observe(root, {subtree: true, childList: true, characterData: true});"
             " return 'watching'; })()");
  }
};

TEST_F(BeforeProjectTest, NoCommandInABareFolderWelcomesThenSetsUpWithoutHistoryAndOpensTheProject) {
  start_x();
  const fs::path folder = tmp / "bare";
  fs::create_directories(folder);
  auto d = open({}, kLegacy, folder);
  std::string text = wait_text(*d, "Welcome to Olvet");
  EXPECT_NE(text.find("No issue tracker was found here and there's no remote to sync from."), std::string::npos)
      << text;
  snapshot(*d, "first-run");
  run(*d, "click .welcome-actions .btn-primary");
  wait_text(*d, "Set up this folder");
  EXPECT_EQ(texts(*d, ".welcome-path"), fs::canonical(folder).string());
  snapshot(*d, "confirm");
  run(*d, "click .welcome-actions .btn-primary");
  wait_text(*d, "This folder has no history yet");
  // The box is off, and drawn so: its square is the page's background, not the ink.
  EXPECT_EQ(eval(*d, "String(document.querySelector('.setup-choice input').checked)"), "false");
  EXPECT_EQ(eval(*d, "getComputedStyle(document.querySelector('.setup-choice input')).backgroundColor"),
            eval(*d, "getComputedStyle(document.querySelector('.welcome-card')).backgroundColor"));
  EXPECT_TRUE(fs::is_empty(folder));
  snapshot(*d, "history-choice");
  run(*d, "click .welcome-actions .btn-secondary");
  text = wait_text(*d, "Project is set up");
  EXPECT_EQ(texts(*d, ".setup-lines li"),
            "History: none. There's no record of what changed, no undo, and nothing to restore from. Make this folder "
            "a git repository whenever you like and Olvet picks history up with no migration.\n"
            "Agent tool files: not written. CLAUDE.md, AGENTS.md and .mcp.json name this project by its repository, "
            "and there isn't one yet.\n"
            "Issue store: created " +
                (fs::canonical(folder) / ".olvet").string() +
                ".\n"
                "Your projects: this folder is saved in your Library.");
  snapshot(*d, "set-up-report");
  run(*d, "click .welcome-actions .btn-primary");
  wait_text(*d, "Olvet Issues");
  snapshot(*d, "opened");
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_FALSE(fs::exists(folder / ".git"));
  EXPECT_TRUE(fs::exists(folder / ".olvet" / "store.meta"));
  EXPECT_EQ(library(), std::vector<fs::path>{fs::canonical(folder)});
}

TEST_F(BeforeProjectTest, TheLibraryListsNewestFirstForgetsAndAddsPickedFolders) {
  start_x();
  const fs::path older = store_folder("older");
  const fs::path hostile = tmp / "<" / "div><b>x";
  fs::create_directories(hostile);
  const fs::path plain = tmp / "plain";
  fs::create_directories(plain);
  write(library_file(), library_entry(older, "Older", 100) + library_entry(hostile, "</div><b>x", 200));
  auto d = open({}, kLegacy, plain);
  wait_text(*d, "Add project");
  EXPECT_EQ(texts(*d, ".library-item-name"), "</div><b>x\nOlder");
  EXPECT_EQ(texts(*d, ".library-item-path"), hostile.string() + "\n" + older.string());
  EXPECT_EQ(injected(*d), "0");
  // Whatever the page had posted has arrived: nothing in the entries made it post.
  const std::string messages = run(*d, "messages");
  drain(*d);
  EXPECT_EQ(run(*d, "messages"), messages);
  snapshot(*d, "library");

  run(*d, "click .library-item-forget");
  wait_eval(*d, "String(document.querySelectorAll('.library-item').length)", "1");
  EXPECT_EQ(texts(*d, ".library-item-name"), "Older");
  run(*d, "click .library-item-forget");
  const std::string text = wait_text(*d, "No projects yet.");
  EXPECT_EQ(texts(*d, ".library-empty"),
            "No projects yet. Add a folder to set it up as an Olvet project \xe2\x80\x94 no terminal needed.");
  EXPECT_TRUE(library().empty());
  EXPECT_TRUE(fs::exists(older / ".olvet" / "store.meta"));
  EXPECT_TRUE(fs::is_empty(hostile));
  snapshot(*d, "library-empty");

  // A picked folder with a store opens; the window bar leads back.
  run(*d, "folder " + older.string());
  run(*d, "click .library-add");
  wait_text(*d, "Olvet Issues");
  EXPECT_EQ(library(), std::vector<fs::path>{fs::canonical(older)});
  run(*d, "click .to-library");
  wait_text(*d, "Add project");
  // A plain folder goes to the set-up screen, and its Cancel back to the library.
  run(*d, "folder " + plain.string());
  run(*d, "click .library-add");
  wait_text(*d, "Set up this folder");
  EXPECT_EQ(texts(*d, ".welcome-path"), fs::canonical(plain).string());
  snapshot(*d, "set-up-from-library");
  run(*d, "click .welcome-actions .btn-secondary");
  wait_text(*d, "Add project");
  EXPECT_TRUE(fs::is_empty(plain));
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(BeforeProjectTest, TheRealFolderDialogCancelledWithEscapeLeavesTheLibraryAsItWas) {
  start_x(dash_test::ScreenSize{}, true);
  const fs::path project = store_folder("kept");
  write(library_file(), library_entry(project, "Kept", 100));
  const std::string before = read(library_file());
  const fs::path plain = tmp / "plain";
  fs::create_directories(plain);
  auto d = open({}, kLegacy, plain);
  wait_text(*d, "Add project");
  run(*d, "click .library-add");
  wait_pickers(*d, "1");
  // One picker at a time: a second click opens no other.
  run(*d, "click .library-add");
  drain(*d);  // the second click reached its handler
  EXPECT_EQ(run(*d, "pickers"), "1");
  // Once the dialog is the active window, the key goes to it.
  wait_dialog_active();
  xdotool({"key", "Escape"});
  wait_pickers(*d, "0");
  EXPECT_EQ(texts(*d, ".library-item-name"), "Kept");
  EXPECT_EQ(read(library_file()), before);
  // Answered, a picker may open again.
  run(*d, "click .library-add");
  wait_pickers(*d, "1");
  wait_dialog_active();
  xdotool({"key", "Escape"});
  wait_pickers(*d, "0");
  snapshot(*d, "after-cancel");
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_EQ(read(library_file()), before);
}

TEST_F(BeforeProjectTest, AStoreThatCannotBeReachedIsToldAndRetried) {
  start_x();
  // The store ref is looked for at a remote that does not exist.
  git(repo, {"remote", "set-url", "origin", (tmp / "missing").string()});
  auto d = open({}, kLegacy);
  wait_text(*d, "Couldn't reach this project's store");
  const std::string error = texts(*d, ".welcome-error");
  EXPECT_TRUE(error.starts_with("Canonical store ref")) << error;
  snapshot(*d, "unreachable");
  watch_for(*d, "Opening your project");
  run(*d, "click .welcome-actions .btn-primary");
  wait_eval(*d, "String(window.__seen)", "true");
  wait_text(*d, "Couldn't reach this project's store");
  EXPECT_FALSE(fs::exists(repo / ".olvet"));
  EXPECT_EQ(close(*d).status, 0);
}

TEST_F(BeforeProjectTest, AClonesPublishedStoreIsCheckedOutAndTheProjectOpens) {
  start_x();
  init_with_two_planned_issues();
  ASSERT_FALSE(store_log(origin).empty());
  const fs::path clone = tmp / "clone";
  git(tmp, {"clone", "-q", origin.string(), clone.string()});
  ASSERT_FALSE(fs::exists(clone / ".olvet"));
  auto d = open({}, kLegacy, clone);
  wait_text(*d, "Olvet Issues");
  EXPECT_TRUE(fs::exists(clone / ".olvet" / "store.meta"));
  snapshot(*d, "checked-out");
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_EQ(library(), std::vector<fs::path>{fs::canonical(clone)});
}

TEST_F(BeforeProjectTest, TheLegacyTopBarFiltersByTopicWithRealClicksAndARealEscape) {
  start_x();
  namespace issue_types = olvet::model::project_store::issue_types;
  auto store = workspace_test::demo_store();
  store.issues.entries[0].label_keys = {"feat", "fix", "docs"};
  store.issues.entries[1].label_keys = {"docs", "test", "chore", "ux"};
  for (const char* id : {"FIX-3", "FIX-4"}) {
    issue_types::IssueRecord r = store.issues.entries[0];
    r.issue_id = id;
    r.title = std::string("Title ") + id;
    r.label_keys = std::string(id) == "FIX-3"
                       ? std::vector<std::string>{"docs", "perf", "cleanup", "refactor", "<img src=x onerror=alert(1)>"}
                       : std::vector<std::string>{"safety"};
    r.sort_order = static_cast<std::uint32_t>(store.issues.entries.size());
    store.issues.entries.push_back(r);
  }
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, repo).ok());
  auto d = open({}, kLegacy);
  std::string text = wait_text(*d, "Olvet Issues");
  // The categories, then the topics most frequent first: six, and the rest behind "more".
  EXPECT_EQ(texts(*d, ".cat-pill"), "ACTIVE\nBACKLOG\nDONE\nFIX\nISS");
  // Every chip carries its star mark.
  EXPECT_EQ(texts(*d, ".topics-row .topic-pill"),
            "\u2605docs\n\u2605chore\n\u2605cleanup\n\u2605feat\n\u2605fix\n\u2605perf");
  EXPECT_EQ(texts(*d, ".topic-more"), "\xe2\x86\x93 4 more");
  EXPECT_EQ(injected(*d), "0");
  EXPECT_EQ(text.find("<img"), std::string::npos);
  snapshot(*d, "topbar");

  // With several labels allowed, the count shows; a real click on "docs" narrows it.
  eval(*d,
       "[...document.querySelectorAll('button')].find(b => b.textContent === 'Select multiple')"
       ".setAttribute('data-test', 'multi'), 'ok'");
  run(*d, "click [data-test=multi]");
  wait_eval(*d, "document.querySelector('.multi-select-count').innerText", "4 matches");
  click(*d, ".topics-row .topic-pill");
  wait_eval(*d, "String(document.querySelector('.topics-row .topic-pill').classList.contains('active'))", "true");
  wait_eval(*d, "document.querySelector('.multi-select-count').innerText", "3 matches");
  snapshot(*d, "topic-chosen");

  // "↓ 4 more" opens the overlay with the focus in its panel; a real Escape closes it.
  click(*d, ".topic-more");
  wait_eval(*d, "document.activeElement ? document.activeElement.id : ''", "topics-overlay-panel");
  snapshot(*d, "topics-overlay");
  const std::string count = elements(*d);
  xdotool({"key", "Escape"});
  wait_eval(*d, "String(document.querySelectorAll('#topics-overlay-panel').length)", "0");
  EXPECT_NE(elements(*d), count);
  EXPECT_EQ(injected(*d), "0");
  EXPECT_EQ(close(*d).status, 0);
}

}  // namespace
