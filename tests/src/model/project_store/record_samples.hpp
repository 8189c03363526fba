/*
 * Builds fixed records in memory, up to one whole store, for the tests to encode, join and
 * compare. The store is put together from the smaller builders, and the full issue in turn uses
 * the audit and reference helpers. Each call returns a new value, so a test can change its copy
 * freely. The texts and numbers are picked to strain a TOML writer: quotes, backslashes, control
 * characters, empty strings, repeated entries and integers at their limits. Tests spell out some
 * of these ids, titles and times, so a changed value here can break an expectation there.
 */
#pragma once
// Sample records for the record tests: one with every key set to awkward text, and
// sparse ones; a whole store with every section set.

#include "src/model/project_store/decision_types.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/plan_types.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::project_store::samples {

using namespace issue_types;
using decision_types::DecisionRecord;
using decision_types::DecisionStatus;

// The two helpers build the two forms of a reference: a bare id here, and below one that also
// carries a project id and key.
inline IssueRef local_ref(std::string id) { return IssueRef{IssueRef::Local{std::move(id)}}; }
inline IssueRef project_ref(std::string pid, std::string key, std::string id) {
  return IssueRef{IssueRef::Project{std::move(pid), std::move(key), std::move(id)}};
}

inline ownership::OwnershipAudit full_audit() {
  ownership::OwnershipAudit a;
  a.kind = ownership::OwnershipTransitionKind::Handoff;
  a.actor_id = "agent-7";
  a.previous_owner_id = "ann";
  // Empty text, while the second audit of the full issue gives no value in this place. A round
  // trip has to keep the two apart.
  a.owner_id = "";
  // This is 2^63 - 1, the largest integer a signed 64-bit TOML integer can hold, so a reader that
  // passes through a narrower type or a double would change it.
  a.ownership_epoch = 9223372036854775807ULL;
  a.recorded_at = "2026-03-01T10:00:00.123456789Z";
  a.reason = "hand over\nfor review";
  return a;
}

// The fullest issue. The shard tests expect it in the file ISS-07.rec, and the join tests rely on
// its owner ann and epoch 3.
inline IssueRecord full_issue() {
  IssueRecord r;
  r.issue_id = "ISS-07";
  r.title = "Fix \"quoted\" title with \xc3\xa9 and tab\t";
  r.status = IssueStatus::Declined;
  // The backslashes have to be escaped in a TOML basic string. Written raw, the \t and \f of this
  // path would read back as a tab and a form feed, and \p would not parse.
  r.description_md = "## Steps\n\n1. Run `olvet ls`\n2. See C:\\path\\to\\file\n\n> quote 'single' \"double\"\n";
  // Three single quotes would end a TOML multi-line literal string early, and a writer or reader
  // that normalised line ends would lose the CR.
  r.resolution_md = "line with CR\r\nand ''' quotes";
  // "bug" comes twice, so a round trip that dropped repeated labels would no longer compare equal.
  r.label_keys = {"bug", "ui", "bug"};
  r.file_paths = {"src/main.cpp", "docs/a b.md"};
  r.links = {local_ref("ISS-01"), project_ref("", "web", "ISS-02")};
  r.depends_on = {project_ref("p-123", "api", "OPS-3")};
  r.decomposed_from = local_ref("ISS-00");
  r.decomposed_into = {local_ref("ISS-08"), local_ref("ISS-09")};
  r.decision_refs = {"DEC-01"};
  r.shape_facts = IssueShapeFacts{ExecutionShape::Mechanical, ScopeShape::Open, AcceptanceShape::ReviewNeeded,
                                  RiskShape::Protected};
  r.document_id = "doc-issues-active";
  // This is 2^32 - 1, the largest unsigned 32-bit value.
  r.sort_order = 4294967295U;
  r.recorded_at = "2026-01-02T03:04:05Z";
  r.closed_at = "";
  // The colons are not allowed in a bare TOML key, and the JSON value brings double quotes of its
  // own.
  r.extra_fields = {{"olvet:land:commit", "abc123"}, {"olvet:verification_results", "{\"ok\":true}"},
                    {"dup", ""}, {"dup", "second"}};
  r.milestone_id = "MS-01";
  r.owner_id = "ann";
  r.ownership_epoch = 3;
  // The first audit has every field set and the second leaves three out, so one list holds both
  // shapes.
  r.ownership_history = {full_audit(), ownership::OwnershipAudit{ownership::OwnershipTransitionKind::Done, "bob",
                                                                 std::nullopt, std::nullopt, 4,
                                                                 "2026-03-02T00:00:00Z", std::nullopt}};
  r.completed_by = "bob";
  r.base_commit = "0123456789abcdef";
  r.retire_reason = "superseded by a better plan";
  r.superseded_by = project_ref("p-9", "web", "ISS-99");
  r.started_at = "2026-01-03T00:00:00Z";
  // The second comment is blank throughout and must still come back as an entry of its own.
  r.comments = {{"ann", "2026-01-02T03:04:05Z", "first\ncomment"}, {"", "", ""}};
  r.version_impact = model_types::VersionImpactAssessment{model_types::VersionImpact::Minor,
                                                          {"adds --json flag", "new endpoint /x"}};
  return r;
}

