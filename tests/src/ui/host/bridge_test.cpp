// The bridge in a real window: events from the page reach the component's handlers, the
// morph keeps nodes, focus and caret, and nothing from outside runs as script or leaves
// the page.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/ui/kit/node.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
using olvet::ui::Callback;
using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::h;
using olvet::ui::Node;
using ui_host_test::mount;
using ui_host_test::Recorder;

namespace host = olvet::ui::host;

bool wait_for(const std::function<bool()>& done) { return host::pump_until(done, 5s); }

struct PressProps {
  std::string label;
  Callback<> on_press;
  bool operator==(const PressProps&) const = default;
};

Node render_press(Cx&, const PressProps& p) {
  return h("div").cls("panel").child(
      h("button").cls("press").text_child(p.label).on("click", [fn = p.on_press](const Event&) { fn(); }));
}

TEST(WindowBridgeTest, AClickOnTheMountedComponentReachesItsCallbackOnce) {
  Recorder rec;
  auto m = mount(render_press, PressProps{"Press me", rec.call("pressed")});
  ASSERT_TRUE(m.window);
  EXPECT_EQ(m->text(), "Press me");
  m->click(".press");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"pressed"});
  // New props draw new text; the same callback still answers once per click.
  m.set(PressProps{"Press again", m.props->on_press});
  EXPECT_EQ(m->text(), "Press again");
  // A real click of the X pointer, through GTK and WebKit.
  const auto [x, y] = m->screen_point(".press");
  m->xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  EXPECT_TRUE(wait_for([&] { return rec.seen().size() == 2; }));
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"pressed", "pressed"}));
  m->snapshot("press");
}

// A render whose markup is the one shown (only what its handlers hold changed) reaches the
// page as its number: the page parses and morphs nothing again, says it shows that render,
// and a click then goes to that render's handler, not to the older one of the same markup.
TEST(WindowBridgeTest, ARenderOfTheMarkupShownIsTakenWithoutAMorphAndItsHandlersAnswer) {
  Recorder rec;
  auto m = mount(render_press, PressProps{"Press me", rec.call("first")});
  ASSERT_TRUE(m.window);
  EXPECT_EQ(m->text(), "Press me");
  const std::string shown = m->eval("String(__olvet.generation())");
  m.set(PressProps{"Press me", rec.call("second")});
  // The driver's command runs once the page says it shows the latest render.
  EXPECT_EQ(m->text(), "Press me");
  const std::string now = std::to_string(m->runtime().generation());
  ASSERT_NE(now, shown);
  EXPECT_EQ(m->eval("String(__olvet.generation())"), now);
  EXPECT_EQ(m->eval("String(JSON.parse(__olvet.marks()).some(([name]) => name.startsWith('apply " + now +
                    " ')))"),
            "false")
      << "the same markup was parsed and morphed again";
  m->click(".press");
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"second"});
  // Markup that differs is applied as ever.
  m.set(PressProps{"Press again", m.props->on_press});
  EXPECT_EQ(m->text(), "Press again");
  m->click(".press");
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"second", "second"}));
}

struct ListProps {
  std::vector<std::string> keys;
  bool operator==(const ListProps&) const = default;
};

Node render_list(Cx&, const ListProps& p) {
  Node list = h("ul").cls("list");
  for (const std::string& k : p.keys) list.child(h("li").cls("row").key(k).text_child(k));
  return list;
}

TEST(WindowBridgeTest, AKeyedReorderMovesTheSameNodes) {
  auto m = mount(render_list, ListProps{{"a", "b", "c", "d"}});
  ASSERT_TRUE(m.window);
  m->eval("window.__kept = Array.from(document.querySelectorAll('li.row')); 'kept'");
  m.set(ListProps{{"d", "b", "e", "a", "c"}});
  EXPECT_EQ(m->eval("Array.from(document.querySelectorAll('li.row')).map(e => e.textContent).join(' ')"),
            "d b e a c");
  // For each row now shown, the index of the node it was before, or -1 for a new one.
  EXPECT_EQ(m->eval("JSON.stringify(Array.from(document.querySelectorAll('li.row')).map(e => __kept.indexOf(e)))"),
            "[3,1,-1,0,2]");
  m->snapshot("reordered");
}

struct FieldProps {
  Callback<std::string> on_text;
  bool operator==(const FieldProps&) const = default;
};

