/*
 * Changes and shows a project's work plans. Text refs are turned into project and issue pairs, the
 * plans are loaded from the root, the active plan is edited in memory, and a save writes the
 * result. The plan_ functions do this work and return outcomes, which their cli_plan_ counterparts
 * turn into printed lines. An error returned before the save leaves the stored plans as they were.
 * Adding, setting and populating also take the entries out of the inactive plans, so work put in
 * the active plan moves there instead of being listed twice.
 */
#include "src/model/cli/plan.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/console.hpp"
#include "src/model/cli/plan_ops.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::plan {

namespace fs = std::filesystem;
namespace work = model::plan;
using model_types::Status;

namespace {

using console::print_err;
using console::print_out;

// The error quotes the ref as it was typed, not in its normalised form, and what tells the user
// which of two refs was wrong.
base::Result<WorkEntry> parse_ref(std::string_view ref, std::string_view what) {
  auto entry = work::parse_plan_ref(normalize_plan_ref(ref));
  if (!entry) return base::error(fmt::format("Invalid {} ref '{}': expected issue_id or project_key/issue_id", what, ref));
  return *entry;
}

base::Result<WorkEntry> parse_entry(std::string_view ref) { return parse_ref(ref, "plan"); }
base::Result<WorkEntry> parse_anchor(std::string_view ref) { return parse_ref(ref, "anchor"); }

}  // namespace

// A bare id is taken as an issue of this project: " X-7 " becomes "local/X-7", while "web/X-7" is
// only trimmed. Nothing is checked here, so an empty ref becomes "local/" and is left for the
// parser to judge.
std::string normalize_plan_ref(std::string_view ref) {
  const std::string trimmed = base::unicode::trim(ref);
  if (trimmed.find('/') == std::string::npos) return "local/" + trimmed;
  return trimmed;
}

// The issue is validated before the plans are loaded. With an anchor the entry goes directly
// before or after it; without one the plan's own add decides the place.
base::Result<PlanEntryOutcome> plan_add_entry(const fs::path& root, std::string_view ref,
                                              const std::optional<PlanAnchor>& anchor) {
  auto entry = parse_entry(ref);
  if (!entry.ok()) return entry.error();
  if (auto valid = plan_ops::validate_plan_entry(root, entry->project_key, entry->issue_id, false); !valid.ok()) {
    return valid.error();
  }
  auto plans = work::AllPlans::load(root);
  // This happens in memory only, so the early returns below, which skip the save, also leave the
  // inactive plans on disk untouched.
  plans.remove_from_inactive_plans(entry->project_key, entry->issue_id);
  PlanEntryOutcome outcome{entry->project_key, entry->issue_id, {}, true};
  if (!anchor) {
    plans.active_plan_mut().add(entry->project_key, entry->issue_id);
  } else {
    auto anchor_entry = parse_anchor(anchor->anchor);
    if (!anchor_entry.ok()) return anchor_entry.error();
    auto inserted = plans.active_plan_mut().add_at(entry->project_key, entry->issue_id, anchor_entry->project_key,
                                                  anchor_entry->issue_id, anchor->after);
    if (!inserted.ok()) return inserted.error();
    // A false result means the entry is already in the active plan. It keeps its place, and
    // returning without a save is a success with changed set to false.
    if (!*inserted) {
      outcome.active_plan = plans.active_label();
      outcome.changed = false;
      return outcome;
    }
  }
  outcome.active_plan = plans.active_label();
  if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  return outcome;
}

// Both refs are parsed before anything is loaded. The issue is not validated against the project
// as it is when added, because a move only reorders what the plan already holds.
base::Result<PlanEntryOutcome> plan_move_entry(const fs::path& root, std::string_view ref, std::string_view anchor,
                                               bool after) {
  auto entry = parse_entry(ref);
  if (!entry.ok()) return entry.error();
  auto anchor_entry = parse_anchor(anchor);
  if (!anchor_entry.ok()) return anchor_entry.error();
  auto plans = work::AllPlans::load(root);
  if (auto moved = plans.active_plan_mut().move_entry(entry->project_key, entry->issue_id, anchor_entry->project_key,
                                                      anchor_entry->issue_id, after);
      !moved.ok()) {
    return moved.error();
  }
  PlanEntryOutcome outcome{entry->project_key, entry->issue_id, plans.active_label(), true};
  if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  return outcome;
}

