/*
 * Pins down both directions of the link between node trees and the page. Outward, serialize turns
 * a tree into HTML and fills a HandlerTable whose indexes appear in the markup, and apply_script
 * wraps that HTML in a script call. Inward, read_bridge_message parses what the page posts, and
 * dispatch_message uses the generation, handler number and event name in it to find the function
 * to run. The expected strings are compared exactly, so attribute order and escaping count.
 */
#include "src/ui/kit/serialize.hpp"

#include <gtest/gtest.h>

#include "src/ui/kit/bridge_message.hpp"

namespace {

using olvet::ui::h;
using olvet::ui::HandlerTable;
using olvet::ui::Node;
using olvet::ui::raw;
using olvet::ui::txt;

// Suits tests that need the text alone: the table points at handlers inside n, and both end with
// this call.
std::string html_of(Node n) {
  HandlerTable table;
  return olvet::ui::serialize(n, table);
}

struct Row {
  // Shown when the row fails, to tell which case it was.
  const char* name;
  Node node;
  std::string html;
};

TEST(SerializeTest, EscapesTextAndAttributesAndKeepsOnlySafeAttributesAndUrls) {
  const auto noop = [](const olvet::ui::Event&) {};
  std::vector<Row> rows;
  rows.push_back({"markup characters in text", h("p").text_child("<img src=x onerror=alert(1)> & \"'"),
                  "<p>&lt;img src=x onerror=alert(1)&gt; &amp; &quot;&#39;</p>"});
  rows.push_back({"a quote in an attribute", h("div").attr("title", "a\"b' <c>"),
                  "<div title=\"a&quot;b&#39; &lt;c&gt;\"></div>"});
  rows.push_back({"classes accumulate", h("div").cls("a").cls("b c"), "<div class=\"a b c\"></div>"});
  // The mixed-case name shows that the check for event attributes ignores case.
  rows.push_back({"an event attribute never reaches the page", h("div").attr("onclick", "x").attr("OnMouseOver", "y"),
                  "<div></div>"});
  // The serializer writes these names itself, from handlers, keys, stops and mount markers. A
  // caller who could set them might bind an element to a handler that is not its own.
  rows.push_back({"the bridge's own attributes are not settable",
                  h("div").attr("data-h-click", "0").attr("data-key", "k").attr("data-stop", "click").attr(
                      "data-mount", "focus"),
                  "<div></div>"});
  // The scheme is matched without regard to case, but the address is written as it was given.
  rows.push_back({"relative, http(s) and mailto links",
                  h("p").child(h("a").attr("href", "docs/x.md")).child(h("a").attr("href", "HTTPS://e.org/"))
                      .child(h("a").attr("href", "mailto:a@b")).child(h("a").attr("href", "#top")),
                  "<p><a href=\"docs/x.md\"></a><a href=\"HTTPS://e.org/\"></a><a href=\"mailto:a@b\"></a>"
                  "<a href=\"#top\"></a></p>"});
  // Browsers drop leading spaces and inner tabs when they read a URL, so those spellings are still
  // script links. An image data URL is refused here, though an img source may have one.
  rows.push_back({"refused links",
                  h("p").child(h("a").attr("href", "javascript:alert(1)")).child(h("a").attr("href", " JavaScript:x"))
                      .child(h("a").attr("href", "java\tscript:x")).child(h("a").attr("href", "data:text/html,x"))
                      .child(h("a").attr("href", "file:///etc/passwd")).child(h("a").attr("href", "data:image/png;x")),
                  "<p><a></a><a></a><a></a><a></a><a></a><a></a></p>"});
  rows.push_back({"image sources", h("p").child(h("img").attr("src", "data:image/png;base64,AA"))
                                       .child(h("img").attr("src", "data:text/html,x"))
                                       .child(h("img").attr("src", "vbscript:x")),
                  "<p><img src=\"data:image/png;base64,AA\"><img><img></p>"});
  // srcdoc holds a whole document and srcset a list of addresses, so a check of one URL does not
  // fit them.
  rows.push_back({"markup in attributes the check cannot read", h("iframe").attr("srcdoc", "<b>").attr("srcset", "a"),
                  "<iframe></iframe>"});
  rows.push_back({"svg keeps its attributes",
                  h("svg").attr("viewBox", "0 0 20 20").child(h("circle").attr("r", "7.4").attr("stroke-width", "1.7")),
                  "<svg viewBox=\"0 0 20 20\"><circle r=\"7.4\" stroke-width=\"1.7\"></circle></svg>"});
  // Handlers are numbered in the order they were added, click 0 and mouseenter 1. The stop between
  // them takes no number.
  rows.push_back({"handlers, stops, keys and mount markers",
                  h("button").on("click", noop).stop("mousedown").on("mouseenter", noop).key("k\"1").focus_on_mount(),
                  "<button data-key=\"k&quot;1\" data-h-click=\"0\" data-h-mouseenter=\"1\" data-stop=\"mousedown\" "
                  "data-mount=\"focus\"></button>"});
  rows.push_back({"a handler of an unknown event is not written", h("div").on("hashchange", noop), "<div></div>"});
  rows.push_back({"void elements have no end tag", h("p").child(h("br")).child(h("input").attr("value", "v")),
                  "<p><br><input value=\"v\"></p>"});
  rows.push_back({"raw compiled-in markup stays as it is", h("style").child(raw("a>b{c:d}")), "<style>a>b{c:d}</style>"});
  rows.push_back({"fragments have no element", olvet::ui::fragment({txt("a"), h("i")}), "a<i></i>"});
  // The node is moved out while name and html stay in the row for the comparison and the message.
  for (Row& row : rows) EXPECT_EQ(html_of(std::move(row.node)), row.html) << row.name;
}

TEST(SerializeTest, NumbersHandlersInDocumentOrderIntoTheTable) {
  int clicked = 0;
  Node tree = h("div")
                  .on("click", [&](const olvet::ui::Event&) { clicked += 1; })
                  .child(h("span").on("click", [&](const olvet::ui::Event&) { clicked += 10; }));
  HandlerTable table;
  const std::string html = olvet::ui::serialize(tree, table);
  ASSERT_EQ(table.size(), 2u);
  // The table holds pointers into the tree, so the tree must outlive it and its handler lists must
  // not change meanwhile.
  EXPECT_EQ(table[1], &tree.children[0].handlers[0]);
  EXPECT_EQ(tree.children[0].handlers[0].id, 1u);
  // Number 1 is the span's handler, which adds 10. A total of 11 would mean the parent's had run
  // as well.
  table[1]->fn({});
  EXPECT_EQ(clicked, 10);
}

TEST(SerializeTest, ApplyScriptIsOneJsonStringWithLineSeparatorsEscaped) {
  // The byte triples are U+2028 and U+2029, line separators that older JavaScript does not allow
  // inside a string literal.
  EXPECT_EQ(olvet::ui::apply_script(7, "<p>a\"b\n\xe2\x80\xa8\xe2\x80\xa9</p>"),
            "__olvet.apply(7,\"<p>a\\\"b\\n\\u2028\\u2029</p>\")");
  // Ill-formed UTF-8 becomes U+FFFD instead of breaking the script.
  EXPECT_EQ(olvet::ui::apply_script(1, "\xff"), "__olvet.apply(1,\"\xef\xbf\xbd\")");
}

TEST(BridgeMessageTest, ReadsTheFieldsAndRefusesAnythingElse) {
  // The unknown field "x" is ignored, and the absent "at" leaves page_ms empty instead of zero.
  auto m = olvet::ui::read_bridge_message(R"({"g":3,"h":1,"t":"input","value":"ab","checked":true,"key":"a","x":[1]})");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->generation, 3u);
  EXPECT_EQ(m->handler, 1u);
  EXPECT_EQ(m->event.type, "input");
  EXPECT_EQ(m->event.value, "ab");
  EXPECT_TRUE(m->event.checked);
  EXPECT_EQ(m->event.key, "a");
  EXPECT_FALSE(m->event.page_ms.has_value());
  auto turn = olvet::ui::read_bridge_message(R"({"g":3,"h":1,"t":"wheel","dx":0,"dy":-120.5,"at":8123.25})");
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(turn->event.delta_y, -120.5);
  EXPECT_EQ(turn->event.page_ms, std::optional<double>(8123.25));
  // The cases cover input that is not an object, missing fields, negative and fractional numbers,
  // wrong types, a repeated key and text after the object. An optional field of the wrong type
  // refuses the whole message.
  for (const char* bad : {"", "1", "[]", "{}", R"({"g":1,"h":0})", R"({"g":-1,"h":0,"t":"click"})",
                          R"({"g":1.5,"h":0,"t":"click"})", R"({"g":1,"h":0,"t":5})", R"({"g":1,"g":2,"h":0,"t":"click"})",
                          R"({"g":1,"h":0,"t":"click"} x)", R"({"g":1,"h":0,"t":"click","checked":"yes"})",
                          R"({"g":1,"h":0,"t":"wheel","at":"now"})"}) {
    EXPECT_FALSE(olvet::ui::read_bridge_message(bad).has_value()) << bad;
  }
}

