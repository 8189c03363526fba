// A titled text card of short sections, then the command to run next and the commands
// that must not run yet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olvet::main_dispatch::card {

struct Section {
  std::string title;
  std::vector<std::string> lines;

  friend bool operator==(const Section&, const Section&) = default;
};

struct DoNotRun {
  std::vector<std::string> commands;
  std::string reason;

  friend bool operator==(const DoNotRun&, const DoNotRun&) = default;
};

struct CommandCard {
  std::string title;
  std::vector<Section> sections;
  std::vector<std::string> recommended;
  std::optional<DoNotRun> do_not_run;

  friend bool operator==(const CommandCard&, const CommandCard&) = default;
};

CommandCard new_card(std::string title);
CommandCard section(CommandCard card, std::string title, std::vector<std::string> lines);
void add_recommended(CommandCard& card, std::string command);
void set_do_not_run(CommandCard& card, std::vector<std::string> commands, std::string reason);

// Blocks joined by one empty line; no final line feed.
std::string render(const CommandCard& card);
// The title, then "\n  " and each line.
std::string render_block(std::string_view title, const std::vector<std::string>& lines);

}  // namespace olvet::main_dispatch::card
