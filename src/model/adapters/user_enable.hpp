#pragma once
// Registering both tool hubs in the agent hosts' per-user configuration files, and
// taking them out again, with the product's safety net: both files copied into a
// backup folder and snapshotted before anything is written, put back exactly when the
// registration fails, and a file the installer skipped put back as well.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.hpp"
#include "src/model/config_backup.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace olvet::model::adapters {

// Everything a user-level registration needs. It holds the hubs' bearer tokens in
// memory only.
struct UserAdapterPaths {
  std::filesystem::path codex_config;
  std::filesystem::path claude_config;
  std::string olvet_command;
  std::string morvex_command;
  std::string olvet_token;
  std::string morvex_token;
  std::filesystem::path backup_root;
};

struct UserAdapterReport {
  toolhost::adapters::ActionList actions;
  std::optional<config_backup::BackupRun> backup;  // always filled by the operations here
};

// Backup, snapshots, the older stdio "olvet mcp" registration taken out, then the
// installer's servers put into both files. A failure rolls both files back and says
// whether that worked; a file the installer skipped is put back from its snapshot.
base::Result<UserAdapterReport> register_user_adapters(const UserAdapterPaths& paths,
                                                       const toolhost::adapters::HostInstall& installer);

// Backup, then the removal installer's servers taken out of both files at user level
// and out of every Claude Code per-project entry (keys in ascending order). Nothing is
// rolled back.
base::Result<UserAdapterReport> remove_user_adapters_with(const UserAdapterPaths& paths,
                                                          const toolhost::adapters::HostInstall& removal);

}  // namespace olvet::model::adapters
