#pragma once
// The product hub as a systemd user service: the descriptor handed to the library's
// installer and, when a known project pushes over SSH, the SSH agent socket of the
// installing user, so that pushes of the hub at boot reach the same agent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "toolhost/src/service.hpp"

namespace olvet::mcp::service {

// "ssh://…", or the scp-like "user@host:path" (not a local path, not a drive letter).
bool push_url_is_ssh(std::string_view url);
// Whether `git remote get-url --push origin` of the folder names an SSH URL; false when
// git fails or prints text that is not UTF-8.
bool folder_pushes_over_ssh(const std::filesystem::path& folder);
// The root first, then every project known on this machine; stops at the first SSH one.
bool any_known_project_pushes_over_ssh(const std::filesystem::path& root);

// The hub's descriptor for these facts: the socket below the runtime directory as a
// path relative to it, elsewhere as it is, with the comment block; nothing of it when
// no project pushes over SSH. Fails when one does and no socket is set.
base::Result<toolhost::service::Service> hub_service_for(bool pushes_over_ssh,
                                                         const std::optional<std::string>& ssh_auth_sock,
                                                         const std::optional<std::string>& xdg_runtime_dir);

// Installs and starts the hub's unit serving `port`.
base::Result<toolhost::service::ServiceOutcome> install(const std::filesystem::path& root, std::uint16_t port);

}  // namespace olvet::mcp::service
