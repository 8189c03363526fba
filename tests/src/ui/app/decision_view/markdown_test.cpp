// A decision section's Markdown as the read surface shows it: md4c's HTML with the
// strikethrough extension and raw HTML escaped, then the filter that keeps md4c's own
// markup and drops every link or image address outside the allowlist.

#include "src/ui/app/decision_view/markdown.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/ui/kit/filtered_html.hpp"
#include "src/ui/kit/html_entities.hpp"

namespace {

namespace dv = olvet::ui::app::decision_view;
using olvet::ui::filter_markdown_html;

// One case of the tables below; name is printed when the case fails. The input is a std::string so
// that a case can hold a NUL byte, which needs the explicit length given in its row.
struct Row {
  const char* name;
  std::string in;
  std::string out;
};

// A refused address costs the element only its href or src: the link or image stays, and so does
// its text or alt. Raw HTML from the author, in contrast, never becomes an element and is shown as
// escaped text.
TEST(DecisionMarkdownTest, RendersCommonMarkWithStrikethroughAndEscapedHtmlAndFiltersAddresses) {
  // Schemes are judged after character references are resolved and without regard to case, so
  // "&#106;avascript:", where 106 is "j", is dropped like the plain spelling. A NUL and a byte
  // that is not valid UTF-8 both come out as U+FFFD.
  const Row rows[] = {
      {"empty", "", ""},
      {"blanks", "  \n\t \n", ""},
      {"None.", "None.", "<p>None.</p>\n"},
      {"strikethrough", "~~x~~", "<p><del>x</del></p>\n"},
      {"a pipe table stays paragraph text", "| a | b |\n|---|---|\n| 1 | 2 |",
       "<p>| a | b |\n|---|---|\n| 1 | 2 |</p>\n"},
      {"raw HTML is text", "<b>x</b> <img src=x onerror=alert(1)>",
       "<p>&lt;b&gt;x&lt;/b&gt; &lt;img src=x onerror=alert(1)&gt;</p>\n"},
      {"an HTML block is text", "<div onclick=x>\nhi\n</div>", "<p>&lt;div onclick=x&gt;\nhi\n&lt;/div&gt;</p>\n"},
      {"no autolink extension", "www.example.org", "<p>www.example.org</p>\n"},
      {"https kept", "[a](https://x.org/a?b=1&c=2 \"T\")",
       "<p><a href=\"https://x.org/a?b=1&amp;c=2\" title=\"T\">a</a></p>\n"},
      {"relative kept", "[r](docs/decisions/a.md)", "<p><a href=\"docs/decisions/a.md\">r</a></p>\n"},
      {"mailto kept", "[m](mailto:team@example.org)", "<p><a href=\"mailto:team@example.org\">m</a></p>\n"},
      {"javascript dropped", "[j](javascript:alert(1))", "<p><a>j</a></p>\n"},
      {"mixed case dropped", "[J](JaVaScRiPt:alert(1))", "<p><a>J</a></p>\n"},
      {"an entity-encoded scheme dropped", "[e](&#106;avascript:alert(1))", "<p><a>e</a></p>\n"},
      {"leading blanks dropped", "[b](<  javascript:x>)", "<p><a>b</a></p>\n"},
      {"an autolink dropped", "<javascript:alert(1)>", "<p><a>javascript:alert(1)</a></p>\n"},
      {"data:text/html dropped", "[d](data:text/html,<script>alert(1)</script>)", "<p><a>d</a></p>\n"},
      {"file dropped", "[f](file:///etc/passwd)", "<p><a>f</a></p>\n"},
      {"a reference to a refused address", "[x][r]\n\n[r]: vbscript:msgbox", "<p><a>x</a></p>\n"},
      {"an http image", "![chart](http://example.org/c.png)",
       "<p><img src=\"http://example.org/c.png\" alt=\"chart\"></p>\n"},
      {"a data:image source", "![dot](data:image/png;base64,iVBORw0KGgo=)",
       "<p><img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"dot\"></p>\n"},
      {"an image with a script source", "![s](javascript:alert(1))", "<p><img alt=\"s\"></p>\n"},
      {"a NUL byte", std::string("a\0b", 3), "<p>a\xEF\xBF\xBD" "b</p>\n"},
      {"invalid UTF-8", "caf\xE9", "<p>caf\xEF\xBF\xBD</p>\n"},
      {"unbalanced brackets", "[[x](y) [z](w", "<p>[<a href=\"y\">x</a> [z](w</p>\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(dv::render_markdown(r.in).html(), r.out) << r.name;
}

// Short input can expand enormously through references, so past a budget the whole text is shown
// as escaped source instead of being rendered.
TEST(DecisionMarkdownTest, AReferenceUsedBeyondTheAddressBudgetShowsItsSourceEscaped) {
  // Every use repeats the definition's address: far more than the text holds.
  std::string text = "[r]: <https://example.org/" + std::string(4000, 'a') + ">\n\n";
  // The text grows by 7 characters a use, to about 5,400 in all, while rendering would repeat the
  // 4,020-character address 200 times, some 804,000 characters.
  for (int i = 0; i < 200; ++i) text += "[r] <b>";
  const std::string html = dv::render_markdown(text).html();
  EXPECT_TRUE(html.starts_with("<pre><code>[r]: &lt;https://example.org/aaa")) << html.substr(0, 80);
  EXPECT_TRUE(html.ends_with("[r] &lt;b&gt;</code></pre>\n"));
  // Six is the length of an entity such as &quot;, the room a single escaped character may take;
  // the 64 leaves space for the pre and code tags around the text.
  EXPECT_LE(html.size(), text.size() * 6 + 64);
  // Within the budget the same references render as links.
  const std::string few = dv::render_markdown("[r] [r]\n\n[r]: https://example.org/x").html();
  EXPECT_EQ(few, "<p><a href=\"https://example.org/x\">r</a> <a href=\"https://example.org/x\">r</a></p>\n");
}

// A tag is kept only in the exact form the renderer writes. An unknown element, a foreign or
// repeated attribute, or "<br/>" for "<br>" turns the whole tag into text, and its closing tag,
// now without a partner, becomes text too. Elements still open at the end are closed from the
// inside out.
TEST(FilteredHtmlTest, KeepsOnlyTheRenderersMarkupClosedAndEscapesTheRest) {
  // A value is decoded once before its address is judged: "&#x6A;avascript:1" becomes a script
  // address and is dropped, while "&amp;#106;avascript:1" only becomes "&#106;avascript:1" and
  // stays as written.
  const Row rows[] = {
      {"a script element", "<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"},
      {"an event attribute", "<p onclick=\"x\">a</p>", "&lt;p onclick=\"x\"&gt;a&lt;/p&gt;"},
      {"an unknown element", "<h7>x</h7><iframe src=\"https://x\">", "&lt;h7&gt;x&lt;/h7&gt;&lt;iframe src=\"https://x\"&gt;"},
      {"an attribute of another element", "<p href=\"https://x\">a</p>", "&lt;p href=\"https://x\"&gt;a&lt;/p&gt;"},
      {"an attribute twice", "<a href=\"https://x\" href=\"y\">a</a>", "&lt;a href=\"https://x\" href=\"y\"&gt;a&lt;/a&gt;"},
      {"a bracket in a value", "<a title=\"<b>\">a</a>", "&lt;a title=\"&lt;b&gt;\"&gt;a&lt;/a&gt;"},
      {"an element left open is closed", "<ul><li><em>open", "<ul><li><em>open</em></li></ul>"},
      {"a stray closing tag", "</em>x<p>y</li></p>", "&lt;/em&gt;x<p>y&lt;/li&gt;</p>"},
      {"a void element", "a<br>b<hr><br/>", "a<br>b<hr>&lt;br/&gt;"},
      {"a bare bracket", "a > b < c", "a &gt; b &lt; c"},
      {"leading blanks in a value", "<a href=\" javascript:x\">y</a>", "<a>y</a>"},
      {"a hex reference without ';'", "<a href=\"&#x6A;avascript:1\">x</a>", "<a>x</a>"},
      {"a named tab reference", "<a href=\"java&Tab;script:1\">x</a>", "<a>x</a>"},
      {"a line break inside", "<a href=\"java\nscript:1\">x</a>", "<a>x</a>"},
      {"a colon reference", "<a href=\"javascript&colon;1\">x</a>", "<a>x</a>"},
      {"decoded once only", "<a href=\"&amp;#106;avascript:1\">x</a>", "<a href=\"&amp;#106;avascript:1\">x</a>"},
      {"a code class and a list start", "<ol start=\"3\"><li><code class=\"language-js\">x</code></li></ol>",
       "<ol start=\"3\"><li><code class=\"language-js\">x</code></li></ol>"},
  };
  for (const Row& r : rows) EXPECT_EQ(filter_markdown_html(r.in).html(), r.out) << r.name;
}

// Numeric references work without the closing semicolon, named ones need it, and whatever is not a
// reference stays unchanged. Output is not scanned again, so "&amp;#106;" ends as "&#106;" and not
// as "j".
TEST(FilteredHtmlTest, DecodesCharacterReferencesAsAnAttributeValueIsRead) {
  // Numbers that name no usable character give U+FFFD: zero, surrogates, and anything from 1114112
  // up, one past the last code point 0x10FFFF. The twenty-digit case does not fit in 64 bits, so
  // the decoder must not let the value wrap round to a valid one.
  const Row rows[] = {
      {"decimal", "&#106;x", "jx"},
      {"hex without ';'", "&#x6Ax", "jx"},
      {"upper-case X", "&#X6a;", "j"},
      {"named", "&colon;&amp;&lt;", ":&<"},
      {"named without ';' stays", "&colon x", "&colon x"},
      {"unknown name stays", "&bogus;", "&bogus;"},
      {"no digits stays", "&#;&#x;", "&#;&#x;"},
      {"zero", "&#0;", "\xEF\xBF\xBD"},
      {"beyond Unicode", "&#1114112;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "&#xD800;", "\xEF\xBF\xBD"},
      {"one pass", "&amp;#106;", "&#106;"},
      {"a lone ampersand", "a&b&", "a&b&"},
  };
  for (const Row& r : rows) EXPECT_EQ(olvet::ui::html_entities::decode_references(r.in), r.out) << r.name;
}

}  // namespace
