// The inspector panel and its comment thread in a real window: records of every kind
// become the page facts the stylesheet and the user rely on, and clicks, inputs and real
// pointer presses on the page reach the callbacks through the bridge.

#include "src/ui/home/inspector.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/model/display.hpp"
#include "src/ui/home/issues.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
namespace insp = olvet::ui::home::inspector;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using insp::InspectorProps;
using insp::V3Inspector;
using insp::V3PersonOption;
using ui_host_test::mount;
using ui_host_test::Recorder;

// The order matters: Ann comes first, so she is the hand-off choice tests expect before anyone
// picks, and the tests that shorten the list index into it. "me" matches the default current
// person of record() and is expected to be missing from the choices of an issue that "me" owns.
const std::vector<mt::Person> kPeople = {
    {"ann", "Ann Marie", {}, {}, {}}, {"me", "Me Myself", {}, {}, {}}, {"bo", "Bo", {}, {}, {}}};

// Copies ids and names in the given order and filters nobody out. The owner is still in this list,
// so leaving that entry out of the hand-off select is work the panel has to do, and the tests
// check it.
std::vector<V3PersonOption> options(const std::vector<mt::Person>& people) {
  std::vector<V3PersonOption> out;
  for (const auto& p : people) out.push_back({p.user_id, p.name});
  return out;
}

// Builds the smallest issue the tests need. The id is moved into the record first, so the title is
// built from i.id and not from the moved-from parameter. The fixed time is what later appears as
// "recorded 2024-05-01".
mt::Issue issue(std::string id, mt::Status status = mt::Status::Active) {
  mt::Issue i;
  i.id = std::move(id);
  i.title = "Title of " + i.id;
  i.status = status;
  i.recorded_at = "2024-05-01T09:30:00Z";
  return i;
}

// The record of `target` as the dashboard makes it, among the other issues of the project.
V3Inspector record(const mt::Issue& target, const std::vector<mt::Issue>& others = {},
                   const std::vector<mt::Person>& people = kPeople, std::optional<std::string> current = "me") {
  // The target shares one list with the other issues because facts about its children, such as the
  // status dots and the ready-to-resolve block, come from their own records. A test that needs
  // those facts passes the children in others.
  std::vector<mt::Issue> all = {target};
  all.insert(all.end(), others.begin(), others.end());
  // Runs the real projection rather than filling in an inspector record by hand, so the tests also
  // cover how owner, names and statuses are derived. With people and current left at their
  // defaults, an issue owned by "me" comes out as mine.
  const ip::IssueRows rows(ip::build_issue_rows(olvet::model::display::project_issues(all, false), people, current, {}));
  // The lookup is dereferenced without a check, so the target's id has to survive the projection;
  // it was put in the list above. The record is returned by value because rows ends with this
  // function.
  return rows.get(target.id)->target();
}

// Every callback, recording its calls as "name:payload".
InspectorProps props(const Recorder& rec, V3Inspector target, std::vector<V3PersonOption> people = options(kPeople),
                     std::optional<insp::V3RestoreHandoff> restore = std::nullopt) {
  // All callbacks write into the one list behind rec.calls, so a test can compare the exact
  // sequence across different kinds of action, and an empty list means that none of them ran.
  InspectorProps p;
  p.target = std::move(target);
  p.people = std::move(people);
  p.restore = std::move(restore);
  p.on_exit = rec.call("exit");
  p.on_ref = rec.with_text("ref");
  p.on_plan = rec.with_text("plan");
  p.on_edit = rec.with_text("edit");
  // The lambda copies the pointer to the call list, not the Recorder. What it pushes is therefore
  // what rec.seen() reports, and rec.calls->clear() empties the same list between steps.
  p.on_ownership = [calls = rec.calls](insp::V3OwnershipRequest r) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // std::decay_t removes the const reference from the visited type, without which no
          // comparison here would match. The branches are constexpr because v.to has to compile
          // for the hand-off alternative alone. A request of a kind not listed would leave no
          // entry.
          if constexpr (std::is_same_v<T, insp::V3OwnershipRequest::Start>) calls->push_back("start:" + v.id);
          if constexpr (std::is_same_v<T, insp::V3OwnershipRequest::Stop>) calls->push_back("stop:" + v.id);
          if constexpr (std::is_same_v<T, insp::V3OwnershipRequest::Handoff>) {
            // Records the issue and the receiver together, so handing ISS-2 to bo reads
            // "handoff:ISS-2>bo" and a wrong receiver fails the comparison.
            calls->push_back("handoff:" + v.id + ">" + v.to);
          }
          if constexpr (std::is_same_v<T, insp::V3OwnershipRequest::Takeover>) calls->push_back("takeover:" + v.id);
        },
        r.value);
  };
  p.on_comment = [calls = rec.calls](std::string id, std::string text) { calls->push_back("comment:" + id + ":" + text); };
  // The index is the comment's zero-based place in the list the panel was last given, so an edit
  // to the second comment of ISS-5 reads "comment-edit:ISS-5:1:" followed by the new text.
  p.on_comment_edit = [calls = rec.calls](std::string id, std::size_t i, std::string text) {
    calls->push_back("comment-edit:" + id + ":" + std::to_string(i) + ":" + text);
  };
  p.on_comment_delete = [calls = rec.calls](std::string id, std::size_t i) {
    calls->push_back("comment-delete:" + id + ":" + std::to_string(i));
  };
  return p;
}

// Joins id and ownership epoch, so ISS-2 at epoch 0 gives "ISS-2:0" and becomes "ISS-2:1" once
// ownership has moved on. A record with no ownership counts as epoch 0. The panel drops its local
// values when this key changes.
std::string key_of(const V3Inspector& r) {
  return r.id + ":" + std::to_string(r.ownership ? r.ownership->ownership_epoch : 0);
}

