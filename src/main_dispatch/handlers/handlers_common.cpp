/*
 * Holds the failure reporting and text reading that the command handlers share. A file is taken
 * into memory whole, from an earlier reading when the replay has one, and must be valid UTF-8
 * before a handler gets it. read_paired_text adds the choice between inline text and file on top
 * of that.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "base/src/owned_fd.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/model/cli/input_replay.hpp"

namespace olvet::main_dispatch::handlers {

int fail(std::string_view message) {
  entry::print_err(fmt::format("Error: {}\n", message));
  return 1;
}

// Keeps the kind of the error beside the exit code. Pass the Error itself rather than its message,
// since the text overload loses the kind.
HandlerExit fail(const base::Error& error) {
  HandlerExit exit(fail(error.message));
  exit.kind = error.kind;
  return exit;
}

base::Result<std::string> read_text_file(const std::filesystem::path& path) {
  namespace replay = model::cli::input_replay;
  std::string bytes;
  if (auto earlier = replay::read_earlier(path)) {
    bytes = std::move(*earlier);
  } else {
    std::error_code kind_ec;
    // The test is false for a pipe or terminal and also when the path cannot be examined, so a
    // missing file is noted too before open() reports it.
    if (!std::filesystem::is_regular_file(path, kind_ec)) replay::note_unrepeatable_input();
    const base::owned_fd::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return base::error(std::strerror(errno));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::error(std::strerror(errno));
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (!base::unicode::is_valid_utf8(bytes)) return base::error("stream did not contain valid UTF-8");
  return bytes;
}

base::Result<std::optional<std::string>> read_paired_text(const std::optional<std::string>& text,
                                                          const std::optional<std::filesystem::path>& file,
                                                          std::string_view option) {
  // For the option "purpose" the message reads "Provide --purpose or --purpose-file, not both".
  if (text && file) return base::error(fmt::format("Provide --{0} or --{0}-file, not both", option));
  if (text) return text;
  // Neither source given is a success without a value, which callers can tell from a text that is
  // present but empty.
  if (!file) return std::optional<std::string>();
  auto read = read_text_file(*file);
  if (!read.ok()) return base::reworded(read.error(), fmt::format("Failed to read {} file {}: {}", option, file->string(), read.message()));
  return std::optional<std::string>(std::move(*read));
}

}  // namespace olvet::main_dispatch::handlers
