// The plan tool: seventeen operations, each a thin adapter over one work-plan service.
// Names an operation echoes are echoed as sent; the services trim where they must.
#include <array>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <fmt/ranges.h>

#include "base/src/unicode.hpp"
#include "src/mcp/registry_family.hpp"
#include "src/model/cli/plan.hpp"
#include "src/model/cli/plan_ops.hpp"
#include "src/model/plan.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace cplan = model::cli::plan;
namespace plan_ops = model::cli::plan_ops;
using model::plan::AllPlans;

namespace {

// The label shown for the default plan, which sits outside named_plans and has no name of its own
// there.
constexpr std::string_view kBacklog = "Backlog";

// Maps each operation name to its handler for dispatch_op. The size is written out, so one row too
// many does not compile, but one too few can leave an empty entry at the end; change the number
// together with the rows.
constexpr std::array<Operation, 17> kPlanOps = {{
    {"next", handle_plan_next},
    {"show", handle_plan_show},
    {"list", handle_plan_list},
    {"use", handle_plan_use},
    {"set", handle_plan_set},
    {"add", handle_plan_add},
    {"move", handle_plan_move},
    {"remove", handle_plan_remove},
    {"clear", handle_plan_clear},
    {"populate", handle_plan_populate},
    {"new", handle_plan_new},
    {"rename", handle_plan_rename},
    {"deactivate", handle_plan_deactivate},
    {"archive", handle_plan_archive},
    {"delete", handle_plan_delete},
    {"drop", handle_plan_drop},
    {"milestone", handle_plan_milestone},
}};

// Passes on only the message of a service error. Every failure of a plan operation therefore
// reaches the caller as invalid parameters, whatever kind the service gave it.
ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

// The entry to place and where to place it. After anchored_args has returned one, at most one of
// after and before is set.
struct Anchored {
  std::string ref;
  std::optional<std::string> after;
  std::optional<std::string> before;
};

// Shared by add and move. Having no anchor is accepted here, since add allows it; move refuses
// that case itself.
ToolResult<Anchored> anchored_args(const Json& args) {
  auto ref = required_str(args, "ref");
  if (!ref.ok()) return std::move(ref).error();
  Anchored read{std::move(*ref), optional_str(args, "after"), optional_str(args, "before")};
  if (read.after && read.before) return failed("pass at most one of 'after'/'before', not both");
  return read;
}

// Common ending of add, move and remove, which all get the same outcome type from their service.
ToolResult<Json> entry_outcome(base::Result<cplan::PlanEntryOutcome> outcome) {
  if (!outcome.ok()) return failed(outcome.message());
  return plan_entry_outcome_json(*outcome);
}

Json active_plan_result(const std::string& active) { return Json{{"active_plan", active}}; }

// A service that loads, changes and saves the plans itself, then a result of its own.
ToolResult<Json> after(const base::Status& done, Json result) {
  // The caller's result is built before this check runs and is dropped on failure. It may
  // therefore contain only what the arguments already tell, not something the service has yet to
  // produce.
  if (!done.ok()) return failed(done.message());
  return result;
}

}  // namespace

// The ref is put together from the outcome, not copied from the argument: key "OLV" and id "iss-4"
// give "OLV/iss-4", even if the caller sent a shorter form.
Json plan_entry_outcome_json(const cplan::PlanEntryOutcome& outcome) {
  return Json{{"active_plan", outcome.active_plan},
              {"changed", outcome.changed},
              {"issue_id", outcome.issue_id},
              {"project_key", outcome.project_key},
              {"ref", fmt::format("{}/{}", outcome.project_key, outcome.issue_id)}};
}

ToolResult<Json> handle_plan(const fs::path& root, const Json& args) {
  return dispatch_op("olvet_plan", kPlanOps, root, args);
}

ToolResult<Json> handle_plan_next(const fs::path& root, const Json&) {
  auto next = plan_ops::plan_next(root);
  // A plan with nothing to do next is a normal answer with a null issue_id, not an error.
  if (!next) return Json{{"issue_id", nullptr}};
  Json value;
  plan_ops::to_json(value, *next);
  return value;
}

