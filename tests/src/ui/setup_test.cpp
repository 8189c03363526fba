/*
 * Checks the project set-up screen at two levels: the wording of its report, built from hand-made
 * results with no screen at all, and the full flow in a headless runtime against real temporary
 * folders and git repositories. In the flow a click queues a background job, the test sees the
 * running panel, then runs the job and reads the next panel, which is a question about history, a
 * report or a failure. Checks on the disk between steps pin down when anything gets written. The
 * expected sentences are spelled out in full, so a change of wording in the screen has to be made
 * here too.
 */
#include "src/ui/setup.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "src/model/adapters/product.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_store/container.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"
#include "tests/src/model/setup_user_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace ps = olvet::model::project_setup;
namespace setup = olvet::ui::setup;
using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using toolhost::adapters::AdapterAction;

// These sentences are shared by the table test and the screen tests, which keeps both held to the
// same wording.
constexpr std::string_view kNoHistory =
    "History: none. There's no record of what changed, no undo, and nothing to restore from. Make this folder a git "
    "repository whenever you like and Olvet picks history up with no migration.";
constexpr std::string_view kNoAgentFiles =
    "Agent tool files: not written. CLAUDE.md, AGENTS.md and .mcp.json name this project by its repository, and "
    "there isn't one yet.";
constexpr std::string_view kSaved = "Your projects: this folder is saved in your Library.";
constexpr std::string_view kNotSaved =
    "Your projects: not saved — a folder with no issue store would open onto nothing.";

// Counts elements in the node tree rather than in the HTML, the node itself included, so text that
// merely looks like a tag adds nothing.
std::size_t count_tag(const Node& n, std::string_view tag) {
  std::size_t count = n.kind == Node::Kind::Element && n.tag == tag ? 1 : 0;
  for (const Node& c : n.children) count += count_tag(c, tag);
  return count;
}

// The set-up screen for a folder, recording its two callbacks.
struct Screen {
  fs::path folder;
  bool force = false;
  std::vector<fs::path> opened;
  int cancelled = 0;
  std::unique_ptr<HeadlessRuntime> rt;

  // The render lambda and both callbacks point back into this object, so a Screen has to stay
  // where it was built. The props are made anew on each render from folder and force.
  explicit Screen(fs::path f, bool force_new_store = false) : folder(std::move(f)), force(force_new_store) {
    rt = std::make_unique<HeadlessRuntime>([this](Cx& cx) {
      setup::ProjectSetupScreenProps props{folder, force, [this](fs::path root) { opened.push_back(std::move(root)); },
                                           [this] { ++cancelled; }};
      return cx.component("ProjectSetupScreen", "", props, &setup::ProjectSetupScreen);
    });
  }
  // Searches depth first in document order and looks at the node itself before its children; null
  // means no match. The pointer leads into the current tree, so use it before the next render.
  static const Node* first_tag(const Node& n, std::string_view tag) {
    if (n.kind == Node::Kind::Element && n.tag == tag) return &n;
    for (const Node& c : n.children) {
      if (const Node* found = first_tag(c, tag)) return found;
    }
    return nullptr;
  }
  std::string heading() const {
    const Node* card = rt->find_class("welcome-card");
    // Words in place of a missing element make a failed comparison say what was absent instead of
    // crashing on a null pointer.
    if (card == nullptr) return "(no card)";
    const Node* h1 = first_tag(*card, "h1");
    return h1 == nullptr ? "(no heading)" : h1->inner_text();
  }
  std::vector<std::string> texts(std::string_view cls) const {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class(cls)) out.push_back(n->inner_text());
    return out;
  }
  // The texts of the children of the first element with the class.
  std::vector<std::string> child_texts(std::string_view cls) const {
    // A missing parent and a parent without children both give an empty list, so a test that must
    // tell them apart has to look the parent up itself.
    std::vector<std::string> out;
    const Node* parent = rt->find_class(cls);
    if (parent == nullptr) return out;
    for (const Node& c : parent->children) out.push_back(c.inner_text());
    return out;
  }
  std::vector<std::string> buttons() const { return child_texts("welcome-actions"); }
  std::vector<std::string> lines() const { return child_texts("setup-lines"); }
  void click(std::string_view text) {
    const Node* n = rt->find_text(text);
    ASSERT_NE(n, nullptr) << text;
    rt->fire(*n, "click");
  }
  // Relies on the input being the label's first child. It is looked up anew on each call because a
  // change event can render the tree again.
  const Node* checkbox() const {
    const Node* label = rt->find_class("setup-choice");
    return label == nullptr ? nullptr : &label->children[0];
  }
  // Starts with a button and runs the set-up, checking the running panel between.
  void run(std::string_view button) {
    click(button);
    EXPECT_EQ(heading(), "Setting up");
    EXPECT_EQ(rt->find_class("welcome-desc")->inner_text(), "Writing the store and the agent host files…");
    EXPECT_EQ(rt->find_class("welcome-spinner")->inner_text(), "⟳…");
    EXPECT_TRUE(buttons().empty());
    EXPECT_EQ(count_tag(rt->tree(), "button"), 0u);
    // The job waits until the test asks for it, which is what makes the running panel above
    // observable. One click must queue exactly one job, and run_jobs() returning 1 shows it was
    // this one that completed.
    EXPECT_EQ(rt->pending_jobs(), 1u);
    EXPECT_EQ(rt->run_jobs(), 1u);
  }
};

