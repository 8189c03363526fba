#pragma once
// What the file and text commands share: their fixed texts, the failure of an index file,
// the base name and the shown form of a path, padding to a byte width, the whole text of a named file (a regular
// file only, UTF-8) and printing a finished report.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::commands::file_views {

// The no-index message of the index views (an em dash).
inline constexpr std::string_view kNoIndex = "No index found \u2014 run morvex generate first";

// The provenance tags.
inline constexpr std::string_view kComputed = "[computed]";
inline constexpr std::string_view kAuthored = "[authored]";
inline constexpr std::string_view kProposed = "[proposed]";

// "[authored]" for a subsystem morvex.toml declares, else "[proposed]".
std::string_view authorship_tag(bool declared);

// "'{file}' not found in index — run morvex generate first".
std::string not_in_index(std::string_view file);

// "failed to read {file}: {cause}", or "failed to parse …" for a file that did not decode:
// the failure of the index file a command is about.
base::Error index_file_error(std::string_view file, const index::files::ReadFailure& failure);

// The part of a path after its last "/", the whole path without one.
std::string_view base_name(std::string_view path);

// A path as headers and titles show it: lossy UTF-8, every "\" turned into "/".
std::string shown_path(const std::filesystem::path& path);

// `text` followed by spaces up to `width`, the width counted in bytes and the filling
// in characters (code points), so a name with multi-byte characters gets more spaces
// than the widest name's byte count would suggest. Nothing is added at or past it.
std::string pad_right(std::string_view text, std::size_t width);

// The whole text of a regular file (links followed), read without blocking: a FIFO or
// a device is refused with "not a regular file". The error is the cause alone, for the
// caller's own message; text that is not UTF-8 gives "stream did not contain valid UTF-8".
base::Result<std::string> read_text(const std::filesystem::path& path);

// read_text of a file a caller named, refused unless it lies inside `root` once links
// are followed (path_utils::resolve_inside; a relative path is taken from the root).
base::Result<std::string> read_text_inside(const std::filesystem::path& root, const std::filesystem::path& path);

// Writes a report to standard output; a failed write is ignored.
void print(std::string_view text);

}  // namespace morvex::commands::file_views
