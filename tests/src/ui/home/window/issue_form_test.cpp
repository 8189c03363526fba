// The issue form in a real window: both modes' markup, the four checks in their order,
// what a submission carries, the owner choice as the page shows it, and real typing.

#include "src/ui/home/issue_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
namespace form = olvet::ui::home::issue_form;
using form::IssueFormProps;
using form::V3FormSeed;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using ui_host_test::mount;
using ui_host_test::Recorder;

// Drives the issue form in a real window through clicks, input events and real key presses, then
// checks its markup and what it reports. The props turn the form's callbacks into strings in a
// Recorder, so a whole submission compares as one line. The form's state belongs to its mount key:
// m.set with another key starts afresh from the new seed, while the same key keeps what was typed.
// The recorded list is shared by the props made from one Recorder, so a test that submits
// repeatedly clears it in between.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

// Builds props whose callbacks write to the recorder. The two people and three decisions are fixed
// here; the tests' nth-child positions and expected option lists depend on their order.
IssueFormProps props(const Recorder& rec, V3FormSeed seed) {
  IssueFormProps p;
  p.seed = std::move(seed);
  p.people = {{"ann", "Ann"}, {"bo", "Bo"}};
  p.decision_options = {{"DEC-1", "One runner"}, {"DEC-2", "One table"}, {"DEC-3", "One parser"}};
  // Flattens a submission into one text: id, title, category, status, owner, labels, decisions and
  // body, split by bars. A missing id reads "(new)" and a missing owner "(none)", which keeps them
  // apart from empty strings. The lambda holds its own copy of the pointer to the calls, not a
  // reference to the recorder.
  p.on_submit = [calls = rec.calls](form::V3FormSubmit s) {
    calls->push_back("submit:" + s.id.value_or("(new)") + "|" + s.title + "|" + s.category + "|" + s.status + "|" +
                     s.owner.value_or("(none)") + "|" + join(s.labels) + "|" + join(s.decisions) + "|" + s.body);
  };
  p.on_cancel = rec.call("cancel");
  p.on_delete = rec.with_text("delete");
  return p;
}

// A complete, valid seed that passes the form's checks unchanged, so a test can alter one field
// and save at once.
V3FormSeed edit_seed() {
  V3FormSeed seed;
  seed.id = "UI-4";
  seed.title = "Show the rows";
  // The blanks are deliberate: edit mode has no category field, so the trimming to "ui" shows up
  // in the submission alone.
  seed.category = " ui ";
  seed.status = "backlog";
  seed.owner = "bo";
  seed.labels = "ux, fix";
  seed.decisions = {"DEC-2"};
  seed.concrete_change = "add rows";
  seed.main_surface = "home";
  seed.proof_of_done = "a test";
  seed.out_of_scope = "the rest";
  return seed;
}

// Gives an empty string when no message is shown, since joining no matches yields one.
std::string error_text(ui_host_test::MountedWindow& w) { return texts(w, ".ferror"); }