// Supplies the user whose folder the tests build in through user.root.
class SetupScreenTest : public ::testing::Test, protected setup_test::ThisUser {};

// Fixes the root at "/work/p" and leaves the rest to the caller, so each table below varies one
// part while the others stay constant.
ps::ProjectSetup report(ps::StoreSetup store, ps::History history, ps::LibraryRegistration library,
                        toolhost::adapters::ActionList files = {}) {
  return ps::ProjectSetup{std::move(store), std::move(history), "/work/p", std::move(files), std::move(library)};
}

TEST(SetupReportTest, EveryLineOfTheFourTablesInItsOrder) {
  const ps::store_setup::AlreadyPresent here;
  const ps::library_registration::Registered saved;
  struct HistoryRow {
    ps::History history;
    std::vector<std::string> lines;
  } history_rows[] = {
      {ps::history::Committed{"1a2b3c4"},
       {"History: this folder is now a git repository, with .olvet/ ignored, and everything in it saved as the first "
        "commit (1a2b3c4)."}},
      {ps::history::NotCommitted{},
       {"History: this folder is now a git repository, with .olvet/ ignored. Nothing has been committed — the files "
        "here stay untracked until you make your first commit."}},
      {ps::history::CommitFailed{"why it failed."},
       {"History: this folder is now a git repository, with .olvet/ ignored, but the first commit could not be made — "
        "why it failed. Your files are untouched; you can commit them yourself."}},
      {ps::history::Existing{}, {}},
      {ps::history::None{}, {std::string(kNoHistory), std::string(kNoAgentFiles)}},
  };
  // The history lines lead, then comes the store line, then the library line. An existing
  // repository adds no history line, and having no history adds two, so the reports here run from
  // two to four lines. The failed commit's reason brings its own full stop, which is why the next
  // sentence can follow directly.
  for (const HistoryRow& row : history_rows) {
    std::vector<std::string> want = row.lines;
    want.push_back("Issue store: already here.");
    want.push_back(std::string(kSaved));
    EXPECT_EQ(setup::report_lines(report(here, row.history, saved)), want);
  }

  // The created path holds "<b>" on purpose: the report is plain text and must keep it unchanged,
  // as escaping belongs to the rendering.
  const std::pair<ps::StoreSetup, std::string> store_rows[] = {
      {here, "Issue store: already here."},
      {ps::store_setup::Created{"/work/p <b>"}, "Issue store: created /work/p <b>/.olvet."},
      {ps::store_setup::CreateFailed{"disk full"}, "Issue store: could not be created — disk full"},
      {ps::store_setup::RemoteUnreachable{"no route"},
       "Issue store: not created. This repo has a remote that already holds a store, and it couldn't be reached (no "
       "route). Starting a second, empty store is your call, so nothing was written."},
  };
  for (const auto& [store, line] : store_rows) {
    EXPECT_EQ(setup::report_lines(report(store, ps::history::Existing{}, saved)),
              (std::vector<std::string>{line, std::string(kSaved)}));
  }

  // One entry for each outcome, in a sequence that is not alphabetical, so the result also shows
  // that file lines keep the order of the list and stand between the store and library lines.
  toolhost::adapters::ActionList files;
  files.emplace_back(".mcp.json", AdapterAction::created());
  files.emplace_back("AGENTS.md", AdapterAction::updated());
  files.emplace_back("CLAUDE.md", AdapterAction::unchanged());
  files.emplace_back(".codex/config.toml", AdapterAction::skipped("not parseable TOML"));
  EXPECT_EQ(setup::report_lines(report(here, ps::history::Existing{}, saved, files)),
            (std::vector<std::string>{"Issue store: already here.", ".mcp.json: created.", "AGENTS.md: updated.",
                                      "CLAUDE.md: already correct.",
                                      ".codex/config.toml: left as it was — not parseable TOML", std::string(kSaved)}));

  const std::pair<ps::LibraryRegistration, std::string> library_rows[] = {
      {saved, std::string(kSaved)},
      {ps::library_registration::NotRegistered{}, std::string(kNotSaved)},
      {ps::library_registration::Failed{"read-only"},
       "Your projects: this folder could not be saved to your Library — read-only"},
  };
  // Looking at the last line is enough here, since the table varies nothing but the library part.
  for (const auto& [library, line] : library_rows) {
    EXPECT_EQ(setup::report_lines(report(here, ps::history::Existing{}, library)).back(), line);
  }
}

