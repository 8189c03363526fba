// The Recent work panel and the full timeline in a real window: the rows of every kind as
// page facts, clicks through the bridge, the scroll into view at mount, paging and search.

#include "src/ui/home/feed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/home/timeline.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

namespace feed = olvet::ui::home::feed;
namespace tl = olvet::ui::home::timeline;
using feed::V3FactTone;
using feed::V3FeedEvent;
using feed::V3FeedKind;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::texts;
using home_window_test::wait_for;
using ui_host_test::mount;
using ui_host_test::Recorder;

V3FeedEvent event(V3FeedKind kind, std::string id, std::string title, std::string detail = "filed",
                  std::string when = "2h") {
  V3FeedEvent e;
  e.kind = kind;
  e.id = std::move(id);
  e.title = std::move(title);
  e.detail = std::move(detail);
  e.when = std::move(when);
  return e;
}

// One event of each kind, in an order the tests rely on for row classes, texts and tiers. The land
// and the release share the id ISS-4, the started task has an empty title, and two titles contain
// markup characters that must come out as plain text.
std::vector<V3FeedEvent> every_kind() {
  auto land = event(V3FeedKind::Land, "ISS-4", "Ship the <b>store</b> & \"sync\"", "api · ui", "now");
  land.facts = {{"took 2h", V3FactTone::Neutral}, {"3 checks passed", V3FactTone::Ok}, {"scope block", V3FactTone::Bad}};
  // This is the only landing, so the timeline's count line says "all" rather than a number.
  land.cleared = true;
  auto split = event(V3FeedKind::Split, "ISS-1", "Big piece", "into 2 children", "5m");
  split.children = {{"ISS-2", "active"}, {"ISS-3", "backlog"}};
  return {
      land,
      split,
      event(V3FeedKind::Decision, "DEC-1", "Keep one store", "accepted · storage", "1h"),
      event(V3FeedKind::Start, "ISS-5", "", "dev1 · running 2h", "2h"),
      event(V3FeedKind::Plan, "Rollout", "4 items", "plan filed", "1d"),
      event(V3FeedKind::Release, "ISS-4", "v0.2.0 · 1 landing since v0.1.0 · triggered by ISS-4", "Ship", "2d"),
      event(V3FeedKind::File, "ISS-9", "<img src=x onerror=alert(1)>", "filed", "3d"),
  };
}

// Opening a row is recorded as "open:" plus its id, and the link to the full history as
// "timeline".
feed::ActivityFeedProps feed_props(const Recorder& rec, std::vector<V3FeedEvent> events) {
  return {std::move(events), rec.with_text("open"), rec.call("timeline")};
}

