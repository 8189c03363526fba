/*
 * Installs and removes the systemd user unit that keeps a hub running, by running `systemctl
 * --user` as a child process. Both operations first ask whether a user session answers, and return
 * Unavailable before changing the disk when none does. Install writes the unit text, has the
 * manager reload, enables the unit and then reads its state back for the report. Uninstall goes
 * the other way: it disables the unit while its file still exists, then deletes the file and
 * reloads. The executable and the environment values pass through the escaping functions here,
 * because systemd would expand a bare % in them.
 */
#include "toolhost/src/service.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "base/src/user_dirs.hpp"

namespace toolhost::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoSession = "no systemd --user session is available here, so nothing was installed";

// For error messages only: the arguments are not quoted, so one that holds a space looks like two.
std::string join(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

// Goes over the text once and never looks at what it has put in, so '%' can be replaced by "%%"
// without end: "5%" gives "5%%".
std::string replace_all(std::string_view text, char what, std::string_view with) {
  std::string out;
  for (char c : text) {
    if (c == what) {
      out += with;
    } else {
      out += c;
    }
  }
  return out;
}

// The newline that ends systemctl's output has to go, or "active\n" would not equal "active" in
// the health test.
std::string trimmed(std::string_view bytes) { return base::unicode::trim(base::unicode::to_valid_utf8(bytes)); }

[[noreturn]] void precondition_failed(std::string_view message) {
  // The precision bounds the print, since a string_view need not end in a null byte.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace

// An empty text stays empty and does not become a pair of quotes. One character that needs quoting
// puts the whole text in quotes: `a b` gives `"a b"`, while `/usr/bin/x` comes back unchanged.
std::string quote_systemd_value(std::string_view text) {
  if (text.empty()) return {};
  bool quote = false;
  for (std::size_t i = 0; i < text.size() && !quote;) {
    const std::size_t at = i;
    // decode_utf8 moves i past the character it reads, so the loop has no step of its own, and i -
    // at is the character's length in bytes.
    const char32_t c = base::unicode::decode_utf8(text, i);
    quote = base::unicode::is_white_space(c) || (i - at == 1 && (c == '"' || c == '\'' || c == '\\'));
  }
  if (!quote) return std::string(text);
  std::string out = "\"";
  // Backslashes are doubled before quotes are escaped. In the other order the backslash added
  // before a quote would be doubled too: `a"b` would become `a\\"b`, where the quote ends the
  // value early.
  out += replace_all(replace_all(text, '\\', "\\\\"), '"', "\\\"");
  out += '"';
  return out;
}

// Doubling can come before quoting because neither % nor $ asks for quotes: `50% off` becomes
// `50%% off`, then `"50%% off"`.
std::string systemd_value(std::string_view text) {
  return quote_systemd_value(replace_all(replace_all(text, '%', "%%"), '$', "$$"));
}

std::string systemd_runtime_dir_environment(std::string_view key, std::string_view relative_path) {
  const bool key_ok = !key.empty() && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789_") == std::string_view::npos;
  if (!key_ok) precondition_failed("systemd environment key must contain only ASCII letters, digits, or underscores");
  bool path_ok = !relative_path.empty() && relative_path.front() != '/';
  // The test is <=, so that a trailing slash shows up as an empty last part: for "a/" the second
  // round starts at 2, the size, finds nothing there and refuses the path. A path that ends in a
  // name sets start to size + 1, which ends the loop.
  for (std::size_t start = 0; path_ok && start <= relative_path.size();) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string_view::npos) end = relative_path.size();
    const std::string_view part = relative_path.substr(start, end - start);
    path_ok = !part.empty() && part != "." && part != "..";
    start = end + 1;
  }
  if (!path_ok) precondition_failed("systemd runtime-directory path must be a normalized relative path");
  // The path is escaped before "%t/" is put in front, so systemd still expands %t but reads a % of
  // the path as itself: KEY and `a%b` give `KEY=%t/a%%b`.
  const std::string path = replace_all(replace_all(relative_path, '%', "%%"), '$', "$$");
  // The quotes go round the whole assignment, key included: `my dir` gives `"KEY=%t/my dir"`.
  return quote_systemd_value(fmt::format("{}=%t/{}", key, path));
}

// Whatever else query returns, such as "activating", "failed" or the text of an error, counts as
// not healthy.
bool systemd_status_is_healthy(std::string_view enabled, std::string_view active) {
  return (enabled == "enabled" || enabled == "enabled-runtime") && active == "active";
}

// Only a command that could not be run or ran out of time is an error here. A non-zero exit is an
// ordinary result, so callers must look at status themselves.
base::Result<SystemctlRun> systemctl(const std::vector<std::string>& args) {
  base::process::Command command{"systemctl", args};
  const auto outcome =
      base::process::run_with_timeout(command, std::chrono::seconds(kSystemctlTimeoutSeconds));
  if (const auto* failed = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("systemctl {}: {}", join(args), failed->message));
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return base::error(fmt::format("systemctl {}: timed out after {} s", join(args), kSystemctlTimeoutSeconds));
  }
  const auto& finished = std::get<base::process::Finished>(outcome);
  const int wait_status = finished.wait_status;
  // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return SystemctlRun{status, finished.out, finished.err};
}

