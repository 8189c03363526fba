// The batch-file draft of a decision's implementation issue: golden texts, the edge cases
// one row each, and hostile titles and sections that must still give TOML.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "base/src/toml/toml_value.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/cli_decisions.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace batch = olvet::model::cli::batch;
namespace cd = olvet::model::cli::cli_decisions;
namespace tv = base::toml::toml_value;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;

// The accepted decision the other tests start from. Sections holding "None." or nothing must be
// left out of a draft, so problem, consequences and operational impact are silent here. The
// rejected alternatives and the supporting note carry real text on purpose, so that a test can
// prove they never reach the draft.
Decision reviewable() {
  Decision d;
  d.id = "DEC-7";
  d.title = "Keep drafts reviewable";
  d.status = DecisionStatus::Accepted;
  d.decision = "Drafts are reviewed.";
  d.problem = "None.";
  d.scope = "None.";
  d.rule = "Every draft is TOML.";
  d.consequences = "";
  d.alternatives_rejected = "Apply at once.";
  d.operational_impact = "None.";
  d.supporting_note = "Never shown.";
  d.recorded_at = "2026-01-01T00:00:00Z";
  return d;
}

// The closing block of both golden texts. Its leading line feed makes the blank line after
// Dependencies. The text names DEC-7, so it fits only decisions with that id.
constexpr std::string_view kAcceptance =
    "\nAcceptance\n- The implementation preserves decision ref DEC-7 on the issue.\n- The generated batch applies "
    "after human review.\n- Related files, labels, and issue links from the decision remain visible on the created "
    "work.\n";

// Drops each carriage return, not only those before a line feed. Comparisons need it because a
// draft may leave them out: toml_basic_string turns "cr\r\nlf" into "cr\nlf" with the line feed
// escaped.
std::string without_cr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// What `olvet batch` reads from the draft: one new command carrying the decision's title,
// description, labels and decision ref, carriage returns aside.
void expect_batch_reads_back(const std::string& draft, const Decision& d,
                             const std::optional<std::string>& labels = std::nullopt) {
  auto file = batch::read_batch_text(draft);
  // A failing ASSERT leaves only this helper. The calling test carries on with its next row.
  ASSERT_TRUE(file.ok()) << file.message() << "\n" << draft;
  EXPECT_EQ(file->version, 1u);
  ASSERT_EQ(file->command.size(), 1u);
  const batch::BatchCommandEntry& command = file->command[0];
  EXPECT_EQ(command.op, "new");
  // Only the expected side is stripped: the title in a draft must itself be free of carriage
  // returns.
  EXPECT_EQ(command.title, without_cr("Implement: " + d.title));
  ASSERT_TRUE(command.description.has_value());
  // Both sides are stripped, since a literal block may keep the pairs of carriage return and line
  // feed that the decision had.
  EXPECT_EQ(without_cr(*command.description), without_cr(cd::draft_description(d)));
  // Checked only on request, because the labels are not simply the decision's tags: two fixed ones
  // come first, and blanks and duplicates are dropped.
  if (labels) {
    EXPECT_EQ(command.labels, labels);
  }
  EXPECT_EQ(command.decisions, d.id);
}

