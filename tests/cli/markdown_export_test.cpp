// The Markdown export of stores that the real `olvet` made: an empty project gives its
// four exact files, a project filled through the commands shows what they recorded, and
// a store that cannot be read stops the export with the reader's text.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/markdown_export.hpp"
#include "src/model/workspace.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace {

namespace me = olvet::model::markdown_export;
using cli_test::CliTest;

// Adds no setup of its own. Each test calls init_store itself, which lets the last one try the
// export while there is still no store.
class CliMarkdownExportTest : public CliTest {};

// Must stay above kReadme, whose initializer uses it: strings at namespace scope in one file are
// constructed in the order of their definitions.
const std::string kBanner = "<!-- Readable Olvet export. Editing this copy does not change Olvet. -->\n";

// The README does not depend on the project's contents, so it can be written out whole, banner
// included.
const std::string kReadme = kBanner +
                            "# Olvet project export\n\n"
                            "This folder is a readable, portable copy of your project work.\n\n"
                            "Editing these files does not change Olvet. Olvet's restorable backup is a separate "
                            "feature.\n\n"
                            "- `issues.md` — every issue, including its recorded discussion and history\n"
                            "- `adrs.md` — every decision / ADR\n"
                            "- `project.md` — charter, plans, milestones, roadmap, versions, people, and epics\n";

TEST_F(CliMarkdownExportTest, AnEmptyProjectGivesTheFourExactFiles) {
  init_store();
  auto files = me::build_everything(repo);
  // Fatal, since the result is dereferenced below and a failed one holds a message instead of
  // files.
  ASSERT_TRUE(files.ok()) << files.message();
  // The comparison covers file names, contents and the order of the files. Blank lines count as
  // well: the version section ends with one more newline than its neighbours.
  const std::vector<me::ExportFile> expected = {
      {"README.md", kReadme},
      {"issues.md", kBanner + "# Issues\n\nNo issues were recorded.\n"},
      {"adrs.md", kBanner + "# Decisions and ADRs\n\nNo decisions or ADRs were recorded.\n"},
      {"project.md", kBanner +
                         "# Project details\n\n"
                         "## Charter\n\nNo charter was recorded.\n\n"
                         "## Plans\n\n- **Active plan:** Backlog\n\n### Backlog\n\nNo entries.\n\n"
                         "## Milestones\n\nNo milestones were recorded.\n\n"
                         "## Roadmap\n\nNo roadmap entries were recorded.\n\n"
                         "## Version\n\nNo managed version source was recorded.\n\n"
                         "### Version history\n\nNo version history was recorded.\n\n\n"
                         "## People\n\nNo people were recorded.\n\n"
                         "## Epics\n\nNo epics were recorded.\n"},
  };
  EXPECT_EQ(*files, expected);
}

