/*
 * Renders a loaded project snapshot as Markdown texts held in memory, and separately guards the
 * step that puts such texts on disk. build_everything loads one read-only snapshot and passes it
 * to the renderers, which append to a growing string through field and block, so blank values
 * leave no trace. The two halves are not joined here: build_everything neither checks a
 * destination nor writes. A caller therefore has to run reject_project_destination before
 * write_new_contents, which looks only at whether the file itself exists.
 */
#include "src/model/markdown_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_types.hpp"
#include "src/model/project_store/plan_types.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::markdown_export {

namespace fs = std::filesystem;
using model_types::Issue;

namespace {

std::string joined(const std::vector<std::string>& values) { return fmt::format("{}", fmt::join(values, ", ")); }

// The view points into the optional's own string, so the optional must outlive it. The calls here
// pass it straight to field, which copies the text before it returns.
std::string_view or_empty(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

// kExportBanner has no line end of its own; the line feed in front of the hash sign ends the
// banner line and lets the heading start on the second line.
void start_file(std::string& out, std::string_view heading) {
  out += kExportBanner;
  out += "\n# ";
  out += heading;
  out += "\n\n";
}

// Relies on field and block to drop blank values, so an issue without owner or milestone simply
// has fewer bullets. The ownership epoch is the exception: as a number it is never blank, and an
// epoch of 0 still prints.
void issue_markdown(std::string& out, const Issue& issue) {
  out += fmt::format("## [{}] {}\n\n", issue.id, issue.title);
  field(out, "Status", base::enum_words::label(issue.status));
  field(out, "Document", issue.source_file);
  field(out, "Section", issue.section);
  field(out, "Recorded", or_empty(issue.recorded_at));
  field(out, "Started", or_empty(issue.started_at));
  field(out, "Closed", or_empty(issue.closed_at));
  field(out, "Milestone", or_empty(issue.milestone));
  field(out, "Owner", or_empty(issue.owner_id));
  field(out, "Ownership epoch", std::to_string(issue.ownership_epoch));
  field(out, "Completed by", or_empty(issue.completed_by));
  field(out, "Base commit", or_empty(issue.base_commit));
  field(out, "Decomposed from", or_empty(issue.decomposed_from));
  field(out, "Superseded by", or_empty(issue.superseded_by));
  field(out, "Retirement reason", issue.retire_reason);
  field(out, "Files", joined(issue.files));
  field(out, "Labels", joined(issue.labels));
  field(out, "Links", joined(issue.links));
  field(out, "Depends on", joined(issue.depends_on));
  field(out, "Decisions", joined(issue.decision_refs));
  field(out, "Decomposed into", joined(issue.decomposed_into));
  // Extra fields use their key as the label unchanged and follow the container's own order; one
  // with a blank value is dropped like the fixed fields.
  for (const auto& [key, value] : issue.extra_fields) field(out, key, value);
  block(out, "Description", issue.description);
  block(out, "Resolution", issue.resolution);
  if (!issue.comments.empty()) {
    out += "### Discussion\n\n";
    for (const auto& comment : issue.comments) {
      // The author is trimmed first, so a name of white space alone also becomes "Unknown". The
      // comment's text is inserted as recorded, without trimming.
      const std::string author = base::unicode::trim(comment.author);
      out += fmt::format("#### {} \u2014 {}\n\n{}\n\n", author.empty() ? "Unknown" : author, comment.at, comment.text);
    }
  }
  if (!issue.ownership_history.empty()) {
    out += "### Ownership history\n\n";
    for (const auto& entry : issue.ownership_history) {
      // Absent owners are written as "none" here instead of being dropped, because they sit in the
      // middle of a sentence. The line is left open so that an optional reason can join the same
      // bullet before the line feed.
      out += fmt::format("- **{} \u2014 {}:** actor `{}`, owner `{}`, previous `{}`, epoch {}", entry.recorded_at,
                         base::enum_words::label(entry.kind), entry.actor_id, entry.owner_id.value_or("none"),
                         entry.previous_owner_id.value_or("none"), entry.ownership_epoch);
      if (entry.reason) out += fmt::format(" \u2014 {}", *entry.reason);
      out += '\n';
    }
    out += '\n';
  }
  if (issue.version_impact) {
    out += "### Version impact\n\n";
    field(out, "Impact", base::enum_words::word(issue.version_impact->impact));
    field(out, "Facts", joined(issue.version_impact->facts));
  }
  // The blank line before the dashes is needed: in Markdown, dashes directly below a line of text
  // turn that text into a heading instead of drawing a rule.
  out += "\n---\n\n";
}

// The nearest existing path at or above `path`, or nothing when none has readable metadata.
std::optional<fs::path> nearest_existing(fs::path path) {
  // A level whose status cannot be read is passed over like a missing one. The climb ends at the
  // filesystem root, which is its own parent, or at the first component of a relative path, which
  // has none.
  for (;;) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (!ec && fs::exists(status)) return path;
    if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
    path = path.parent_path();
  }
}

// Compares whole components, so "/w/app2" is not within "/w/app" although the text begins alike,
// while a path is within itself. The test is purely lexical: both paths must already be canonical,
// or a link or ".." would mislead it.
bool within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

}  // namespace

