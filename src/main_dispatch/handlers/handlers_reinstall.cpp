/*
 * Reinstalls the program, then retires the workspace's resident owner process and prints a report
 * of both. Only a failed reinstall makes the command fail; trouble with the owner is reported as a
 * warning.
 */
#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/handlers/handlers_admin.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/self_reinstall.hpp"

namespace olvet::main_dispatch::handlers {

HandlerExit run_reinstall(const std::filesystem::path& path) {
  auto report = model::self_reinstall::reinstall(path);
  if (!report.ok()) return fail(report.error());
  // Comes after the reinstall has succeeded, so that the owner elected next starts from the new
  // binary. The result is kept and not checked at once, so the install report is printed either
  // way.
  const auto retired = mcp::retire_resident_owner(path);
  std::string out = fmt::format("Reinstalled {} into {}:\n", report->executable, report->bin_dir.string());
  out += report->moved_aside ? fmt::format("  renamed-aside: {}\n", report->moved_aside->string())
                             : std::string("  renamed-aside: (no prior binary)\n");
  if (!report->cleaned.empty()) {
    out += "  cleaned stranded images:\n";
    for (const auto& image : report->cleaned) out += fmt::format("    {}\n", image.string());
  }
  out += fmt::format("  {}: exit {}\n", model::self_reinstall::kInstallCommand, report->exit_code);
  // A success still has two meanings: true when an owner was retired, false when none was running.
  if (retired.ok()) {
    out += *retired ? "  resident owner: retired; the next mutation will elect the new binary\n"
                    : "  resident owner: none running for this workspace\n";
  }
  entry::print_out(out);
  // Printed after the main report, and the exit code stays 0 because the new binary is already in
  // place.
  if (!retired.ok()) {
    entry::print_err(fmt::format(
        "  resident owner: reinstall succeeded, but stale-owner retirement needs attention: {}\n", retired.message()));
  }
  entry::print_out(
      "\nLong-lived host adapter processes drain on host disconnect; all subsequent store mutations are routed "
      "through the newly elected owner.\n");
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
