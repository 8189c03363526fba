#pragma once
// The `--json` path: the command runs with its standard output captured, and the program
// prints one line of JSON that names the command and carries the captured text.

#include <string>

#include "morvex/src/cli.hpp"

namespace morvex::json_output {

// `{"morvex_schema_version":"1","command":…,"text":…}`, members in this order.
struct JsonEnvelope {
  std::string morvex_schema_version = "1";
  std::string command;
  std::string text;

  friend bool operator==(const JsonEnvelope&, const JsonEnvelope&) = default;
};

// The compact JSON text, without a line feed; invalid UTF-8 is written as U+FFFD.
std::string serialize(const JsonEnvelope& envelope);

// Runs the command (not `mcp` or `serve`) under the capture, in its root, and prints the
// envelope and a line feed on standard output (status 0), or on standard error "morvex:
// --json capture failed: {}" or "Error: {}" with nothing on standard output (status 1).
int run_envelope(cli::Commands command);

}  // namespace morvex::json_output
