#include "src/main_dispatch/main_dispatch.hpp"

#include <string>
#include <utility>
#include <variant>

namespace olvet::main_dispatch {

namespace {

using base::cli_args::Stream;

int run_help(const main_cli::HelpArgs& args) {
  auto text = args.all ? main_cli::render_all_help() : main_cli::render_help(args.command);
  if (!text) {
    main_cli::write_final(Stream::Stderr, "Error: " + text.message() + "\n");
    return 1;
  }
  main_cli::write_final(Stream::Stdout, *text);
  return 0;
}

// The command word of the parsed command, for the message.
std::string_view word_of(const main_cli::Commands& command) {
  return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::word; }, command);
}

}  // namespace

int run(main_cli::Cli cli) {
  if (!cli.command) {
    main_cli::write_final(Stream::Stderr, "Error: the dashboard is not available yet in this build of olvet\n");
    return 2;
  }
  if (const auto* help = std::get_if<main_cli::commands::Help>(&*cli.command)) return run_help(help->args);
  main_cli::write_final(Stream::Stderr, "Error: the command '" + std::string(word_of(*cli.command)) +
                                            "' is not available yet in this build of olvet\n");
  return 2;
}

}  // namespace olvet::main_dispatch
