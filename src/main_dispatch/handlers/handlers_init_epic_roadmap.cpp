/*
 * Sets up a project store, creates and shows epics, and prints the roadmap. Epic and roadmap
 * commands load the workspace from the root and pass it to a helper that checks, formats and
 * prints; creating an epic is the one path here that saves it back. The roadmap is computed on
 * each call from the loaded plans and the current state of the issues they name, so a plan drops
 * out of it once its work is finished.
 */
#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/plan.hpp"
#include "src/model/service_structure.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
using entry::print_err;
using entry::print_out;
using model::model_types::Issue;
using model::model_types::Status;

namespace {

// The switch has no default label, which lets compilers warn when an enumerator is not handled.
// The final return covers values outside the listed ones.
std::string_view epic_status_word(Status status) {
  switch (status) {
    case Status::Active: return "ACTIVE";
    case Status::Backlog: return "BACKLOG";
    case Status::Done: return "DONE";
    case Status::Declined: return "DECLINED";
  }
  return "BACKLOG";
}

// All checks run before the workspace is changed, so a rejected epic leaves it as loaded.
HandlerExit epic_new(model::workspace::Workspace& ws, const main_cli::main_cli_epic::New& args) {
  if (base::unicode::is_blank(args.prefix)) return fail("Epic prefix must not be empty");
  const std::string prefix = model::model_ids::normalize_issue_category(args.prefix);
  const std::string name = base::unicode::trim(args.name);
  if (name.empty()) return fail("Epic name must not be empty");
  // Compares the normalized prefix, the same form that is stored below, so two spellings that
  // normalize alike count as duplicates.
  if (std::any_of(ws.epics.begin(), ws.epics.end(), [&](const auto& epic) { return epic.prefix == prefix; })) {
    return fail(fmt::format("Epic with prefix '{}' already exists", prefix));
  }
  // The milestone is optional, but a given id must match an existing one exactly; it is neither
  // trimmed nor normalized.
  if (args.milestone_id &&
      std::none_of(ws.milestones.begin(), ws.milestones.end(),
                   [&](const auto& milestone) { return milestone.milestone_id == *args.milestone_id; })) {
    return fail(fmt::format("Milestone '{}' not found", *args.milestone_id));
  }
  // Changes only the copy in memory. The epic lasts once save succeeds, which is why the
  // confirmation is printed after it.
  ws.epics.push_back(model::model_types::Epic{prefix, name, args.description, args.milestone_id});
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  print_out(fmt::format("Created epic [{}] {}\n", prefix, name));
  return 0;
}

int epic_list(const model::workspace::Workspace& ws) {
  if (ws.epics.empty()) {
    print_out("No epics declared. Use `olvet epic new <PREFIX> <name>`.\n");
    return 0;
  }
  std::string text;
  for (const auto& epic : ws.epics) {
    text += fmt::format("[{}] {}{}\n", epic.prefix, epic.name,
                        epic.milestone_id ? fmt::format(" → {}", *epic.milestone_id) : std::string());
  }
  print_out(text);
  return 0;
}

int epic_show(const model::workspace::Workspace& ws, const main_cli::main_cli_epic::Show& args) {
  // Normalizes the argument as epic_new does, so the spelling used to create an epic also finds
  // it.
  const std::string prefix = model::model_ids::normalize_issue_category(args.prefix);
  const auto epic = std::find_if(ws.epics.begin(), ws.epics.end(), [&](const auto& e) { return e.prefix == prefix; });
  if (epic == ws.epics.end()) return fail(fmt::format("Epic '{}' not found", prefix));
  const std::vector<Issue> members = model::service_structure::epic_issue_summary(ws.issues, prefix);
  const auto count = [&](Status status) {
    return std::count_if(members.begin(), members.end(), [&](const Issue& issue) { return issue.status == status; });
  };
  std::string text = fmt::format("## Epic {}: {}\n\n", epic->prefix, epic->name);
  if (epic->description) text += fmt::format("{}\n\n", *epic->description);
  if (epic->milestone_id) text += fmt::format("**Milestone:** {}\n", *epic->milestone_id);
  // Backlog and declined issues have no figure of their own, so the numbers need not add up: two
  // active, one done and two backlog print as "5 total, 2 active, 1 done".
  text += fmt::format("**Issues:** {} total, {} active, {} done\n", members.size(), count(Status::Active),
                      count(Status::Done));
  if (!members.empty()) {
    text += "\n### Issues\n\n";
    for (const Issue& issue : members) {
      text += fmt::format("- [{}] {} ({})\n", issue.id, issue.title, epic_status_word(issue.status));
    }
  }
  print_out(text);
  return 0;
}

// Returns a pointer into the vector, valid only while that vector is not modified, or null when no
// issue has the id.
const Issue* find_issue(const std::vector<Issue>& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.id == id; });
  return found == issues.end() ? nullptr : &*found;
}

