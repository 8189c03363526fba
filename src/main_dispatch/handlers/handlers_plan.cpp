/*
 * Carries out the plan commands by visiting the command variant with one overload per alternative.
 * Most overloads call a single model operation and turn its status into an exit code and one line
 * of output through finish. Generate and Rebalance both end in run_generate_plan, which loads the
 * workspace itself, as run_apply does. No overload saves anything on its own; changes are left to
 * the called operations.
 */
#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/plan.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace p = main_cli::main_cli_plan;
namespace cp = model::cli::plan;
using entry::print_err;
using entry::print_out;
using model::plan::AllPlans;

namespace {

// "Error: {}" for a failure, or the line printed on success.
int finish(const base::Status& status, std::string_view success_line = {}) {
  // The success line is built by the caller before the outcome is known and is simply dropped on
  // failure. With the default empty line, success adds no text here. A view of a temporary string
  // is fine, since the temporary lives until the call ends.
  if (!status.ok()) {
    print_err(fmt::format("Error: {}\n", status.message()));
    return 1;
  }
  print_out(success_line);
  return 0;
}

// std::visit picks the overload by alternative, so a new plan command without a matching overload
// does not compile. `root` is a reference, so a PlanRoute must not outlive the path it was made
// from; run_plan uses it only within one visit.
struct PlanRoute {
  const fs::path& root;

  HandlerExit operator()(const p::Show&) const {
    cp::cli_plan_show(root);
    return 0;
  }
  HandlerExit operator()(const p::Add& add) const {
    // The last argument says on which side of the anchor the issue goes, true for after and false
    // for before. If both anchors are given, `after` wins; with neither, the issue is added
    // without an anchor.
    if (add.after) return finish(cp::cli_plan_add_at(root, add.id, *add.after, true));
    if (add.before) return finish(cp::cli_plan_add_at(root, add.id, *add.before, false));
    return finish(cp::cli_plan_add(root, add.id));
  }
  HandlerExit operator()(const p::Move& move) const {
    if (move.after) return finish(cp::cli_plan_move(root, move.id, *move.after, true));
    if (move.before) return finish(cp::cli_plan_move(root, move.id, *move.before, false));
    // A move without an anchor has no destination, so it is refused, where Add has a fallback.
    return finish(base::error("specify --after <id> or --before <id>"));
  }
  HandlerExit operator()(const p::Remove& remove) const { return finish(cp::cli_plan_remove(root, remove.id)); }
  HandlerExit operator()(const p::Set& set) const { return finish(cp::cli_plan_set(root, set.ids)); }
  // The operation printed its own failure: exit 1 without a second line.
  HandlerExit operator()(const p::Clear&) const { return cp::cli_plan_clear(root) ? 1 : 0; }
  HandlerExit operator()(const p::Next&) const {
    cp::cli_plan_next(root);
    return 0;
  }
  HandlerExit operator()(const p::Populate& populate) const { return finish(cp::cli_plan_populate(root, populate.labels)); }
  // The kind is still plain text here; run_generate_plan parses it and reports one it does not
  // know.
  HandlerExit operator()(const p::Generate& generate) const { return run_generate_plan(root, generate.kind); }
  HandlerExit operator()(const p::NewPlan& plan) const { return finish(cp::cli_plan_new_plan(root, plan.name)); }
  HandlerExit operator()(const p::ListPlans& list) const {
    cp::cli_plan_list_plans(root, list.all);
    return 0;
  }
  HandlerExit operator()(const p::Use& use) const {
    return finish(AllPlans::switch_to(root, use.name), fmt::format("Switched to plan '{}'.\n", use.name));
  }
  HandlerExit operator()(const p::Deactivate&) const {
    return finish(AllPlans::deactivate(root), "Active plan is now Backlog.\n");
  }
  HandlerExit operator()(const p::Rename& rename) const {
    // The name goes to the operation as typed, and only the message trims it: "  Q3 " is reported
    // as 'Q3'.
    return finish(AllPlans::rename_active(root, rename.name),
                  fmt::format("Renamed active plan to '{}'.\n", base::unicode::trim_view(rename.name)));
  }
  HandlerExit operator()(const p::Archive& archive) const {
    return finish(AllPlans::archive_plan(root, archive.name),
                  fmt::format("Archived plan '{}'. It is hidden from the default list (use `olvet plan list-plans "
                              "--all`).\n",
                              archive.name));
  }
  HandlerExit operator()(const p::Delete& del) const {
    return finish(AllPlans::delete_empty_plan(root, del.name), fmt::format("Deleted empty plan '{}'.\n", del.name));
  }
  HandlerExit operator()(const p::DropPlan& drop) const {
    return finish(AllPlans::drop_plan(root, drop.name), fmt::format("Deleted plan '{}'.\n", drop.name));
  }
  HandlerExit operator()(const p::Milestone& link) const {
    // An absent milestone is a request to clear the link, not an error. The same optional chooses
    // the message and is passed to the operation, so the two agree.
    const std::string line =
        link.milestone ? fmt::format("Linked plan '{}' to milestone '{}'.\n", link.plan, *link.milestone)
                       : fmt::format("Cleared the milestone link on plan '{}'.\n", link.plan);
    return finish(AllPlans::set_plan_milestone(root, link.plan, link.milestone), line);
  }
  // Shorthand for generating with the kind "rebalance"; it takes the same path as Generate.
  HandlerExit operator()(const p::Rebalance&) const { return run_generate_plan(root, "rebalance"); }
};

}  // namespace

HandlerExit run_plan(const fs::path& root, const p::PlanCommand& command) { return std::visit(PlanRoute{root}, command); }

// An unknown kind or a failed generation goes through finish, so it prints "Error: " and exits 1.
// The text is printed exactly as generated, without an added newline.
HandlerExit run_generate_plan(const fs::path& root, std::string_view kind) {
  const auto ws = load_workspace(root);
  auto parsed = model::cli::PlanKind::from_str(kind);
  if (!parsed.ok()) return finish(parsed.error());
  auto text = cp::cli_generate_plan(ws, *parsed);
  if (!text.ok()) return finish(text.error());
  print_out(*text);
  return 0;
}

// The dry-run flag is only passed on, and there is no save here, so whether anything is written is
// decided in cli_apply.
HandlerExit run_apply(const fs::path& root, const fs::path& plan_file, bool dry_run) {
  auto ws = load_workspace(root);
  return finish(cp::cli_apply(ws, plan_file.string(), dry_run));
}

}  // namespace olvet::main_dispatch::handlers
