// Avatars, the identity picker and the people view in a real window: the avatar's three
// looks and what the page loads for each, the picker's callbacks, the form's modes and a
// photo chosen through GTK's real file chooser or a recording stand-in.

#include "src/ui/home/people.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "base/src/base64.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
namespace ppl = olvet::ui::home::people;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using home_window_test::wait_for;
using ui_host_test::mount;
using ui_host_test::Recorder;

// Mounts the people components in a real window and checks what they draw, what they report and
// what the page tries to load. A loopback listener stands behind the remote avatar address, so a
// fetch would show up as a connection. The people view runs inside a host component that can
// remove it while the window stays open, and that can supply a recording file dialog instead of
// GTK's; both photo tests use it to answer a dialog after its view has gone. Submissions and
// dialog answers are kept in file-wide objects shared between tests, so the tests reset them
// before counting.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// A loopback listener that counts the connections it was offered.
struct Listener {
  int fd = -1;
  int port = 0;
  // Opens a listening socket on a port the kernel picks, so parallel runs do not compete for a
  // fixed number.
  Listener() {
    // Non-blocking, because accepted() calls accept until it fails; a blocking socket would hang
    // there once the queue is empty.
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Zeroed, which leaves the port at 0: the request for a free port when binding.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The chosen port is known only after binding, and it comes back in network byte order.
    port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd); }
  // Takes and closes the connections waiting now and returns their number. Being drained, they do
  // not count again in a later call.
  int accepted() {
    int n = 0;
    while (true) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return n;
      ::close(c);
      ++n;
    }
  }
};

// Several avatars side by side.
struct AvatarRow {
  std::vector<ppl::AvatarProps> avatars;
  std::vector<ppl::HeaderAvatarProps> headers;
  friend bool operator==(const AvatarRow&, const AvatarRow&) = default;
};

// Draws the avatars first and the header avatars after them, which fixes the order of the expected
// lists. Both loops count keys from 0, so the component name is what differs between the two
// groups.
olvet::ui::Node avatar_row(olvet::ui::Cx& cx, const AvatarRow& row) {
  olvet::ui::Node out = olvet::ui::h("div").cls("row");
  for (std::size_t i = 0; i < row.avatars.size(); ++i) {
    out.child(cx.component("Avatar", std::to_string(i), row.avatars[i], &ppl::Avatar));
  }
  for (std::size_t i = 0; i < row.headers.size(); ++i) {
    out.child(cx.component("HeaderAvatar", std::to_string(i), row.headers[i], &ppl::HeaderAvatar));
  }
  return out;
}

// Covers the three looks, picture, emoji text and initials, for eight avatars and three header
// avatars, then checks which pictures really load.
TEST(PeopleWindowTest, AvatarLooksAndWhatThePageLoads) {
  Listener listener;
  morvex_test::TempRepo dir;
  dir.write("fixture.png", base::base64::decode(kPng).value());
  // Points at the listener above, so a request for this picture would reach it.
  const std::string remote = "http://127.0.0.1:" + std::to_string(listener.port) + "/a.png";
  const std::string file = "file://" + (dir.root / "fixture.png").string();
  // The leading blank is intended: the value must still count as a picture, and the src is
  // expected with the blank kept.
  const std::string data = std::string(" data:image/png;base64,") + kPng;
  AvatarRow row;
  // The first three become images. The fox, the upper-case HTTPS address and the text with markup
  // characters are drawn as plain text. A blank or missing avatar falls back to initials: "ébène
  // ßtraße" gives "ÉSS", as ß becomes SS in upper case, and an empty name gives "?".
  row.avatars = {{data, "Ann Lee", false},
                 {remote, "Bo", true},
                 {file, "Cy", false},
                 {"🦊", "Fox", false},
                 {"HTTPS://x.invalid/a.png", "Up", false},
                 {"  ", "ébène ßtraße", false},
                 {std::nullopt, "", false},
                 {"a\"b<c>", "q", false}};
  // In the header a blank name gives the group sign instead of "?", and an empty avatar counts as
  // none. "mary ann smith" gives MS, from the first and last words.
  row.headers = {{std::nullopt, " \t"}, {"", "mary ann smith"}, {data, "Ann"}};
  auto m = mount(&avatar_row, row);
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(classes(w, ".row > div"), "ppl-avatar | ppl-avatar big | ppl-avatar | ppl-avatar | ppl-avatar | "
                                      "ppl-avatar | ppl-avatar | ppl-avatar | ppl-avatar trigger | "
                                      "ppl-avatar trigger | ppl-avatar trigger");
  // The serializer writes no "file:" address at all; the img stays, unloaded.
  EXPECT_EQ(attrs(w, ".row img", "src"), data + " | " + remote + " | - | " + data);
  // The header's picture is labelled "people" although its person is named Ann.
  EXPECT_EQ(attrs(w, ".row img", "alt"), "Ann Lee | Bo | Cy | people");
  // Reading the markup characters back unchanged shows that they were inserted as text and not
  // parsed as elements.
  EXPECT_EQ(texts(w, ".ppl-emoji"), "🦊 | HTTPS://x.invalid/a.png | a\"b<c>");
  EXPECT_EQ(texts(w, ".ppl-initials"), "ÉSS | ? | 👥 | MS");

  // The page's content policy lets data URLs load and refuses remote and file addresses.
  EXPECT_EQ(wait_for(w, "Array.from(document.querySelectorAll('.row img')).map(i => i.naturalWidth).join(' ')", "1 0 0 1"),
            "1 0 0 1");
  // Every image has loaded or failed (their natural widths are known): a fetch would have
  // been made by now.
  EXPECT_EQ(listener.accepted(), 0) << "the page fetched a remote avatar";
  w.snapshot("looks");
}