TEST(IssueFormWindowTest, BothModesMarkup) {
  Recorder rec;
  auto m = mount(&form::IssueForm, props(rec, edit_seed()), "UI-4");
  ASSERT_TRUE(m.window);
  EXPECT_EQ(classes(*m.window, "#root > div"), "inspector open");
  // Direct children with tag, class and text pin the header's order too. The badge and the heading
  // sit in one element, hence the run-together "EDITEdit issue".
  EXPECT_EQ(m->eval("Array.from(document.querySelector('.ihead').children).map(e => e.tagName + '.' + e.className + "
                    "'=' + e.textContent).join(' | ')"),
            "BUTTON.iback=‹ Cancel | DIV.idt=EDITEdit issue | BUTTON.iclose=✕");
  EXPECT_EQ(texts(*m.window, ".idt .iid"), "EDIT");
  EXPECT_EQ(texts(*m.window, ".idt h3"), "Edit issue");
  EXPECT_EQ(texts(*m.window, ".ibody > .iform > label.fl"),
            "Title | Status | Owner | Labels / urgency tier | Governing decisions (required) | Concrete change | Main "
            "surface | Proof of done | Out of scope");
  // Nine labels, each followed by its control, then one closing DIV without a label. Status and
  // decisions are DIVs because they are built from chips and rows, not form controls.
  EXPECT_EQ(m->eval("Array.from(document.querySelector('.iform').children).map(e => e.tagName).join(' ')"),
            "LABEL INPUT LABEL DIV LABEL SELECT LABEL INPUT LABEL DIV LABEL TEXTAREA LABEL TEXTAREA LABEL TEXTAREA "
            "LABEL TEXTAREA DIV");
  EXPECT_EQ(attrs(*m.window, "input.ffield", "placeholder"), "What needs to happen | ux, fix, important");
  // Reads the live value property, which holds what a field contains now; the attribute would not
  // follow later typing.
  EXPECT_EQ(m->eval("Array.from(document.querySelectorAll('input.ffield, textarea')).map(e => e.value).join(' | ')"),
            "Show the rows | ux, fix | add rows | home | a test | the rest");
  EXPECT_EQ(classes(*m.window, "textarea"), "ffield ftext | ffield ftext | ffield ftext | ffield ftext");
  EXPECT_EQ(attrs(*m.window, "textarea", "placeholder"), "- | - | - | -");
  EXPECT_EQ(texts(*m.window, ".fchips span"), "Active | Backlog | Done");
  EXPECT_EQ(classes(*m.window, ".fchips span"), "fchip | fchip on | fchip");
  // Lists the options as value=text, then the select's live value after ">". The unassigned option
  // has the empty value.
  EXPECT_EQ(m->eval("Array.from(document.querySelectorAll('select.ffield option')).map(o => o.value + '=' + "
                    "o.textContent).join(',') + '>' + document.querySelector('select.ffield').value"),
            "=— unassigned —,ann=Ann,bo=Bo>bo");
  EXPECT_EQ(classes(*m.window, ".fdeclist > div"), "fdec | fdec on | fdec");
  // Unselected boxes have no text, so the middle check mark stands between two empty entries.
  EXPECT_EQ(texts(*m.window, ".fdec-box"), " | ✓ | ");
  EXPECT_EQ(texts(*m.window, ".fdec-id"), "DEC-1 | DEC-2 | DEC-3");
  EXPECT_EQ(texts(*m.window, ".fdec-title"), "One runner | One table | One parser");
  EXPECT_EQ(m->eval("Array.from(document.querySelector('.factions').children).map(e => e.tagName + '.' + e.className "
                    "+ '=' + e.textContent).join(' | ')"),
            "BUTTON.fbtn primary contrast-cta=Save changes | BUTTON.fbtn=Cancel | SPAN.grow= | BUTTON.fbtn "
            "danger=Delete");
  EXPECT_EQ(count(*m.window, ".ferror"), 0);

  // The new key discards the UI-4 state, and the seed without an id puts the form into new mode.
  m.set(props(rec, V3FormSeed{}), "new");
  EXPECT_EQ(texts(*m.window, ".idt"), "NEWNew issue");
  EXPECT_EQ(texts(*m.window, "label.fl"),
            "Title | Category (id prefix, e.g. ui) | Status | Owner | Labels / urgency tier | Governing decisions "
            "(required) | Concrete change | Main surface | Proof of done | Out of scope");
  // New mode has a category input in second place. So input:nth-of-type(2) means the category here
  // but the labels in edit mode, where they are the second input.
  EXPECT_EQ(attrs(*m.window, "input.ffield", "placeholder"), "What needs to happen | ui | ux, fix, important");
  EXPECT_EQ(classes(*m.window, ".fchips span"), "fchip on | fchip | fchip");  // an empty status is active
  EXPECT_EQ(property(*m.window, "select.ffield", "value"), "");
  // Neither the spacer nor the delete button exists for an issue without an id; a spacer would
  // appear as an empty entry.
  EXPECT_EQ(texts(*m.window, ".factions > *"), "Create issue | Cancel");
  EXPECT_TRUE(rec.seen().empty());
}

