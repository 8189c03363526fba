#pragma once
// Where the project's one-sentence purpose comes from when `generate` runs: the caller's
// text, the manifests and README, the map written before, or the person at the terminal.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::purpose {

// The refusal when no source gives a purpose and no one can be asked (113 characters).
inline constexpr std::string_view kPurposeRequired =
    "Purpose is required: pass --purpose (or `purpose` for the MCP tool), or add a description to the project manifest";

// The first non-empty of: `given`, the descriptions of pyproject.toml, Cargo.toml and
// package.json, the Go package documentation, the CMake project's description, the
// README, the purpose line of the map at `output`; then the terminal prompt when
// `allow_prompt`, else the refusal.
base::Result<std::string> resolve_purpose(const std::filesystem::path& root, const std::filesystem::path& output,
                                          const std::optional<std::string>& given, bool allow_prompt);

// Asks "Purpose: " on the terminal and reads one line; the refusal when standard input
// is not a terminal, "Purpose is required" for an empty answer.
base::Result<std::string> prompt_purpose();

base::Status purpose_required_error();

}  // namespace morvex::purpose
