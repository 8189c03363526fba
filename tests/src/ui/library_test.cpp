/*
 * Drives the project list screen without a display: each test writes a projects.toml in a
 * temporary data folder, mounts the Library component in a headless runtime, fires events and
 * reads back the rendered nodes. The fixture plays the part of the dashboard root, so choosing a
 * project shows up as a change of its current signal and as the text "opened:<path>". Window
 * operations land in a recorder and folder requests in a queue that the test answers by hand.
 * Whatever a component reads while mounting, such as the library file or the last project, must be
 * in place before mount() is called.
 */
#include "src/ui/library.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "base/src/atomic_file.hpp"
#include "src/model/project_store/container.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/kit/headless.hpp"
#include "src/ui/setup.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"
#include "tests/src/ui/recording_window.hpp"

namespace {

namespace fs = std::filesystem;
namespace library = olvet::ui::library;
namespace registry = olvet::model::project_registry;
using git_test::GitRepo;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

// The ASSERT leaves just this helper when saving fails, so the calling test carries on with the
// failure recorded.
void add_store(const fs::path& root) {
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(), root).ok());
}

// A folder picker of the desktop, an outside interface: each request waits for the test
// to answer it.
struct PickerStandIn {
  // Callbacks in the order they were asked for; the size tells a test how many pickers are open at
  // once.
  std::deque<std::function<void(std::optional<fs::path>)>> waiting;
  olvet::ui::Dialogs dialogs() {
    olvet::ui::Dialogs d;
    d.id = 3;
    d.pick_folder = [this](std::string, std::function<void(std::optional<fs::path>)> answer) {
      waiting.push_back(std::move(answer));
    };
    return d;
  }
};

// Members are built top to bottom and destroyed bottom to top, and the order matters: data is
// derived from scratch, data_var from data, and rt comes last so that it goes before the window
// and picker its lambdas point into.
class LibraryTest : public ::testing::Test {
 protected:

  // Replaces the whole library file, creating the data folder first because a fresh scratch folder
  // has none.
  void write_library(const std::string& toml) {
    fs::create_directories(data);
    ASSERT_TRUE(base::atomic_file::write_file_atomic(data / "projects.toml", toml).ok());
  }
  // Builds one TOML table per project, and the blank line at its end lets entries be joined with
  // +. Path and name go in unescaped, so neither may hold a quote or a backslash.
  static std::string entry(const fs::path& path, const std::string& name, long long at) {
    return "[[projects]]\npath = \"" + path.string() + "\"\nname = \"" + name +
           "\"\nlast_opened = " + std::to_string(at) + "\n\n";
  }

  // The library under the context values the dashboard root provides; "opened:<path>"
  // once a folder is current.
  void mount() {
    // Each call builds a new runtime, so component state starts afresh while the files, the
    // recorder and the picker queue carry over. The render lambda stores its signals in the
    // fixture so that a test can look at them from outside.
    rt = std::make_unique<HeadlessRuntime>(
        [this](Cx& cx) {
          current = cx.state<std::optional<fs::path>>(std::nullopt);
          // last_project seeds the state on the first render; setting it after mount() has no
          // effect on the screen already built.
          last = cx.state<std::optional<fs::path>>(last_project);
          cx.provide<olvet::ui::app::CurrentProject>(current);
          cx.provide(olvet::ui::app::LastProject{last});
          if (const auto& shown = current.get()) return olvet::ui::h("p").text_child("opened:" + shown->string());
          return cx.component("Library", "", library::LibraryProps{}, &library::Library);
        },
        live.window(), picker.dialogs());
  }
  // Texts come back in the order find_all_class yields the nodes, which is what the sorting checks
  // rely on.
  std::vector<std::string> texts(std::string_view word) {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class(word)) out.push_back(n->inner_text());
    return out;
  }
  void answer(std::optional<fs::path> folder) {
    ASSERT_FALSE(picker.waiting.empty());
    // The callback is taken off the queue before it runs, so a new request made from inside it is
    // queued behind nothing stale. The settle afterwards brings the tree up to date before the
    // test reads it.
    auto next = std::move(picker.waiting.front());
    picker.waiting.pop_front();
    next(std::move(folder));
    rt->settle();
  }
  void click_add() { rt->fire(*rt->find_class("library-add"), "click"); }

  morvex_test::TempRepo scratch;
  fs::path data = scratch.root / "data";
  morvex_test::EnvGuard data_var{"OLVET_DATA_DIR", data.c_str()};
  std::optional<fs::path> last_project;
  ui_test::RecordingWindow live;
  PickerStandIn picker;
  olvet::ui::Signal<std::optional<fs::path>> current;
  olvet::ui::Signal<std::optional<fs::path>> last;
  std::unique_ptr<HeadlessRuntime> rt;
};

