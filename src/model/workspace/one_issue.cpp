/*
 * Builds a Workspace around one issue by reading selected issue files instead of the whole
 * project. The store's index must be available first, because it tells which issues name the asked
 * one as their replacement; the asked record then adds its own children, and only those files are
 * read next. Decisions are read in full. A missing index or metadata, an asked file that does not
 * hold the asked issue, a related file with an unexpected id or a failed read of the decisions
 * ends the work with an empty optional, not an error.
 */
#include "src/model/workspace/one_issue.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/model/model_time.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace/workspace_store/decision_mapping.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"
#include "src/model/workspace/workspace_store/meta_mapping.hpp"

namespace olvet::model::workspace::one_issue {

namespace fs = std::filesystem;
namespace shard = project_store::shard;
using project_store::issue_types::IssueRecord;
using shard::RecordKind;

namespace {

// The record file name, whose byte order is the project order of a whole load.
std::string file_name(std::string_view id) { return shard::safe_filename(id) + ".rec"; }

std::vector<fs::path> record_paths(const fs::path& store_dir, RecordKind kind, const std::vector<std::string>& ids) {
  std::vector<fs::path> paths;
  paths.reserve(ids.size());
  for (const std::string& id : ids) paths.push_back(shard::record_path(store_dir, kind, id));
  return paths;
}

// The ids other than the asked one that its view reads: those naming it as replacement,
// then its children; each once.
std::vector<std::string> related_ids(const std::vector<std::string>& replacing, const model_types::Issue& issue) {
  std::vector<std::string> ids;
  // Starting with the asked id keeps an issue that names itself from being read again. For asked
  // A, replacing B and C, and children C, A and D, the result is B, C, D.
  std::unordered_set<std::string> seen{issue.id};
  for (const std::string& who : replacing) {
    if (seen.insert(who).second) ids.push_back(who);
  }
  for (const std::string& child : issue.decomposed_into) {
    if (seen.insert(child).second) ids.push_back(child);
  }
  return ids;
}

// The people the view names: the owner and the completer.
std::vector<model_types::Person> named_people(const fs::path& store_dir, const model_types::Issue& issue) {
  std::vector<std::string> ids;
  for (const auto& id : {issue.owner_id, issue.completed_by}) {
    // An unset id is skipped, and a person who is both owner and completer gives one id, so one
    // file is read.
    if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  }
  auto read = shard::read_record_files<project_store::people_types::PersonRecord>(
      store_dir, RecordKind::Person, record_paths(store_dir, RecordKind::Person, ids));
  std::vector<model_types::Person> people;
  for (const auto& record : read.records) {
    // A file holding another person is not the asked one's, as a whole load's lookup by id finds.
    if (std::find(ids.begin(), ids.end(), record.user_id) != ids.end()) {
      people.push_back(workspace_store::meta_mapping::person_record_to_model(record));
    }
  }
  return people;
}

}  // namespace

std::optional<Workspace> load_issue_neighbourhood(opened_store::OpenedStore& store, std::string_view id) {
  const fs::path& store_dir = store.store_dir;
  const auto index = store.issue_index();
  if (!index) return std::nullopt;
  auto meta = shard::load_meta_only(store_dir);
  if (!meta) return std::nullopt;
  // A reference into meta, which must therefore outlive every record conversion below.
  const auto& documents = meta->documents.entries;

  auto asked = shard::read_record_files<IssueRecord>(store_dir, RecordKind::Issue,
                                                     {shard::record_path(store_dir, RecordKind::Issue, id)});
  // The count is tested first, so front() is never called on an empty list. The id inside the
  // record must match too, since the path alone does not prove whose record it holds.
  if (asked.records.size() != 1 || asked.records.front().issue_id != id) return std::nullopt;
  std::vector<model_types::Issue> issues;
  issues.push_back(workspace_store::issue_mapping::issue_record_to_model(std::move(asked.records.front()), documents));
  // Shown with the times a whole load fills in memory.
  const std::string now = model_time::current_recorded_at();
  (void)model_time::sync_issue_timestamps(issues.front(), now);

  // The asked record does not say who names it as replacement, so that half comes from the index;
  // the children come from the record itself.
  const std::vector<std::string> related = related_ids(index->replacing(id), issues.front());
  auto others = shard::read_record_files<IssueRecord>(store_dir, RecordKind::Issue,
                                                      record_paths(store_dir, RecordKind::Issue, related));
  std::unordered_set<std::string> found{issues.front().id};
  for (auto& record : others.records) {
    // Each file must hold the issue it is named for, as the index vouched.
    if (std::find(related.begin(), related.end(), record.issue_id) == related.end()) return std::nullopt;
    // Catches two files holding the same issue: if the files of B and C both hold B, the second
    // passes the check above but fails here.
    if (!found.insert(record.issue_id).second) return std::nullopt;
    issues.push_back(workspace_store::issue_mapping::issue_record_to_model(std::move(record), documents));
    (void)model_time::sync_issue_timestamps(issues.back(), now);
  }
  // The suffix takes part in the order: where safe_filename leaves both ids unchanged, "A-1-b.rec"
  // sorts before "A-1.rec" because '-' is lower than '.', though the bare ids sort the other way.
  std::sort(issues.begin(), issues.end(),
            [](const model_types::Issue& a, const model_types::Issue& b) { return file_name(a.id) < file_name(b.id); });

  auto decisions = shard::read_all_records<project_store::decision_types::DecisionRecord>(store_dir, RecordKind::Decision);
  if (!decisions) return std::nullopt;

  Workspace ws;
  ws.root = store.root;
  ws.people = named_people(store_dir, issues.front());
  ws.issues = std::move(issues);
  ws.decisions.reserve(decisions->records.size());
  for (const auto& record : decisions->records) {
    ws.decisions.push_back(workspace_store::decision_mapping::decision_record_to_model(record));
  }
  // Taken from the index because only a few issue files were opened here; the entries from reading
  // the decisions follow.
  ws.quarantined = index->unreadable;
  ws.quarantined.insert(ws.quarantined.end(), decisions->quarantined.begin(), decisions->quarantined.end());
  ws.index = index;
  return ws;
}

}  // namespace olvet::model::workspace::one_issue
