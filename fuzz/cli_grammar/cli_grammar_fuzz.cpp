// Arbitrary argument lists (the input split at NUL bytes) against the whole olvet command
// line; the first piece is also a help topic. Every parse must end in a `Cli` read without
// error, or with help or the version (0, standard output) or a usage error or a bare group's
// help (2, standard error) whose text is valid UTF-8. A topic renders or is unknown.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cli_args.hpp"
#include "base/src/unicode.hpp"
#include "fuzz/command_line.hpp"
#include "src/main_cli/main_cli.hpp"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> argv;
  fuzz_input::append_nul_separated(input, argv);

  if (!argv.empty()) {
    auto help = olvet::main_cli::render_help(argv.front());
    if (help.ok()) {
      if (help->empty() || help->back() != '\n' || !base::unicode::is_valid_utf8(*help)) finding("a malformed help text");
    } else if (help.message() != "Unknown help topic: " + argv.front()) {
      finding("a help topic failed otherwise than as unknown");
    }
  }

  // Parsed and read in two steps: `Cli::try_parse` would report a reading error as a usage
  // error, and a command line the parser accepts must always read back.
  const base::cli_args::Command root = olvet::main_cli::Cli::build_command();
  auto result = base::cli_args::try_parse(root, argv);
  if (auto* matches = std::get_if<base::cli_args::Matches>(&result)) {
    auto cli = olvet::main_cli::Cli::read(*matches);
    if (!cli) finding("a parsed command line that does not read back");
    if (cli->path.empty()) finding("a parsed command line with an empty path");
    return 0;
  }
  const auto& outcome = std::get<base::cli_args::Outcome>(result);
  if (const char* fault = fuzz_input::outcome_fault(outcome)) finding(fault);
  return 0;
}