// Builds picker props for the issue ISS-7, whose id appears in the summary; a choice is recorded
// as "select:" plus the person's id.
ppl::IdentityPickerProps picker(const Recorder& rec, std::vector<ppl::V3PersonCard> people) {
  return {std::move(people), "ISS-7", rec.with_text("select"), rec.call("close")};
}

// Ann has a title and bio, Bo has an emoji, an empty title and the final flag set, and Cy has just
// a name. Between them they cover filled, empty and missing fields; the flag is what marks a card
// as "you".
const std::vector<ppl::V3PersonCard> kCards = {
    {"ann", "Ann Lee", "Lead", "Writes the plans", std::nullopt, false},
    {"bo", "Bo <b>", "", std::nullopt, "🦊", true},
    {"cy", "Cy", std::nullopt, std::nullopt, std::nullopt, false},
};

TEST(PeopleWindowTest, IdentityPicker) {
  Recorder rec;
  auto m = mount(&ppl::IdentityPicker, picker(rec, {}));
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(texts(w, ".syncm-title"), "Who are you?");
  EXPECT_EQ(texts(w, ".syncm-summary"), "Choose your name to start ISS-7.");
  EXPECT_EQ(texts(w, ".syncm-explain"), "This choice is saved only on this computer.");
  EXPECT_EQ(attrs(w, ".syncm-x", "title"), "Close");
  // Starting without people checks that the roster is empty rather than filled with a placeholder.
  EXPECT_EQ(count(w, ".ppl-roster > *"), 0);
  EXPECT_EQ(classes(w, "#root > div"), "syncm-scrim | syncm idpick");
  m.set(picker(rec, kCards));
  EXPECT_EQ(classes(w, ".ppl-roster > button"), "ppl-card idpick-person | ppl-card idpick-person | ppl-card idpick-person");
  EXPECT_EQ(texts(w, ".ppl-roster .ppl-name"), "Ann Lee | Bo <b> | Cy");
  EXPECT_EQ(texts(w, ".ppl-roster .ppl-card-title"), "Lead");
  // The picker leaves out Ann's bio, which the people view does show.
  EXPECT_EQ(count(w, ".ppl-card-bio"), 0);
  w.snapshot("picker");
  // The click lands on the avatar inside the second button, so it has to bubble up to select Bo.
  w.click(".ppl-roster > button:nth-child(2) .ppl-avatar");
  w.click(".syncm-scrim");
  w.click(".syncm-x");
  // Lets pending work finish before the recorded calls are compared.
  w.drain();
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"select:bo", "close", "close"}));
}

