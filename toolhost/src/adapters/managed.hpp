#pragma once
// Two careful editors of files that belong to the user: one keeps a fenced block of
// text current in an agent instruction file (CLAUDE.md, AGENTS.md) without touching
// the prose around it, the other keeps one line in a directory's .gitignore. A file
// that exists but cannot be read as text is never overwritten: the step is skipped.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace toolhost::adapters {

// The begin marker, a line feed, the body, a line feed, the end marker, a line feed.
std::string managed_block(const HostInstall& install);

// The text with the block brought up to date: the first begin marker up to the first end
// marker replaced, or the block, a blank line and the old text.
std::string text_with_managed_block(const HostInstall& install, const std::string& old);

// Brings the block in the file up to date (on top of the file when it has none); a
// `Skipped` action when the file cannot be read as text.
base::Result<std::optional<AdapterAction>> ensure_managed_markdown(const HostInstall& install,
                                                                   const std::filesystem::path& file);

// Makes sure `<directory>/.gitignore` holds the line.
base::Result<std::optional<AdapterAction>> ensure_managed_gitignore(const std::filesystem::path& directory,
                                                                    std::string_view line);

// "{} exists but is not a directory; leaving it untouched" when something other than a
// directory (or a link to one) stands at the path.
std::optional<AdapterAction> not_a_directory(const std::filesystem::path& directory);

}  // namespace toolhost::adapters