// Each save reports the first check that fails: title, category, the four scope texts, then the
// decisions. The test repairs one at a time, so each message proves that the earlier checks
// passed.
TEST(IssueFormWindowTest, TheChecksInTheirOrderAndTheMessageStays) {
  Recorder rec;
  auto m = mount(&form::IssueForm, props(rec, V3FormSeed{}), "new");
  ASSERT_TRUE(m.window);
  const char* save = ".fbtn.primary";
  // Two spaces and an em space: the title check has to count Unicode white space as blank, not
  // just ASCII.
  m->input("input.ffield:nth-of-type(1)", "  \u2003");
  m->click(save);
  EXPECT_EQ(error_text(*m.window), "Title is required.");
  EXPECT_EQ(property(*m.window, "input.ffield:nth-of-type(1)", "value"), "  \u2003");  // left as typed
  m->snapshot("title-required");
  m->input("input.ffield:nth-of-type(1)", "  A new issue ");
  EXPECT_EQ(error_text(*m.window), "Title is required.");  // correcting does not clear it
  m->input("input.ffield:nth-of-type(2)", "   ");
  m->click(save);
  EXPECT_EQ(error_text(*m.window), "Category (id prefix) is required.");
  m->input("input.ffield:nth-of-type(2)", " ui ");
  // Three of the four scope texts are filled; the fourth stays empty to show that one gap is
  // enough to fail.
  m->input("textarea:nth-of-type(1)", "  the change  ");
  m->input("textarea:nth-of-type(2)", "the surface");
  m->input("textarea:nth-of-type(3)", "the proof");
  m->click(save);
  EXPECT_EQ(error_text(*m.window), "All four scope-contract fields are required.");
  m->input("textarea:nth-of-type(4)", "\tthe rest\n");
  m->click(save);
  EXPECT_EQ(error_text(*m.window), "Link at least one governing decision.");
  // Selected, then deselected: the same message.
  m->click(".fdec:nth-child(3)");
  m->click(".fdec:nth-child(3)");
  m->click(save);
  EXPECT_EQ(error_text(*m.window), "Link at least one governing decision.");
  EXPECT_TRUE(rec.seen().empty());
  // DEC-3 is picked before DEC-1, against the list order, so that the submission reveals which
  // order is kept.
  m->click(".fdec:nth-child(3)");
  m->click(".fdec:nth-child(1)");
  // Splitting at commas and trimming gives a, blank, b, blank, a. Blanks are dropped but the
  // repeated label stays: "a,b,a".
  m->input("input.ffield:nth-of-type(3)", " a, ,b,, a ");
  m->click(save);
  EXPECT_EQ(rec.seen(), std::vector<std::string>{
                            "submit:(new)|A new issue|ui|active|(none)|a,b,a|DEC-3,DEC-1|**Concrete change:** the "
                            "change\n**Main surface:** the surface\n**Proof of done:** the proof\n**Out of scope:** "
                            "the rest"});
  // A valid submission leaves the message for the host to close the form.
  EXPECT_EQ(error_text(*m.window), "Link at least one governing decision.");
}