// The exit status is left aside on purpose: is-active prints "inactive" and exits non-zero, and
// the word is what the caller wants.
std::string query(const std::vector<std::string>& args) {
  auto run = systemctl(args);
  if (!run) return run.message();
  std::string out = trimmed(run->out);
  return out.empty() ? trimmed(run->err) : out;
}

// The unit file's name and the systemctl calls all come from here. With another pattern, uninstall
// would no longer find units that were installed under this one.
std::string Service::unit_name() const { return fmt::format("{}-serve.service", name); }

base::Result<fs::path> Service::unit_path() const {
  const auto config = base::user_dirs::config_directory();
  if (!config) return base::error("cannot resolve a home directory");
  return *config / "systemd" / "user" / unit_name();
}

// Builds the text and touches no disk. The name and the description go in as they stand, so each
// must be a single line.
std::string Service::unit_contents(std::string_view executable, std::uint16_t port,
                                   std::string_view working_directory) const {
  std::string env;
  // The comment explains the environment lines, so it is left out when there are none.
  if (comment && !comment->empty() && (!environment.empty() || !runtime_dir_environment.empty())) {
    std::string_view rest = *comment;
    for (;;) {
      const auto nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      if (line.ends_with('\r')) line.remove_suffix(1);
      // Every line gets its own "# ", or systemd would read the second line of a comment as a
      // setting.
      env += fmt::format("# {}\n", line);
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
      // A newline at the end of the comment closes its last line and starts no new one: "a\nb\n"
      // gives "# a" and "# b", without an empty "# " after them.
      if (rest.empty()) break;
    }
  }
  for (const auto& [key, value] : environment) env += fmt::format("Environment={}\n", systemd_value(key + "=" + value));
  for (const auto& [key, path] : runtime_dir_environment) {
    env += fmt::format("Environment={}\n", systemd_runtime_dir_environment(key, path));
  }
  // The placeholders take the arguments in order, so a new one needs its argument at the same
  // place in the list. env is empty or ends in a newline, which keeps the next section on its own
  // line. With RestartSec=2 and a burst of 5 in 60 s, a hub that dies at once uses up its starts
  // in about ten seconds and then stays down.
  return fmt::format(
      "[Unit]\n"
      "# Keep the hub resident so agent hosts always have a URL to connect to.\n"
      "# Without this a reboot leaves every host config pointing at a dead port,\n"
      "# which presents as \"MCP server unavailable\" with no obvious cause.\n"
      "Description={}\n"
      "After=default.target\n"
      "\n"
      "# Rate-bound the restarts configured below. These two keys belong to this\n"
      "# section; systemd ignores them in the service section, which would\n"
      "# silently leave a crash loop unbounded.\n"
      "StartLimitIntervalSec=60\n"
      "StartLimitBurst=5\n"
      "\n"
      "[Service]\n"
      "Type=simple\n"
      "ExecStart={} serve --port {}\n"
      // systemd takes the rest of this line as the path, specifiers resolved but no
      // quotes or variables: a quoted home with a space fails to load.
      "WorkingDirectory={}\n"
      "{}"
      "\n"
      "# A host crash must not take this down; neither should a crash of its own.\n"
      "Restart=always\n"
      "RestartSec=2\n"
      "\n"
      "# A loopback-only listener holding a bearer token gets no more of the\n"
      "# system than it needs. PrivateTmp is safe: a product's own lock state\n"
      "# lives under its repository, never in /tmp.\n"
      "NoNewPrivileges=true\n"
      "PrivateTmp=true\n"
      "ProtectSystem=full\n"
      "\n"
      "StandardOutput=journal\n"
      "StandardError=journal\n"
      "SyslogIdentifier={}-serve\n"
      "\n"
      "[Install]\n"
      "WantedBy=default.target\n",
      description, systemd_value(executable), port, replace_all(working_directory, '%', "%%"), env, name);
}

// The answer is the reason against: nullopt means that a session is there. A systemctl that cannot
// be run, one that times out, and one that fails without output all count as no session.
std::optional<std::string> Service::systemd_user_available() {
  const auto run = systemctl({"--user", "is-system-running"});
  if (run) {
    const std::string state = trimmed(run->out);
    // "degraded" exits non-zero yet has a session; "offline" has none.
    if (state != "offline" && (run->status == 0 || !state.empty())) return std::nullopt;
  }
  return std::string(kNoSession);
}

