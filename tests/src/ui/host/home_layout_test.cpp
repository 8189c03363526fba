// The home shell's layout at 1200x860 with awkward content, checked on the laid-out page:
// a long unbroken title stays left of the time column in Recent work, people cards hold
// long and two-letter names beside their button, the plan head keeps one line, the issue
// form leaves the setup bar's button free, the "People" tile counts the active issues
// and the bundled fonts hide text until they are ready.

#include <gtest/gtest.h>

#include <string>

#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

// "ok" or the first thing that is out of place.
constexpr const char* kInside =
    "(() => { const r = e => e.getBoundingClientRect(); const bad = []; "
    "const inside = (a, b, what) => { const x = r(a), y = r(b); "
    "if (x.left < y.left - 0.5 || x.right > y.right + 0.5) bad.push(what + ' ' + Math.round(x.right) + '>' + Math.round(y.right)); }; "
    "const apart = (a, b, what) => { const x = r(a), y = r(b); "
    "if (x.left < y.right && y.left < x.right && x.top < y.bottom && y.top < x.bottom) bad.push(what); }; "
    "CHECKS; return bad.length ? bad.join('; ') : 'ok'; })()";

std::string checks(const std::string& body) {
  std::string script = kInside;
  script.replace(script.find("CHECKS"), 6, body);
  return script;
}

class HomeLayoutTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    place_window(1200, 860);
  }
};

TEST_F(HomeLayoutTest, LongAndShortTextStaysInItsPlace) {
  const std::string unbroken(160, 'W');
  file_issue(unbroken, "P");
  ASSERT_EQ(olvet({"people", "add", "al", "Al"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "long", "Bartholomew" + std::string(90, 'x') + "Longname"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "cy", "Cy Young"}).status, 0);
  ASSERT_EQ(olvet({"plan", "new-plan", "Other plan with a name long enough to crowd the head"}).status, 0);
  for (int i = 0; i < 3; ++i) file_issue("Other " + std::to_string(i), "Other plan with a name long enough to crowd the head");
  ASSERT_EQ(olvet({"plan", "use", "P"}).status, 0);
  ASSERT_EQ(olvet({"set", "ISS-01", "active"}).status, 0);
  start_x({1200, 860});
  auto d = open({"dash"});
  wait_text(*d, "Full history");

  // Fonts: the faces block text rather than swap it in late.
  EXPECT_EQ(eval(*d, "(() => { for (const s of document.styleSheets) for (const r of s.cssRules) "
                     "if (r.type === CSSRule.FONT_FACE_RULE && r.style.getPropertyValue('font-display') !== 'block') "
                     "return 'swaps'; return 'block'; })()"),
            "block");

  // The tile shows the one active issue, not the three registered people.
  EXPECT_EQ(eval(*d, "[...document.querySelectorAll('.hero-tile')].find(t => t.textContent.includes('People'))"
                     ".querySelector('.hero-tile-value').textContent"),
            "1");

  EXPECT_EQ(eval(*d, checks("document.querySelectorAll('.ev').forEach((ev, i) => { "
                            "const eh = ev.querySelector('.eh'), when = ev.querySelector('.ewhen'); "
                            "if (r(eh).right > r(when).left + 0.5 || eh.scrollWidth > eh.clientWidth + 1) "
                            "bad.push('row ' + i + ' runs into its time'); })")),
            "ok");

  // A plan with a long name that is not active: its head keeps "0/3 done" and "Set active"
  // on one line each.
  run(*d, "click .planpick");
  ASSERT_EQ(wait_eval(*d, "String(document.querySelectorAll('.planopt').length > 1)", "true"), "true");
  eval(*d, "[...document.querySelectorAll('.planopt')].find(o => o.textContent.startsWith('Other')).click(), 'ok'");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.planactivate'))", "true"), "true");
  EXPECT_EQ(eval(*d, checks("for (const e of document.querySelectorAll('.phead .meta, .planactivate')) "
                            "if (r(e).height > 26) bad.push(e.textContent + ' wraps'); "
                            "inside(document.querySelector('.planpickwrap'), document.querySelector('.phead'), 'picker');")),
            "ok");

  // The people view: every card holds its name, and the button keeps clear of it.
  eval(*d, "[...document.querySelectorAll('.hero-tile')].find(t => t.textContent.includes('People')).click(), 'ok'");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.railpanel-manage'))", "true"), "true");
  EXPECT_EQ(eval(*d, checks("for (const e of document.querySelectorAll('.rail-person-name')) "
                            "{ inside(e, document.querySelector('.railcard-panel'), 'rail name'); "
                            "if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX === 'visible') "
                            "bad.push('a rail name spills'); }")),
            "ok");
  run(*d, "click .railpanel-manage");
  ASSERT_EQ(wait_eval(*d, "String(document.querySelectorAll('.ppl-card').length)", "3"), "3");
  EXPECT_EQ(eval(*d, checks("const view = document.querySelector('.pplview'); "
                            "if (view.scrollWidth > view.clientWidth + 1) bad.push('the view scrolls sideways'); "
                            "document.querySelectorAll('.ppl-card').forEach((c, i) => { inside(c, view, 'card ' + i); "
                            "for (const e of c.querySelectorAll('.ppl-name, .ppl-uid, .ppl-btn')) inside(e, c, 'card ' + i + ' ' + e.className); "
                            "const b = c.querySelector('.ppl-btn'); "
                            "if (b) for (const e of c.querySelectorAll('.ppl-name, .ppl-uid')) apart(e, b, 'card ' + i + ' button on ' + e.className); });")),
            "ok");
  wait_eval(*d, "String(document.getAnimations().filter(a => a.playState === 'running').length)", "0");
  snapshot(*d, "people-1200");
  click_to_close(*d, ".pplview-x");

  // The issue form leaves "Finish setup" to be pressed.
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.setupbar-action'))", "true"), "true");
  // A filed issue's row (a plan's row opens no form).
  eval(*d, "[...document.querySelectorAll('.ev.k-file')].pop().click(), 'ok'");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.iedit'))", "true"), "true");
  click_for_text(*d, ".iedit", "Save changes");
  EXPECT_EQ(eval(*d, checks("apart(document.querySelector('.device > .inspector'), document.querySelector('.setupbar-action'), "
                            "'the form covers Finish setup');")),
            "ok");
  wait_eval(*d, "String(document.getAnimations().filter(a => a.playState === 'running').length)", "0");
  snapshot(*d, "home-layout-1200");
  EXPECT_EQ(close(*d).status, 0);
}

