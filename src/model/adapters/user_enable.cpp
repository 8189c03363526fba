/*
 * Changes the two per-user host configuration files as one operation, with a backup run made
 * first. Registering also takes in-memory snapshots, removes the stdio "olvet" entry and then runs
 * the caller's installer; an error from either step restores both files. Removal works without
 * snapshots: it clears the user level, then visits the keys under "projects" in the Claude file
 * one by one. Both operations hand back the host actions together with the backup run.
 */
#include "src/model/adapters/user_enable.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "src/model/adapters/snapshot.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;
namespace ta = toolhost::adapters;

namespace {

std::string joined(const std::vector<std::string>& messages) { return fmt::format("{}", fmt::join(messages, "; ")); }

std::vector<fs::path> user_files(const UserAdapterPaths& paths) { return {paths.codex_config, paths.claude_config}; }

// The installer's registration with both files put back when it fails.
base::Result<ta::InstallReport> install_or_roll_back(const UserAdapterPaths& paths, const ta::HostInstall& installer,
                                                     const SnapshotList& snapshots) {
  const ta::HostInstall stdio =
      ta::HostInstall("olvet").server(ta::HostServer::stdio("olvet", paths.olvet_command, {"mcp"}));
  // The lambda brings an error from the removal and one from the install to the same outcome, so
  // the single rollback below serves both steps.
  base::Result<ta::InstallReport> outcome = [&]() -> base::Result<ta::InstallReport> {
    if (auto removed = stdio.remove_user_at(paths.codex_config, paths.claude_config); !removed) {
      return base::error(removed.message());
    }
    return installer.install_user_at(paths.codex_config, paths.claude_config);
  }();
  if (outcome) return outcome;
  const std::vector<std::string> failures = restore_files(snapshots);
  if (failures.empty()) return base::reworded(outcome.error(), fmt::format("{} (user host configuration was left unchanged)", outcome.message()));
  return base::reworded(outcome.error(), fmt::format("{} — and the rollback failed: {}", outcome.message(), joined(failures)));
}

// Matches by text: the label has to be the ta::display form of the path, as the caller passes it,
// or a skipped file goes unnoticed.
bool skipped(const ta::ActionList& actions, const std::string& label) {
  return std::ranges::any_of(actions, [&](const auto& pair) { return pair.first == label && pair.second.is_skipped(); });
}

}  // namespace

base::Result<UserAdapterReport> register_user_adapters(const UserAdapterPaths& paths,
                                                       const ta::HostInstall& installer) {
  SnapshotList snapshots;
  // Has to come before install_or_roll_back, whose first step may already rewrite the files.
  for (const fs::path& file : user_files(paths)) snapshots.emplace_back(file, snapshot_file(file));
  config_backup::BackupRun backup = config_backup::backup_files(paths.backup_root, user_files(paths));
  auto report = install_or_roll_back(paths, installer, snapshots);
  if (!report) return base::error(report.message());
  std::vector<std::string> failures;
  for (const auto& [file, snapshot] : snapshots) {
    // The stdio removal ran before the installer, so a file the installer then skipped may already
    // have lost its old entry; its snapshot brings that back.
    if (!skipped(report->actions, ta::display(file))) continue;
    if (auto restored = restore_file(file, snapshot); !restored) failures.push_back(restored.message());
  }
  if (!failures.empty()) return base::error(joined(failures));
  // The actions are moved out only now because the loop above still reads them.
  return UserAdapterReport{std::move(report->actions), std::move(backup)};
}

base::Result<UserAdapterReport> remove_user_adapters_with(const UserAdapterPaths& paths,
                                                          const ta::HostInstall& removal) {
  config_backup::BackupRun backup = config_backup::backup_files(paths.backup_root, user_files(paths));
  auto removed = removal.remove_user_at(paths.codex_config, paths.claude_config);
  if (!removed) return base::error(removed.message());
  ta::ActionList actions = std::move(removed->actions);
  // The keys are copied out first, since each removal below works on the same file they were read
  // from.
  std::vector<std::string> projects;
  // A file that is unreadable, does not parse or has no "projects" object leaves the list empty:
  // that is no error, and the user-level removal stands.
  if (const ta::ConfigText text = ta::read_config_text(paths.claude_config); text.readable()) {
    if (auto parsed = ta::parse_config_json(text.text); parsed && parsed->is_object()) {
      if (auto it = parsed->find("projects"); it != parsed->end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) projects.push_back(key);
      }
    }
  }
  std::ranges::sort(projects);
  for (const std::string& key : projects) {
    auto project = removal.remove_user_project_at(paths.claude_config, key);
    // Stops at the first failing project; the removals made before it stay in the file.
    if (!project) return base::error(project.message());
    for (auto& action : project->actions) actions.push_back(std::move(action));
  }
  return UserAdapterReport{std::move(actions), std::move(backup)};
}

}  // namespace olvet::model::adapters
