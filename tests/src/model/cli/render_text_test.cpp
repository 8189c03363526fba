// The text list in both forms, the issue card and the file heatmap, as exact bytes, over a
// small project with issues in all four statuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "src/model/cli/render.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace render = olvet::model::cli::render;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;

const std::string kLong = "a/very/long/directory/path/beyond/forty/characters.cpp";
const std::string kWide = "docs/ünïcødé/ファイル.md";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Issue issue(std::string id, std::string title, Status status, std::string doc, std::vector<std::string> files) {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  i.source_file = std::move(doc);
  i.files = std::move(files);
  return i;
}

Decision decision(std::string id, std::string title, DecisionStatus status, std::string statement) {
  Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.status = status;
  d.decision = std::move(statement);
  d.related_issues = {"ISS-1", "ISS-3"};
  return d;
}

Workspace project() {
  Issue one = issue("ISS-1", "Write the parser", Status::Active, "issues-active.md", {"src/a.rs", "src/b.rs"});
  one.owner_id = "ann";
  one.ownership_epoch = 1;
  one.labels = {"core", "cli"};
  one.links = {"ISS-2"};
  one.depends_on = {"ISS-2", "ISS-4"};
  one.recorded_at = "2026-01-01T00:00:00Z";
  one.base_commit = "abc123";
  one.decomposed_from = "ISS-0";
  one.decomposed_into = {"ISS-3"};
  one.decision_refs = {"DEC-1", "DEC-2", "DEC-3", "DEC-4", "DEC-9"};
  one.description = "**Concrete change:** parse\n**Main surface:** cli";
  one.resolution = "**What changed:** x";
  Issue two = issue("ISS-2", "Plan the next step", Status::Backlog, "issues-backlog.md", {"src/a.rs", kWide});
  two.owner_id = "zed";
  Issue three = issue("ISS-3", "Ship it", Status::Done, "issues-active.md", {"src/a.rs"});
  three.completed_by = "ann";
  three.closed_at = "2026-02-01T00:00:00Z";
  three.decision_refs = {"DEC-1"};
  three.description = "**Concrete change:** a\n**Main surface:** b\n**Proof of done:** c\n**Out of scope:** d";
  three.resolution = "**What changed:** a\n**Why:** b\n**Verification:** c\n**Handoff:** d";
  Issue four = issue("ISS-4", "Drop the old path", Status::Declined, "archive.md", {kLong, kLong});
  four.retire_reason = "replaced";
  four.superseded_by = "ISS-1";
  four.closed_at = "2026-03-01T00:00:00Z";
  four.labels = {"old"};

  Workspace ws;
  ws.root = "/nonexistent/olvet-render-text-test";
  ws.issues = {one, two, three, four};
  ws.people = {Person{"ann", "Ann", {}, {}, {}}};
  ws.decisions = {
      decision("DEC-1", "Use TOML", DecisionStatus::Accepted, "\n  \r\n  Keep records in TOML.  \r\nSecond line"),
      decision("DEC-2", "Eighty", DecisionStatus::Proposed, repeat("é", 80) + "\nrest"),
      decision("DEC-3", "Eighty-one", DecisionStatus::Superseded, repeat("é", 81)),
      decision("DEC-4", "Bare", DecisionStatus::Accepted, " \n\t"),
  };
  return ws;
}

std::string list_text(const Workspace& ws, const IssueQuery& query, bool by_document, bool compact) {
  std::ostringstream out;
  render::cli_list_with_mode(ws, query, by_document, compact, out);
  return out.str();
}

