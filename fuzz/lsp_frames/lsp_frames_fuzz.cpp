// Arbitrary bytes as a language server's output, read frame by frame until the reader
// gives none: it must end, and never hold more than the input and the bounds allow.
// Every message it gives is handled as the session handles what it did not ask for,
// and its params as progress, so no shape of message can upset the session's state.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "morvex/src/commands/callers_cmd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fds[1], data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  morvex::commands::callers_cmd::LspReader reader(fds[0]);
  // Not connected to a server: its answers to server requests fail to be written.
  morvex::commands::callers_cmd::MiniLspSession session;
  std::size_t messages = 0;
  while (auto message = morvex::commands::callers_cmd::read_lsp_message(reader)) {
    // Each frame takes at least a header line, a blank line and one byte of body.
    if (++messages > size) {
      std::fprintf(stderr, "fuzz finding: more messages than bytes\n");
      std::abort();
    }
    const bool was_quiescent = session.quiescent;
    const bool had_begun = session.progress_begun;
    session.handle_async(*message);
    if (message->is_object()) {
      if (const auto params = message->find("params"); params != message->end()) session.track_progress(*params);
    }
    session.track_progress(*message);
    // The two flags only ever go from off to on.
    if ((was_quiescent && !session.quiescent) || (had_begun && !session.progress_begun)) {
      std::fprintf(stderr, "fuzz finding: a session flag went back off\n");
      std::abort();
    }
    if (!session.active_progress.empty() && !session.progress_begun) {
      std::fprintf(stderr, "fuzz finding: active progress that never began\n");
      std::abort();
    }
  }
  // The reader stops early on a bad frame: drain so the writer can finish.
  char sink[4096];
  while (::read(fds[0], sink, sizeof sink) > 0) {
  }
  writer.join();
  ::close(fds[0]);
  return 0;
}
