/*
 * Moves selected issues to a named destination, archives them, or gives an issue a new id, and
 * prints the result. The moving commands share one helper and differ in the verb printed and in
 * the status filter that archiving adds. A rename touches two stores in sequence, first the
 * workspace and then the plans.
 */
#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/retire.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
using entry::print_err;
using entry::print_out;

namespace {

HandlerExit moved(const fs::path& root, const std::vector<std::string>& ids, std::string_view to,
          const model::cli::query::IssueQuery& query, std::string_view verb) {
  auto ws = load_workspace(root);
  auto count = model::cli::retire::cli_move(ws, query, ids, to);
  if (!count.ok()) return fail(count.error());
  // The number is the one cli_move reports, not the length of `ids`.
  print_out(fmt::format("{} {} issue(s) to {}\n", verb, *count, to));
  return 0;
}

}  // namespace

HandlerExit run_move(const fs::path& root, const std::vector<std::string>& ids, std::string_view to,
             const model::cli::query::IssueQuery& query) {
  return moved(root, ids, to, query, "Moved");
}

HandlerExit run_split_or_archive(const fs::path& root, const std::vector<std::string>& ids, std::string_view to,
                         model::cli::query::IssueQuery query, bool archive) {
  // Archiving without a status filter is narrowed to Done issues, so open ones are not swept
  // along. A status the caller gave is kept as it is.
  if (archive && query.status.empty()) query.status = {model::model_types::Status::Done};
  return moved(root, ids, to, query, archive ? "Archived" : "Moved");
}

HandlerExit run_rename_id(const fs::path& root, std::string_view old_id, std::string_view new_id) {
  auto ws = load_workspace(root);
  if (auto renamed = model::service::rename_issue_id(ws.issues, old_id, new_id); !renamed.ok()) {
    return fail(renamed.error());
  }
  // Saved before any plan is touched: if this fails, the plans still refer to the old id, as the
  // stored issue does.
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  // Every plan follows, the issue's named home and archived plans too; the issue keeps the
  // id as stored (trimmed).
  auto plans = model::plan::AllPlans::rename_issue_everywhere(root, model::plan::kLocalKey, old_id,
                                                              base::unicode::trim_view(new_id));
  // The issue is already stored under its new id here, so a plan failure is reported as a warning
  // and the command still returns 0.
  if (!plans.ok()) print_err(fmt::format("Warning: issues renamed but plan save failed: {}\n", plans.message()));
  print_out(fmt::format("Renamed {} \u2192 {}\n", old_id, new_id));
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
