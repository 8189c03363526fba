/*
 * Serves JSON-RPC over HTTP on loopback. One accept loop hands each connection to a detached
 * thread, which reads one request, checks it, passes its body to the server's line handler and
 * writes one response before closing. The checks run in a fixed order, and the body is parsed only
 * after the token has matched. A shared mutex orders requests as the lock mode asks. Connections
 * past the cap are answered on the accept thread and then drained by one separate thread. The
 * token, server copy, mutex and counters are left allocated because detached threads use them.
 */
#include "toolhost/src/http.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/channel.hpp"
#include "base/src/env_setting.hpp"
#include "base/src/random.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/json_line.hpp"
#include "toolhost/src/sidecar.hpp"

namespace toolhost::http {

namespace fs = std::filesystem;
using types::Json;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kMaxBody = 8388608;
constexpr std::size_t kMaxHead = 64 * 1024;
// Counted from acceptance, this bounds the whole reading of a request and any draining after it;
// it is also set as the socket's own read and write timeout.
constexpr auto kConnectionTimeout = 30s;

// In BusyReject mode these run without the lock, even while another request holds it, so a method
// belongs here only if it may overlap any other. The match is exact and case-sensitive.
constexpr std::string_view kLightMethods[] = {"ping",          "initialize",      "tools/list",
                                              "activity/list", "server/discover", "notifications/initialized"};

constexpr std::string_view kBusyMessage =
    "Server busy: another application request is running; this request was not executed. Retry after it completes.";

std::string error_body(std::string_view text) { return base::json::dump_compact(Json{{"error", std::string(text)}}); }

// A status without a case here still goes out, with "Error" as its reason phrase.
std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void print_err(const std::string& text) {
  const std::string line = text + "\n";
  (void)base::atomic_file::write_all(2, line);
}

}  // namespace

// A relative or empty XDG_CONFIG_HOME is passed over as if unset, so that variable cannot tie the
// token's place to the directory the hub was started in.
base::Result<fs::path> Hub::token_path() const {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = fs::path(home) / ".config";
  } else {
    return base::error("cannot resolve a home directory");
  }
  return config / std::string(name) / "serve-token";
}

std::string Hub::default_url() const { return url_for(default_port); }

std::string Hub::url_for(std::uint16_t port) const { return fmt::format("http://127.0.0.1:{}/mcp", port); }

