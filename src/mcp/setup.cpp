// Per-user setup. Every step records its failure in the report and the next step runs:
// a failed product install does not keep the code-map hub, the probes or the
// registration from their turn.
#include "src/mcp/setup.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <system_error>
#include <thread>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/mcp/service.hpp"
#include "src/model/adapters/product.hpp"
#include "toolhost/src/service.hpp"

namespace olvet::mcp::setup {

namespace fs = std::filesystem;
using probe::ProbeReport;

namespace {

// 65536 bytes, counted from the end of the child's error output.
constexpr std::size_t kStderrTail = 64 * 1024;
constexpr std::string_view kMorvexUnit = "morvex-serve.service";

// `stat` follows symbolic links, so a link to a regular file counts. The execute permission is not
// tested.
bool regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True for an empty list as well, as `all_of` has nothing to refute it.
bool all_answering(const std::vector<ProbeReport>& reports) {
  return std::all_of(reports.begin(), reports.end(), [](const auto& r) { return r.outcome.answering(); });
}

// Passing false makes `hub_service_for` return before it asks for a socket, so the name can be had
// without any environment.
std::string product_unit() {
  auto service = mcp::service::hub_service_for(false, std::nullopt, std::nullopt);
  return service.ok() ? service->unit_name() : std::string("olvet-serve.service");
}

// Maps the installer's outcome onto the three supervision states: a healthy installation is
// supervised, an installed but unhealthy one keeps its enabled and active values as detail, and
// everything else becomes a supervisor failure.
Supervision product_supervision(const fs::path& root) {
  auto outcome = mcp::service::install(root, 7977);
  if (!outcome.ok()) return SupervisorFailed{outcome.message()};
  if (const auto* installed = std::get_if<toolhost::service::Installed>(&*outcome)) {
    if (installed->healthy) return Supervised{};
    return NotSupervised{fmt::format("enabled={}, active={}", installed->enabled, installed->active)};
  }
  if (std::holds_alternative<toolhost::service::Removed>(*outcome)) {
    return SupervisorFailed{"the supervisor step reported an uninstall"};
  }
  return SupervisorFailed{std::get<toolhost::service::Unavailable>(*outcome).reason};
}

// The last line of a child's standard error, trimmed; "no detail" when it wrote nothing.
std::string last_stderr_line(std::string_view err) {
  if (err.empty()) return "no detail";
  // Only the tail is kept, since only the last line is wanted. The cut may fall inside a
  // multi-byte character, so the conversion to valid UTF-8 has to come after it.
  if (err.size() > kStderrTail) err.remove_prefix(err.size() - kStderrTail);
  std::string text = base::unicode::to_valid_utf8(err);
  // Removes one line ending at most, so that the search below finds the start of the last line and
  // not the end of the text: "a\nb\n" gives "b".
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with("\n")) {
    text.pop_back();
  }
  const std::size_t start = text.rfind('\n');
  std::string_view line = start == std::string::npos ? std::string_view(text) : std::string_view(text).substr(start + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return base::unicode::trim(line);
}

// The pointer refers into the given vector, so it holds only while that vector lives unchanged;
// null means no report has the name.
const ProbeReport* report_named(const std::vector<ProbeReport>& reports, std::string_view name) {
  for (const auto& r : reports) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

std::string supervision_text(const Supervision& s) {
  if (std::holds_alternative<Supervised>(s)) return "supervised";
  if (const auto* not_supervised = std::get_if<NotSupervised>(&s)) {
    return fmt::format("NOT supervised ({})", not_supervised->detail);
  }
  return fmt::format("supervisor failed ({})", std::get<SupervisorFailed>(s).message);
}

bool all_supervised(const SetupReport& report) {
  return std::all_of(report.hubs.begin(), report.hubs.end(),
                     [](const auto& h) { return std::holds_alternative<Supervised>(h.supervision); });
}

// The variant holds a string when registration failed. An empty path list also counts as not
// registered, because no host configuration was written.
bool registered(const SetupReport& report) {
  const auto* paths = std::get_if<std::vector<std::string>>(&report.registration);
  return paths != nullptr && !paths->empty();
}

}  // namespace

// A file beside the executable wins over PATH. A null `path_variable`, as `getenv` gives for an
// unset one, ends the search without a result.
std::optional<fs::path> find_morvex(const fs::path& executable, const char* path_variable) {
  if (executable.has_parent_path()) {
    const fs::path beside = executable.parent_path() / "morvex";
    if (regular_file(beside)) return beside;
  }
  if (path_variable == nullptr) return std::nullopt;
  return base::process::find_on_path({"morvex"}, {.entries = path_variable});
}

// Standard output is discarded, while standard error supplies the detail when the child ends
// unsuccessfully. A child that could not be run is a supervisor failure; one that ran out of time
// or exited with an error is merely not supervised.
Supervision morvex_supervision(const fs::path& morvex) {
  namespace process = base::process;
  process::Command command{morvex.string(), {"serve", "--install-service"}};
  command.stdout_to(process::Output::null_device());
  const process::Outcome outcome = process::run_with_timeout(command, kMorvexLimit);
  if (const auto* failed = std::get_if<process::Failed>(&outcome)) {
    return SupervisorFailed{fmt::format("{}: {}", morvex.string(), failed->message)};
  }
  if (std::holds_alternative<process::TimedOut>(outcome)) {
    return NotSupervised{fmt::format("timed out after {} s", kMorvexLimit.count())};
  }
  const auto& finished = std::get<process::Finished>(outcome);
  if (finished.success()) return Supervised{};
  return NotSupervised{last_stderr_line(finished.err)};
}

// Probes at least once, because the deadline is tested after a round, and then every half second
// for about 15 seconds. The last round is returned even when some server still does not answer, so
// callers must check the outcomes.
std::vector<ProbeReport> probe_until_answering() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (true) {
    std::vector<ProbeReport> reports = probe::probe_all(7977);
    if (all_answering(reports) || std::chrono::steady_clock::now() >= deadline) return reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// The order matters: both hubs are installed before the probes, since the probes decide which
// units to restart, and registration comes last. Only registration failures return early, when no
// later step but its own remains.
SetupReport perform_setup(const fs::path& root) {
  SetupReport report;
  report.hubs.push_back(HubSetup{"olvet", product_unit(), product_supervision(root)});

  // The initial state is a placeholder: each of the three branches below overwrites it.
  HubSetup morvex{"morvex", std::string(kMorvexUnit), Supervised{}};
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    morvex.supervision = SupervisorFailed{fmt::format("cannot locate the running executable: {}", ec.message())};
  } else if (auto found = find_morvex(executable, std::getenv("PATH"))) {
    morvex.supervision = morvex_supervision(*found);
  } else {
    morvex.supervision = SupervisorFailed{fmt::format("no `{}` beside {} or on PATH", "morvex", executable.string())};
  }
  report.hubs.push_back(std::move(morvex));

  report.probes = probe_until_answering();
  std::vector<std::string> candidates;
  for (const auto& r : report.probes) {
    // Only a server that answered as another build or could not be identified is restarted. One
    // with any other outcome is left alone, as a restart is not the remedy chosen for it here.
    if (!std::holds_alternative<probe::WrongBuild>(r.outcome.kind) &&
        !std::holds_alternative<probe::Unidentified>(r.outcome.kind)) {
      continue;
    }
    for (const auto& hub : report.hubs) {
      // Probe reports and hubs are joined by name, so the names given to `HubSetup` must equal
      // those the probes use.
      if (hub.name == r.name) candidates.push_back(hub.unit);
    }
  }
  for (const auto& unit : candidates) {
    auto run = toolhost::service::systemctl({"--user", "restart", unit});
    // Only successful restarts are listed. A failed one adds nothing here, but its effect shows in
    // the second round of probes.
    if (run.ok() && run->status == 0) report.restarted.push_back(unit);
  }
  // The first reports predate the restarts, so they are replaced. This happens whenever a restart
  // was tried, even if it failed.
  if (!candidates.empty()) report.probes = probe_until_answering();

  namespace adapters = model::adapters;
  auto paths = adapters::default_user_adapter_paths();
  if (!paths.ok()) {
    report.registration = paths.message();
    return report;
  }
  auto enabled = adapters::enable_user_adapters_at(*paths);
  if (!enabled.ok()) {
    report.registration = enabled.message();
    return report;
  }
  std::vector<std::string> written;
  for (const auto& [path, action] : enabled->actions) written.push_back(path);
  report.registration = std::move(written);
  if (enabled->backup) {
    for (const auto& record : enabled->backup->saved()) report.backups.push_back(record.source.string());
  }
  return report;
}

// Probes once without waiting and looks at the hosts only if all servers answer. An empty
// readiness list counts as incomplete; without that test `all_of` would accept it.
bool already_complete(const fs::path& root) {
  if (!all_answering(probe::probe_all(7977))) return false;
  const auto readiness = model::adapters::host_readiness(root);
  return !readiness.empty() && std::all_of(readiness.begin(), readiness.end(), [](const auto& r) {
    return r.user_registration.state == "current";
  });
}

std::string setup_report_text(const SetupReport& report) {
  std::string out;
  for (const auto& hub : report.hubs) {
    const ProbeReport* probed = report_named(report.probes, hub.name);
    // Names are padded to seven columns, so "olvet" gets two extra spaces and "morvex" one. A hub
    // without a probe report gets empty text after the semicolon.
    out += fmt::format("{:<7} {}; {}\n", hub.name, supervision_text(hub.supervision),
                       probed != nullptr ? probed->outcome.describe() : std::string());
  }
  for (const auto& unit : report.restarted) {
    out += fmt::format("\nRestarted {}: it was serving a different build than the one installed.\n", unit);
  }
  if (const auto* failure = std::get_if<std::string>(&report.registration)) {
    out += fmt::format("\nAgent host registration FAILED: {}\n", *failure);
  } else if (const auto& paths = std::get<std::vector<std::string>>(report.registration); !paths.empty()) {
    out += "\nRegistered Olvet and MORVEX with:\n";
    for (const auto& path : paths) out += fmt::format("  {}\n", path);
  } else {
    out += "\nNo agent host configuration was written, so no agent has been told these servers exist.\n";
  }
  if (!report.backups.empty()) {
    out += "\nYour configuration was copied first (INST-03):\n";
    for (const auto& path : report.backups) out += fmt::format("  {}\n", path);
  }
  out += "\n";
  const bool answering = all_answering(report.probes);
  // The closing verdict tests registration first, because answering servers are of no use to
  // agents that were not told about them.
  if (!registered(report)) {
    out +=
        "Setup did NOT finish: the servers were set up, but your agent tools were not told about them, so nothing "
        "can reach them. Fix the problem above, then run: olvet setup --user\n";
  } else if (answering && all_supervised(report)) {
    out += "Setup complete. Both servers answer, and they come back after a reboot.\n";
  } else if (answering) {
    // The branch above took the case where all are supervised, so at least one name is collected
    // here. One name reads "olvet is not supervised, so it"; two read "olvet and morvex are not
    // supervised, so they".
    std::vector<std::string> names;
    for (const auto& hub : report.hubs) {
      if (!std::holds_alternative<Supervised>(hub.supervision)) names.push_back(hub.name);
    }
    const bool one = names.size() == 1;
    out += fmt::format(
        "Both servers answer, so your agent can reach them now. But {} {} not supervised, so {} may not come back "
        "after a reboot.\n",
        fmt::join(names, " and "), one ? "is" : "are", one ? "it" : "they");
  } else {
    out += "Setup did NOT finish: an agent cannot reach every server.";
    // Lists only the servers that do not answer, each with the repair command from its own report.
    for (const auto& r : report.probes) {
      if (!r.outcome.answering()) out += fmt::format("\n  {} \u2014 run: {}", r.name, r.repair_command);
    }
    out += "\n";
  }
  return out;
}

// Zero needs all three conditions, the same ones that lead to "Setup complete" in the text, so a
// server that answers but is unsupervised still gives 1.
int setup_exit_code(const SetupReport& report) {
  return all_answering(report.probes) && all_supervised(report) && registered(report) ? 0 : 1;
}

// The text and the exit code come from one report, so they agree. The result of writing to
// standard output is discarded and does not affect the code.
int run_setup_command(const fs::path& root) {
  const SetupReport report = perform_setup(root);
  (void)base::atomic_file::write_all(1, setup_report_text(report));
  return setup_exit_code(report);
}

}  // namespace olvet::mcp::setup
