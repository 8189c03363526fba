/*
 * Converts issues between the model, where references and shape facts are plain strings, and store
 * records, where they are typed. Going to records also takes the document list by reference: a
 * source file that matches no entry is added, so one call can change what the next one finds.
 * Linked projects supply the ids for references such as "web:ISS-2". An optional earlier
 * conversion lets unchanged issues reuse their records, and the result must equal a conversion
 * from scratch.
 */
#include "src/model/workspace/workspace_store/issue_mapping.hpp"

#include <gtest/gtest.h>

namespace {

namespace mapping = olvet::model::workspace::workspace_store::issue_mapping;
namespace issue_types = olvet::model::project_store::issue_types;
using mapping::DocumentEntry;
using mapping::IssueRef;
using mapping::SharedLinkedProject;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

IssueRef local(const char* id) { return IssueRef{IssueRef::Local{id}}; }
SharedLinkedProject linked_project(const char* id, const char* key) {
  SharedLinkedProject p;
  p.project_id = id;
  p.key = key;
  return p;
}
IssueRef project(const char* pid, const char* key, const char* id) { return IssueRef{IssueRef::Project{pid, key, id}}; }

// The export path less "docs/issues/" is the source file an issue carries, and the title is its
// section. An issue from issues-done.md in section Done therefore belongs to doc-2.
std::vector<DocumentEntry> default_docs() {
  return {{"doc-0", "active", "docs/issues/issues-active.md", "Active", 0, std::nullopt},
          {"doc-2", "done", "docs/issues/issues-done.md", "Done", 1, std::nullopt}};
}

// Gives nearly every field a value of its own, so that one lost in either direction breaks the
// equality check. The values must already be in the form the mapping returns, for example a
// section equal to the document's title.
Issue full_issue() {
  Issue i;
  i.id = "ISS-07";
  i.title = "Full";
  i.status = Status::Done;
  i.files = {"src/a.cpp"};
  i.labels = {"bug"};
  i.links = {"ISS-1", "web:ISS-2"};
  i.description = "desc";
  i.resolution = "res";
  i.section = "Done";
  i.depends_on = {"ISS-3", "ghost:ISS-4"};
  i.decomposed_from = "ISS-5";
  i.decomposed_into = {"ISS-8", "ISS-9"};
  i.decision_refs = {"DEC-01"};
  i.source_file = "issues-done.md";
  i.recorded_at = "2026-01-01T00:00:00Z";
  i.started_at = "2026-01-02T00:00:00Z";
  i.closed_at = "2026-01-03T00:00:00Z";
  // The order matters for the round trip: plain pairs come back first, followed by the shape
  // facts, here in the order execution, scope, acceptance, risk.
  i.extra_fields = {{"note", "x"}, {"olvet:shape:execution", "mechanical"}, {"olvet:shape:scope", "closed"},
                    {"olvet:shape:acceptance", "review_needed"}, {"olvet:shape:risk", "protected"}};
  i.milestone = "MS-01";
  i.owner_id = "ann";
  i.ownership_epoch = 3;
  olvet::model::ownership::OwnershipAudit audit;
  audit.actor_id = "bob";
  audit.owner_id = "ann";
  audit.ownership_epoch = 3;
  audit.recorded_at = "2026-01-01T00:00:00Z";
  i.ownership_history = {audit};
  i.completed_by = "ann";
  i.base_commit = "abc123";
  i.retire_reason = "";
  i.superseded_by = "web:ISS-6";
  i.comments = {{"bob", "2026-01-02T00:00:00Z", "hi"}};
  i.version_impact = olvet::model::model_types::VersionImpactAssessment{
      olvet::model::model_types::VersionImpact::Minor, {"new flag"}};
  return i;
}

TEST(IssueMapping, FullIssueRoundTripsWithAndWithoutALinkedProject) {
  const std::vector<std::vector<SharedLinkedProject>> linked_cases = {{}, {linked_project("proj-web", "web")}};
  for (const auto& linked : linked_cases) {
    auto docs = default_docs();
    const Issue issue = full_issue();
    const auto records = mapping::issues_to_records({issue}, docs, linked);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r.document_id, "doc-2");
    // The source file matches doc-2, so no document is added.
    EXPECT_EQ(docs.size(), 2u);
    // Without the linked project the reference keeps its key and has an empty project id. The
    // model string is built from key and issue id alone, so both cases give back the same
    // "web:ISS-2".
    EXPECT_EQ(r.links[1], project(linked.empty() ? "" : "proj-web", "web", "ISS-2"));
    EXPECT_EQ(r.depends_on[1], project("", "ghost", "ISS-4"));
    EXPECT_EQ(r.decomposed_from, local("ISS-5"));
    EXPECT_EQ(r.shape_facts.risk, issue_types::RiskShape::Protected);
    EXPECT_EQ(r.shape_facts.acceptance, issue_types::AcceptanceShape::ReviewNeeded);
    // The four shape pairs have moved into shape_facts and must not be stored a second time as
    // extra fields.
    EXPECT_EQ(r.extra_fields, (std::vector<issue_types::ExtraField>{{"note", "x"}}));
    EXPECT_EQ(mapping::issue_record_to_model(r, docs), issue);
  }
}

