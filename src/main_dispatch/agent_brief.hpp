#pragma once
// The working protocol for AI agents in a repository: the built-in text, or the user's own
// `~/.olvet/brief.md`, with the project's charter appended when it has one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace olvet::main_dispatch {

// The built-in protocol text, compiled in from the Markdown file beside this header.
std::string_view builtin_agent_brief();

// The home directory for the override: HOME when set and UTF-8, else USERPROFILE; nothing
// when the chosen value is empty (an empty HOME does not fall back).
std::optional<std::filesystem::path> brief_home_dir();

// Never fails: an override that cannot be read as UTF-8 gives the built-in text, and a
// charter that cannot be loaded leaves the text alone.
std::string agent_brief(const std::filesystem::path& root);

}  // namespace olvet::main_dispatch