// One window is mounted and then given each record in turn, so every case also checks that nothing
// of the previous ownership state is left on the page.
TEST(InspectorPanelWindowTest, OwnershipAsTheCurrentPersonSeesIt) {
  Recorder rec;
  mt::Issue available = issue("ISS-1");
  // A value other than zero shows that the epoch text comes from the record; the other cases leave
  // it alone and expect "epoch 0".
  available.ownership_epoch = 3;
  mt::Issue mine = issue("ISS-2");
  mine.owner_id = "me";
  mt::Issue other = issue("ISS-3");
  other.owner_id = "bo";
  mt::Issue done = issue("ISS-4", mt::Status::Done);
  done.completed_by = "ann";
  // With the owner as the one registered person there is nobody to hand off to, which should give
  // a notice in place of the select and leave Stop as the single button.
  const std::vector<mt::Person> alone = {{"me", "Me Myself", {}, {}, {}}};
  // In choice, "none" expects the notice that nobody else is registered, and an empty string skips
  // the check. Other values list the options as value=text, then ">" and the selected value:
  // "ann=Ann Marie,bo=Bo>ann" means two options with Ann selected.
  struct Case {
    const char* name;
    V3Inspector record;
    std::vector<V3PersonOption> people;
    std::string state, label, epoch, action_classes, action_texts, choice;
  } cases[] = {
      {"available", record(available), options(kPeople), "ownership-state available", "Available", "epoch 3",
       "ownership-action primary", "Start", ""},
      {"mine, two others", record(mine), options(kPeople), "ownership-state mine", "You are working on this",
       "epoch 0", "ownership-action | ownership-action", "Stop | Hand off", "ann=Ann Marie,bo=Bo>ann"},
      {"mine, alone", record(mine, {}, alone), options(alone), "ownership-state mine", "You are working on this",
       "epoch 0", "ownership-action", "Stop", "none"},
      {"other", record(other), options(kPeople), "ownership-state other", "Bo is working on this", "epoch 0",
       "ownership-action takeover", "Take over", ""},
      {"done", record(done), options(kPeople), "ownership-state done", "Done by Ann Marie", "epoch 0", "", "", ""},
  };
  auto m = mount(&insp::Inspector, props(rec, cases[0].record, cases[0].people), key_of(cases[0].record));
  ASSERT_TRUE(m.window);
  for (const Case& c : cases) {
    // The key changes along with the record, as each case has its own issue id. The two cases for
    // ISS-2 share the key "ISS-2:0", so between them the panel stays and just the people offered
    // change.
    m.set(props(rec, c.record, c.people), key_of(c.record));
    EXPECT_EQ(classes(*m.window, ".ownership-summary > span:first-child"), c.state) << c.name;
    EXPECT_EQ(texts(*m.window, ".ownership-state"), c.label) << c.name;
    EXPECT_EQ(texts(*m.window, ".ownership-epoch"), c.epoch) << c.name;
    EXPECT_EQ(texts(*m.window, ".iblock.ownership-block > .k"), "Ownership") << c.name;
    EXPECT_EQ(classes(*m.window, ".ownership-actions button"), c.action_classes) << c.name;
    EXPECT_EQ(texts(*m.window, ".ownership-actions button"), c.action_texts) << c.name;
    // The container itself must be gone when there is nothing to do, as for a done issue.
    // Comparing button texts alone would not notice an empty container left behind.
    EXPECT_EQ(count(*m.window, ".ownership-actions"), c.action_texts.empty() ? 0 : 1) << c.name;
    if (c.choice == "none") {
      EXPECT_EQ(texts(*m.window, ".ownership-empty"), "No other registered person") << c.name;
      EXPECT_EQ(count(*m.window, "select"), 0);
    } else if (!c.choice.empty()) {
      // Reads the options and the selected value from the live page in one string, so the order of
      // the options and the preselected first candidate are compared together.
      const std::string choice =
          m->eval("Array.from(document.querySelectorAll('select.ownership-person option')).map(o => o.value + '=' + "
                  "o.textContent).join(',') + '>' + document.querySelector('select.ownership-person').value");
      EXPECT_EQ(choice, c.choice) << c.name;
      // The first candidate counts as chosen from the start, so the hand-off button can be pressed
      // without touching the select.
      EXPECT_EQ(property(*m.window, ".ownership-actions button:last-child", "disabled"), "false");
    }
    m->snapshot("ownership-" + home_window_test::file_label(c.name));
  }
  // Showing a record must not act on it: after five records have been rendered, no callback may
  // have run.
  EXPECT_TRUE(rec.seen().empty());
}

