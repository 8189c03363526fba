// The conflict, new-issue and erase dialogs in the real window, on a real store: their
// texts, rows and buttons as the page shows them, what each button writes, and a
// screenshot of each.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/model/workspace.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/app/utils.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace modals = olvet::ui::app::modals;
using namespace std::chrono_literals;
namespace utils = olvet::ui::app::utils;
using olvet::model::model_types::Issue;
using olvet::ui::Cx;
using olvet::ui::Node;
using olvet::ui::Signal;
using ui_project_test::Opened;
using ui_project_test::ProjectTest;

// Opens one dialog in a window over a project with two stored issues, works it by CSS selector,
// and compares the result in three places: the page, the app's signals and the store read back
// from disk. A test opens its dialog first, then clicks or types, then waits for a condition
// before checking, because a button's effect need not be there when the click returns.
class DialogsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
  }
  // Results come back as strings, which is why numbers and booleans are compared with "0" or
  // "true".
  std::string js(const std::string& script) { return window->eval(script); }
  // Gives a JSON array in document order, so one comparison covers count, order and text. The
  // selector is pasted between single quotes and must not contain one itself.
  std::string texts(const std::string& selector) {
    return js("JSON.stringify([...document.querySelectorAll('" + selector + "')].map(e => e.textContent))");
  }
  // Returns whether the condition was met within the ten seconds; callers assert on it so that a
  // timeout ends the test there.
  bool settle_until(const std::function<bool()>& done) { return pump_until(done, 10s); }
  // The dialog of `render` under the project, open while the flag is set.
  ui_host_test::MountedWindow* open_dialog(Node (*render)(Cx&, const Opened&)) {
    // The function pointer is captured by value, since the lambda is still called for renders
    // after this method has returned.
    auto* w = open_window([render](Cx& cx, const Opened& o) { return render(cx, o); }, {false, false, false});
    w->drain();
    return w;
  }
  // Loads the workspace afresh instead of asking the app, so a match proves the change reached the
  // store. A failed load and an unknown id both give nullopt.
  std::optional<Issue> stored(const std::string& id) {
    auto ws = olvet::model::workspace::Workspace::load(repo);
    if (!ws.ok()) return std::nullopt;
    for (const auto& i : ws->issues) {
      if (i.id == id) return i;
    }
    return std::nullopt;
  }
};

// Lets a test see the open flag that lives inside the rendered component; the bodies are plain
// functions and cannot capture it. It must be allocated before a body that assigns through it is
// rendered.
std::shared_ptr<Signal<bool>> dialog_open;

// Needs no open flag: the app's conflict signal decides whether the modal shows, and with no
// conflict set there is no overlay.
Node conflict_body(Cx& cx, const Opened& o) {
  return cx.component("ConflictModal", "", modals::ConflictModalProps{o.app}, &modals::ConflictModal);
}
Node new_issue_body(Cx& cx, const Opened& o) {
  // The state starts true, so the dialog is up at the first render. The same handle goes to the
  // modal and to the test, which therefore sees the modal close itself.
  const auto open = cx.state(true);
  *dialog_open = open;
  if (!open.get()) return olvet::ui::h("div").cls("closed");
  return cx.component("NewIssueModal", "", modals::NewIssueModalProps{open, o.app}, &modals::NewIssueModal);
}
Node reinit_body(Cx& cx, const Opened& o) {
  const auto open = cx.state(true);
  *dialog_open = open;
  // Once the flag falls the modal leaves the tree, as in the new-issue body.
  if (!open.get()) return olvet::ui::h("div").cls("closed");
  return cx.component("ReinitModal", "", modals::ReinitModalProps{open, o.app}, &modals::ReinitModal);
}

