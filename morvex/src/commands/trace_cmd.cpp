/*
 * Checks the trace mode, lets the tracer build the report from the index and writes it to standard
 * output. Failures are returned and nothing is printed.
 */
#include "morvex/src/commands/trace_cmd.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "morvex/src/trace.hpp"

namespace morvex::commands::trace_cmd {

base::Status trace_cmd(const std::filesystem::path& /*map*/, const std::filesystem::path& root, std::string_view entry,
                       std::string_view mode) {
  if (mode != "execution" && mode != "dependency") {
    return base::error(fmt::format("Unknown trace mode '{}'. Valid modes: dependency, execution", mode));
  }
  // Only two modes get this far, so false means dependency.
  auto report = trace::trace_indexed(root, entry, mode == "execution");
  if (!report.ok()) return report.error();
  (void)std::fwrite((*report).data(), 1, (*report).size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::trace_cmd
