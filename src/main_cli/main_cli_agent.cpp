// The agent integration and server commands of main_cli.hpp: reinstall, the hidden
// agent-guard, enable, mcp, serve, setup and the hidden mcp-owner.

#include <string>
#include <utility>

#include "src/main_cli/main_cli.hpp"
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::commands {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::described_command;
using main_cli_groups::flag;
using main_cli_groups::read_fields;

// Its own `--path`, without `-p`: the root's global one is not copied here, and the two are
// settled as one value.
constexpr Arg kReinstallArgs[] = {
    {.id = "path",
     .type = ValueType::Path,
     .default_value = ".",
     .help = "Source checkout to configure, build and install with CMake and `cmake --install` "
             "(defaults to the current directory)"},
};

// `check_rg` picks the input: when it is set the guard judges `args`, otherwise it reads hook JSON
// from stdin. The rg command under judgement has dashes of its own, such as `-rn`, so it has to
// come after `--`, where the trailing positional collects it instead of the parser taking it for
// options of this command.
constexpr Arg kAgentGuardArgs[] = {
    flag("check_rg", "PATH-shim mode: evaluate the trailing rg argv instead of reading hook JSON from stdin"),
    {.id = "args", .kind = ArgKind::Positionals, .help = "The rg argv to evaluate (pass after `--`)", .trailing = true},
};

// Kept as a named constant because the `conflicts` of an Arg refers to a list stored elsewhere.
// The table that uses it lives as long as the process, so the list must too.
constexpr std::string_view kRemoveId[] = {"remove"};
// Only `git_auth` excludes `remove`. `--user --remove` and `--shell-guard --remove` stay legal
// because there `--remove` turns the other flag into its uninstall, while `enable --git-auth
// --remove` is refused at parsing.
constexpr Arg kEnableArgs[] = {
    flag("user", "Register/repair user-wide Claude Code and Codex MCP entries instead of repo files"),
    flag("remove",
         "Uninstall: with --user, remove Olvet-owned user MCP entries; without --user, remove only the "
         "managed olvet block from CLAUDE.md / AGENTS.md (ONBO-01), leaving all user prose"),
    {.id = "git_auth",
     .kind = ArgKind::Flag,
     .conflicts = kRemoveId,
     .help = "Configure GitHub HTTPS credential-helper auth for environment-independent publishing"},
    flag("shell_guard",
         "Install the universal shell-guard (ADPT-07): an rg PATH shim + a managed PATH block in shell "
         "startup files, guarding every agent host (unix only). With --remove, uninstall it."),
};

constexpr Arg kMcpArgs[] = {
    flag("hub",
         "Run the universal user-scope hub. Repository-bound tools then require an explicit `root`; only "
         "machine project discovery may omit it")};

// `install_service` names `uninstall_service`, and `check` names both, so at most one of the three
// can be given. Each clashing pair is written on one side only. `port` is in neither list and
// combines with any of them.
constexpr std::string_view kUninstallId[] = {"uninstall_service"};
constexpr std::string_view kServiceIds[] = {"install_service", "uninstall_service"};

constexpr Arg kSetupArgs[] = {
    flag("user",
         "Set up this user's machine. Named rather than implied because every file this writes is the "
         "user's, not the system's -- the same reason `enable --user` spells it out")};

// Formatted once per process, the first time the grammar is built.
const std::string& serve_port_default() {
  // An Arg holds its default as a view of the text, so the string has to outlive each Command
  // built from it. A static does; returning a plain local by value would leave the default
  // dangling. The result is "7977", which the parser reads back as a U16.
  static const std::string text = std::to_string(7977);
  return text;
}

}  // namespace

// `word` names the sub-command, the two texts after the struct name are the short and the long
// help, and the option table comes last. The other calls of described_command here follow the same
// order, and nothing is renamed or built while a grammar is put together.
Command Reinstall::declare() {
  return described_command(word, "Reinstall", "Reinstall the olvet binary via rename-aside (DEC-93 / FIX-165)",
                           "Developer reinstall that never requires killing running olvet processes.\n"
                           "On Windows a running olvet.exe is locked, so this command renames it to "
                           "olvet.exe.old-<timestamp> (allowed while locked), cleans stranded unlocked .old-* "
                           "images, then configures and builds the source path with CMake and runs `cmake "
                           "--install` for it, replacing the installed binary, into the freed path. On Unix it is "
                           "the same flow (overwrite-in-place also works; rename-aside remains safe). Prefer it "
                           "over a bare `cmake --install` whenever any olvet mcp / mcp-owner / desktop process is "
                           "running.",
                           kReinstallArgs);
}

