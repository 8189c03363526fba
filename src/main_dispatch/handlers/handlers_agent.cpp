/*
 * Serves the guard and `enable` commands of the agent-host integration. The guard reads one
 * payload from standard input and puts it to two evaluators in turn, and the first message
 * returned decides the exit code. Enabling picks one of four modes by the precedence of its flags,
 * leaves the work to the adapter model, and turns the result into printed text and an exit code.
 * In the user and repository modes GitHub publishing comes last, so its exit code becomes that of
 * the whole command.
 */
#include "src/main_dispatch/handlers/handlers_agent.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/model/adapters/product.hpp"
#include "src/model/adapters/repo_enable.hpp"
#include "src/model/adapters/shell_guard.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/lifecycle_guard.hpp"
#include "src/model/project_registry.hpp"
#include "toolhost/src/agent_guard.hpp"

namespace olvet::main_dispatch::handlers {

namespace {

// A hook payload is a small JSON object; a larger input is not judged.
constexpr std::size_t kPayloadCap = 1024 * 1024;
// Differs from the 1 that fail() gives, so the exit code tells a blocked command from a command
// that went wrong.
constexpr int kHookBlockStatus = 2;

// Standard input to its end, or nothing when it fails or passes the cap.
std::optional<std::string> read_payload() {
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      // A signal that arrives before any byte is read is no failure: nothing was consumed, so the
      // read is simply repeated.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    // Tested after each append, so the text passes the cap by at most one buffer of 16384 bytes
    // before reading stops. A payload of exactly 1048576 bytes is still accepted.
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

HandlerExit run_shell_guard_mode(const main_cli::commands::Enable& args) {
  auto actions = args.remove ? model::adapters::remove_shell_guard() : model::adapters::enable_shell_guard();
  if (!actions) return fail(actions.message());
  entry::print_out(fmt::format("{} the universal shell-guard (ripgrep PATH shim):\n", verb(args)));
  print_actions(*actions);
  // Removal ends with the list of actions; the advice about new login shells concerns a PATH that
  // has just gained the shim.
  if (!args.remove) {
    entry::print_out(
        "\nEvery agent host (Claude Code, Codex, Grok, OpenCode, a terminal) that resolves rg through the login "
        "PATH is now guarded. Already-open shells need a new login shell (`exec $SHELL -l`) or a new terminal to "
        "pick it up.\n");
  }
  return 0;
}

// The saved copies and the failures of the backup made before the user files were written.
void print_backup(const model::config_backup::BackupRun& run) {
  const auto saved = run.saved();
  if (saved.empty()) {
    entry::print_out("\nNo existing config needed saving (none of these files were there yet).\n");
  } else {
    std::string out = "\nYour previous config was saved first, in case you want it back:\n";
    for (const auto& record : saved) {
      // std::get throws when the record holds another alternative, so this line relies on saved()
      // yielding only records whose outcome is Saved.
      const auto& copy = std::get<model::config_backup::BackupOutcome::Saved>(record.outcome.value).copy;
      out += fmt::format("  {}\n    -> {}\n", record.source.string(), copy.string());
    }
    out += "  Nothing here is ever restored automatically; copy a file back by hand.\n";
    entry::print_out(out);
  }
  // Failed copies are warnings. The function returns nothing, so they cannot change the exit code
  // of the mode that called it.
  for (const std::string& failure : run.failures()) {
    entry::print_err(fmt::format("warning: could not save a copy of {}\n", failure));
  }
}

HandlerExit run_user_mode(const std::filesystem::path& start, const main_cli::commands::Enable& args) {
  // The lambda gives removal and enabling one result type and lets a failed path lookup leave
  // early as the same kind of error, so the single check below covers all three sources of
  // failure.
  auto report = [&]() -> base::Result<model::adapters::UserAdapterReport> {
    if (args.remove) return model::adapters::remove_user_adapters();
    auto paths = model::adapters::default_user_adapter_paths();
    if (!paths) return base::error(paths.message());
    return model::adapters::enable_user_adapters_at(*paths);
  }();
  if (!report) return fail(report.message());
  entry::print_out(fmt::format("{} Olvet user-scope host adapters:\n", verb(args)));
  print_actions(report->actions);
  if (report->backup) print_backup(*report->backup);
  if (!args.remove) entry::print_out("\nRestart your agent host so it picks up the user-wide Olvet + MORVEX MCP servers.\n");
  // Honoured after a removal too. The adapters are already changed by then, so a 1 from here does
  // not mean that the steps above were undone.
  return args.git_auth ? run_git_auth(start) : 0;
}

HandlerExit run_repo_removal(const std::filesystem::path& start) {
  auto report = model::adapters::remove_repo_managed_markdown(start);
  if (!report) return fail(report.message());
  entry::print_out(fmt::format("Removed Olvet managed instruction blocks in {}:\n", report->root.string()));
  print_actions(report->actions);
  entry::print_out(
      "\nUser prose in CLAUDE.md / AGENTS.md was left intact. MCP adapter files were not touched.\n");
  return 0;
}

// The store's outcome; false for the two failures.
bool print_store_readiness(const model::adapters::StoreReadiness& readiness) {
  namespace sr = model::adapters::store_readiness;
  if (std::holds_alternative<sr::Ready>(readiness)) {
    entry::print_out("\nOlvet store: ready.\n");
    return true;
  }
  if (const auto* made = std::get_if<sr::Initialized>(&readiness)) {
    entry::print_out(fmt::format("\nOlvet store: initialized {} (sharded).\n", (made->root / ".olvet").string()));
    return true;
  }
  if (const auto* failed = std::get_if<sr::InitFailed>(&readiness)) {
    entry::print_err(fmt::format("\nOlvet store: initialization failed: {}\nRun `olvet init` in the repo root once the "
                                 "cause is fixed.\n",
                                 failed->message));
    return false;
  }
  // The three other outcomes have returned by now, so the remaining one is fetched without a test.
  // A further alternative added to StoreReadiness needs its own branch above, or this std::get
  // throws.
  const auto& remote = std::get<sr::RemoteUnavailable>(readiness);
  entry::print_err(fmt::format(
      "\nOlvet store: not initialized — a coordination remote is configured but its canonical store could not be "
      "obtained ({}).\nRetry when the remote is reachable (any `git fetch` carries the store), or run `olvet init` "
      "to deliberately start a NEW store for this repo.\n",
      remote.message));
  return false;
}

HandlerExit run_repo_mode(const std::filesystem::path& start, const main_cli::commands::Enable& args) {
  auto report = model::adapters::enable_repo_adapters(start);
  if (!report) return fail(report.message());
  entry::print_out(fmt::format("Enabled Olvet host adapters in {}:\n", report->root.string()));
  print_actions(report->actions);
  // Uses the root that the adapter step found, not `start`, so the store and the registration
  // below concern the same repository that was just enabled.
  const bool store_ready = print_store_readiness(model::adapters::ensure_store_ready(report->root));
  // An enabled repository is one of the user's projects, as the dashboard's set-up makes it.
  if (store_ready) {
    // Registration is tried only for a usable store, and its failure is printed without touching
    // the exit code.
    if (const base::Status registered = model::project_registry::register_project(report->root); !registered.ok()) {
      entry::print_err(fmt::format("\nProject library: not registered: {}\n", registered.message()));
    }
  }
  entry::print_out("\nRestart your agent host (or reload the repo) so it picks up the Olvet + MORVEX MCP servers.\n");
  // A store that is not ready gives 1 and skips the GitHub set-up, although the adapters stay
  // enabled; the restart advice above is printed in both cases.
  if (!store_ready) return 1;
  return args.git_auth ? run_git_auth(start) : 0;
}

}  // namespace

HandlerExit run_agent_guard(const main_cli::commands::AgentGuard& args) {
  // Answered before read_payload, because this mode judges its arguments and must not wait on
  // standard input.
  if (args.check_rg) return toolhost::agent_guard::run_argv_check(args.args);
  const auto payload = read_payload();
  // A failed read and an oversized input both arrive here as an absent payload. Like bytes that
  // are not UTF-8 they end with 0, so the evaluators below receive valid UTF-8.
  if (!payload || !base::unicode::is_valid_utf8(*payload)) return 0;
  // When both evaluators would refuse the same payload, the message of this one is shown and the
  // second is not asked.
  if (auto message = toolhost::agent_guard::evaluate_hook_payload(*payload)) return block(*message);
  if (auto message = model::lifecycle_guard::evaluate_hook_payload(*payload)) return block(*message);
  return 0;
}

// The order of the tests is the precedence of the flags: with the shell guard, user and remove
// flags all set, only the shell guard is removed. `remove` is tested third because the first two
// modes handle it themselves; here it means the repository's instruction blocks.
HandlerExit run_enable(const std::filesystem::path& start, const main_cli::commands::Enable& args) {
  if (args.shell_guard) return run_shell_guard_mode(args);
  if (args.user) return run_user_mode(start, args);
  if (args.remove) return run_repo_removal(start);
  return run_repo_mode(start, args);
}

HandlerExit run_git_auth(const std::filesystem::path& dir) {
  auto report = model::git_remote::remote::setup_github_https_auth(dir);
  if (!report) return fail(report.message());
  entry::print_out(fmt::format(
      "\nConfigured GitHub HTTPS publish auth in {}:\n  origin: {}\n  GitHub login: {}\n"
      "  git credential helper: configured by gh auth setup-git\n",
      report->repo_root.string(), report->https_origin, report->logged_in_now ? "completed" : "already authenticated"));
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
