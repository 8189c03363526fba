#include "src/main_dispatch/handlers/handlers_agent.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/model/lifecycle_guard.hpp"
#include "toolhost/src/agent_guard.hpp"

namespace olvet::main_dispatch::handlers {

namespace {

// A hook payload is a small JSON object; a larger input is not judged.
constexpr std::size_t kPayloadCap = 1024 * 1024;
constexpr int kHookBlockStatus = 2;

// Standard input to its end, or nothing when it fails or passes the cap.
std::optional<std::string> read_payload() {
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kPayloadCap) return std::nullopt;
  }
}

int block(std::string_view message) {
  entry::print_err(std::string(message) + "\n");
  return kHookBlockStatus;
}

}  // namespace

int run_agent_guard(const main_cli::commands::AgentGuard& args) {
  if (args.check_rg) return toolhost::agent_guard::run_argv_check(args.args);
  const auto payload = read_payload();
  if (!payload || !base::unicode::is_valid_utf8(*payload)) return 0;
  if (auto message = toolhost::agent_guard::evaluate_hook_payload(*payload)) return block(*message);
  if (auto message = model::lifecycle_guard::evaluate_hook_payload(*payload)) return block(*message);
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
