#pragma once
// The governance overlay beside a code-map architecture bundle: the bundle's
// manifest.json and architecture.json as read here, what git and the store add (store
// revision, plans, recent commits with their Issue trailers), one governance record
// per code-map subsystem, the pages and governance.json rendered from them, and the
// writer that puts them into the overlay folder. Every text taken from the store is
// normalised first; every order is byte order; the bundle is never written.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::model_types {
struct Issue;
struct Decision;
}  // namespace olvet::model::model_types

namespace olvet::model::workspace {
struct Workspace;
}  // namespace olvet::model::workspace

namespace olvet::model::architecture_export {

// ----- the bundle as read ----------------------------------------------------------
// Only the keys used here; every other key of the two files is skipped.

struct MorvexBundleDocument {
  std::string path;

  friend bool operator==(const MorvexBundleDocument&, const MorvexBundleDocument&) = default;
};

struct MorvexBundleManifest {
  std::string schema;
  std::string architecture_schema;
  std::string source_commit;
  std::string profile;
  std::vector<MorvexBundleDocument> documents;

  friend bool operator==(const MorvexBundleManifest&, const MorvexBundleManifest&) = default;
};

struct MorvexProject {
  std::string source_commit;

  friend bool operator==(const MorvexProject&, const MorvexProject&) = default;
};

// A dimension whose key is absent holds empty texts and zero counts; one present with
// its keys absent reads "unknown" and "computed".
struct MorvexProjectionFreshness {
  std::string status;
  std::string provenance;
  std::uint64_t checked_files = 0;
  std::vector<std::string> stale_files;

  friend bool operator==(const MorvexProjectionFreshness&, const MorvexProjectionFreshness&) = default;
};

struct MorvexDocumentationFreshness {
  std::string status;
  std::string provenance;
  std::uint64_t fresh = 0;
  std::uint64_t verified = 0;
  std::uint64_t stale = 0;
  std::uint64_t unavailable = 0;
  std::uint64_t unsupported = 0;

  friend bool operator==(const MorvexDocumentationFreshness&, const MorvexDocumentationFreshness&) = default;
};

struct MorvexFreshness {
  MorvexProjectionFreshness projection;
  MorvexDocumentationFreshness authored_documentation;

  friend bool operator==(const MorvexFreshness&, const MorvexFreshness&) = default;
};

struct MorvexFile {
  std::string path;

  friend bool operator==(const MorvexFile&, const MorvexFile&) = default;
};

struct MorvexSubsystem {
  std::string name;
  std::vector<MorvexFile> files;

  friend bool operator==(const MorvexSubsystem&, const MorvexSubsystem&) = default;
};

struct MorvexArchitecture {
  std::string schema;
  MorvexProject project;
  MorvexFreshness freshness;
  std::vector<MorvexSubsystem> subsystems;

  friend bool operator==(const MorvexArchitecture&, const MorvexArchitecture&) = default;
};

// One JSON document, all or nothing; the error is the reader's text with its place
// (" at line L column C").
base::Result<MorvexBundleManifest> parse_bundle_manifest(std::string_view bytes);
base::Result<MorvexArchitecture> parse_architecture(std::string_view text);

// ----- git and store context ---------------------------------------------------------

struct PlanMembership {
  std::string plan;                      // the plan's name, "Backlog" for the default plan
  std::optional<std::string> milestone;  // the named plan's milestone id

  friend bool operator==(const PlanMembership&, const PlanMembership&) = default;
};

struct GovernanceContext {
  std::optional<std::string> store_revision;                // what refs/olvet/store resolves to
  std::map<std::string, PlanMembership> plan_memberships;  // local issue id -> its plan

  friend bool operator==(const GovernanceContext&, const GovernanceContext&) = default;
};

struct GovernanceCommit {
  std::string short_hash;
  std::string subject;
  std::vector<std::string> issue_ids;  // the Issue trailers' values, split at commas

  friend bool operator==(const GovernanceCommit&, const GovernanceCommit&) = default;
};

// File path (relative to the repository root) -> code-map subsystem name.
using FileSubsystemMap = std::map<std::string, std::string>;
// Subsystem name -> its newest commits (at most 5), newest first.
using RecentCommits = std::map<std::string, std::vector<GovernanceCommit>>;

inline constexpr std::size_t kRecentCommitsPerSubsystem = 5;
inline constexpr std::size_t kRecentCompletedIssues = 5;

// The store revision and every local issue's plan (a named plan wins over the default
// plan, a later named plan over an earlier one, archived plans included). Never fails:
// git that cannot run, fails or runs past the local time limit leaves the revision out.
GovernanceContext governance_context(const std::filesystem::path& root);

// The newest commits of each subsystem among the last 200 from HEAD; empty when git
// cannot give them.
RecentCommits recent_issue_commits(const std::filesystem::path& root, const FileSubsystemMap& files);

// The commit walk's output (records after U+0001: "hash U+001F subject U+001F trailers",
// then the changed files, git's quoted names decoded) into the recent commits map.
RecentCommits parse_commit_walk(std::string_view output, const FileSubsystemMap& files);

// Line endings made line feeds, tabs and other control characters spaces; nothing else
// changes. Idempotent.
std::string normalize_governance_text(std::string_view text);
GovernanceCommit normalize_governance_commit(GovernanceCommit commit);

// ----- the enrichment -----------------------------------------------------------------

struct GovernanceMilestoneRef {
  std::string id;
  std::string title;
  std::optional<std::string> target_version;