TEST(IssueMapping, ReferenceStrings) {
  // Each string is split at commas, parts are trimmed, empty ones dropped, and the first of equal
  // ids keeps its place. "ISS-3,,ISS-1" therefore adds just ISS-3, since ISS-1 is already there.
  EXPECT_EQ(mapping::normalized_issue_ref_strings({"ISS-1, ISS-2", "ISS-2", "  ", "ISS-3,,ISS-1"}),
            (std::vector<std::string>{"ISS-1", "ISS-2", "ISS-3"}));
  const std::vector<SharedLinkedProject> linked = {linked_project("p1", "web"), linked_project("p2", "web")};
  // Two linked projects share the key "web"; the first in the list supplies the id.
  EXPECT_EQ(mapping::string_to_issue_ref("web:ISS-4", linked), project("p1", "web", "ISS-4"));
  EXPECT_EQ(mapping::string_to_issue_ref("web:ISS-4", {}), project("", "web", "ISS-4"));
  // With nothing before the colon there is no project key, so the whole text becomes a local id.
  EXPECT_EQ(mapping::string_to_issue_ref(":ISS-4", linked), local(":ISS-4"));
  // The split is at the first colon, which leaves "b:c" as the issue id.
  EXPECT_EQ(mapping::string_to_issue_ref("a:b:c", linked), project("", "a", "b:c"));
  EXPECT_EQ(mapping::issue_ref_to_string(project("p1", "web", "ISS-4")), "web:ISS-4");

  Issue i;
  i.id = "ISS-1";
  i.decomposed_from = "   ";
  // A field holding one reference is not split at commas, so this whole text becomes one local id.
  // The list in links is split, and its two equal ids become one.
  i.superseded_by = "ISS-1, ISS-2";
  i.links = {" ISS-2 , ISS-2"};
  std::vector<DocumentEntry> docs;
  auto r = mapping::issues_to_records({i}, docs, {})[0];
  EXPECT_EQ(r.decomposed_from, std::nullopt);
  EXPECT_EQ(r.superseded_by, local("ISS-1, ISS-2"));
  EXPECT_EQ(r.links, std::vector<IssueRef>{local("ISS-2")});
  i.decomposed_from = "  ISS-7 ";
  r = mapping::issues_to_records({i}, docs, {})[0];
  EXPECT_EQ(r.decomposed_from, local("ISS-7"));
}

TEST(IssueMapping, ShapeFactsFirstPairWinsAndUnknownValuesDrop) {
  Issue i;
  // The first risk value wins over the later "ordinary". "Open" is not a known scope value and is
  // kept neither as a fact nor as an extra field, so it is gone after the round trip.
  i.extra_fields = {{"olvet:shape:risk", "protected"}, {"olvet:shape:risk", "ordinary"}, {"note", "x"},
                    {"olvet:shape:scope", "Open"}};
  std::vector<DocumentEntry> docs = default_docs();
  const auto r = mapping::issues_to_records({i}, docs, {})[0];
  EXPECT_EQ(r.shape_facts.risk, issue_types::RiskShape::Protected);
  EXPECT_EQ(r.shape_facts.scope, std::nullopt);
  const auto back = mapping::issue_record_to_model(r, docs);
  EXPECT_EQ(back.extra_fields,
            (std::vector<olvet::model::model_types::ExtraFieldPair>{{"note", "x"}, {"olvet:shape:risk", "protected"}}));
}

