#pragma once
// Linking operations on a project's own files: a link to a project checked out on
// this machine, a new local checkout for an existing link, and a link by remote
// address alone. Each read-change-write of a file runs under that file's store write
// lock, and a file that exists but does not read is refused by name, never rewritten
// as "empty plus the change".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace olvet::model::linked_projects::local {

struct LinkedProjectRequest {
  std::string key;
  std::string label;
  std::filesystem::path path;  // the linked project's checkout, stored as given
  std::optional<std::string> portable_hint;
  std::optional<std::string> repo;
};

// Registers the link with the linked project's id (when its store reads), records its
// path, makes sure the origin ignores the local files and records the backlink.
base::Status add_linked_project(const std::filesystem::path& root, LinkedProjectRequest request);

// Points the link `key` at a new checkout; the registry entry stays as it is. Warns
// on standard error when the checkout's project id differs from the recorded one.
base::Status relink_project(const std::filesystem::path& root, std::string_view key,
                            const std::filesystem::path& new_path);

// Registers a link by its repository address alone.
base::Status register_remote_project(const std::filesystem::path& root, std::string_view key, std::string_view label,
                                     std::string_view repo);

}  // namespace olvet::model::linked_projects::local