// Advice only: install calls this after the unit is enabled and passes the text on in its result.
// The markers have a slash at both ends and so match whole directory names:
// `/home/u/target/debug/x` is caught, `/home/u/target2/x` is not.
std::optional<std::string> Service::durability_warning(std::string_view hub_name, std::string_view executable) {
  const std::string path = replace_all(executable, '\\', "/");
  const std::string worktrees = fmt::format("/.{}/worktrees/", hub_name);
  // The user's own temporary folder (TMPDIR) is as short-lived as /tmp, wherever it is.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string own_temporary =
      tmpdir != nullptr && *tmpdir == '/' ? replace_all(std::string(tmpdir), '\\', "/") : std::string();
  // "/" is ruled out because every absolute path starts with it. The added slash keeps a TMPDIR of
  // `/scratch/t` from matching `/scratch/tool/x`.
  const bool in_own_temporary = !own_temporary.empty() && own_temporary != "/" &&
                                path.rfind(own_temporary.back() == '/' ? own_temporary : own_temporary + "/", 0) == 0;
  for (const std::string_view marker : {std::string_view("/target/"), std::string_view("/tmp/"),
                                        std::string_view("/var/tmp/"), std::string_view("/dev/shm/"),
                                        std::string_view(worktrees)}) {
    if (in_own_temporary || path.find(marker) != std::string::npos) {
      return fmt::format(
          "the unit will start {0}, which is a build/temporary location \xE2\x80\x94 reinstall {1} and re-run "
          "`{1} serve --install-service` so the service points at the installed binary",
          path, hub_name);
    }
  }
  return std::nullopt;
}

// A failure after the write leaves the unit file in place; another install writes it anew.
base::Result<ServiceOutcome> Service::install(std::uint16_t port) const {
  std::error_code ec;
  // The link leads to the binary itself, so the unit does not depend on the PATH or the name this
  // command was started with.
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return base::error(fmt::format("cannot resolve the running {} binary: {}", name, ec.message()));
  const fs::path home = base::user_dirs::home_directory().value_or(fs::path("/"));

  if (auto reason = systemd_user_available()) return ServiceOutcome{Unavailable{std::move(*reason)}};

  auto path = unit_path();
  if (!path) return base::error(path.message());
  const fs::path dir = path->parent_path();
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("create {}: {}", dir.string(), ec.message()));
  if (auto written =
          base::atomic_file::write_file_in_place(*path, unit_contents(executable.string(), port, home.string()));
      !written) {
    return base::error(fmt::format("write {}: {}", path->string(), written.message()));
  }

  // The manager keeps unit files in memory; it has to read the new text before the unit is started
  // from it.
  auto reload = systemctl({"--user", "daemon-reload"});
  if (!reload) return base::error(reload.message());
  if (reload->status != 0) {
    return base::error(fmt::format("systemctl --user daemon-reload failed: {}", trimmed(reload->err)));
  }
  auto enable = systemctl({"--user", "enable", "--now", unit_name()});
  if (!enable) return base::error(enable.message());
  if (enable->status != 0) {
    return base::error(fmt::format("systemctl --user enable --now {} failed: {}", unit_name(), trimmed(enable->err)));
  }
  Installed installed;
  installed.unit_path = *path;
  // These queries cannot fail the install: an error text lands in the field and makes healthy
  // false. With Type=simple a unit is active once its process has started, so "active" does not
  // yet show that the hub is listening.
  installed.enabled = query({"--user", "is-enabled", unit_name()});
  installed.active = query({"--user", "is-active", unit_name()});
  installed.healthy = systemd_status_is_healthy(installed.enabled, installed.active);
  installed.warning = durability_warning(name, executable.string());
  return ServiceOutcome{std::move(installed)};
}

base::Result<ServiceOutcome> Service::uninstall() const {
  if (auto reason = systemd_user_available()) return ServiceOutcome{Unavailable{std::move(*reason)}};
  auto path = unit_path();
  if (!path) return base::error(path.message());

  auto disable = systemctl({"--user", "disable", "--now", unit_name()});
  if (!disable) return base::error(disable.message());
  std::error_code ec;
  // A failed disable matters only while a unit file exists. Without one there was nothing to
  // disable, so a second uninstall succeeds. symlink_status makes a dangling link count as an
  // existing file.
  if (disable->status != 0 && fs::exists(fs::symlink_status(*path, ec))) {
    return base::error(fmt::format("systemctl --user disable --now {} failed, so the service may still be running: {}",
                                   unit_name(), trimmed(disable->err)));
  }
  // A missing file is no error for remove: it returns false, which the result reports as nothing
  // deleted.
  const bool removed = fs::remove(*path, ec);
  if (ec) return base::error(fmt::format("remove {}: {}", path->string(), ec.message()));

  // Until this reload the manager still holds the deleted unit in memory. The file is already gone
  // by now, which is why the error below says so.
  auto reload = systemctl({"--user", "daemon-reload"});
  if (!reload) return base::error(reload.message());
  if (reload->status != 0) {
    return base::error(
        fmt::format("removed {} but systemctl --user daemon-reload failed: {}", path->string(), trimmed(reload->err)));
  }
  return ServiceOutcome{Removed{*path, removed}};
}

}  // namespace toolhost::service
