#pragma once
// The texts of the home shell's background work: the setup bar's sentence after setup,
// the footer's agents text, the message to hand an agent when the code branch cannot be
// caught up, the sync details modal's title, and the backup's result line.

#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/mcp/setup.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/project_backup.hpp"
#include "toolhost/src/adapters/readiness.hpp"

namespace olvet::ui::home::shell_tasks {

inline constexpr std::string_view kSetupIncomplete = "Olvet is not set up for your agent tools on this computer yet.";
inline constexpr std::string_view kFinishSetup = "Finish setup";
inline constexpr std::string_view kFinishingSetup = "Finishing setup\xe2\x80\xa6";
inline constexpr std::string_view kSetupDidNotFinish =
    "Setup did not finish. Open a terminal and run: olvet setup --user";
inline constexpr std::string_view kUpdatingProject = "Updating project\xe2\x80\xa6";
inline constexpr std::string_view kUpdateTaskFailed = "Update task failed to run.";
inline constexpr std::string_view kBackingUp = "Backing up\xe2\x80\xa6";
inline constexpr std::string_view kBackupDidNotRun = "The backup did not run.";

std::string setup_banner_line(const mcp::setup::SetupReport& report);
std::string agents_text(const std::vector<toolhost::adapters::HostReadinessReport>& hosts);
std::string agent_sync_message(const main_dispatch::handlers::handlers_status::CodeBranchReport& branch);
std::string_view sync_modal_title(const model::git_remote::integration::SyncReport& report);
std::string backup_result_line(const base::Result<model::project_backup::BackupReport>& outcome);

}  // namespace olvet::ui::home::shell_tasks