// Each case shows a record, acts on the page and compares the whole list of calls. A second,
// unwanted callback fails the case just as a missing one does.
TEST(InspectorPanelWindowTest, ActionsReachTheirCallbacks) {
  Recorder rec;
  mt::Issue mine = issue("ISS-2");
  mine.owner_id = "me";
  mine.decomposed_from = "ISS-1";
  mine.decomposed_into = {"ISS-5", "ISS-6"};
  mine.depends_on = {"ISS-9"};
  mine.decision_refs = {"DEC-3"};
  mine.links = {"ISS-8"};
  mine.labels = {"ux"};
  mt::Issue declined = issue("ISS-7", mt::Status::Declined);
  declined.superseded_by = "ISS-10";
  mt::Issue available = issue("ISS-11");
  mt::Issue other = issue("ISS-12");
  other.owner_id = "ann";
  V3Inspector planned = record(available);
  // Plans are put straight into the projected record. The get needs the body to hold the issue
  // alternative. The default plan has an empty id, which is why its click is expected as "plan:"
  // with nothing after the colon.
  std::get<insp::V3InspectorBody::Issue>(planned.body.value).plans = {{"", "Default", false},
                                                                       {"plan-old-1", "Old", true}};
  // The act receives the mounted window and does what a user would do; calls holds the exact
  // entries expected from it, in order. An empty list means that the action must reach no
  // callback.
  struct Case {
    const char* name;
    V3Inspector record;
    std::function<void(ui_host_test::MountedWindow&)> act;
    std::vector<std::string> calls;
  } cases[] = {
      {"back", record(mine), [](auto& w) { w.click(".iback"); }, {"exit"}},
      {"close", record(mine), [](auto& w) { w.click(".iclose"); }, {"exit"}},
      {"edit", record(mine), [](auto& w) { w.click(".iedit"); }, {"edit:ISS-2"}},
      {"start", record(available), [](auto& w) { w.click(".ownership-action.primary"); }, {"start:ISS-11"}},
      {"stop", record(mine), [](auto& w) { w.click(".ownership-actions button:first-child"); }, {"stop:ISS-2"}},
      {"hand off to the first candidate", record(mine),
       [](auto& w) { w.click(".ownership-actions button:last-child"); }, {"handoff:ISS-2>ann"}},
      {"hand off to the one chosen", record(mine),
       [](auto& w) {
         // The select is changed first and the button pressed after, so the request has to carry
         // the panel's current choice; without the change it would go to Ann, as the case before
         // shows.
         w.input("select.ownership-person", "bo");
         w.click(".ownership-actions button:last-child");
       },
       {"handoff:ISS-2>bo"}},
      {"take over", record(other), [](auto& w) { w.click(".ownership-action.takeover"); }, {"takeover:ISS-12"}},
      {"parent", record(mine), [](auto& w) { w.click(".lineage-up .pill"); }, {"ref:ISS-1"}},
      {"child", record(mine), [](auto& w) { w.click(".fork-children .pill:nth-child(2)"); }, {"ref:ISS-6"}},
      {"dependency", record(mine), [](auto& w) { w.click(".pill.dep:not([title])"); }, {"ref:ISS-9"}},
      {"decision and link", record(mine),
       [](auto& w) {
         // The positions rely on the order in the row: the decision is the second pill, the link
         // the third and the label the last. A change to that order in the panel moves these
         // selectors too.
         w.click(".pillrow .pill.dec:nth-child(2)");
         w.click(".pillrow .pill.dec:nth-child(3)");
         w.click(".pillrow .pill:last-child");  // a label opens nothing
       },
       {"ref:DEC-3", "ref:ISS-8"}},
      {"replacement", record(declined), [](auto& w) { w.click(".retired .pill"); }, {"ref:ISS-10"}},
      {"default and archived plan", planned,
       [](auto& w) {
         // Both pills answer through the same callback, so an archived plan can still be opened
         // and is told from the default by its id.
         w.click(".pillrow .pill:nth-child(1)");
         w.click(".pillrow .pill:nth-child(2)");
       },
       {"plan:", "plan:plan-old-1"}},
      {"a press on the header moves no callback", record(mine), [](auto& w) { w.click(".ihead h3"); }, {}},
  };
  auto m = mount(&insp::Inspector, props(rec, cases[0].record), "first");
  ASSERT_TRUE(m.window);
  for (const Case& c : cases) {
    // The case name serves as the key, so each case starts with a fresh panel. Several cases show
    // the same ISS-2 record, and Bo chosen in one of them must not carry over to the next.
    m.set(props(rec, c.record), c.name);
    // Cleared after the new record is set and before the action, so the comparison covers what the
    // action itself caused.
    rec.calls->clear();
    c.act(*m.window);
    EXPECT_EQ(rec.seen(), c.calls) << c.name;
  }
  m.set(props(rec, planned), "plans");
  // The titles tell the open plan from the archived one, and the count in the block's heading
  // takes in both.
  EXPECT_EQ(attrs(*m.window, ".pillrow .pill", "title"), "open plan | archived plan");
  EXPECT_EQ(texts(*m.window, ".iblock > .k"), "Ownership | Plans · 2");
}

TEST(InspectorPanelWindowTest, HandOffIsDisabledWhileNobodyIsChosen) {
  Recorder rec;
  mt::Issue mine = issue("ISS-2");
  mine.owner_id = "me";
  auto m = mount(&insp::Inspector, props(rec, record(mine)), "ISS-2:0");
  ASSERT_TRUE(m.window);
  // A candidate whose id is empty: chosen at mount, it leaves the button disabled.
  const std::vector<V3PersonOption> blank = {{"", "Nobody"}, {"bo", "Bo"}};
  // The new key makes the panel start again with this list, so the first entry, the one with the
  // empty id, is what it picks on its own.
  m.set(props(rec, record(mine), blank), "ISS-2:1");
  EXPECT_EQ(property(*m.window, ".ownership-actions button:last-child", "disabled"), "true");
  m->click(".ownership-actions button:last-child");
  // Takes the disabled attribute away behind the panel's back, so that the next click does reach
  // the handler. The trailing 'ok' just gives the script a plain value to return.
  m->eval("document.querySelector('.ownership-actions button:last-child').disabled = false; 'ok'");
  m->click(".ownership-actions button:last-child");  // the handler checks again
  EXPECT_TRUE(rec.seen().empty());
  m->input("select.ownership-person", "bo");
  EXPECT_EQ(property(*m.window, ".ownership-actions button:last-child", "disabled"), "false");
  m->click(".ownership-actions button:last-child");
  // The list was never cleared, so the single entry also proves that the two earlier clicks with
  // nobody chosen sent nothing.
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"handoff:ISS-2>bo"});
}

// The people offered change under an open panel (the list read after the record, a person
// gone): the hand-off goes to the person the list shows.
TEST(InspectorPanelWindowTest, HandOffGoesToThePersonShownWhenThoseOfferedChange) {
  Recorder rec;
  mt::Issue mine = issue("ISS-2");
  mine.owner_id = "me";
  const std::vector<mt::Person> alone = {{"me", "Me Myself", {}, {}, {}}};
  // Starts with no candidate at all, so the panel has no choice to remember when the real list
  // arrives under the same key.
  auto m = mount(&insp::Inspector, props(rec, record(mine, {}, alone), options(alone)), "ISS-2:0");
  ASSERT_TRUE(m.window);
  EXPECT_EQ(texts(*m.window, ".ownership-empty"), "No other registered person");
  // The key stays the same, so the panel is not started again. A choice fixed at mount would still
  // be empty here; Ann has to be taken from the new list, in the select and in the button's state
  // alike.
  m.set(props(rec, record(mine)), "ISS-2:0");
  EXPECT_EQ(property(*m.window, "select.ownership-person", "value"), "ann");
  EXPECT_EQ(property(*m.window, ".ownership-actions button:last-child", "disabled"), "false");
  m->click(".ownership-actions button:last-child");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"handoff:ISS-2>ann"});
  // Bo chosen, then gone from the people: the list and the button move to Ann.
  rec.calls->clear();
  m->input("select.ownership-person", "bo");
  const std::vector<mt::Person> without_bo = {kPeople[0], kPeople[1]};
  // Bo was chosen by hand but is no longer offered. The remembered choice has to give way to the
  // first remaining person, or the request would name someone the select does not show.
  m.set(props(rec, record(mine, {}, without_bo), options(without_bo)), "ISS-2:0");
  EXPECT_EQ(property(*m.window, "select.ownership-person", "value"), "ann");
  m->click(".ownership-actions button:last-child");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"handoff:ISS-2>ann"});
}