base::Result<PlanEntryOutcome> plan_remove_entry(const fs::path& root, std::string_view ref) {
  auto entry = parse_entry(ref);
  if (!entry.ok()) return entry.error();
  auto plans = work::AllPlans::load(root);
  auto& active = plans.active_plan_mut();
  // The size before and after shows whether remove found the entry: three entries before and two
  // after means changed, three and three means not, and then no save is made.
  const std::size_t before = active.entries.size();
  active.remove(entry->project_key, entry->issue_id);
  PlanEntryOutcome outcome{entry->project_key, entry->issue_id, plans.active_label(), active.entries.size() != before};
  if (outcome.changed) {
    if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  }
  return outcome;
}

// Empties the active plan only and keeps the plan itself; the label is returned so the caller can
// name it.
base::Result<std::string> plan_clear_entries(const fs::path& root) {
  auto plans = work::AllPlans::load(root);
  std::string label = plans.active_label();
  plans.active_plan_mut().entries.clear();
  if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  return label;
}

// Replaces the active plan as a whole or not at all. Each ref is checked before the plans are
// loaded, so one call reports every bad ref: five refs with two bad ones give "rejected 2 of 5"
// and change nothing. An empty list passes the checks and empties the plan.
base::Result<PlanSetOutcome> plan_set_active(const fs::path& root, const std::vector<std::string>& refs) {
  std::vector<std::string> rejections;
  std::vector<WorkEntry> accepted;
  std::optional<plan_ops::IssueResolver> resolver;  // one for every ref of the call
  for (const auto& ref : refs) {
    auto entry = work::parse_plan_ref(normalize_plan_ref(ref));
    if (!entry) {
      rejections.push_back(fmt::format("'{}': expected issue_id or project_key/issue_id", ref));
      continue;
    }
    // Built at the first ref that parses, so a call with only malformed refs does not pay for it,
    // and later refs reuse it.
    if (!resolver) resolver = plan_ops::build_resolver(root);
    if (auto valid = plan_ops::validate_plan_entry(*resolver, entry->project_key, entry->issue_id, true); !valid.ok()) {
      rejections.push_back(fmt::format("'{}': {}", ref, valid.message()));
      continue;
    }
    // Repeats are dropped and the first position wins: A, B, A becomes A, B.
    if (std::find(accepted.begin(), accepted.end(), *entry) == accepted.end()) accepted.push_back(std::move(*entry));
  }
  if (!rejections.empty()) {
    return base::error(fmt::format("plan set rejected {} of {} id(s); plan unchanged:\n  {}", rejections.size(),
                                   refs.size(), fmt::join(rejections, "\n  ")));
  }
  auto plans = work::AllPlans::load(root);
  // A reference into plans, so assigning to it below edits the active plan that is then saved.
  auto& current = plans.active_plan_mut().entries;
  bool wholesale = false;
  // Must run before current is overwritten, since it compares the old entries with the new. It is
  // true only for a named active plan when both lists have entries and share none: A, B replaced
  // by C counts, A, B replaced by B, C does not. Filling an empty plan, emptying one or replacing
  // the Backlog never counts.
  if (plans.active_plan_id && !current.empty() && !accepted.empty()) {
    const bool named = std::any_of(plans.named_plans.begin(), plans.named_plans.end(),
                                   [&](const work::NamedPlan& p) { return p.id == *plans.active_plan_id; });
    const bool shared = std::any_of(accepted.begin(), accepted.end(), [&](const WorkEntry& e) {
      return std::find(current.begin(), current.end(), e) != current.end();
    });
    wholesale = named && !shared;
  }
  PlanSetOutcome outcome{plans.active_label(), wholesale};
  current = accepted;
  for (const auto& e : accepted) plans.remove_from_inactive_plans(e.project_key, e.issue_id);
  if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  return outcome;
}

base::Status cli_plan_add(const fs::path& root, std::string_view ref) {
  auto outcome = plan_add_entry(root, ref, std::nullopt);
  if (!outcome.ok()) return outcome.error();
  print_out(fmt::format("Added {}/{} to plan '{}'.\n", outcome->project_key, outcome->issue_id, outcome->active_plan));
  return base::ok();
}

