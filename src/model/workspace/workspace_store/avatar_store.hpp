#pragma once
// Avatar images travel as data URLs but are stored as files in `.olvet/avatars`, the person
// record keeping only "stored:<extension>". Failures are absorbed per person: a bad data URL
// stays inline, an unreadable file loads as no avatar.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::workspace::workspace_store::avatar_store {

// `.olvet/avatars/<user_id>.<extension>` below the root; nothing when either part could
// leave that directory or is no file name (slash, backslash, NUL, ".", "..", an empty id).
std::optional<std::filesystem::path> avatar_path(const std::filesystem::path& root, std::string_view user_id,
                                                 std::string_view extension);

// Whether any avatar is still a data URL, that is whether dehydrating would change anything.
bool has_inline_avatars(const std::vector<model_types::Person>& people);

// Data-URL avatars written to files and replaced by their markers.
void dehydrate_people(const std::filesystem::path& root, std::vector<model_types::Person>& people);

// Markers turned back into data URLs from their files.
void hydrate_people(const std::filesystem::path& root, std::vector<model_types::Person>& people);

}  // namespace olvet::model::workspace::workspace_store::avatar_store