// A table of records, each with the texts, classes and counts expected on the page. Cases list
// just the facts that set them apart, so a failure names both the case and the selector.
TEST(InspectorPanelWindowTest, RecordsToPageFacts) {
  Recorder rec;
  mt::Issue superseded = issue("ISS-7", mt::Status::Declined);
  superseded.superseded_by = "ISS-10";
  superseded.retire_reason = "folded into ISS-10";
  mt::Issue reason = issue("ISS-8", mt::Status::Declined);
  reason.retire_reason = "not needed";
  mt::Issue bare = issue("ISS-9", mt::Status::Declined);
  mt::Issue umbrella = issue("ISS-20");
  umbrella.decomposed_into = {"ISS-21", "ISS-22"};
  mt::Issue child_done = issue("ISS-21", mt::Status::Done);
  mt::Issue child_done2 = issue("ISS-22", mt::Status::Done);
  // Shares the id ISS-22 with the done child above. The two are used in different cases, so the
  // same umbrella is seen once with all children done and once with a child still in backlog.
  mt::Issue child_backlog = issue("ISS-22", mt::Status::Backlog);
  // Copied after the children were set, so it differs from the umbrella in status alone. It shows
  // that a closed parent is not offered for resolving again.
  mt::Issue umbrella_done = umbrella;
  umbrella_done.status = mt::Status::Done;
  mt::Issue scoped = issue("ISS-30");
  // The marker splits the description: the text before it is expected in the Context block, and
  // "add a field" in the Scope contract block under the label "Concrete change".
  scoped.description = "Some context first.\n**Concrete change:** add a field";
  // Once a resolution has a labelled part, the text before the label is not shown in its rows: the
  // page is expected to hold "Why" and "because", without "ignored lead".
  scoped.resolution = "ignored lead **Why:** because";
  scoped.files = {"src/a.cpp", "src/b.cpp"};
  mt::Issue plain_resolution = issue("ISS-31", mt::Status::Done);
  // With no label inside, the whole text becomes one row without a label cell. The outer spaces go
  // and the line break reads as a space, giving "Fixed it for good".
  plain_resolution.resolution = "  Fixed it\nfor good  ";
  mt::Issue markdown = issue("ISS-33");
  markdown.description =
      "Seen with **bold** words and `code`:\n\n- one\n- two\n\n<b>raw</b> markup\n**Concrete change:** add *a* field";
  mt::Issue blank_resolution = issue("ISS-32");
  // The middle character is an em space, so a trim that knows just the ASCII blanks would leave
  // text behind and show an empty Resolution row.
  blank_resolution.resolution = " \u2003 ";
  blank_resolution.recorded_at.reset();
  // Starts as an ordinary active issue and is then turned into one from a linked project by hand.
  // Without ownership the whole ownership block has to go, while Edit and the comments stay.
  V3Inspector linked = record(issue("LIB-1"));
  linked.linked_project = "lib";
  linked.ownership.reset();
  linked.owner_initials.reset();

  struct Fact {
    const char* selector;
    const char* what;  // "text", "class" or "count"
    std::string expected;
  };
  struct Case {
    const char* name;
    V3Inspector record;
    std::optional<insp::V3RestoreHandoff> restore;
    std::vector<Fact> facts;
  } cases[] = {
      {"declined, replaced",
       record(superseded),
       std::nullopt,
       {{"#root > div", "class", "inspector open"},
        {".ihead .badge", "class", "badge declined"},
        {".ihead .badge", "text", "SUPERSEDED"},
        {".iedit", "count", "0"},
        {".retired > .k", "text", "Superseded"},
        {".retired .lineage-up", "text", "replaced byISS-10"},
        {".retired .pill", "class", "pill dec clickable"},
        {".retired .cv", "class", "cv prewrap"},
        {".retired .cv", "text", "folded into ISS-10"},
        {"aside.icomments", "count", "1"}}},
      {"declined with a reason",
       record(reason),
       std::nullopt,
       {{".ihead .badge", "text", "DECLINED"}, {".retired > .k", "text", "Declined"}, {".retired .pill", "count", "0"}}},
      {"declined with neither", record(bare), std::nullopt, {{".retired", "count", "0"}, {".iedit", "count", "0"}}},
      {"umbrella ready",
       record(umbrella, {child_done, child_done2}),
       std::nullopt,
       {{".resolve-parent > .k", "text", "Ready to resolve"},
        {".resolve-parent .crow .cv", "text",
         "All decomposed children are done — this umbrella is ready for its Resolution Contract. Fill it in, then "
         "run done to close the parent."},
        {".fork-head", "text", "⑂split into 2"},
        {".fork-children .sdot", "class", "sdot done | sdot done"},
        {".fork-children .pill", "text", "ISS-21 | ISS-22"}}},
      {"umbrella with a child in backlog",
       record(umbrella, {child_done, child_backlog}),
       std::nullopt,
       {{".resolve-parent", "count", "0"}, {".fork-children .sdot", "class", "sdot done | sdot backlog"}}},
      {"umbrella done", record(umbrella_done, {child_done, child_done2}), std::nullopt, {{".resolve-parent", "count", "0"}}},
      {"restore",
       record(plain_resolution),
       insp::V3RestoreHandoff{"abc123"},
       {{".restore-handoff > .k", "text", "Restore"},
        {".restore-handoff .crow .cv", "text",
         "This landing is verified against current history. To walk the project back to it, ask your agent to run "
         "olvet_restore op:preview id:ISS-31, review the preview together, then approve op:apply with the preview's "
         "expected head. The rewind is one forward snapshot commit — history is kept and nothing is force-pushed."},
        {".restore-handoff .mono", "text", "olvet_restore op:preview id:ISS-31 | op:apply"},
        {".restore-handoff > .imeta", "text", "landing commit abc123"},
        {".crow.res .cv", "text", "Fixed it for good"},
        {".crow.res .ck", "count", "0"}}},
      {"scope contract and resolution",
       record(scoped),
       std::nullopt,
       {{"#root > div", "class", "inspector open issue-mode"},
        {".iblock > .k", "text",
         "Ownership | Context | Scope contract | Resolution | Files · 2"},
        {".iblock:nth-of-type(3) .crow .cv", "text", "Some context first."},  // after the recorded note
        {".iblock:nth-of-type(4) .crow", "text", "Concrete changeadd a field"},
        {".iblock:nth-of-type(4) .crow > div", "class", "ck | cv md"},
        {".crow.res", "text", "Whybecause"},
        {".pill.file", "text", "src/a.cpp | src/b.cpp"},
        {".ibody > .imeta", "text", "recorded 2024-05-01"},
        {".ochip", "count", "0"}}},
      // The description as Markdown, as the issue modal renders it: raw markup is text.
      {"markdown description",
       record(markdown),
       std::nullopt,
       {{".iblock:nth-of-type(3) .cv.md strong", "text", "bold"},
        {".iblock:nth-of-type(3) .cv.md .md-inline-code", "text", "code"},
        {".iblock:nth-of-type(3) .cv.md li", "text", "one | two"},
        {".iblock:nth-of-type(3) .cv.md b", "count", "0"},
        {".iblock:nth-of-type(4) .cv.md em", "text", "a"}}},
      {"blank resolution, no time", record(blank_resolution), std::nullopt,
       {{".crow.res", "count", "0"}, {".ibody > .imeta", "count", "0"}}},
      {"linked project",
       linked,
       std::nullopt,
       {{"#root > div", "class", "inspector open"},
        {".imeta.linked", "text", "linked · lib · read-only"},
        {".iedit", "text", "Edit"},
        {".ownership-block", "count", "0"},
        {"aside.icomments", "count", "1"}}},
  };
  auto m = mount(&insp::Inspector, props(rec, cases[0].record), "first");
  ASSERT_TRUE(m.window);
  for (const Case& c : cases) {
    // Each case has its own name as key, so the panel starts fresh. The restore value goes in with
    // the props because it is not part of the record.
    m.set(props(rec, c.record, options(kPeople), c.restore), c.name);
    for (const Fact& f : c.facts) {
      // Copied into a std::string so that the comparisons below look at characters and not at
      // pointers. Whatever is neither "text" nor "class" is treated as a count and compared as
      // decimal text.
      const std::string what = f.what;
      const std::string actual = what == "text"    ? texts(*m.window, f.selector)
                                 : what == "class" ? classes(*m.window, f.selector)
                                                   : std::to_string(count(*m.window, f.selector));
      EXPECT_EQ(actual, f.expected) << c.name << ": " << f.selector;
    }
    m->snapshot(home_window_test::file_label(c.name));
  }
}