base::Status cli_plan_add_at(const fs::path& root, std::string_view ref, std::string_view anchor, bool after) {
  auto outcome = plan_add_entry(root, ref, PlanAnchor{std::string(anchor), after});
  if (!outcome.ok()) return outcome.error();
  // An entry already in the plan is no failure: the message points to the move command, and the
  // status is ok in both cases.
  if (outcome->changed) {
    print_out(fmt::format("Added {}/{} {} {} in plan '{}'.\n", outcome->project_key, outcome->issue_id,
                          after ? "after" : "before", anchor, outcome->active_plan));
  } else {
    print_out(fmt::format("{}/{} is already in plan '{}'; left in place (use plan move to reorder).\n",
                          outcome->project_key, outcome->issue_id, outcome->active_plan));
  }
  return base::ok();
}

base::Status cli_plan_move(const fs::path& root, std::string_view ref, std::string_view anchor, bool after) {
  auto outcome = plan_move_entry(root, ref, anchor, after);
  if (!outcome.ok()) return outcome.error();
  print_out(fmt::format("Moved {}/{} {} {} in plan '{}'.\n", outcome->project_key, outcome->issue_id,
                        after ? "after" : "before", anchor, outcome->active_plan));
  return base::ok();
}

base::Status cli_plan_remove(const fs::path& root, std::string_view ref) {
  auto outcome = plan_remove_entry(root, ref);
  if (!outcome.ok()) return outcome.error();
  // Removing an entry that is not in the plan is also a success, so the command can be repeated
  // without an error.
  if (outcome->changed) {
    print_out(fmt::format("Removed {}/{} from plan '{}'.\n", outcome->project_key, outcome->issue_id,
                          outcome->active_plan));
  } else {
    print_out(fmt::format("Entry {}/{} not found in plan.\n", outcome->project_key, outcome->issue_id));
  }
  return base::ok();
}

// Unlike its neighbours, this prints the failure itself and returns it as already reported; an
// empty result means success.
std::optional<cli::ReportedFailure> cli_plan_clear(const fs::path& root) {
  auto label = plan_clear_entries(root);
  if (!label.ok()) {
    print_err(fmt::format("Failed to clear plan: {}\n", label.message()));
    return cli::ReportedFailure{label.message()};
  }
  print_out(fmt::format("Plan '{}' cleared.\n", *label));
  return std::nullopt;
}

base::Status cli_plan_set(const fs::path& root, const std::vector<std::string>& refs) {
  auto outcome = plan_set_active(root, refs);
  if (!outcome.ok()) return outcome.error();
  print_out(fmt::format("Plan '{}' replaced.\n", outcome->active_plan));
  // The replacement has been saved by now, so this is advice only. It goes to standard error,
  // which keeps standard output to the one result line.
  if (outcome->wholesale_replacement) {
    print_err(fmt::format(
        "Warning: plan '{}' now holds an entirely different id set; its name may no longer describe its contents. "
        "Relabel with: olvet plan rename <new-name>\n",
        outcome->active_plan));
  }
  return base::ok();
}

// ----- listing, creation, population -------------------------------------------------------

void cli_plan_list_plans(const fs::path& root, bool all) {
  auto plans = work::AllPlans::load(root);
  std::unordered_map<std::string, bool> finished;
  // If the workspace does not load, the map stays empty and the plans are still listed, without
  // knowledge of which issues are finished.
  if (auto ws = workspace::Workspace::load(root); ws.ok()) finished = work::issue_finished_map(ws->issues);
  const auto is_finished = [&](const WorkEntry& e) { return work::finished_local_entry(finished, e); };
  // Comes before any line is formatted because the star depends on the active plan. No save
  // follows, so listing does not write the adjusted plans back from here.
  plans.heal_active_plan(is_finished);
  // With no active plan id the Backlog is the active plan and takes the star; an empty id equals
  // no named plan's id, so the lines below then get none.
  std::string out = fmt::format("{} {} ({} items)\n", plans.active_plan_id ? " " : "*", "Backlog",
                                plans.default_plan.entries.size());
  for (const auto& named : plans.named_plans) {
    // Archived plans are listed only on request and are marked as such; one that is also complete
    // carries both suffixes.
    if (named.archived && !all) continue;
    std::string suffix;
    if (work::plan_is_complete(named.plan.entries, is_finished)) suffix += " ✓ complete";
    if (named.archived) suffix += " [archived]";
    out += fmt::format("{} {} ({} items){}\n", plans.active_plan_id == named.id ? "*" : " ", named.name,
                       named.plan.entries.size(), suffix);
  }
  print_out(out);
}

