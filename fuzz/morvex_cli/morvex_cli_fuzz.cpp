// The morvex command line and its envelope on arbitrary bytes. The first byte chooses the
// operator gate (odd: authorised); the rest, split at NUL bytes, is an argument list after
// the program name. Every parse must end in a `Cli` read without error, or with help or the
// version (0, standard output) or a usage error or a bare group's help (2, standard error)
// whose text is valid UTF-8. The same bytes as a command's captured text must give one JSON
// line whose `text` is those bytes made valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/cli_args.hpp"
#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "fuzz/command_line.hpp"
#include "morvex/src/cli.hpp"
#include "morvex/src/command_root.hpp"
#include "morvex/src/json_output.hpp"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

void check_grammar(bool authorised, std::string_view rest) {
  std::vector<std::string> argv{"morvex"};
  fuzz_input::append_nul_separated(rest, argv);
  const base::cli_args::Command root = morvex::cli::build_command(authorised);
  auto result = base::cli_args::try_parse(root, argv);
  if (auto* matches = std::get_if<base::cli_args::Matches>(&result)) {
    auto cli = morvex::cli::read(*matches);
    if (!cli) finding("a parsed command line that does not read back");
    if (morvex::command_root::command_root(cli->command).empty()) finding("a command with an empty root");
    return;
  }
  const auto& outcome = std::get<base::cli_args::Outcome>(result);
  if (const char* fault = fuzz_input::outcome_fault(outcome)) finding(fault);
}

void check_envelope(std::string_view bytes) {
  const std::string line = morvex::json_output::serialize({"1", "summary", std::string(bytes)});
  if (line.find('\n') != std::string::npos) finding("an envelope over more than one line");
  auto parsed = base::json::parse(line);
  if (!parsed.ok()) finding("an envelope that is not JSON");
  const auto& value = *parsed;
  if (!value.is_object() || value.size() != 3 || value["morvex_schema_version"] != "1" ||
      value["command"] != "summary") {
    finding("an envelope with other members");
  }
  if (value["text"] != base::unicode::to_valid_utf8(bytes)) finding("an envelope text other than the input made valid");
  if (line.rfind(R"({"morvex_schema_version":"1","command":"summary","text":")", 0) != 0) {
    finding("envelope members out of order");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_grammar((data[0] & 1) != 0, rest);
  check_envelope(rest);
  return 0;
}