Node render_field(Cx& cx, const FieldProps& p) {
  auto text = cx.state<std::string>("");
  return h("div")
      .cls("form")
      .child(h("input")
                 .cls("field")
                 .attr("value", text.get())
                 .on("input",
                     [text, fn = p.on_text](const Event& e) {
                       text.set(e.value);
                       fn(e.value);
                     }))
      .child(h("p").cls("echo").text_child("echo: " + text.get()));
}

TEST(WindowBridgeTest, FocusAndCaretSurviveTheRenderEachKeystrokeCauses) {
  Recorder rec;
  auto m = mount(render_field, FieldProps{rec.with_text("text")});
  ASSERT_TRUE(m.window);
  // Real typing: every key is an input event, a message, a render and a morph.
  const auto [x, y] = m->screen_point(".field");
  m->xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  m->xdotool({"type", "--delay", "40", "hello world"});
  EXPECT_TRUE(wait_for([&] { return !rec.seen().empty() && rec.seen().back() == "text:hello world"; }));
  EXPECT_EQ(m->eval("document.querySelector('.echo').textContent"), "echo: hello world");
  EXPECT_EQ(rec.seen().size(), 11u);
  // A caret in the middle stays where it was after the render of an edit there.
  m->eval("window.__field = document.querySelector('.field'); __field.setSelectionRange(5, 5);"
          "__field.setRangeText(',', 5, 5, 'end'); __field.dispatchEvent(new Event('input', {bubbles: true})); 'ok'");
  EXPECT_EQ(m->eval("document.querySelector('.echo').textContent"), "echo: hello, world");
  EXPECT_EQ(m->eval("JSON.stringify([document.activeElement === __field, __field === document.querySelector('.field'),"
                    "__field.selectionStart, __field.selectionEnd, __field.value])"),
            "[true,true,6,6,\"hello, world\"]");
  m->xdotool({"type", "--delay", "40", "!"});
  EXPECT_TRUE(wait_for([&] { return rec.seen().back() == "text:hello,! world"; })) << rec.seen().back();
  m->snapshot("typed");
}

struct FieldsProps {
  bool shown = false;
  std::string text;
  std::string choice;
  std::vector<std::string> options;
  bool operator==(const FieldsProps&) const = default;
};

Node render_fields(Cx&, const FieldsProps& p) {
  Node select = h("select").cls("choice").attr("value", p.choice);
  for (const std::string& o : p.options) select.child(h("option").attr("value", o).text_child("option " + o));
  Node out = h("div").cls("fields");
  if (p.shown) out.child(h("textarea").cls("area").attr("value", p.text)).child(std::move(select));
  return out;
}

TEST(WindowBridgeTest, FieldsDrawnNewShowTheirValueAndASelectItsNewOption) {
  auto m = mount(render_fields, FieldsProps{false, "", "", {}});
  ASSERT_TRUE(m.window);
  const std::string read =
      "JSON.stringify([document.querySelector('.area').value, document.querySelector('.choice').value,"
      "document.querySelector('.choice').selectedIndex])";
  // Inserted by a later render: the value attribute alone would show nothing and the first option.
  m.set(FieldsProps{true, "first line\nsecond", "b", {"a", "b", "c"}});
  EXPECT_EQ(m->eval(read), "[\"first line\\nsecond\",\"b\",1]");
  // A value that names an option added by the same render.
  m.set(FieldsProps{true, "changed", "d", {"a", "b", "c", "d"}});
  EXPECT_EQ(m->eval(read), "[\"changed\",\"d\",3]");
  // A value no option has: nothing is chosen.
  m.set(FieldsProps{true, "", "ghost", {"a", "b"}});
  EXPECT_EQ(m->eval(read), "[\"\",\"\",-1]");
}

struct LagProps {
  std::string shown;
  Callback<std::string> on_input;
  bool operator==(const LagProps&) const = default;
};

Node render_lag(Cx&, const LagProps& p) {
  return h("div").child(
      h("input").cls("lag").attr("value", p.shown).on("input", [fn = p.on_input](const Event& e) { fn(e.value); }));
}