// Runs a table of edits against one window, each on a fresh form, and compares the whole
// submission.
TEST(IssueFormWindowTest, WhatAnEditSends) {
  Recorder rec;
  // One row: the seed to start from, the steps to take before saving (which may hold checks of
  // their own), and the expected line without its "submit:" prefix.
  struct Case {
    const char* name;
    V3FormSeed seed;
    std::function<void(ui_host_test::MountedWindow&)> act;
    std::string sent;
  } cases[] = {
      {"as seeded: the category trimmed, the status as held", edit_seed(), [](auto&) {},
       "UI-4|Show the rows|ui|backlog|bo|ux,fix|DEC-2|**Concrete change:** add rows\n**Main surface:** home\n**Proof "
       "of done:** a test\n**Out of scope:** the rest"},
      {"declined seed: no chip on, sent as declined",
       [] {
         V3FormSeed s = edit_seed();
         // No chip stands for this status, so none is lit, yet saving must not replace it with one
         // of the three on offer.
         s.status = "declined";
         return s;
       }(),
       [](auto& w) { EXPECT_EQ(classes(w, ".fchip.on"), ""); },
       "UI-4|Show the rows|ui|declined|bo|ux,fix|DEC-2|**Concrete change:** add rows\n**Main surface:** home\n**Proof "
       "of done:** a test\n**Out of scope:** the rest"},
      {"a chip clicked",
       edit_seed(),
       [](auto& w) {
         w.click(".fchip:nth-child(3)");
         EXPECT_EQ(classes(w, ".fchips span"), "fchip | fchip | fchip on");
         w.click(".fchip:nth-child(3)");  // chips do not toggle
       },
       "UI-4|Show the rows|ui|done|bo|ux,fix|DEC-2|**Concrete change:** add rows\n**Main surface:** home\n**Proof of "
       "done:** a test\n**Out of scope:** the rest"},
      {"decisions in selection order, an unshown seed decision kept",
       [] {
         V3FormSeed s = edit_seed();
         // DEC-9 is not among the options, so no row is marked, though the form still holds it.
         s.decisions = {"DEC-9"};
         return s;
       }(),
       [](auto& w) {
         EXPECT_EQ(count(w, ".fdec.on"), 0);
         w.click(".fdec:nth-child(1)");
         w.click(".fdec:nth-child(2)");
         w.click(".fdec:nth-child(3)");
         // The held list goes from DEC-9 to 9,1 then 9,1,2 then 9,1,2,3; this second click on the
         // first row removes DEC-1 and leaves 9,2,3.
         w.click(".fdec:nth-child(1)");
       },
       "UI-4|Show the rows|ui|backlog|bo|ux,fix|DEC-9,DEC-2,DEC-3|**Concrete change:** add rows\n**Main surface:** "
       "home\n**Proof of done:** a test\n**Out of scope:** the rest"},
      {"unassigned chosen", edit_seed(), [](auto& w) { w.change("select.ffield", ""); },
       "UI-4|Show the rows|ui|backlog|(none)|ux,fix|DEC-2|**Concrete change:** add rows\n**Main surface:** "
       "home\n**Proof of done:** a test\n**Out of scope:** the rest"},
  };
  auto m = mount(&form::IssueForm, props(rec, edit_seed()), "first");
  ASSERT_TRUE(m.window);
  for (const Case& c : cases) {
    // The case name serves as the mount key. Without a new key the form would keep the previous
    // case's state and ignore this seed.
    m.set(props(rec, c.seed), c.name);
    rec.calls->clear();
    c.act(*m.window);
    m->click(".fbtn.primary");
    // Comparing the whole list also catches a second submission or a stray callback.
    EXPECT_EQ(rec.seen(), std::vector<std::string>{"submit:" + c.sent}) << c.name;
  }
  rec.calls->clear();
  // The last case's form is still mounted, as saving does not close it. Back, close and Cancel
  // share one callback, and Delete passes the issue's id.
  m->click(".iback");
  m->click(".iclose");
  m->click(".factions .fbtn:nth-child(2)");
  m->click(".fbtn.danger");
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"cancel", "cancel", "cancel", "delete:UI-4"}));
}