TEST(InspectorPanelWindowTest, TheHeaderAndFooterInOrder) {
  Recorder rec;
  mt::Issue i = issue("ISS-2");
  i.owner_id = "ann";
  auto m = mount(&insp::Inspector, props(rec, record(i)), "ISS-2:0");
  ASSERT_TRUE(m.window);
  // Reads every direct child of the header as tag, class and text, so a missing, added or moved
  // element shows up. The chip's "AM" is the initials of Ann Marie, the owner.
  EXPECT_EQ(m->eval("Array.from(document.querySelector('.ihead').children).map(e => e.tagName + '.' + "
                    "e.getAttribute('class') + '=' + e.textContent).join(' | ')"),
            "BUTTON.iback=‹ Back | DIV.idt=ISS-2Title of ISS-2 | SPAN.badge active=ACTIVE | SPAN.ochip=AM | "
            "BUTTON.iedit=Edit | BUTTON.iclose=✕");
  EXPECT_EQ(attrs(*m.window, ".ochip", "title"), "owner");
  EXPECT_EQ(texts(*m.window, ".idt .iid"), "ISS-2");
  EXPECT_EQ(texts(*m.window, ".idt h3"), "Title of ISS-2");
  EXPECT_EQ(texts(*m.window, ".ifoot"), "Esc · ‹ Back · ✕ — three ways back");
  EXPECT_EQ(texts(*m.window, ".ifoot .kbd"), "Esc | ‹ Back | ✕");
  // The header, the columns and the footer must be the panel's only children, in this order; the
  // next check does the same for the body and the comments inside the columns.
  EXPECT_EQ(m->eval("Array.from(document.querySelector('#root > div').children).map(e => e.className).join(' ')"),
            "ihead icols ifoot");
  EXPECT_EQ(m->eval("Array.from(document.querySelector('.icols').children).map(e => e.tagName + '.' + "
                    "e.className).join(' ')"),
            "DIV.ibody ASIDE.icomments");
}

TEST(InspectorPanelWindowTest, ADecisionShowsItsSectionsAndNoIssueParts) {
  Recorder rec;
  // Filled in by hand because record() goes through the issue projection and so yields issues.
  V3Inspector d;
  d.id = "DEC-4";
  d.title = "Use the one runner";
  d.status_label = "ACCEPTED";
  d.status_key = "accepted";
  d.recorded_date = "2024-02-02";
  insp::V3InspectorBody::Decision body;
  body.decision = "Run git through one runner.";
  // Problem and scope hold nothing but blanks, one of them an em space. Both rows must be left
  // out, so the Rationale block is expected to show the rule alone.
  body.problem = " ";
  body.scope = "\u2003";
  body.rule = "All children go through it.";
  body.related_issues = {"ISS-3"};
  body.related_files = {"src/run.cpp"};
  d.body.value = body;
  V3Inspector blank = d;
  // Replaces the body with an empty decision while the id, title and date stay. The panel then has
  // to leave out every section rather than show headings with nothing under them.
  std::get<insp::V3InspectorBody::Decision>(blank.body.value) = insp::V3InspectorBody::Decision{};
  auto m = mount(&insp::Inspector, props(rec, d), "DEC-4:0");
  ASSERT_TRUE(m.window);
  EXPECT_EQ(classes(*m.window, "#root > div"), "inspector open");
  EXPECT_EQ(texts(*m.window, ".iblock > .k"), "Decision | Rationale | Related issues · files");
  EXPECT_EQ(texts(*m.window, ".crow.res .cv"), "Run git through one runner.");
  // The count of siblings includes the recorded note at the top of the body, so the third one is
  // Rationale, although it is the second section.
  EXPECT_EQ(texts(*m.window, ".iblock:nth-of-type(3) .crow"), "RuleAll children go through it.");
  EXPECT_EQ(classes(*m.window, ".pillrow span"), "pill dec clickable | pill file");
  EXPECT_EQ(count(*m.window, "aside"), 0);
  EXPECT_EQ(count(*m.window, ".ownership-block"), 0);
  EXPECT_EQ(count(*m.window, ".iedit"), 0);
  EXPECT_EQ(texts(*m.window, ".ibody > .imeta"), "recorded 2024-02-02");
  m->click(".pill.dec");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"ref:ISS-3"});
  m->snapshot("decision");
  m.set(props(rec, blank), "DEC-4:1");
  EXPECT_EQ(texts(*m.window, ".iblock > .k"), "");
}

