/*
 * Builds the `olvet` command tree, turns an argument vector into one `Cli` value and renders help
 * from the same tree. A constant table derived from the `Commands` alternatives drives both
 * directions: `build_command` calls its `declare` pointers, and `read_commands` picks the row
 * whose word was matched and calls its `read`. `try_parse` runs the generic parser first and then
 * `Cli::read`, which takes the global path before the command; a failure of either step comes back
 * as an `Outcome`, which `parse` prints before ending the process. The tree is rebuilt for each
 * use, so callers may modify or take apart their own copy.
 */
#include "src/main_cli/main_cli.hpp"

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "base/src/cli_help.hpp"
#include "base/src/unicode.hpp"
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Matches;
using base::cli_args::Outcome;
using base::cli_args::Reader;
using base::cli_args::ReadResult;
using base::cli_args::ValueType;

constexpr std::string_view kRootAbout = "Issue control plane for AI agents and humans.";

constexpr std::string_view kRootLongAbout =
    "Olvet — issue control plane for AI agents and humans.\n"
    "\n"
    "MODEL\n"
    "  - The main branch owns accepted canonical truth; the store is a sharded per-record directory "
    "<workspace>/.olvet/records/ (DEC-31), gitignored on main and auto-synced via the "
    "refs/olvet/store sidecar ref (DEC-51) — never commit .olvet\n"
    "  - Store contents are published to the configured remote and are readable by anyone who can "
    "read the repository. Never put secrets in the store.\n"
    "  - Active execution runs in isolated worktrees; canonical state updates only when `olvet done` "
    "(primary verb; `olvet land` is its compatibility alias) records accepted main-branch truth\n"
    "  - Humans can export markdown projections from the desktop UI to docs/issues/*.md on request; "
    "export is not automatic\n"
    "  - Issue ingestion is CLI-first\n"
    "  - Existing markdown-canonical workspaces upgrade through `olvet init` plus explicit CLI "
    "transcription; there is no migrate/import parser\n"
    "  - Durable status is one of: active, backlog, done\n"
    "  - Durable ownership is Available, yours, another registered person's, or Done; ownership "
    "changes only through Start, Stop, Handoff, Takeover, and Done\n"
    "  - `links` means related; `depends_on` means blocking\n"
    "  - `files` lists source files relevant to the issue\n"
    "  - `plan` is the local live execution queue for this workspace\n"
    "  - Linked projects stay browsable and addressable, but cross-project blockers are expressed "
    "through canonical refs, not merged queues\n"
    "  - `Plan` remains a compatibility alias for the same live plan\n"
    "  - `plan generate/apply` is the separate batch document-planning surface\n"
    "  - Decisions are stored as structured ADR records with explicit Decision, Problem, Scope, "
    "Rule, Consequences, Alternatives Rejected, Operational Impact, and Links sections\n"
    "  - `--category <prefix>` controls id prefix: bug -> BUG-01, cli -> CLI-01\n"
    "\n"
    "EXECUTION LOOP\n"
    "  olvet plan next               inspect the next truthful plan item\n"
    "  olvet start <id>              take durable ownership and prepare an isolated worktree\n"
    "  <do work>                     compile, test, edit inside the worktree\n"
    "  olvet handoff <id> --to <person> transfer ownership while preserving work, when needed\n"
    "  olvet done <id>               record accepted main-branch truth and mark the issue done\n"
    "\n"
    "OPERATOR LOOP\n"
    "  1. `olvet plan next`                 find the next issue to work on\n"
    "  2. `olvet start <id>`                take ownership and get your worktree path\n"
    "  3. `olvet show <id>`                 read full issue detail\n"
    "  4. <do work inside the worktree>\n"
    "  5. *olvet edit <id> --resolution \'\'* record what changed and why\n"
    "  6. `olvet done <id>`                 record the accepted result on the main branch\n"
    "\n"
    "DISCOVERY\n"
    "  `olvet list --compact` shows:\n"
    "    id | status | recorded | closed | doc | labels | files | links | depends_on | decisions | "
    "owner | title\n"
    "  `olvet plan show` shows plan order plus execution overlays.\n"
    "  `olvet labels` lists every label currently in use.\n"
    "  `olvet files` lists every referenced source file currently in use.\n"
    "  `olvet refs` lists every referenced issue id in links and depends_on.\n"
    "  `olvet link --list` lists linked projects.\n"
    "  `olvet help --all` prints the full built-in help surface in one pass.\n"
    "\n"
    "DECISION LOOP\n"
    "  olvet decision new \"Use postgres\" --decision \"Use Postgres as the primary relational "
    "store.\" --problem \"SQLite write contention is now the bottleneck.\"\n"
    "  olvet decision list\n"
    "  olvet decision show DEC-1\n"
    "  olvet decision accept DEC-1\n"
    "  olvet decision edit DEC-1 --rule \"All writes go through the shared DB layer.\"\n"
    "  olvet decision adr DEC-1\n"
    "  olvet decision draft-issues DEC-1 --category feat\n"
    "\n"
    "EXAMPLES\n"
    "  olvet list --compact\n"
    "  olvet list --label ui --status active\n"
    "  olvet list --touches-file src/model/cli\n"
    "  olvet list --depends-on ISS-24\n"
    "  olvet list --recorded-after 2026-04-01\n"
    "  olvet plan show\n"
    "  olvet plan next\n"
    "  olvet plan add local/ISS-42\n"
    "  olvet labels\n"
    "  olvet files\n"
    "  olvet refs\n"
    "  olvet refs --kind depends-on\n"
    "  olvet show ISS-42\n"
    "  olvet new \"Fix login bug\" --plan new:\"login-fixes\" --decisions none --depends-on none "
    "--labels cli,auth\n"
    "  olvet edit ISS-42 --resolution \"Fixed by ...\"\n"
    "  olvet done ISS-42\n"
    "  olvet plan generate rebalance\n"
    "  olvet help --all";