// The people view under a recording stand-in of the file dialog: each open is recorded
// and answered from the queue (nothing: cancel), or left waiting when the queue is empty.
struct StandIn {
  // Shared pointers, so the copies captured by the dialog function and the test's own handle refer
  // to the same lists.
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::deque<std::optional<std::filesystem::path>>> answers =
      std::make_shared<std::deque<std::optional<std::filesystem::path>>>();
  // Holds the callback of a dialog left open, for the test to call when it chooses.
  std::shared_ptr<std::function<void(std::optional<std::filesystem::path>)>> waiting =
      std::make_shared<std::function<void(std::optional<std::filesystem::path>)>>();
  // Makes a dialog service whose open_file follows the script in the queue. The id is constant, so
  // the values made on different renders carry the same one.
  olvet::ui::Dialogs dialogs() const {
    olvet::ui::Dialogs d;
    d.id = 4242;
    d.open_file = [opened = opened, answers = answers, waiting = waiting](
                      std::string filter, std::vector<std::string> patterns,
                      std::function<void(std::optional<std::filesystem::path>)> answer) {
      std::string line = filter + ":";
      for (const auto& p : patterns) line += " " + p;
      opened->push_back(line);
      // An empty queue means the dialog stays open: the callback is stored and nothing is answered
      // yet.
      if (answers->empty()) {
        *waiting = std::move(answer);
        return;
      }
      // Copied and removed before the callback runs, since pop_front destroys the element and the
      // callback may open another dialog.
      auto given = answers->front();
      answers->pop_front();
      answer(given);
    };
    return d;
  }
};

// Props of the wrapper around the people view: whether the view is present, and whether the
// recording dialog replaces the real one.
struct ViewHost {
  bool shown = true;
  bool stand_in = true;
  ppl::PeopleViewProps view;
  friend bool operator==(const ViewHost&, const ViewHost&) = default;
};

// File-wide because view_host receives nothing but its props and still has to reach the same
// object as the test.
StandIn g_stand_in;

olvet::ui::Node view_host(olvet::ui::Cx& cx, const ViewHost& props) {
  if (props.stand_in) cx.provide<olvet::ui::Dialogs>(g_stand_in.dialogs());
  olvet::ui::Node out = olvet::ui::h("div").cls("host");
  // Dropping the child removes the view but keeps the window, which is how a late dialog answer is
  // tested.
  if (props.shown) out.child(cx.component("PeopleView", "", props.view, &ppl::PeopleView));
  return out;
}

std::shared_ptr<std::vector<ppl::V3PersonSubmit>> g_submitted = std::make_shared<std::vector<ppl::V3PersonSubmit>>();

// Builds host props whose registrations go to g_submitted as whole structs, while "use:" with an
// id and "close" go to the recorder.
ViewHost view(const Recorder& rec, std::vector<ppl::V3PersonCard> people, std::optional<std::string> current,
              bool stand_in = true) {
  ViewHost v;
  v.stand_in = stand_in;
  v.view.people = std::move(people);
  v.view.current_user_id = std::move(current);
  v.view.on_register = [submitted = g_submitted](ppl::V3PersonSubmit s) { submitted->push_back(std::move(s)); };
  v.view.on_select = rec.with_text("use");
  v.view.on_close = rec.call("close");
  return v;
}

// Sums up the form in one line: heading, button text, whether the user id and the button are
// disabled, then the values of id, name, title and bio. An empty form therefore ends in "|||".
std::string form_facts(ui_host_test::MountedWindow& w) {
  return texts(w, ".ppl-form-head") + " / " + texts(w, ".ppl-btn.primary") + " / uid " +
         property(w, ".ppl-form-fields input:first-child", "disabled") + " / submit " +
         property(w, ".ppl-btn.primary", "disabled") + " / " +
         w.eval("Array.from(document.querySelectorAll('.ppl-form-fields input, .ppl-bio')).map(i => i.value).join('|')");
}