// Local values live as long as the key does, while callbacks are replaced on each set. The two
// recorders show which set of callbacks answered.
TEST(InspectorPanelWindowTest, AKeyStartsFreshAndTheSameKeyKeepsLocalValuesWithTheNewCallbacks) {
  Recorder first;
  Recorder second;
  mt::Issue mine = issue("ISS-2");
  mine.owner_id = "me";
  V3Inspector r = record(mine);
  auto m = mount(&insp::Inspector, props(first, r), key_of(r));
  ASSERT_TRUE(m.window);
  m->input(".ceditor textarea", "half typed");
  m->input("select.ownership-person", "bo");
  // Same key, new callbacks: the values stay and the new callbacks answer.
  m.set(props(second, r), key_of(r));
  EXPECT_EQ(property(*m.window, ".ceditor textarea", "value"), "half typed");
  EXPECT_EQ(property(*m.window, "select.ownership-person", "value"), "bo");
  m->click(".ownership-actions button:last-child");
  // The choice was made while the first callbacks were in place, yet the click came after they
  // were replaced. A handler that held on to the old ones would record the hand-off here.
  EXPECT_TRUE(first.seen().empty());
  EXPECT_EQ(second.seen(), std::vector<std::string>{"handoff:ISS-2>bo"});
  // The request carried out: a higher epoch, a new key, fresh values.
  mine.ownership_epoch = 1;
  // The record is projected again from the changed issue, which moves the key from "ISS-2:0" to
  // "ISS-2:1". Both the half-typed comment and the choice of Bo have to be gone.
  const V3Inspector after = record(mine);
  m.set(props(second, after), key_of(after));
  EXPECT_EQ(key_of(after), "ISS-2:1");
  EXPECT_EQ(property(*m.window, ".ceditor textarea", "value"), "");
  EXPECT_EQ(property(*m.window, "select.ownership-person", "value"), "ann");
  EXPECT_EQ(texts(*m.window, ".ownership-epoch"), "epoch 1");
}

TEST(InspectorDragWindowLongTest, APressOnTheHeaderMovesTheWindowAndOneOnItsButtonsDoesNot) {
  Recorder rec;
  mt::Issue i = issue("ISS-2");
  i.owner_id = "me";
  auto m = mount(&insp::Inspector, props(rec, record(i)), "ISS-2:0");
  ASSERT_TRUE(m.window);
  // Presses at the element's place on the screen and moves in two steps of 40 by 30 pixels, 80 by
  // 60 in all, with pauses between the steps before the button is released.
  const auto drag = [&](const char* selector) {
    const auto [x, y] = m->screen_point(selector);
    m->xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.4",
                "mousemove", "--sync", std::to_string(x + 40), std::to_string(y + 30), "sleep", "0.1", "mousemove",
                "--sync", std::to_string(x + 80), std::to_string(y + 60), "sleep", "0.3", "mouseup", "1"});
    m->drain();  // the press has reached its handler, which started a move or did not
  };
  for (const char* button : {".iedit", ".iback", ".iclose"}) {
    // Taken anew for each button, so the comparison covers that one drag and does not depend on
    // where the window stood earlier.
    const auto before = m->geometry();
    drag(button);
    const auto after = m->geometry();
    EXPECT_EQ(after.x, before.x) << button;
    EXPECT_EQ(after.y, before.y) << button;
  }
  const auto before = m->geometry();
  drag(".ihead h3");
  // The window's new place may not be known as soon as the button is released, so the check keeps
  // pumping events for up to five seconds until the offset is exactly 80 and 60.
  EXPECT_TRUE(olvet::ui::host::pump_until(
      [&] { const auto g = m->geometry(); return g.x == before.x + 80 && g.y == before.y + 60; }, 5s))
      << "the window stayed at " << m->geometry().x << "," << m->geometry().y;
}

// Puts the comments straight into a projected ISS-5, so the tests control author, date and text
// directly. The record's body must hold the issue alternative for the get to work.
V3Inspector with_comments(std::vector<insp::V3Comment> comments) {
  mt::Issue i = issue("ISS-5");
  V3Inspector r = record(i);
  std::get<insp::V3InspectorBody::Issue>(r.body.value).comments = std::move(comments);
  return r;
}