// Sets five fields and leaves the rest at their defaults. The tampering test searches the written
// text for this exact title, so a different title breaks that test.
inline IssueRecord minimal_issue() {
  IssueRecord r;
  r.issue_id = "ISS-1";
  r.title = "t";
  r.status = IssueStatus::Backlog;
  r.document_id = "d";
  r.sort_order = 0;
  return r;
}

inline DecisionRecord full_decision() {
  DecisionRecord d;
  d.decision_id = "DEC-07";
  d.title = "Use TOML";
  d.status = DecisionStatus::Superseded;
  d.decision = "We store records as TOML.";
  d.problem = "Records must be diffable.\nAnd mergeable.";
  d.scope = "store";
  // The text holds a single backslash followed by a space, which is no valid TOML escape if
  // written unescaped.
  d.rule = "Always \\ escape";
  d.consequences = "c";
  d.alternatives_rejected = "JSON";
  d.operational_impact = "none";
  d.supporting_note = "see notes";
  d.summary = "We store records as TOML.";
  d.rationale = "see notes";
  d.related_issues = {"ISS-01", "ISS-01"};
  d.related_files = {"src/a.cpp"};
  d.supersedes = "";
  d.superseded_by = "DEC-08";
  d.tags = {"storage", "format"};
  d.recorded_at = "2026-01-01T00:00:00Z";
  d.closed_at = "2026-02-01T00:00:00Z";
  return d;
}

// Leaves the status and the optional texts at their defaults, as a counterpart to the full
// decision.
inline DecisionRecord minimal_decision() {
  DecisionRecord d;
  d.decision_id = "DEC-1";
  d.title = "t";
  d.recorded_at = "2026-01-01T00:00:00Z";
  return d;
}

inline plan_types::NamedPlansStore full_named_plans() {
  plan_types::NamedPlansStore s;
  s.active_plan_id = "";
  plan_types::NamedPlanRecord p;
  p.plan_id = "plan-release-1700000000000";
  p.name = "Release";
  // Two entries share sort order 1 and one has an empty first field. Storage must keep them as
  // given and not renumber them.
  p.entries = {{"p-1", "local", "ISS-01", 0}, {"", "web", "ISS-02", 1}, {"p-1", "local", "ISS-03", 1}};
  p.archived = true;
  p.milestone_id = "";
  s.plans = {p, plan_types::NamedPlanRecord{"plan-x-1", "X", {}, false, std::nullopt}};
  return s;
}

inline milestone_types::MilestoneRecord full_milestone() {
  return milestone_types::MilestoneRecord{"MS-2", "Ship \"v2\"", milestone_types::MilestoneStatus::Closed, "2.0.0",
                                          "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"};
}

inline people_types::PersonRecord full_person() {
  // The literal is split because a hex escape takes in all hex digits that follow: without the
  // gap, the b and e of "berg" would become part of \x85.
  return people_types::PersonRecord{"ann", "Ann \xc3\x85" "berg", "stored:png", "", "Writes\nthings"};
}