// The id asked of the Reader must be spelled as in kReinstallArgs, since that string is the only
// link between the table and the struct. The lambda returns a plain Reinstall and read_fields
// turns it into the ReadResult; the other read methods here work the same way.
ReadResult<Reinstall> Reinstall::read(Matches& matches) {
  // The option has a default, so it is read as a plain path and not as an optional one: a bare
  // `reinstall` gives ".".
  return read_fields<Reinstall>(matches, [](Reader& r) { return Reinstall{r.path("path")}; });
}

Command AgentGuard::declare() {
  Command out =
      described_command(word, "AgentGuard",
                        "Host hook entry point: evaluate an agent shell command for known output-corrupting footguns "
                        "(ADPT-06)",
                        "Reads a Claude Code PreToolUse hook payload from stdin and exits 2 with an explanation on "
                        "stderr when the command must be blocked (e.g. ripgrep's short -r/--replace misuse, where "
                        "grep-style `rg -rn` silently rewrites every match to the letter n), else exits 0. Registered "
                        "automatically into .claude/settings.local.json by `olvet enable`. Fail-open: unparseable or "
                        "non-Bash payloads always exit 0. With --check-rg, evaluate the given rg argv directly instead "
                        "(the PATH-shim mode installed by `olvet enable --shell-guard`, ADPT-07).",
                        kAgentGuardArgs);
  // Hooks and the PATH shim call this command, not people, so it is kept out of the help listing.
  // It is still matched by name, which those callers depend on.
  out.hidden = true;
  return out;
}

// `args` is a list with one string for each rg argument, so in this mode there is no shell line
// left to split: `--check-rg -- -rn foo` gives `-rn` and `foo`.
ReadResult<AgentGuard> AgentGuard::read(Matches& matches) {
  return read_fields<AgentGuard>(matches, [](Reader& r) { return AgentGuard{r.flag("check_rg"), r.texts("args")}; });
}

// The help promises an order, user scope before repo files, and a list of files. This method only
// states them; the handler has to keep them, so a change there means a change to this text.
Command Enable::declare() {
  return described_command(
      word, "Enable", "Enable Olvet for agent hosts: user-wide MCP registration, repo adapters, or GitHub publish auth",
      "By default, first reconcile Olvet + MORVEX in user/global host configuration, then materialize "
      "this repo's optional host-adapter files (ADPT-01): .mcp.json, .codex/config.toml, "
      ".claude/settings.local.json, .claude/.gitignore, CLAUDE.md, and AGENTS.md. Reconciling user "
      "scope first is required for Codex, which merges MCP server tables per-key: a repo HTTP url must "
      "never be layered over a legacy global stdio command. With --user, repair only the user/global "
      "registrations (ADPT-03), without materializing repo files. Every merge is idempotent and "
      "non-clobbering; existing foreign servers, settings, and user prose are preserved. Per DEC-88 "
      "these files materialize ONLY here, never on a tool call or startup. With --git-auth, run the "
      "one-time GitHub HTTPS auth setup for this repo: GitHub CLI device-flow login, git "
      "credential-helper setup, and origin URL conversion to"
      " https://github.com/owner/repo.git.",
      kEnableArgs);
}

ReadResult<Enable> Enable::read(Matches& matches) {
  return read_fields<Enable>(matches, [](Reader& r) {
    // The flags fill the struct by position, so they must follow the field order of Enable. Two
    // swapped names would still compile and could turn `--remove` into `--git-auth`. A bare
    // `enable` gives four false values, the default flow of the help text.
    return Enable{r.flag("user"), r.flag("remove"), r.flag("git_auth"), r.flag("shell_guard")};
  });
}

Command Mcp::declare() {
  return described_command(
      word, "Mcp", "Run the MCP server (stdio JSON-RPC) for agent tool calls (DEC-49)",
      "Serve olvet as an MCP (Model Context Protocol) server over stdio. Reads newline-delimited "
      "JSON-RPC requests on stdin and writes responses on stdout, answering initialize / tools/list / "
      "tools/call. Tool handlers call olvet's core functions directly and return structured JSON "
      "(DEC-49). Intended to be launched by an MCP host (e.g. Claude Code via .mcp.json), not run "
      "interactively.",
      kMcpArgs);
}

