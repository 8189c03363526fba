#pragma once
// Per-user setup: both hubs installed as user services, a hub of another build restarted,
// both probed until they answer, and both registered with the agent hosts; the report of
// it all, and whether setup is needed at all.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/mcp/probe.hpp"

namespace olvet::mcp::setup {

struct Supervised {
  friend bool operator==(const Supervised&, const Supervised&) = default;
};
struct NotSupervised {
  std::string detail;
  friend bool operator==(const NotSupervised&, const NotSupervised&) = default;
};
struct SupervisorFailed {
  std::string message;
  friend bool operator==(const SupervisorFailed&, const SupervisorFailed&) = default;
};
using Supervision = std::variant<Supervised, NotSupervised, SupervisorFailed>;

struct HubSetup {
  std::string name;
  std::string unit;
  Supervision supervision;
};

struct SetupReport {
  // The registration's paths, or why it failed.
  std::variant<std::vector<std::string>, std::string> registration;
  std::vector<HubSetup> hubs;
  std::vector<probe::ProbeReport> probes;
  std::vector<std::string> restarted;
  std::vector<std::string> backups;
};

// The longest a morvex child may take to install its service.
inline constexpr std::chrono::seconds kMorvexLimit{60};

// The `morvex` program: beside the executable, else in the first absolute PATH folder
// holding an executable file of that name. Empty and relative PATH entries would name the
// working directory, where a cloned repository's file would be run: they are skipped.
std::optional<std::filesystem::path> find_morvex(const std::filesystem::path& executable, const char* path_variable);
// The supervision that a `morvex serve --install-service` run gives.
Supervision morvex_supervision(const std::filesystem::path& morvex);

std::vector<probe::ProbeReport> probe_until_answering();
SetupReport perform_setup(const std::filesystem::path& root);
bool already_complete(const std::filesystem::path& root);
// The text `setup --user` prints for a report, and its exit code.
std::string setup_report_text(const SetupReport& report);
int setup_exit_code(const SetupReport& report);
int run_setup_command(const std::filesystem::path& root);

}  // namespace olvet::mcp::setup
