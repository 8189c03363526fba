/*
 * Carries a text to a file, to standard output and to the X11 clipboard, in that fixed order, and
 * notes in a `DeliveryOutcome` what came of each. `deliver_chat_text` turns its arguments into
 * options for `emit` and words the outcome on standard error; `emit` delivers through
 * `write_output`, `print` and `copy`. A file failure ends the delivery as an error, while a
 * clipboard failure becomes a string in the outcome. `copy` runs xclip as a child process and
 * learns its complaint from a temporary file.
 */
#include "morvex/src/clipboard.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "base/src/owned_fd.hpp"
#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/callers_cmd.hpp"

namespace morvex::clipboard {

namespace {

namespace fs = std::filesystem;

constexpr auto kXclipLimit = std::chrono::seconds(5);
// What xclip says on standard error is one line; more is not read.
constexpr std::uint64_t kMaxXclipMessage = 64 * 1024;

base::Status write_output(const fs::path& path, std::string_view text) {
  std::error_code ec;
  // `status` follows links, so a link to a device counts as the device. A missing file fails the
  // test below and goes on to the atomic write.
  const fs::file_status status = fs::status(path, ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or a FIFO: renaming over it would replace it.
    if (base::Status s = base::atomic_file::write_file_in_place(path, text); !s) {
      return base::error(fmt::format("Failed to write {}: {}", path.string(), s.message()));
    }
    return base::ok();
  }
  // Through a symbolic link to the file it names, which keeps the link.
  const fs::path target = fs::is_symlink(fs::symlink_status(path, ec)) ? fs::canonical(path, ec) : path;
  // A link that cannot be resolved, such as a dangling one, sets `ec`, and `path` itself is then
  // the target.
  return base::atomic_file::write_file_atomic(ec ? path : target, text);
}

// The flush puts the text out before the report lines that the callers write to standard error
// afterwards.
void print(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
}

// A file for xclip's standard error: read once xclip itself has exited. A pipe would be
// held open by xclip's background child for as long as it serves the selection.
std::optional<fs::path> error_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = dir != nullptr && *dir == '/' ? std::string(dir) : std::string("/tmp");
  pattern += "/morvex-xclip.XXXXXX";
  // `mkstemp` replaces the XXXXXX in `pattern` with the name it created, so the path is built only
  // afterwards. The descriptor is not kept: xclip's messages are sent there by name, and `copy`
  // removes the file.
  if (!base::owned_fd::OwnedFd(::mkstemp(pattern.data()))) return std::nullopt;
  return fs::path(pattern);
}

base::Status access_failure(std::string_view cause) {
  return base::error(fmt::format("Failed to access clipboard: {}", cause));
}

base::Status copy_failure(std::string_view cause) {
  return base::error(fmt::format("Failed to copy to clipboard: {}", cause));
}

}  // namespace

base::Status deliver_chat_text(std::string_view text, bool to_stdout, const std::optional<std::filesystem::path>& output,
                               const ReportLines& lines) {
  DeliveryOptions options;
  options.output = output;
  options.stdout = to_stdout;
  options.copy_to_clipboard = !to_stdout && !output;
  options.fallback_to_stdout = true;
  auto outcome = emit(text, options);
  if (!outcome) return outcome.error();
  std::string report;
  if (outcome->clipboard_error) report += fmt::format("! Clipboard unavailable: {}\n", *outcome->clipboard_error);
  if (outcome->copied) {
    report += lines.copied + "\n";
  } else if (outcome->written_to) {
    // The template is known only at run time, hence `fmt::runtime`; a malformed one makes fmt
    // throw.
    report += fmt::format(fmt::runtime(lines.written), outcome->written_to->string()) + "\n";
  } else if (outcome->printed) {
    report += lines.printed + "\n";
  }
  (void)std::fwrite(report.data(), 1, report.size(), stderr);
  return base::ok();
}

base::Result<DeliveryOutcome> emit(std::string_view text, const DeliveryOptions& options) {
  DeliveryOutcome outcome;
  if (options.output) {
    if (base::Status s = write_output(*options.output, text); !s) return base::error(s.message());
    outcome.written_to = options.output;
  }
  if (options.stdout) {
    print(text);
    outcome.printed = true;
  }
  if (options.copy_to_clipboard) {
    if (base::Status s = copy(text); s) {
      outcome.copied = true;
    } else {
      outcome.clipboard_error = s.message();
      if (options.fallback_to_stdout && !options.output && !options.stdout) {
        print(text);
        outcome.printed = true;
      }
    }
  }
  return outcome;
}

base::Status copy(std::string_view text) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return access_failure("no X display (DISPLAY is not set)");
  const auto xclip = commands::callers_cmd::find_on_path({"xclip"});
  if (!xclip) return access_failure("xclip was not found on PATH (install the xclip package)");
  const auto err_path = error_file();
  if (!err_path) return copy_failure("cannot create a temporary file for xclip's messages");

  // xclip's background child inherits its standard output. Were that a pipe, the reader would wait
  // for end of file as long as the selection is served, so it goes to the null device.
  base::process::Command command{xclip->string(), {"-selection", "clipboard", "-i"}};
  command.with_input(std::string(text))
      .stdout_to(base::process::Output::null_device())
      .stderr_to(base::process::Output::to_file(err_path->string()));
  const base::process::Outcome outcome = base::process::run_with_timeout(command, kXclipLimit);
  // Read and removed before the outcome is looked at, so that none of the returns below has to
  // clean up.
  auto said = base::atomic_file::read_regular_file(*err_path, kMaxXclipMessage);
  std::error_code ec;
  fs::remove(*err_path, ec);
  const std::string message = said ? base::unicode::trim(base::unicode::to_valid_utf8(*said)) : std::string();

  if (const auto* failed = std::get_if<base::process::Failed>(&outcome)) {
    // `ENOENT` means there was no program to start, for instance because it went away after the
    // lookup, so it gets the same prefix as a missing xclip.
    return failed->error_number == ENOENT ? access_failure(failed->message) : copy_failure(failed->message);
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return copy_failure(fmt::format("xclip did not finish within {} s", kXclipLimit.count()));
  }
  const auto& finished = std::get<base::process::Finished>(outcome);
  if (finished.success()) return base::ok();
  std::string cause = message;
  // Without a readable message the way xclip ended stands in, as in "Failed to copy to clipboard:
  // xclip exited with status 1".
  if (cause.empty()) {
    cause = finished.exit_code() ? fmt::format("xclip exited with status {}", *finished.exit_code())
                                 : std::string("xclip was ended by a signal");
  }
  // Only xclip's own words tell a display that cannot be opened from its other failures.
  if (cause.find("Can't open display") != std::string::npos) return access_failure(cause);
  return copy_failure(cause);
}

std::string build_chat_payload(std::string_view map_text, std::string_view protocol_text) {
  std::string out;
  // The 16 spare bytes cover the separators, at most two. "a" and "b" give "a\nb\n", "a" alone
  // gives "a\n"; a map text that already ends in a line feed is followed by a blank line.
  out.reserve(map_text.size() + protocol_text.size() + 16);
  out += map_text;
  if (!protocol_text.empty()) {
    out += '\n';
    out += protocol_text;
  }
  out += '\n';
  return out;
}

}  // namespace morvex::clipboard