// Marked global, so `copy_globals` can hand it on to the sub-commands; the default "." is what
// `Cli::read` finds when the option is not given.
constexpr Arg kRootArgs[] = {{.id = "path",
                              .type = ValueType::Path,
                              .short_name = 'p',
                              .default_value = ".",
                              .help = "Workspace root whose code branch and `.olvet` sidecar store are addressed",
                              .global = true}};

constexpr std::string_view kHelpAbout = "Print help for a command or the full command surface";

constexpr std::string_view kHelpLongHelp =
    "Print built-in help.\n"
    "\n"
    "USAGE\n"
    "  olvet help\n"
    "  olvet help <command>\n"
    "  olvet help <command> <subcommand>...\n"
    "  olvet help --all\n"
    "\n"
    "BEHAVIOR\n"
    "  Without arguments, prints the root help text.\n"
    "  With a command name, prints the long help for that command; with its sub-command words after it,\n"
    "  the help of that sub-command.\n"
    "  With `--all`, prints the root help plus every visible command help section.\n"
    "\n"
    "EXAMPLES\n"
    "  olvet help\n"
    "  olvet help list\n"
    "  olvet help decision new\n"
    "  olvet help --all";

// A named array because `conflicts` refers to a list of ids; it makes `help --all list` a usage
// error, since `--all` and a topic exclude each other.
constexpr std::string_view kCommandId[] = {"command"};
// The ids are the keys that `Help::read` asks for, so a renamed id has to change in both places.
// The two positionals are filled in order: in `help decision new`, "decision" goes to `command`
// and "new" to `subcommands`.
constexpr Arg kHelpArgs[] = {
    {.id = "all",
     .kind = ArgKind::Flag,
     .conflicts = kCommandId,
     .help = "Include root help and every visible subcommand section"},
    {.id = "command", .kind = ArgKind::Positional, .help = "Visible subcommand whose long help should be printed"},
    {.id = "subcommands",
     .kind = ArgKind::Positionals,
     .value_name = "SUBCOMMAND",
     .help = "Sub-command words below it, whose help is printed instead"},
};

// One top-level command: its word, its declaration and its reading into `Commands`.
struct Entry {
  std::string_view word;
  // Plain function pointers, which allow the whole table to be a compile-time constant.
  Command (*declare)();
  ReadResult<Commands> (*read)(Matches&);
};

template <std::size_t I>
ReadResult<Commands> read_variant(Matches& matches) {
  using T = std::variant_alternative_t<I, Commands>;
  // Unit commands such as `Init` have no `read` and take the other branch, while `Reinstall` takes
  // this one. The choice rests on whether the call compiles: a `read` that no longer accepts
  // `Matches&` would drop to the other branch without a diagnostic, and its fields would keep
  // their defaults.
  if constexpr (requires(Matches & m) { T::read(m); }) {
    auto value = T::read(matches);
    if (!value) return value.error();
    return Commands(std::in_place_index<I>, std::move(*value));
  } else {
    return Commands(std::in_place_index<I>);
  }
}