ToolResult<Json> handle_plan_show(const fs::path& root, const Json& args) {
  AllPlans plans = AllPlans::load(root);
  const auto name = optional_str(args, "name");
  std::string label;
  // Points into plans above, so plans must stay alive and unchanged until the view has been built.
  const model::plan::Plan* shown = nullptr;
  // With a name, the named plans are searched first and ignore ASCII case; without one, the active
  // plan is shown. The label takes the stored spelling, not the one sent.
  if (name) {
    for (const auto& named : plans.named_plans) {
      if (base::unicode::ascii_iequals(named.name, *name)) {
        label = named.name;
        shown = &named.plan;
        break;
      }
    }
    // Reached only when no named plan matched, so a plan the user has called "backlog" hides the
    // default plan here.
    if (shown == nullptr && base::unicode::ascii_iequals(*name, "backlog")) {
      label = std::string(kBacklog);
      shown = &plans.default_plan;
    }
    if (shown == nullptr) return failed(fmt::format("No plan named '{}'.", *name));
  } else {
    label = plans.active_label();
    shown = &plans.active_plan();
  }
  Json value;
  plan_ops::to_json(value, plan_ops::build_plan_view(root, label, shown->entries));
  // One page of the plan's items, in plan order: a long plan does not come back whole.
  if (auto items = value.find("items"); items != value.end() && items->is_array()) {
    // The full view is built first and cut afterwards, so a page saves answer size and not work.
    const ListPage page(args, kPlanItemsPage, kPlanItemsMost);
    const std::uint64_t total = items->size();
    // Limiting the start to the total turns an offset past the end into an empty page. With 45
    // items and a limit of 20, offset 40 gives items 40 to 44, and offset 100 gives first and last
    // both 45, so none.
    const std::uint64_t first = std::min<std::uint64_t>(page.offset, total);
    const std::uint64_t last = std::min<std::uint64_t>(first + page.limit, total);
    // Starts as an array so that an empty page is written as [] and not as null.
    Json kept = Json::array();
    for (std::uint64_t i = first; i < last; ++i) kept.push_back(std::move((*items)[i]));
    *items = std::move(kept);
    // Gets the total before the cut and the number actually kept, since the array itself no longer
    // shows how much there was.
    page.describe(value, total, last - first);
  }
  return value;
}

ToolResult<Json> handle_plan_list(const fs::path& root, const Json&) {
  const AllPlans plans = AllPlans::load(root);
  // Built once and shared by all the summaries, so the project data is not gathered anew for each
  // plan.
  const auto resolver = plan_ops::build_resolver(root);
  auto summary = [&](std::string name, const model::plan::Plan& plan) {
    plan_ops::PlanSummary row;
    row.name = std::move(name);
    row.entries = plan.entries.size();
    for (const auto& entry : plan.entries) {
      auto resolved = resolver.resolve(entry.project_key, entry.issue_id);
      // An entry that cannot be resolved is not counted as done and so ends up among the open
      // ones: 5 entries with 2 done and 1 unresolved give 3 open.
      if (resolved && resolved->done) ++row.done;
    }
    // The comparison keeps the subtraction from going below zero.
    row.open = row.entries > row.done ? row.entries - row.done : 0;
    return row;
  };
  std::vector<plan_ops::PlanSummary> rows;
  rows.push_back(summary(std::string(kBacklog), plans.default_plan));
  rows.back().is_default = true;
  // The default plan is active exactly when no active plan id is set.
  rows.back().active = !plans.active_plan_id.has_value();
  for (const auto& named : plans.named_plans) {
    rows.push_back(summary(named.name, named.plan));
    // An active id that matches no named plan marks no row at all; the reply then keeps Backlog as
    // its active plan from the initial value below.
    rows.back().active = plans.active_plan_id && *plans.active_plan_id == named.id;
    rows.back().archived = named.archived;
  }
  std::string active(kBacklog);
  Json list = Json::array();
  bool found = false;
  for (const auto& row : rows) {
    // Takes the first active row only, so the reply names one plan even if several rows were
    // marked.
    if (row.active && !found) {
      active = row.name;
      found = true;
    }
    Json value;
    plan_ops::to_json(value, row);
    list.push_back(std::move(value));
  }
  return Json{{"active_plan", active}, {"plans", std::move(list)}};
}

ToolResult<Json> handle_plan_use(const fs::path& root, const Json& args) {
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  // The name is tried as a named plan first. Only if that fails, and the name is exactly "backlog"
  // in any letter case, is the default plan chosen; a padded " backlog " is refused by the length
  // check and returns the switch error.
  if (auto switched = AllPlans::switch_to(root, *name); !switched.ok()) {
    // Only the seven letters themselves fall back to the default plan; a named plan called
    // so has already won above.
    if (name->size() != 7 || !base::unicode::ascii_iequals(*name, "backlog")) return failed(switched.message());
    // The default plan has no id to switch to, so choosing it means clearing the active one.
    if (auto reset = AllPlans::deactivate(root); !reset.ok()) return failed(reset.message());
  }
  // Loaded again after the change, so the reply gives the label as stored and not as typed.
  return active_plan_result(AllPlans::load(root).active_label());
}

ToolResult<Json> handle_plan_set(const fs::path& root, const Json& args) {
  auto ids = required_str_array(args, "ids");
  if (!ids.ok()) return std::move(ids).error();
  auto set = cplan::plan_set_active(root, *ids);
  if (!set.ok()) return failed(set.message());
  // entry_count is the number of ids sent, while the other two values come from the service.
  return Json{{"active_plan", set->active_plan},
              {"entry_count", ids->size()},
              {"wholesale_replacement", set->wholesale_replacement}};
}