// Follows the form through its modes: nobody registered, a chooser without a current person, typed
// ids, a known current person and an unknown one. A new mount key starts each stage with fresh
// state.
TEST(PeopleWindowTest, FormModesAndSubmission) {
  Recorder rec;
  g_submitted->clear();
  auto m = mount(&view_host, view(rec, {}, std::nullopt), "empty");
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(form_facts(w), "Register yourself / Register / uid false / submit true / |||");
  EXPECT_EQ(count(w, "select"), 0);
  EXPECT_EQ(texts(w, ".ppl-roster-head"), "REGISTERED (0)");
  EXPECT_EQ(texts(w, ".ppl-empty"), "No one registered yet. Add yourself above.");
  EXPECT_EQ(count(w, ".ppl-roster > *"), 0);
  EXPECT_EQ(texts(w, ".ppl-form-row .ppl-avatar.big .ppl-initials"), "?");
  EXPECT_EQ(attrs(w, ".ppl-input", "placeholder"),
            "user id (e.g. tovaly) | Full name | Title (e.g. Founder) | Short bio");

  // People, no current person: the chooser loads a person and "New person" empties the form.
  m.set(view(rec, kCards, std::nullopt), "chooser");
  EXPECT_EQ(texts(w, "select option"), "New person | Ann Lee (ann) | Bo <b> (bo) | Cy (cy)");
  EXPECT_EQ(w.eval("document.querySelector('select').value"), "");
  w.change("select", "ann");
  EXPECT_EQ(form_facts(w), "Edit your identity / Save / uid true / submit false / ann|Ann Lee|Lead|Writes the plans");
  EXPECT_EQ(w.eval("document.querySelector('select').value"), "ann");
  // Cy has no title or bio, so both fields must become empty rather than keep Ann's.
  w.change("select", "cy");
  EXPECT_EQ(form_facts(w), "Edit your identity / Save / uid true / submit false / cy|Cy||");
  w.change("select", "");
  EXPECT_EQ(form_facts(w), "Register yourself / Register / uid false / submit true / |||");
  // Bo is marked although no current person was passed: the mark comes from the card's own flag.
  // His card also lacks the "Use on this machine" button.
  EXPECT_EQ(classes(w, ".ppl-roster > div"), "ppl-card | ppl-card you | ppl-card");
  EXPECT_EQ(texts(w, ".ppl-you-chip"), "you");
  EXPECT_EQ(texts(w, ".ppl-roster button"), "Use on this machine | Use on this machine");
  EXPECT_EQ(texts(w, ".ppl-uid"), "ann | bo | cy");
  EXPECT_EQ(texts(w, ".ppl-card-title"), "Lead");
  EXPECT_EQ(texts(w, ".ppl-card-bio"), "Writes the plans");
  EXPECT_EQ(texts(w, ".ppl-roster-head"), "REGISTERED (3)");

  // Typing: a user id of a person switches to editing without filling the rest; another
  // case or blanks do not match; the preview follows the typed name.
  w.input(".ppl-form-fields input:nth-child(2)", "  new  name ");
  // The initials skip the outer blanks and the double space between the words.
  EXPECT_EQ(texts(w, ".ppl-form-row .ppl-initials"), "NN");
  // A name alone is not enough; the button stays disabled until there is a user id too.
  EXPECT_EQ(property(w, ".ppl-btn.primary", "disabled"), "true");
  w.input(".ppl-form-fields input:first-child", " Ann ");
  // " Ann " does not match the person "ann", so the form still registers, now with the button
  // enabled.
  EXPECT_EQ(form_facts(w), "Register yourself / Register / uid false / submit false /  Ann |  new  name ||");
  w.input(".ppl-bio", "  line one\nline two \n");
  w.click(".ppl-btn.primary");
  // The exact id of a person turns the form to editing and locks the id field, while the name and
  // bio typed before stay.
  w.input(".ppl-form-fields input:first-child", "ann");
  EXPECT_EQ(form_facts(w), "Edit your identity / Save / uid true / submit false / ann|  new  name ||  line one\nline two \n");
  w.click(".ppl-btn.primary");
  w.click(".ppl-roster > div:nth-child(3) button");
  w.click(".pplview-x");
  w.drain();
  ASSERT_EQ(g_submitted->size(), 2u);
  // Outer blanks are trimmed from id, name and bio; the double space inside the name and the line
  // break inside the bio remain.
  EXPECT_EQ((*g_submitted)[0], (ppl::V3PersonSubmit{"Ann", "new  name", "", "line one\nline two", ""}));
  EXPECT_EQ((*g_submitted)[1], (ppl::V3PersonSubmit{"ann", "new  name", "", "line one\nline two", ""}));
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"use:cy", "close"}));

  // A blank name keeps the button disabled and its click does nothing.
  w.input(".ppl-form-fields input:nth-child(2)", "   ");
  w.click(".ppl-btn.primary");
  EXPECT_EQ(g_submitted->size(), 2u);

  // The current person edits only themselves; an unknown current id registers, without chooser.
  m.set(view(rec, kCards, "bo"), "bo");
  EXPECT_EQ(form_facts(w), "Edit your identity / Save / uid true / submit false / bo|Bo <b>||");
  EXPECT_EQ(count(w, "select"), 0);
  EXPECT_EQ(texts(w, ".ppl-form-row .ppl-emoji"), "🦊");
  w.snapshot("editing");
  // The id matches no card, so the form registers. The chooser is missing despite the three
  // people, because it needs the current id to be absent.
  m.set(view(rec, kCards, "nobody"), "nobody");
  EXPECT_EQ(form_facts(w), "Register yourself / Register / uid false / submit true / |||");
  EXPECT_EQ(count(w, "select"), 0);
}