// Built from the variant itself, so the table and the variant cannot disagree on the order.
template <std::size_t... I>
constexpr std::array<Entry, sizeof...(I)> make_table(std::index_sequence<I...>) {
  // Expands once per index: row 0 is `init`, row 1 `reinstall`, and so on. An alternative lacking
  // `word` or `declare` fails to compile here, so a new command needs no other registration than
  // its place in the variant.
  return {Entry{std::variant_alternative_t<I, Commands>::word, &std::variant_alternative_t<I, Commands>::declare,
                &read_variant<I>}...};
}

// `Commands` only derives from the variant; the `std::variant_size` and `std::variant_alternative`
// specialisations in the header are what let it be counted and indexed here.
constexpr auto kTable = make_table(std::make_index_sequence<std::variant_size_v<Commands>>{});

// Exact, case-sensitive comparison; the name is tried before the aliases. Hidden commands match
// too, which is why help can be asked for them by name.
bool is_named(const Command& command, std::string_view word) {
  if (command.name == word) return true;
  for (std::string_view alias : command.aliases) {
    if (alias == word) return true;
  }
  return false;
}

}  // namespace

// The long help is set afterwards because `sub_command` is given only the short description and
// the arguments.
Command commands::Help::declare() {
  Command command = main_cli_groups::sub_command(word, "HelpArgs", kHelpAbout, kHelpArgs);
  command.long_help = kHelpLongHelp;
  return command;
}

// The braces fill `HelpArgs` by position, so the three reads must stay in the order of its fields:
// all, command, subcommands.
ReadResult<commands::Help> commands::Help::read(Matches& matches) {
  return main_cli_groups::read_fields<Help>(matches, [](Reader& r) {
    return Help{HelpArgs{r.flag("all"), r.optional_text("command"), r.texts("subcommands")}};
  });
}

Command Cli::build_command() {
  Command root{.name = "olvet", .version = "0.8.0", .about = kRootAbout, .long_help = kRootLongAbout};
  root.args.assign(std::begin(kRootArgs), std::end(kRootArgs));
  // Start 0 and size 1: the group spans the root's own argument. The size is taken after the
  // assignment above; before it, the group would be empty.
  root.groups.push_back({"Cli", 0, root.args.size()});
  root.subcommands.reserve(kTable.size());
  // Sub-commands appear in variant order, and `render_all_help` prints its sections in that same
  // order.
  for (const Entry& entry : kTable) root.subcommands.push_back(entry.declare());
  // Has to come after the loop, since it works on the finished tree; sub-commands added later
  // would not get their `--path` copy.
  base::cli_args::copy_globals(root);
  return root;
}

// Takes the sub-command out of the root's result, so it can be called once per parse. Only the
// command word is compared here, not the aliases: a name that is no row's word ends as an invalid
// sub-command.
ReadResult<Commands> read_commands(Matches& root_matches) {
  auto sub = root_matches.take_subcommand();
  if (!sub) return base::cli_args::missing_subcommand();
  for (const Entry& entry : kTable) {
    if (entry.word == sub->name) return entry.read(sub->matches);
  }
  return base::cli_args::invalid_subcommand(sub->name);
}

ReadResult<Cli> Cli::read(Matches& matches) {
  Reader reader(matches);
  Cli cli{reader.path("path"), std::nullopt};
  // Checked before the command is read, so a bad path is the error reported even when the command
  // has one as well.
  if (reader.error()) return *reader.error();
  // No sub-command is a valid result: `command` stays empty, which stands for the dashboard. The
  // test also keeps `read_commands` from reporting a missing sub-command in that case.
  if (matches.subcommand() != nullptr) {
    auto command = read_commands(matches);
    if (!command) return command.error();
    cli.command.emplace(std::move(*command));
  }
  return cli;
}

// Two kinds of failure leave by the same type: the parser's own `Outcome`, which also carries help
// and version texts, and a reading error turned into a usage error.
std::variant<Cli, Outcome> Cli::try_parse(std::vector<std::string> args) {
  auto parsed = [&] {
    // This tree ends with the lambda, before `read` runs, so the `Matches` passed on must not
    // depend on it.
    const Command root = build_command();
    return base::cli_args::try_parse(root, args);
  }();
  if (auto* outcome = std::get_if<Outcome>(&parsed)) return std::move(*outcome);
  auto cli = read(std::get<Matches>(parsed));
  if (cli) return std::move(*cli);
  // A reading error is a usage error of the whole grammar, built afresh for the report.
  const Command root = build_command();
  // `args` was not moved from above, so its first element is still there; an empty vector gives an
  // empty view instead of a call to `front`.
  const std::string program = base::cli_args::program_name(args.empty() ? std::string_view() : args.front(), root.name);
  return base::cli_args::usage_error(root, program, cli.error().message);
}