TEST(SetupReportTest, ResolvedDisplayIsCanonicalWhenItCanBeAndThePathAsGivenOtherwise) {
  morvex_test::TempRepo scratch;
  fs::create_directories(scratch.root / "a" / "b");
  // The path climbs out of b and back in, ending in ".", and comes out the same as the plain
  // canonical a/b.
  EXPECT_EQ(setup::resolved_display(scratch.root / "a" / "b" / ".." / "b" / "."),
            olvet::ui::display_path(fs::canonical(scratch.root / "a" / "b")));
  // This path does not exist and so cannot be made canonical: the ".." stays in it. The byte 0xff
  // is not valid UTF-8 and is shown as U+FFFD, whose three bytes are ef bf bd.
  EXPECT_EQ(setup::resolved_display("/no/such\xff/../x"), "/no/such\xef\xbf\xbd/../x");
  EXPECT_EQ(setup::resolved_display(""), "");
}

// The folder given lies two levels below the repository's top. The screen goes on showing that
// folder as its path, while the store and the root passed to the open callback belong to the top.
TEST_F(SetupScreenTest, AFolderInARepositoryGoesStraightToItsReportAndOpensTheRepository) {
  git_test::GitRepo repo;
  fs::create_directories(repo.root / "deep" / "er");
  Screen s(repo.root / "deep" / "er");
  EXPECT_EQ(s.heading(), "Set up this folder");
  EXPECT_EQ(s.texts("welcome-desc"),
            std::vector<std::string>{
                "Olvet will create this project's issue store and tell your agent tools about it — the same setup the "
                "`olvet init` and `olvet enable` commands do. Your own files are not modified; the managed section in "
                "CLAUDE.md and AGENTS.md is added between markers and nothing else is touched."});
  EXPECT_EQ(s.texts("welcome-path"), std::vector<std::string>{setup::resolved_display(repo.root / "deep" / "er")});
  EXPECT_EQ(s.buttons(), (std::vector<std::string>{"Set up project", "Cancel"}));
  EXPECT_TRUE(s.rt->find_text("Set up project")->has_class("btn-primary"));
  EXPECT_NE(s.rt->html().find("<style>.welcome-screen{"), std::string::npos);
  EXPECT_NE(s.rt->html().find("<style>.welcome-screen.setup-screen{"), std::string::npos);
  EXPECT_NE(s.rt->find_class("setup-screen"), nullptr);

  s.run("Set up project");
  EXPECT_EQ(s.heading(), "Project is set up");
  // The temporary folder may be reached through a symbolic link, so the expected root is resolved
  // before it is compared with the one reported.
  const fs::path root = fs::canonical(repo.root);
  const std::vector<std::string> lines = s.lines();
  // Must come before front() and back(), which are undefined on an empty vector.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Issue store: created " + olvet::ui::display_path(root / ".olvet") + ".");
  EXPECT_EQ(lines.back(), kSaved);
  // Searched for rather than indexed, so the test does not depend on how many agent files are
  // reported or where this one stands.
  EXPECT_NE(std::find(lines.begin(), lines.end(), ".mcp.json: created."), lines.end());
  EXPECT_EQ(s.rt->find_class("welcome-error"), nullptr);
  EXPECT_EQ(s.texts("welcome-path"), std::vector<std::string>{setup::resolved_display(repo.root / "deep" / "er")});
  EXPECT_EQ(s.buttons(), (std::vector<std::string>{"Open project", "Back to your projects"}));
  s.click("Open project");
  EXPECT_EQ(s.opened, std::vector<fs::path>{root});
  s.click("Back to your projects");
  // The screen here just counts the call and stays mounted, so both buttons can be tried on the
  // same report.
  EXPECT_EQ(s.cancelled, 1);
  EXPECT_TRUE(olvet::model::model_paths::store_present(root));
}

