/*
 * Pins down the names derived from issue file paths and the exact Markdown written for issues. A
 * source file is first normalised to a path, which serves as the key for grouping issues; the
 * groups then decide which files are planned, and each file is rendered from its title and its
 * issues. The expected strings are compared to the byte, so a changed space or line break fails.
 */
#include "src/model/workspace/workspace_support.hpp"

#include <gtest/gtest.h>

#include "src/model/workspace/workspace_persistence.hpp"

namespace {

namespace support = olvet::model::workspace::workspace_support;
namespace persistence = olvet::model::workspace::workspace_persistence;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

TEST(DocumentNames, NormaliseDisplayAndSectionTitles) {
  // Blank input means the active file. Otherwise the text is trimmed, backslashes become slashes,
  // and .md is added unless the name already ends in it; the check is case-sensitive, so "a.MD"
  // becomes "a.MD.md".
  const std::pair<const char*, const char*> targets[] = {
      {"", "issues-active.md"},       {"  ", "issues-active.md"},  {"notes", "notes.md"},
      {" team\\notes ", "team/notes.md"}, {"a.md", "a.md"},        {"a.MD", "a.MD.md"},
  };
  for (const auto& [in, out] : targets) EXPECT_EQ(support::normalize_target_file(in), out) << in;

  // The "issues-" prefix and .md are removed, and hyphens and underscores become spaces.
  // "issues.md" has no hyphen and keeps its word. Only ASCII letters are raised, so "ünï-x" gives
  // "üNï X".
  const std::pair<const char*, const char*> names[] = {
      {"issues-active.md", "ACTIVE"}, {"team_notes.md", "TEAM NOTES"}, {"issues.md", "ISSUES"},
      {"issues-", ""},                {" ünï-x ", "üNï X"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(support::document_display_name(in), out) << in;

  // The first letter of each word is raised and the rest left alone, which keeps "API". Runs of
  // separators count as one, a slash does not separate words, and a name with nothing left falls
  // back to "Issues".
  const std::pair<const char*, const char*> titles[] = {
      {"issues-backlog.md", "Backlog"},  {"release-notes_final.md", "Release Notes Final"},
      {"API-changes.md", "API Changes"}, {".md", "Issues"},
      {"team/notes.md", "Team/notes"},   {"a  - b", "A B"},
  };
  for (const auto& [in, out] : titles) EXPECT_EQ(support::default_section_title_for_file(in), out) << in;
}

TEST(DocumentNames, LastPathComponent) {
  EXPECT_EQ(support::last_path_component("team/notes.md"), "notes.md");
  EXPECT_EQ(support::last_path_component("team/notes/"), "notes");
  // A trailing slash or "." is skipped, but ".." names no file and gives nothing. The same goes
  // for the last case, whose byte is not valid UTF-8.
  EXPECT_EQ(support::last_path_component("a/."), "a");
  EXPECT_EQ(support::last_path_component("a/.."), std::nullopt);
  EXPECT_EQ(support::last_path_component(""), std::nullopt);
  EXPECT_EQ(support::last_path_component("/"), std::nullopt);
  EXPECT_EQ(support::last_path_component("a/\xff"), std::nullopt);
}

TEST(IssueMarkdown, MinimalIssueToTheByte) {
  Issue issue;
  issue.id = "ISS-01";
  issue.title = "Fix it";
  issue.status = Status::Backlog;
  // Unset lists and times leave out their lines, while the resolution line is written even when
  // empty, with its trailing space.
  EXPECT_EQ(support::render_issue_markdown(issue), "## [ISS-01] Fix it\n**Status:** BACKLOG\n\n**Resolution:** \n");
}

TEST(IssueMarkdown, FullIssueWrapsListsAndKeepsEmptyRecordedTime) {
  Issue issue;
  issue.id = "ISS-02";
  issue.title = "T";
  issue.status = Status::Done;
  issue.files = {"a.cpp", "b.cpp"};
  issue.labels = {"bug", "ui"};
  // Empty is not the same as unset: the "Recorded" label is still printed, with nothing after it.
  issue.recorded_at = "";
  issue.closed_at = "2026-01-02T00:00:00Z";
  issue.links = {"ISS-1", "web:ISS-3"};
  issue.depends_on = {"ISS-4"};
  issue.extra_fields = {{"olvet:shape:risk", "protected"}};
  issue.description = "Body";
  issue.resolution = "Done.";
  issue.owner_id = "ann";  // not rendered
  EXPECT_EQ(support::render_issue_markdown(issue),
            "## [ISS-02] T\n**Status:** DONE\n**Files:** `a.cpp`, `b.cpp`\n**Labels:** bug, ui\n"
            "**Recorded:** \n**Closed:** 2026-01-02T00:00:00Z\n**Links:** [ISS-1], [web:ISS-3]\n"
            "**Depends on:** [ISS-4]\n**olvet:shape:risk:** protected\n\nBody\n\n**Resolution:** Done.\n");
}

TEST(IssueFiles, GroupingAndPlannedFiles) {
  std::vector<Issue> issues(5);
  // The first three spellings all normalise to issues-active.md and must share one group. Inside a
  // group the input order is kept, so ISS-2 comes third.
  const char* sources[] = {"", "issues-active", " issues-active.md ", "team\\notes", "issues-done.md"};
  for (std::size_t i = 0; i < issues.size(); ++i) {
    issues[i].id = "ISS-" + std::to_string(i);
    issues[i].source_file = sources[i];
  }
  const auto groups = persistence::group_issues_by_file(issues);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups.at("issues-active.md").size(), 3u);
  EXPECT_EQ(groups.at("issues-active.md")[2].id, "ISS-2");
  EXPECT_EQ(groups.at("team/notes.md")[0].id, "ISS-3");
  // With groups present, just their files are planned, so issues-backlog.md is missing here.
  // Without any groups the three standard files are planned.
  EXPECT_EQ(persistence::planned_issue_files(groups),
            (std::vector<std::string>{"issues-active.md", "issues-done.md", "team/notes.md"}));
  EXPECT_EQ(persistence::render_issue_file("team/notes.md", {}, std::nullopt), "# Team/notes\n\n---\n");

  EXPECT_EQ(persistence::planned_issue_files({}),
            (std::vector<std::string>{"issues-active.md", "issues-backlog.md", "issues-done.md"}));
  EXPECT_EQ(persistence::render_issue_file("issues-done.md", {}, std::string("<!-- x -->")),
            "<!-- x -->\n# Done\n\n---\n");
  // An empty leading text still takes up its own line, unlike a missing one, which adds nothing
  // before the title.
  EXPECT_EQ(persistence::render_issue_file("issues-done.md", {}, std::string()), "\n# Done\n\n---\n");

  Issue one;
  one.id = "ISS-9";
  one.title = "X";
  one.status = Status::Active;
  // Each issue's text already ends in a line break, so the two blank lines before the closing rule
  // come from the file layout.
  EXPECT_EQ(persistence::render_issue_file("issues-active.md", {one}, std::nullopt),
            "# Active\n\n---\n\n## [ISS-9] X\n**Status:** ACTIVE\n\n**Resolution:** \n\n\n---\n");
}

}  // namespace
