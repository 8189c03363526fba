/*
 * Counts how often labels, files and issue references occur in a workspace, and prints the issues
 * of linked projects. The counting reports share one path: a CountTable is filled through count
 * and then printed by print_counts or print_ref_counts, sorted because the table is a map. The
 * linked summary takes each project's state, loads its issues from a local path or a remote clone,
 * and formats them as one block; a project that cannot be read yields a text in its place, so the
 * others still appear.
 */
#include "src/model/cli/cli_render_catalog.hpp"

#include <ostream>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/service_linked_projects.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::cli_render_catalog {

namespace fs = std::filesystem;
using linked_projects::LinkedProjectState;
using model_types::Issue;
using model_types::Status;

namespace {

// try_emplace leaves an existing entry alone, so the first spelling stays while the count grows.
// Labels "CLI" and then "cli" share the key "cli": the first inserts "CLI" with 0 and raises it to
// 1, the second raises it to 2, and the report shows "CLI (2)".
void count(CountTable& table, std::string key, const std::string& text) {
  ++table.try_emplace(std::move(key), Counted{text, 0}).first->second.count;
}

// The member pointer selects which string list of the issue to count. A value listed twice in one
// issue counts twice.
CountTable exact_counts(const std::vector<Issue>& issues, std::vector<std::string> Issue::*field) {
  CountTable table;
  for (const Issue& issue : issues) {
    for (const std::string& value : issue.*field) count(table, value, value);
  }
  return table;
}

// Also used when a project has a path but its workspace fails to load, so both cases point the
// user to relink.
std::string unresolved_line(const LinkedProjectState& project) {
  return fmt::format("\n[{}] {} (unresolved — run `olvet relink {} <path>`)\n", project.key, project.label,
                     project.key);
}

// The counts line and the issues under each listed status, in the order read.
std::string project_block(const LinkedProjectState& project, const std::vector<Issue>& issues) {
  std::size_t active = 0;
  std::size_t backlog = 0;
  for (const Issue& issue : issues) {
    active += issue.status == Status::Active ? 1 : 0;
    backlog += issue.status == Status::Backlog ? 1 : 0;
  }
  // Declined issues count as done but are listed under no status.
  std::string text = fmt::format("\n[{}] {} ({} active, {} backlog, {} done)\n", project.key, project.label, active,
                                 backlog, issues.size() - active - backlog);
  // Each name serves both as the printed heading and as the text parsed into the status, so it
  // must be a spelling that status_from_str knows.
  for (std::string_view name : {"Active", "Backlog", "Done"}) {
    const Status status = model_types::status_from_str(name);
    bool heading = false;
    for (const Issue& issue : issues) {
      if (issue.status != status) continue;
      // The heading waits for the first matching issue, so a status without issues prints nothing.
      if (!heading) text += fmt::format("  {}\n", name);
      heading = true;
      text += fmt::format("    [{}/{}] {}\n", project.key, issue.id, issue.title);
    }
  }
  return text;
}

// Turns one project's state into text. Any state other than the two handled here ends in the
// unresolved line.
std::string summary_entry(const fs::path& root, const LinkedProjectState& project) {
  using State = LinkedProjectState;
  if (const auto* local = std::get_if<State::Resolved>(&project.state)) {
    auto loaded = workspace::Workspace::load(local->path);
    if (!loaded.ok()) return unresolved_line(project);
    return project_block(project, loaded->issues);
  }
  if (const auto* remote = std::get_if<State::RemoteAvailable>(&project.state)) {
    auto loaded = git_remote::remote::load_remote_issues(root, remote->repo);
    if (!loaded.ok()) {
      // A failed clone gives two entries: the cause first, then the hint to relink.
      return fmt::format("\n[{}] {} (remote: {} — clone failed: {})\n", project.key, project.label, remote->repo,
                         loaded.message()) +
             unresolved_line(project);
    }
    return project_block(project, loaded->issues);
  }
  return unresolved_line(project);
}

}  // namespace

CountTable collect_ref_counts(const std::vector<Issue>& issues, RefField field) {
  return exact_counts(issues, field == RefField::Links ? &Issue::links : &Issue::depends_on);
}

void print_counts(const CountTable& table, std::string_view empty_message, std::ostream& out) {
  if (table.empty()) {
    out << empty_message << '\n';
    return;
  }
  std::string text;
  for (const auto& [key, counted] : table) text += fmt::format("{} ({})\n", counted.text, counted.count);
  out << text;
}

void print_ref_counts(std::string_view heading, const CountTable& table, std::ostream& out) {
  std::string text = fmt::format("{}\n", heading);
  if (table.empty()) text += "  None\n";
  // Prints the key and not the stored text; for tables from collect_ref_counts the two are equal.
  for (const auto& [key, counted] : table) text += fmt::format("  {} ({})\n", key, counted.count);
  out << text;
}

void cli_labels(const workspace::Workspace& ws, std::ostream& out) {
  CountTable table;
  for (const Issue& issue : ws.issues) {
    for (const std::string& label : issue.labels) count(table, base::unicode::ascii_lower(label), label);
  }
  print_counts(table, "No labels found.", out);
}

void cli_files(const workspace::Workspace& ws, std::ostream& out) {
  print_counts(exact_counts(ws.issues, &Issue::files), "No files found.", out);
}

void cli_refs(const workspace::Workspace& ws, RefKind kind, std::ostream& out) {
  // Each test excludes the opposite kind, so Both passes the two of them and the blank line falls
  // between the tables.
  if (kind != RefKind::DependsOn) print_ref_counts("Links", collect_ref_counts(ws.issues, RefField::Links), out);
  if (kind == RefKind::Both) out << '\n';
  if (kind != RefKind::Links) {
    print_ref_counts("Depends on", collect_ref_counts(ws.issues, RefField::DependsOn), out);
  }
}

void cli_linked_summary(const fs::path& root, std::ostream& out) {
  const auto projects = service_linked_projects::load_linked_project_states(root);
  if (projects.empty()) {
    out << "\nNo linked projects configured. Run `olvet link <path>` to add one.\n";
    return;
  }
  // Each project is printed as soon as it is read: a slow clone shows what came before it.
  for (const LinkedProjectState& project : projects) out << summary_entry(root, project) << std::flush;
}

// Duplicate keys collapse in the set. The result is what validate_reference_values checks the
// project part of a cross-project reference against.
std::set<std::string> linked_project_keys(const fs::path& root) {
  std::set<std::string> keys;
  for (const LinkedProjectState& project : service_linked_projects::load_linked_project_states(root)) {
    keys.insert(project.key);
  }
  return keys;
}

}  // namespace olvet::model::cli::cli_render_catalog
