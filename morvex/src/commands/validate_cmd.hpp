#pragma once
// `validate`: reads a rendered map, parses it, checks it against a root and prints the
// findings on standard output.

#include <filesystem>

#include "base/src/result.hpp"

namespace morvex::commands::validate_cmd {

// Fails with "Failed to read {}: {}", "Parse error: {}" or "{} errors, {} warnings"
// (warnings count only when `strict`); else prints "* MORVEX is valid".
base::Status validate(const std::filesystem::path& path, const std::filesystem::path& root, bool strict);

}  // namespace morvex::commands::validate_cmd
