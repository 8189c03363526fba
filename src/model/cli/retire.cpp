/*
 * Changes the life of issues in a loaded Workspace: deleting, shelving, declining, superseding, or
 * moving them to another document. The single-issue commands find their issue by a scan of
 * ws.issues, change it in memory and let the Workspace be written afterwards. Decline and
 * supersede first copy the issue, then hand over to finalize_retirement, which cleans up worktree,
 * ownership and branch around its save; when that fails, the copy goes back into ws.issues.
 * Deletion is the one command here that talks to the user, through the streams it is given.
 */
#include "src/model/cli/retire.hpp"

#include <cerrno>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/model_types.hpp"
#include "src/model/ownership.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::retire {

namespace fs = std::filesystem;
namespace unicode = base::unicode;
using model_types::Issue;

namespace {

// A confirmation is a word; a longer line is no confirmation and is not read further.
constexpr std::size_t kMaxAnswerBytes = 256;

// The pointer refers to an element of ws.issues, so it must not be kept across work that may add
// or remove issues; later steps look the id up again. The comparison is exact, and the first match
// wins.
Issue* find_issue(workspace::Workspace& ws, std::string_view id) {
  for (auto& issue : ws.issues) {
    if (issue.id == id) return &issue;
  }
  return nullptr;
}

base::Error issue_not_found(std::string_view id) { return base::error(fmt::format("Issue {} not found", id)); }

// Streams need not set errno when they fail, so zero is a real case here. Callers clear errno
// before the stream work, or an older, unrelated error would be named.
std::string system_error_text(int err) { return err != 0 ? std::strerror(err) : std::string("unknown error"); }

// The line without its end; nothing when it is too long to be an answer.
base::Result<std::optional<std::string>> read_answer_line(std::istream& in) {
  std::string line;
  errno = 0;
  char c = 0;
  while (in.get(c)) {
    if (c == '\n') return std::optional<std::string>(std::move(line));
    // The limit is tested before the byte is added: a line of 256 bytes still passes, while a
    // 257th byte that is not a line feed yields no answer and leaves the rest of the line in the
    // stream.
    if (line.size() == kMaxAnswerBytes) return std::optional<std::string>();
    line.push_back(c);
  }
  // The loop also stops at a plain end of input, which is no error: with nothing typed the line is
  // empty, and confirms turns that down.
  if (in.bad()) return base::error(fmt::format("Failed to read confirmation: {}", system_error_text(errno)));
  return std::optional<std::string>(std::move(line));  // end of input ends the line
}

bool confirms(const std::optional<std::string>& line) {
  if (!line || !unicode::is_valid_utf8(*line)) return false;
  const std::string answer = unicode::ascii_lower(unicode::trim_view(*line));
  return answer == "y" || answer == "yes";
}

// Any entry at the path counts, a dangling symbolic link included.
bool entry_exists(const fs::path& path) {
  // symlink_status looks at the link itself, not at its target. A path that cannot be examined
  // counts as absent.
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  return !ec && fs::exists(st);
}

// Runs the clean-up after a retirement in memory; on failure puts the issue back as it was.
base::Result<bool> finalize_or_restore(workspace::Workspace& ws, const fs::path& project_path, std::string_view id,
                                       Issue before) {
  auto done = finalize_retirement(ws, project_path, id);
  if (!done.ok()) {
    // The whole issue is put back, so the retired state and a released owner are undone together.
    // This touches memory alone and does not save.
    if (Issue* issue = find_issue(ws, id)) *issue = std::move(before);
  }
  return done;
}

}  // namespace

base::Status cli_delete(workspace::Workspace& ws, std::string_view id, bool force, std::istream& in,
                        std::ostream& out) {
  const Issue* issue = find_issue(ws, id);
  if (issue == nullptr) return issue_not_found(id);
  if (!force) {
    errno = 0;
    out << fmt::format("Delete [{}] {} permanently? [y/N] ", issue->id, issue->title);
    // The prompt has no line feed, so it must be flushed to be seen before the read waits. If it
    // cannot be shown, the command ends here with nothing deleted.
    out.flush();
    if (!out) return base::error(fmt::format("Failed to flush stdout: {}", system_error_text(errno)));
    auto line = read_answer_line(in);
    if (!line.ok()) return line.error();
    if (!confirms(*line)) {
      out << "Deletion cancelled.\n";
      return base::ok();
    }
  }
  // `issue` points into ws.issues, which this call may change, so the success line is built from
  // the returned issue instead.
  auto removed = ws.delete_issue(id);
  if (!removed.ok()) return removed.error();
  out << fmt::format("Deleted [{}] {}\n", removed->id, removed->title);
  return base::ok();
}