Cli Cli::parse(int argc, char** argv) {
  std::vector<std::string> args;
  // Stops at the first null entry even when `argc` is larger; a null `argv` yields an empty
  // vector.
  for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  auto result = try_parse(std::move(args));
  if (auto* cli = std::get_if<Cli>(&result)) return std::move(*cli);
  const Outcome& outcome = std::get<Outcome>(result);
  write_final(outcome.stream, outcome.text);
  // May run on a thread other than the main one: end at once, without running destructors.
  std::_Exit(outcome.status);
}

// Words are resolved level by level. For topic "decision" and path {"new"}, `found` moves from
// `decision` to its `new`, while `shown` grows from "olvet" to "olvet decision new". Without a
// topic the root is rendered and `path` has no effect.
base::Result<std::string> render_help(std::optional<std::string_view> topic, const std::vector<std::string>& path) {
  std::string text;
  // Keeps the words as typed for error messages, whereas `shown` below uses the declared names, so
  // help asked for by alias is titled with the real command name.
  std::string words = topic ? std::string(*topic) : std::string();
  for (const std::string& word : path) words += " " + word;
  try {
    Command root = Cli::build_command();
    if (!topic) {
      text = base::cli_help::render_help(root, root.name, base::cli_help::Form::Long);
    } else {
      // The first command of each level with the word as its name or alias.
      const auto named = [](std::vector<Command>& commands, std::string_view word) -> Command* {
        for (Command& sub : commands) {
          if (is_named(sub, word)) return &sub;
        }
        return nullptr;
      };
      // Points into `root`, which is therefore not const and has to outlive the search.
      Command* found = named(root.subcommands, *topic);
      std::string shown = std::string(root.name);
      if (found != nullptr) shown += " " + std::string(found->name);
      for (const std::string& word : path) {
        // After a failed level nothing is left to search; the null pointer then leads to the
        // unknown-topic error below.
        if (found == nullptr) break;
        found = named(found->subcommands, word);
        if (found != nullptr) shown += " " + std::string(found->name);
      }
      // Returned from inside the try block as a normal error, so it does not get the "Failed to
      // render" prefix of the handlers.
      if (found == nullptr) return base::error("Unknown help topic: " + words);
      // Its own declaration: the `--path` copies are added for parsing only.
      Command own = std::move(*found);
      // Changes only the command moved out of the local tree; later calls build their own with the
      // copies in place.
      std::erase_if(own.args, [](const Arg& arg) { return arg.global_copy; });
      text = base::cli_help::render_help(own, shown, base::cli_help::Form::Long);
    }
  } catch (const std::exception& e) {
    if (!topic) return base::error("Failed to render help: " + std::string(e.what()));
    return base::error("Failed to render help for " + words + ": " + e.what());
  }
  // The check covers both the root and the topic rendering, so a successful result is always valid
  // UTF-8.
  if (!base::unicode::is_valid_utf8(text)) {
    return base::error("Help output was not valid UTF-8: the rendered text holds an invalid byte sequence");
  }
  return text;
}

// Calls `render_help` once for the root and once per visible command, each call building a tree of
// its own. Hidden commands are left out here, though they can still be rendered by name.
base::Result<std::string> render_all_help() {
  std::vector<std::string_view> visible;
  {
    // The collected names are views that are used after this block has destroyed the tree, so they
    // have to refer to the static command words and not to storage inside `root`.
    const Command root = Cli::build_command();
    for (const Command& sub : root.subcommands) {
      if (!sub.hidden) visible.push_back(sub.name);
    }
  }
  auto out = render_help();
  if (!out) return out;
  for (std::string_view name : visible) {
    auto section = render_help(name);
    // One failing section discards the text gathered so far, so a caller gets the complete help or
    // an error.
    if (!section) return section;
    *out += "\n\n=== " + std::string(name) + " ===\n\n" + *section;
  }
  return out;
}

void write_final(base::cli_args::Stream stream, std::string_view text) {
  std::signal(SIGPIPE, SIG_IGN);
  std::FILE* out = stream == base::cli_args::Stream::Stdout ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), out);
  // Needed because `parse` ends with `std::_Exit`, which need not flush stdio buffers; without
  // this line the text could be lost.
  std::fflush(out);
}

}  // namespace olvet::main_cli
