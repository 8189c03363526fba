/*
 * Calls two handlers directly on an application state built in a headless runtime, then reads the
 * state's signals back. Opening a strip issue routes it by project key, either to the modal or to
 * a linked project with a jump to the issue; Escape clears the modal. The routing checks fold
 * three signals into one line, so "ISS-7 - -" means an open modal and no linked project or jump.
 */
#include "src/ui/app/plan_strip_host.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/handlers.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"

namespace {

namespace host = olvet::ui::app::plan_strip_host;
namespace state = olvet::ui::app::state;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;

state::LinkedProjectEntry linked(std::string key, std::string label, bool available) {
  state::LinkedProjectEntry e;
  e.key = std::move(key);
  e.label = std::move(label);
  e.available = available;
  return e;
}

// The state is filled in during the render, since building it needs the `Cx`. `app` precedes `rt`,
// so the runtime is destroyed first.
struct Strip {
  state::AppState app;
  std::unique_ptr<HeadlessRuntime> rt;
  Strip() {
    rt = std::make_unique<HeadlessRuntime>([this](Cx& cx) {
      app = ui_test::make_app_state(cx);
      return olvet::ui::h("div");
    });
  }
  // What is on screen: the issue in the modal, the linked project and its jump.
  std::string shown() const {
    const auto& active = app.active_linked_project.peek();
    return app.modal_issue_id.peek().value_or("-") + " " + (active ? active->label : std::string("-")) + " " +
           app.linked_issue_id.peek().value_or("-");
  }
};

TEST(PlanStripHostOpen, OwnIssuesInAnyCaseLinkedOnesOnlyWhenUsable) {
  struct Case {
    const char* name;
    const char* key;
    const char* expected;
  } cases[] = {
      {"the own project", "local", "ISS-7 - -"},
      {"the own project in capitals", "LOCAL", "ISS-7 - -"},
      {"the own project capitalised", "Local", "ISS-7 - -"},
      {"the first usable of two with the key", "web", "- Web two ISS-7"},
      {"a listed project that is not usable", "docs", "- - -"},
      {"a key nobody has", "nope", "- - -"},
      {"keys of linked projects are exact", "WEB", "- - -"},
  };
  for (const Case& c : cases) {
    // A new state for each case keeps one case's result from passing for the next one's.
    Strip s;
    // For "web" the unusable "Web one" is skipped and "Web two" wins before "Web three" is
    // considered.
    s.app.linked_projects.set({linked("docs", "Docs", false), linked("web", "Web one", false),
                               linked("web", "Web two", true), linked("web", "Web three", true)});
    host::open_strip_issue(s.app, c.key, "ISS-7");
    EXPECT_EQ(s.shown(), c.expected) << c.name;
  }
  // An own issue clears the linked project on screen.
  Strip s;
  s.app.linked_projects.set({linked("web", "Web", true)});
  host::open_strip_issue(s.app, "web", "W-1");
  EXPECT_EQ(s.shown(), "- Web W-1");
  host::open_strip_issue(s.app, "LOCAL", "ISS-2");
  // The own issue clears the linked project but leaves the earlier jump, so "W-1" remains.
  EXPECT_EQ(s.shown(), "ISS-2 - W-1");
}

TEST(LegacyEscape, EscapeClosesAnOpenModalAndNothingElse) {
  Strip s;
  olvet::ui::app::handlers::close_modal_on_escape(s.app, "Escape");
  // Version 0 shows that Escape without a modal does not write the signal at all.
  EXPECT_EQ(s.app.modal_issue_id.version(), 0u);
  s.app.modal_issue_id.set("ISS-1");
  // Set beforehand so the last check can see Escape reset it.
  s.app.modal_closing.set(true);
  for (const char* key : {"Enter", "Esc", "escape", "ArrowDown"}) {
    olvet::ui::app::handlers::close_modal_on_escape(s.app, key);
    EXPECT_EQ(s.app.modal_issue_id.peek(), "ISS-1") << key;
  }
  olvet::ui::app::handlers::close_modal_on_escape(s.app, "Escape");
  EXPECT_EQ(s.app.modal_issue_id.peek(), std::nullopt);
  EXPECT_FALSE(s.app.modal_closing.peek());
}

}  // namespace
