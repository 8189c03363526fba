/*
 * Feeds Markdown text to markdown_to_rsx and compares the Node tree it returns with what the feed
 * should show. The table tests turn the tree into HTML through html_of and compare whole strings,
 * so a change in tags, classes, escaping or blanks breaks a row. The tests on limits walk the tree
 * directly, because depth and the total of address bytes are easier to measure on nodes than in a
 * string. No state is shared between tests: each one converts its own text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/kit/serialize.hpp"
#include "src/ui/views/feed/modal_sections.hpp"

namespace {

using olvet::ui::Node;
using olvet::ui::views::feed::modal::modal_sections::kMarkdownMaxDepth;
using olvet::ui::views::feed::modal::modal_sections::markdown_to_rsx;

// serialize takes a handler table next to the tree; the local one only satisfies that parameter
// and is dropped, since the rows compare nothing but the HTML.
std::string html_of(std::string_view markdown) {
  Node n = markdown_to_rsx(markdown);
  olvet::ui::HandlerTable table;
  return olvet::ui::serialize(n, table);
}

// The two texts are std::string rather than const char* so that a row can hold a zero byte: the
// NUL row passes an explicit length of 3, which a C string would cut to "a".
struct Case {
  const char* name;
  std::string markdown;
  std::string html;
};

TEST(MarkdownToRsxTest, FoldsTheParsersEventsIntoTheElementsOfTheTable) {
  // Some literals are split, as in "\xBF\xBD" "b", because a hex escape takes in every hex digit
  // after it: written in one piece, the b would become part of the escape.
  const std::vector<Case> cases = {
      {"empty text", "", ""},
      {"paragraph, soft break as one blank", "one\ntwo", "<p>one two</p>"},
      {"hard break by two blanks", "one  \ntwo", "<p>one<br>two</p>"},
      {"hard break by backslash", "one\\\ntwo", "<p>one<br>two</p>"},
      {"rule", "a\n\n---\n\nb", "<p>a</p><hr><p>b</p>"},
      {"setext heading", "Title\n---", "<h2>Title</h2>"},
      {"atx headings", "# a\n###### f", "<h1>a</h1><h6>f</h6>"},
      {"strikethrough, two tildes", "~~gone~~", "<p><s>gone</s></p>"},
      {"strikethrough, one tilde", "~gone~", "<p><s>gone</s></p>"},
      {"pipe table stays text", "| a | b |\n|---|---|\n| 1 | 2 |", "<p>| a | b | |---|---| | 1 | 2 |</p>"},
      {"ordered list from 3", "3. three", "<ol><li>three</li></ol>"},
      {"bullet list", "- a\n- b", "<ul><li>a</li><li>b</li></ul>"},
      {"nested lists", "- a\n  1. b\n     - c", "<ul><li>a<ol><li>b<ul><li>c</li></ul></li></ol></li></ul>"},
      {"nested quotes", "> a\n>> b", "<blockquote><p>a</p><blockquote><p>b</p></blockquote></blockquote>"},
      {"link with title", "[site](docs/a.md \"The title\")", "<p><a href=\"docs/a.md\">site</a></p>"},
      {"image as its alternative text", "![logo](logo.png)", "<p><span>logo</span></p>"},
      {"emphasis and strong", "*a* **b** _c_", "<p><em>a</em> <strong>b</strong> <em>c</em></p>"},
      {"inline code as one text", "`a <b> &amp;`", "<p><code class=\"md-inline-code\">a &lt;b&gt; &amp;amp;</code></p>"},
      {"inline code over a line end", "`a\nb`", "<p><code class=\"md-inline-code\">a b</code></p>"},
      {"fenced code with a language", "```rust\nfn main() {}\nlet x = 1;\n```",
       "<pre class=\"md-code-block\"><code>fn main() {}\nlet x = 1;\n</code></pre>"},
      {"indented code", "    x < y", "<pre class=\"md-code-block\"><code>x &lt; y\n</code></pre>"},
      {"inline raw html dropped, word kept", "a <b>bold</b> c", "<p>a bold c</p>"},
      {"html block is an empty span", "<div>\nhello\n</div>", "<span></span>"},
      {"named entities", "&amp; &copy; &ngE;", "<p>&amp; \xC2\xA9 \xE2\x89\xA7\xCC\xB8</p>"},
      {"numeric entities", "&#65;&#x42;&#X1F600;", "<p>AB\xF0\x9F\x98\x80</p>"},
      {"numeric entities HTML refuses", "&#0;&#xD800;&#1114112;", "<p>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</p>"},
      {"an unknown name stays as written", "&nosuchname;", "<p>&amp;nosuchname;</p>"},
      {"entity in a link destination", "[x](a&amp;b)", "<p><a href=\"a&amp;b\">x</a></p>"},
      {"NUL character", std::string("a\0b", 3), "<p>a\xEF\xBF\xBD" "b</p>"},
      {"invalid UTF-8 repaired", "a\xFF" "b", "<p>a\xEF\xBF\xBD" "b</p>"},
      {"markup in text escaped", "1 < 2 & \"q\"", "<p>1 &lt; 2 &amp; &quot;q&quot;</p>"},
  };
  for (const Case& c : cases) {
    // The row's name is streamed into the failure message, and EXPECT rather than ASSERT lets the
    // remaining rows run after a mismatch.
    EXPECT_EQ(html_of(c.markdown), c.html) << c.name;
  }
}

TEST(MarkdownToRsxTest, KeepsAnHrefOnlyForTheAllowedSchemesAndDropsRawHtml) {
  const std::vector<Case> cases = {
      {"https", "[a](https://example.com/x?y=1)", "<p><a href=\"https://example.com/x?y=1\">a</a></p>"},
      {"http", "[a](http://example.com)", "<p><a href=\"http://example.com\">a</a></p>"},
      {"mailto", "[a](mailto:me@example.com)", "<p><a href=\"mailto:me@example.com\">a</a></p>"},
      {"autolink", "<https://example.com>", "<p><a href=\"https://example.com\">https://example.com</a></p>"},
      {"no scheme", "[a](#frag)", "<p><a href=\"#frag\">a</a></p>"},
      {"javascript", "[a](javascript:alert(1))", "<p><a>a</a></p>"},
      {"javascript in capitals", "[a](JavaScript:alert(1))", "<p><a>a</a></p>"},
      {"javascript by entity", "[a](&#106;avascript:alert(1))", "<p><a>a</a></p>"},
      {"data", "[a](data:text/html,<script>x</script>)", "<p><a>a</a></p>"},
      {"file", "[a](file:///etc/passwd)", "<p><a>a</a></p>"},
      {"image with onerror", "<img src=x onerror=alert(1)>", "<span></span>"},
      {"inline image with onerror", "x <img src=x onerror=alert(1)> y", "<p>x  y</p>"},
      {"script block", "<script>alert(1)</script>", "<span></span>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_of(c.markdown), c.html) << c.name;
  }
  // The tree itself carries no refused target, not only its serialization.
  const Node n = markdown_to_rsx("[a](javascript:alert(1))");
  // The path is fragment, paragraph, link. Both sizes are asserted first because indexing an empty
  // vector on the next line would be undefined behaviour.
  ASSERT_EQ(n.children.size(), 1u);
  ASSERT_EQ(n.children[0].children.size(), 1u);
  EXPECT_EQ(n.children[0].children[0].find_attr("href"), nullptr);
}

// Counts levels below the given node, which itself is 0: a fragment holding a paragraph with one
// text gives 2. It keeps its own stack of nodes instead of recursing, so a tree that came out far
// too deep would fail the comparison rather than exhaust the call stack.
std::size_t depth_of(const Node& n) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Node*, std::size_t>> todo = {{&n, 0}};
  while (!todo.empty()) {
    // The pair is copied, not bound by reference, because pop_back destroys the element and
    // emplace_back may move the storage.
    const auto [node, depth] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, depth);
    for (const Node& c : node->children) todo.emplace_back(&c, depth + 1);
  }
  return deepest;
}

TEST(MarkdownToRsxTest, CapsTheNestingAndKeepsTheDeepestText) {
  // Each > opens another quote, so this asks for 100000 nested blockquotes, far more than a tree
  // may hold.
  const std::string deep = std::string(100000, '>') + " bottom";
  const Node n = markdown_to_rsx(deep);
  // The fragment, then at most the cap of elements, then the text.
  EXPECT_LE(depth_of(n), kMarkdownMaxDepth + 1);
  // Levels past the cap are given up, but the text inside them has to survive.
  EXPECT_EQ(n.inner_text(), "bottom");
  std::string lists;
  // Item i is indented by 2 * i blanks, which places it inside the item before it: item 0 starts
  // at column 0, item 1 at 2, item 299 at 598.
  for (int i = 0; i < 300; ++i) lists += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
  const Node l = markdown_to_rsx(lists);
  EXPECT_LE(depth_of(l), kMarkdownMaxDepth + 1);
  // One x per item: none of the 300 may get lost where the nesting is cut.
  EXPECT_EQ(l.inner_text(), std::string(300, 'x'));
}

}  // namespace

namespace {

// A reference definition's address comes back at every use: a long one used thousands
// of times would make the page quadratically larger than the text.
TEST(MarkdownToRsxTest, LinksCarryNoMoreAddressBytesThanTheBudgetAndKeepTheirText) {
  // The address has 20 + 40000 bytes. Copied to all 5000 links it would come to about 200 MB, from
  // a text of roughly 75 KB.
  const std::string address = "https://example.com/" + std::string(40000, 'a');
  std::string text = "[r]: " + address + "\n\n";
  for (int i = 0; i < 5000; ++i) text += "[x][r] ";
  const Node n = markdown_to_rsx(text);
  std::size_t href_bytes = 0;
  std::size_t links = 0;
  std::size_t with_target = 0;
  std::vector<const Node*> todo = {&n};
  while (!todo.empty()) {
    const Node* node = todo.back();
    todo.pop_back();
    if (node->tag == "a") ++links;
    if (const auto* href = node->find_attr("href")) {
      href_bytes += href->size();
      ++with_target;
    }
    for (const Node& c : node->children) todo.push_back(&c);
  }
  // The budget depends on the length of the source text, so the addresses in the tree stay bounded
  // however often one definition is used.
  EXPECT_LE(href_bytes, olvet::ui::markdown_address_budget(text.size()));
  EXPECT_EQ(links, 5000u);
  // Together with the next check this asks for a mixture: some links get their address while the
  // budget lasts, and the others remain as a elements without href.
  EXPECT_GT(with_target, 0u);
  EXPECT_LT(with_target, links);
  // Each link leaves "x" and a blank, except that the blank at the paragraph's end is stripped: 2
  // * 5000 - 1 = 9999.
  EXPECT_EQ(n.inner_text().size(), std::string("x ").size() * 5000 - 1);
}

}  // namespace