// Everything is read from one mounted panel first; the clicks come last, so the recorder holds
// just their calls.
TEST(FeedWindowTest, RowsOfEveryKind) {
  Recorder rec;
  auto m = mount(&feed::ActivityFeed, feed_props(rec, every_kind()));
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(texts(w, ".phead > span"), "Recent work | the project remembers | ");
  EXPECT_EQ(texts(w, ".feed-tl-open span"), "Full history | ›");
  // The tier depends on the position, not on the kind: the first row gets t3, the second t2, the
  // next two t1 and the rest t0.
  EXPECT_EQ(classes(w, ".feed.tline > div"), "ev k-land t3 | ev k-split t2 | ev k-decision t1 | ev k-start t1 | "
                                             "ev k-plan t0 | ev k-release t0 | ev k-file t0");
  EXPECT_EQ(texts(w, ".ev > span:first-child"), "✓ | ⑂ | § | ▶ | ◈ | ◆ | +");
  EXPECT_EQ(classes(w, ".ev > span:first-child"), "eglyph land | eglyph split | eglyph decision | eglyph start | "
                                                   "eglyph plan | eglyph release | eglyph file");
  // A release is headed by its title alone, without its id, and an empty title still keeps the
  // dash after the id.
  EXPECT_EQ(texts(w, ".eh"), "Landed ISS-4 — Ship the <b>store</b> & \"sync\" | Split ISS-1 — Big piece | "
                             "Recorded DEC-1 — Keep one store | Started ISS-5 —  | Plan Rollout — 4 items | "
                             "Release v0.2.0 · 1 landing since v0.1.0 · triggered by ISS-4 | "
                             "Filed ISS-9 — <img src=x onerror=alert(1)>");
  EXPECT_EQ(count(w, ".k-release .ref"), 0);
  EXPECT_EQ(count(w, ".eh img"), 0);  // titles are text, never markup
  // The detail comes first and each fact follows behind a separator, so one detail and three facts
  // give seven spans. A neutral fact gets no extra class.
  EXPECT_EQ(texts(w, ".k-land .ed > span"), "api · ui | · | took 2h | · | 3 checks passed | · | scope block");
  EXPECT_EQ(classes(w, ".k-land .ed > span"), "efact | esep | efact | esep | efact ok | esep | efact bad");
  // A detail without facts needs no separator.
  EXPECT_EQ(count(w, ".k-decision .esep"), 0);
  EXPECT_EQ(count(w, ".esplit"), 1);
  EXPECT_EQ(classes(w, ".esplit > span"), "pill child clickable | pill child clickable");
  EXPECT_EQ(classes(w, ".esplit .sdot"), "sdot active | sdot backlog");
  EXPECT_EQ(texts(w, ".esplit > span"), "ISS-2 | ISS-3");
  EXPECT_EQ(texts(w, ".ewhen"), "now | 5m | 1h | 2h | 1d | 2d | 3d");

  // The icon is SVG, not unknown HTML elements: namespace and attribute case kept.
  EXPECT_EQ(w.eval("(() => { const s = document.querySelector('svg.tl-clock'); return [s.namespaceURI, "
                   "s.querySelector('path').namespaceURI, s.getAttribute('viewBox'), "
                   "String(s.getBoundingClientRect().width)].join(' '); })()"),
            "http://www.w3.org/2000/svg http://www.w3.org/2000/svg 0 0 24 24 15");
  w.snapshot("every-kind");

  // A click on a child pill must open that child only, with no second call for the split row
  // around it.
  w.click(".k-split .esplit > span:nth-child(2)");
  // The release shows no id to click, so the row itself opens ISS-4.
  w.click(".k-release");
  w.click(".k-decision .eh .ref");
  w.click(".feed-tl-open");
  // Clicks reach the recorder through the bridge, so pending work has to run before the calls are
  // compared.
  w.drain();
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"open:ISS-3", "open:ISS-4", "open:DEC-1", "timeline"}));
}

TEST(FeedWindowTest, AnEmptyFeedAndTheTiersOfSixRows) {
  Recorder rec;
  auto m = mount(&feed::ActivityFeed, feed_props(rec, {}));
  ASSERT_TRUE(m.window);
  EXPECT_EQ(texts(*m.window, ".feed-empty"),
            "Your project starts here. Ask your connected agent to make a plan; its tasks and results will appear here.");
  EXPECT_EQ(count(*m.window, ".feed.tline"), 0);
  // The panel keeps its heading when there is nothing to list.
  EXPECT_EQ(count(*m.window, ".phead"), 1);
  std::vector<V3FeedEvent> six;
  for (int i = 0; i < 6; ++i) six.push_back(event(V3FeedKind::File, "ISS-" + std::to_string(i), "t"));
  // The same window gets the rows as new props, which also shows that the empty text gives way to
  // the list.
  m.set(feed_props(rec, six));
  EXPECT_EQ(classes(*m.window, ".feed.tline > div"),
            "ev k-file t3 | ev k-file t2 | ev k-file t1 | ev k-file t1 | ev k-file t0 | ev k-file t0");
  // A row's key joins glyph class, id and title. The glyph class keeps the landing and the release
  // of one task apart, where the id alone would clash.
  EXPECT_EQ(attrs(*m.window, ".feed.tline > div", "data-key"),
            "eglyph file|ISS-0|t | eglyph file|ISS-1|t | eglyph file|ISS-2|t | eglyph file|ISS-3|t | "
            "eglyph file|ISS-4|t | eglyph file|ISS-5|t");
}

