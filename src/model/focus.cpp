/*
 * Chooses the issue in focus and keeps the explicit choice in the store metadata. Resolving works
 * only on the values passed in and writes nothing, while the load, save and clear calls each read
 * the metadata afresh. Both writers go through one helper that hands over the store as loaded
 * beside a changed copy, so the difference between the two is what gets saved.
 */
#include "src/model/focus.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::model::focus {

namespace fs = std::filesystem;
namespace container = project_store::container;
using model_types::Issue;
using model_types::Status;

namespace {

bool is_open(const Issue& issue) { return issue.status == Status::Active || issue.status == Status::Backlog; }

// An id that names no issue gives the same answer as one whose issue is not open.
bool has_open_issue(const std::vector<Issue>& issues, std::string_view id) {
  return std::any_of(issues.begin(), issues.end(), [&](const Issue& i) { return is_open(i) && i.id == id; });
}

// The focus is one key of store.meta: the save writes what changed against the store as
// loaded, so records another process saved meanwhile are not reverted.
base::Status save_focus(const fs::path& root, const project_store::types::ProjectStore& loaded,
                        std::optional<std::string> focus) {
  // The change goes into a copy because `loaded` must stay as it was read, to serve as the
  // baseline of the comparison.
  project_store::types::ProjectStore next = loaded;
  next.metadata.current_focus_issue_id = std::move(focus);
  return store_owner::save_changes(root, loaded, next);
}

}  // namespace

std::optional<std::string> resolve_current_focus_issue_id(const std::optional<std::string>& explicit_focus,
                                                          const std::vector<Issue>& issues,
                                                          const plan::Plan& active_plan) {
  // An explicit focus whose issue has since closed is passed over here without an error, and it
  // stays stored until something clears it.
  if (explicit_focus && has_open_issue(issues, *explicit_focus)) return *explicit_focus;
  for (const auto& entry : active_plan.entries) {
    // Entries of other projects are skipped even when their id happens to equal that of a local
    // issue.
    if (entry.project_key == plan::kLocalKey && has_open_issue(issues, entry.issue_id)) return entry.issue_id;
  }
  const auto first = std::find_if(issues.begin(), issues.end(), is_open);
  if (first != issues.end()) return first->id;
  return std::nullopt;
}

std::optional<std::string> load_explicit_current_focus_issue_id(const fs::path& root) {
  auto store = container::load_meta(root);
  if (!store.ok()) return std::nullopt;
  // Returned as stored, with no check that the issue exists or is open; resolving makes that
  // check.
  return store->metadata.current_focus_issue_id;
}

base::Status save_explicit_current_focus_issue_id(const fs::path& root, const std::optional<std::string>& issue_id) {
  auto store = container::load_meta(root);
  if (!store.ok()) return store.error();
  std::optional<std::string> focus;
  if (issue_id) {
    // " A-7 " is stored as "A-7", while "   " trims to nothing and so removes the focus.
    std::string trimmed = base::unicode::trim(*issue_id);
    if (!trimmed.empty()) focus = std::move(trimmed);
  }
  return save_focus(root, *store, std::move(focus));
}

base::Result<bool> clear_explicit_current_focus_issue_id_if_matches(const fs::path& root, std::string_view issue_id) {
  auto store = container::load_meta(root);
  if (!store.ok()) return store.error();
  const auto& focus = store->metadata.current_focus_issue_id;
  // The comparison is exact, with no trimming. When it does not match, nothing is written, and
  // false tells the caller so apart from an error.
  if (!focus || *focus != issue_id) return false;
  if (auto saved = save_focus(root, *store, std::nullopt); !saved.ok()) return saved.error();
  return true;
}

}  // namespace olvet::model::focus