// Fills a project through the commands and compares the export with fixed text, into which the
// values that cannot be known beforehand are inserted from a loaded snapshot.
TEST_F(CliMarkdownExportTest, AProjectFilledThroughTheCommandsShowsWhatTheyRecorded) {
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "Alpha"}).status, 0);
  const std::string id = file_issue("First thing to build", "Alpha");
  ASSERT_EQ(id, "ISS-01");
  ASSERT_EQ(olvet({"edit", id, "--files", "src/a.rs,src/b.rs"}).status, 0);
  // The user id and the display name differ on purpose: the discussion heading must show "ana",
  // the id given as author, while the people section is headed "Ana Lima".
  ASSERT_EQ(olvet({"people", "add", "ana", "Ana Lima", "--title", "Lead"}).status, 0);
  ASSERT_EQ(olvet({"comment", "add", id, "Looks right", "--author", "ana"}).status, 0);
  ASSERT_EQ(olvet({"epic", "new", "API", "API work", "--description", "The public surface"}).status, 0);

  auto files = me::build_everything(repo);
  ASSERT_TRUE(files.ok()) << files.message();
  ASSERT_EQ(files->size(), 4U);
  // Supplies what the test cannot predict: the issue's document and section, the recorded and
  // comment times, and the plan id. These come from the model, so the export is not compared with
  // itself.
  auto snapshot = olvet::model::workspace::Workspace::load_read_only_snapshot(repo);
  ASSERT_TRUE(snapshot.ok()) << snapshot.message();
  const auto& issue = snapshot->workspace.issues.at(0);
  const auto& comment = issue.comments.at(0);
  // Index 0 is Alpha, the one plan created here; Backlog appears in the export without being among
  // the named plans.
  const std::string plan_id = snapshot->store.named_plans.plans.at(0).plan_id;

  const std::string& issues = (*files)[1].contents;
  // Pins the head of the issue exactly. The cut falls on the newline before the Description
  // heading, so the expected text ends after the Labels line with a single newline. The Section
  // line is expected when the issue has a section and left out otherwise.
  EXPECT_EQ(issues.substr(0, issues.find("\n### Description")),
            kBanner + "# Issues\n\n## [ISS-01] First thing to build\n\n- **Status:** BACKLOG\n- **Document:** " +
                issue.source_file + "\n" + (issue.section.empty() ? "" : "- **Section:** " + issue.section + "\n") +
                "- **Recorded:** " + issue.recorded_at.value() + "\n- **Ownership epoch:** 0\n" +
                "- **Files:** src/a.rs, src/b.rs\n- **Labels:** mid\n");
  EXPECT_NE(issues.find("### Discussion\n\n#### ana — " + comment.at + "\n\nLooks right\n\n"), std::string::npos);
  // The separating rule follows an issue even when it is the last one in the file.
  EXPECT_TRUE(issues.ends_with("\n---\n\n"));

  const std::string& project = (*files)[3].contents;
  // Alpha is the active plan because new-plan switches to it. Its entry is listed by id alone,
  // without the title.
  const std::string plans = "## Plans\n\n- **Active plan:** Alpha (`" + plan_id + "`)\n\n### Backlog\n\nNo entries.\n\n" +
                            "### Alpha\n\n- **Plan ID:** " + plan_id + "\n- **Archived:** no\n- ISS-01\n\n";
  EXPECT_NE(project.find(plans), std::string::npos) << project;
  // The searched text runs across the border between two sections, so it fixes the spacing there
  // as well as the lines.
  EXPECT_NE(project.find("## People\n\n### Ana Lima\n\n- **User ID:** ana\n- **Title:** Lead\n## Epics\n\n"
                         "### API — API work\n\n- **Description:** The public surface\n"),
            std::string::npos)
      << project;
}

TEST_F(CliMarkdownExportTest, AStoreThatCannotBeReadStopsTheExport) {
  // Runs before init_store, so the folder holds no store yet; the message must be the same
  // guidance text that the workspace loader offers.
  auto none = me::build_everything(repo);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), olvet::model::workspace::missing_store_guidance(repo));

  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "Alpha"}).status, 0);
  file_issue("First thing to build", "Alpha");
  const auto records = repo / ".olvet" / "records" / "issues";
  ASSERT_TRUE(std::filesystem::is_directory(records));
  std::filesystem::path record;
  // Directory order is unspecified and the loop keeps the last entry it meets. With one issue
  // filed that does not matter, and damaging that entry gives the count of 1 in the message.
  for (const auto& entry : std::filesystem::directory_iterator(records)) record = entry.path();
  ASSERT_FALSE(record.empty());
  write(record, "damaged");
  auto damaged = me::build_everything(repo);
  ASSERT_FALSE(damaged.ok());
  // Checks the start and the end of the message; the reader's own text stands between them and is
  // left open.
  EXPECT_TRUE(damaged.message().starts_with("Export stopped because 1 project record(s) could not be read: "))
      << damaged.message();
  EXPECT_TRUE(damaged.message().ends_with(". Repair the store before exporting so no data is silently omitted."));
}

}  // namespace
