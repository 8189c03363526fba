#pragma once
// The live source of one named function or type of a file: the file is parsed now, so
// the lines printed are the file's as it stands, whatever the index recorded. The index
// only turns a short or differently cased file argument into an indexed path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::commands::read_cmd {

// The file text to read: the indexed path the argument names (exact after lookup
// normalisation, else the one path ending with "/" and it), else the argument itself;
// the ambiguity failure when several indexed paths end with it.
base::Result<std::string> resolve_file_arg(const std::filesystem::path& root, std::string_view file);

// Prints "// {file}:{first}-{last}" and the lines first to last of `content` (clamped to
// the file's lines).
void print_span(std::string_view file, std::string_view content, std::uint64_t first, std::uint64_t last);

// Prints the first function named `symbol` (exactly), else the first such type.
base::Status read_cmd(const std::filesystem::path& root, std::string_view file, std::string_view symbol);

}  // namespace morvex::commands::read_cmd
