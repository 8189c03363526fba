#pragma once
// One raw HTTP exchange with a hub on 127.0.0.1: the request's bytes as given, the
// answer read to its end (the hub closes every connection) and split into its head and
// body.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "toolhost/src/socket.hpp"

namespace toolhost_test {

struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// Sends the bytes (closing our writing side when `finish`), then reads to the end.
inline Answer round_trip(std::uint16_t port, const std::string& bytes, bool finish = false) {
  using namespace std::chrono_literals;
  auto address = toolhost::socket::parse_address(fmt::format("127.0.0.1:{}", port));
  auto conn = toolhost::socket::connect_within(*address, 5000ms);
  if (!conn.ok()) return {};
  (void)toolhost::socket::set_read_timeout(conn->get(), 30s);
  (void)toolhost::socket::send_all(conn->get(), bytes);
  if (finish) ::shutdown(conn->get(), SHUT_WR);
  std::string all;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(conn->get(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    all.append(chunk, static_cast<std::size_t>(n));
  }
  Answer answer;
  const std::size_t split = all.find("\r\n\r\n");
  if (split == std::string::npos) return answer;
  answer.head = all.substr(0, split + 4);
  answer.body = all.substr(split + 4);
  if (answer.head.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::stoi(answer.head.substr(9, 3));
  return answer;
}

// A POST of the body to the target, with the extra header lines (each ending "\r\n").
inline std::string post(std::string_view target, std::string_view body, std::string_view extra_headers = "") {
  return fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}Content-Length: {}\r\n\r\n{}", target, extra_headers,
                     body.size(), body);
}

inline std::string bearer(std::string_view token) { return fmt::format("Authorization: Bearer {}\r\n", token); }

}  // namespace toolhost_test
