/*
 * Collects a card's parts and renders them as text blocks: title, sections in the order added, the
 * recommended commands, then the ones to hold back.
 */
#include "src/main_dispatch/card.hpp"

#include <utility>

namespace olvet::main_dispatch::card {

CommandCard new_card(std::string title) {
  CommandCard card;
  card.title = std::move(title);
  return card;
}

// Takes and returns the card by value, so calls can be chained; the result must be kept.
CommandCard section(CommandCard card, std::string title, std::vector<std::string> lines) {
  card.sections.push_back(Section{std::move(title), std::move(lines)});
  return card;
}

void add_recommended(CommandCard& card, std::string command) { card.recommended.push_back(std::move(command)); }

// Replaces an earlier entry instead of adding to it.
void set_do_not_run(CommandCard& card, std::vector<std::string> commands, std::string reason) {
  card.do_not_run = DoNotRun{std::move(commands), std::move(reason)};
}

// Without lines the result is just the title.
std::string render_block(std::string_view title, const std::vector<std::string>& lines) {
  std::string out(title);
  for (const std::string& line : lines) {
    out += "\n  ";
    out += line;
  }
  return out;
}

std::string render(const CommandCard& card) {
  std::string out = card.title;
  const auto add_block = [&out](std::string_view title, const std::vector<std::string>& lines) {
    out += "\n\n";
    out += render_block(title, lines);
  };
  for (const Section& s : card.sections) {
    // A section without lines leaves no trace, not even its title.
    if (!s.lines.empty()) add_block(s.title, s.lines);
  }
  if (!card.recommended.empty()) add_block("Recommended Next Command", card.recommended);
  if (card.do_not_run) {
    // Works on a copy, as the card is const. The reason line is added even when no commands are
    // listed.
    std::vector<std::string> lines = card.do_not_run->commands;
    lines.push_back("reason: " + card.do_not_run->reason);
    add_block("Do Not Run Yet", lines);
  }
  return out;
}

}  // namespace olvet::main_dispatch::card