// Escapes the path's raw bytes, and parse_pinned_root undoes it: "/a b&c" becomes "/a%20b%26c", so
// an "&" in a directory name cannot end the parameter early.
std::string Hub::pinned_url(const fs::path& root) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = default_url() + "?root=";
  for (const char ch : root.native()) {
    // Unsigned, since a byte above 0x7F would be negative in a signed char and c >> 4 would index
    // before kHex. 0xC3 gives 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

base::Result<socket::Fd> Hub::bind(std::string_view address) const {
  auto parsed = socket::parse_address(address);
  // An address that does not parse gets the same refusal as one that is not loopback, before any
  // socket is opened.
  if (!parsed.ok() || !parsed->is_loopback()) {
    return base::error(fmt::format("refusing to bind {}: `{} serve` is loopback-only", address, name));
  }
  auto listener = socket::listen_on(*parsed);
  if (!listener.ok()) return base::error(fmt::format("bind {}: {}", address, listener.message()));
  return listener;
}

// Reads the head line by line against one shared allowance, then the body if its declared length
// permits. An oversized or chunked body is only recorded in the request, so that respond can
// refuse it with its own status after the token check.
base::Result<std::optional<Request>> read_request(socket::Reader& reader) {
  std::size_t head_left = kMaxHead;
  std::string line;
  switch (reader.read_line(line, head_left)) {
    case socket::Reader::Got::End:
      return std::optional<Request>();
    case socket::Reader::Got::Failed:
      return base::error(fmt::format("read request line: {}", reader.error()));
    case socket::Reader::Got::TooLong:
      return base::error("read header: request head too large");
    case socket::Reader::Got::Line:
      break;
  }
  if (!base::unicode::is_valid_utf8(line)) return base::error("read request line: stream did not contain valid UTF-8");
  // Takes the line and its newline off the allowance, stopping at 0 because the unsigned count
  // would wrap. After a line of 99 bytes, 65536 becomes 65436.
  head_left -= line.size() + 1 > head_left ? head_left : line.size() + 1;
  Request request;
  {
    std::size_t pos = 0;
    // Gives an empty string once the line is used up, so a line without a target leaves an empty
    // path, which respond answers with 404. What follows the target is not looked at.
    auto next_piece = [&]() -> std::string {
      while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
      const std::size_t start = pos;
      while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
      return line.substr(start, pos - start);
    };
    request.method = next_piece();
    const std::string target = next_piece();
    // For "POST /mcp?root=%2Fsrv HTTP/1.1" the path is "/mcp" and the pinned root "/srv". Without
    // a "?" the position is npos and substr takes the whole target.
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.pinned_root = parse_pinned_root(std::string_view(target).substr(question + 1));
  }
  std::optional<std::uint64_t> length;
  for (;;) {
    const socket::Reader::Got got = reader.read_line(line, head_left);
    if (got == socket::Reader::Got::End) break;
    if (got == socket::Reader::Got::Failed) return base::error(fmt::format("read header: {}", reader.error()));
    if (got == socket::Reader::Got::TooLong) return base::error("read header: request head too large");
    head_left -= line.size() + 1 > head_left ? head_left : line.size() + 1;
    if (!base::unicode::is_valid_utf8(line)) return base::error("read header: stream did not contain valid UTF-8");
    // Trimming first lets a line that holds only a carriage return count as the empty line that
    // ends the headers.
    if (base::unicode::trim_end_view(line).empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view name = base::unicode::trim_view(std::string_view(line).substr(0, colon));
    const std::string_view value = base::unicode::trim_view(std::string_view(line).substr(colon + 1));
    if (base::unicode::ascii_iequals(name, "content-length")) {
      // An optional '+' and decimal digits, within 64 bits.
      length = base::env_setting::parse_unsigned(value);
      if (!length) return base::error(fmt::format("invalid Content-Length: {}", value));
      if (*length > kMaxBody) request.oversized_body = *length;
    } else if (base::unicode::ascii_iequals(name, "transfer-encoding")) {
      // Whatever coding the header names, the body is left unread: this reader knows a body's end
      // only from Content-Length.
      request.chunked = true;
    } else if (base::unicode::ascii_iequals(name, "origin")) {
      request.origin = std::string(value);
    } else if (base::unicode::ascii_iequals(name, "host")) {
      request.host = std::string(value);
    } else if (base::unicode::ascii_iequals(name, "authorization")) {
      // Both prefixes are seven characters with the space, so substr(7) starts at the token. Of
      // several Authorization headers the last decides: another scheme clears a token found
      // earlier.
      if (value.starts_with("Bearer ") || value.starts_with("bearer ")) {
        request.bearer = std::string(base::unicode::trim_view(value.substr(7)));
      } else {
        request.bearer.reset();
      }
    }
  }
  // Without a length the body stays empty, and respond then answers with the parse error frame.
  // The cast below loses nothing, as a length over kMaxBody has set oversized_body.
  if (length && *length > 0 && !request.oversized_body && !request.chunked) {
    if (!reader.read_exact(request.body, static_cast<std::size_t>(*length))) {
      return base::error(fmt::format("read body: {}", reader.error()));
    }
    if (!base::unicode::is_valid_utf8(request.body)) return base::error("body is not valid UTF-8");
  }
  return std::optional<Request>(std::move(request));
}

base::Status write_response(int connection, int status, std::string_view body) {
  const std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", status,
      reason_of(status), body.size());
  if (auto s = socket::send_all(connection, head); !s) return base::error("write response: " + s.message());
  if (auto s = socket::send_all(connection, body); !s) return base::error("write response: " + s.message());
  return base::ok();
}

// Walks the pieces between "&" signs and stops at the first one named exactly "root"; a blank
// value there means no pinned root, even if a later piece has one. A "+" stays a plus sign, as
// pinned_url writes a space as "%20".
std::optional<std::string> parse_pinned_root(std::string_view query) {
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == "root") {
      const std::string_view value = piece.substr(eq + 1);
      std::string bytes;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // An escape needs two hex digits within the value, else the "%" is kept as it stands.
        // "%2F" gives 2 * 16 + 15 = 47, which is "/", while "%2" and "%zz" pass through unchanged.
        if (value[i] == '%' && i + 2 < value.size()) {
          const int hi = hex_digit(value[i + 1]);
          const int lo = hex_digit(value[i + 2]);
          if (hi >= 0 && lo >= 0) {
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
            continue;
          }
        }
        bytes += value[i];
      }
      std::string root = base::unicode::to_valid_utf8(bytes);
      if (base::unicode::is_blank(root)) return std::nullopt;
      return root;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Edits the parsed request and dumps it again. Each early return hands back the original bytes, so
// a body that takes no root, or does not parse, reaches the caller exactly as sent.
std::string apply_pinned_root(std::string_view body, const std::optional<std::string>& root) {
  if (!root) return std::string(body);
  Json request;
  json_line::Parsed parsed;
  if (!json_line::parse(body, request, &parsed) || !request.is_object()) return std::string(body);
  auto method = request.find("method");
  auto params = request.find("params");
  if (method == request.end() || *method != "tools/call" || params == request.end() || !params->is_object()) {
    return std::string(body);
  }
  // Only absent arguments are filled in; a value of another type, null included, is left as it is.
  if (!params->contains("arguments")) (*params)["arguments"] = Json::object();
  Json& arguments = (*params)["arguments"];
  // A root the caller gave wins over the pinned one, whatever its value.
  if (!arguments.is_object() || arguments.contains("root")) return std::string(body);
  arguments["root"] = *root;
  // A plain dump would write an id beyond 64 bits as a rounded float, and the client could not
  // match the answer to its request.
  return json_line::dump_with_raw_id(request, parsed.raw_id);
}

std::string parse_error_frame() {
  return response::error_frame(response::RequestId(), -32700, "parse error: body is not valid JSON");
}

std::string too_deep_frame() {
  return response::error_frame(
      response::RequestId(), -32700,
      fmt::format("parse error: body nests deeper than {} levels, the limit; send a flatter request",
                  json_line::kMaxDepth));
}

namespace {

// "name[:port]" or "[v6][:port]": the name (brackets kept) and the rest (":port" or
// nothing); nothing for an unclosed bracket.
std::optional<std::pair<std::string_view, std::string_view>> split_host(std::string_view text) {
  // Brackets are handled first because an IPv6 address has colons of its own: "[::1]:80" splits
  // into "[::1]" and ":80".
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, close + 1), text.substr(close + 1)};
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::pair{text, std::string_view()};
  return std::pair{text.substr(0, colon), text.substr(colon)};
}

}  // namespace

