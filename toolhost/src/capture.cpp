#include "toolhost/src/capture.hpp"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "base/src/owned_fd.hpp"
#include "base/src/nul_path.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/types.hpp"

namespace toolhost::capture {

namespace {

namespace fs = std::filesystem;

// The C stream and the C++ one, so that text printed before (or by) the task reaches the
// descriptor that was standard output at that moment.
void flush_standard_output() {
  (void)std::fflush(stdout);
  std::cout.flush();
}

// While a capture runs, the C stream writes into the pipe in blocks of 64 KiB rather than
// the 4 KiB a pipe's block size gives it: each write into a pipe costs a page and a wake-up,
// which made a long report cost three times what it costs printed to a file. Afterwards the
// stream gets its own buffering mode back (line buffered on a terminal); it keeps the
// buffer, which therefore lives as long as the process. glibc's setvbuf flushes the stream
// under its lock and, given a buffer, sets the stream's pointers up afresh for the mode.
class CaptureBuffering {
 public:
  // The mode before descriptor 1 moves: a stream that has not written yet gets the one its
  // first write would choose, or the line buffering a setvbuf without a buffer asked for.
  static int current_mode() {
    const std::size_t size = __fbufsize(stdout);
    if (size == 0) return __flbf(stdout) != 0 || ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF;
    if (size == 1) return _IONBF;
    return __flbf(stdout) != 0 ? _IOLBF : _IOFBF;
  }

  explicit CaptureBuffering(int mode) : mode_(mode) { (void)std::setvbuf(stdout, buffer(), _IOFBF, kSize); }
  ~CaptureBuffering() { (void)std::setvbuf(stdout, mode_ == _IONBF ? nullptr : buffer(), mode_, kSize); }
  CaptureBuffering(const CaptureBuffering&) = delete;
  CaptureBuffering& operator=(const CaptureBuffering&) = delete;

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  static char* buffer() {
    static char* const storage = new char[kSize];
    return storage;
  }
  int mode_;
};

// What the reader has gathered: the bytes, and how far they are known to be well-formed
// UTF-8, checked chunk by chunk while the task still runs.
struct Drained {
  std::string bytes;
  std::size_t checked = 0;  // the bytes before are well-formed, or `invalid` is set
  bool invalid = false;
  bool failed = false;  // the buffer could not grow: the text is lost
};

// Drains the pipe to its end. A buffer that cannot grow keeps the draining going, so the
// task never blocks on a full pipe; the text is then reported lost.
void drain(const base::owned_fd::OwnedFd fd, Drained& drained) {
  char chunk[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (drained.failed) continue;
    try {
      drained.bytes.append(chunk, static_cast<std::size_t>(n));
    } catch (...) {
      drained.failed = true;
      drained.bytes = std::string();
      continue;
    }
    if (drained.invalid) continue;
    // A stop four or more bytes before the end is a byte that begins no sequence; a later
    // one may be a sequence the next chunk completes.
    drained.checked = base::unicode::valid_run_end(drained.bytes, drained.checked);
    drained.invalid = drained.bytes.size() - drained.checked >= 4;
  }
}

// Descriptor 1 into a pipe, the task, descriptor 1 back.
base::Result<Captured> capture_inner(const Task& task) {
  flush_standard_output();
  const int buffering_mode = CaptureBuffering::current_mode();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return base::error("pipe() failed");
  base::owned_fd::OwnedFd read_end(pipe_fds[0]);
  base::owned_fd::OwnedFd write_end(pipe_fds[1]);
  // Room for a burst of output while the reader is not scheduled; the default 64 KiB is
  // kept where the system refuses more.
  (void)::fcntl(write_end.get(), F_SETPIPE_SZ, 1 << 20);
  base::owned_fd::OwnedFd kept(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!kept) return base::error("dup(stdout) failed");
  if (::dup2(write_end.get(), STDOUT_FILENO) < 0) return base::error("dup2(pipe -> stdout) failed");
  // Descriptor 1 is now the only write end in the process.
  write_end.reset();
  auto restore = [&kept] {
    (void)::dup2(kept.get(), STDOUT_FILENO);
    kept.reset();
  };

  Drained drained;
  std::thread reader;
  try {
    reader = std::thread(drain, std::move(read_end), std::ref(drained));
  } catch (...) {
    // Nothing ran: descriptor 1 goes back before the failure is reported.
    restore();
    return base::error("failed to spawn thread");
  }

  base::Status outcome;
  {
    const CaptureBuffering buffering(buffering_mode);
    try {
      outcome = task();
    } catch (...) {
      outcome = base::error("command panicked: " + types::panic_message(std::current_exception()));
    }
    flush_standard_output();
  }
  restore();
  reader.join();
  if (drained.failed) return base::error("stdout capture reader thread panicked");
  const bool valid =
      !drained.invalid && base::unicode::valid_run_end(drained.bytes, drained.checked) == drained.bytes.size();
  std::string text = valid ? std::move(drained.bytes) : base::unicode::to_valid_utf8(drained.bytes);
  return Captured{std::move(text), std::move(outcome)};
}

}  // namespace

std::mutex& capture_lock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

base::Result<Captured> capture_stdout(const fs::path& root, const Task& task) {
  const std::lock_guard<std::mutex> guard(capture_lock());
  std::error_code ec;
  const fs::path previous = fs::current_path(ec);
  if (ec) return base::error("could not read current dir: " + ec.message());
  // A root holding U+0000 names no directory; chdir would enter the one before the NUL.
  const bool named = !base::nul_path::names_no_file(root);
  if (!named || ::chdir(root.c_str()) != 0) {
    const int err = named ? errno : ENOENT;
    return base::error("could not enter root " + root.string() + ": " + std::strerror(err));
  }
  auto result = capture_inner(task);
  (void)::chdir(previous.c_str());
  return result;
}

}  // namespace toolhost::capture