TEST(InspectorCommentsWindowTest, TheThreadAndTheComposer) {
  Recorder rec;
  auto m = mount(&insp::Inspector, props(rec, with_comments({})), "ISS-5:0");
  ASSERT_TRUE(m.window);
  EXPECT_EQ(texts(*m.window, ".icomments .ch"), "Comments · 0");
  EXPECT_EQ(texts(*m.window, ".clist .cempty"), "No comments yet.");
  EXPECT_EQ(attrs(*m.window, ".ceditor textarea", "placeholder"), "Leave a note…");
  EXPECT_EQ(texts(*m.window, ".ceditor .cpost"), "Comment");

  // Set without a key, so the panel that showed the empty thread goes on and has to follow the new
  // list. The second comment has neither author nor date: a dash stands for the name and the date
  // element is left out.
  m.set(props(rec, with_comments({{"ann", "2024-05-01", "first\nline two"}, {"", "", "anonymous"}})));
  EXPECT_EQ(texts(*m.window, ".icomments .ch"), "Comments · 2");
  EXPECT_EQ(count(*m.window, ".cempty"), 0);
  EXPECT_EQ(m->eval("Array.from(document.querySelectorAll('.cmt .cmeta')).map(e => Array.from(e.children).map(c => "
                    "c.tagName + (c.className ? '.' + c.className : '') + '=' + c.textContent).join(',')).join(' | ')"),
            "B=ann,SPAN=2024-05-01,SPAN.cmt-actions=edit× | B=—,SPAN.cmt-actions=edit×");
  EXPECT_EQ(attrs(*m.window, ".cmt-actions span", "title"), "Edit | Delete | Edit | Delete");
  EXPECT_EQ(classes(*m.window, ".cmt-actions span"), "cmt-act | cmt-act danger | cmt-act | cmt-act danger");
  EXPECT_EQ(classes(*m.window, ".cmt > div:last-child"), "ctext prewrap | ctext prewrap");
  EXPECT_EQ(texts(*m.window, ".ctext"), "first\nline two | anonymous");

  // Spaces only: nothing is sent and the spaces stay.
  m->input(".ceditor textarea", "   ");
  m->click(".ceditor .cpost");
  EXPECT_TRUE(rec.seen().empty());
  EXPECT_EQ(property(*m.window, ".ceditor textarea", "value"), "   ");
  // Sent trimmed, inner breaks kept; the field empties.
  m->input(".ceditor textarea", "\u2003 a note\n  with lines  \n");
  m->click(".ceditor .cpost");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"comment:ISS-5:a note\n  with lines"});
  EXPECT_EQ(property(*m.window, ".ceditor textarea", "value"), "");
  // Delete at once, with the index.
  rec.calls->clear();
  // The second comment on the page has index 1 in the list. The single entry expected also means
  // that no further confirmation stands between the click and the callback.
  m->click(".cmt:nth-child(2) .cmt-act.danger");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"comment-delete:ISS-5:1"});
}

TEST(InspectorCommentsWindowTest, EditingSavingAndCancelling) {
  Recorder rec;
  const std::vector<insp::V3Comment> comments = {{"ann", "2024-05-01", "first"}, {"bo", "2024-05-02", "second"}};
  auto m = mount(&insp::Inspector, props(rec, with_comments(comments)), "ISS-5:0");
  ASSERT_TRUE(m.window);
  m->click(".cmt:nth-child(2) .cmt-act:not(.danger)");
  EXPECT_EQ(property(*m.window, ".cmt-edit textarea", "value"), "second");
  EXPECT_EQ(texts(*m.window, ".cmt-edit-row button"), "Save | Cancel");
  EXPECT_EQ(classes(*m.window, ".cmt-edit-row button"), "cpost | cmt-cancel");
  // The comment being edited shows its editor in place of its text, so the first comment's text is
  // the one left.
  EXPECT_EQ(texts(*m.window, ".ctext"), "first");
  m->snapshot("editor");
  // Opening another comment's editor drops the unsaved text.
  m->input(".cmt-edit textarea", "unsaved");
  m->click(".cmt:nth-child(1) .cmt-act:not(.danger)");
  // At most one editor is open. Opening the first comment's editor closes the second's, and the
  // new field starts from the first comment's own text, not from "unsaved".
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 1);
  EXPECT_EQ(property(*m.window, ".cmt:nth-child(1) .cmt-edit textarea", "value"), "first");
  m->click(".cmt-cancel");
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 0);
  EXPECT_TRUE(rec.seen().empty());
  // Saved trimmed.
  m->click(".cmt:nth-child(2) .cmt-act:not(.danger)");
  m->input(".cmt-edit textarea", "  second, better \n");
  m->click(".cmt-edit .cpost");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"comment-edit:ISS-5:1:second, better"});
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 0);
  // Cleared and saved: closes, sends nothing.
  rec.calls->clear();
  m->click(".cmt:nth-child(1) .cmt-act:not(.danger)");
  m->input(".cmt-edit textarea", " \n ");
  m->click(".cmt-edit .cpost");
  EXPECT_TRUE(rec.seen().empty());
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 0);
  // The props still hold the old list, so the second comment reads "second" even though an edit
  // was sent. The panel shows what it is given and does not change a comment's text by itself.
  EXPECT_EQ(texts(*m.window, ".ctext"), "first | second");
}

TEST(InspectorCommentsWindowTest, AnOpenEditorFollowsItsCommentOrClosesWhenTheListChanges) {
  Recorder rec;
  // The comments carry no id, so after a reload a comment can be recognised just by its content
  // and its place. The cases below go through the ways these two can disagree.
  const insp::V3Comment a{"ann", "2024-05-01", "a"};
  const insp::V3Comment b{"bo", "2024-05-02", "b"};
  const insp::V3Comment c{"cy", "2024-05-03", "c"};
  auto m = mount(&insp::Inspector, props(rec, with_comments({a, b, c})), "ISS-5:0");
  ASSERT_TRUE(m.window);
  m->click(".cmt:nth-child(2) .cmt-act:not(.danger)");
  m->input(".cmt-edit textarea", "b, edited");
  // A comment above it is deleted: the editor moves with its comment and keeps the text.
  m.set(props(rec, with_comments({b, c})));
  // Finds which comment holds the editor. With a gone, b moves from index 1 to index 0, and the
  // save that follows must send 0, or it would overwrite c.
  EXPECT_EQ(m->eval("String(Array.from(document.querySelectorAll('.cmt')).findIndex(e => e.querySelector('.cmt-edit')))"),
            "0");
  EXPECT_EQ(property(*m.window, ".cmt-edit textarea", "value"), "b, edited");
  EXPECT_EQ(texts(*m.window, ".ctext"), "c");
  m->click(".cmt-edit .cpost");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"comment-edit:ISS-5:0:b, edited"});

  // A reload where another comment now stands at its place and its own is gone: it closes.
  rec.calls->clear();
  // The saved editor is closed by now. The same list is given again, so b stands at index 0 and
  // can be opened afresh.
  m.set(props(rec, with_comments({b, c})));
  m->click(".cmt:nth-child(1) .cmt-act:not(.danger)");
  m->input(".cmt-edit textarea", "never sent");
  // c now stands where b was, and b is nowhere in the list. An editor that kept to its index would
  // put b's text under c.
  m.set(props(rec, with_comments({c, a})));
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 0);
  EXPECT_EQ(texts(*m.window, ".ctext"), "c | a");
  // Two copies of it elsewhere: it closes too, rather than guess.
  m.set(props(rec, with_comments({b, c})));
  m->click(".cmt:nth-child(2) .cmt-act:not(.danger)");
  // The editor was opened on c at index 1. In the new list index 1 still holds a c, so the editor
  // stays, even though a second copy follows at index 2.
  m.set(props(rec, with_comments({a, c, c})));
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 1);  // still the same comment at the same place
  // Now index 1 holds a, while c stands at both 0 and 2. Neither copy can be told to be the one
  // being edited, so the editor closes and nothing is sent.
  m.set(props(rec, with_comments({c, a, c})));
  EXPECT_EQ(count(*m.window, ".cmt-edit"), 0);
  EXPECT_TRUE(rec.seen().empty());
}