inline hero_activity_types::HomeHeroActivitySignalRecord signal(std::string id) {
  return hero_activity_types::HomeHeroActivitySignalRecord{
      std::move(id), hero_activity_types::HomeHeroActivitySignalKind::WaitingOnTool, "claude",
      "2026-01-01T00:00:00Z", "2026-01-01T00:05:00Z"};
}

// Every section set, every list with entries, every optional value present.
inline types::ProjectStore full_store() {
  using namespace types;
  ProjectStore s;
  s.schema = StoreSchema{"project.olvet", 1, 1, "olvet", "schema-v0",
                         {MigrationRecord{0, 1, "2026-01-01T00:00:00Z", "0.8.0", "Bootstrap"},
                          MigrationRecord{1, 1, "", "", std::nullopt}},
                         3};
  s.project = ProjectIdentity{"project-demo-20260101t000000z", "demo", "Demo", "2026-01-01T00:00:00Z",
                              "2026-01-02T00:00:00Z", "ISS"};
  s.labels = LabelRegistry{{LabelEntry{"own", "Our own", false}, LabelEntry{"fix", "Bug fix", true}}};
  s.documents = DocumentRegistry::default_value();
  // One hint is removed so that the list holds entries with and without it. The index needs at
  // least three default documents.
  s.documents.entries[2].status_hint.reset();
  // Full issue first here, while small_store in the shard tests puts the minimal one first; tests
  // that use entries[0] depend on that order.
  s.issues = issue_types::IssueRegistry{{full_issue(), minimal_issue()}};
  s.linked_projects = people_types::LinkedProjectRegistryStore{
      {people_types::SharedLinkedProject{"p-1", "web", "Web", "hint", "git@example.com:web.git", "/tmp/web"},
       people_types::SharedLinkedProject{"p-2", "api", "API", std::nullopt, std::nullopt, std::nullopt}}};
  s.plan = plan_types::PlanStore{{{"p-1", "local", "ISS-07", 0}}};
  s.decisions = decision_types::DecisionRegistry{{full_decision(), minimal_decision()}};
  s.milestones = milestone_types::MilestoneRegistry{
      {full_milestone(), milestone_types::MilestoneRecord{"MS-1", "", {}, std::nullopt, "", std::nullopt}}};
  s.version_config = milestone_types::VersionConfig{"Cargo.toml", milestone_types::VersionSourceKind::PlainText};
  // The last time is not a timestamp at all. The store.meta round trip expects it back unchanged,
  // so it must be carried as text and not parsed.
  s.version_history = milestone_types::VersionHistoryStore{
      {{"1.0.0", "milestone", "MS-1", "", "2026-01-01T00:00:00Z"}, {"0.9.0", "", "", "", "not a time"}}};
  s.epics = milestone_types::EpicRegistry{
      {{"ISS", "Issues", "All of them", "MS-1"}, {"OPS", "Ops", std::nullopt, std::nullopt}}};
  // "OPS" is repeated and "NOPE" matches neither epic above; both must survive, since storage does
  // not clean up the sequence.
  s.roadmap = milestone_types::RoadmapStore{{"OPS", "ISS", "OPS", "NOPE"}};
  s.people = people_types::PeopleRegistry{{full_person(), people_types::PersonRecord{"bob", "Bob", {}, {}, {}}}};
  s.home_hero_activity = hero_activity_types::HomeHeroActivityRegistry{{signal("op-1"), signal("op-2")}};
  s.work_style = scope_check::WorkStyle::Generous;
  s.scope_enforcement = scope_check::ScopeEnforcement::Off;
  s.metadata = StoreMetadata{7, "h", "2026-01-01T00:00:00Z", "x", "ISS-07", "n"};
  s.named_plans = full_named_plans();
  // The join tests build on these values: an empty audience to fill in, "Shipped" as a field
  // nobody touches, and a last time that lies before both February edits.
  s.charter = Charter{"Track work", "", "Shipped", "No SaaS", "2026-01-01T00:00:00Z", "2026-01-03T00:00:00Z"};
  return s;
}

}  // namespace olvet::model::project_store::samples
