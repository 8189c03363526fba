/*
 * Turns reports from setup, agent checks, sync and backup into the sentences the home shell shows.
 * The functions keep no state: each tests its cases in order and returns at the first that fits,
 * so where several apply, the order of the tests decides which message wins.
 */
#include "src/ui/home/shell_tasks.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace olvet::ui::home::shell_tasks {

namespace {

// One name comes out alone, and three come out as "a and b and c".
std::string joined(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, " and ")); }

}  // namespace

std::string setup_banner_line(const mcp::setup::SetupReport& report) {
  std::vector<std::string> failed;
  for (const auto& probe : report.probes) {
    if (!probe.outcome.answering()) failed.push_back(probe.name);
  }
  // A server that does not answer is reported before registration and supervision, since agents
  // cannot reach it whatever those say.
  if (!failed.empty()) {
    return fmt::format("Setup did not finish: {} did not start, so your agent cannot reach it yet.", joined(failed));
  }
  const auto* told = std::get_if<std::vector<std::string>>(&report.registration);
  // A registration that holds no list and one that holds an empty list read the same here: no
  // agent tool was told.
  if (told == nullptr || told->empty()) {
    return "Your servers are running, but your agent tools were not told about them. Open Settings to see what failed.";
  }
  std::vector<std::string> unsupervised;
  for (const auto& hub : report.hubs) {
    if (!std::holds_alternative<mcp::setup::Supervised>(hub.supervision)) unsupervised.push_back(hub.name);
  }
  if (!unsupervised.empty()) {
    return fmt::format("Olvet is ready to use now, but {} may not start again after a restart.", joined(unsupervised));
  }
  return "Setup finished. Olvet and MORVEX are running, and your agent tools can reach them.";
}

std::string agents_text(const std::vector<toolhost::adapters::HostReadinessReport>& hosts) {
  if (hosts.empty()) return "agent setup unchecked";
  if (std::any_of(hosts.begin(), hosts.end(), [](const auto& h) { return !h.configured; })) {
    return "agent setup needs attention";
  }
  // One source shared by every host gives a specific text; one "user" and one "repository" fall
  // through to the general line. `all_of` is true for an empty list, so the early return for no
  // hosts must come first.
  const auto every = [&](std::string_view source) {
    return std::all_of(hosts.begin(), hosts.end(), [&](const auto& h) { return h.effective_source == source; });
  };
  if (every("user")) return "agents configured globally";
  if (every("repository")) return "agents configured through repo";
  if (every("both")) return "agents configured globally + repo";
  return "agents configured";
}

std::string agent_sync_message(const main_dispatch::handlers::handlers_status::CodeBranchReport& branch) {
  if (branch.diverged) {
    return "Olvet says this project changed on this computer and another computer. Please combine the project file "
           "changes and sync safely.";
  }
  // An unknown count is treated like 0 and gets the last message. Divergence is tested first
  // because such a branch can also be behind.
  if (branch.behind_by && *branch.behind_by != 0) {
    return "Olvet says this computer has local project file changes and is missing updates. Please review the "
           "changes and sync safely.";
  }
  return "Olvet says this computer has local project file changes. Please review the changes and sync safely.";
}

std::string_view sync_modal_title(const model::git_remote::integration::SyncReport& report) {
  using R = model::git_remote::integration::SyncReport;
  if (std::holds_alternative<R::FastForwarded>(report.value)) return "Project updated";
  if (std::holds_alternative<R::Published>(report.value)) return "Project shared";
  if (std::holds_alternative<R::Current>(report.value)) return "Everything is current";
  // Any other outcome lands here, so a new kind of report gets this title until it has a case of
  // its own.
  return "Project files need attention";
}

std::string backup_result_line(const base::Result<model::project_backup::BackupReport>& outcome) {
  if (!outcome.ok()) return outcome.message();
  const std::string path = outcome->path.string();
  // Both facts are needed: a file that includes the store but was not verified gets the incomplete
  // line below.
  if (outcome->includes_store && outcome->verified) {
    return fmt::format("Backed up to {} \xe2\x80\x94 code history and issues, in one file.", path);
  }
  return fmt::format("{} was written, but it is NOT a complete backup of this project.", path);
}

}  // namespace olvet::ui::home::shell_tasks
