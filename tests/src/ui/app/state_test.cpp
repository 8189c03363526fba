/*
 * Checks how the window title is built from a project path and what makes two app states equal.
 * The title tests run single words through the formatter, then whole paths on disk, where a .git
 * entry marks the folder that names the project. The state test needs a headless runtime because
 * its signals are made during a render.
 */
#include "src/ui/app/state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "src/ui/kit/headless.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace state = olvet::ui::app::state;

// Words of one to three ASCII letters become capitals; longer ones get a capital first letter and
// a small rest. "été" comes back unchanged, so its t is not raised as in a short word.
TEST(WindowTitleTest, WordsAreFormattedBySize) {
  const struct {
    const char* word;
    const char* out;
  } cases[] = {{"", ""},          {"a", "A"},         {"web", "WEB"},     {"api", "API"},   {"task", "Task"},
               {"BOARD", "Board"}, {"mIxEd", "Mixed"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
               {"\xc3\xa9tude", "\xc3\xa9tude"}, {"x1y2z", "X1y2z"}};
  for (const auto& c : cases) {
    std::string out = ">";
    state::push_formatted_segment(out, c.word);
    EXPECT_EQ(out, std::string(">") + c.out) << c.word;
  }
}

TEST(WindowTitleTest, TitleComesFromTheRepositoryFolderAndItsSeparators) {
  morvex_test::TempRepo place;
  const fs::path board = place.root / "task_board";
  fs::create_directories(board / ".git");
  std::ofstream(board / ".git" / "HEAD") << "ref: refs/heads/main\n";
  fs::create_directories(board / "docs" / "inner");
  const fs::path web = place.root / "web_ui";
  fs::create_directories(web);
  // A worktree's .git is a file.
  std::ofstream(web / ".git") << "gitdir: elsewhere\n";
  const fs::path plain = place.root / "my-api_server";
  fs::create_directories(plain);

  // Hyphens and spaces stay one for one, underscores turn into spaces, and a root without a folder
  // name falls back to "Project".
  const struct {
    fs::path root;
    const char* title;
  } cases[] = {
      {board, "Task Board Issues"},
      {board / "docs" / "inner", "Task Board Issues"},
      {web, "WEB UI Issues"},
      {plain, "MY-API Server Issues"},
      {place.root / "a--b  c__d", "A--B  C  D Issues"},
      {fs::path("/"), "Project Issues"},
  };
  for (const auto& c : cases) EXPECT_EQ(state::window_project_title(c.root, std::nullopt), c.title) << c.root;

  state::LinkedProjectEntry linked;
  linked.label = "docs site";
  EXPECT_EQ(state::window_project_title(board, linked), "docs site Issues");
}

TEST(AppStateTest, EqualityIsIdentityOfTheSignals) {
  state::AppState a;
  state::AppState b;
  olvet::ui::HeadlessRuntime rt([&](olvet::ui::Cx& cx) {
    a = ui_test::make_app_state(cx);
    b = a;
    return olvet::ui::h("div");
  });
  // b holds the same signals as a, so writes through a cannot part them; a newly made signal does,
  // whatever its value.
  a.issues.set({olvet::model::model_types::Issue{}});
  a.zoom.set(1.2f);
  EXPECT_EQ(a, b);
  b.conflict = olvet::ui::Signal<std::optional<state::IssueConflict>>::make(std::nullopt);
  EXPECT_NE(a, b);
}

}  // namespace