TEST_F(SetupScreenTest, AFolderInNoRepositoryAsksAboutHistoryWithTheBoxOffAndWritesNothingUntilChosen) {
  const fs::path folder = user.root / "plain";
  fs::create_directories(folder);
  // A file of the user's own makes the folder non-empty, which gives the question about a first
  // commit something to be about.
  base::atomic_file::write_file_atomic(folder / "notes.txt", "mine\n").ok();
  Screen s(folder);
  s.run("Set up project");
  EXPECT_EQ(s.heading(), "This folder has no history yet");
  EXPECT_EQ(s.texts("welcome-desc"),
            (std::vector<std::string>{
                "Olvet can set this project up either way. Without history there's no record of what changed or when, "
                "no way to undo a change after the fact, and nothing for Olvet to restore a landed change from — and "
                "your agent tools can't be pointed at the project, because the files that tell them about it name it "
                "by its repository.",
                "Turning this folder into a repository takes one step and doesn't change any of your files."}));
  EXPECT_EQ(s.texts("setup-choice"),
            std::vector<std::string>{"Also save the files already in this folder as a first commit"});
  EXPECT_EQ(s.texts("setup-choice-hint"),
            std::vector<std::string>{"Off by default. Olvet won't put files you haven't looked at into a commit; you "
                                     "can make the first commit yourself whenever you like."});
  EXPECT_EQ(s.texts("welcome-hint"),
            std::vector<std::string>{"Nothing has been written yet. You can make this folder a repository later and "
                                     "Olvet picks history up with no migration."});
  EXPECT_EQ(s.buttons(),
            (std::vector<std::string>{"Create a repository and set up", "Set up without history", "Cancel"}));
  ASSERT_NE(s.checkbox(), nullptr);
  EXPECT_EQ(*s.checkbox()->find_attr("type"), "checkbox");
  EXPECT_EQ(s.checkbox()->find_attr("checked"), nullptr);
  // One entry means notes.txt alone: the first job has run, yet no .git and no .olvet were made.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // The box follows the control both ways; the button reads it when clicked.
  Event on;
  on.checked = true;
  s.rt->fire(*s.checkbox(), "change", on);
  EXPECT_NE(s.checkbox()->find_attr("checked"), nullptr);
  // A default Event carries an unset checked value, so this second change turns the box off again
  // and the run below goes without a commit.
  s.rt->fire(*s.checkbox(), "change", Event{});
  EXPECT_EQ(s.checkbox()->find_attr("checked"), nullptr);
  s.run("Create a repository and set up");
  EXPECT_EQ(s.heading(), "Project is set up");
  const std::vector<std::string> lines = s.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "History: this folder is now a git repository, with .olvet/ ignored. Nothing has been committed — the "
            "files here stay untracked until you make your first commit.");
  EXPECT_EQ(lines[1], "Issue store: created " + olvet::ui::display_path(fs::canonical(folder) / ".olvet") + ".");
  EXPECT_TRUE(fs::exists(folder / ".git"));
  // HEAD resolves to nothing in a repository without commits, so the failing command proves that
  // none was made.
  EXPECT_FALSE(git_test::git_outcome(folder, {"rev-parse", "--verify", "HEAD"}).success());
  s.click("Open project");
  EXPECT_EQ(s.opened, std::vector<fs::path>{fs::canonical(folder)});
}

