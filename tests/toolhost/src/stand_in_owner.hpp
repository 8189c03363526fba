#pragma once
// A loopback listener standing in for a resident owner: each connection's first line
// is recorded and answered with what the test's function returns (nothing: the
// connection is closed without an answer). Also a closed port, for refused connections.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolhost/src/socket.hpp"

namespace toolhost_test {

class StandInOwner {
 public:
  using Answer = std::function<std::optional<std::string>(const std::string& line)>;

  // After `serve_count` connections (when not negative) the listener is closed, so
  // that later connections are refused.
  explicit StandInOwner(Answer answer, int serve_count = -1) : answer_(std::move(answer)), left_(serve_count) {
    auto address = toolhost::socket::parse_address("127.0.0.1:0");
    listener_ = std::move(*toolhost::socket::listen_on(*address));
    addr_ = toolhost::socket::local_address(listener_.get())->text();
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInOwner() {
    stop_ = true;
    thread_.join();
  }

  const std::string& addr() const { return addr_; }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void serve() {
    while (!stop_ && left_ != 0) {
      if (!toolhost::socket::wait_readable(listener_.get(), std::chrono::milliseconds(20))) continue;
      auto conn = toolhost::socket::accept_connection(listener_.get());
      if (!conn.ok()) continue;
      toolhost::socket::Reader reader(conn->get());
      std::string line;
      if (reader.read_line(line, std::size_t{1} << 26) != toolhost::socket::Reader::Got::Line) continue;
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
      }
      // The last served connection closes the listener before it answers, so a client
      // that connects again after the answer is refused, never reset from the backlog.
      if (left_ > 0 && --left_ == 0) listener_.reset();
      if (auto reply = answer_(line)) (void)toolhost::socket::send_all(conn->get(), *reply);
    }
    listener_.reset();
  }

  Answer answer_;
  int left_;
  toolhost::socket::Fd listener_;
  std::string addr_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

// Accepts connections without reading from them and resets each after a moment: a
// client writing more than the socket buffers hold fails in the middle of its write.
class ResettingListener {
 public:
  ResettingListener() {
    auto address = toolhost::socket::parse_address("127.0.0.1:0");
    listener_ = std::move(*toolhost::socket::listen_on(*address));
    addr_ = toolhost::socket::local_address(listener_.get())->text();
    thread_ = std::thread([this] {
      while (!stop_) {
        if (!toolhost::socket::wait_readable(listener_.get(), std::chrono::milliseconds(20))) continue;
        auto conn = toolhost::socket::accept_connection(listener_.get());
        if (!conn.ok()) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const linger reset{1, 0};
        ::setsockopt(conn->get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
    });
  }
  ~ResettingListener() {
    stop_ = true;
    thread_.join();
  }
  const std::string& addr() const { return addr_; }

 private:
  toolhost::socket::Fd listener_;
  std::string addr_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A loopback address on which nothing listens.
inline std::string closed_port() {
  auto address = toolhost::socket::parse_address("127.0.0.1:0");
  auto listener = toolhost::socket::listen_on(*address);
  return toolhost::socket::local_address(listener->get())->text();
}

}  // namespace toolhost_test
