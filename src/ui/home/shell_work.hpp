#pragma once
// The home shell's own signals and the background work it starts (status facts, setup,
// catch-up, backup, conflict resolution, the restore check): apart from the shell's
// view, which needs none of the model's git and setup code.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/model/git_remote/integration.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/home/issues.hpp"
#include "src/ui/home/mod_types.hpp"
#include "src/ui/home/status_facts.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::mod {

using inspector::V3RestoreHandoff;
using model::git_remote::integration::SyncReport;
using status_facts::ShellStatusFacts;

// The shell's own signals.
struct ShellState {
  Signal<V3Mode> mode;
  Signal<bool> timeline_open;
  Signal<bool> people_open;
  Signal<bool> settings_open;
  Signal<LeftPanelMode> left_panel;
  Signal<std::optional<std::string>> sync_status;
  Signal<bool> syncing;
  Signal<std::optional<SyncReport>> sync_report;
  Signal<bool> sync_modal_open;
  Signal<bool> status_modal_open;
  Signal<bool> agent_message_copied;
  Signal<std::optional<std::string>> backup_result;
  Signal<bool> backing_up;
  Signal<std::optional<std::string>> setup_banner;
  Signal<bool> setup_offered;
  Signal<bool> switcher_open;
  Signal<ShellStatusFacts> status_facts;
  Signal<std::optional<std::string>> selected_target;
  Signal<std::optional<V3RestoreHandoff>> restore_handoff;
  Signal<bool> resolving;
  Signal<std::optional<std::string>> resolve_result;
};

ShellState make_state(Cx& cx);

// The status facts at mount and 15 seconds after each computation ends, written only
// when they differ. The function it gives computes them again now (once more after the
// running computation, when one runs): after a save ended, and when the status modal opens.
std::function<void()> status_poll(Cx& cx, const std::filesystem::path& workspace,
                                  const Signal<status_facts::ShellStatusFacts>& facts);
// Setup is only checked at mount; "Finish setup" runs it.
void setup_check(Cx& cx, const std::filesystem::path& workspace, const ShellState& s);
void finish_setup(const Task<std::string>& task, const std::filesystem::path& workspace, const ShellState& s);

using SyncOutcome = std::pair<std::string, std::optional<model::git_remote::integration::SyncReport>>;
void catch_up(const Task<SyncOutcome>& task, const std::filesystem::path& workspace, const ShellState& s,
              bool from_modal);
void back_up(const Dialogs& dialogs, const Task<std::string>& task, const std::filesystem::path& workspace,
             const ShellState& s);
// One side for every conflicting record, on the pool; the facts drop the conflicts once
// it worked, and the next poll reads them again.
void resolve_conflicts(const Task<status_facts::ConflictResolution>& task, const std::filesystem::path& workspace,
                       const ShellState& s, const status_facts::ConflictChoice& choice);
// Whether a done issue's landing can be restored, on the pool; the answer is dropped
// when another target was opened meanwhile.
void check_restore(const std::filesystem::path& workspace, const ShellState& s, const std::weak_ptr<void>& alive,
                   const std::string& id, const issue_projection::V3IssueRow& row);

}  // namespace olvet::ui::home::mod
