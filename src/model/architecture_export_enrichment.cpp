// One governance record per code-map subsystem: the open and recently completed issues
// whose files lie in it, the decisions that govern it and its recent commits. Issues and
// decisions are chosen and sorted as references; only what goes into a record is copied
// (and normalised).

#include <algorithm>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/model_types.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::architecture_export {

using model_types::Decision;
using model_types::Issue;
using model_types::Status;

namespace {

// Joins the workspace's issues and decisions to the architecture's subsystems by file path. The
// issue files are indexed once; each subsystem then finds its issues in that index, splits them
// into open and done, and uses the open ones, its files and the issue ids to pick decisions.
// Plans, the store revision and commits arrive ready-made from the caller. The intermediate lists
// hold views and pointers into the workspace and the architecture, so both must stay unchanged
// during the work. Binary searches run on these lists, which therefore have to be sorted first.
bool contains(const std::vector<std::string_view>& sorted, std::string_view text) {
  return std::binary_search(sorted.begin(), sorted.end(), text);
}

// Sorted, each once.
std::vector<std::string_view> sorted_set(std::vector<std::string_view> texts) {
  // unique drops only neighbouring equals, so the sort has to come first.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// Every (file path, position of an issue listing it), by path: built once, so that each
// subsystem finds its issues by its own files instead of scanning every issue.
using IssueFileIndex = std::vector<std::pair<std::string_view, std::size_t>>;

// Pairs sort by path and then by position: if issue 0 lists "b" and issue 1 lists "a" and "b", the
// index is (a,1), (b,0), (b,1). The paths are views into the issues, so the index is valid only
// while that vector is unchanged.
IssueFileIndex index_issue_files(const std::vector<Issue>& issues) {
  IssueFileIndex index;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    for (const auto& file : issues[i].files) index.emplace_back(file, i);
  }
  std::sort(index.begin(), index.end());
  return index;
}

// Returns the issues that list at least one of the files, each once, by ascending id. The file set
// may be in any order here; the index must be sorted.
std::vector<const Issue*> touching(const std::vector<Issue>& issues, const IssueFileIndex& index,
                                   const std::vector<std::string_view>& file_set) {
  std::vector<std::size_t> found;
  for (std::string_view file : file_set) {
    // The comparison looks at the path alone, so it lands on the first entry of that path and the
    // loop below walks the whole run of issues sharing it.
    auto it = std::lower_bound(index.begin(), index.end(), file,
                               [](const auto& entry, std::string_view f) { return entry.first < f; });
    for (; it != index.end() && it->first == file; ++it) found.push_back(it->second);
  }
  // An issue that lists two of the files was found twice; sorting the positions brings the repeats
  // together.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<const Issue*> out;
  out.reserve(found.size());
  for (std::size_t i : found) out.push_back(&issues[i]);
  // The list is in workspace order at this point, and the stable sort keeps that order among
  // issues with equal ids.
  std::stable_sort(out.begin(), out.end(), [](const Issue* a, const Issue* b) { return a->id < b->id; });
  return out;
}

std::optional<std::string> normalized(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return normalize_governance_text(*text);
}

// Present before absent; of two present texts the greater first. 0 when they tie.
int latest_first(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return a ? -1 : 1;
  if (!a || *a == *b) return 0;
  return *a > *b ? -1 : 1;
}

// Orders by closing time, then recording time, both latest first, then by ascending id. An issue
// without a closing time comes after those that have one. The times are compared as text, so text
// order must match time order.
bool completed_before(const Issue* a, const Issue* b) {
  if (const int c = latest_first(a->closed_at, b->closed_at); c != 0) return c < 0;
  if (const int c = latest_first(a->recorded_at, b->recorded_at); c != 0) return c < 0;
  return a->id < b->id;
}

// The references of a relevance: the texts of `candidates` in the set, sorted, each once.
std::vector<std::string> declared_references(const std::vector<std::string>& candidates,
                                             const std::vector<std::string_view>& set) {
  std::vector<std::string_view> found;
  for (const auto& text : candidates) {
    if (contains(set, text)) found.push_back(text);
  }
  std::vector<std::string> out;
  // Normalised only after the lookup, because the set holds the raw texts and a changed text might
  // not be found in it.
  for (std::string_view text : sorted_set(std::move(found))) out.push_back(normalize_governance_text(text));
  return out;
}

// Names, paths and ids are matched in their raw form; texts from issues, decisions and commits are
// normalised as they enter the record.
GovernanceSubsystem governance_subsystem(const MorvexSubsystem& subsystem, const workspace::Workspace& ws,
                                         const IssueFileIndex& index, const GovernanceContext& context,
                                         const RecentCommits& commits) {
  std::vector<std::string_view> files;
  files.reserve(subsystem.files.size());
  for (const auto& file : subsystem.files) files.push_back(file.path);
  // decisions_governing looks paths up by binary search and relies on this order.
  files = sorted_set(std::move(files));

  std::vector<const Issue*> open;
  std::vector<const Issue*> done;
  std::vector<std::string_view> ids;
  for (const Issue* issue : touching(ws.issues, index, files)) {
    // Skipped before the ids are collected, so a decision tied to the subsystem only through a
    // declined issue does not count as governing it.
    if (issue->status == Status::Declined) continue;
    // Open and done issues both give their ids, so a decision that names a finished issue can
    // still govern. The issues' own decision references count only while the issue is open, since
    // just `open` is passed on.
    ids.push_back(issue->id);
    (issue->status == Status::Done ? done : open).push_back(issue);
  }
  ids = sorted_set(std::move(ids));

  GovernanceSubsystem out;
  out.subsystem = subsystem.name;
  for (const Issue* issue : open) out.active.issues.push_back(governance_issue(ws, *issue, context));
  // Sorted before the cut, so that the issues kept are the latest ones. Open issues are not cut.
  std::stable_sort(done.begin(), done.end(), completed_before);
  if (done.size() > kRecentCompletedIssues) done.resize(kRecentCompletedIssues);
  for (const Issue* issue : done) out.recent.completed_issues.push_back(governance_issue(ws, *issue, context));
  // The returned list lives until the loop ends, so each relevance can be moved out of it; the
  // decision pointers refer to the workspace and are only read.
  for (auto& [decision, relevance] : decisions_governing(ws.decisions, open, files, ids)) {
    out.active.governing_decisions.push_back({normalize_governance_text(decision->id),
                                              normalize_governance_text(decision->title),
                                              normalize_governance_text(decision->decision),
                                              normalize_governance_text(decision->rule), std::move(relevance)});
  }
  if (const auto found = commits.find(subsystem.name); found != commits.end()) {
    // parse_commit_walk already stops at this limit; the minimum keeps it for a list built in
    // another way.
    const std::size_t count = std::min(found->second.size(), kRecentCommitsPerSubsystem);
    for (std::size_t i = 0; i < count; ++i) out.recent.commits.push_back(normalize_governance_commit(found->second[i]));
  }
  return out;
}

}  // namespace

