#pragma once
// Loopback TCP for the hub, the resident owner and its clients: socket addresses,
// listeners and connections opened close-on-exec (the owner's tools start git, whose
// children must not keep them), time-outs, whole writes without SIGPIPE, and a
// buffered line reader with a length limit.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/owned_fd.hpp"
#include "base/src/result.hpp"

namespace toolhost::socket {

// An open descriptor, closed when this goes.
using Fd = base::owned_fd::OwnedFd;

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;

  // "127.0.0.1:80", "[::1]:80".
  std::string text() const;
  // IPv4 with first octet 127, or exactly ::1.
  bool is_loopback() const;
  std::uint16_t port() const;
};

// A numeric IPv4 "a.b.c.d:port" or IPv6 "[addr]:port"; no names are looked up.
base::Result<Address> parse_address(std::string_view text);

// A listening socket bound to the address; the error is the system's text.
base::Result<Fd> listen_on(const Address& address, int backlog = 128);
base::Result<Address> local_address(int fd);
// Accepts one connection (close-on-exec); the error is the system's text.
base::Result<Fd> accept_connection(int listener);
// Waits at most `limit` for the listener to have a connection; false on time-out or
// when interrupted.
bool wait_readable(int fd, std::chrono::milliseconds limit);

// Connects within `limit`; the connection is left blocking.
base::Result<Fd> connect_within(const Address& address, std::chrono::milliseconds limit);
base::Status set_read_timeout(int fd, std::chrono::milliseconds limit);
base::Status set_write_timeout(int fd, std::chrono::milliseconds limit);
// Writes every byte (no SIGPIPE on a closed peer); the error is the system's text.
base::Status send_all(int fd, std::string_view bytes);

// Reads through an 8192-byte buffer.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // Every read ends by `deadline`, however the peer spreads its bytes: a read still
  // waiting then fails with "timed out".
  Reader(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  enum class Got { Line, End, TooLong, Failed };
  // The next line, without its line feed, into `out`. End: the stream ended before
  // any byte of a line (a last line without a line feed is a Line). TooLong: more
  // than `max_bytes` came without a line feed. Failed: `error` holds the system's text.
  Got read_line(std::string& out, std::size_t max_bytes);
  // Exactly `count` bytes; false on a short read (`error` says why).
  bool read_exact(std::string& out, std::size_t count);

  const std::string& error() const { return error_; }

 private:
  bool fill();

  int fd_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  char buffer_[8192];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::string error_;
};

}  // namespace toolhost::socket
