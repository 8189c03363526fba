/*
 * Checks how a commit message is built from an issue. The resolution is first split into sections
 * by their bold headings. The What changed and Why bodies then feed the message, with the title as
 * the fallback subject, while labels or the id's prefix choose the type and scope. The tests
 * compare whole strings, so blank lines and the closing issue line are part of what is fixed.
 */
#include "src/model/commit_message.hpp"

#include <gtest/gtest.h>

namespace cm = olvet::model::commit_message;
using olvet::model::model_types::Issue;

namespace {

Issue issue(std::string id, std::string title, std::string resolution, std::vector<std::string> labels = {}) {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.resolution = std::move(resolution);
  i.labels = std::move(labels);
  return i;
}

}  // namespace

TEST(CommitMessage, WorkedExample) {
  const std::string resolution =
      "**What changed:** Titles are trimmed on save\n"
      "\n"
      "**Why:**\n"
      "Duplicate titles differed only by spaces.\n"
      "**Verification:** a test\n";
  // The Verification section is parsed like the others, although the message below leaves it out.
  EXPECT_EQ(cm::parse_contract_sections(resolution).size(), 3u);
  // No label is given, so the prefix FIX supplies both the type and the scope, which gives
  // `fix(fix)`. The title is unused because What changed has a body.
  EXPECT_EQ(cm::synthesize_commit_message(issue("FIX-12", "Trim  titles", resolution)),
            "fix(fix): Titles are trimmed on save\n\nTitles are trimmed on save\n\nDuplicate titles differed only by "
            "spaces.\n\nIssue: FIX-12");
  // The label wins whatever its case, and the prefix ISS adds no scope.
  EXPECT_EQ(cm::synthesize_commit_message(issue("ISS-3", "Trim  titles", resolution, {"Feat"})),
            "feat: Titles are trimmed on save\n\nTitles are trimmed on save\n\nDuplicate titles differed only by "
            "spaces.\n\nIssue: ISS-3");
}

// With {"features", "FIX", "feat"} the result is `feat`: "features" is no keyword, and the keyword
// table's order decides between the other two, not the order of the labels. In the title row the
// no-break space collapses together with the ordinary blanks.
TEST(CommitMessage, EdgeCases) {
  struct Case {
    const char* name;
    Issue issue;
    const char* message;
  } cases[] = {
      {"no resolution", issue("ISS-1", "Add a thing", ""), "chore: Add a thing\n\nIssue: ISS-1"},
      {"an empty What changed and a Why", issue("ISS-1", "Add a thing", "**What changed:**\n**Why:** because\n"),
       "chore: Add a thing\n\nbecause\n\nIssue: ISS-1"},
      {"two What changed sections: the first, even empty",
       issue("ISS-1", "Title", "**What changed:**\n\n**What changed:** second\n"), "chore: Title\n\nIssue: ISS-1"},
      {"heading case", issue("ISS-1", "T", "**WHAT CHANGED**: Loud\n"), "chore: Loud\n\nLoud\n\nIssue: ISS-1"},
      {"a near heading", issue("ISS-1", "T", "**What has changed:** x\n**What changed?:** y\n"),
       "chore: T\n\nIssue: ISS-1"},
      {"a multi-line body: the subject takes its first line",
       issue("ISS-1", "T", "**What changed:**\n  first  line\n    indented\n\n**Verification:** v\n"),
       "chore: first line\n\nfirst  line\n    indented\n\nIssue: ISS-1"},
      {"whole labels only, in table order", issue("ISS-1", "T", "", {"features", "FIX", "feat"}),
       "feat: T\n\nIssue: ISS-1"},
      {"a label that is not a keyword falls back to the category", issue("DOCS-4", "T", "", {"features"}),
       "docs(docs): T\n\nIssue: DOCS-4"},
      {"a category that is no keyword", issue("UI-4", "T", ""), "chore(ui): T\n\nIssue: UI-4"},
      {"runs of spaces and tabs collapse", issue("ISS-1", " A \t  spaced\u00a0 title ", ""),
       "chore: A spaced title\n\nIssue: ISS-1"},
      {"a bare number takes no scope", issue("42", "T", "**What changed**: x\r\n**Why**: y"),
       "chore: x\n\nx\n\ny\n\nIssue: 42"},
  };
  for (const auto& c : cases) EXPECT_EQ(cm::synthesize_commit_message(c.issue), c.message) << c.name;
}

// A heading needs a non-empty name and a colon, inside or after the bold marks, so `**C**` stays
// part of B's body. Text before the first heading is dropped, a line opens at most one section,
// and CRLF endings become plain newlines.
TEST(CommitMessage, ContractSections) {
  using S = cm::ContractSection;
  struct Case {
    const char* text;
    std::vector<S> sections;
  } cases[] = {
      {"preamble\n**A:** one\n  kept\n**B** : two\n**C**\nnot a heading\n", {{"A", "one\n  kept"}, {"B", "two\n**C**\nnot a heading"}}},
      {"**A :**\n\n", {{"A", ""}}},
      {"** :** x\n**:** y\n** unbalanced\n", {}},
      {"  **A:**x\r\ny\r\n", {{"A", "x\ny"}}},
      {"**A:** **B:** c", {{"A", "**B:** c"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cm::parse_contract_sections(c.text), c.sections) << c.text;
  // Joined with newlines the lines read "\n  a\nb  \n", and trimming the ends leaves "a\nb".
  // Indentation further inside a body survives, as the `kept` row shows.
  EXPECT_EQ(cm::join_content({"", "  a", "b  ", ""}), "a\nb");
}