// Builds a new index on each call, which suits a single question. governance_subsystems shares one
// index among all its subsystems instead.
std::vector<const Issue*> issues_touching(const std::vector<Issue>& issues,
                                          const std::vector<std::string_view>& file_set) {
  return touching(issues, index_issue_files(issues), file_set);
}

// A decision may govern for up to three reasons, recorded in a fixed order: an open issue refers
// to it, it names one of the files, or it names one of the issues. The file set and the issue ids
// must be sorted, because both are searched by bisection.
std::vector<GoverningDecision> decisions_governing(const std::vector<Decision>& decisions,
                                                   const std::vector<const Issue*>& open_issues,
                                                   const std::vector<std::string_view>& file_set,
                                                   const std::vector<std::string_view>& issue_ids) {
  std::vector<std::string_view> open_refs;
  for (const Issue* issue : open_issues) {
    open_refs.insert(open_refs.end(), issue->decision_refs.begin(), issue->decision_refs.end());
  }
  open_refs = sorted_set(std::move(open_refs));
  std::vector<GoverningDecision> out;
  for (const Decision& decision : decisions) {
    // Being accepted is not enough; a decision that names a successor is left out as well.
    if (decision.status != model_types::DecisionStatus::Accepted || decision.superseded_by) continue;
    GoverningDecision governing{&decision, {}};
    // With the decision "D-1", an open issue that writes "d-1" does not open this gate by itself.
    // Once another open issue writes "D-1", both issues are listed.
    if (contains(open_refs, decision.id)) {
      // The gate is exact; the issues it lists refer to the decision in any ASCII case.
      GovernanceDecisionRelevance active{std::string(kRelevanceActiveIssue), {}};
      for (const Issue* issue : open_issues) {
        const bool refers = std::any_of(issue->decision_refs.begin(), issue->decision_refs.end(),
                                        [&](const std::string& ref) { return base::unicode::ascii_iequals(ref, decision.id); });
        const std::string id = normalize_governance_text(issue->id);
        // Compared in normalised form, so that two ids which look alike after normalisation are
        // listed once. The references keep the order of the open issues.
        if (refers && std::find(active.references.begin(), active.references.end(), id) == active.references.end()) {
          active.references.push_back(id);
        }
      }
      governing.relevance.push_back(std::move(active));
    }
    if (auto files = declared_references(decision.related_files, file_set); !files.empty()) {
      governing.relevance.push_back({std::string(kRelevanceDeclaredFile), std::move(files)});
    }
    if (auto issues = declared_references(decision.related_issues, issue_ids); !issues.empty()) {
      governing.relevance.push_back({std::string(kRelevanceDeclaredIssue), std::move(issues)});
    }
    // A decision without a reason is dropped here, so a governing decision has at least one
    // relevance entry.
    if (!governing.relevance.empty()) out.push_back(std::move(governing));
  }
  // Decisions with the same id keep their workspace order.
  std::stable_sort(out.begin(), out.end(), [](const GoverningDecision& a, const GoverningDecision& b) {
    return a.decision->id < b.decision->id;
  });
  return out;
}