ReadResult<Mcp> Mcp::read(Matches& matches) {
  // A bare `mcp` reads as Mcp{false}. The flag is only passed on; whether a tool call needs a
  // `root` is decided when the server runs.
  return read_fields<Mcp>(matches, [](Reader& r) { return Mcp{r.flag("hub")}; });
}

Command Serve::declare() {
  // Built on each call, unlike the constant tables above, because the port default is a string
  // formatted at run time. The array dies on return, so the Command keeps copies of the entries;
  // what these point at (literals, the static port text, the id lists above) lives on.
  const Arg args[] = {
      {.id = "port",
       .type = ValueType::U16,
       .default_value = serve_port_default(),
       .help = "Loopback port to listen on. 0 picks an ephemeral port (useful for a second instance or a test); "
               "the default is stable so a host config pinned to the URL keeps working across restarts"},
      {.id = "install_service",
       .kind = ArgKind::Flag,
       .conflicts = kUninstallId,
       .help = "SERV-02: install and start the supervisor that keeps the hub resident across reboots and "
               "crashes, then exit instead of serving in the foreground. Explicit: enabling a repo never "
               "installs a service"},
      flag("uninstall_service", "Stop, disable, and remove that supervisor, then exit"),
      {.id = "check",
       .kind = ArgKind::Flag,
       .conflicts = kServiceIds,
       .help = "INST-02: ask the Olvet and MORVEX hubs whether they are answering, print one line each, and "
               "exit non-zero if either is not usable. Measures the transport rather than the supervisor's "
               "opinion of it, so a task the scheduler calls Running but whose process is dead reports as dead. "
               "The installer runs this; so can you, any time"},
  };
  // The empty braces take the place of the long help, so the short text is the only description
  // this command has.
  return described_command(
      word, "Serve",
      "SERV-01: serve the universal hub over loopback HTTP, so agent hosts connect to a URL instead of "
      "spawning a child whose lifetime they own. Stays running until stopped; a host that crashes or "
      "cancels can no longer take it down",
      {}, args);
}

ReadResult<Serve> Serve::read(Matches& matches) {
  return read_fields<Serve>(matches, [](Reader& r) {
    // `port` has a value even when it is not typed: a bare `serve` gives {7977, false, false,
    // false}, and `--port 0` arrives as 0. A number above 65535 does not fit the type. The three
    // modes follow by position, and the conflicts declared above leave at most one of them true.
    return Serve{r.u16("port"), r.flag("install_service"), r.flag("uninstall_service"), r.flag("check")};
  });
}

// The help leans on `serve --install-service`, `serve --check`, `serve --port` and `enable --user`
// by name, so renaming one of those options means editing this text as well.
Command Setup::declare() {
  return described_command(
      word, "Setup", "Finish the per-user half of an install: hub services, a probe, and host registrations",
      "INST-13. Install the supervisor for the Olvet and MORVEX hubs, PROVE each one answers over its "
      "own loopback transport, and register both with this user's agent hosts -- the three steps the "
      "Windows installer runs in the installing user's session. A Linux package cannot run them: a "
      ".deb's postinst runs as root, and root cannot write this user's `systemd --user` unit or "
      "~/.claude.json. Composes `serve --install-service`, `serve --check` and `enable --user` rather "
      "than reimplementing them, so no two surfaces can disagree about what a working install is. "
      "Idempotent: re-running re-probes and reports, and a unit left pointing at a different build is "
      "restarted so the hub that answers is the one installed (INST-08). Exits non-zero unless every "
      "step held: both hubs supervised, both answering, and both registered. There is deliberately no "
      "--port: the registrations `enable --user` writes always name the default endpoint, so a custom "
      "port could only ever produce a hub that answers and a host configuration that cannot reach it "
      "(DEC-77 -- the illegal state is removed rather than detected). Use `serve --port` and `enable` "
      "directly if you need a non-default hub.",
      kSetupArgs);
}

ReadResult<Setup> Setup::read(Matches& matches) {
  // The flag is carried as a value and not demanded by the grammar, so a `setup` without `--user`
  // reaches the handler as Setup{false}.
  return read_fields<Setup>(matches, [](Reader& r) { return Setup{r.flag("user")}; });
}

// Built from the bare name and not through described_command: there is no help text and no option
// table, so the command declares no arguments of its own.
Command McpOwner::declare() {
  Command out{.name = word};
  out.hidden = true;
  return out;
}

}  // namespace olvet::main_cli::commands