  friend bool operator==(const GovernanceMilestoneRef&, const GovernanceMilestoneRef&) = default;
};

struct GovernancePlanRef {
  std::string name;
  std::optional<GovernanceMilestoneRef> milestone;

  friend bool operator==(const GovernancePlanRef&, const GovernancePlanRef&) = default;
};

struct GovernanceOwner {
  std::string id;
  std::optional<std::string> name;

  friend bool operator==(const GovernanceOwner&, const GovernanceOwner&) = default;
};

struct GovernanceIssue {
  std::string id;
  std::string title;
  std::string status;  // "ACTIVE", "BACKLOG", "DONE" or "DECLINED"
  std::optional<std::string> recorded_at;
  std::optional<std::string> closed_at;
  GovernancePlanRef plan;
  std::optional<GovernanceOwner> owner;
  std::vector<std::string> blockers;

  friend bool operator==(const GovernanceIssue&, const GovernanceIssue&) = default;
};

inline constexpr std::string_view kRelevanceActiveIssue = "active_issue_reference";
inline constexpr std::string_view kRelevanceDeclaredFile = "declared_file";
inline constexpr std::string_view kRelevanceDeclaredIssue = "declared_issue";

struct GovernanceDecisionRelevance {
  std::string kind;
  std::vector<std::string> references;

  friend bool operator==(const GovernanceDecisionRelevance&, const GovernanceDecisionRelevance&) = default;
};

struct GovernanceDecision {
  std::string id;
  std::string title;
  std::string decision;
  std::string rule;
  std::vector<GovernanceDecisionRelevance> relevance;

  friend bool operator==(const GovernanceDecision&, const GovernanceDecision&) = default;
};

struct GovernanceActive {
  std::vector<GovernanceIssue> issues;
  std::vector<GovernanceDecision> governing_decisions;

  friend bool operator==(const GovernanceActive&, const GovernanceActive&) = default;
};

struct GovernanceRecent {
  std::vector<GovernanceIssue> completed_issues;
  std::vector<GovernanceCommit> commits;

  friend bool operator==(const GovernanceRecent&, const GovernanceRecent&) = default;
};

struct GovernanceHistoryReferences {
  std::string issues = "olvet:list";
  std::string decisions = "olvet:decision:list";
  std::string commits = "git:log";

  friend bool operator==(const GovernanceHistoryReferences&, const GovernanceHistoryReferences&) = default;
};

struct GovernanceSubsystem {
  std::string subsystem;  // the bundle's name, exactly
  std::string provenance = "olvet";
  GovernanceActive active;
  GovernanceRecent recent;
  GovernanceHistoryReferences history;

  friend bool operator==(const GovernanceSubsystem&, const GovernanceSubsystem&) = default;
};

inline constexpr std::string_view kMorvexRegenerate = "morvex generate + morvex architecture generate";
inline constexpr std::string_view kOlvetRegenerate = "olvet export-architecture";

struct ProjectionFreshness {
  std::string owner = "morvex";
  std::string status;
  std::string provenance;
  std::uint64_t checked_files = 0;
  std::uint64_t stale_files = 0;
  std::string regenerate_with{kMorvexRegenerate};

  friend bool operator==(const ProjectionFreshness&, const ProjectionFreshness&) = default;
};

struct DocumentationFreshness {
  std::string owner = "morvex";
  std::string status;
  std::string provenance;
  std::uint64_t fresh = 0;
  std::uint64_t verified = 0;
  std::uint64_t stale = 0;
  std::uint64_t unavailable = 0;
  std::uint64_t unsupported = 0;

  friend bool operator==(const DocumentationFreshness&, const DocumentationFreshness&) = default;
};

struct EnrichmentFreshness {
  std::string owner = "olvet";
  std::optional<std::string> store_revision;
  std::string regenerate_with{kOlvetRegenerate};
  std::string note = "Store changes stale only this overlay; source or config changes do not.";

  friend bool operator==(const EnrichmentFreshness&, const EnrichmentFreshness&) = default;
};

struct GovernanceFreshness {
  ProjectionFreshness projection;
  DocumentationFreshness authored_documentation;
  EnrichmentFreshness enrichment;

  friend bool operator==(const GovernanceFreshness&, const GovernanceFreshness&) = default;
};

struct GovernanceEnrichment {
  std::string schema = "olvet-architecture-enrichment/1";
  std::string provenance = "olvet";
  std::string source_commit;
  std::optional<std::string> store_revision;
  GovernanceFreshness freshness;
  std::vector<GovernanceSubsystem> subsystems;