// The native side renders while the page still sends from an older generation: a save in
// a handler, a reload landing between keys. Every key typed meanwhile is the user's.
TEST(WindowBridgeTest, KeysPostedWhileRendersTrailTheTypingAllArriveAndStayTyped) {
  auto seen = std::make_shared<std::vector<std::string>>();
  olvet::ui::Runtime* runtime = nullptr;
  auto m = mount(render_lag, LagProps{"", [seen, &runtime](std::string value) {
                                        seen->push_back(value);
                                        // Three generations ahead before the page reads the next key.
                                        if (seen->size() == 1) {
                                          for (int i = 0; i < 3; ++i) runtime->render_now();
                                        }
                                      }});
  ASSERT_TRUE(m.window);
  runtime = &m->runtime();
  const std::uint64_t ignored = host::ignored_messages(m->handle());
  // Three keys from one generation of the page, before any render reaches it.
  m->eval("window.__lag = document.querySelector('.lag'); __lag.focus();"
          "for (const v of ['a', 'ab', 'abc']) { __lag.value = v; __lag.dispatchEvent(new Event('input', {bubbles: true})); }"
          "'ok'");
  EXPECT_TRUE(wait_for([&] { return seen->size() == 3; }));
  EXPECT_EQ(*seen, (std::vector<std::string>{"a", "ab", "abc"}));
  EXPECT_EQ(host::ignored_messages(m->handle()), ignored);

  // A render that shows a value the focused field posted earlier is catching up: the field
  // keeps what was typed since. A value it never posted is a change and is shown.
  m.set(LagProps{"a", m.props->on_input});
  EXPECT_EQ(m->eval("JSON.stringify([__lag.value, document.activeElement === __lag])"), "[\"abc\",true]");
  m.set(LagProps{"ab", m.props->on_input});
  EXPECT_EQ(m->eval("__lag.value"), "abc");
  m.set(LagProps{"from elsewhere", m.props->on_input});
  EXPECT_EQ(m->eval("__lag.value"), "from elsewhere");
  // Once taken over, the older echoes are gone: they no longer count as catching up.
  m.set(LagProps{"abc", m.props->on_input});
  EXPECT_EQ(m->eval("__lag.value"), "abc");
}

struct StopProps {
  Callback<std::string> on;
  bool operator==(const StopProps&) const = default;
};

Node render_stops(Cx&, const StopProps& p) {
  const auto record = [fn = p.on](std::string what) { return [fn, what](const Event&) { fn(what); }; };
  return h("div")
      .cls("outer")
      .on("click", record("outer"))
      .child(h("button").cls("inner").text_child("stops").stop("click").on("click", record("inner")))
      .child(h("button").cls("off").flag("disabled", true).text_child("off").on("click", record("off")))
      .child(h("span").cls("plain").text_child("plain"))
      .child(h("div")
                 .cls("zone")
                 .attr("style", "margin:20px;padding:30px;background:#dde")
                 .on("mouseenter", record("enter"))
                 .on("mouseleave", record("leave"))
                 .child(h("span").cls("zone-child").text_child("inside the zone")));
}

TEST(WindowBridgeTest, StopsDisabledElementsAndEnterAndLeave) {
  Recorder rec;
  auto m = mount(render_stops, StopProps{rec.with_text("on")});
  ASSERT_TRUE(m.window);
  m->click(".inner");
  m->click(".off");
  m->click(".plain");
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"on:inner", "on:outer"}));
  rec.calls->clear();
  // The real pointer: into the zone, onto its child (no second enter), and out.
  const auto [zx, zy] = m->screen_point(".zone");
  const auto [cx, cy] = m->screen_point(".zone-child");
  m->xdotool({"mousemove", "--sync", std::to_string(zx), std::to_string(zy - 25)});
  EXPECT_TRUE(wait_for([&] { return rec.seen().size() == 1; }));
  m->xdotool({"mousemove", "--sync", std::to_string(cx), std::to_string(cy)});
  // The page has the pointer over the child, and what that move posted has been handled.
  std::string hovered;
  for (const auto until = std::chrono::steady_clock::now() + 5s; hovered != "true" && std::chrono::steady_clock::now() < until;) {
    hovered = m->eval("String(!!document.querySelector('.zone-child:hover'))");
  }
  EXPECT_EQ(hovered, "true");
  m->drain();
  m->xdotool({"mousemove", "--sync", "890", "630"});
  EXPECT_TRUE(wait_for([&] { return rec.seen().size() == 2; }));
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"on:enter", "on:leave"}));
  m->snapshot("stops");
}

struct HostileProps {
  std::string text;
  bool operator==(const HostileProps&) const = default;
};

