/*
 * Wraps TCP sockets on Linux, with failures mostly returned as readable text. Addresses are
 * converted between text and the kernel's structures, and new descriptors are owned by Fd and
 * closed on exec. Time-outs set on a socket show up later as EAGAIN in the send loop and in
 * Reader. Reader keeps unread bytes between calls, so a connection should stay with one Reader or
 * those bytes are lost.
 */
#include "toolhost/src/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace toolhost::socket {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

timeval to_timeval(std::chrono::milliseconds limit) {
  // A zero timeval means no time-out at all, so the least is 1 ms. A limit of 1500 ms becomes 1 s
  // and 500000 µs.
  const auto ms = std::max<std::int64_t>(limit.count(), 1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

}  // namespace

std::string Address::text() const {
  char host[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return fmt::format("{}:{}", host, ntohs(in->sin_port));
  }
  // Any family but AF_INET is read as IPv6. The brackets keep the port's colon apart from those of
  // the host, as parse_address expects.
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
  ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  return fmt::format("[{}]:{}", host, ntohs(in6->sin6_port));
}

std::uint16_t Address::port() const {
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
}

bool Address::is_loopback() const {
  if (storage.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (storage.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

base::Result<Address> parse_address(std::string_view text) {
  // The last colon, since an IPv6 host has colons of its own: "[::1]:80" splits into "[::1]" and
  // 80.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return base::error(fmt::format("invalid socket address: {}", text));
  std::string host(text.substr(0, colon));
  const std::string_view port_text = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The port must be digits to its end, so "80x", "+80" and "65536" fail. Port 0 passes and lets
  // the kernel choose one on bind.
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return base::error(fmt::format("invalid socket address: {}", text));
  }
  Address a;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &in6->sin6_addr) != 1) {
      return base::error(fmt::format("invalid socket address: {}", text));
    }
    a.length = sizeof(sockaddr_in6);
    return a;
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &in->sin_addr) != 1) {
    return base::error(fmt::format("invalid socket address: {}", text));
  }
  a.length = sizeof(sockaddr_in);
  return a;
}

base::Result<Fd> listen_on(const Address& address, int backlog) {
  Fd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return base::error(errno_text(errno));
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    return base::error(errno_text(errno));
  }
  if (::listen(fd.get(), backlog) != 0) return base::error(errno_text(errno));
  return fd;
}

base::Result<Address> local_address(int fd) {
  Address a;
  // Holds the room available on entry and the address's real size on return.
  a.length = sizeof a.storage;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a.storage), &a.length) != 0) {
    return base::error(errno_text(errno));
  }
  return a;
}

base::Result<Fd> accept_connection(int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Fd(fd);
    if (errno == EINTR) continue;
    return base::error(errno_text(errno));
  }
}

bool wait_readable(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  // False on a time-out and on an error, a signal included. A negative limit becomes 0, because
  // poll would take it as waiting forever.
  return ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(limit.count(), 0))) > 0;
}

base::Result<Fd> connect_within(const Address& address, std::chrono::milliseconds limit) {
  Fd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return base::error(errno_text(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    if (errno != EINPROGRESS) return base::error(errno_text(errno));
    pollfd p{fd.get(), POLLOUT, 0};
    int ready = 0;
    // The deadline is fixed once, so signals cannot stretch the wait: after an interruption at 400
    // of 1000 ms, poll gets the remaining 600.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return base::error("connection timed out");
    if (ready < 0) return base::error(errno_text(errno));
    // A refused connection ends the poll too; SO_ERROR tells it from an established one.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return base::error(errno_text(err));
  }
  // Back to blocking: on a non-blocking descriptor the read and write time-outs have no effect,
  // and a receive with nothing waiting fails with EAGAIN at once.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

base::Status set_read_timeout(int fd, std::chrono::milliseconds limit) {
  // Limits each receive call, not a whole line or message.
  const timeval tv = to_timeval(limit);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return base::error(errno_text(errno));
  return base::ok();
}

base::Status set_write_timeout(int fd, std::chrono::milliseconds limit) {
  const timeval tv = to_timeval(limit);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return base::error(errno_text(errno));
  return base::ok();
}

base::Status send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by default
    // ends the process. After a short send the loop goes on with the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::error(errno == EAGAIN ? std::string("timed out") : errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return base::ok();
}

// Overwrites the buffer, so call it only when all of it is consumed. False with an empty error_
// means end of stream; otherwise error_ says why.
bool Reader::fill() {
  if (eof_) return false;
  start_ = end_ = 0;
  for (;;) {
    if (deadline_) {
      // Rounded up, so that 0.3 ms left polls for 1 ms instead of timing out early. A passed
      // deadline skips the poll.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1 << 30))) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        error_ = "timed out";
        return false;
      }
    }
    const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    error_ = errno == EAGAIN ? std::string("timed out") : errno_text(errno);
    return false;
  }
}

Reader::Got Reader::read_line(std::string& out, std::size_t max_bytes) {
  out.clear();
  bool any = false;
  for (;;) {
    if (start_ == end_ && !fill()) {
      // Checked first: part of a line before a failure is no line, while at a plain end of stream
      // an unterminated rest is returned as one.
      if (!error_.empty()) return Got::Failed;
      return any ? Got::Line : Got::End;
    }
    any = true;
    const char* begin = buffer_ + start_;
    const char* stop = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    const std::size_t take = stop != nullptr ? static_cast<std::size_t>(stop - begin) : end_ - start_;
    // Checked before the append, so out stays within the limit, line feed not counted: with a
    // limit of 4, "abcd" passes and "abcde" does not. The refused bytes stay in the buffer.
    if (out.size() + take > max_bytes) return Got::TooLong;
    out.append(begin, take);
    start_ += take;
    if (stop != nullptr) {
      ++start_;
      return Got::Line;
    }
  }
}

bool Reader::read_exact(std::string& out, std::size_t count) {
  out.clear();
  out.reserve(count);
  while (out.size() < count) {
    if (start_ == end_ && !fill()) {
      // Here an early end is a failure, unlike in read_line, and out keeps the bytes that came.
      if (error_.empty()) error_ = "unexpected end of stream";
      return false;
    }
    const std::size_t take = std::min(count - out.size(), end_ - start_);
    out.append(buffer_ + start_, take);
    start_ += take;
  }
  return true;
}

}  // namespace toolhost::socket