base::Status cli_plan_new_plan(const fs::path& root, std::string_view name) {
  auto id = work::AllPlans::new_plan(root, name);
  if (!id.ok()) return id.error();
  print_out(fmt::format("Created plan '{}' (id: {}) and switched to it.\n", name, *id));
  return base::ok();
}

void cli_plan_show(const fs::path& root) {
  const auto plans = work::AllPlans::load(root);
  if (plans.named_plans.empty()) {
    print_out("No active plan. Use `olvet plan new-plan <name>` to create one.\n");
    return;
  }
  print_out(fmt::format("Active plan: {}\n", plans.active_label()));
  plan_ops::show_plan_entries(root, plans.active_plan().entries);
}

void cli_plan_next(const fs::path& root) {
  const auto next = plan_ops::plan_next(root);
  if (!next) {
    // No result can mean an empty plan or one whose entries are all done or blocked, so the plans
    // are loaded to choose the message.
    const auto plans = work::AllPlans::load(root);
    print_out(plans.active_plan().entries.empty() ? "Plan is empty.\n"
                                                  : "No ready plan item (all items are done or blocked).\n");
    return;
  }
  std::string out = "Next plan item:\n";
  // At most one note is printed, and the order decides which: urgent pressure hides the cross-plan
  // note, and both hide the Backlog fallback.
  if (next->urgent_via) {
    out += fmt::format("  note:   raised by urgent pressure — unblocks urgent {} (DEC-90)\n", *next->urgent_via);
  } else if (next->cross_plan) {
    out += fmt::format("  note:   urgent interrupt — pulled across plans from '{}' (DEC-90)\n", next->source_plan);
  } else if (next->from_fallback) {
    out += "  note:   active plan has no ready item — next is from Backlog\n";
  }
  out += fmt::format("  ref:    {}/{}\n", next->project_key, next->issue_id);
  out += fmt::format("  title:  {}\n", next->title);
  out += fmt::format("  status: {}\n", base::enum_words::label(next->status));
  out += fmt::format("  queue:  {}\n", base::enum_words::label(next->execution_state));
  out += fmt::format("  tier:   {}\n", next->tier.value_or("(none)"));
  out += fmt::format("  plan:   {}\n", next->source_plan);
  print_out(out);
}

// Puts the matching live issues at the front of the active plan and returns its label with the
// number of issues selected.
base::Result<std::pair<std::string, std::size_t>> plan_populate(const fs::path& root,
                                                                const std::optional<std::string>& labels) {
  auto ws = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  const auto filter = batch::parse_csv(labels.value_or(std::string()));
  // These pointers refer into ws->issues, so ws must stay alive and unchanged until the entries
  // have been built from them.
  std::vector<const model_types::Issue*> selected;
  for (const auto& issue : ws->issues) {
    if (issue.status != Status::Active && issue.status != Status::Backlog) continue;
    // An issue must carry every wanted label, ignoring ASCII case: with "ui" and "bug" wanted, an
    // issue labelled UI, Bug and docs matches, and one labelled only UI does not. An empty filter
    // matches every live issue.
    const bool carries_all = std::all_of(filter.begin(), filter.end(), [&](const std::string& wanted) {
      return std::any_of(issue.labels.begin(), issue.labels.end(),
                         [&](const std::string& l) { return base::unicode::ascii_iequals(l, wanted); });
    });
    if (carries_all) selected.push_back(&issue);
  }
  // Ordered before prepending, so that the front of the plan follows the dependencies among the
  // selected issues.
  const auto entries = work::dependency_safe_plan_entries(work::kLocalKey, selected);
  auto plans = work::AllPlans::load(root);
  plans.active_plan_mut().prepend_entries(entries);
  for (const auto& e : entries) plans.remove_from_inactive_plans(e.project_key, e.issue_id);
  if (auto saved = plans.save(root); !saved.ok()) return saved.error();
  return std::make_pair(plans.active_label(), selected.size());
}

// Selecting no issue is not an error; the line then reports 0 live issues.
base::Status cli_plan_populate(const fs::path& root, const std::optional<std::string>& labels) {
  auto populated = plan_populate(root, labels);
  if (!populated.ok()) return populated.error();
  print_out(fmt::format("Plan '{}' prepended with {} live issue(s) in dependency-safe order.\n", populated->first,
                        populated->second));
  return base::ok();
}

}  // namespace olvet::model::cli::plan
