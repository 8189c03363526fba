#include "src/ui/app/utils.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/service_linked_projects.hpp"
#include "src/ui/app/linked_entries.hpp"
#include "src/ui/app/linked_entries_backlinks.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/single_record.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui::app::utils {

namespace {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::workspace::Workspace;
using model::workspace::single_record::CheckedPersistOutcome;

struct MemoryEntry {
  std::weak_ptr<void> list;
  SaveMemory memory;
};

std::mutex memory_lock;
std::map<const void*, MemoryEntry>& memories() {
  static std::map<const void*, MemoryEntry> all;
  return all;
}

std::optional<Issue> find_issue(const std::vector<Issue>& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; });
  if (found == issues.end()) return std::nullopt;
  return *found;
}

state::IssueConflict conflict_of(CheckedPersistOutcome::Conflict found, Issue local) {
  return state::IssueConflict{std::move(found.id), std::move(found.changed_fields), std::move(local),
                              std::move(found.stored), std::move(found.stored_owner_id)};
}

// The checked save and its closing steps; a conflict fills the pending slot.
bool save_checked(const state::AppState& app, Issue issue, std::optional<Issue> baseline, std::string_view success) {
  auto outcome = Workspace::persist_single_issue_checked(get_workspace_path(), issue, std::move(baseline));
  if (!outcome.ok()) {
    add_toast(app, fmt::format("Save failed: {}", outcome.message()), true);
    return false;
  }
  if (auto* conflict = std::get_if<CheckedPersistOutcome::Conflict>(&outcome->outcome)) {
    app.conflict.set(conflict_of(std::move(*conflict), std::move(issue)));
    return false;
  }
  count_write(app.issues);
  return commit_and_apply(app, std::move(std::get<CheckedPersistOutcome::Saved>(outcome->outcome).issues),
                          std::nullopt, success);
}

// Count descending, then text ascending; stable.
template <class Row>
void sort_by_count(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
}

}  // namespace

SaveMemory& save_memory(const Signal<std::vector<Issue>>& issues) {
  const std::lock_guard<std::mutex> hold(memory_lock);
  auto& all = memories();
  std::erase_if(all, [](const auto& entry) { return entry.second.list.expired(); });
  const void* key = issues.cell.get();
  auto [it, fresh] = all.try_emplace(key);
  if (fresh) it->second.list = std::static_pointer_cast<void>(issues.cell);
  return it->second.memory;
}

void remember_read(const Signal<std::vector<Issue>>& list, const std::vector<Issue>& issues) {
  SaveMemory& memory = save_memory(list);
  memory.read.clear();
  // The first issue of an id is the one the saves find.
  for (const Issue& issue : issues) memory.read.try_emplace(issue.id, issue);
}

void remember_issue(const Signal<std::vector<Issue>>& list, std::string_view id, const std::optional<Issue>& issue) {
  SaveMemory& memory = save_memory(list);
  if (issue) {
    memory.read.insert_or_assign(std::string(id), *issue);
  } else if (const auto found = memory.read.find(id); found != memory.read.end()) {
    memory.read.erase(found);
  }
}

std::optional<Issue> read_copy(const Signal<std::vector<Issue>>& issues, std::string_view id) {
  const SaveMemory& memory = save_memory(issues);
  const auto found = memory.read.find(id);
  if (found == memory.read.end()) return std::nullopt;
  return found->second;
}

void count_write(const Signal<std::vector<Issue>>& issues) { ++save_memory(issues).writes; }

namespace {

// Puts the saved lists on screen, clears `reload_hold` and shows the success message.
void apply_saved(const state::AppState& app, std::vector<Issue> issues, std::optional<model::plan::AllPlans> plans,
                 std::string_view success) {
  remember_read(app.issues, issues);
  app.issues.set(std::move(issues));
  if (plans) app.plans.set(std::move(*plans));
  app.reload_hold.set(false);
  if (!success.empty()) add_toast(app, std::string(success), false);
}

}  // namespace

bool commit_and_apply(const state::AppState& app, std::vector<Issue> issues, std::optional<model::plan::AllPlans> plans,
                      std::string_view success) {
  const fs::path root = get_workspace_path();
  const auto committed = model::id_collisions::publish_saved_change(root, kUiCommitMessage);
  if (!committed.ok()) {
    add_toast(app, fmt::format("Store commit failed: {}", committed.message()), true);
    return false;
  }
  if (!committed->empty()) {
    // Records renumbered by the publish are shown as the store now has them.
    for (const auto& renumbered : *committed) add_toast(app, model::id_collisions::renumbered_line(renumbered), false);
    if (auto reloaded = Workspace::load(root); reloaded.ok()) {
      issues = std::move(reloaded->issues);
      plans = model::plan::AllPlans::load(root);
    }
  }
  apply_saved(app, std::move(issues), std::move(plans), success);
  return true;
}