TEST(BridgeMessageTest, RunsOnlyTheHandlerOfTheNamedGenerationIdAndEvent) {
  int ran = 0;
  Node tree = h("button").on("click", [&](const olvet::ui::Event&) { ++ran; });
  HandlerTable table;
  (void)olvet::ui::serialize(tree, table);
  int after = 0;
  const auto dispatch = [&](std::string_view m) {
    // The table is registered under generation 4 and holds one click handler, number 0. The
    // refused messages each miss on one point: generation 3 or 0, handler 1, or the event
    // dblclick.
    return olvet::ui::dispatch_message(m, {{4, &table}}, [&] { ++after; });
  };
  EXPECT_FALSE(dispatch(R"({"g":3,"h":0,"t":"click"})"));
  EXPECT_FALSE(dispatch(R"({"g":4,"h":1,"t":"click"})"));
  EXPECT_FALSE(dispatch(R"({"g":4,"h":0,"t":"dblclick"})"));
  EXPECT_FALSE(dispatch(R"({"g":0,"h":0,"t":"click"})"));
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(dispatch(R"({"g":4,"h":0,"t":"click"})"));
  EXPECT_EQ(ran, 1);
  // The callback ran for the accepted message and for none of the four refused ones.
  EXPECT_EQ(after, 1);
}

}  // namespace