base::Status cli_shelve(workspace::Workspace& ws, std::string_view id, std::string_view reason) {
  Issue* issue = find_issue(ws, id);
  if (issue == nullptr) return issue_not_found(id);
  // A refused change returns before the save, so the store is not written.
  if (auto shelved = issue->shelve(reason); !shelved) return shelved;
  return ws.save();
}

base::Result<bool> cli_decline(workspace::Workspace& ws, const fs::path& project_path, std::string_view id,
                               std::string_view reason) {
  Issue* issue = find_issue(ws, id);
  if (issue == nullptr) return issue_not_found(id);
  // The copy must be taken before decline changes the issue; it is what a failed clean-up
  // restores.
  Issue before = *issue;
  if (auto declined = issue->decline(reason); !declined) return declined.error();
  return finalize_or_restore(ws, project_path, id, std::move(before));
}

base::Result<bool> cli_supersede(workspace::Workspace& ws, const fs::path& project_path, std::string_view id,
                                 std::string_view replacement, std::string_view reason) {
  Issue* issue = find_issue(ws, id);
  if (issue == nullptr) return issue_not_found(id);
  const std::string_view replacement_id = unicode::trim_view(replacement);
  if (find_issue(ws, replacement_id) == nullptr) {
    return base::error(fmt::format("Replacement issue {} not found", replacement_id));
  }
  // This compares with the trimmed replacement, so id "a-1" and replacement " a-1 " are refused as
  // the same issue. The id itself is not trimmed and has to match exactly.
  if (id == replacement_id) return base::error("an issue cannot supersede itself");
  Issue before = *issue;
  if (auto superseded = issue->supersede(replacement_id, reason); !superseded) return superseded.error();
  return finalize_or_restore(ws, project_path, id, std::move(before));
}

base::Result<bool> finalize_retirement(workspace::Workspace& ws, const fs::path& project_path, std::string_view id) {
  // Ends the paths that have nothing to clean up or must not clean up: the retirement is still
  // saved, and false says that no worktree was removed.
  auto saved = [&ws]() -> base::Result<bool> {
    if (auto s = ws.save(); !s) return s.error();
    return false;
  };
  auto root = git_remote::runtime::find_repo_root(project_path);
  if (!root.ok()) return saved();
  const bool worktree_exists = entry_exists(git_remote::claims_worktree::worktree_path(*root, id));

  // The owner is copied out of the issue because the Stop transition below still needs the value
  // while it changes that same issue.
  std::optional<std::string> owner;
  if (const Issue* issue = find_issue(ws, id)) owner = issue->owner_id;
  if (!worktree_exists && !owner) return saved();
  // An issue without an owner skips this check, so its leftover worktree is removed whoever is
  // acting. When the acting person cannot be resolved, the issue is treated as someone else's.
  if (owner) {
    auto acting = service_people::resolve_owner_person(ws);
    if (!acting.ok() || *acting != *owner) return saved();
  }

  // The worktree goes before the save: if its removal fails or is refused, the function returns
  // with nothing saved, and the caller can still restore the issue.
  if (worktree_exists) {
    auto teardown = git_remote::claims_worktree::remove_worktree(*root, id, true);
    if (!teardown.ok()) return teardown.error();
    if (auto refusal = teardown->refusal_reason(id)) return base::error(std::move(*refusal));
  }
  if (owner) {
    if (Issue* issue = find_issue(ws, id)) {
      // A refused release does not stop the retirement.
      (void)ownership::apply_transition(*issue, ownership::OwnershipTransitionKind::Stop, *owner, std::nullopt,
                                        std::nullopt, model_time::current_recorded_at());
    }
  }
  // Saving comes before the branch deletion, so a failed save leaves the branch in place. The
  // deletion does not influence the returned value.
  if (auto s = ws.save(); !s) return s.error();
  git_remote::integration::delete_execution_branch_if_merged(*root, id);
  return worktree_exists;
}

base::Result<std::size_t> cli_move(workspace::Workspace& ws, const query::IssueQuery& query,
                                   const std::vector<std::string>& ids, std::string_view target) {
  std::vector<std::string> selected = ids;
  // Given ids take precedence, and the query is then not consulted at all. An empty list means
  // "use the query", not "move nothing".
  if (selected.empty()) {
    for (const Issue& issue : ws.issues) {
      if (query.matches(issue)) selected.push_back(issue.id);
    }
  }
  auto moved = service::move_issues(ws.issues, selected, target);
  if (!moved.ok()) return moved.error();
  if (auto saved = ws.save(); !saved) return saved.error();
  return *moved;
}

}  // namespace olvet::model::cli::retire
