#pragma once
// The loopback HTTP hub: the same JSON-RPC requests as standard input/output, one
// per connection, over POST /mcp on 127.0.0.1, guarded by a bearer token kept in the
// user's configuration directory. Also the helpers that name a hub's token file and
// URLs. The reader and writer are our own: the statuses and their order are fixed,
// and an HTTP library answers statuses of its own.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "toolhost/src/server.hpp"
#include "toolhost/src/socket.hpp"

namespace toolhost::http {

// How the requests of different connections are ordered.
enum class HubLockMode : std::uint8_t {
  Concurrent,  // every request at once on its connection's thread
  BusyReject,  // light methods at once; any other request while one runs gets the busy frame
  // Every request at once, but a tools/call of a mutating call waits for the one before:
  // writers that each load, change and save the same store never overlap.
  SerialWrites,
};

struct Hub {
  std::string_view name;
  std::uint16_t default_port = 0;

  // {XDG_CONFIG_HOME, else ~/.config}/{name}/serve-token.
  base::Result<std::filesystem::path> token_path() const;
  std::string default_url() const;
  std::string url_for(std::uint16_t port) const;
  // The default URL, "?root=" and the percent-encoded root.
  std::string pinned_url(const std::filesystem::path& root) const;
  // A listener on a loopback address only ("127.x.y.z:port" or "[::1]:port").
  base::Result<socket::Fd> bind(std::string_view address) const;
  // Serves until the process ends; 1 after a start-up failure (printed on standard error).
  // At most kMaxConnections connections are served at once; one more is answered 503.
  int serve_with(std::uint16_t port, HubLockMode mode, const server::McpServer& server) const;
};

struct Request {
  std::string method;
  std::string path;  // the target before the first "?"
  std::optional<std::string> bearer;
  std::optional<std::string> pinned_root;
  std::string body;
  // The Origin header a browser sends; a request from a page that is not loopback is refused.
  std::optional<std::string> origin;
  // The Host header: a name that is not loopback is a page that rebound its name to us.
  std::optional<std::string> host;
  // A body past the limit, by its declared length, or one sent in chunks: left unread and
  // refused once the request is known to come from this hub's caller.
  std::optional<std::uint64_t> oversized_body;
  bool chunked = false;
};

// How many connections a hub serves at once, each on a thread of its own; a connection
// past them gets 503 with a JSON error that says so, and is closed.
inline constexpr int kMaxConnections = 64;

// One request; nothing when the peer closed before a request line; the error text
// is answered with 400. The request line and headers together may take 64 KiB, the
// body 8388608 bytes (a longer one, or one in chunks, is not read and is answered 413
// or 411). The hub gives its reader a deadline of 30 s from the connection's
// acceptance.
base::Result<std::optional<Request>> read_request(socket::Reader& reader);
base::Status write_response(int connection, int status, std::string_view body);

std::optional<std::string> parse_pinned_root(std::string_view query);
// Sets arguments.root of a tools/call that has none; any other body comes back unchanged.
std::string apply_pinned_root(std::string_view body, const std::optional<std::string>& root);
std::string parse_error_frame();
// The parse error of a body nested deeper than the parser's limit.
std::string too_deep_frame();
// Whether a Host header names this hub: 127.0.0.1, localhost or [::1] (the name in any
// case), alone or with `port`, the port the hub listens on.
bool loopback_host(std::string_view host, std::uint16_t port);
// Whether an Origin header names a loopback page: http or https, host localhost,
// 127.x.y.z or [::1], any port.
bool loopback_origin(std::string_view origin);

// The token in the file, or a new one of 32 random bytes written there (owner-only;
// an existing file's mode is narrowed too).
base::Result<std::string> ensure_token(const std::filesystem::path& path);

// What one connection answers: status and body.
struct Response {
  int status = 200;
  std::string body;
};
// Steps 2 to 6 of a connection, after its request was read; `port` is the one the hub
// listens on. `busy` is the hub's application lock in BusyReject mode, its write lock in
// SerialWrites mode. A panic of the request's handling escapes.
Response respond(const Request& request, std::string_view token, std::uint16_t port, HubLockMode mode,
                 const server::McpServer& server, std::mutex* busy);

// The answer of a connection past kMaxConnections.
Response too_many_connections();

}  // namespace toolhost::http
