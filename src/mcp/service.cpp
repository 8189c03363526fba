/*
 * Decides whether the hub's service needs the user's SSH agent and builds and installs the
 * descriptor to match. `install` reads the environment, asks git for the push URL of the root and
 * then of the known projects, and passes the plain facts to `hub_service_for`. That function reads
 * no environment variable itself, so its choices depend on its arguments and the base descriptor.
 * An SSH push without a socket stops the installation before the unit is installed.
 */
#include "src/mcp/service.hpp"

#include <cstdlib>
#include <vector>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/service_linked_projects.hpp"

namespace olvet::mcp::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSocketComment =
    "When Olvet pushes to an SSH remote, every ownership transition (start/stop/\n"
    "done) is a compare-and-swap that the resident process confirms against it.\n"
    "With lingering on, this unit starts at boot, before the login that creates\n"
    "the SSH agent, so it would inherit no SSH_AUTH_SOCK and every push would\n"
    "fail with \"Permission denied (publickey)\" while the same push from a login\n"
    "shell succeeds. The installer therefore captured the agent socket that was\n"
    "active during installation, so that the resident process reaches the same\n"
    "agent after boot.";

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The socket's path below the runtime directory, joined with "/", when it lies there.
std::optional<std::string> below_runtime_dir(const std::string& socket, const std::string& runtime_dir) {
  // Each refusal here sends the caller to the absolute socket path instead. An empty rest would
  // name the runtime directory itself, not a socket in it.
  if (runtime_dir.empty()) return std::nullopt;
  std::optional<std::string> rest = base::repo_paths::below(socket, runtime_dir);
  if (!rest || rest->empty() || !base::unicode::is_valid_utf8(*rest)) return std::nullopt;
  return rest;
}

}  // namespace

bool push_url_is_ssh(std::string_view url) {
  if (url.starts_with("ssh://")) return true;
  if (url.find("://") != std::string_view::npos) return false;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size()) return false;
  if (url.substr(0, colon).find_first_of("/\\") != std::string_view::npos) return false;
  const unsigned char first = static_cast<unsigned char>(url[0]);
  if (colon == 1 && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  return true;
}

bool folder_pushes_over_ssh(const fs::path& folder) {
  const auto finished = model::git_remote::runtime::bounded_probe(folder, {"remote", "get-url", "--push", "origin"});
  if (!finished || !finished->success() || !base::unicode::is_valid_utf8(finished->out)) return false;
  // Git ends its output with a newline, which must go before the URL is judged.
  const std::string_view url = base::unicode::trim_view(finished->out);
  return !url.empty() && push_url_is_ssh(url);
}

bool any_known_project_pushes_over_ssh(const fs::path& root) {
  if (folder_pushes_over_ssh(root)) return true;
  for (const auto& project : model::service_linked_projects::discover_known_projects()) {
    if (folder_pushes_over_ssh(project.root)) return true;
  }
  return false;
}

base::Result<toolhost::service::Service> hub_service_for(bool pushes_over_ssh,
                                                         const std::optional<std::string>& ssh_auth_sock,
                                                         const std::optional<std::string>& xdg_runtime_dir) {
  toolhost::service::Service descriptor = hub_service();
  // Returning here leaves the descriptor as `hub_service` made it, so a missing socket matters
  // only when some project pushes over SSH.
  if (!pushes_over_ssh) return descriptor;
  if (!ssh_auth_sock) {
    return base::error(
        "a known project's push remote uses SSH but SSH_AUTH_SOCK is not set; start your SSH agent and reinstall "
        "the service");
  }
  std::optional<std::string> relative;
  if (xdg_runtime_dir) relative = below_runtime_dir(*ssh_auth_sock, *xdg_runtime_dir);
  // Exactly one of the two fields is set: the relative form for a socket below the runtime
  // directory, the full path otherwise.
  if (relative) {
    descriptor.runtime_dir_environment = {{"SSH_AUTH_SOCK", *relative}};
  } else {
    descriptor.environment = {{"SSH_AUTH_SOCK", *ssh_auth_sock}};
  }
  descriptor.comment = std::string(kSocketComment);
  return descriptor;
}

base::Result<toolhost::service::ServiceOutcome> install(const fs::path& root, std::uint16_t port) {
  std::optional<std::string> runtime_dir = env_text("XDG_RUNTIME_DIR");
  // An unreadable runtime directory only loses the relative form, so it is dropped. The socket
  // below has no such substitute, so bad text there is an error, raised before any project is
  // probed.
  if (runtime_dir && !base::unicode::is_valid_utf8(*runtime_dir)) runtime_dir.reset();
  const std::optional<std::string> socket = env_text("SSH_AUTH_SOCK");
  if (socket && !base::unicode::is_valid_utf8(*socket)) {
    return base::error("SSH_AUTH_SOCK is not valid Unicode; cannot preserve it in the service");
  }
  auto descriptor = hub_service_for(any_known_project_pushes_over_ssh(root), socket, runtime_dir);
  if (!descriptor.ok()) return descriptor.error();
  return descriptor->install(port);
}

}  // namespace olvet::mcp::service