// Finished means that no work is left, which is wider than done: declined and superseded issues
// count too. An entry whose issue cannot be found is unfinished, so it keeps its plan on the
// roadmap.
bool entry_finished(const std::vector<Issue>& issues, const model::plan::PlanEntry& entry) {
  const Issue* issue = find_issue(issues, entry.issue_id);
  return issue != nullptr &&
         (issue->status == Status::Done || issue->status == Status::Declined || issue->superseded_by.has_value());
}

int roadmap_show(const model::workspace::Workspace& ws, const model::plan::AllPlans& plans) {
  std::string text = "## Roadmap\n\n";
  int number = 0;
  for (const auto& named : plans.named_plans) {
    if (named.archived) continue;
    const auto& entries = named.plan.entries;
    // all_of is true for an empty range, so without the first test a plan with no entries would be
    // hidden as complete; instead it is listed as 0/0.
    const bool complete = !entries.empty() && !ws.issues.empty() &&
                          std::all_of(entries.begin(), entries.end(),
                                      [&](const auto& entry) { return entry_finished(ws.issues, entry); });
    if (complete) continue;
    // Counted after the skips, so the printed numbers run without gaps and zero at the end means
    // that nothing was listed.
    ++number;
    // Stricter than entry_finished: declined or superseded issues are not counted, yet they remain
    // in the total. A plan with one done, one declined and one active entry shows 1/3; once the
    // active one is done, the plan disappears instead of showing 2/3.
    const auto done = std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
      const Issue* issue = find_issue(ws.issues, entry.issue_id);
      return issue != nullptr && issue->status == Status::Done && !issue->superseded_by.has_value();
    });
    std::string suffix;
    if (named.milestone) {
      const auto milestone = std::find_if(ws.milestones.begin(), ws.milestones.end(),
                                          [&](const auto& m) { return m.milestone_id == *named.milestone; });
      // A milestone id without a matching record is shown as the raw id rather than dropped.
      suffix = fmt::format("  →  {}", milestone == ws.milestones.end() ? *named.milestone : milestone->title);
    }
    text += fmt::format("{}. **{}** — {}/{} done{}\n", number, named.name, done, entries.size(), suffix);
  }
  // Tests the counter because the text already holds the heading and is never empty.
  print_out(number == 0 ? std::string("No plans to show on the roadmap.") : text);
  return 0;
}

}  // namespace

// Works on the path from the command line as given and prints it in the same form, without
// resolving it first.
HandlerExit run_init(const main_cli::Cli& cli) {
  if (auto created = model::model_paths::init_project_store(cli.path); !created.ok()) return fail(created.error());
  const std::string folder = cli.path.string();
  print_out(fmt::format("Initialized olvet project store in {}\nStore: {}/.olvet/ (sharded)\n"
                        "Use the desktop UI to export markdown projections for humans.\n",
                        folder, folder));
  return 0;
}

HandlerExit run_epic(const fs::path& root, const main_cli::main_cli_epic::EpicCommand& command) {
  namespace e = main_cli::main_cli_epic;
  auto ws = load_workspace(root);
  if (const auto* create = std::get_if<e::New>(&command)) return epic_new(ws, *create);
  if (const auto* show = std::get_if<e::Show>(&command)) return epic_show(ws, *show);
  // Listing is the fallback for whatever is neither New nor Show, so a further command type would
  // end up here unless it gets its own test.
  return epic_list(ws);
}

HandlerExit run_roadmap(const fs::path& root, const main_cli::main_cli_roadmap::RoadmapCommand& command) {
  auto ws = load_workspace(root);
  const auto plans = model::plan::AllPlans::load(root);
  // Set is still accepted as a command but always ends in this failure; no plan is changed.
  if (std::holds_alternative<main_cli::main_cli_roadmap::Set>(command)) {
    return fail("Roadmap sequencing has been removed; Roadmap now lists plans automatically.");
  }
  return roadmap_show(ws, plans);
}

}  // namespace olvet::main_dispatch::handlers