// Compares the complete draft, so key order, blank lines and wording all count. Without related
// files or issues there is no files or links key, and the description falls back to its stock
// sentences. TOML drops the line feed right after the opening ''', so the description starts at
// its first bold line.
TEST(DecisionDraft, GoldenMinimal) {
  const std::string expected = std::string(R"(# Generated from decision [DEC-7]: Keep drafts reviewable
# Review and edit this draft, then apply with: olvet batch <file>
version = 1

[[command]]
op = "new"
category = "iss"
title = "Implement: Keep drafts reviewable"
status = "backlog"
decisions = "DEC-7"
file = "issues-active.md"
labels = "decision, generated-draft"
description = '''
**Concrete change:** Make the smallest implementation change needed to honor DEC-7 (Keep drafts reviewable).
**Main surface:** To be identified during review — the decision named no related files.
**Proof of done:** The created work preserves decision ref DEC-7 and the generated batch applies cleanly after human review.
**Out of scope:** Automatic application, unreviewed decomposition, and policy changes beyond the accepted decision.

Purpose
Implement the accepted ADR recorded in DEC-7: Keep drafts reviewable.
Drafts are reviewed.

Rule
Every draft is TOML.

Dependencies
No blocking dependencies inferred from the decision record.
)") + std::string(kAcceptance) + "'''\n";
  EXPECT_EQ(cd::decision_issue_draft(reviewable(), "iss", "issues-active.md"), expected);
}

// The counterpart with the optional parts filled in. The title shows three treatments at once: raw
// in the comment, escaped in the title key, and raw again in the literal description, where TOML
// knows no escapes.
TEST(DecisionDraft, GoldenFull) {
  Decision d = reviewable();
  d.title = R"(Use "quotes" \ here)";
  // The scope goes into a single sentence, so it is trimmed and its line feed becomes a space:
  // "Shard by kind and by id."
  d.scope = "  Shard by kind\nand by id.  \n";
  // Other sections lose only trailing white space. The two leading spaces and the blank line in
  // the middle are expected in the draft.
  d.problem = "  One file\n\ntoo big.\t\n";
  d.consequences = "More files.";
  d.operational_impact = "Migrate once.";
  // Blank but not empty, so it checks that such a section is left out and the Purpose block ends
  // after its first sentence.
  d.decision = " \n ";
  d.related_files = {"src/store.cpp", "docs/store.md"};
  d.related_issues = {"ISS-3", "web:ISS-4"};
  // Tags are added after the two fixed labels. " Decision " repeats a fixed label once trimmed and
  // lower-cased, the empty one is skipped and "STORE" repeats "store", which leaves store and git.
  d.tags = {"store", " Decision ", "", "git", "STORE"};
  const std::string expected = std::string(R"(# Generated from decision [DEC-7]: Use "quotes" \ here
# Review and edit this draft, then apply with: olvet batch <file>
version = 1

[[command]]
op = "new"
category = "fix"
title = "Implement: Use \"quotes\" \\ here"
status = "backlog"
decisions = "DEC-7"
file = "docs/plan.md"
labels = "decision, generated-draft, store, git"
links = "ISS-3, web:ISS-4"
files = "src/store.cpp, docs/store.md"
description = '''
**Concrete change:** Honor DEC-7 (Use "quotes" \ here): Shard by kind and by id.
**Main surface:** src/store.cpp, docs/store.md
**Proof of done:** The created work preserves decision ref DEC-7 and the generated batch applies cleanly after human review.
**Out of scope:** Automatic application, unreviewed decomposition, and policy changes beyond the accepted decision.

Purpose
Implement the accepted ADR recorded in DEC-7: Use "quotes" \ here.

Problem
  One file

too big.

Rule
Every draft is TOML.

Consequences
More files.

Operational impact
Migrate once.

Relevant files
src/store.cpp
docs/store.md

Dependencies
Related issues are linked for context; convert any true blocker to depends_on during review: ISS-3, web:ISS-4
)") + std::string(kAcceptance) + "'''\n";
  // The category is trimmed and lower-cased, " FIX " giving fix, while the document path is only
  // trimmed.
  EXPECT_EQ(cd::decision_issue_draft(d, " FIX ", " docs/plan.md "), expected);
}

// One change to the base decision per row, checked by texts that must or must not occur in the
// draft. Whatever the change, the draft must also still read back as a single new command.
TEST(DecisionDraft, EdgeCases) {
  struct Row {
    const char* what;
    // Edits the row's own copy of the base decision. A row that varies only the category or the
    // document leaves the copy alone.
    std::function<void(Decision&)> change;
    std::string category;
    std::string document;
    // Many texts begin with a line feed, which ties them to the start of a line: "\nfiles = "
    // cannot match the same word within a sentence.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Scope: only the exact text "None.", once trimmed, counts as no scope, so "none." is quoted as
  // if it were one. Each line feed becomes one space, so "a\nb\n\nc" gives "a b  c" with two
  // spaces. Description: the literal ''' form is the normal one. A ''' in the text, a lone
  // carriage return or a control character other than tab forces the basic form, which escapes
  // quotes and backslashes and drops carriage returns. Thus "a\rb" becomes "ab", while "a\r\nb"
  // stays literal and unchanged.
  const Row rows[] = {
      {"scope None. gives the smallest-change sentence", [](Decision& d) { d.scope = " None. \n"; }, "iss", "x",
       {"**Concrete change:** Make the smallest implementation change needed to honor DEC-7 (Keep drafts "
        "reviewable).\n"},
       {"Honor DEC-7"}},
      {"scope none. in another case counts", [](Decision& d) { d.scope = "none."; }, "iss", "x",
       {"**Concrete change:** Honor DEC-7 (Keep drafts reviewable): none.\n"}, {}},
      {"a multi-line scope becomes one line", [](Decision& d) { d.scope = "a\nb\n\nc"; }, "iss", "x",
       {"Honor DEC-7 (Keep drafts reviewable): a b  c\n"}, {"\nScope\n"}},
      {"other sections keep their line feeds", [](Decision& d) { d.rule = "x\ny\n\n"; }, "iss", "x",
       {"\nRule\nx\ny\n\nDependencies\n"}, {}},
      {"a blank decision section is left out", [](Decision& d) { d.decision = "\t"; }, "iss", "x",
       {"Keep drafts reviewable.\n\nRule\n"}, {}},
      {"no related files: default surface, no block, no key", [](Decision&) {}, "iss", "x",
       {"**Main surface:** To be identified during review — the decision named no related files.\n",
        "No blocking dependencies inferred from the decision record.\n", "labels = \"decision, generated-draft\"\n"},
       {"Relevant files", "\nfiles = ", "\nlinks = "}},
      {"tags: case-blind duplicates and blanks skipped",
       [](Decision& d) { d.tags = {"Decision", " decision ", "store", "store", " ", "Generated-Draft", "ui"}; }, "iss",
       "x", {"labels = \"decision, generated-draft, store, ui\"\n"}, {}},
      {"category FIX is written fix", [](Decision&) {}, "FIX", "x", {"category = \"fix\"\n"}, {}},
      {"an empty category is an empty string", [](Decision&) {}, "", "x", {"category = \"\"\n"}, {}},
      {"a blank document writes no file key", [](Decision&) {}, "iss", "  \t", {}, {"file = "}},
      {"a document is trimmed", [](Decision&) {}, "iss", " docs\\a ", {"file = \"docs\\\\a\"\n"}, {}},
      {"title escaped in the key, raw in the comment", [](Decision& d) { d.title = "a \"b\" \\c"; }, "iss", "x",
       {"# Generated from decision [DEC-7]: a \"b\" \\c\n", "title = \"Implement: a \\\"b\\\" \\\\c\"\n"}, {}},
      {"''' switches to the basic form",
       [](Decision& d) { d.rule = "say '''x''' \"y\" \\z\r\nend\r"; }, "iss", "x",
       {"description = \"\"\"\n**Concrete change:**", "\nRule\nsay '''x''' \\\"y\\\" \\\\z\nend\n",
        "ADR recorded in DEC-7: Keep drafts reviewable.\n", "remain visible on the created work.\n\"\"\"\n"},
       {"\r", "'''\n**Concrete"}},
      {"a carriage return before a line feed stays literal", [](Decision& d) { d.rule = "a\r\nb"; }, "iss", "x",
       {"description = '''\n", "\nRule\na\r\nb\n"}, {}},
      {"a lone carriage return needs the basic form", [](Decision& d) { d.rule = "a\rb"; }, "iss", "x",
       {"description = \"\"\"\n", "\nRule\nab\n"}, {"\r"}},
      {"control characters: basic form, escaped", [](Decision& d) { d.problem = "bell\x07 esc\x1b del\x7f"; }, "iss",
       "x", {"description = \"\"\"\n", "\nProblem\nbell\\u0007 esc\\u001B del\\u007F\n"}, {"\x07", "\x1b", "\x7f"}},
      {"tabs stay literal", [](Decision& d) { d.rule = "a\tb"; }, "iss", "x", {"description = '''\n", "a\tb\n"}, {}},
      {"supporting note and alternatives never appear", [](Decision&) {}, "iss", "x", {},
       {"Never shown", "Apply at once", "Alternatives"}},
      {"related issues are links and dependency guidance", [](Decision& d) { d.related_issues = {"ISS-1"}; }, "iss",
       "x",
       {"links = \"ISS-1\"\n",
        "\nDependencies\nRelated issues are linked for context; convert any true blocker to depends_on during "
        "review: ISS-1\n"},
       {"No blocking"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row, so that one row's change cannot reach the next.
    Decision d = reviewable();
    row.change(d);
    const std::string draft = cd::decision_issue_draft(d, row.category, row.document);
    for (const std::string& text : row.present) EXPECT_NE(draft.find(text), std::string::npos) << text << "\n" << draft;
    for (const std::string& text : row.absent) EXPECT_EQ(draft.find(text), std::string::npos) << text << "\n" << draft;
    expect_batch_reads_back(draft, d);
  }
}

TEST(DecisionDraft, BasicStrings) {
  // The row with a NUL gives its length, 5, because a string built from a plain literal would end
  // at the NUL and test only "nul".
  const std::pair<std::string, std::string> rows[] = {
      {"", "\"\""},
      {"plain é ✓", "\"plain é ✓\""},
      {"a\\b", "\"a\\\\b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"line\nnext", "\"line\\nnext\""},
      {"cr\r\nlf", "\"cr\\nlf\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001F\\u007F\""},
      {"\\n", "\"\\\\n\""},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(cd::toml_basic_string(text), expected) << text;
}

// Hostile titles and sections from a shared store: the draft stays TOML with one command
// whose values are the decision's, carriage returns aside.
TEST(DecisionDraft, HostileTextsStayToml) {
  // The section text is used for both the problem and the rule, so it appears twice in one
  // description.
  struct Row {
    const char* what;
    std::string title;
    std::string section;
  };
  // The first title would open a second command if its line feeds were written raw. Texts with an
  // embedded NUL state their length (8 and 6 bytes), or they would be cut short there. A section
  // ending in a quote is harmless to the closing ''' because the Dependencies and Acceptance
  // blocks still follow it.
  const Row rows[] = {
      {"line feed in the title spills nowhere", "T\n[[command]]\nop = \"edit\"", "fine"},
      {"carriage return in the title", "T\rX", "fine"},
      {"control characters in the title", std::string("a\x01\x1b\x7f\tb\0c", 8), "fine"},
      {"quotes and backslashes in the title", "\"\"\" ''' \\u0041 \\", "fine"},
      {"''' in a section", "T", "x ''' y"},
      {"\"\"\" in a section with ''' ", "T", "\"\"\" and ''' \\"},
      {"control characters in a section", "T", std::string("a\x00\x02\x1f\x7fz", 6)},
      {"lone carriage returns", "T", "a\rb\r"},
      {"carriage return line feeds", "T", "a\r\nb\r\n"},
      {"backslash at a line end", "T", "a\\\nb\\"},
      {"quote at the end", "T", "ends with '"},
      {"quotes around", "T", "''a''"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Decision d = reviewable();
    d.title = row.title;
    d.rule = row.section;
    d.problem = row.section;
    d.tags = {"store"};
    d.related_files = {"src/a.cpp"};
    const std::string draft = cd::decision_issue_draft(d, "iss", "issues-active.md");
    // The first line is a TOML comment holding the title. TOML allows no control character in a
    // comment except tab, and this check refuses tab as well. The cast matters: where char is
    // signed, UTF-8 bytes are negative and would count as below 0x20.
    const std::string first_line = draft.substr(0, draft.find('\n'));
    EXPECT_TRUE(std::none_of(first_line.begin(), first_line.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        << first_line;
    // The general parser is used next to the batch reader because that reader ignores unknown
    // keys, so a key smuggled in by a title would go unnoticed there. Document order is requested
    // since the key names are compared by position below.
    auto parsed = tv::parse_document(draft, tv::ParsedOrder::Document);
    ASSERT_TRUE(parsed.ok()) << parsed.message() << "\n" << draft;
    const tv::Value* version = parsed->find("version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::get<std::int64_t>(version->data), 1);
    const tv::Value* commands = parsed->find("command");
    ASSERT_NE(commands, nullptr);
    ASSERT_TRUE(commands->is_array());
    // Exactly one command: a title or section that broke out of its string could otherwise add
    // another table.
    ASSERT_EQ(commands->array()->size(), 1u);
    const tv::Table* command = commands->array()->at(0).table();
    ASSERT_NE(command, nullptr);
    std::vector<std::string> keys;
    for (const auto& entry : command->entries) keys.push_back(entry.key);
    // The full key list in order. There is no links key because the base decision has no related
    // issues.
    EXPECT_EQ(keys, (std::vector<std::string>{"op", "category", "title", "status", "decisions", "file", "labels",
                                              "files", "description"}));
    // Returns a marker for an absent key or a value that is not a string, so the comparison fails
    // with a readable text instead of following a null pointer.
    auto text = [&](const char* key) {
      const tv::Value* v = command->find(key);
      return v != nullptr && v->string() != nullptr ? *v->string() : std::string("(missing)");
    };
    EXPECT_EQ(text("op"), "new");
    EXPECT_EQ(text("title"), without_cr("Implement: " + row.title));
    EXPECT_EQ(text("decisions"), "DEC-7");
    EXPECT_EQ(text("labels"), "decision, generated-draft, store");
    EXPECT_EQ(without_cr(text("description")), without_cr(cd::draft_description(d)));
    expect_batch_reads_back(draft, d, "decision, generated-draft, store");
  }
}

// The command looks the decision up first, then checks that it is accepted unless the flag allows
// otherwise, and prints the draft. A refusal comes back as the returned status and nothing is
// printed on either stream.
TEST(DecisionDraft, CommandRefusesAndPrints) {
  Decision proposed = reviewable();
  proposed.id = "DEC-8";
  proposed.status = DecisionStatus::Proposed;
  Decision superseded = reviewable();
  superseded.id = "DEC-9";
  superseded.status = DecisionStatus::Superseded;
  plan_test::Project p;
  auto ws = olvet::model::workspace::Workspace::load(p.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  // The decisions are replaced in memory only and nothing is saved, so the command must work from
  // the workspace it is handed.
  ws->decisions = {reviewable(), proposed, superseded};
  struct Row {
    std::string id;
    bool allow;
    std::string error;
    std::string out;
  };
  // The flag lifts the status check but not the lookup: "dec-7" is still not found with it, which
  // also shows that ids match case exactly. "DEC-70" guards against matching by prefix.
  const Row rows[] = {
      {"DEC-7", false, "", cd::decision_issue_draft(reviewable(), "iss", "issues-active.md")},
      {"DEC-8", false, "Decision DEC-8 is proposed (not accepted). Use --allow-non-accepted to generate a draft anyway.",
       ""},
      {"DEC-9", false,
       "Decision DEC-9 is superseded (not accepted). Use --allow-non-accepted to generate a draft anyway.", ""},
      {"DEC-8", true, "", cd::decision_issue_draft(proposed, "iss", "issues-active.md")},
      {"dec-7", true, "Decision dec-7 not found", ""},
      {"DEC-70", false, "Decision DEC-70 not found", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Both captures are ended before the first EXPECT. Otherwise a failure message from the test
    // itself would be caught in the captured output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const base::Status status = cd::cli_decision_draft_issues(*ws, row.id, "iss", "issues-active.md", row.allow);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Success maps to an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(status.ok() ? std::string() : status.message(), row.error);
    EXPECT_EQ(out, row.out);
    EXPECT_EQ(err, "");
  }
  // The wording of the Purpose block does not follow the status: a proposed decision gets the same
  // sentence.
  EXPECT_NE(cd::decision_issue_draft(proposed, "iss", "x").find("Implement the accepted ADR recorded in DEC-8"),
            std::string::npos);
}

}  // namespace
