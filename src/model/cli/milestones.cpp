/*
 * Creates a milestone by building it, appending it to the workspace and saving, or formats the
 * existing ones as a list.
 */
#include "src/model/cli/milestones.hpp"

#include <ostream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::milestones {

base::Status cli_milestone_new(workspace::Workspace& ws, const service_release::NewMilestoneInput& input,
                               std::ostream& out) {
  auto built = service_release::build_milestone(ws, input);
  if (!built.ok()) return built.error();
  // Formatted before the move below empties built, but written only after the save, so a failed
  // save announces nothing.
  const std::string line = fmt::format("Created milestone [{}] {}\n", built->milestone_id, built->title);
  ws.milestones.push_back(std::move(*built));
  if (auto saved = ws.save(); !saved) return saved;
  out << line;
  return base::ok();
}

void cli_milestone_list(const workspace::Workspace& ws, std::ostream& out) {
  if (ws.milestones.empty()) {
    out << "No milestones.\n";
    return;
  }
  std::string text;
  for (const model_types::Milestone& m : ws.milestones) {
    // A target version of 1.2 adds " → v1.2" to the end of the line; without a target the line
    // stops after the status.
    const std::string target = m.target_version ? fmt::format(" → v{}", *m.target_version) : std::string();
    text += fmt::format("[{}] {} [{}]{}\n", m.milestone_id, m.title,
                        base::unicode::ascii_upper(model_types::milestone_status_word(m.status)), target);
  }
  out << text;
}

}  // namespace olvet::model::cli::milestones