TEST_F(LibraryTest, LoadProjectsIsNewestFirstKeepsTheFileOrderOnTiesAndIsEmptyWhenItCannotRead) {
  const fs::path a = scratch.root / "a";
  const fs::path b = scratch.root / "b";
  const fs::path c = scratch.root / "c";
  for (const auto& p : {a, b, c}) fs::create_directories(p);
  EXPECT_TRUE(library::load_projects().empty());
  // The last entry names folder a again, spelled with a trailing "." and with a negative time.
  // Sorting gives B (9), then A and C (both 5) as they stand in the file, and the second spelling
  // of a is dropped, so four entries yield three names.
  write_library(entry(a, "A", 5) + entry(b, "B", 9) + entry(c, "C", 5) + entry(a / ".", "A again", -3));
  std::vector<std::string> names;
  for (const auto& e : library::load_projects()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
  // The header lacks a closing bracket, so parsing fails and the outcome is an empty list rather
  // than an exception.
  write_library("[[projects]\nthis is not toml");
  EXPECT_TRUE(library::load_projects().empty());
  fs::remove(data / "projects.toml");
  // A folder in the place of the file exists but cannot be read as one, which is a different
  // failure from a missing file.
  fs::create_directories(data / "projects.toml");
  EXPECT_TRUE(library::load_projects().empty());
  morvex_test::EnvGuard no_data("OLVET_DATA_DIR", nullptr);
  morvex_test::EnvGuard no_home("HOME", nullptr);
  morvex_test::EnvGuard no_xdg("XDG_DATA_HOME", nullptr);
  EXPECT_TRUE(library::load_projects().empty());
}

TEST_F(LibraryTest, AnEmptyLibraryShowsTheHeaderAndTheEmptyStateAndTheBarWorksTheWindow) {
  mount();
  EXPECT_EQ(rt->find_class("library-title")->inner_text(), "Your projects");
  EXPECT_EQ(rt->find_class("library-add")->inner_text(), "Add project…");
  EXPECT_EQ(rt->find_class("library-empty")->inner_text(),
            "No projects yet. Add a folder to set it up as an Olvet project — no terminal needed.");
  EXPECT_EQ(rt->find_class("library-list"), nullptr);
  EXPECT_EQ(rt->find_class("projects-btn"), nullptr);
  EXPECT_EQ(rt->find_class("brand")->inner_text(), "Olvet");
  // Pressing a button never drags; the bar itself does.
  rt->fire(*rt->find_text("−"), "mousedown");
  // The press on the minimize button leaves the list empty, so the "move" recorded below can come
  // only from the press on the bar.
  EXPECT_TRUE(live.calls.empty());
  rt->fire(*rt->find_class("brand"), "mousedown");
  rt->fire(*rt->find_text("−"), "click");
  rt->fire(*rt->find_text("×"), "click");
  EXPECT_EQ(live.calls, (std::vector<std::string>{"move", "minimize", "close"}));
  EXPECT_EQ(*rt->find_text("×")->find_attr("title"), "Close Olvet");
}

TEST_F(LibraryTest, ARowOpensItsProjectAndForgetRemovesOnlyTheEntry) {
  GitRepo one;
  add_store(one.root);
  const fs::path hostile = scratch.root / "h";
  fs::create_directories(hostile);
  // The entry with markup in its name has the later time, 200 against 100, so it is listed first
  // and its forget button is number 0 below.
  write_library(entry(one.root, "one", 100) + entry(hostile, "</div><b>x", 200));
  const std::string file_before = git_test::file_text(data / "projects.toml");
  mount();
  EXPECT_EQ(texts("library-item-name"), (std::vector<std::string>{"</div><b>x", "one"}));
  EXPECT_EQ(texts("library-item-path"), (std::vector<std::string>{hostile.string(), one.root.string()}));
  // The name must reach the page escaped; a literal <b> in the HTML would mean it had become an
  // element.
  EXPECT_EQ(rt->html().find("<b>"), std::string::npos);
  EXPECT_EQ(*rt->find_class("library-item-forget")->find_attr("title"),
            "Remove from your Library. Project files will not be deleted.");

  // Forget: the entry goes, the folder stays, nothing opens.
  rt->fire(*rt->find_all_class("library-item-forget")[0], "click");
  // The forget button sits with a row that opens on click, so the test also checks that its click
  // did not select the project.
  EXPECT_EQ(current.peek(), std::nullopt);
  EXPECT_EQ(texts("library-item-name"), std::vector<std::string>{"one"});
  EXPECT_TRUE(fs::exists(hostile));

  // A row opens its project; the registry is not written.
  const std::string file_after_forget = git_test::file_text(data / "projects.toml");
  // Guards the comparison further down: the file did change on forget, so its staying equal after
  // opening is a real result.
  EXPECT_NE(file_after_forget, file_before);
  // With the other entry gone, the first name found is the one belonging to the real project.
  rt->fire(*rt->find_class("library-item-name"), "click");
  EXPECT_EQ(olvet::ui::get_workspace_path(), one.root);
  EXPECT_EQ(rt->tree().inner_text(), "opened:" + one.root.string());
  EXPECT_EQ(git_test::file_text(data / "projects.toml"), file_after_forget);
}

TEST_F(LibraryTest, AForgetThatCannotWriteSaysSoAndTheEntryStays) {
  const fs::path p = scratch.root / "p";
  fs::create_directories(p);
  // A data folder whose library file can be read but whose temporary file, beside it,
  // has a name too long for the system: the rewrite fails, for root too.
  std::string deep = (scratch.root / "d").string();
  // Linux allows 4096 bytes for a path including its ending zero. "/projects.toml" takes 14, so
  // the folder is given 4096 - 14 - 2 = 4080 bytes and the file's path 4094, which fits with one
  // byte to spare. A temporary name more than one byte longer does not. The loop adds parts of at
  // most 200 characters because a single file name has a limit of its own, commonly 255.
  const std::size_t target = 4096 - std::string("/projects.toml").size() - 2;
  while (deep.size() < target) deep += "/" + std::string(std::min<std::size_t>(200, target - deep.size() - 1), 'x');
  // The environment was set from the earlier value of data when the fixture was built, so the
  // variable has to be set again along with the member or the two would name different folders.
  data = deep;
  ::setenv("OLVET_DATA_DIR", data.c_str(), 1);
  fs::create_directories(data);
  // The atomic write would itself need the temporary name that is too long, so the file is written
  // at a short path and then renamed into the deep folder.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(scratch.root / "library.toml", entry(p, "p", 1)).ok());
  ASSERT_EQ(::rename((scratch.root / "library.toml").c_str(), (data / "projects.toml").c_str()), 0);
  mount();
  ASSERT_EQ(texts("library-item-name"), std::vector<std::string>{"p"});
  testing::internal::CaptureStderr();
  rt->fire(*rt->find_class("library-item-forget"), "click");
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 is a prefix test; the reason that follows comes from the system and is
  // left open. The next checks hold the message to a single line.
  EXPECT_EQ(err.rfind("olvet: could not remove " + p.string() + " from the project library: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(texts("library-item-name"), std::vector<std::string>{"p"});
  EXPECT_EQ(current.peek(), std::nullopt);
}

// Runs the add button over a table of picks, remounting for each so that current starts out empty.
// A pick inside a project opens at once, another pick goes to the set-up screen with the folder as
// given, and a cancelled picker leaves the list as it was.
TEST_F(LibraryTest, AddProjectOpensAFolderOfAProjectAndSetsUpAnyOther) {
  GitRepo repo;
  add_store(repo.root);
  fs::create_directories(repo.root / "deep" / "er");
  // A linked worktree is a second checkout of the same repository in a folder outside it, while
  // the store was saved under repo.root; picking the worktree still has to count as opening a
  // project.
  git_test::git(repo.root, {"worktree", "add", "-q", (scratch.root / "wt").string()});
  const fs::path plain = scratch.root / "plain";
  fs::create_directories(plain);
  const fs::path file = scratch.root / "file.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, "x").ok());
  // The byte 0xe9 on its own is not valid UTF-8, so this row checks that the path passes through
  // as raw bytes rather than as converted text.
  const fs::path odd = scratch.root / "caf\xe9";
  fs::create_directories(odd);

  struct Row {
    std::optional<fs::path> picked;
    std::string outcome;  // "opened", "set-up" or "list"
  };
  for (const Row& r : std::vector<Row>{{std::nullopt, "list"},
                                       {repo.root, "opened"},
                                       {repo.root / "deep" / "er", "opened"},
                                       {scratch.root / "wt", "opened"},
                                       {plain, "set-up"},
                                       {file, "set-up"},
                                       {scratch.root / "vanished", "set-up"},
                                       {odd, "set-up"}}) {
    const std::string label = r.picked ? r.picked->string() : "(cancel)";
    mount();
    click_add();
    click_add();  // ignored: one picker at a time
    EXPECT_EQ(picker.waiting.size(), 1u) << label;
    answer(r.picked);
    EXPECT_TRUE(picker.waiting.empty());
    if (r.outcome == "opened") {
      // The picked folder itself becomes current, so for "deep/er" the expected path is the
      // subfolder and not the repository's top.
      EXPECT_EQ(current.peek(), r.picked) << label;
      EXPECT_EQ(olvet::ui::get_workspace_path(), *r.picked) << label;
    } else if (r.outcome == "set-up") {
      const auto* props = rt->props_of<olvet::ui::setup::ProjectSetupScreenProps>("ProjectSetupScreen");
      ASSERT_NE(props, nullptr) << label;
      EXPECT_EQ(props->folder, *r.picked);
      EXPECT_FALSE(props->force_new_store);
      EXPECT_EQ(rt->find_class("library-head"), nullptr);
      EXPECT_EQ(current.peek(), std::nullopt);
    } else {
      EXPECT_NE(rt->find_class("library-empty"), nullptr);
      // The next click opens a picker again.
      click_add();
      EXPECT_EQ(picker.waiting.size(), 1u);
      // Drops the unanswered request; left in the queue, it would make the next row's count 2
      // instead of 1.
      picker.waiting.clear();
    }
  }
  EXPECT_TRUE(library::load_projects().empty());  // nothing here registers
}

TEST_F(LibraryTest, TheSetUpScreensCallbacksReturnToTheListReReadOrOpenTheRoot) {
  const fs::path plain = scratch.root / "plain";
  fs::create_directories(plain);
  mount();
  click_add();
  answer(plain);
  // Cancel: back to the list, read again.
  write_library(entry(plain, "plain", 1));
  // The callback is called directly through the props, outside any fired event, so the test must
  // settle the runtime itself before reading the tree.
  rt->props_of<olvet::ui::setup::ProjectSetupScreenProps>("ProjectSetupScreen")->on_cancel();
  rt->settle();
  EXPECT_EQ(texts("library-item-name"), std::vector<std::string>{"plain"});
  click_add();
  answer(plain);
  // The root handed over differs from the picked folder, which shows that the screen opens what
  // the callback names and not what was picked.
  rt->props_of<olvet::ui::setup::ProjectSetupScreenProps>("ProjectSetupScreen")->on_open(plain / "root");
  rt->settle();
  EXPECT_EQ(current.peek(), plain / "root");
  EXPECT_EQ(olvet::ui::get_workspace_path(), plain / "root");
}

TEST_F(LibraryTest, TheBackButtonReturnsToTheLastProject) {
  // This folder is not created, so the button is seen to hand back the remembered path without
  // requiring it to exist.
  last_project = scratch.root / "before";
  mount();
  const Node* back = rt->find_class("projects-btn");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->inner_text(), "← Back");
  EXPECT_EQ(*back->find_attr("title"), "Back to the project you had open");
  rt->fire(*back, "click");
  EXPECT_EQ(current.peek(), scratch.root / "before");
  EXPECT_EQ(olvet::ui::get_workspace_path(), scratch.root / "before");
}

}  // namespace