TEST_F(DialogsTest, TheConflictDialogShowsBothSidesAsTextAndResolves) {
  ASSERT_TRUE(open_dialog(&conflict_body));
  EXPECT_EQ(js("document.querySelectorAll('.modal-overlay').length"), "0");
  // Taken before either side edits; the checked save needs the issue as it was when editing began
  // to tell that the disk has moved on.
  const std::optional<Issue> baseline = shown("ISS-01");
  // The other writer changes only the title, and the title carries markup so that the same
  // conflict also shows how the dialog renders it.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "<script>window.hit=1</script> elsewhere"}).status, 0);
  // Changes the app's copy only, so from here the two sides differ in labels as well as in title.
  edit("ISS-01", [](Issue& i) { i.labels = {"mine"}; });
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue_checked(app(), "ISS-01", baseline, "Edited ISS-01", done); }));
  ASSERT_TRUE(settle_until([&] { return js("document.querySelectorAll('.modal-overlay').length") == "1"; }));
  // The hex escapes are UTF-8 bytes. A hex escape swallows every hex digit after it, so the space
  // behind the last one is what ends it.
  EXPECT_EQ(texts(".m-title"), "[\"\xe2\x9a\xa0\xef\xb8\x8f ISS-01 changed since you opened it\"]");
  EXPECT_EQ(texts(".warning-text"),
            "[\"Another writer edited ISS-01 on disk while you were working. Saving your version would overwrite "
            "that change \xe2\x80\x94 choose how to resolve it.\"]");
  // Labels differ too, but the other writer left them as in the baseline, so only the title is
  // expected as a row.
  EXPECT_EQ(texts(".m-body .flbl"), "[\"title\"]");
  EXPECT_EQ(texts(".conflict-tag"), "[\"Yours\",\"On disk\"]");
  EXPECT_EQ(texts(".conflict-val"),
            "[\"First thing to build\",\"<script>window.hit=1</script> elsewhere\"]");
  // The visible text alone would not show whether an element had been made. No script element in
  // the body and an unset window.hit together show that the title stayed text.
  EXPECT_EQ(js("document.querySelectorAll('.m-body script').length"), "0");
  EXPECT_EQ(js("String(window.hit)"), "undefined");
  EXPECT_EQ(texts(".modal-footer button"), "[\"Review later\",\"Take theirs\",\"Keep mine\"]");
  EXPECT_EQ(js("document.querySelector('.modal').className"), "modal modal-danger");
  EXPECT_EQ(js("document.querySelectorAll('.m-close').length"), "0");
  window->snapshot("conflict");

  // Neither the overlay nor the box closes it; "Review later" drops it, the edit stays.
  window->click(".modal-overlay");
  window->click(".modal");
  // Lets both clicks take effect before the signal is read; otherwise the check could pass too
  // early.
  window->drain();
  EXPECT_TRUE(app().conflict.peek());
  window->click(".modal-footer .btn-secondary");
  ASSERT_TRUE(settle_until([&] { return !app().conflict.peek(); }));
  EXPECT_EQ(shown("ISS-01")->labels, std::vector<std::string>{"mine"});

  // Keep mine writes the dashboard's version.
  EXPECT_FALSE(saved([&](utils::SaveDone done) { utils::persist_issue(app(), "ISS-01", "Edited ISS-01", done); }));
  // The plain save meets the conflict again, because postponing it left the other writer's title
  // in the store.
  ASSERT_TRUE(settle_until([&] { return js("document.querySelectorAll('.btn-primary').length") == "1"; }));
  window->click(".btn-primary");
  ASSERT_TRUE(settle_until([&] { return !app().conflict.peek(); }));
  // Reads the store, not the app, which already had this label before the button was pressed.
  EXPECT_EQ(stored("ISS-01")->labels, std::vector<std::string>{"mine"});
  EXPECT_EQ(toast_texts().back(), "ok:Kept your version of ISS-01");

  // No tracked field differs; a named writer.
  olvet::ui::app::state::IssueConflict quiet{"ISS-02", {}, *shown("ISS-02"), *shown("ISS-02"), "ann"};
  // Sets the signal directly, without a save, to get a case with identical sides. The writer's
  // name replaces "Another writer" in the warning.
  app().conflict.set(quiet);
  ASSERT_TRUE(settle_until([&] { return js("document.querySelectorAll('.hint-text').length") == "1"; }));
  EXPECT_EQ(texts(".hint-text"), "[\"The records differ but no tracked field changed.\"]");
  EXPECT_EQ(js("document.querySelector('.warning-text').textContent.startsWith('ann edited ISS-02')"), "true");
  // Take theirs puts the stored version on screen.
  window->click(".modal-footer button:nth-child(2)");
  ASSERT_TRUE(settle_until([&] { return !app().conflict.peek(); }));
  EXPECT_EQ(toast_texts().back(), "ok:Adopted the latest ISS-02");
}

