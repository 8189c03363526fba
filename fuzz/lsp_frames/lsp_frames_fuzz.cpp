// Arbitrary bytes as a language server's output, read frame by frame until the reader
// gives none: it must end, and never hold more than the input and the bounds allow.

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
  std::size_t messages = 0;
  while (morvex::commands::callers_cmd::read_lsp_message(reader)) {
    // Each frame takes at least a header line, a blank line and one byte of body.
    if (++messages > size) {
      std::fprintf(stderr, "fuzz finding: more messages than bytes\n");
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