// Runs the photo button through a picked file, a cancel, a file that is too large, one that cannot
// be read, and an answer that comes after the view has closed.
TEST(PeopleWindowTest, PhotoThroughTheStandIn) {
  Recorder rec;
  morvex_test::TempRepo dir;
  // The length is explicit because of the zero byte: 4 leading bytes, 5 letters, the zero and "!"
  // make 11. Without it the string would end after 9.
  const std::string bytes("\xff\xd8\xff\xe0photo\x00!", 11);
  dir.write("me.JPG", bytes);
  // 2 MiB exactly, which is already refused.
  dir.write("huge.png", std::string(2 * 1024 * 1024, 'x'));
  g_stand_in.opened->clear();
  // Answers in click order; gone.png is not written, so reading it fails. After these four the
  // queue is empty and a fifth dialog stays open.
  g_stand_in.answers->assign({dir.root / "me.JPG", std::nullopt, dir.root / "huge.png", dir.root / "gone.png"});
  auto m = mount(&view_host, view(rec, kCards, "bo"), "photo");
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  // Yields 'none' when no image is there, as at the start, when Bo's avatar is an emoji. Reading
  // the attribute of a missing element would raise a script error instead.
  const std::string avatar = "document.querySelector('.ppl-form-row img') ? "
                             "document.querySelector('.ppl-form-row img').getAttribute('src') : 'none'";
  w.click(".ppl-form-actions .ppl-btn:first-child");
  // The upper-case .JPG must give image/jpeg, and the encoded bytes show that the zero byte
  // survived.
  const std::string expected = "data:image/jpeg;base64," + base::base64::encode(bytes);
  EXPECT_EQ(wait_for(w, avatar, expected), expected);
  for (int i = 0; i < 3; ++i) {  // cancel, 2 MiB, unreadable: the avatar stays
    w.click(".ppl-form-actions .ppl-btn:first-child");
    w.drain();
    EXPECT_EQ(w.eval(avatar), expected) << i;
  }
  ASSERT_EQ(g_stand_in.opened->size(), 4u);
  // Each letter is a pair of both cases, because these glob patterns otherwise distinguish case
  // and would hide me.JPG.
  EXPECT_EQ((*g_stand_in.opened)[0], "Image: *.[pP][nN][gG] *.[jJ][pP][gG] *.[jJ][pP][eE][gG] *.[gG][iI][fF] *.[wW][eE][bB][pP]");
  g_submitted->clear();
  w.click(".ppl-btn.primary");
  w.drain();
  ASSERT_EQ(g_submitted->size(), 1u);
  EXPECT_EQ((*g_submitted)[0].avatar, expected);

  // The view closed while the dialog waits: a late answer changes nothing and breaks nothing.
  w.click(".ppl-form-actions .ppl-btn:first-child");
  // The queue has run out, so this click must have left its callback waiting.
  ASSERT_TRUE(*g_stand_in.waiting);
  auto shown = view(rec, kCards, "bo");
  shown.shown = false;
  // Same key as before: the host stays and the view alone goes away.
  m.set(shown, "photo");
  EXPECT_EQ(count(w, ".pplview"), 0);
  (*g_stand_in.waiting)(dir.root / "me.JPG");
  // It asked for nothing: no state written, so no render waits.
  EXPECT_FALSE(w.runtime().render_pending());
  EXPECT_EQ(count(w, ".pplview"), 0);
}