// Runs the same steps in two folders with the box on, the sole difference being a .gitignore that
// undoes the store's exclusion. In that case the commit has to be withheld, since it would carry
// the store with it.
TEST_F(SetupScreenTest, TheFirstCommitIsMadeOnlyWhileGitIgnoresTheStore) {
  for (const bool reincluded : {false, true}) {
    const fs::path folder = user.root / (reincluded ? "reincluded" : "ignored");
    fs::create_directories(folder);
    // In a .gitignore the last matching pattern wins, so the second line cancels the first and
    // .olvet/ is no longer ignored even though a rule for it is present.
    if (reincluded) base::atomic_file::write_file_atomic(folder / ".gitignore", ".olvet/\n!.olvet/\n").ok();
    Screen s(folder);
    s.run("Set up project");
    Event on;
    on.checked = true;
    s.rt->fire(*s.checkbox(), "change", on);
    s.run("Create a repository and set up");
    const std::vector<std::string> lines = s.lines();
    ASSERT_FALSE(lines.empty());
    if (reincluded) {
      EXPECT_EQ(lines[0],
                "History: this folder is now a git repository, with .olvet/ ignored, but the first commit could not be "
                "made — this folder's .gitignore re-includes .olvet/, and Olvet's store must never be committed, so "
                "nothing was committed. Remove that rule and make the first commit yourself. Your files are "
                "untouched; you can commit them yourself.");
      // The repository itself exists at this point; what must be missing is the commit.
      EXPECT_FALSE(git_test::git_outcome(folder, {"rev-parse", "--verify", "HEAD"}).success());
    } else {
      EXPECT_EQ(lines[0],
                "History: this folder is now a git repository, with .olvet/ ignored, and everything in it saved as the "
                "first commit (" +
                    git_test::git(folder, {"rev-parse", "--short", "HEAD"}) + ").");
    }
    // Holds for both folders: a first commit that could not be made is told in the report and does
    // not turn the set-up into a failure.
    EXPECT_EQ(s.heading(), "Project is set up");
  }
}

TEST_F(SetupScreenTest, WithoutHistoryGivesTheTwoHistoryLinesAStoreLineAndALibraryLine) {
  const fs::path folder = user.root / "bare";
  fs::create_directories(folder);
  Screen s(folder);
  s.run("Set up project");
  // The first run looks at the folder and ends in the question; the writing takes place in this
  // second one.
  s.run("Set up without history");
  EXPECT_EQ(s.heading(), "Project is set up");
  EXPECT_EQ(s.lines(), (std::vector<std::string>{
                           std::string(kNoHistory), std::string(kNoAgentFiles),
                           "Issue store: created " + olvet::ui::display_path(fs::canonical(folder) / ".olvet") + ".",
                           std::string(kSaved)}));
  // Declining history must leave no repository behind, while the store is still created in the
  // folder itself.
  EXPECT_FALSE(fs::exists(folder / ".git"));
  EXPECT_TRUE(fs::exists(folder / ".olvet" / "store.meta"));
}

