#pragma once
// The architecture facts of a code map, computed from the index under `.morvex/`, the
// declarations of morvex.toml and the files of the root: the path, text and manifest
// rules the builders share, the maps they all read, the account of every indexed file,
// the dependencies between subsystems, the packages the root manifests declare, the
// flows inferred from activation points, and the chapter records. Nothing here writes
// a file or fails: a problem with one input leaves that input out.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex::commands::chapters_cmd {

// ----- path, text and manifest rules ----------------------------------------------

// Whether a repository-relative path is test code: it begins with "tests/" or "test/",
// holds "/tests/", "/test/", ".test." or ".spec." (case-sensitive).
bool is_test_path(std::string_view path);

// The first paragraph of a documentation text: its lines (a carriage return before a
// line feed dropped), each trimmed, the leading blank ones skipped, up to the next
// blank line, joined with one blank.
std::string first_paragraph(std::string_view text);

// A manifest's text and the lower-case hexadecimal SHA-256 of its bytes.
struct ManifestContent {
  std::string text;
  std::string digest;
  friend bool operator==(const ManifestContent&, const ManifestContent&) = default;
};

// The manifest at `root`/`relative`; none when it is missing, not a regular file,
// unreadable or not UTF-8.
std::optional<ManifestContent> manifest_content(const std::filesystem::path& root, std::string_view relative);

}  // namespace morvex::commands::chapters_cmd
