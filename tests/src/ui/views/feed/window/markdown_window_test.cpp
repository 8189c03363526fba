// An issue's Markdown in a real window: raw HTML makes no element, refused link targets
// stay without one, and clicking a link leaves the dashboard where it was.

#include <gtest/gtest.h>

#include <string>

#include "src/ui/views/feed/modal_sections.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
using home_window_test::attrs;
using home_window_test::count;
using home_window_test::texts;
using ui_host_test::mount;

struct TextProps {
  std::string markdown;
  friend bool operator==(const TextProps&, const TextProps&) = default;
};

// The wrapping div gives every selector below a root, so nothing outside the rendered Markdown can
// be counted.
olvet::ui::Node Described(olvet::ui::Cx&, const TextProps& p) {
  return olvet::ui::h("div").cls("desc").child(olvet::ui::views::feed::modal::modal_sections::markdown_to_rsx(p.markdown));
}

TEST(MarkdownWindowTest, RawHtmlMakesNoElementAndLinksNavigateNowhere) {
  // Each active piece of this text would set the title to "pwned" if it ran, which the title check
  // at the end would notice.
  const std::string text =
      "# Plan <img src=x onerror=\"document.title='pwned'\">\n\n"
      "<script>document.title='pwned'</script>\n\n"
      "Read [the site](https://example.com/) or [this](javascript:document.title='pwned') and "
      "[a file](file:///etc/passwd), ~~old~~ and `code <b>`.\n\n"
      "- one\n- two\n\n```sh\necho <hi>\n```\n";
  auto m = mount(&Described, TextProps{text});
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(count(w, ".desc img"), 0);
  EXPECT_EQ(count(w, ".desc script"), 0);
  EXPECT_EQ(count(w, ".desc [onerror]"), 0);
  EXPECT_EQ(texts(w, ".desc h1"), "Plan ");  // the blank before the dropped tag stays
  // A refused target still leaves an anchor with its text; only the href is absent, shown as "-"
  // in the next check.
  EXPECT_EQ(texts(w, ".desc a"), "the site | this | a file");
  EXPECT_EQ(attrs(w, ".desc a", "href"), "https://example.com/ | - | -");
  EXPECT_EQ(texts(w, ".desc s"), "old");
  // Inside code the angle brackets are plain text and stay, unlike the tags in the heading and
  // paragraph.
  EXPECT_EQ(texts(w, ".desc code.md-inline-code"), "code <b>");
  EXPECT_EQ(texts(w, ".desc pre.md-code-block > code"), "echo <hi>\n");
  EXPECT_EQ(count(w, ".desc li"), 2);
  // Read before the first click, so that each later address is compared with the untouched page.
  // The heading count then shows that the content is still there too.
  const std::string before = w.eval("location.href");
  for (const char* link : {".desc a:nth-of-type(1)", ".desc a:nth-of-type(2)", ".desc a:nth-of-type(3)"}) {
    w.click(link);
    w.drain();
    EXPECT_EQ(w.eval("location.href"), before) << link;
    EXPECT_EQ(count(w, ".desc h1"), 1) << link;
  }
  EXPECT_NE(w.eval("document.title"), "pwned");
  w.snapshot("described");
}

}  // namespace
