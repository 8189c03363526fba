#pragma once
// The service layer over linked projects (this project's links, their checkouts here and
// the back-links in the linked projects) and over the projects known on this machine,
// each with a health state that tells an agent whether it can target it. Every project
// root and local path is first replaced by its canonical repository root, so a project
// reached through a linked worktree or a sub-folder is recorded by its main checkout.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/src/result.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/local.hpp"
#include "src/model/project_registry.hpp"

namespace olvet::model::service_linked_projects {

inline constexpr std::string_view kHealthReady = "ready";
inline constexpr std::string_view kHealthMissing = "missing";
inline constexpr std::string_view kHealthUnmanaged = "unmanaged";
inline constexpr std::string_view kHealthUnreadable = "unreadable";

struct KnownProjectState {
  std::string name;
  std::string root;                       // the canonical root (a missing folder: the stored path)
  std::optional<std::string> project_id;  // only when ready
  std::string health;                     // one of the four words above
  std::int64_t last_opened = 0;
  std::optional<std::string> recovery;    // absent when ready

  friend bool operator==(const KnownProjectState&, const KnownProjectState&) = default;
};

// Keys in field order; `project_id` null when absent, `recovery` left out when absent.
void to_json(nlohmann::ordered_json& out, const KnownProjectState& state);

// The main checkout's root of the repository holding the path; the path as given outside git.
std::filesystem::path canonical_repo_root(const std::filesystem::path& path);

base::Status link_local_project(const std::filesystem::path& root, linked_projects::local::LinkedProjectRequest link);
base::Status link_remote_project(const std::filesystem::path& root, std::string_view key, std::string_view label,
                                 std::string_view repo);
base::Status relink_local_project(const std::filesystem::path& root, std::string_view key,
                                  const std::filesystem::path& new_path);
// Saves the registry, then the local map, then drops the back-link in the linked project
// (whose failures are ignored). The key is matched byte for byte.
base::Status unlink_project(const std::filesystem::path& root, std::string_view key);

// One state per link, in registry order; never fails.
std::vector<linked_projects::LinkedProjectState> load_linked_project_states(const std::filesystem::path& root);

// The library, most recently opened first; empty without a data directory.
std::vector<KnownProjectState> discover_known_projects();
KnownProjectState known_project_state(const project_registry::ProjectEntry& entry);

}  // namespace olvet::model::service_linked_projects