// Only the ends are trimmed; a line break inside the value is kept. Temporaries such as the result
// of joined may be passed, because the text is copied into out before the call returns.
void field(std::string& out, std::string_view label, std::string_view value) {
  const std::string_view trimmed = base::unicode::trim_view(value);
  if (trimmed.empty()) return;
  out += fmt::format("- **{}:** {}\n", label, trimmed);
}

// The leading line feed sets the heading apart from a bullet list that field has just written, and
// the trailing blank line lets the next section start cleanly.
void block(std::string& out, std::string_view title, std::string_view text) {
  const std::string_view trimmed = base::unicode::trim_view(text);
  if (trimmed.empty()) return;
  out += fmt::format("\n### {}\n\n{}\n\n", title, trimmed);
}

void plan_entries(std::string& out, const std::vector<project_store::plan_types::PlanEntryStore>& entries) {
  if (entries.empty()) {
    out += "No entries.\n\n";
    return;
  }
  for (const auto& entry : entries) {
    // With issue ISS-07, the key "local" gives "- ISS-07" and the key "web" gives "- web:ISS-07",
    // the form that model_cross_refs reads.
    if (entry.project_key == "local") {
      out += fmt::format("- {}\n", entry.issue_id);
    } else {
      out += fmt::format("- {}:{}\n", entry.project_key, entry.issue_id);
    }
  }
  out += '\n';
}

// Issues keep the workspace's order and are not filtered by status, so closed ones are exported
// too.
std::string issues_markdown(const workspace::Workspace& ws) {
  std::string out;
  start_file(out, "Issues");
  if (ws.issues.empty()) {
    out += "No issues were recorded.\n";
    return out;
  }
  for (const auto& issue : ws.issues) issue_markdown(out, issue);
  return out;
}

std::string adrs_markdown(const workspace::Workspace& ws) {
  std::string out;
  start_file(out, "Decisions and ADRs");
  if (ws.decisions.empty()) {
    out += "No decisions or ADRs were recorded.\n";
    return out;
  }
  for (const auto& decision : ws.decisions) {
    // The body comes whole from service_decisions; only the two times and the closing rule are
    // added here. Without a closed_at there is no Closed line.
    out += service_decisions::adr_markdown(decision);
    out += "\n### Complete timestamps\n\n";
    field(out, "Recorded", decision.recorded_at);
    field(out, "Closed", or_empty(decision.closed_at));
    out += "\n\n---\n\n";
  }
  return out;
}