bool persist_issue(const state::AppState& app, std::string_view id, std::string_view success) {
  std::optional<Issue> issue = find_issue(app.issues.peek(), id);
  if (!issue) return false;
  // Checked against the copy last read: a change another writer made since is kept.
  return save_checked(app, std::move(*issue), read_copy(app.issues, id), success);
}

bool persist_issue_checked(const state::AppState& app, std::string_view id, std::optional<Issue> baseline,
                           std::string_view success) {
  std::optional<Issue> issue = find_issue(app.issues.peek(), id);
  if (!issue) return false;
  return save_checked(app, std::move(*issue), std::move(baseline), success);
}

bool persist_issue_with_plans_checked(const state::AppState& app, std::string_view id,
                                      const model::plan::AllPlans& plans, std::string_view success) {
  std::optional<Issue> issue = find_issue(app.issues.peek(), id);
  if (!issue) return false;
  const fs::path root = get_workspace_path();
  auto ws = Workspace::load(root);
  if (!ws.ok()) {
    add_toast(app, fmt::format("Save failed: {}", ws.message()), true);
    return false;
  }
  const auto stored = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const Issue& i) { return i.id == id; });
  if (stored == ws->issues.end()) {
    add_toast(app, fmt::format("Save failed: Issue {} not found", id), true);
    return false;
  }
  if (const std::optional<Issue> baseline = read_copy(app.issues, id); baseline && *stored != *baseline) {
    app.conflict.set(state::IssueConflict{std::string(id), model::workspace::single_record::changed_issue_fields(
                                                               *baseline, *stored),
                                          std::move(*issue), *stored, stored->owner_id});
    return false;
  }
  *stored = std::move(*issue);
  if (const base::Status saved = ws->save_with_plans(plans); !saved.ok()) {
    add_toast(app, fmt::format("Save failed: {}", saved.message()), true);
    return false;
  }
  count_write(app.issues);
  return commit_and_apply(app, std::move(ws->issues), model::plan::AllPlans::load(root), success);
}

bool persist_created_issue(const state::AppState& app, Issue issue) {
  const std::string title = issue.title;
  auto filed = model::id_collisions::file_issue(get_workspace_path(), std::move(issue), kUiCommitMessage);
  if (!filed.ok()) {
    add_toast(app, fmt::format("Save failed: {}", filed.message()), true);
    return false;
  }
  count_write(app.issues);
  for (const auto& renumbered : filed->published.renumbered) {
    add_toast(app, model::id_collisions::renumbered_line(renumbered), false);
  }
  apply_saved(app, std::move(filed->saved.issues), std::move(filed->saved.plans),
              fmt::format("Created #{} {}", filed->id, title));
  return true;
}

bool persist_deleted_issue(const state::AppState& app, std::string_view id, std::string_view success) {
  auto saved = Workspace::persist_deleted_issue(get_workspace_path(), id);
  if (!saved.ok()) {
    add_toast(app, fmt::format("Save failed: {}", saved.message()), true);
    return false;
  }
  count_write(app.issues);
  return commit_and_apply(app, std::move(saved->issues), std::move(saved->plans), success);
}

void resolve_conflict_keep_mine(const state::AppState& app) {
  const std::optional<state::IssueConflict> pending = app.conflict.peek();
  if (!pending) return;
  // Checked against the version the dialog showed: a newer change renews the conflict.
  auto outcome = Workspace::persist_single_issue_checked(get_workspace_path(), pending->local, pending->stored);
  if (!outcome.ok()) {
    add_toast(app, fmt::format("Save failed: {}", outcome.message()), true);
    return;
  }
  if (auto* conflict = std::get_if<CheckedPersistOutcome::Conflict>(&outcome->outcome)) {
    app.conflict.set(conflict_of(std::move(*conflict), pending->local));
    return;
  }
  count_write(app.issues);
  if (!commit_and_apply(app, std::move(std::get<CheckedPersistOutcome::Saved>(outcome->outcome).issues), std::nullopt,
                        {})) {
    return;
  }
  app.conflict.set(std::nullopt);
  add_toast(app, fmt::format("Kept your version of {}", pending->issue_id), false);
}

