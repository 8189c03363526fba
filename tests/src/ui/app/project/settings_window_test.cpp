// The settings modal in the real window on a real project: its rows as the page shows
// them, and the exports through the window's own save-file and folder dialogs, answered
// by the test driver in place of the desktop portal: a ZIP, a folder, a cancelled dialog
// that clears the status line, and a destination inside the project.

#include <gtest/gtest.h>

#include <string>

#include "src/ui/app/modals.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"

namespace {

namespace fs = std::filesystem;
namespace modals = olvet::ui::app::modals;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::texts;
using home_window_test::wait_for;
using olvet::ui::Cx;
using olvet::ui::Node;
using ui_project_test::Opened;
using ui_project_test::ProjectTest;

class SettingsWindowTest : public ProjectTest {};

TEST_F(SettingsWindowTest, ExportsThroughTheWindowsDialogsAndShowsTheirOutcome) {
  init_with_two_planned_issues();
  const fs::path out = tmp / "exports";
  fs::create_directories(out);
  auto* w = open_window(
      [](Cx& cx, const Opened&) {
        const auto open = cx.state(true);
        if (!open.get()) return olvet::ui::h("div").cls("closed");
        olvet::ui::home::people::V3PersonCard ana;
        ana.user_id = "ana";
        ana.name = "Ana <b>Li</b>";
        ana.is_you = true;
        modals::SettingsModalProps p;
        p.open = open;
        p.people = {ana};
        p.store_currency = olvet::model::publish_state::StoreCurrency::Synced;
        p.unpublished_store_commits = 2;
        return cx.component("SettingsModal", "", p, &modals::SettingsModal);
      },
      {false, false, false}, Styled{std::string(olvet::ui::app::kStylesheet), 1100, 760});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(texts(*w, ".settingsm-person-name"), "Ana <b>Li</b>");
  EXPECT_EQ(count(*w, ".settingsm-person-name b"), 0);
  EXPECT_EQ(texts(*w, ".settingsm-status-label"),
            "Waiting to publish | Ownership transitions: Available for this shared project");
  EXPECT_EQ(classes(*w, ".settingsm-dot"), "settingsm-dot pending | settingsm-dot ok");

  // The ZIP through the save dialog, answered with a path the user typed without ".zip".
  const fs::path archive = out / "everything";
  w->run("folder " + archive.string());
  w->click(".settingsm-export:nth-child(1)");
  const std::string zip_done = "Exported everything to " + archive.string();
  EXPECT_EQ(wait_for(*w, "(document.querySelector('.settingsm-export-status') || {}).textContent || ''", zip_done),
            zip_done);
  EXPECT_EQ(classes(*w, ".settingsm-export-status"), "settingsm-export-status ok");
  EXPECT_EQ(read(archive).substr(0, 2), "PK");
  w->snapshot("exported");

  // The folder export through the folder dialog.
  w->run("folder " + out.string());
  w->click(".settingsm-export:nth-child(2)");
  const std::string folder_done = "Exported everything to " + (out / "olvet-export").string();
  EXPECT_EQ(wait_for(*w, "document.querySelector('.settingsm-export-status').textContent", folder_done), folder_done);
  EXPECT_TRUE(fs::is_regular_file(out / "olvet-export" / "issues.md"));

  // A destination inside the project is refused and shown as an error.
  w->run("folder " + (repo / "issues.md").string());
  w->click(".settingsm-export:nth-child(3)");
  const std::string refused = "Choose a destination outside this project so the export cannot change project files.";
  EXPECT_EQ(wait_for(*w, "document.querySelector('.settingsm-export-status').textContent", refused), refused);
  EXPECT_EQ(classes(*w, ".settingsm-export-status"), "settingsm-export-status error");
  EXPECT_FALSE(fs::exists(repo / "issues.md"));

  // A cancelled dialog clears the line.
  w->run("folder cancel");
  w->click(".settingsm-export:nth-child(4)");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.settingsm-export-status').length)", "0"), "0");
  w->click(".syncm-x");
  EXPECT_EQ(wait_for(*w, "String(document.querySelectorAll('.closed').length)", "1"), "1");
}

}  // namespace