TEST_F(DialogsTest, TheNewIssueDialogCreatesOnlyWhatIsValidAndKeepsWhatWasTyped) {
  dialog_open = std::make_shared<Signal<bool>>();
  ASSERT_TRUE(open_dialog(&new_issue_body));
  EXPECT_EQ(texts(".m-title"), "[\"New Issue\"]");
  EXPECT_EQ(texts(".flbl"), "[\"Title\",\"Category\",\"Status\",\"Labels\",\"Source File\"]");
  // Pairs each input's value with its placeholder, which tells prefilled fields (category, source
  // file) from those that only show a hint.
  EXPECT_EQ(js("JSON.stringify([...document.querySelectorAll('.modal-input')].map(e => [e.value, e.placeholder]))"),
            "[[\"\",\"What needs to be done?\"],[\"ISS\",\"BUG\"],[\"\",\"core, frontend, ux\"],"
            "[\"issues-active.md\",\"issues-active.md\"]]");
  EXPECT_EQ(js("document.querySelector('select.sel').value"), "ACTIVE");
  EXPECT_EQ(texts("select.sel option"), "[\"Active\",\"Backlog\",\"Done\"]");
  EXPECT_EQ(js("document.querySelector('.btn-primary').disabled"), "true");
  // Three blanks do not count as a title, so the button has to stay disabled.
  window->input(".fgroup:nth-child(1) .modal-input", "   ");
  window->drain();
  EXPECT_EQ(js("document.querySelector('.btn-primary').disabled"), "true");
  window->snapshot("new-issue");

  // A document the service refuses: the toast, the dialog stays with its fields.
  window->input(".fgroup:nth-child(1) .modal-input", "Made in the dialog");
  window->input(".fgroup:nth-child(5) .modal-input", "/etc/outside.md");
  // Splits at the commas into " core", " ", " ux" and an empty piece; trimming and dropping the
  // blanks leaves core and ux, as the stored issue shows below.
  window->input(".fgroup:nth-child(4) .modal-input", " core, , ux,");
  ASSERT_TRUE(settle_until([&] { return js("document.querySelector('.btn-primary').disabled") == "false"; }));
  // Recorded before the click so that the refused attempt can be shown to have committed nothing.
  const std::string tip = store_tip(repo);
  window->click(".btn-primary");
  ASSERT_TRUE(settle_until([&] { return !toast_texts().empty(); }));
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // rest of the message is left open.
  EXPECT_EQ(toast_texts().back().rfind("error:Failed: ", 0), 0u) << toast_texts().back();
  EXPECT_TRUE(dialog_open->peek());
  EXPECT_EQ(js("document.querySelector('.fgroup:nth-child(1) .modal-input').value"), "Made in the dialog");
  EXPECT_EQ(store_tip(repo), tip);

  // A valid one: saved, committed, the dialog closed.
  window->input(".fgroup:nth-child(5) .modal-input", "issues-active.md");
  // Title and labels are not typed again: the issue created next is built from what survived the
  // refusal.
  window->change("select.sel", "BACKLOG");
  window->drain();
  window->click(".btn-primary");
  ASSERT_TRUE(settle_until([&] { return !dialog_open->peek(); }));
  EXPECT_EQ(toast_texts().back(), "ok:Created #ISS-03 Made in the dialog");
  const std::optional<Issue> made = stored("ISS-03");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->labels, (std::vector<std::string>{"core", "ux"}));
  EXPECT_EQ(made->status, olvet::model::model_types::Status::Backlog);
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit UI store mutation");
  // Stands at one after two attempts, so the refused one was not counted.
  EXPECT_EQ(opened->local_revision.peek(), 1u);
}