// At a large and a small window: a long title in the inspector shows whole, the issue
// form's "Save changes" is in view without scrolling, the description's Markdown is
// formatted, and Escape closes Settings and Project status as the footer's "esc back" says.
TEST_F(HomeLayoutTest, TheTitleTheFormsButtonsAndEscapeAtALargeAndASmallWindow) {
  const std::string title = "The dashboard keeps the label filter after a reload of a large store";
  ASSERT_EQ(olvet({"decision", "new", "Keep it small", "--decision", "Small."}).status, 0);
  write(tmp / "markdown.md",
        "Seen with **bold** words and a list:\n\n- one\n- two\n\n**Concrete change:** add the thing\n\n"
        "**Main surface:** olvet new\n\n**Proof of done:** a test shows it\n\n**Out of scope:** everything else\n");
  ASSERT_EQ(olvet({"new", title, "--description-file", (tmp / "markdown.md").string(), "--plan", "P", "--labels",
                   "mid", "--decisions", "DEC-01", "--depends-on", "none"})
                .status,
            0);
  start_x({1600, 1000});
  for (const auto& [width, height] : {std::pair{1600, 1000}, std::pair{1024, 700}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    place_window(width, height);
    auto d = open({"dash"});
    wait_text(*d, "Full history");
    run(*d, "click .pnode:nth-child(3)");
    ASSERT_EQ(wait_eval(*d, "String(document.querySelector('.idt h3')?.textContent)", title), title);
    EXPECT_EQ(eval(*d, "(() => { const t = document.querySelector('.idt h3'); "
                       "return String(t.scrollHeight <= t.clientHeight + 1 && t.scrollWidth <= t.clientWidth + 1); })()"),
              "true")
        << "the title is cut";
    EXPECT_EQ(eval(*d, "[...document.querySelectorAll('.inspector .cv.md strong, .inspector .cv.md li')]"
                       ".map(e => e.textContent).join(' ')"),
              "bold one two");
    wait_eval(*d, ui_host_test::kAnimationsEnded, "true");
    snapshot(*d, "inspector-" + std::to_string(width));

    click_for_text(*d, ".iedit", "Save changes");
    wait_eval(*d, ui_host_test::kAnimationsEnded, "true");
    EXPECT_EQ(eval(*d, "(() => { const b = [...document.querySelectorAll('.fbtn')].find(x => x.textContent === 'Save changes'); "
                       "const r = b.getBoundingClientRect(); const at = document.elementFromPoint(r.left + r.width / 2, "
                       "r.top + r.height / 2); return String(r.bottom <= innerHeight && (at === b || b.contains(at))); })()"),
              "true")
        << "\"Save changes\" is out of view";
    snapshot(*d, "form-" + std::to_string(width));
    click_to_close(*d, ".factions .fbtn:nth-child(2)");

    // Escape goes back: Settings, then Project status.
    click_for_text(*d, ".settings-trigger", "Take a readable Markdown copy of your work.");
    xdotool({"key", "Escape"});
    EXPECT_EQ(wait_eval(*d, "String(!document.querySelector('.settingsm'))", "true"), "true");
    click_for_text(*d, ".durachip", "Project status");
    xdotool({"key", "Escape"});
    EXPECT_EQ(wait_eval(*d, "String(!document.querySelector('.duram'))", "true"), "true");
    EXPECT_EQ(close(*d).status, 0);
  }
}

}  // namespace
