#pragma once
// Which registered person works on this machine, kept in the per-machine file
// `.olvet/current-person.local.toml` under the project root (never shared).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::current_person {

inline constexpr std::string_view kCurrentPersonFile = ".olvet/current-person.local.toml";

// The file's one key; absent reads as the empty text.
struct CurrentPersonFile {
  std::string user_id;

  friend bool operator==(const CurrentPersonFile&, const CurrentPersonFile&) = default;
};

// The file's text for `user_id`, by the TOML text writer: one line and a line feed.
base::Result<std::string> render_current_person_file(const CurrentPersonFile& file);
// Reads the file's text; malformed TOML, a non-string or a repeated `user_id` fail.
base::Result<CurrentPersonFile> parse_current_person_file(std::string_view text);

// Trims and lower-cases `user_id`, checks that a registered person has it, and writes
// the file. Gives the stored id.
base::Result<std::string> set_current_person(const workspace::Workspace& workspace, std::string_view user_id);

// The trimmed stored id; nothing when the file is missing, unreadable or empty.
std::optional<std::string> load_current_person(const std::filesystem::path& root);

}  // namespace olvet::model::current_person
