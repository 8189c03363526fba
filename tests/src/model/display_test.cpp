/*
 * Checks how issues become display rows and how those rows are filtered. Projection gives each
 * issue a section, taken from its status or from its source document, and one lower-cased search
 * text that includes the section's label. Filtering then works on the finished rows, so a query
 * can match a section name as well as the issue's own words. The tests fix the exact text, spacing
 * included, because queries are matched against it.
 */
#include "src/model/display.hpp"

#include <gtest/gtest.h>

namespace display = olvet::model::display;
namespace mt = olvet::model::model_types;

namespace {

// The title is derived from the id, so the id also turns up in the title part of the search text.
mt::Issue make_issue(std::string id, mt::Status status, std::vector<std::string> labels = {},
                     std::string source_file = "") {
  mt::Issue issue;
  issue.id = std::move(id);
  issue.title = "Title of " + issue.id;
  issue.status = status;
  issue.labels = std::move(labels);
  issue.source_file = std::move(source_file);
  return issue;
}

std::vector<std::string> ids(const std::vector<display::DisplayIssue>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.issue.id);
  return out;
}

}  // namespace

TEST(DisplaySections, ByStatus) {
  struct Case {
    mt::Status status;
    const char* label;
    const char* key;
    const char* color;
  } cases[] = {
      {mt::Status::Active, "ACTIVE", "active", "var(--orange)"},
      {mt::Status::Backlog, "BACKLOG", "backlog", "var(--blue)"},
      {mt::Status::Done, "DONE", "done", "var(--green)"},
      {mt::Status::Declined, "DECLINED", "declined", "var(--teal)"},
  };
  for (const auto& c : cases) {
    // The source file is set on purpose: with `false` it must have no influence, and the status
    // alone decides.
    auto section = display::display_section_for_issue(make_issue("ISS-1", c.status, {}, "issues-misc.md"), false);
    EXPECT_EQ(section.label, c.label);
    EXPECT_EQ(section.key, c.key);
    EXPECT_EQ(section.color, c.color) << c.label;
  }
}

TEST(DisplaySections, ByDocument) {
  // The label drops the `issues-` prefix and the `.md` ending, turns hyphens and underscores into
  // spaces and is upper-cased, so " my_doc-notes.md " gives "MY DOC NOTES" with the key
  // "my-doc-notes". Other endings stay. The three known documents bring their own color whatever
  // the status, except that a done issue in issues-active.md is green. Any other document takes
  // the color of the status.
  struct Case {
    const char* source_file;
    mt::Status status;
    const char* label;
    const char* key;
    const char* color;
  } cases[] = {
      {"issues-active.md", mt::Status::Declined, "ACTIVE", "active", "var(--orange)"},
      {"issues-active.md", mt::Status::Done, "ACTIVE", "active", "var(--green)"},
      {"issues-done.md", mt::Status::Backlog, "DONE", "done", "var(--green)"},
      {"issues-done.md", mt::Status::Active, "DONE", "done", "var(--green)"},
      {"issues-backlog.md", mt::Status::Active, "BACKLOG", "backlog", "var(--blue)"},
      {"issues-backlog.md", mt::Status::Declined, "BACKLOG", "backlog", "var(--blue)"},
      {" my_doc-notes.md ", mt::Status::Declined, "MY DOC NOTES", "my-doc-notes", "var(--teal)"},
      {"my-doc.md", mt::Status::Active, "MY DOC", "my-doc", "var(--orange)"},
      {"notes.txt", mt::Status::Backlog, "NOTES.TXT", "notes.txt", "var(--blue)"},
      {"", mt::Status::Declined, "", "", "var(--teal)"},
  };
  for (const auto& c : cases) {
    auto section = display::display_section_for_issue(make_issue("ISS-1", c.status, {}, c.source_file), true);
    EXPECT_EQ(section.label, c.label) << c.source_file;
    EXPECT_EQ(section.key, c.key) << c.source_file;
    EXPECT_EQ(section.color, c.color) << c.source_file;
  }
}