// The chooser's facts as the driver reports them, once `ready` holds of them.
nlohmann::json chooser(ui_host_test::MountedWindow& w, const std::function<bool(const nlohmann::json&)>& ready,
                       const std::string& names = "") {
  nlohmann::json facts;
  // A bound for the wait, after which the last facts are returned as they are. Callers therefore
  // check the result again instead of relying on it.
  const auto until = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    // The names given are passed along for the chooser's filter to judge; those it lets through
    // come back under "accepts".
    facts = nlohmann::json::parse(w.run("file-chooser " + names));
    if (ready(facts) || std::chrono::steady_clock::now() >= until) break;
    // Runs the main loop between questions, so the dialog can open, update or close.
    w.pump(20ms);
  }
  return facts;
}

// Repeats the photo steps with GTK's own dialog, steered by the driver's file commands: accept,
// cancel, and accept after the view has closed.
TEST(PeopleWindowTest, PhotoThroughGtksRealChooser) {
  Recorder rec;
  morvex_test::TempRepo dir;
  // A real picture, so that the preview draws it: the type follows the name alone.
  const std::string bytes = base::base64::decode(kPng).value();
  dir.write("me.JPG", bytes);
  auto m = mount(&view_host, view(rec, kCards, "bo", false), "real");
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  // A missing "open" entry counts as closed, so both conditions work on whatever facts come back.
  const auto open = [](const nlohmann::json& f) { return f.value("open", false); };
  const auto closed = [](const nlohmann::json& f) { return !f.value("open", false); };
  const std::string avatar = "document.querySelector('.ppl-form-row img') ? "
                             "document.querySelector('.ppl-form-row img').getAttribute('src') : 'none'";
  const std::string path = (dir.root / "me.JPG").string();

  w.click(".ppl-form-actions .ppl-btn:first-child");
  // Mixed-case names test the filter: the five picture names pass, while .bmp, .svg and the bare
  // word JPG, which has no extension, do not.
  auto facts = chooser(w, open, "me.JPG a.png b.Jpeg c.gif d.WEBP e.bmp f.svg JPG");
  ASSERT_TRUE(facts.value("open", false)) << "no file chooser among the toplevel windows";
  EXPECT_EQ(facts["action"], "open");
  EXPECT_EQ(facts["multiple"], false);
  EXPECT_EQ(facts["filters"], nlohmann::json::array({"Image"}));
  EXPECT_EQ(facts["filter"], "Image");
  EXPECT_EQ(facts["accepts"], nlohmann::json::array({"me.JPG", "a.png", "b.Jpeg", "c.gif", "d.WEBP"}));
  EXPECT_EQ(w.run("file-select " + path), "true");
  // Waits until the chooser itself reports the path as selected, so that the accept below does not
  // come before the selection.
  facts = chooser(w, [&](const nlohmann::json& f) { return f.value("selected", "") == path; });
  EXPECT_EQ(facts.value("selected", ""), path);
  w.run("file-respond accept");
  const std::string expected = "data:image/jpeg;base64," + base::base64::encode(bytes);
  EXPECT_EQ(wait_for(w, avatar, expected), expected);
  EXPECT_TRUE(closed(chooser(w, closed)));
  w.snapshot("photo");

  // Cancel leaves the avatar as it was.
  w.click(".ppl-form-actions .ppl-btn:first-child");
  ASSERT_TRUE(open(chooser(w, open)));
  w.run("file-respond cancel");
  EXPECT_TRUE(closed(chooser(w, closed)));
  // Finishes pending work first, so a change caused by the cancel would be visible to the next
  // check.
  w.drain();
  EXPECT_EQ(w.eval(avatar), expected);

  // The view closed while the chooser is open: accepting it later changes nothing.
  w.click(".ppl-form-actions .ppl-btn:first-child");
  ASSERT_TRUE(open(chooser(w, open)));
  auto gone = view(rec, kCards, "bo", false);
  gone.shown = false;
  // The view is removed while its chooser is still open, so the accept below answers a component
  // that no longer exists.
  m.set(gone, "real");
  EXPECT_EQ(count(w, ".pplview"), 0);
  w.run("file-select " + path);
  chooser(w, [&](const nlohmann::json& f) { return f.value("selected", "") == path; });
  w.run("file-respond accept");
  EXPECT_TRUE(closed(chooser(w, closed)));
  w.drain();
  EXPECT_EQ(count(w, ".pplview"), 0);
  // The driver must count no picker left over, even though the last one outlived its view.
  EXPECT_EQ(w.run("pickers"), "0");
}

}  // namespace