// Cancels at two points, on the opening panel and on the question about history. In both the
// callback is called directly with no job queued, and the folder stays empty.
TEST_F(SetupScreenTest, CancelIsOfferedBeforeAnythingIsWritten) {
  const fs::path folder = user.root / "cancelled";
  fs::create_directories(folder);
  Screen s(folder);
  s.click("Cancel");
  EXPECT_EQ(s.cancelled, 1);
  EXPECT_EQ(s.rt->pending_jobs(), 0u);
  s.run("Set up project");
  s.click("Cancel");
  // The screen stays mounted after the first cancel because the callback merely counts, so the
  // second click brings the total to 2.
  EXPECT_EQ(s.cancelled, 2);
  EXPECT_EQ(s.rt->pending_jobs(), 0u);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(s.opened.empty());
}

// Clone a publishes a store, then b is cloned and its origin is pointed at a path that does not
// exist. The set-up can tell that a store is shared but cannot fetch it, so it must not start a
// rival one unless told to.
TEST_F(SetupScreenTest, AnUnreachableRemoteStoreDoesNotFinishUnlessANewStoreIsForced) {
  sharing_test::Origin origin;
  sharing_test::Clone a(origin);
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(), a.root).ok());
  ASSERT_EQ(sharing_test::commit(a), "Pushed");
  sharing_test::Clone b(origin);
  git_test::git(b.root, {"remote", "set-url", "origin", (user.root / "gone").string()});
  {
    // The inner block ends this screen before the forced one is built on the same folder.
    Screen s(b.root);
    s.run("Set up project");
    EXPECT_EQ(s.heading(), "Setup didn't finish");
    const std::vector<std::string> lines = s.lines();
    ASSERT_GE(lines.size(), 2u);
    // Compared by its beginning because the rest of the reason in brackets varies with the error
    // met.
    EXPECT_TRUE(
        lines.front().starts_with("Issue store: not created. This repo has a remote that already holds a "
                                  "store, and it couldn't be reached (Canonical store ref"))
        << lines.front();
    EXPECT_EQ(lines.back(), kNotSaved);
    // With no store there is nothing to open, so going back is the one choice offered.
    EXPECT_EQ(s.buttons(), std::vector<std::string>{"Back to your projects"});
    EXPECT_FALSE(olvet::model::model_paths::store_present(b.root));
  }
  Screen forced(b.root, true);
  // Same clone and same broken remote; the force flag alone changes the outcome from a refusal to
  // a created store.
  forced.run("Set up project");
  EXPECT_EQ(forced.heading(), "Project is set up");
  EXPECT_EQ(forced.lines().front(),
            "Issue store: created " + olvet::ui::display_path(fs::canonical(b.root) / ".olvet") + ".");
  EXPECT_EQ(forced.buttons(), (std::vector<std::string>{"Open project", "Back to your projects"}));
}

