/*
 * Assembles the agent brief: the user's override if it is readable, otherwise the built-in text,
 * followed by the project's charter. Failures along the way become an absent value, so the caller
 * gets a text in each case.
 */
#include "src/main_dispatch/agent_brief.hpp"

#include <cstdlib>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/service_charter.hpp"

namespace olvet::main_dispatch {

namespace {

// Unset and invalid UTF-8 both give `nullopt`; a variable set to nothing gives an empty string.
std::optional<std::string> utf8_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::unicode::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_override(const std::filesystem::path& home) {
  // A regular file only: a FIFO or device named brief.md must not block the command.
  auto text = base::atomic_file::read_regular_file(home / ".olvet" / "brief.md");
  // An empty file passes this test and so replaces the built-in text with nothing.
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::filesystem::path> brief_home_dir() {
  auto home = utf8_variable("HOME");
  if (!home) home = utf8_variable("USERPROFILE");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home);
}

std::string agent_brief(const std::filesystem::path& root) {
  std::optional<std::string> base_text;
  if (auto home = brief_home_dir()) base_text = read_override(*home);
  std::string text = base_text ? std::move(*base_text) : std::string(builtin_agent_brief());
  auto charter = model::service_charter::load_charter(root);
  if (!charter.ok() || !charter->has_value()) return text;
  // The empty test must come first, as `back()` needs a character. Text "a" becomes "a\n\n---\n\n"
  // before the charter; the blank line keeps Markdown from reading "a" as a heading.
  if (text.empty() || text.back() != '\n') text += '\n';
  text += "\n---\n\n";
  text += model::service_charter::render_charter(**charter);
  return text;
}

}  // namespace olvet::main_dispatch