TEST(DisplayRows, SearchTextKeepsEveryPlace) {
  mt::Issue bare;
  bare.id = "ISS-1";
  bare.title = "Crash";
  // Empty fields keep their separators. Five empty fields lie between the id and the section
  // label, which makes six spaces, and the last space stands before the empty list of labels.
  EXPECT_EQ(display::issue_searchable_text(bare, "ACTIVE"), "crash iss-1" + std::string(6, ' ') + "active ");

  mt::Issue full = make_issue("ISS-2", mt::Status::Declined, {"UI", "Docs"}, "issues-done.md");
  full.title = "Ünïcode CRASH";
  full.description = "Desc";
  full.resolution = "Res";
  full.retire_reason = "Why";
  full.superseded_by = "WEB:ISS-3";
  // With each field filled the order becomes visible. Only ASCII letters are lowered, so the Ü
  // stays a capital.
  EXPECT_EQ(display::issue_searchable_text(full, "DONE"),
            "Ünïcode crash iss-2 desc res why web:iss-3 issues-done.md done ui docs");
}

TEST(DisplayRows, ProjectKeepsOrderAndCopies) {
  // The ids are out of order on purpose: projection must keep the given order and not sort.
  std::vector<mt::Issue> issues = {make_issue("ISS-2", mt::Status::Done), make_issue("ISS-1", mt::Status::Active)};
  auto rows = display::project_issues(issues, false);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].issue, issues[0]);
  EXPECT_EQ(rows[0].section.label, "DONE");
  EXPECT_EQ(rows[1].searchable_text, "title of iss-1 iss-1" + std::string(6, ' ') + "active ");
}

TEST(DisplayRows, Filters) {
  mt::Issue crash = make_issue("ISS-1", mt::Status::Active, {"docs"});
  crash.title = "CRASH on start";
  mt::Issue accented = make_issue("ISS-2", mt::Status::Backlog, {"docs", "ui"});
  accented.title = "Édition";
  mt::Issue plain = make_issue("ISS-3", mt::Status::Backlog);
  auto rows = display::project_issues({crash, accented, plain}, false);

  // The query, the labels and the status must all accept a row. `any` chooses between one matching
  // label and all of them. An empty label list filters nothing, nor does a blank query or a
  // missing status. Labels ignore case but are not trimmed, so "Docs" matches and " docs" does
  // not. "édition" misses "Édition" because folding covers ASCII only.
  struct Case {
    const char* name;
    const char* query;
    std::vector<std::string> labels;
    bool any;
    std::optional<mt::Status> status;
    std::vector<std::string> kept;
  } cases[] = {
      {"everything", "", {}, true, std::nullopt, {"ISS-1", "ISS-2", "ISS-3"}},
      {"blank query", "   ", {}, false, std::nullopt, {"ISS-1", "ISS-2", "ISS-3"}},
      {"case-insensitive", "crash", {}, true, std::nullopt, {"ISS-1"}},
      {"trimmed query", "  CRASH ", {}, true, std::nullopt, {"ISS-1"}},
      {"section label", "backlog", {}, true, std::nullopt, {"ISS-2", "ISS-3"}},
      {"ascii folding only", "édition", {}, true, std::nullopt, {}},
      {"exact non-ascii", "Édition", {}, true, std::nullopt, {"ISS-2"}},
      {"any label", "", {"Docs", "ui"}, true, std::nullopt, {"ISS-1", "ISS-2"}},
      {"all labels", "", {"Docs", "ui"}, false, std::nullopt, {"ISS-2"}},
      {"label not trimmed", "", {" docs"}, true, std::nullopt, {}},
      {"status and label", "", {"docs"}, true, mt::Status::Backlog, {"ISS-2"}},
      {"status only", "", {}, true, mt::Status::Done, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(display::filter_display_issues(rows, c.query, c.labels, c.any, c.status)), c.kept) << c.name;
  }
}