// Needs the whole snapshot, because charter and plans live in the store while the other sections
// come from the workspace. Each section heading is written even when there is nothing below it,
// followed by a sentence saying so.
std::string project_markdown(const workspace::Snapshot& snapshot) {
  const workspace::Workspace& ws = snapshot.workspace;
  const auto& store = snapshot.store;
  std::string out;
  start_file(out, "Project details");

  out += "## Charter\n\n";
  if (!store.charter) {
    out += "No charter was recorded.\n\n";
  } else {
    field(out, "Purpose", store.charter->purpose);
    field(out, "Audience", store.charter->audience);
    field(out, "Success", store.charter->success);
    field(out, "Non-goals", store.charter->non_goals);
    field(out, "Created", store.charter->created_at);
    field(out, "Updated", store.charter->updated_at);
  }

  out += "## Plans\n\n";
  const auto& named = store.named_plans;
  if (!named.active_plan_id) {
    field(out, "Active plan", "Backlog");
  } else {
    // Starts as the fallback for an active id that matches no plan; the id is printed beside the
    // name, so such a reference stays visible. With plan p2 named Beta active, the line reads
    // "Beta (`p2`)".
    std::string_view name = "Unknown named plan";
    for (const auto& plan : named.plans) {
      if (plan.plan_id == *named.active_plan_id) {
        name = plan.name;
        break;
      }
    }
    field(out, "Active plan", fmt::format("{} (`{}`)", name, *named.active_plan_id));
  }
  out += "\n### Backlog\n\n";
  // The backlog is the store's own plan and is not among the named ones, so it is listed first
  // whichever plan is active. Archived plans are listed too, marked by their Archived line.
  plan_entries(out, store.plan.entries);
  for (const auto& plan : named.plans) {
    out += fmt::format("### {}\n\n", plan.name);
    field(out, "Plan ID", plan.plan_id);
    field(out, "Archived", plan.archived ? "yes" : "no");
    field(out, "Milestone", or_empty(plan.milestone_id));
    plan_entries(out, plan.entries);
  }

  out += "## Milestones\n\n";
  if (ws.milestones.empty()) out += "No milestones were recorded.\n\n";
  for (const auto& milestone : ws.milestones) {
    out += fmt::format("### {} \u2014 {}\n\n", milestone.milestone_id, milestone.title);
    field(out, "Status", base::enum_words::label(milestone.status));
    field(out, "Target version", or_empty(milestone.target_version));
    field(out, "Recorded", milestone.recorded_at);
    field(out, "Closed", or_empty(milestone.closed_at));
  }

  out += "## Roadmap\n\n";
  if (ws.roadmap.empty()) {
    out += "No roadmap entries were recorded.\n\n";
  } else {
    for (const auto& entry : ws.roadmap) out += fmt::format("- {}\n", entry);
    out += '\n';
  }

  out += "## Version\n\n";
  if (!ws.version_config) {
    out += "No managed version source was recorded.\n\n";
  } else {
    field(out, "Source file", ws.version_config->source_file);
    field(out, "Source kind", base::enum_words::label(ws.version_config->source_kind));
  }
  out += "### Version history\n\n";
  if (ws.version_history.empty()) out += "No version history was recorded.\n\n";
  for (const auto& entry : ws.version_history) {
    out += fmt::format("- **{}** \u2014 {} {} ({}) \u2014 {}\n", entry.version, entry.subject_kind, entry.subject_id,
                       entry.subject_name, entry.recorded_at);
  }
  out += '\n';

  out += "## People\n\n";
  if (ws.people.empty()) out += "No people were recorded.\n\n";
  for (const auto& person : ws.people) {
    out += fmt::format("### {}\n\n", person.name);
    field(out, "User ID", person.user_id);
    field(out, "Title", or_empty(person.title));
    field(out, "Bio", or_empty(person.bio));
    field(out, "Avatar", or_empty(person.avatar));
  }

  out += "## Epics\n\n";
  if (ws.epics.empty()) out += "No epics were recorded.\n";
  for (const auto& epic : ws.epics) {
    out += fmt::format("### {} \u2014 {}\n\n", epic.prefix, epic.name);
    field(out, "Description", or_empty(epic.description));
    field(out, "Milestone", or_empty(epic.milestone_id));
  }
  return out;
}

