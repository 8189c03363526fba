#pragma once
// Enabling a repository for both agent hosts: the user-level registration first, the
// check that the Codex user registration is the managed HTTP hub, the repository's
// files and Claude Code's per-project entry with the hub URLs pinned to the
// repository; the store the repository must have; and the removal of the product's
// instruction blocks.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace olvet::model::adapters {

struct EnableReport {
  std::filesystem::path root;
  toolhost::adapters::ActionList actions;
};

namespace store_readiness {
struct Ready {};
struct Initialized {
  std::filesystem::path root;  // canonical
};
struct InitFailed {
  std::string message;
};
struct RemoteUnavailable {
  std::string message;
};
}  // namespace store_readiness

using StoreReadiness = std::variant<store_readiness::Ready, store_readiness::Initialized, store_readiness::InitFailed,
                                    store_readiness::RemoteUnavailable>;

// Steps in order; the first failure's message ends it, with what was written before
// left in place (the user level rolls itself back when it fails). The user-level
// actions come first, labelled "{} [user scope]".
base::Result<EnableReport> enable_repo_adapters(const std::filesystem::path& dir);

// A store present, materialised from the store ref, or created; never fails.
StoreReadiness ensure_store_ready(const std::filesystem::path& dir);

// Why a repository's Codex URL must not be layered over the user's registration.
std::string codex_transport_conflict(std::string_view name, const std::filesystem::path& codex_config,
                                     std::string_view detail);

// After the user-level registration: each (name, expected URL) must be the managed
// HTTP hub with a bearer header in the Codex user file, else the refusal.
base::Status check_codex_user_registration(const std::filesystem::path& codex_config,
                                           const std::vector<std::pair<std::string, std::string>>& expected);

// Removes the product's block (and the line breaks after it) from one file; a file
// left blank is deleted.
base::Status remove_managed_markdown(const std::filesystem::path& file);
// Both instruction files of the repository holding the directory.
base::Result<EnableReport> remove_repo_managed_markdown(const std::filesystem::path& dir);

}  // namespace olvet::model::adapters