TEST(TextList, Golden) {
  const Workspace ws = project();
  struct Row {
    const char* what;
    IssueQuery query;
    bool by_document;
    bool compact;
    std::string expected;
  };
  const Row rows[] = {
      {"grouped by status", {}, false, false,
       "Olvet: 4 issues (1 active, 1 backlog, 1 done)\n"
       "\nACTIVE\n  [ISS-1] Write the parser (2 files) owner: Ann (ann)\n"
       "\nBACKLOG\n  [ISS-2] Plan the next step (2 files) owner: zed (unregistered)\n"
       "\nDONE\n  [ISS-3] Ship it (1 files)\n"
       "\nDECLINED\n  [ISS-4] Drop the old path (2 files)\n"},
      {"grouped by document", {}, true, false,
       "Olvet: 4 issues (1 active, 1 backlog, 1 done)\n"
       "\nARCHIVE\n  [ISS-4] Drop the old path (2 files)\n"
       "\nACTIVE\n  [ISS-1] Write the parser (2 files) owner: Ann (ann)\n  [ISS-3] Ship it (1 files)\n"
       "\nBACKLOG\n  [ISS-2] Plan the next step (2 files) owner: zed (unregistered)\n"},
      {"compact by status", {}, false, true,
       "ISS-1 | ACTIVE | 2026-01-01T00:00:00Z | - | issues-active.md | core,cli | src/a.rs,src/b.rs | ISS-2 | "
       "ISS-2,ISS-4 | DEC-1,DEC-2,DEC-3,DEC-4,DEC-9 | ann | Write the parser\n"
       "ISS-2 | BACKLOG | - | - | issues-backlog.md | - | src/a.rs," +
           kWide +
           " | - | - | - | zed | Plan the next step\n"
           "ISS-3 | DONE | - | 2026-02-01T00:00:00Z | issues-active.md | - | src/a.rs | - | - | DEC-1 | - | Ship it\n"
           "ISS-4 | DECLINED | - | 2026-03-01T00:00:00Z | archive.md | old | " +
           kLong + "," + kLong + " | - | - | - | - | Drop the old path\n"},
      {"compact by document", {.status = {Status::Active, Status::Declined}}, true, true,
       "ISS-4 | DECLINED | - | 2026-03-01T00:00:00Z | archive.md | old | " + kLong + "," + kLong +
           " | - | - | - | - | Drop the old path\n"
           "ISS-1 | ACTIVE | 2026-01-01T00:00:00Z | - | issues-active.md | core,cli | src/a.rs,src/b.rs | ISS-2 | "
           "ISS-2,ISS-4 | DEC-1,DEC-2,DEC-3,DEC-4,DEC-9 | ann | Write the parser\n"},
      {"nothing matched", {.filter = "nothing"}, false, false,
       "Olvet: 4 issues (1 active, 1 backlog, 1 done)\nNo issues matched.\n"},
      {"nothing matched, compact", {.filter = "nothing"}, true, true, "No issues matched.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(list_text(ws, row.query, row.by_document, row.compact), row.expected);
  }
}

TEST(TextList, DocumentHeadings) {
  Workspace ws;
  ws.root = "/nonexistent/olvet-render-text-test";
  ws.issues = {issue("ISS-1", "Loose", Status::Active, "", {}), issue("ISS-2", "B one", Status::Done, "issues-backlog.md", {}),
               issue("ISS-3", "B two", Status::Active, "issues-backlog", {})};
  EXPECT_EQ(list_text(ws, {}, true, false),
            "Olvet: 3 issues (2 active, 0 backlog, 1 done)\n"
            "  [ISS-1] Loose\n"
            "\nBACKLOG\n  [ISS-3] B two\n  [ISS-2] B one\n");
}

std::string card(const Workspace& ws, const std::string& id, std::string* err_text = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  render::cli_show(ws, id, out, err);
  if (err_text) *err_text = err.str();
  return out.str();
}

TEST(IssueCard, Golden) {
  const Workspace ws = project();
  // Accepted decisions govern every open issue when none concerns it in particular.
  auto governing = [&](std::size_t index) {
    const auto text =
        olvet::model::service_decisions::governing_decisions_card_for_issue(ws.decisions, ws.issues[index]);
    EXPECT_TRUE(text.has_value()) << index;
    return "\n" + text.value_or("") + "\n";
  };
  struct Row {
    std::string id;
    std::string expected;
  };
  const Row rows[] = {
      {"ISS-1",
       "[ISS-1] Write the parser\n"
       "Status: ACTIVE\n"
       "Recorded: 2026-01-01T00:00:00Z\n"
       "Supersedes: ISS-4\n"
       "Base commit: abc123\n"
       "File: issues-active.md\n"
       "Ownership: Ann is working on this (epoch 1)\n"
       "Files: src/a.rs, src/b.rs\n"
       "Labels: core, cli\n"
       "Links: ISS-2\n"
       "Depends on: ISS-2, ISS-4\n"
       "Decomposed from: ISS-0\n"
       "Decomposed into: ISS-3\n"
       "\n[>] All decomposed children are done — this umbrella is ready for its Resolution Contract.\n"
       "    Write it, then close it: olvet resolve ISS-1 … ; olvet done ISS-1\n"
       "Decisions: DEC-1, DEC-2, DEC-3, DEC-4, DEC-9\n"
       "  [DEC-1] ACCEPTED Use TOML —   Keep records in TOML.  \n"
       "  [DEC-2] PROPOSED Eighty — " +
           repeat("é", 80) +
           "\n"
           "  [DEC-3] SUPERSEDED Eighty-one — " +
           repeat("é", 80) +
           "…\n"
           "  [DEC-4] ACCEPTED Bare\n" +
           governing(0) +
           "\n**Concrete change:** parse\n**Main surface:** cli\n"
           "\n[!] INVALID Scope Contract — these fields are missing or not in the accepted **Field:** syntax: "
           "Proof of done, Out of scope.\n"
           "    `olvet land`/`set active` will reject it. Fix with: olvet edit ISS-1 --description-file <file>\n"
           "\nResolution\n**What changed:** x\n"
           "\n[!] INVALID Resolution Contract — these fields are missing or not in the accepted **Field:** syntax: "
           "Why, Verification, Handoff.\n"
           "    `olvet land` will reject it. Fix with: olvet edit ISS-1 --resolution-file <file>\n"},
      {"ISS-3",
       "[ISS-3] Ship it\n"
       "Status: DONE\n"
       "Closed: 2026-02-01T00:00:00Z\n"
       "File: issues-active.md\n"
       "Ownership: Done by Ann (epoch 0)\n"
       "Files: src/a.rs\n"
       "Decisions: DEC-1\n"
       "  [DEC-1] ACCEPTED Use TOML —   Keep records in TOML.  \n"
       "\n**Concrete change:** a\n**Main surface:** b\n**Proof of done:** c\n**Out of scope:** d\n"
       "\nResolution\n**What changed:** a\n**Why:** b\n**Verification:** c\n**Handoff:** d\n"},
      {"ISS-4",
       "[ISS-4] Drop the old path\n"
       "Status: DECLINED\n"
       "Closed: 2026-03-01T00:00:00Z\n"
       "Retire reason: replaced\n"
       "Superseded by: ISS-1\n"
       "File: archive.md\n"
       "Ownership: Available (epoch 0)\n"
       "Files: " +
           kLong + ", " + kLong +
           "\n"
           "Labels: old\n" + governing(3)},
      {"ISS-2",
       "[ISS-2] Plan the next step\n"
       "Status: BACKLOG\n"
       "File: issues-backlog.md\n"
       "Ownership: zed is working on this (epoch 0)\n"
       "Files: src/a.rs, " +
           kWide + "\n" + governing(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    std::string err;
    EXPECT_EQ(card(ws, row.id, &err), row.expected);
    EXPECT_EQ(err, "");
  }
}

TEST(IssueCard, UnknownIdOnlyOnStandardError) {
  const Workspace ws = project();
  for (const std::string id : {"iss-1", "ISS-1 ", "ISS-404", ""}) {
    SCOPED_TRACE(id);
    std::string err;
    EXPECT_EQ(card(ws, id, &err), "");
    EXPECT_EQ(err, "Issue " + id + " not found\n");
  }
}

TEST(IssueCard, SummaryNeverSplitsACharacter) {
  Workspace ws = project();
  // 79 ASCII letters then a four-byte character at the cut: it is kept whole.
  ws.decisions[1].decision = std::string(79, 'a') + "😀😀";
  ws.issues[0].decision_refs = {"DEC-2"};
  const std::string text = card(ws, "ISS-1");
  EXPECT_NE(text.find("  [DEC-2] PROPOSED Eighty — " + std::string(79, 'a') + "😀…\n"), std::string::npos) << text;
}

TEST(Heatmap, Golden) {
  const Workspace ws = project();
  std::ostringstream out;
  render::cli_heatmap(ws, out);
  EXPECT_EQ(out.str(),
            "File Heatmap\n"
            "src/a.rs" + std::string(32, ' ') + " ### 3 (#ISS-1, #ISS-2, #ISS-3)\n" +
                kLong + " ## 2 (#ISS-4, #ISS-4)\n" +
                kWide + std::string(20, ' ') + " # 1 (#ISS-2)\n"
                "src/b.rs" + std::string(32, ' ') + " # 1 (#ISS-1)\n");

  Workspace empty;
  empty.issues = {issue("ISS-1", "No files", Status::Active, "issues-active.md", {})};
  std::ostringstream none;
  render::cli_heatmap(empty, none);
  EXPECT_EQ(none.str(), "File Heatmap\n");
}

}  // namespace
