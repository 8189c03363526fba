// The bytes the tool-server library reads from outside. The first byte picks the
// reader, the rest is its input:
//   0, 1  a line for handle_line (the product-like and the code-map-like server);
//   2, 3  an HTTP request read from a socket, then answered (concurrent, busy-reject);
//   4     a query and a body (at the first line feed) for the pinned root;
//   5     a frame for modernize_result_frame;
//   6     an endpoint file, a ledger and the owner's request and response lines;
//   7     a health report and the method and id of a line.
// Nothing may crash, every answer is one JSON object (the hub's bodies too), and
// every record that reads back is written to the same record.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "toolhost/src/http.hpp"
#include "toolhost/src/json_line.hpp"
#include "toolhost/src/response.hpp"
#include "toolhost/src/server.hpp"
#include "toolhost/src/sidecar.hpp"
#include "toolhost/src/socket.hpp"

namespace {

namespace http = toolhost::http;
namespace server = toolhost::server;
namespace sidecar = toolhost::sidecar;
using toolhost::types::Json;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

// Tools that sleep or write refuse: the fuzzer must neither wait nor fill a disk.
toolhost::server::ServerConfig quiet(toolhost::server::ServerConfig config) {
  return std::move(config).with_before_tool(
      [](const toolhost::types::ToolContext&, std::string_view tool,
         const Json& arguments) -> std::optional<toolhost::types::ToolError> {
        const bool sleeps = arguments.is_object() && arguments.contains("ms");
        const bool writes = tool == "append_line" || tool == "dynamic_append";
        if (sleeps || writes) return toolhost::types::ToolError::make(-32050, "refused while fuzzing", "refused");
        return std::nullopt;
      });
}

struct Servers {
  std::string root;
  server::McpServer product;
  server::McpServer codemap;
};

// The servers' root holds the code map's resource file; it goes at exit.
const Servers& servers() {
  static const Servers* s = [] {
    char tmpl[] = "/tmp/toolhost_wire_fuzz.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) finding("mkdtemp failed");
    const std::string root = tmpl;
    (void)base::atomic_file::write_file_atomic(std::filesystem::path(root) / "map.md", "# map\n");
    auto* made = new Servers{root, server::McpServer::make(quiet(toolhost_fixture::product_like(root))),
                             server::McpServer::make(quiet(toolhost_fixture::codemap_like(root)))};
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(servers().root, ec);
    });
    return made;
  }();
  return *s;
}

// One compact JSON object with "jsonrpc" "2.0" and an "id".
void check_frame(const std::string& frame) {
  if (frame.find('\n') != std::string::npos) finding("a frame spans lines");
  if (!base::unicode::is_valid_utf8(frame)) finding("a frame is not UTF-8");
  Json value;
  if (!toolhost::json_line::parse(frame, value) || !value.is_object()) finding("a frame is not a JSON object");
  if (value.value("jsonrpc", std::string()) != "2.0" || !value.contains("id")) finding("a frame lacks jsonrpc or id");
}

void fuzz_line(const server::McpServer& s, std::string_view line) {
  Json request;
  const bool has_id = toolhost::json_line::parse(line, request) && request.is_object() && request.contains("id");
  const std::optional<std::string> answer = server::handle_line_contained(s, line, std::nullopt);
  if (answer) check_frame(*answer);
  if (has_id && !answer) finding("a request with an id got no answer");
}

// Bytes sent into one end of a socket pair (then closed), read at the other.
struct Pair {
  toolhost::socket::Fd ours;
  toolhost::socket::Fd theirs;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) finding("socketpair failed");
    ours = toolhost::socket::Fd(fds[0]);
    theirs = toolhost::socket::Fd(fds[1]);
    const int size = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
};

