#pragma once
// The readable Markdown copy of a project (README.md, issues.md, adrs.md, project.md)
// for people who do not use the program, and the guards of whoever writes it: a
// destination never lies inside the project or its repository, and nothing that
// exists is overwritten.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::project_store::plan_types {
struct PlanEntryStore;
}  // namespace olvet::model::project_store::plan_types

namespace olvet::model::workspace {
struct Workspace;
struct Snapshot;
}  // namespace olvet::model::workspace

namespace olvet::model::markdown_export {

// The first line of every export file.
inline constexpr std::string_view kExportBanner =
    "<!-- Readable Olvet export. Editing this copy does not change Olvet. -->";

struct ExportFile {
  std::string name;      // relative to the export folder or ZIP root
  std::string contents;  // UTF-8

  friend bool operator==(const ExportFile&, const ExportFile&) = default;
};

// README.md, issues.md, adrs.md and project.md of the project at `root`, or the error
// of reading it unchanged.
base::Result<std::vector<ExportFile>> build_everything(const std::filesystem::path& root);
std::string issues_markdown(const workspace::Workspace& ws);
std::string adrs_markdown(const workspace::Workspace& ws);
// project.md: charter, plans, milestones, roadmap, version data, people and epics.
std::string project_markdown(const workspace::Snapshot& snapshot);

// "- **label:** value" with the value trimmed; nothing for a blank value.
void field(std::string& out, std::string_view label, std::string_view value);
// A "### title" block with the text trimmed; nothing for a blank text.
void block(std::string& out, std::string_view title, std::string_view text);
// One line per entry ("id" for a local entry, "key:id" otherwise); "No entries." for none.
void plan_entries(std::string& out, const std::vector<project_store::plan_types::PlanEntryStore>& entries);

// Creates the file exclusively (mode 0666 before the umask) and writes the bytes; a
// failed write removes the file again. `label` names what is written in messages.
base::Status write_new_contents(const std::filesystem::path& destination, std::string_view label,
                                std::string_view contents);
// Refuses a destination that is, or lies below, the project folder or its repository's
// main working folder, judged by its nearest existing ancestor with links resolved.
base::Status reject_project_destination(const std::filesystem::path& project_root,
                                        const std::filesystem::path& destination);
// The message of a failed creation: an existing path asks for a new name.
std::string create_error(std::string_view label, const std::filesystem::path& destination, std::error_code error);

}  // namespace olvet::model::markdown_export