Node render_hostile(Cx&, const HostileProps& p) {
  return h("div")
      .cls("hostile")
      .child(h("p").cls("t").attr("title", p.text).text_child(p.text))
      .child(h("a").cls("bad").attr("href", "javascript:webkit.messageHandlers.olvet.postMessage('1')").text_child("bad"))
      .child(h("a").cls("good").attr("href", "https://example.com/a?b=1&c=2").text_child("good"))
      .child(h("img").cls("pic").attr("src", "javascript:alert(1)"));
}

TEST(WindowBridgeTest, TextFromOutsideStaysTextAndNoScriptOrNavigationGetsOut) {
  const std::string hostile = "<img src=x onerror=\"webkit.messageHandlers.olvet.postMessage('{}')\"> \"quoted\" &amp;";
  auto m = mount(render_hostile, HostileProps{hostile});
  ASSERT_TRUE(m.window);
  EXPECT_EQ(m->eval("document.querySelector('.t').textContent"), hostile);
  EXPECT_EQ(m->eval("document.querySelector('.t').getAttribute('title')"), hostile);
  EXPECT_EQ(m->eval("String(document.querySelectorAll('#root img').length)"), "1");  // the component's own
  EXPECT_EQ(m->eval("JSON.stringify([document.querySelector('.bad').hasAttribute('href'),"
                    "document.querySelector('.good').getAttribute('href'),"
                    "document.querySelector('.pic').hasAttribute('src')])"),
            "[false,\"https://example.com/a?b=1&c=2\",false]");
  EXPECT_EQ(m->html().find("javascript:"), std::string::npos);

  // Markup that slips past the serializer is still filtered by the morph.
  m->eval("__olvet.apply(__olvet.generation(), '<div class=\"sneak\" onclick=\"x()\"><a href=\"javascript:x()\">j</a>"
          "<img src=\"x\" onerror=\"webkit.messageHandlers.olvet.postMessage(1)\"><script>x()</script>"
          "<svg><a xlink:href=\"javascript:x()\" onmouseover=\"x()\"><text>t</text></a><animate onbegin=\"x()\"/></svg>"
          "<details ontoggle=\"x()\" open>d</details></div>'); 'ok'");
  EXPECT_EQ(m->eval("JSON.stringify([document.querySelector('.sneak').hasAttribute('onclick'),"
                    "document.querySelector('.sneak a').hasAttribute('href'),"
                    "document.querySelector('.sneak img').hasAttribute('onerror'),"
                    "document.querySelectorAll('#root script').length,"
                    "document.querySelector('.sneak svg a').attributes.length,"
                    "document.querySelector('.sneak animate').attributes.length,"
                    "document.querySelector('.sneak details').getAttributeNames().join()])"),
            "[false,false,false,0,0,0,\"open\"]");

  // The page's own world has no way to the native side, and inline script does not run.
  const std::string before = m->run("messages");
  EXPECT_EQ(m->eval_page("typeof (window.webkit && window.webkit.messageHandlers && "
                         "window.webkit.messageHandlers.olvet)"),
            "undefined");
  // The page's own listener notes when the two images have failed, which is when their
  // handlers would have run; then whatever the page posted has arrived.
  m->eval_page("window.__failed = 0; document.addEventListener('error', () => { window.__failed++; }, true); 'ok'");
  m->eval_page("document.body.insertAdjacentHTML('beforeend', '<img src=x onerror=\"webkit.messageHandlers.olvet."
               "postMessage(1)\"><img src=x onerror=\"document.title=1\">'); 'ok'");
  EXPECT_TRUE(wait_for([&] { return m->eval_page("String(window.__failed)") == "2"; }));
  m->drain();
  EXPECT_EQ(m->run("messages"), before);
  EXPECT_EQ(m->eval_page("document.title"), "");

  // Navigation away and new windows are refused: the page stays. The refusal is the host's
  // answer to the page's request; a driver command after it is answered by this same page.
  m->eval_page("location.href = 'http://example.com/'; 'ok'");
  m->eval_page("String(window.open('http://example.com/'))");
  m->drain();
  EXPECT_EQ(m->eval("location.href"), std::string(host::kPageUri));
  EXPECT_EQ(m->eval("String(document.querySelectorAll('.sneak').length)"), "1");
  m->snapshot("hostile");
}

}  // namespace
