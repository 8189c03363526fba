// Renaming, moving, landing, deleting and commenting issues in memory: every refusal
// leaves the issues as they were.
#include "src/model/service/issue_moves.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/src/model/service/issue_fixture.hpp"

namespace {

using service_test::issue;
using olvet::model::model_types::Comment;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
namespace service = olvet::model::service;

// All four labels carry text, so this description gets past the scope check in
// LandChecksBothContractsInOrder. Without the "Out of scope" line, landing is refused there as an
// incomplete Scope Contract.
const std::string kScope =
    "**Concrete change:** add the flag\n**Main surface:** cli\n**Proof of done:** a test\n**Out of scope:** docs";
// Resolution counterpart of kScope. The landing cases that should get beyond the contract checks
// need both constants together.
const std::string kResolution =
    "**What changed:** the flag\n**Why:** asked for\n**Verification:** tests pass\n**Handoff:** none";


// Three Backlog issues whose positions the tests rely on. ISS-02 points at ISS-01 from links,
// depends_on and decomposed_from, and also holds the prefixed "web:ISS-01"; ISS-03 lists ISS-01
// twice and carries two comments; ISS-01 has no references or comments. Every value is fixed, so
// two calls give equal vectors and a second call can serve as the expected state.
std::vector<Issue> issues_with_refs() {
  std::vector<Issue> issues = {issue("ISS-01"), issue("ISS-02"), issue("ISS-03")};
  issues[1].links = {"ISS-01", "web:ISS-01", "ISS-03"};
  issues[1].depends_on = {"ISS-01"};
  issues[1].decomposed_from = "ISS-01";
  issues[1].decision_refs = {"DEC-01"};
  issues[2].depends_on = {"ISS-01", "ISS-01"};
  issues[2].comments = {{"ann", "2026-01-02T00:00:00Z", "first"}, {"bob", "2026-01-03T00:00:00Z", "second"}};
  return issues;
}

// Each row runs one operation on a fresh set of issues and compares both the message and the whole
// vector afterwards. A new operation that can refuse fits in as another row.
TEST(IssueMoves, RefusalsChangeNothing) {
  using Op = std::function<std::string(std::vector<Issue>&)>;
  // Generic because the operations return different result types. A success becomes "ok", so an
  // operation that wrongly goes through shows up as a message mismatch.
  auto status_of = [](auto result) { return result.ok() ? std::string("ok") : result.message(); };
  struct Case {
    Op op;
    std::string message;
  };
  // Several rows fix the order of the checks. A malformed id is reported before an unknown one: "x
  // y" wins over ISS-09 in the same list. Empty comment text is reported before the missing issue
  // ISS-09. Unknown ids are gathered in the order given, so ISS-09 comes before ISS-08 and the
  // known ISS-01 is left out. The target " ISS-02 " is trimmed before the duplicate check, so it
  // collides with ISS-02.
  const std::vector<Case> cases = {
      {[&](auto& v) { return status_of(service::rename_issue_id(v, "ISS 1", "ISS-05")); },
       "Malformed source id 'ISS 1'"},
      {[&](auto& v) { return status_of(service::rename_issue_id(v, "ISS-01", "42")); },
       "Target id '42' must be a categorical id (e.g. ISS-42)"},
      {[&](auto& v) { return status_of(service::rename_issue_id(v, "ISS-01", "iss-5")); },
       "Target id 'iss-5' must be a categorical id (e.g. ISS-42)"},
      {[&](auto& v) { return status_of(service::rename_issue_id(v, "ISS-09", "ISS-05")); },
       "Issue 'ISS-09' not found"},
      {[&](auto& v) { return status_of(service::rename_issue_id(v, "ISS-01", "ISS-02")); },
       "Issue 'ISS-02' already exists"},
      {[&](auto& v) { return status_of(service::rename_issue_id(v, "ISS-01", " ISS-02 ")); },
       "Issue 'ISS-02' already exists"},
      {[&](auto& v) { return status_of(service::move_issues(v, {"ISS-01"}, "/abs")); },
       "Illegal document target '/abs': absolute paths are not allowed"},
      {[&](auto& v) { return status_of(service::move_issues(v, {"ISS-01", "x y", "ISS-09"}, "later")); },
       "Malformed issue id 'x y'"},
      {[&](auto& v) { return status_of(service::move_issues(v, {"ISS-09", "ISS-01", "ISS-08"}, "later")); },
       "Unknown issue id(s): ISS-09, ISS-08"},
      {[&](auto& v) { return status_of(service::land_issue_by_id(v, "nope")); }, "Malformed issue id 'nope'"},
      {[&](auto& v) { return status_of(service::land_issue_by_id(v, "ISS-09")); }, "Issue ISS-09 not found"},
      {[&](auto& v) { return status_of(service::delete_issue_by_id(v, "-1")); }, "Malformed issue id '-1'"},
      {[&](auto& v) { return status_of(service::delete_issue_by_id(v, "ISS-09")); }, "Issue ISS-09 not found"},
      {[&](auto& v) { return status_of(service::add_comment_by_id(v, "ISS 1", "ann", "hi")); },
       "Malformed issue id 'ISS 1'"},
      {[&](auto& v) { return status_of(service::add_comment_by_id(v, "ISS-09", "ann", " \n ")); },
       "Comment text must not be empty"},
      {[&](auto& v) { return status_of(service::add_comment_by_id(v, "ISS-09", "ann", "hi")); },
       "Issue ISS-09 not found"},
      {[&](auto& v) { return status_of(service::edit_comment_by_id(v, "ISS-01", 0, "x")); },
       "Comment index 0 out of range for ISS-01"},
      {[&](auto& v) { return status_of(service::edit_comment_by_id(v, "ISS-03", 2, "x")); },
       "Comment index 2 out of range for ISS-03"},
      {[&](auto& v) { return status_of(service::edit_comment_by_id(v, "ISS-09", 0, "")); },
       "Comment text must not be empty"},
      {[&](auto& v) { return status_of(service::edit_comment_by_id(v, "ISS-09", 0, "x")); },
       "Issue ISS-09 not found"},
      {[&](auto& v) { return status_of(service::delete_comment_by_id(v, "ISS-03", 5)); },
       "Comment index 5 out of range for ISS-03"},
      {[&](auto& v) { return status_of(service::delete_comment_by_id(v, "ISS-9x", 0)); },
       "Malformed issue id 'ISS-9x'"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so a change leaking from one operation cannot affect the next.
    auto issues = issues_with_refs();
    EXPECT_EQ(c.op(issues), c.message);
    EXPECT_EQ(issues, issues_with_refs()) << c.message;
  }
}

// The target id may have white space around it; what is stored, and what the references are
// rewritten to, is the trimmed form.
TEST(IssueMoves, RenameStoresTheTrimmedIdAndRewritesLocalReferences) {
  for (const std::string new_id : {"ISS-05", " ISS-05 ", "\tISS-05"}) {
    // A fresh set is needed on each pass, because after a rename ISS-01 no longer exists and the
    // next one would be refused.
    auto issues = issues_with_refs();
    ASSERT_TRUE(service::rename_issue_id(issues, "ISS-01", new_id).ok()) << new_id;
    EXPECT_EQ(issues[0].id, "ISS-05");
    // Only the bare "ISS-01" is local. The "web:" entry names an issue of another project and must
    // survive the rename, and the order of the list is kept.
    EXPECT_EQ(issues[1].links, (std::vector<std::string>{"ISS-05", "web:ISS-01", "ISS-03"}));
    EXPECT_EQ(issues[1].depends_on, std::vector<std::string>{"ISS-05"});
    // Both copies are rewritten and stay two entries; a rename does not merge duplicates.
    EXPECT_EQ(issues[2].depends_on, (std::vector<std::string>{"ISS-05", "ISS-05"}));
    // This differs from renumber::apply, which does rewrite decomposed_from.
    EXPECT_EQ(issues[1].decomposed_from, "ISS-01") << "other fields are left alone";
  }
  // Two issues sharing an id are not refused: the rename treats them alike and changes both.
  std::vector<Issue> twins = {issue("ISS-01"), issue("ISS-01")};
  ASSERT_TRUE(service::rename_issue_id(twins, "ISS-01", "BUG-1").ok());
  EXPECT_EQ(twins[0].id, "BUG-1");
  EXPECT_EQ(twins[1].id, "BUG-1") << "every issue of the old id";
}

TEST(IssueMoves, MoveSetsTheNormalisedDocumentOncePerIssue) {
  auto issues = issues_with_refs();
  // The target is trimmed, its backslash becomes a slash and ".md" is added: " notes\later " ends
  // as "notes/later.md". ISS-01 is passed twice on purpose.
  auto moved = service::move_issues(issues, {"ISS-01", "ISS-03", "ISS-01"}, " notes\\later ");
  ASSERT_TRUE(moved.ok()) << moved.message();
  // Three ids were passed, but the repeated ISS-01 counts once, so the result is 2.
  EXPECT_EQ(*moved, 2u);
  EXPECT_EQ(issues[0].source_file, "notes/later.md");
  EXPECT_EQ(issues[1].source_file, "issues-active.md");
  EXPECT_EQ(issues[2].source_file, "notes/later.md");
  // An empty id list is a success that moves nothing, not an error.
  EXPECT_EQ(service::move_issues(issues, {}, "x").value(), 0u);
}

// The description is judged before the resolution, and each is first checked for being there at
// all and then for missing fields. Landing sets Done and a close time only when both pass.
TEST(IssueMoves, LandChecksBothContractsInOrder) {
  const std::string scope_example =
      "**Concrete change:** <...>\n**Main surface:** <...>\n**Proof of done:** <...>\n**Out of scope:** <...>";
  const std::string resolution_example =
      "**What changed:** <...>\n**Why:** <...>\n**Verification:** <...>\n**Handoff:** <...>";
  const std::string scope_missing = "**Concrete change:** x\n**Main surface:** y\n**Proof of done:** z";
  const std::string resolution_missing = "**What changed:** x\n**Why:** y\n**Verification:** z";
  struct Case {
    const char* name;
    Status status;
    std::string description;
    std::string resolution;
    std::string message;  // empty: lands
  };
  // White space alone counts as no text: "  " and "\n" give the "has no ..." messages. An absent
  // text ends with "Add it with:", an incomplete one lists the missing labels and ends with
  // "Use:". The Done row has both contracts complete, so its refusal can only come from the
  // status. Backlog rows reach the contract checks too, and Declined is no bar to landing.
  const std::vector<Case> cases = {
      {"neither contract: the description first", Status::Active, "  ", "",
       "Cannot land ISS-01: issue has no description.\n\nA valid Scope Contract uses this exact syntax:\n\n" +
           scope_example + "\n\nAdd it with:\n  olvet edit ISS-01 --description-file <file>"},
      {"incomplete scope", Status::Active, scope_missing, kResolution,
       "Cannot land ISS-01: incomplete Scope Contract.\n\nMissing:\n  - Out of scope\n\nA valid Scope Contract uses "
       "this exact syntax:\n\n" +
           scope_example + "\n\nUse:\n  olvet edit ISS-01 --description-file <file>"},
      {"no resolution", Status::Backlog, kScope, "\n",
       "Cannot land ISS-01: issue has no resolution.\n\nA valid Resolution Contract uses this exact syntax:\n\n" +
           resolution_example + "\n\nAdd it with:\n  olvet edit ISS-01 --resolution-file <file>"},
      {"incomplete resolution", Status::Backlog, kScope, resolution_missing,
       "Cannot land ISS-01: incomplete Resolution Contract.\n\nMissing:\n  - Handoff\n\nA valid Resolution Contract "
       "uses this exact syntax:\n\n" +
           resolution_example + "\n\nUse:\n  olvet edit ISS-01 --resolution-file <file>"},
      {"already done", Status::Done, kScope, kResolution, "Issue ISS-01 is already done"},
      {"active lands", Status::Active, kScope, kResolution, ""},
      {"declined lands", Status::Declined, kScope, kResolution, ""},
  };
  for (const auto& c : cases) {
    std::vector<Issue> issues = {issue("ISS-01", c.status), issue("ISS-02")};
    issues[0].description = c.description;
    issues[0].resolution = c.resolution;
    // Copied after the description and resolution are filled in, so the comparison below covers
    // only what landing itself does.
    const auto before = issues;
    const auto landed = service::land_issue_by_id(issues, "ISS-01");
    if (!c.message.empty()) {
      ASSERT_FALSE(landed.ok()) << c.name;
      EXPECT_EQ(landed.message(), c.message) << c.name;
      EXPECT_EQ(issues, before) << c.name;
      continue;
    }
    ASSERT_TRUE(landed.ok()) << c.name << ": " << landed.message();
    EXPECT_EQ(issues[0].status, Status::Done) << c.name;
    // Only the presence of a close time is checked, since the case table holds no expected value
    // for it.
    EXPECT_TRUE(issues[0].closed_at.has_value()) << c.name;
    EXPECT_EQ(issues[1], before[1]);
  }
  // Messages name the id as passed in.
  std::vector<Issue> bare = {issue("7")};
  // A bare number is accepted as the id to look up, although rename refuses "42" as a new id. The
  // text appears as "7", with no prefix added.
  EXPECT_TRUE(service::land_issue_by_id(bare, "7").message().starts_with("Cannot land 7: issue has no description."));
}

TEST(IssueMoves, DeleteRemovesOneIssueAndKeepsTheOrder) {
  auto issues = issues_with_refs();
  auto removed = service::delete_issue_by_id(issues, "ISS-02");
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed->id, "ISS-02");
  // The removed issue is handed back whole, its three links included.
  EXPECT_EQ(removed->links.size(), 3u);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].id, "ISS-01");
  EXPECT_EQ(issues[1].id, "ISS-03");
  EXPECT_EQ(issues[1].depends_on, (std::vector<std::string>{"ISS-01", "ISS-01"})) << "references stay";
}

