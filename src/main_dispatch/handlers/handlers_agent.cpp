#include "src/main_dispatch/handlers/handlers_agent.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/model/adapters/shell_guard.hpp"
#include "src/model/git_remote/remote.hpp"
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

int fail(std::string_view message) {
  entry::print_err(fmt::format("Error: {}\n", message));
  return 1;
}

// One line per action, in report order.
void print_actions(const toolhost::adapters::ActionList& actions) {
  std::string out;
  for (const auto& [label, action] : actions) {
    if (action.is_skipped()) {
      out += fmt::format("  {}: skipped ({})\n", label, action.reason);
    } else {
      out += fmt::format("  {}: {}\n", label, action.word());
    }
  }
  entry::print_out(out);
}

std::string_view verb(const main_cli::commands::Enable& args) { return args.remove ? "Removed" : "Enabled"; }

int run_shell_guard_mode(const main_cli::commands::Enable& args) {
  auto actions = args.remove ? model::adapters::remove_shell_guard() : model::adapters::enable_shell_guard();
  if (!actions) return fail(actions.message());
  entry::print_out(fmt::format("{} the universal shell-guard (ripgrep PATH shim):\n", verb(args)));
  print_actions(*actions);
  if (!args.remove) {
    entry::print_out(
        "\nEvery agent host (Claude Code, Codex, Grok, OpenCode, a terminal) that resolves rg through the login "
        "PATH is now guarded. Already-open shells need a new login shell (`exec $SHELL -l`) or a new terminal to "
        "pick it up.\n");
  }
  return 0;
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

int run_enable(const std::filesystem::path& start, const main_cli::commands::Enable& args) {
  (void)start;
  return run_shell_guard_mode(args);
}

int run_git_auth(const std::filesystem::path& dir) {
  auto report = model::git_remote::remote::setup_github_https_auth(dir);
  if (!report) return fail(report.message());
  entry::print_out(fmt::format(
      "\nConfigured GitHub HTTPS publish auth in {}:\n  origin: {}\n  GitHub login: {}\n"
      "  git credential helper: configured by gh auth setup-git\n",
      report->repo_root.string(), report->https_origin, report->logged_in_now ? "completed" : "already authenticated"));
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