void fuzz_hub(std::string_view bytes, http::HubLockMode mode) {
  Pair pair;
  if (!toolhost::socket::send_all(pair.theirs.get(), bytes)) finding("the socket pair took too little");
  ::shutdown(pair.theirs.get(), SHUT_WR);
  toolhost::socket::Reader reader(pair.ours.get());
  auto request = http::read_request(reader);
  http::Response reply;
  if (!request.ok()) {
    reply = {400, base::json::dump_compact(Json{{"error", request.message()}})};
  } else if (!*request) {
    return;
  } else {
    static std::mutex busy;
    try {
      reply = http::respond(**request, "tok", 7977, mode, servers().product, &busy);
    } catch (...) {
      // The hub's connection answers it with an internal-error frame.
      return;
    }
  }
  switch (reply.status) {
    case 200: check_frame(reply.body); break;
    case 202: if (!reply.body.empty()) finding("a 202 with a body"); break;
    case 400: case 401: case 403: case 404: case 405: {
      Json body;
      if (!toolhost::json_line::parse(reply.body, body) || !body.is_object()) finding("an error body is not an object");
      break;
    }
    default: finding("an unexpected status");
  }
  Pair out;
  if (!http::write_response(out.theirs.get(), reply.status, reply.body)) finding("write_response failed");
  ::shutdown(out.theirs.get(), SHUT_WR);
  toolhost::socket::Reader back(out.ours.get());
  std::string line;
  if (back.read_line(line, 1024) != toolhost::socket::Reader::Got::Line || line.rfind("HTTP/1.1 ", 0) != 0) {
    finding("the response head does not read back");
  }
}

void fuzz_pinned(std::string_view bytes) {
  const std::size_t nl = bytes.find('\n');
  const std::string_view query = bytes.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
  const std::optional<std::string> root = http::parse_pinned_root(query);
  if (root && (!base::unicode::is_valid_utf8(*root) || base::unicode::is_blank(*root))) finding("a bad pinned root");
  const std::string applied = http::apply_pinned_root(body, root);
  if (!root && applied != body) finding("no root changed the body");
  Json before;
  if (toolhost::json_line::parse(body, before)) {
    Json after;
    if (!toolhost::json_line::parse(applied, after)) finding("a pinned body is not JSON");
  } else if (applied != body) {
    finding("a body that is not JSON changed");
  }
}

void fuzz_modernize(std::string_view bytes, bool cacheable) {
  const std::string out = toolhost::response::modernize_result_frame(bytes, "fuzz", "1.0", cacheable);
  Json value;
  if (!toolhost::json_line::parse(bytes, value)) {
    if (out != bytes) finding("a frame that is not JSON changed");
    return;
  }
  if (!toolhost::json_line::parse(out, value)) finding("a modernized frame is not JSON");
}

template <typename T, typename Parse, typename Encode>
void round_trip(std::string_view bytes, Parse parse, Encode encode, const char* what) {
  auto first = parse(bytes);
  if (!first.ok()) return;
  const std::string text = encode(*first);
  auto second = parse(text);
  if (!second.ok() || !(*second == *first)) finding(what);
}

void fuzz_records(std::string_view bytes) {
  round_trip<sidecar::OwnerEndpoint>(bytes, sidecar::parse_endpoint, sidecar::encode_endpoint, "an endpoint");
  round_trip<sidecar::RetirementLedger>(bytes, sidecar::parse_ledger, sidecar::encode_ledger, "a ledger");
  round_trip<sidecar::OwnerRequest>(bytes, sidecar::parse_owner_request, sidecar::encode_owner_request,
                                    "an owner request");
  round_trip<sidecar::OwnerResponse>(bytes, sidecar::parse_owner_response, sidecar::encode_owner_response,
                                     "an owner response");
}

void fuzz_health(std::string_view bytes) {
  round_trip<sidecar::OwnerHealthReport>(
      bytes, sidecar::parse_health_report,
      [](const sidecar::OwnerHealthReport& r) { return base::json::dump_compact(sidecar::health_report_json(r)); },
      "a health report");
  (void)sidecar::line_method(bytes);
  (void)sidecar::line_id(bytes);
  (void)server::request_id(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: fuzz_line(servers().product, rest); break;
    case 1: fuzz_line(servers().codemap, rest); break;
    case 2: fuzz_hub(rest, http::HubLockMode::Concurrent); break;
    case 3: fuzz_hub(rest, http::HubLockMode::BusyReject); break;
    case 4: fuzz_pinned(rest); break;
    case 5: fuzz_modernize(rest, (data[0] & 8) != 0); break;
    case 6: fuzz_records(rest); break;
    default: fuzz_health(rest); break;
  }
  return 0;
}