// The steps build on each other: the comment added at index 2 is the one that moves to index 1
// after the deletion, so their order matters.
TEST(IssueMoves, CommentsAreAddedEditedAndDeletedByIndex) {
  auto issues = issues_with_refs();
  // Author and text are both trimmed before they are stored, and the returned comment equals the
  // stored one.
  auto added = service::add_comment_by_id(issues, "ISS-03", "  carol ", "  third\n");
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(added->author, "carol");
  EXPECT_EQ(added->text, "third");
  EXPECT_FALSE(added->at.empty());
  ASSERT_EQ(issues[2].comments.size(), 3u);
  EXPECT_EQ(issues[2].comments[2], *added);
  // A blank author is trimmed to "" and accepted, whereas blank text is refused.
  EXPECT_EQ(service::add_comment_by_id(issues, "ISS-01", " ", "anonymous")->author, "") << "an empty author passes";

  auto edited = service::edit_comment_by_id(issues, "ISS-03", 0, " changed ");
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(*edited, (Comment{"ann", "2026-01-02T00:00:00Z", "changed"})) << "author and time stay";
  EXPECT_EQ(issues[2].comments[0], *edited);

  // Index 1 is "second". Later comments move down by one, so "third" goes from index 2 to 1 and
  // any index held from before the deletion is stale.
  auto deleted = service::delete_comment_by_id(issues, "ISS-03", 1);
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted->text, "second");
  ASSERT_EQ(issues[2].comments.size(), 2u);
  EXPECT_EQ(issues[2].comments[0].text, "changed");
  EXPECT_EQ(issues[2].comments[1].text, "third");
}

}  // namespace

namespace {

// Ids with broken byte sequences are refused and echoed byte for byte in the message, while free
// text and document targets accept them.
TEST(IssueMoves, InvalidUtf8IsRefusedOrKeptNeverMisread) {
  auto issues = issues_with_refs();
  EXPECT_EQ(service::rename_issue_id(issues, "ISS-01", "\xff-1").message(),
            "Target id '\xff-1' must be a categorical id (e.g. ISS-42)");
  EXPECT_EQ(service::move_issues(issues, {"ISS-\xc3"}, "x").message(), "Malformed issue id 'ISS-\xc3'");
  EXPECT_EQ(service::land_issue_by_id(issues, "\xe2\x80").message(), "Malformed issue id '\xe2\x80'");
  // The spaces around the two bytes are trimmed but the bytes are not replaced, so \xff is found
  // at position 0.
  auto added = service::add_comment_by_id(issues, "ISS-01", "\xc3", " \xff\xfe ");
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(added->text.find('\xff'), 0u) << "the bytes are kept";
  EXPECT_TRUE(service::move_issues(issues, {"ISS-01"}, "\xff\xfe").ok());
}

}  // namespace