  friend bool operator==(const GovernanceEnrichment&, const GovernanceEnrichment&) = default;
};

// The issues whose `files` hold a path of the set exactly, in issue-id order.
std::vector<const model_types::Issue*> issues_touching(const std::vector<model_types::Issue>& issues,
                                                       const std::vector<std::string_view>& file_set);

struct GoverningDecision {
  const model_types::Decision* decision = nullptr;
  std::vector<GovernanceDecisionRelevance> relevance;
};

// The accepted, unsuperseded decisions relevant to a subsystem through the open issues'
// references, their own files or their own issues (ids of the touching issues not
// declined), in decision-id order. `file_set` and `issue_ids` are sorted and unique.
std::vector<GoverningDecision> decisions_governing(const std::vector<model_types::Decision>& decisions,
                                                   const std::vector<const model_types::Issue*>& open_issues,
                                                   const std::vector<std::string_view>& file_set,
                                                   const std::vector<std::string_view>& issue_ids);

GovernanceIssue governance_issue(const workspace::Workspace& ws, const model_types::Issue& issue,
                                 const GovernanceContext& context);

// One record per bundle subsystem, in the bundle's order.
std::vector<GovernanceSubsystem> governance_subsystems(const std::vector<MorvexSubsystem>& subsystems,
                                                       const workspace::Workspace& ws,
                                                       const GovernanceContext& context,
                                                       const RecentCommits& commits);

GovernanceEnrichment build_governance_enrichment(const MorvexArchitecture& architecture,
                                                 const workspace::Workspace& ws, const GovernanceContext& context,
                                                 const RecentCommits& commits);

// ----- pages ----------------------------------------------------------------------------

struct ArchitectureExport {
  // Every file in writing order: the governance pages, README.md, APPENDIX.md, governance.json.
  std::vector<std::pair<std::string, std::string>> pages;
  std::string source_commit;
  GovernanceEnrichment enrichment;
};

// The bundle's own page stem of a subsystem: every character but an ASCII letter, digit
// or "_" made "-"; "subsystem" when empty.
std::string safe_page_name(std::string_view name);
std::string render_decision_relevance(const GovernanceDecisionRelevance& relevance);
// governance.json: the pretty JSON of the enrichment and one line feed.
std::string governance_json(const GovernanceEnrichment& enrichment);

ArchitectureExport render_from_parts(const MorvexArchitecture& architecture, const workspace::Workspace& ws,
                                     const RecentCommits& commits, const GovernanceContext& context,
                                     std::string_view bundle_link);

// ----- the driver's path steps -----------------------------------------------------------

// The path with "." dropped and ".." applied to what comes before it; no file-system access.
std::filesystem::path lexical_normalize(const std::filesystem::path& path);
// The relative link from `from` to `to`, with slashes; "." for a path to itself.
std::string relative_link(const std::filesystem::path& from, const std::filesystem::path& to);
// File path -> the last subsystem listing it.
FileSubsystemMap subsystem_by_file(const std::vector<MorvexSubsystem>& subsystems);

// Refuses an output folder that is, holds or lies in the bundle folder, lexically or
// through links; the message shows both paths as given.
base::Status check_output_separation(const std::filesystem::path& bundle_dir, const std::filesystem::path& out_dir);
// The manifest's schemas, profile and required documents.
base::Status validate_bundle_manifest(const MorvexBundleManifest& manifest);

// The export of a bundle whose own check has passed: reads and cross-checks its
// manifest.json and architecture.json, gathers git and store context and renders.
// Writes nothing.
base::Result<ArchitectureExport> render_checked_bundle(const std::filesystem::path& root,
                                                       const std::filesystem::path& bundle_dir,
                                                       const std::filesystem::path& out_dir,
                                                       const workspace::Workspace& ws);

// The driver: refuses an output folder that overlaps the bundle, runs the code map's own
// check of the bundle (profile "ai", no policy), then render_checked_bundle.
base::Result<ArchitectureExport> render_architecture_export(const std::filesystem::path& root,
                                                            const std::filesystem::path& bundle_dir,
                                                            const std::filesystem::path& out_dir,
                                                            const workspace::Workspace& ws);

// ----- writing ----------------------------------------------------------------------------

// What the writer refuses before it creates anything: control characters in a page's
// text, a page name holding "/" or NUL, and a name given twice with different texts
// (a subsystem named like an index page).
base::Status refuse_unsafe_pages(const ArchitectureExport& overlay);

// Creates the folder, removes the overlay pages it no longer produces (Markdown files
// that begin with the banner) and writes every page atomically, each name once. The
// names written, in order.
base::Result<std::vector<std::string>> write_architecture_export(const std::filesystem::path& out_dir,
                                                                 const ArchitectureExport& overlay);

}  // namespace olvet::model::architecture_export