void resolve_conflict_take_theirs(const state::AppState& app) {
  const std::optional<state::IssueConflict> pending = app.conflict.peek();
  if (!pending) return;
  app.issues.update([&](std::vector<Issue>& issues) {
    const auto found =
        std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == pending->issue_id; });
    if (found != issues.end()) {
      *found = pending->stored;
    } else {
      issues.push_back(pending->stored);
    }
  });
  remember_issue(app.issues, pending->issue_id, pending->stored);
  app.reload_hold.set(false);
  app.conflict.set(std::nullopt);
  add_toast(app, fmt::format("Adopted the latest {}", pending->issue_id), false);
}

std::vector<state::LinkedProjectEntry> load_linked_entries(std::vector<model::linked_projects::LinkedProjectState> states,
                                                           const fs::path& root) {
  std::vector<state::LinkedProjectEntry> entries;
  entries.reserve(states.size());
  for (auto& project : states) entries.push_back(linked_entries::resolve_project_state(std::move(project), root));
  return entries;
}

std::vector<state::LinkedProjectEntry> load_all_linked_entries(const fs::path& root) {
  std::vector<state::LinkedProjectEntry> entries =
      load_linked_entries(model::service_linked_projects::load_linked_project_states(root), root);
  linked_entries_backlinks::append_backlinked_entries(entries, root);
  return entries;
}

std::vector<execution::ExecutionProject> execution_linked_projects(const std::vector<state::LinkedProjectEntry>& entries) {
  std::vector<execution::ExecutionProject> projects;
  for (const auto& entry : entries) {
    if (entry.available) projects.push_back({entry.key, entry.label, entry.issues, entry.root});
  }
  return projects;
}

void remove_toast(const Signal<std::vector<toast::Toast>>& toasts, std::uint64_t id) {
  const auto& list = toasts.peek();
  if (std::none_of(list.begin(), list.end(), [id](const toast::Toast& t) { return t.id == id; })) return;
  toasts.update(
      [id](std::vector<toast::Toast>& l) { std::erase_if(l, [id](const toast::Toast& t) { return t.id == id; }); });
}

void print_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void add_toast(const state::AppState& app, std::string message, bool is_error) {
  const std::uint64_t id = app.next_toast_id.peek();
  app.next_toast_id.set(id + 1);
  app.toasts.update([&](std::vector<toast::Toast>& list) {
    list.push_back(toast::Toast{std::move(message), id, is_error});
  });
  Runtime* runtime = owner_runtime(app.toasts);
  if (runtime == nullptr || !runtime->platform().executor.after) return;
  // The timer holds the list weakly: once the dashboard's state is gone it changes nothing.
  std::weak_ptr<detail::Cell<std::vector<toast::Toast>>> weak = app.toasts.cell;
  runtime->platform().executor.after(kToastLifetime, [weak, id] {
    Signal<std::vector<toast::Toast>> toasts;
    toasts.cell = weak.lock();
    if (toasts.cell) remove_toast(toasts, id);
  });
}

void report_error(const state::AppState& app, const std::string& line) {
  print_error_line(line);
  add_toast(app, line, true);
}

std::vector<std::pair<std::string, std::size_t>> collect_labels(const std::vector<model::model_types::Issue>& issues,
                                                                const std::set<std::string>& registry_keys) {
  std::map<std::string, std::size_t> index;  // key to its row
  std::vector<std::pair<std::string, std::size_t>> rows;
  for (const auto& issue : issues) {
    for (const std::string& label : issue.labels) {
      std::string key = base::unicode::ascii_lower(label);
      if (!registry_keys.empty() && registry_keys.count(key) == 0) continue;
      auto [it, fresh] = index.try_emplace(std::move(key), rows.size());
      if (fresh) rows.emplace_back(label, 0);
      ++rows[it->second].second;
    }
  }
  sort_by_count(rows);
  return rows;
}

std::string issue_category(std::string_view id) { return base::unicode::ascii_upper(id.substr(0, id.find('-'))); }

std::vector<std::string> collect_categories(const std::vector<model::model_types::Issue>& issues) {
  std::map<std::string, std::size_t> counts;
  for (const auto& issue : issues) {
    std::string category = issue_category(issue.id);
    if (!category.empty()) ++counts[std::move(category)];
  }
  std::vector<std::pair<std::string, std::size_t>> rows(counts.begin(), counts.end());
  sort_by_count(rows);
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (auto& row : rows) names.push_back(std::move(row.first));
  return names;
}

}  // namespace olvet::ui::app::utils
