// Every message the dashboard's page can send, view by view (the home shell and its tabs,
// the inspector, the issue form, settings, the status modal, the legacy board, its issue
// modal and decision view, and the library), and the handler the native side holds for it
// in the generation on screen: a binding the bridge never posts, or a posted event that
// reaches no handler, loses what the user did. The table of kinds and handlers is printed.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/context.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/plan_strip_host.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/host/host.hpp"
#include "src/ui/kit/headless.hpp"
#include "src/ui/kit/serialize.hpp"
#include "src/ui/library.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = olvet::ui::app;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

}  // namespace

namespace {

// The events the page's bridge listens for, read from the bridge itself: its bubbling and
// hover lists, and the wheel it listens for on its own.
std::vector<std::string> bridge_events() {
  const std::string_view script = olvet::ui::host::bridge_script();
  std::vector<std::string> out;
  for (std::string_view list : {"const BUBBLING = [", "const HOVER = ["}) {
    const std::size_t from = script.find(list);
    EXPECT_NE(from, std::string_view::npos) << list;
    if (from == std::string_view::npos) continue;
    const std::string_view body = script.substr(from + list.size(), script.find(']', from) - from - list.size());
    for (std::size_t at = body.find('\''); at != std::string_view::npos; at = body.find('\'', at + 1)) {
      const std::size_t end = body.find('\'', at + 1);
      out.emplace_back(body.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  if (script.find("addEventListener('wheel'") != std::string_view::npos) out.emplace_back("wheel");
  return out;
}

bool bridge_posts(std::string_view event) {
  static const std::vector<std::string> events = bridge_events();
  for (const std::string& e : events) {
    if (e == event) return true;
  }
  return false;
}

std::string element_of(const Node& n) {
  std::string out(n.tag);
  if (const std::string* c = n.find_attr("class"); c != nullptr && !c->empty()) {
    out += '.' + c->substr(0, c->find(' '));
  }
  return out;
}

// "event element" → how many such bindings the view has; every failure is reported where found.
struct Kinds {
  std::map<std::string, std::size_t> seen;
  std::size_t bindings = 0;
};

void walk(const Node& n, const olvet::ui::HandlerTable& table, const std::string& view, Kinds& kinds) {
  for (const olvet::ui::Handler& h : n.handlers) {
    const std::string kind = std::string(h.event) + ' ' + element_of(n);
    // A binding the page never sends is a control that silently does nothing.
    EXPECT_TRUE(olvet::ui::known_event(h.event)) << view << ": " << kind << " is bound but never written";
    EXPECT_TRUE(bridge_posts(h.event)) << view << ": " << kind << " is bound but the bridge never posts it";
    if (!h.fn) {
      EXPECT_TRUE(h.stop || h.prevent) << view << ": " << kind << " has neither a handler nor a stop";
      continue;
    }
    // The id the page posts names this very handler in the committed generation.
    ASSERT_LT(h.id, table.size()) << view << ": " << kind;
    EXPECT_EQ(table[h.id], &h) << view << ": " << kind;
    EXPECT_EQ(table[h.id]->event, h.event) << view << ": " << kind;
    ++kinds.seen[kind];
    ++kinds.bindings;
  }
  for (const Node& c : n.children) walk(c, table, view, kinds);
}

class PageMessagesTest : public ui_project_test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
    ASSERT_EQ(olvet({"decision", "new", "Keep one store ref", "--decision", "One ref."}).status, 0);
  }
  void TearDown() override {
    dash.reset();
    ProjectTest::TearDown();
  }

  void open_dashboard() {
    auto props = std::make_shared<app::DashboardProps>(app::DashboardProps{repo, load(false)});
    dash = std::make_unique<HeadlessRuntime>(
        [props](olvet::ui::Cx& cx) { return cx.component("Dashboard", "", *props, &app::Dashboard); });
    dash->run_jobs();
  }

  // Checks the view on screen and adds its rows to the table.
  void record(HeadlessRuntime& rt, const std::string& view) {
    const olvet::ui::Generation& g = rt.runtime().current();
    ASSERT_NE(g.tree, nullptr) << view;
    Kinds kinds;
    walk(*g.tree, g.handlers, view, kinds);
    // Each handler attribute the page reads is one entry of the table, and no more.
    const std::string html = rt.html();
    std::size_t written = 0;
    for (std::size_t at = html.find(" data-h-"); at != std::string::npos; at = html.find(" data-h-", at + 1)) ++written;
    EXPECT_EQ(written, g.handlers.size()) << view;
    EXPECT_EQ(kinds.bindings, g.handlers.size()) << view;
    EXPECT_GT(kinds.bindings, 0U) << view;
    for (const auto& [kind, n] : kinds.seen) {
      std::string& where = table[kind];
      where += (where.empty() ? "" : ", ") + view + " (" + std::to_string(n) + ")";
    }
    views.push_back(view);
  }
  void click_class(const char* word) {
    const Node* n = dash->find_class(word);
    ASSERT_NE(n, nullptr) << word;
    dash->fire(*n, "click");
  }
  void click_text(const char* text) {
    const Node* n = dash->find_text(text);
    ASSERT_NE(n, nullptr) << text;
    dash->fire(*n, "click");
  }

  std::unique_ptr<HeadlessRuntime> dash;
  // "event element" → the views that bind it, with their number of live handlers.
  std::map<std::string, std::string> table;
  std::vector<std::string> views;
};

TEST_F(PageMessagesTest, EveryMessageEveryViewCanSendHasALiveHandler) {
  open_dashboard();
  record(*dash, "home");
  click_class("ev");
  record(*dash, "home inspector");
  click_text("People");
  record(*dash, "people");
  const auto* shell = dash->props_of<olvet::ui::home::mod::HomeShellProps>("HomeShell");
  ASSERT_NE(shell, nullptr);
  shell->on_edit_issue("ISS-01");
  dash->settle();
  record(*dash, "issue form");
  click_text("Your plan");
  record(*dash, "plan");
  click_text("Project decisions");
  record(*dash, "decisions");
  click_class("settings-trigger");
  record(*dash, "settings");
  dash.reset();

  open_dashboard();
  click_class("durachip");
  record(*dash, "status modal");
  dash.reset();

  guards.push_back(std::make_unique<base_test::EnvGuard>("OLVET_LEGACY", "1"));
  open_dashboard();
  record(*dash, "legacy board");
  const auto* host = dash->props_of<app::plan_strip_host::PlanStripHostProps>("PlanStripHost");
  ASSERT_NE(host, nullptr);
  host->app_state.modal_issue_id.set("ISS-01");
  dash->settle();
  record(*dash, "legacy issue modal");
  click_class("m-edit-btn");
  record(*dash, "legacy issue modal, editing");
  host->app_state.modal_issue_id.set(std::nullopt);
  dash->settle();
  click_text("Decisions");
  record(*dash, "legacy decisions");
  dash.reset();

  const fs::path data = tmp / "library-data";
  fs::create_directories(data);
  write(data / "projects.toml", "[[projects]]\npath = \"" + repo.string() + "\"\nname = \"Repo\"\nlast_opened = 1\n");
  base_test::EnvGuard data_var("OLVET_DATA_DIR", data.c_str());
  olvet::ui::Signal<std::optional<fs::path>> current;
  olvet::ui::Signal<std::optional<fs::path>> last;
  HeadlessRuntime library([&](olvet::ui::Cx& cx) {
    current = cx.state<std::optional<fs::path>>(std::nullopt);
    last = cx.state<std::optional<fs::path>>(std::nullopt);
    cx.provide<app::CurrentProject>(current);
    cx.provide(app::LastProject{last});
    return cx.component("Library", "", olvet::ui::library::LibraryProps{}, &olvet::ui::library::Library);
  });
  library.run_jobs();
  record(library, "library");

  EXPECT_EQ(views.size(), 13U);
  // The bridge posts every event the serializer writes a handler for.
  for (std::string_view e : {"click", "dblclick", "mousedown", "mouseup", "mouseenter", "mouseleave", "input",
                             "change", "keydown", "keyup", "focusin", "focusout", "submit", "contextmenu", "wheel"}) {
    EXPECT_EQ(olvet::ui::known_event(e), bridge_posts(e)) << e;
  }
  std::string printed = "message kind (event element) | live handlers by view\n";
  for (const auto& [kind, where] : table) printed += kind + " | " + where + '\n';
  std::fputs(printed.c_str(), stdout);
}

}  // namespace