// The feed or a tall spacer, so that a test can mount the feed below the fold.
struct FeedHost {
  bool show = false;
  feed::ActivityFeedProps feed;
  // The comparison goes field by field, so the feed props must be comparable as well.
  friend bool operator==(const FeedHost&, const FeedHost&) = default;
};

// The feed is in the tree only while show is set, so turning show on mounts it anew inside a
// spacer that was there before.
olvet::ui::Node feed_host(olvet::ui::Cx& cx, const FeedHost& props) {
  olvet::ui::Node out = olvet::ui::h("div").cls("spacer");
  if (props.show) out.child(cx.component("ActivityFeed", "", props.feed, &feed::ActivityFeed));
  return out;
}

TEST(FeedWindowTest, ScrollsIntoViewOncePerMount) {
  Recorder rec;
  // The feed starts hidden because the scroll happens at mount: the stylesheet has to be in place
  // first, or there would be no distance to scroll.
  auto m = mount(&feed_host, FeedHost{false, feed_props(rec, every_kind())});
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  // A test stylesheet that puts the feed far below the fold.
  w.eval("(() => { const s = document.createElement('style'); s.textContent = '.spacer { padding: 4000px 0; } "
         "html { scroll-behavior: smooth; }'; document.head.appendChild(s); return 'ok'; })()");
  // Rounded and turned into a string, so that it compares with a plain "0" whatever fraction of a
  // pixel the page reports.
  const std::string scroll = "String(Math.round(document.scrollingElement.scrollTop))";
  EXPECT_EQ(w.eval(scroll), "0");
  // The padding below the feed leaves enough page for its top edge to reach the top of the window.
  m.set(FeedHost{true, feed_props(rec, every_kind())});
  // Instant, although the page asks for smooth scrolling.
  EXPECT_EQ(wait_for(w, "String(Math.round(document.querySelector('.fhome').getBoundingClientRect().top))", "0"), "0");
  // A later render of the same feed does not scroll again.
  w.eval("(() => { window.scrollTo({top: 0, behavior: 'instant'}); return 'ok'; })()");
  // The list shrinks from seven rows to one, so the panel really has to render again.
  m.set(FeedHost{true, feed_props(rec, {every_kind()[0]})});
  w.drain();
  // The single row proves that the new render has happened; without it, an unchanged scroll
  // position would show nothing.
  EXPECT_EQ(count(w, ".feed.tline > div"), 1);
  EXPECT_EQ(w.eval(scroll), "0");
}

tl::TimelineViewProps timeline_props(const Recorder& rec, std::vector<V3FeedEvent> events) {
  return {std::move(events), rec.with_text("open"), rec.call("close")};
}

// Every tenth event is a landing and every twentieth is cleared, starting at 0, so each cleared
// event is a landing too. For 130 events that gives 13 landings and 7 cleared ones.
std::vector<V3FeedEvent> numbered(int n) {
  std::vector<V3FeedEvent> out;
  for (int i = 0; i < n; ++i) {
    auto e = event(i % 10 == 0 ? V3FeedKind::Land : V3FeedKind::File, "ISS-" + std::to_string(i), "Task " + std::to_string(i));
    e.cleared = i % 20 == 0;
    out.push_back(std::move(e));
  }
  return out;
}

