#pragma once
// A hub as a systemd user service: one unit file per hub under the user's
// configuration directory, driven through `systemctl --user`, so that the hub starts
// at login and comes back after a crash, and agent hosts never point at a dead port.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/result.hpp"

namespace toolhost::service {

struct Installed {
  std::filesystem::path unit_path;
  std::string enabled;  // the answer to is-enabled
  std::string active;   // the answer to is-active
  std::optional<std::string> warning;
  bool healthy = false;

  friend bool operator==(const Installed&, const Installed&) = default;
};

struct Removed {
  std::filesystem::path unit_path;
  bool removed = false;  // a unit file was deleted

  friend bool operator==(const Removed&, const Removed&) = default;
};

// No systemd user session is reachable; nothing was changed.
struct Unavailable {
  std::string reason;

  friend bool operator==(const Unavailable&, const Unavailable&) = default;
};

using ServiceOutcome = std::variant<Installed, Removed, Unavailable>;

struct Service {
  std::string name;  // the hub: "olvet" or "morvex"
  std::uint16_t default_port = 0;
  std::string description;
  std::vector<std::pair<std::string, std::string>> environment;
  // Keys whose value is a path below the user's runtime directory (systemd's %t).
  std::vector<std::pair<std::string, std::string>> runtime_dir_environment;
  std::optional<std::string> comment;

  // Writes and starts the unit that runs this program's `serve --port <port>`.
  base::Result<ServiceOutcome> install(std::uint16_t port) const;
  // Stops, disables and removes the unit.
  base::Result<ServiceOutcome> uninstall() const;

  std::string unit_name() const;
  // systemd/user/<unit name> in the user's configuration directory.
  base::Result<std::filesystem::path> unit_path() const;
  std::string unit_contents(std::string_view executable, std::uint16_t port, std::string_view working_directory) const;

  // Nothing when `systemctl --user` reaches a session, else the reason.
  static std::optional<std::string> systemd_user_available();
  // A warning when the executable lies in a build or temporary location.
  static std::optional<std::string> durability_warning(std::string_view hub_name, std::string_view executable);
};

// The text with "%" and "$" doubled, then quoted as systemd reads a value.
std::string systemd_value(std::string_view text);
// Quoted when it holds white space, a quote or a backslash; else as it is.
std::string quote_systemd_value(std::string_view text);
// The quoted `key=%t/<path>` value of an Environment= line. The key and the path are
// the callers' constants: a key with other than ASCII letters, digits and "_", or a
// path that is not a normalized relative one, stops the program.
std::string systemd_runtime_dir_environment(std::string_view key, std::string_view relative_path);

struct SystemctlRun {
  int status = 0;  // the exit code; 128 + the signal when a signal ended it
  std::string out;
  std::string err;
};

inline constexpr int kSystemctlTimeoutSeconds = 60;

// Runs `systemctl` with the arguments, at most 60 s.
base::Result<SystemctlRun> systemctl(const std::vector<std::string>& args);
// systemctl's trimmed standard output, else its trimmed standard error, else the
// error of starting it.
std::string query(const std::vector<std::string>& args);
bool systemd_status_is_healthy(std::string_view enabled, std::string_view active);

}  // namespace toolhost::service
