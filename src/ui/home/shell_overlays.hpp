#pragma once
// The home shell's drawn pieces that its view shares with the status modal, and the
// modal itself: its own file, so that the shell's large view compiles apart from it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "src/ui/home/shell_work.hpp"
#include "src/ui/home/status_facts.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::mod {

// A line-drawn icon of the given size, for its paths to go in.
Node outline_icon(std::string size);
// A modal's title row with its close button.
Node modal_head(std::string_view title, std::function<void(const Event&)> close);

// What the status modal's buttons start.
struct StatusModalWork {
  ShellState s;
  std::filesystem::path workspace;
  Window window;
  Dialogs dialogs;
  Task<SyncOutcome> sync_task;
  Task<std::string> backup_task;
  Task<status_facts::ConflictResolution> resolve_task;
};

// The project status modal: the chip's words, the conflicts to choose for, backup and
// catch-up (or what blocks it and the message for the agent).
Node status_modal(const StatusModalWork& w, const status_facts::ShellStatusFacts& facts,
                  const status_facts::DurabilityChip& chip, const std::function<void(const Event&)>& close);

}  // namespace olvet::ui::home::mod
