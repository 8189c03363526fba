/*
 * Builds sub-command declarations from argument tables and attaches them to a host command, which
 * is taken by value, changed and returned, so callers must use the result.
 */
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_groups {

using base::cli_args::Command;

Command sub_command(std::string_view name, std::string_view variant, std::string_view about,
                    std::span<const base::cli_args::Arg> args) {
  Command command{.name = name, .about = about};
  // Room for the global option's copy, added once the tree is declared.
  command.args.reserve(args.size() + 1);
  command.args.assign(args.begin(), args.end());
  // A command without arguments, such as `epic list`, gets no argument group.
  if (!command.args.empty()) base::cli_args::add_group_of_args(command, variant);
  return command;
}

Command described_command(std::string_view name, std::string_view variant, std::string_view about,
                          std::string_view long_help, std::span<const base::cli_args::Arg> args) {
  Command command = sub_command(name, variant, about, args);
  command.long_help = long_help;
  return command;
}

Command host_group(Command host, std::string_view wrapper, std::vector<Command> subs) {
  host.groups.push_back({wrapper, 0, 0});
  // An empty host takes over the whole vector; otherwise the new commands are appended, keeping
  // those already declared and their order.
  if (host.subcommands.empty()) {
    host.subcommands = std::move(subs);
  } else {
    for (Command& sub : subs) host.subcommands.push_back(std::move(sub));
  }
  host.subcommand_required = true;
  host.help_when_bare = true;
  return host;
}

}  // namespace olvet::main_cli::main_cli_groups