// The port is compared as text. With port 8080, "localhost" and "LOCALHOST:8080" pass, while
// "localhost:08080" and "[::1]x" do not.
bool loopback_host(std::string_view host, std::uint16_t port) {
  const auto split = split_host(host);
  if (!split) return false;
  const auto [name, given_port] = *split;
  if (!given_port.empty() && given_port != fmt::format(":{}", port)) return false;
  return name == "127.0.0.1" || name == "[::1]" || base::unicode::ascii_iequals(name, "localhost");
}

bool loopback_origin(std::string_view origin) {
  std::string_view rest;
  // For a shorter text substr returns what there is, so an Origin such as "null" simply matches
  // neither scheme.
  if (base::unicode::ascii_iequals(origin.substr(0, 7), "http://")) {
    rest = origin.substr(7);
  } else if (base::unicode::ascii_iequals(origin.substr(0, 8), "https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  // With any of these characters the text before the first colon need not be the host: in
  // "localhost:80@other" the host is "other".
  if (rest.empty() || rest.find_first_of("/@?#") != std::string_view::npos) return false;
  const auto split = split_host(rest);
  if (!split) return false;
  auto [host, port] = *split;
  if (!port.empty()) {
    if (port.front() != ':' || port.size() == 1) return false;
    port.remove_prefix(1);
  }
  // The port is checked with the host: a numeric one within 16 bits.
  if (base::unicode::ascii_iequals(host, "localhost")) host = "127.0.0.1";
  // The "80" only completes the text to parse, for https too; of the result just the loopback test
  // is used.
  auto address = socket::parse_address(fmt::format("{}:{}", host, port.empty() ? "80" : port));
  return address.ok() && address->is_loopback();
}

// Reuses the token already in the file, so clients set up with it keep working after a restart. A
// file that cannot be read or holds only blanks gets a new token.
base::Result<std::string> ensure_token(const fs::path& path) {
  if (auto text = base::atomic_file::read_regular_file(path, 64 * 1024); text.ok()) {
    const std::string_view token = base::unicode::trim_view(*text);
    if (!token.empty()) {
      struct stat st {};
      // Drops the group and other bits and keeps the owner's: 0644 & 0700 is 0600.
      if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 0700);
      return std::string(token);
    }
  }
  auto token = base::random::hex(32);
  if (!token.ok()) return base::error(fmt::format("cannot generate a token: {}", token.message()));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return base::error(fmt::format("create {}: {}", path.parent_path().string(), ec.message()));
  if (auto s = base::atomic_file::write_owner_only_file_in_place(path, *token + "\n"); !s) {
    return base::error(fmt::format("write {}: {}", path.string(), s.message()));
  }
  return std::move(*token);
}

Response too_many_connections() {
  return {503, error_body(fmt::format("too many connections: this hub serves at most {} at once; retry in a moment",
                                      kMaxConnections))};
}

// Each check returns at once, so a request that fails several gets the status of the first. The
// token comes before method and size, so a caller without it learns nothing about those. From the
// JSON parse on, the status is 200 or 202 and errors travel as JSON-RPC frames.
Response respond(const Request& request, std::string_view token, std::uint16_t port, HubLockMode mode,
                 const server::McpServer& server, std::mutex* busy) {
  if (request.path != "/mcp") return {404, error_body("not found")};
  // A page can rebind its own name to 127.0.0.1; its requests still carry that name.
  if (!request.host || !loopback_host(*request.host, port)) {
    return {403, error_body("forbidden: the Host header must name this hub as 127.0.0.1, localhost or [::1]")};
  }
  if (request.origin && !loopback_origin(*request.origin)) {
    return {403, error_body("forbidden: a request from a web page whose Origin is not loopback is refused")};
  }
  if (!request.bearer || !sidecar::same_token(token, *request.bearer)) return {401, error_body("unauthorized")};
  if (request.method != "POST") return {405, error_body("method not allowed")};
  if (request.oversized_body) {
    return {413, error_body(fmt::format("request body too large: {} bytes; this hub takes at most {} bytes in one "
                                        "request, so send smaller arguments",
                                        *request.oversized_body, kMaxBody))};
  }
  if (request.chunked) {
    return {411, error_body("length required: send the body with a Content-Length header; a chunked body is not read")};
  }
  Json parsed;
  json_line::Parsed raw;
  if (!json_line::parse(request.body, parsed, &raw)) return {200, raw.too_deep ? too_deep_frame() : parse_error_frame()};
  // The server gets this body, while `parsed` keeps the request as sent; the method and id read
  // from it below are the same in both.
  const std::string body = apply_pinned_root(request.body, request.pinned_root);
  auto answer = [](std::optional<std::string> frame) {
    return frame ? Response{200, std::move(*frame)} : Response{202, std::string()};
  };
  // A batch or a body that is no object is answered at once with its refusal.
  if (mode == HubLockMode::Concurrent || busy == nullptr || !parsed.is_object()) return answer(server.handle_line(body));
  // Other requests go ahead while a write runs; only mutating calls queue. The guard waits instead
  // of refusing, and lets go even if handle_line throws.
  if (mode == HubLockMode::SerialWrites) {
    if (!server.line_calls_mutating_tool(body)) return answer(server.handle_line(body));
    std::lock_guard writing(*busy);
    return answer(server.handle_line(body));
  }
  // Points into `parsed` and stays null when the method is missing or is no string; such a request
  // then needs the lock like an ordinary one.
  const std::string* method = nullptr;
  if (parsed.is_object()) {
    auto it = parsed.find("method");
    if (it != parsed.end() && it->is_string()) method = it->get_ptr<const std::string*>();
  }
  if (method != nullptr) {
    for (std::string_view light : kLightMethods) {
      if (*method == light) return answer(server.handle_line(body));
    }
  }
  // Tried, not waited for, so a second request is refused at once instead of holding one of the 64
  // connection slots.
  std::unique_lock lock(*busy, std::try_to_lock);
  if (!lock.owns_lock()) {
    auto id = parsed.find("id");
    // Without an id there is no request an error frame could name, so the reply is a bare 202
    // although nothing ran.
    if (id == parsed.end()) return {202, std::string()};
    return {200, response::error_frame_kinded(response::RequestId::from_text(json_line::id_text(*id, raw.raw_id)), -32000,
                                              std::string(kBusyMessage), "busy",
                                              Json{{"executed", false}, {"retryable", true}})};
  }
  std::optional<std::string> frame = server.handle_line(body);
  // Released before the reply is sent, so a client that reads slowly does not keep others out. If
  // handle_line throws, the lock's destructor releases it.
  lock.unlock();
  return answer(std::move(frame));
}

namespace {

// Reads and drops what the client still sends, for at most 2 s and never past `deadline`,
// once the answer is written and the hub's side of the connection is shut.
void drain_unread(int connection, std::chrono::steady_clock::time_point deadline) {
  ::shutdown(connection, SHUT_WR);
  // The nearer limit holds: a connection accepted 29 s ago has 1 s left of its 30, not 2.
  deadline = std::min(deadline, std::chrono::steady_clock::now() + 2s);
  char scratch[65536];
  for (;;) {
    // The cast rounds down, so less than a millisecond counts as none. The check below also keeps
    // a negative timeout from poll, which would make it wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd polled{connection, POLLIN, 0};
    if (::poll(&polled, 1, static_cast<int>(left.count())) <= 0) return;
    // Zero is the peer's close and a negative result an error. MSG_DONTWAIT keeps a false
    // readiness from blocking past the deadline.
    if (::recv(connection, scratch, sizeof scratch, MSG_DONTWAIT) <= 0) return;
  }
}

void serve_connection(socket::Fd connection, std::chrono::steady_clock::time_point accepted, const std::string& token,
                      std::uint16_t port, HubLockMode mode, const server::McpServer& server, std::mutex* busy) {
  socket::Reader reader(connection.get(), accepted + kConnectionTimeout);
  auto request = read_request(reader);
  Response reply;
  // Bytes the client may still be sending: closing on them would reset the connection
  // before the client reads why.
  bool unread = !request.ok();
  if (!request.ok()) {
    reply = {400, error_body(request.message())};
  } else if (!*request) {
    return;
  } else {
    unread = (*request)->oversized_body.has_value() || (*request)->chunked;
    // An exception leaving a detached thread would end the whole process, so it becomes an
    // internal error frame instead.
    try {
      reply = respond(**request, token, port, mode, server, busy);
    } catch (...) {
      reply = {200, response::error_frame_kinded(
                        server::request_id((*request)->body), -32603,
                        fmt::format("Internal error: request handling panicked: {}",
                                    types::panic_message(std::current_exception())),
                        "internal")};
    }
  }
  (void)write_response(connection.get(), reply.status, reply.body);
  if (unread) drain_unread(connection.get(), accepted + kConnectionTimeout);
}

// Connections past the cap get their 503 at once, then wait here while what they send is
// read and dropped, until they close or 2 s pass: closing a socket with unread bytes
// sends a reset, which can make the client lose the answer it was sent.
constexpr std::size_t kMaxDraining = 1024;

// One thread serves all refused sockets: each round it takes new ones, polls them together for up
// to 100 ms, reads once from each that is readable and drops the finished. The accept loop raises
// `draining` for each socket it sends, and this loop lowers it as each is dropped.
void drain_refused(base::channel::Receiver<socket::Fd> incoming, std::atomic<std::size_t>& draining) {
  struct Draining {
    socket::Fd connection;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<Draining> open;
  std::vector<pollfd> polled;
  char scratch[8192];
  for (;;) {
    socket::Fd next;
    // Waits for a first one when none is open; else takes whatever came meanwhile.
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      // With sockets open the deadline is now, so this only empties the queue. The hour is no
      // limit, just a wait that starts over.
      const auto got = incoming.recv_until(next, open.empty() ? now + 1h : now);
      if (got == base::channel::Received::Closed) return;
      if (got == base::channel::Received::TimedOut) {
        if (open.empty()) continue;
        break;
      }
      open.push_back({std::move(next), std::chrono::steady_clock::now() + 2s});
    }
    // Rebuilt each round in the order of `open`, because the sweep below pairs the two by index.
    polled.clear();
    for (const Draining& d : open) polled.push_back({d.connection.get(), POLLIN, 0});
    (void)::poll(polled.data(), polled.size(), 100);
    const auto after = std::chrono::steady_clock::now();
    // Goes backwards so that an erase moves only entries already handled: erasing 1 of 0, 1 and 2
    // shifts 2 down, and polled[0] still belongs to open[0].
    for (std::size_t i = open.size(); i-- > 0;) {
      bool done = after >= open[i].until || (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
      if (!done && (polled[i].revents & POLLIN) != 0) {
        // One read per round, so a client that sends without pause cannot hold up the others; its
        // 2 s limit still ends it.
        done = ::recv(polled[i].fd, scratch, sizeof scratch, MSG_DONTWAIT) <= 0;
      }
      if (done) {
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        --draining;
      }
    }
  }
}

// The refusal of a connection past the cap, written at once; the client's request
// need not have arrived.
void refuse_connection(int connection) {
  const Response refused = too_many_connections();
  (void)write_response(connection, refused.status, refused.body);
  ::shutdown(connection, SHUT_WR);
}

}  // namespace

// Binds first, so a port already in use fails before the token file is created or changed. The
// only returns are start-up failures; the accept loop has no exit.
int Hub::serve_with(std::uint16_t port, HubLockMode mode, const server::McpServer& server) const {
  auto fail = [this](const std::string& message) {
    print_err(fmt::format("{} serve: {}", name, message));
    return 1;
  };
  auto listener = bind(fmt::format("127.0.0.1:{}", port));
  if (!listener.ok()) return fail(listener.message());
  auto path = token_path();
  if (!path.ok()) return fail(path.message());
  auto token = ensure_token(*path);
  if (!token.ok()) return fail(token.message());
  // With port 0 the system picks the port, so the real one is asked for: the banner shows it and
  // the Host check compares against it.
  auto local = socket::local_address(listener->get());
  const std::string shown = local.ok() ? local->text() : fmt::format("127.0.0.1:{}", port);
  const std::string banner = fmt::format(
      "{} serve \u2014 MCP over HTTP at http://{}/mcp\n  token: {}\n  host config: url = \"http://{}/mcp\"\n", name,
      shown, path->string(), shown);
  (void)base::atomic_file::write_all(1, banner);
  if (!local.ok()) return fail(fmt::format("refusing to serve: cannot confirm the listener is loopback: {}", local.message()));
  if (!local->is_loopback()) return fail(fmt::format("refusing to serve {}: `{} serve` is loopback-only", shown, name));

  // Shared by every connection thread and never destroyed: they are never joined.
  auto& shared_token = *new std::string(std::move(*token));
  auto& shared_server = *new server::McpServer(server);
  // One mutex serves both locking modes, and null tells respond to take none.
  std::mutex* busy = mode == HubLockMode::Concurrent ? nullptr : new std::mutex;
  const std::uint16_t listening = local->port();
  // Connections served now, and refused ones still being drained by their one thread.
  auto& active = *new std::atomic<int>(0);
  auto& draining = *new std::atomic<std::size_t>(0);
  auto [refused, refused_next] = base::channel::unbounded<socket::Fd>();
  std::thread([&draining](base::channel::Receiver<socket::Fd> next) { drain_refused(std::move(next), draining); },
              std::move(refused_next))
      .detach();
  for (;;) {
    auto conn = socket::accept_connection(listener->get());
    const auto accepted = std::chrono::steady_clock::now();
    if (!conn.ok()) {
      print_err(fmt::format("{} serve: accept failed: {}", name, conn.message()));
      // Out of descriptors, say: no loop that floods the journal.
      std::this_thread::sleep_for(10ms);
      continue;
    }
    (void)socket::set_read_timeout(conn->get(), kConnectionTimeout);
    (void)socket::set_write_timeout(conn->get(), kConnectionTimeout);
    // Only this thread raises the count, so no other raise can come between this test and the
    // increment below, and 64 is never passed.
    if (active.load() >= kMaxConnections) {
      refuse_connection(conn->get());
      // With 1024 sockets already waiting, the connection is closed right after its 503, which
      // bounds the descriptors held for refused clients.
      if (draining.load() < kMaxDraining) {
        // Raised before the send, because the draining thread may drop the socket and lower the
        // count at once, and an unsigned 0 would wrap.
        ++draining;
        if (!refused.send(std::move(*conn))) --draining;
      }
      continue;
    }
    // Raised before the thread starts, as that thread may finish and lower it before this one goes
    // on.
    ++active;
    try {
      std::thread([&shared_token, &shared_server, &active, listening, mode, busy, accepted](socket::Fd c) {
        // The socket is moved in and gone by the time this returns, so a slot is freed only after
        // its connection is closed.
        serve_connection(std::move(c), accepted, shared_token, listening, mode, shared_server, busy);
        --active;
      }, std::move(*conn)).detach();
    } catch (const std::system_error&) {
      // No thread for it: the connection is closed and the hub keeps serving.
      --active;
    }
  }
}

}  // namespace toolhost::http