TEST_F(SetupScreenTest, ASetUpThatStopsOrWhoseWorkerDiesIsToldWithNoLinesAndNoOpen) {
  git_test::GitRepo repo;
  const fs::path codex = olvet::model::adapters::default_user_adapter_paths()->codex_config;
  fs::create_directories(codex.parent_path());
  // The user's configuration already has an entry named olvet that runs a different command. The
  // set-up stops on it, and the error has to name this file so that the user knows where to look.
  base::atomic_file::write_file_atomic(codex, "[mcp_servers.olvet]\ncommand = \"/elsewhere/olvet-fork\"\n").ok();
  {
    Screen s(repo.root);
    s.run("Set up project");
    EXPECT_EQ(s.heading(), "Setup didn't finish");
    ASSERT_NE(s.rt->find_class("welcome-error"), nullptr);
    EXPECT_NE(s.rt->find_class("welcome-error")->inner_text().find(codex.string()), std::string::npos);
    EXPECT_TRUE(s.lines().empty());
    // The list element is there but has no children, so the empty result above means no lines and
    // not a missing element.
    EXPECT_NE(s.rt->find_class("setup-lines"), nullptr);
    EXPECT_EQ(s.buttons(), std::vector<std::string>{"Back to your projects"});
  }
  // Goes through click() instead of run(), because run() would let the job complete; here its
  // worker has to die, and the screen must still leave the running panel with a message of its
  // own.
  Screen dying(repo.root);
  dying.click("Set up project");
  EXPECT_EQ(dying.rt->run_jobs_dying(), 1u);
  EXPECT_EQ(dying.heading(), "Setup didn't finish");
  EXPECT_EQ(dying.rt->find_class("welcome-error")->inner_text(), "setup did not finish");
  EXPECT_TRUE(dying.lines().empty());
  EXPECT_EQ(dying.buttons(), std::vector<std::string>{"Back to your projects"});
}

// The parent removes the screen while its job is still queued, so the result arrives with nothing
// left to show it.
TEST_F(SetupScreenTest, AnUnmountedScreenStillCompletesTheSetUpAndShowsNothing) {
  const fs::path folder = user.root / "left";
  fs::create_directories(folder);
  auto shown = std::make_shared<bool>(true);
  HeadlessRuntime rt([&](Cx& cx) {
    auto on = cx.state(true);
    *shown = on.get();
    Node root = olvet::ui::h("div");
    // The handler holds a copy of the state handle; setting it off makes the next render leave the
    // screen out.
    root.child(olvet::ui::h("button").cls("hide").on("click", [on](const Event&) { on.set(false); }));
    if (on.get()) {
      // Both callbacks are empty functions, which is fine as no button that would call them is
      // clicked here.
      setup::ProjectSetupScreenProps props{folder, false, {}, {}};
      root.child(cx.component("ProjectSetupScreen", "", props, &setup::ProjectSetupScreen));
    }
    return root;
  });
  rt.fire(*rt.find_text("Set up project"), "click");
  rt.fire(*rt.find_class("hide"), "click");
  EXPECT_FALSE(*shown);
  // Removing the screen does not take its job off the queue: one job still runs to its end, and
  // its result must not bring the card back.
  EXPECT_EQ(rt.run_jobs(), 1u);
  EXPECT_EQ(rt.find_class("welcome-card"), nullptr);
  // The folder is in no repository, so the completed work was the question: nothing written.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SetupScreenTest, AFolderNameWithMarkupIsShownAsText) {
  // The name contains a slash, so this is really two nested folders, "<" and "div><b>x", and
  // create_directories makes both. Shown together they would close a div and open a b element if
  // the path were not escaped.
  const fs::path folder = user.root / "</div><b>x";
  fs::create_directories(folder);
  Screen s(folder);
  EXPECT_EQ(s.texts("welcome-path"), std::vector<std::string>{setup::resolved_display(folder)});
  EXPECT_EQ(count_tag(s.rt->tree(), "b"), 0u);
  s.run("Set up project");
  s.run("Set up without history");
  // Checked again after the set-up because the report shows the path a second time, inside the
  // store line.
  EXPECT_EQ(count_tag(s.rt->tree(), "b"), 0u);
  // Index 2, since a set-up without history puts its two history lines first.
  EXPECT_EQ(s.lines()[2], "Issue store: created " + olvet::ui::display_path(fs::canonical(folder) / ".olvet") + ".");
  // The tree check covers elements; this one covers the escaping when the tree is written out as
  // HTML.
  EXPECT_EQ(s.rt->html().find("<b>"), std::string::npos);
}

}  // namespace