TEST(InspectorCommentsWindowTest, RealTypingIntoTheComposerDeliversEveryCharacter) {
  Recorder rec;
  auto m = mount(&insp::Inspector, props(rec, with_comments({})), "ISS-5:0");
  ASSERT_TRUE(m.window);
  const auto [x, y] = m->screen_point(".ceditor textarea");
  // The click puts the focus into the field; xdotool types into whatever has the focus, so without
  // it the keys would go elsewhere.
  m->xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  const std::string typed = "Typed, one key at a time: 42!";
  // The keys arrive 30 milliseconds apart, so new ones can come in while the panel is still
  // rendering. A render that wrote an older value back into the field would lose characters. The
  // 29 characters take about a second, well within the limit below.
  m->xdotool({"type", "--delay", "30", typed});
  // Every character reaches the field and, through the state, the saved comment; how
  // many renders that took depends on the machine's load.
  EXPECT_TRUE(olvet::ui::host::pump_until(
      [&] { return property(*m.window, ".ceditor textarea", "value") == typed; }, 15s))
      << property(*m.window, ".ceditor textarea", "value");
  m->click(".ceditor .cpost");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"comment:ISS-5:" + typed});
}

// Text anyone who can push the store writes: shown as text, no element gained, no
// message posted, an option's value one attribute.
TEST(InspectorPanelWindowTest, HostileRecordTextStaysText) {
  Recorder rec;
  // Mixes a script element, an image with an error handler, both kinds of quotes and ready-made
  // entities. Wrong escaping shows as a new element, a cut attribute or an "&amp;" that has turned
  // into "&".
  const std::string bad = "<script>webkit.messageHandlers.olvet.postMessage('{}')</script><img src=x "
                          "onerror=\"webkit.messageHandlers.olvet.postMessage('{}')\"> \" ' &amp; &";
  // The same text goes into nearly every field the panel shows, because each one reaches the page
  // by its own route and has to be escaped there.
  mt::Issue i = issue("ISS-" + bad);
  i.title = bad;
  i.description = bad + "**Concrete change:**" + bad;
  i.resolution = "**Why:**" + bad;
  i.retire_reason = bad;
  i.labels = {bad};
  i.files = {bad};
  i.links = {bad};
  i.depends_on = {bad};
  i.decision_refs = {bad};
  i.decomposed_from = bad;
  i.decomposed_into = {bad};
  i.owner_id = "me";
  i.comments = {{bad, bad + "T1", bad}};
  V3Inspector r = record(i);
  std::get<insp::V3InspectorBody::Issue>(r.body.value).plans = {{bad, bad, false}};
  // The id of the third person would close the value attribute and add a selected one if its quote
  // were written as it stands.
  const std::vector<V3PersonOption> people = {{"me", "Me"}, {bad, bad}, {"x\" selected=\"selected", "Sneaky"}};
  auto m = mount(&insp::Inspector, props(rec, r, people, insp::V3RestoreHandoff{bad}), "hostile");
  ASSERT_TRUE(m.window);
  // The number of messages so far, as text. It is the base for the difference at the end, where
  // one input and two clicks should add exactly three.
  const std::string messages = m->run("messages");
  EXPECT_EQ(count(*m.window, "#root script"), 0);
  EXPECT_EQ(count(*m.window, "#root img"), 0);
  EXPECT_EQ(count(*m.window, "#root [onerror]"), 0);
  EXPECT_EQ(texts(*m.window, ".idt h3"), bad);
  EXPECT_EQ(texts(*m.window, ".idt .iid"), "ISS-" + bad);
  EXPECT_EQ(texts(*m.window, ".ctext"), bad);
  EXPECT_EQ(texts(*m.window, ".cmeta b"), bad);
  EXPECT_EQ(texts(*m.window, ".pill.file"), bad);
  EXPECT_EQ(texts(*m.window, ".restore-handoff > .imeta"), "landing commit " + bad);
  // The values are read back through the page, so they must equal the original ids character for
  // character; an escape too many would show here as clearly as one too few. "me", the owner, is
  // not among them.
  EXPECT_EQ(m->eval("Array.from(document.querySelectorAll('select.ownership-person option')).map(o => o.value).join("
                    "'|')"),
            bad + "|x\" selected=\"selected");
  // Two options, and neither has a selected attribute: the quote in the third person's id has
  // stayed inside its value.
  EXPECT_EQ(attrs(*m.window, "select.ownership-person option", "selected"), "- | -");
  m->input("select.ownership-person", bad);
  m->click(".ownership-actions button:last-child");
  m->click(".lineage-up .pill");
  m->drain();
  // The ids also have to come back unchanged through the bridge, quotes and markup included, since
  // the callbacks use them to name the issue and the person.
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"handoff:ISS-" + bad + ">" + bad, "ref:" + bad}));
  // Only the choice and the two clicks reached the native side.
  EXPECT_EQ(std::stoi(m->run("messages")) - std::stoi(messages), 3);
  m->snapshot("hostile");
}

}  // namespace
