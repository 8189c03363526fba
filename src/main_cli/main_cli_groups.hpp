#pragma once
// What the command declarations share: building a command from its table, making a host
// require a sub-command, and reading values back with the parser's three reading errors.

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_groups {

// A required positional argument.
constexpr base::cli_args::Arg positional(std::string_view id, std::string_view help = {}) {
  return {.id = id, .kind = base::cli_args::ArgKind::Positional, .required = true, .help = help};
}

// A flag: false when absent.
constexpr base::cli_args::Arg flag(std::string_view id, std::string_view help = {}) {
  return {.id = id, .kind = base::cli_args::ArgKind::Flag, .help = help};
}

// A sub-command with its arguments; with any, also the inert group named after its variant.
base::cli_args::Command sub_command(std::string_view name, std::string_view variant, std::string_view about,
                                    std::span<const base::cli_args::Arg> args = {});

// The same with a long help: a top-level command.
base::cli_args::Command described_command(std::string_view name, std::string_view variant, std::string_view about,
                                          std::string_view long_help = {},
                                          std::span<const base::cli_args::Arg> args = {});

// Adds the wrapper's inert group and the sub-commands; the host then requires a sub-command
// and shows its help when given nothing.
base::cli_args::Command host_group(base::cli_args::Command host, std::string_view wrapper,
                                   std::vector<base::cli_args::Command> subs);

// The same with the sub-commands as arguments, moved in rather than copied out of a list.
template <class... Subs>
base::cli_args::Command host_group(base::cli_args::Command host, std::string_view wrapper, Subs&&... subs) {
  std::vector<base::cli_args::Command> list;
  list.reserve(sizeof...(Subs));
  (list.push_back(std::forward<Subs>(subs)), ...);
  return host_group(std::move(host), wrapper, std::move(list));
}

// Takes the chosen sub-command out of the host's result and reads it with `read_command`
// (name, reader) → the command, or nothing for a name it does not know.
template <class Args, class ReadCommand>
base::cli_args::ReadResult<Args> read_group(base::cli_args::Matches& matches, ReadCommand read_command) {
  auto sub = matches.take_subcommand();
  if (!sub) return base::cli_args::missing_subcommand();
  base::cli_args::Reader reader(sub->matches);
  auto command = read_command(std::string_view(sub->name), reader);
  if (!command) return base::cli_args::invalid_subcommand(sub->name);
  if (reader.error()) return *reader.error();
  return Args{std::move(*command)};
}

// Reads one variant with `read` (reader) → the value; the first missing value is the error.
template <class T, class Read>
base::cli_args::ReadResult<T> read_fields(base::cli_args::Matches& matches, Read read) {
  base::cli_args::Reader reader(matches);
  T value = read(reader);
  if (reader.error()) return *reader.error();
  return value;
}

}  // namespace olvet::main_cli::main_cli_groups