TEST(IssueFormWindowTest, AnUnknownOwnerStaysInTheStateWhileThePageShowsNone) {
  Recorder rec;
  V3FormSeed seed = edit_seed();
  seed.owner = "ghost";
  auto m = mount(&form::IssueForm, props(rec, seed), "UI-4");
  ASSERT_TRUE(m.window);
  // No option has the value "ghost", so nothing is selected; index 0 would mean the page had
  // fallen back to unassigned.
  EXPECT_EQ(property(*m.window, "select.ffield", "selectedIndex"), "-1");
  // Renders caused by typing elsewhere do not copy the select's own value back.
  m->input("input.ffield:nth-of-type(1)", "Show the rows again");
  m->input("input.ffield:nth-of-type(2)", "ux");
  EXPECT_EQ(property(*m.window, "select.ffield", "selectedIndex"), "-1");
  m->click(".fbtn.primary");
  ASSERT_EQ(rec.seen().size(), 1u);
  // Cut before the decisions, so this compares the fields up to the labels. The owner is still
  // "ghost" although the select shows nothing.
  EXPECT_EQ(rec.seen()[0].substr(0, rec.seen()[0].find("|DEC")), "submit:UI-4|Show the rows again|ui|backlog|ghost|ux");
  // A choice made on the page is what the page and the state hold.
  m->change("select.ffield", "ann");
  EXPECT_EQ(property(*m.window, "select.ffield", "value"), "ann");
  m->input("input.ffield:nth-of-type(1)", "Once more");
  EXPECT_EQ(property(*m.window, "select.ffield", "value"), "ann");
  // The earlier submission is still recorded; clearing makes entry 0 the next one.
  rec.calls->clear();
  m->click(".fbtn.primary");
  EXPECT_NE(rec.seen().at(0).find("|backlog|ann|"), std::string::npos) << rec.seen().at(0);
}

// The seed counts only when a key is first mounted, whereas people and decision options are taken
// from the current props.
TEST(IssueFormWindowTest, ANewSeedChangesNothingAndNewOptionsShow) {
  Recorder rec;
  auto m = mount(&form::IssueForm, props(rec, edit_seed()), "UI-4");
  ASSERT_TRUE(m.window);
  m->input("input.ffield:nth-of-type(1)", "Typed title");
  IssueFormProps next = props(rec, V3FormSeed{});  // no id, other values: same key, same form
  next.people.push_back({"cy", "Cy"});
  // DEC-2 keeps its mark under a new title because the selection is held by id; DEC-7 arrives
  // unselected.
  next.decision_options = {{"DEC-7", "Seven"}, {"DEC-2", "Two"}};
  m.set(next);
  EXPECT_EQ(property(*m.window, "input.ffield:nth-of-type(1)", "value"), "Typed title");
  EXPECT_EQ(texts(*m.window, ".idt .iid"), "EDIT");
  EXPECT_EQ(texts(*m.window, "select.ffield option"), "— unassigned — | Ann | Bo | Cy");
  EXPECT_EQ(property(*m.window, "select.ffield", "value"), "bo");
  EXPECT_EQ(texts(*m.window, ".fdec-id"), "DEC-7 | DEC-2");
  EXPECT_EQ(classes(*m.window, ".fdeclist > div"), "fdec | fdec on");
  // The id held since mounting is reported, even though the current props' seed has none.
  m->click(".fbtn.danger");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"delete:UI-4"});
}

TEST(IssueFormWindowTest, RealTypingIntoTheTitleDeliversEveryCharacter) {
  Recorder rec;
  V3FormSeed seed = edit_seed();
  // The field starts empty so that its value can equal the typed text exactly.
  seed.title.clear();
  auto m = mount(&form::IssueForm, props(rec, seed), "UI-4");
  ASSERT_TRUE(m.window);
  const auto [x, y] = m->screen_point("input.ffield:nth-of-type(1)");
  // A real click gives the field focus before the keys are sent; the short sleep separates the
  // pointer's move from the press.
  m->xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  const std::string typed = "Rows, typed: 100%";
  m->xdotool({"type", "--delay", "30", typed});
  // Every character reaches the field and, through the state, the submitted title; how
  // many renders that took depends on the machine's load.
  EXPECT_TRUE(olvet::ui::host::pump_until(
      [&] { return property(*m.window, "input.ffield:nth-of-type(1)", "value") == typed; }, 15s))
      << property(*m.window, "input.ffield:nth-of-type(1)", "value");
  // Saving waits until the field holds the full text, since a click during typing would submit a
  // partial title.
  m->click(".fbtn.primary");
  ASSERT_EQ(rec.seen().size(), 1u);
  // "submit:" is 7 characters and "UI-4|" is 5, so with the 17 typed characters the first 29 are
  // compared.
  EXPECT_EQ(rec.seen()[0].substr(0, 7 + 5 + typed.size()), "submit:UI-4|" + typed);
  m->snapshot("typed");
}

}  // namespace