TEST(IssueMapping, DocumentsResolveAndRegister) {
  auto docs = default_docs();
  issue_types::IssueRecord r;
  r.issue_id = "ISS-1";
  r.document_id = "doc-2";
  auto i = mapping::issue_record_to_model(r, docs);
  EXPECT_EQ(i.source_file, "issues-done.md");
  EXPECT_EQ(i.section, "Done");

  // A document id missing from the list is used as the source file itself. Converting back then
  // registers a document under that id, and the second conversion finds it and adds nothing.
  r.document_id = "unknown-doc";
  i = mapping::issue_record_to_model(r, docs);
  EXPECT_EQ(i.source_file, "unknown-doc");
  EXPECT_EQ(mapping::issues_to_records({i}, docs, {})[0].document_id, "unknown-doc");
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[2].export_path, "docs/issues/unknown-doc");
  EXPECT_EQ(mapping::issues_to_records({i}, docs, {})[0].document_id, "unknown-doc");
  EXPECT_EQ(docs.size(), 3u);

  Issue team;
  team.source_file = "team/backlog.md";
  Issue again = team;
  const auto records = mapping::issues_to_records({team, again}, docs, {});
  ASSERT_EQ(docs.size(), 4u);
  // The new entry is derived from the path: slashes become hyphens in the second field, the title
  // is the last component without .md in capitals, and the order is 3 because three documents came
  // before it. The second issue with the same path finds this entry.
  EXPECT_EQ(docs[3], (DocumentEntry{"team/backlog.md", "team-backlog", "docs/issues/team/backlog.md", "BACKLOG", 3,
                                    std::nullopt}));
  EXPECT_EQ(records[0].document_id, "team/backlog.md");
  EXPECT_EQ(records[1].document_id, "team/backlog.md");
  EXPECT_EQ(records[1].sort_order, 1u);

  // An export path equal to the prefix matches only an empty source file.
  std::vector<DocumentEntry> bare = {{"doc-x", "x", "docs/issues/", "X", 0, std::nullopt}};
  Issue empty_source;
  EXPECT_EQ(mapping::issues_to_records({empty_source}, bare, {})[0].document_id, "doc-x");
  r.document_id = "doc-x";
  EXPECT_EQ(mapping::issue_record_to_model(r, bare).source_file, "");
}

// The order comes from the position in the list and not from the id, so B before A gets 0.
TEST(IssueMapping, SortOrderFollowsListPosition) {
  Issue b, a;
  b.id = "B";
  a.id = "A";
  std::vector<DocumentEntry> docs;
  const auto records = mapping::issues_to_records({b, a}, docs, {});
  EXPECT_EQ(records[0].issue_id, "B");
  EXPECT_EQ(records[0].sort_order, 0u);
  EXPECT_EQ(records[1].sort_order, 1u);
}

TEST(IssueMapping, EarlierRecordsServeUnchangedIssuesAndTheResultMatchesAFullConversion) {
  const std::vector<SharedLinkedProject> linked = {linked_project("proj-web", "web")};
  Issue team;
  team.id = "ISS-10";
  team.source_file = "team/backlog.md";
  Issue plain;
  plain.id = "ISS-11";
  plain.title = "Plain";
  const std::vector<Issue> earlier = {full_issue(), team, plain};
  auto earlier_docs = default_docs();
  const auto earlier_records = mapping::issues_to_records(earlier, earlier_docs, linked);
  // Issues and records are paired by index, so both lists must come from the same conversion in
  // the same order.
  const mapping::ConvertedIssues converted{earlier, earlier_records};

  Issue retitled = plain;
  retitled.title = "Retitled";
  Issue added;
  added.id = "ISS-12";
  added.source_file = "new/file.md";
  const std::vector<std::vector<Issue>> nexts = {
      {full_issue(), team, retitled, added},  // kept, kept, changed, new
      {added, full_issue(), team},            // shifted: nothing at its earlier place
      {team},                                 // one left, moved to the front
  };
  for (const auto& next : nexts) {
    // Each conversion starts from its own default documents. A reused record still has to register
    // its document: in the first list team is unchanged, yet team/backlog.md must appear in both
    // lists, and in the same place.
    auto fresh_docs = default_docs();
    const auto fresh = mapping::issues_to_records(next, fresh_docs, linked);
    auto reused_docs = default_docs();
    EXPECT_EQ(mapping::issues_to_records(next, reused_docs, linked, &converted), fresh);
    EXPECT_EQ(reused_docs, fresh_docs);
  }

  // An equal issue at its earlier place takes the earlier record as it is.
  auto marked = earlier_records;
  // No issue has this title, so finding it in the result proves that the record was taken over and
  // not converted again.
  marked[0].title = "from the earlier record";
  const mapping::ConvertedIssues marked_converted{earlier, marked};
  auto docs = default_docs();
  const auto records = mapping::issues_to_records({full_issue(), retitled}, docs, linked, &marked_converted);
  EXPECT_EQ(records[0].title, "from the earlier record");
  EXPECT_EQ(records[1].title, "Retitled");
}

}  // namespace