// A failed load returns its error before any file is built, so the result is either the full set
// or none. All the files come from the same snapshot and therefore agree with each other.
base::Result<std::vector<ExportFile>> build_everything(const fs::path& root) {
  auto snapshot = workspace::Workspace::load_read_only_snapshot(root);
  if (!snapshot.ok()) return snapshot.error();
  std::string readme(kExportBanner);
  readme +=
      "\n# Olvet project export\n\nThis folder is a readable, portable copy of your project work.\n\nEditing these "
      "files does not change Olvet. Olvet's restorable backup is a separate feature.\n\n- `issues.md` \u2014 every "
      "issue, including its recorded discussion and history\n- `adrs.md` \u2014 every decision / ADR\n- "
      "`project.md` \u2014 charter, plans, milestones, roadmap, versions, people, and epics\n";
  std::vector<ExportFile> files;
  files.push_back({"README.md", std::move(readme)});
  files.push_back({"issues.md", issues_markdown(snapshot->workspace)});
  files.push_back({"adrs.md", adrs_markdown(snapshot->workspace)});
  files.push_back({"project.md", project_markdown(*snapshot)});
  return files;
}

std::string create_error(std::string_view label, const fs::path& destination, std::error_code error) {
  // Comparing with the portable condition matches the EEXIST that write_new_contents takes from
  // errno. The label is used only for the other errors.
  if (error == std::errc::file_exists) {
    return fmt::format("{} already exists. Choose a new name so nothing is overwritten.", destination.string());
  }
  return fmt::format("Could not create {}: {}", label, error.message());
}

base::Status write_new_contents(const fs::path& destination, std::string_view label, std::string_view contents) {
  // O_EXCL makes the existence test and the creation one step, so a file that appears just
  // beforehand is still not overwritten. A symbolic link at the final name is refused as well.
  base::owned_fd::OwnedFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return base::error(create_error(label, destination, std::error_code(errno, std::generic_category())));
  base::Status written = base::atomic_file::write_all(fd.get(), contents);
  // Some file systems report a failed write only on close, so its result counts too; an earlier
  // write error keeps precedence.
  if (const int err = fd.close(); err != 0 && written.ok()) written = base::error(std::strerror(err));
  // Reached only after this call created the file, so the removal cannot hit one that was there
  // before. Leaving the partial file would make a retry under the same name fail as already
  // existing.
  if (!written.ok()) {
    (void)::unlink(destination.c_str());
    return base::reworded(written.error(), fmt::format("Could not write the {}: {}", label, written.message()));
  }
  return base::ok();
}

base::Status reject_project_destination(const fs::path& project_root, const fs::path& destination) {
  std::error_code ec;
  const fs::path project = fs::canonical(project_root, ec);
  if (ec) return base::error(fmt::format("Could not locate the project folder: {}", ec.message()));
  // The repository that holds the project, also when the project is a folder inside it.
  auto enclosing = git_remote::runtime::find_repo_root(project);
  // Without an enclosing repository the project folder stands in, and the second test below then
  // equals the first. For a project at /w/app/docs in a repository at /w/app, a destination under
  // /w/app/out is refused and one under /w/exports passes.
  const fs::path repository =
      fs::canonical(git_remote::runtime::canonical_workspace_root(enclosing.ok() ? *enclosing : project), ec);
  if (ec) return base::error(fmt::format("Could not locate the canonical project folder: {}", ec.message()));
  // The destination itself usually does not exist yet and so cannot be made canonical; resolving
  // its nearest existing ancestor still reveals a link that leads back into the project.
  const auto existing = nearest_existing(destination);
  if (!existing) return base::error(fmt::format("Could not locate the destination for {}", destination.string()));
  const fs::path resolved = fs::canonical(*existing, ec);
  if (ec) return base::error(fmt::format("Could not locate the export destination: {}", ec.message()));
  if (within(resolved, project) || within(resolved, repository)) {
    return base::error("Choose a destination outside this project so the export cannot change project files.");
  }
  return base::ok();
}

}  // namespace olvet::model::markdown_export
