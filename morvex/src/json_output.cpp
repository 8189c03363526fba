/*
 * Runs one command with its standard output captured and prints the text inside a JSON record.
 * run_envelope anchors the command's paths, finds its root, dispatches within the capture and
 * serializes the envelope through the RecordSpec defined here. A failed capture and a failed
 * command are told apart, but both write to standard error and return 1 before anything is printed
 * on standard output.
 */
#include "morvex/src/json_output.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/src/json/codec.hpp"
#include "morvex/src/command_root.hpp"
#include "morvex/src/dispatch.hpp"
#include "toolhost/src/capture.hpp"

namespace base::json::codec {

// The specialization must be declared before serialize uses the codec on JsonEnvelope, so it
// stands ahead of that namespace.
template <>
struct RecordSpec<morvex::json_output::JsonEnvelope> {
  static const StructDesc& desc() {
    using morvex::json_output::JsonEnvelope;
    using namespace shorthand;
    // The order of the fields here is the order of the members in the output.
    static const StructDesc d("JsonEnvelope",
                              {
                                  field<&JsonEnvelope::morvex_schema_version>("morvex_schema_version", E, E, N),
                                  field<&JsonEnvelope::command>("command", E, E, N),
                                  field<&JsonEnvelope::text>("text", E, E, N),
                              });
    return d;
  }
};

}  // namespace base::json::codec

namespace morvex::json_output {

namespace {

void write_to(std::FILE* stream, const std::string& text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

std::string serialize(const JsonEnvelope& envelope) { return base::json::codec::to_compact_json(envelope); }

int run_envelope(cli::Commands command) {
  JsonEnvelope envelope;
  // The word is read now because the command is moved away into dispatch below.
  envelope.command = std::string(cli::command_word(command));
  // The capture enters the root; the paths of the command are anchored first, so that
  // they name the same files as in a plain run.
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  // If the current directory cannot be read, the paths stay as given and the run goes on.
  if (!ec) command_root::anchor_relative_paths(command, cwd);
  // Computed after the anchoring, so the root is derived from the anchored paths.
  const std::filesystem::path root = command_root::command_root(command);
  auto captured = toolhost::capture::capture_stdout(root, [&] { return dispatch::dispatch(std::move(command)); });
  if (!captured) {
    write_to(stderr, "morvex: --json capture failed: " + captured.message() + "\n");
    return 1;
  }
  // The capture worked but the command itself failed; the text it had printed so far is dropped.
  if (!captured->outcome) {
    write_to(stderr, "Error: " + captured->outcome.message() + "\n");
    return 1;
  }
  envelope.text = std::move(captured->text);
  std::string line = serialize(envelope);
  line += '\n';
  write_to(stdout, line);
  return 0;
}

}  // namespace morvex::json_output