TEST(TimelineWindowTest, EmptyAndNoMatchBodies) {
  Recorder rec;
  auto m = mount(&tl::TimelineView, timeline_props(rec, {}));
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(texts(w, ".feed-honest"), "0 events");
  EXPECT_EQ(texts(w, ".feed-empty"), "Nothing recorded yet.");
  // The clicks below address these chips by position: "all" is the first, "landed" the third and
  // "splits" the fifth.
  EXPECT_EQ(texts(w, ".feed-filters > span"), "all | started | landed | releases | splits | filed | plans | decisions");
  EXPECT_EQ(classes(w, ".feed-filters > span.on"), "fchip on");
  EXPECT_EQ(texts(w, ".feed-filters > span.on"), "all");
  EXPECT_EQ(attrs(w, ".ftl-search", "placeholder"), "Search id or title");
  EXPECT_EQ(attrs(w, ".ftl-search", "autofocus"), "");
  // The attribute alone does not prove focus for a field added after the page has loaded, so the
  // active element is checked as well.
  EXPECT_EQ(w.eval("document.activeElement.className"), "ftl-search");
  w.snapshot("empty");

  m.set(timeline_props(rec, every_kind()));
  EXPECT_EQ(texts(w, ".feed-honest"), "7 events · 1 landed · all kestrune-cleared");
  w.click(".feed-filters > span:nth-child(5)");  // splits
  // The count line describes the rows that pass the filter, not the whole history.
  EXPECT_EQ(texts(w, ".feed-honest"), "1 events");
  EXPECT_EQ(classes(w, ".feed > div"), "ev k-split");
  w.click(".feed-filters > span:nth-child(5)");  // the same kind again keeps it
  EXPECT_EQ(texts(w, ".feed-filters > span.on"), "splits");
  w.input(".ftl-search", "nothing like this");
  EXPECT_EQ(texts(w, ".feed-honest"), "0 events");
  // An empty result has its own text, distinct from the one for a history without events.
  EXPECT_EQ(texts(w, ".feed-empty"), "No events match this filter.");
  w.click(".feed-filters > span:first-child");
  w.input(".ftl-search", "  ");
  // A query of blanks filters nothing, yet the field keeps the blanks as typed.
  EXPECT_EQ(count(w, ".feed > div"), 7);
  EXPECT_EQ(w.eval("document.querySelector('.ftl-search').value"), "  ");
  w.snapshot("every-kind");
  w.click(".ftl-back");
  // Going back only reports "close"; the test does not react to it, so the view is still there and
  // the next click finds its row.
  w.click(".feed > .k-plan");
  w.drain();
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"close", "open:Rollout"}));
}

// 130 events need two clicks: 60, then 120, then 130 rows. The button offers the smaller of 60 and
// what is left, and goes away when nothing is.
TEST(TimelineWindowTest, PagesOf60AndCounts) {
  Recorder rec;
  auto m = mount(&tl::TimelineView, timeline_props(rec, numbered(130)));
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(texts(w, ".feed-honest"), "130 events · 13 landed · 7 kestrune-cleared");
  EXPECT_EQ(count(w, ".feed > div"), 60);
  EXPECT_EQ(texts(w, ".ftl-more-btn"), "Show 60 more");
  EXPECT_EQ(texts(w, ".ftl-more-meta"), "70 older");
  EXPECT_EQ(classes(w, ".feed > div:first-child"), "ev k-land");  // no tier in the timeline
  w.click(".ftl-more-btn");
  EXPECT_EQ(count(w, ".feed > div"), 120);
  EXPECT_EQ(texts(w, ".ftl-more-btn"), "Show 10 more");
  EXPECT_EQ(texts(w, ".ftl-more-meta"), "10 older");
  w.click(".ftl-more-btn");
  EXPECT_EQ(count(w, ".feed > div"), 130);
  EXPECT_EQ(count(w, ".ftl-more"), 0);

  // Typing after paging shows the first page again; "iss-1" finds ISS-1, ISS-10.., ISS-100..
  w.input(".ftl-search", "iss-1");
  // The match is 1, 10 to 19 and 100 to 129, which is 1 + 10 + 30 = 41. Among them 10, 100, 110
  // and 120 are landings, and 100 and 120 are cleared.
  EXPECT_EQ(texts(w, ".feed-honest"), "41 events · 4 landed · 2 kestrune-cleared");
  EXPECT_EQ(count(w, ".feed > div"), 41);
  w.input(".ftl-search", "");
  // Clearing the search starts at the first page again, not at the 130 rows shown before.
  EXPECT_EQ(count(w, ".feed > div"), 60);
  w.click(".ftl-more-btn");
  w.click(".feed-filters > span:nth-child(3)");  // landed
  EXPECT_EQ(texts(w, ".feed-honest"), "13 events · 13 landed · 7 kestrune-cleared");
  EXPECT_EQ(count(w, ".feed > div"), 13);
  w.click(".feed-filters > span:first-child");
  // Changing the kind resets the paging as well: the list had grown to 120 rows before "landed"
  // was chosen.
  EXPECT_EQ(count(w, ".feed > div"), 60);
  w.snapshot("paged");
}

}  // namespace