ToolResult<Json> handle_plan_add(const fs::path& root, const Json& args) {
  auto read = anchored_args(args);
  if (!read.ok()) return std::move(read).error();
  // Stays empty when neither anchor was sent, which leaves the position to plan_add_entry. The
  // flag is true for placing after the anchor and false for before it.
  std::optional<cplan::PlanAnchor> anchor;
  if (read->after) anchor = cplan::PlanAnchor{*read->after, true};
  if (read->before) anchor = cplan::PlanAnchor{*read->before, false};
  return entry_outcome(cplan::plan_add_entry(root, read->ref, anchor));
}

ToolResult<Json> handle_plan_move(const fs::path& root, const Json& args) {
  auto read = anchored_args(args);
  if (!read.ok()) return std::move(read).error();
  // A move without a target position has no meaning, so the case that add accepts is refused here,
  // before the service is called.
  if (!read->after && !read->before) {
    return failed("olvet_plan_move requires an anchor: pass exactly one of 'after'/'before'");
  }
  // Exactly one anchor is set at this point, so whichever is not "after" must be "before" and can
  // be dereferenced.
  const bool is_after = read->after.has_value();
  return entry_outcome(cplan::plan_move_entry(root, read->ref, is_after ? *read->after : *read->before, is_after));
}

ToolResult<Json> handle_plan_remove(const fs::path& root, const Json& args) {
  auto ref = required_str(args, "ref");
  if (!ref.ok()) return std::move(ref).error();
  return entry_outcome(cplan::plan_remove_entry(root, *ref));
}

ToolResult<Json> handle_plan_clear(const fs::path& root, const Json&) {
  // Takes no arguments and works on the active plan; the service returns that plan's label for the
  // reply.
  auto cleared = cplan::plan_clear_entries(root);
  if (!cleared.ok()) return failed(cleared.message());
  return Json{{"active_plan", *cleared}, {"cleared", true}};
}

ToolResult<Json> handle_plan_populate(const fs::path& root, const Json& args) {
  std::optional<std::string> filter;
  // Absent labels and an empty list are different requests: the first passes no filter, the second
  // passes an empty filter text. A list ["bug", "mid"] becomes "bug,mid", the single string the
  // service takes.
  if (args.is_object() && args.contains("labels")) {
    auto labels = required_str_array(args, "labels");
    if (!labels.ok()) return std::move(labels).error();
    filter = fmt::format("{}", fmt::join(*labels, ","));
  }
  auto populated = cplan::plan_populate(root, filter);
  if (!populated.ok()) return failed(populated.message());
  // The pair holds the active plan's label first and the prepended entries second.
  return Json{{"active_plan", populated->first}, {"prepended", populated->second}};
}

ToolResult<Json> handle_plan_new(const fs::path& root, const Json& args) {
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  // The id comes from the service, while the name in the reply is the argument as sent, outer
  // spaces included.
  auto id = AllPlans::new_plan(root, *name);
  if (!id.ok()) return failed(id.message());
  return Json{{"active", true}, {"name", *name}, {"plan_id", *id}};
}

ToolResult<Json> handle_plan_rename(const fs::path& root, const Json& args) {
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  // Here the reply carries the trimmed name, unlike the other operations, because it is presented
  // as the active plan's label and not as an echo.
  return after(AllPlans::rename_active(root, *name), active_plan_result(base::unicode::trim(*name)));
}

ToolResult<Json> handle_plan_deactivate(const fs::path& root, const Json&) {
  // The reply needs no reload: without an active plan the default one applies, and its label is
  // fixed.
  return after(AllPlans::deactivate(root), active_plan_result(std::string(kBacklog)));
}

ToolResult<Json> handle_plan_archive(const fs::path& root, const Json& args) {
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  return after(AllPlans::archive_plan(root, *name), Json{{"archived", *name}});
}

ToolResult<Json> handle_plan_delete(const fs::path& root, const Json& args) {
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  // Delete and drop call different services and answer under different keys, "deleted" and
  // "dropped", so neither can stand in for the other.
  return after(AllPlans::delete_empty_plan(root, *name), Json{{"deleted", *name}});
}

ToolResult<Json> handle_plan_drop(const fs::path& root, const Json& args) {
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  return after(AllPlans::drop_plan(root, *name), Json{{"dropped", *name}});
}

ToolResult<Json> handle_plan_milestone(const fs::path& root, const Json& args) {
  auto plan = required_str(args, "plan");
  if (!plan.ok()) return std::move(plan).error();
  // Leaving the milestone out is allowed: the service receives an empty optional and the reply
  // shows null.
  const auto milestone = optional_str(args, "milestone");
  // Both keys are always present in the reply. The plan name is copied, not moved, because the
  // service call below still needs it.
  Json value{{"milestone", milestone ? Json(*milestone) : Json(nullptr)}, {"plan", *plan}};
  return after(AllPlans::set_plan_milestone(root, *plan, milestone), std::move(value));
}

}  // namespace olvet::mcp::registry