TEST_F(DialogsTest, TheEraseDialogNeedsThePhraseAndKeepsHistoryAndDecisions) {
  // Made before the erase so that there is a decision for it to spare.
  ASSERT_EQ(olvet({"decision", "new", "Keep this decision"}).status, 0);
  dialog_open = std::make_shared<Signal<bool>>();
  ASSERT_TRUE(open_dialog(&reinit_body));
  EXPECT_EQ(texts(".m-title"), "[\"\xe2\x9a\xa0\xef\xb8\x8f Reinitialize Tracker\"]");
  // The backslashes are doubled because JSON.stringify escapes the quotes inside the label.
  EXPECT_EQ(texts(".flbl"), "[\"Type \\\"rnrzl oa xridtv\\\" to confirm\"]");
  EXPECT_EQ(js("document.querySelector('.btn-danger').disabled"), "true");
  // One letter short of the phrase, the closest miss by length.
  window->input(".modal-input", "rnrzl oa xridt");
  window->drain();
  EXPECT_EQ(js("document.querySelector('.btn-danger').disabled"), "true");
  window->input(".modal-input", "  RNRZL OA XRIDTV ");
  ASSERT_TRUE(settle_until([&] { return js("document.querySelector('.btn-danger').disabled") == "false"; }));
  window->snapshot("erase");
  window->click(".btn-danger");
  ASSERT_TRUE(settle_until([&] { return !dialog_open->peek(); }));
  EXPECT_EQ(toast_texts().back(), "ok:Reinitialized");
  EXPECT_TRUE(app().issues.peek().empty());
  // A fresh load shows that the erase reached the store and did not merely empty the app's list.
  auto ws = olvet::model::workspace::Workspace::load(repo);
  ASSERT_TRUE(ws.ok());
  EXPECT_TRUE(ws->issues.empty());
  EXPECT_EQ(ws->decisions.size(), 1u);
  // The erased issues stay in the store ref's history.
  EXPECT_EQ(git_result(repo, {"cat-file", "-e", "refs/olvet/store~1:.olvet/records/issues/ISS-01.rec"}).status, 0);
  // cat-file -e exits with 0 only if the object exists. The record is found in the parent commit
  // and not in the tip, so the erase was added as a new commit on top of the old ones.
  EXPECT_NE(git_result(repo, {"cat-file", "-e", "refs/olvet/store:.olvet/records/issues/ISS-01.rec"}).status, 0);
}

TEST(ConfirmationPhraseTest, Cases) {
  const struct {
    const char* typed;
    bool confirmed;
  } cases[] = {{"rnrzl oa xridtv", true}, {"RNRZL OA XRIDTV", true}, {" \t rnrzl oa xridtv \n", true},
               {"rnrzl oa xridt", false}, {"rnrzl oa xridtv now", false}, {"rnrzl  oa xridtv", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(modals::phrase_confirmed(c.typed), c.confirmed) << c.typed;
}

TEST(IssueFieldDisplayTest, EachField) {
  Issue i;
  i.title = "T";
  i.status = olvet::model::model_types::Status::Declined;
  i.description = "D";
  i.resolution = "R";
  i.labels = {"a", "b"};
  i.files = {"f"};
  i.depends_on = {"x:ISS-1", "ISS-2"};
  // Three empty comments are enough, since the display gives their number and not their text.
  i.comments.resize(3);
  i.owner_id = "ann";
  i.source_file = "issues.md";
  const struct {
    const char* field;
    const char* text;
  } cases[] = {{"title", "T"},           {"status", "DECLINED"},   {"description", "D"},
               {"resolution", "R"},      {"labels", "a, b"},       {"files", "f"},
               {"links", ""},            {"depends_on", "x:ISS-1, ISS-2"}, {"decision_refs", ""},
               {"comments", "3 comment(s)"}, {"milestone", ""},    {"owner_id", "ann"},
               {"source_file", "issues.md"}, {"timestamps", "(changed: timestamps)"}};
  // Lists are joined with a comma and a space in their own order, empty fields give an empty
  // string, and timestamps give a fixed note instead of a value.
  for (const auto& c : cases) EXPECT_EQ(modals::issue_field_display(i, c.field), c.text) << c.field;
}

}  // namespace
