#pragma once
// Reads a rendered map (MORVEX.md, or a hand-written file in a looser form of it) back
// into the map document: title, purpose, legend and layers with their entries. Tolerant:
// unrecognised lines are ignored, and only a missing title fails.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/result.hpp"
#include "morvex/src/error.hpp"
#include "morvex/src/types.hpp"

namespace morvex::parser {

// The message of the one parse failure, at line 1.
inline constexpr std::string_view kMissingTitle = "Missing project title (# name - morvex)";

// The document, or the parse error (its `Parse` alternative).
std::variant<types::MorvexFile, error::MorvexError> parse(std::string_view text);

// The text of a map file, read as a regular file (a FIFO or a device is refused rather
// than waited on) and checked to be UTF-8: "Failed to read {}: {}" otherwise.
base::Result<std::string> read_map_file(const std::filesystem::path& path);

}  // namespace morvex::parser