GovernanceIssue governance_issue(const workspace::Workspace& ws, const Issue& issue, const GovernanceContext& context) {
  GovernanceIssue out;
  out.id = normalize_governance_text(issue.id);
  out.title = normalize_governance_text(issue.title);
  out.status = std::string(base::enum_words::label(issue.status));
  out.recorded_at = normalized(issue.recorded_at);
  out.closed_at = normalized(issue.closed_at);
  // Looked up by the exact raw id. An issue in no plan gets the same plan name that
  // governance_context gives to entries of the default plan.
  const auto membership = context.plan_memberships.find(issue.id);
  const bool planned = membership != context.plan_memberships.end();
  out.plan.name = planned ? normalize_governance_text(membership->second.plan) : std::string("Backlog");
  // The issue's own milestone, else its plan's; an own one that matches nothing stays unmatched.
  const std::optional<std::string>* milestone_id = &issue.milestone;
  if (!issue.milestone && planned) milestone_id = &membership->second.milestone;
  if (*milestone_id) {
    for (const auto& milestone : ws.milestones) {
      // The first milestone with this id wins. Without a match the plan keeps its name and has no
      // milestone.
      if (milestone.milestone_id != **milestone_id) continue;
      out.plan.milestone = GovernanceMilestoneRef{normalize_governance_text(milestone.milestone_id),
                                                  normalize_governance_text(milestone.title),
                                                  normalized(milestone.target_version)};
      break;
    }
  }
  if (issue.owner_id) {
    // An owner who is not among the workspace's people is still shown by id, with no name.
    GovernanceOwner owner{normalize_governance_text(*issue.owner_id), std::nullopt};
    for (const auto& person : ws.people) {
      if (person.user_id == *issue.owner_id) {
        owner.name = normalize_governance_text(person.name);
        break;
      }
    }
    out.owner = std::move(owner);
  }
  for (const auto& blocker : issue.depends_on) out.blockers.push_back(normalize_governance_text(blocker));
  return out;
}

// Gives one record for each subsystem in the given order, including nameless and repeated ones.
// render_from_parts relies on this when it looks records up by name.
std::vector<GovernanceSubsystem> governance_subsystems(const std::vector<MorvexSubsystem>& subsystems,
                                                       const workspace::Workspace& ws,
                                                       const GovernanceContext& context, const RecentCommits& commits) {
  std::vector<GovernanceSubsystem> out;
  out.reserve(subsystems.size());
  const IssueFileIndex index = index_issue_files(ws.issues);
  for (const auto& subsystem : subsystems) out.push_back(governance_subsystem(subsystem, ws, index, context, commits));
  return out;
}

GovernanceEnrichment build_governance_enrichment(const MorvexArchitecture& architecture,
                                                 const workspace::Workspace& ws, const GovernanceContext& context,
                                                 const RecentCommits& commits) {
  GovernanceEnrichment out;
  out.source_commit = architecture.project.source_commit;
  out.store_revision = context.store_revision;
  const auto& projection = architecture.freshness.projection;
  out.freshness.projection.status = projection.status;
  out.freshness.projection.provenance = projection.provenance;
  out.freshness.projection.checked_files = projection.checked_files;
  // Only the number of stale files is passed on, not their paths.
  out.freshness.projection.stale_files = projection.stale_files.size();
  const auto& documentation = architecture.freshness.authored_documentation;
  auto& docs = out.freshness.authored_documentation;
  docs.status = documentation.status;
  docs.provenance = documentation.provenance;
  docs.fresh = documentation.fresh;
  docs.verified = documentation.verified;
  docs.stale = documentation.stale;
  docs.unavailable = documentation.unavailable;
  docs.unsupported = documentation.unsupported;
  // The same revision also stands at the top of the record; here it describes the enrichment's own
  // freshness.
  out.freshness.enrichment.store_revision = context.store_revision;
  out.subsystems = governance_subsystems(architecture.subsystems, ws, context, commits);
  return out;
}

}  // namespace olvet::model::architecture_export
