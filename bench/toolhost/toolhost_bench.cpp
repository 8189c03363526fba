// The cost of the tool-server library on the path of every agent request:
//
//   bench_toolhost [--benchmark_filter=...]
//
// HandleLine/* is McpServer::handle_line on ping, tools/list of 30 tools and a
// tools/call echoing a 1 KB object, each beside its floor, base::json::parse plus
// dump_compact of the same line (at most 3x the floor). HubRequest is a POST ping to
// a hub in a child process over loopback (connect, send, read to the end) beside a
// raw loopback TCP echo doing the same (at most 2x). Forwarded/* is
// handle_line_contained through a resident owner of the fixture beside local
// handling (the owner should add at most 2 ms to the median).
//
// The program is also its own hub ("hub-serve ROOT") and the fixture's resident owner
// ("--path ROOT mcp-owner"), as clients start the owner as their own executable.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "toolhost/src/http.hpp"
#include "toolhost/src/server.hpp"
#include "toolhost/src/sidecar.hpp"
#include "toolhost/src/sidecar_client.hpp"
#include "toolhost/src/socket.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace server = toolhost::server;
namespace sidecar = toolhost::sidecar;
namespace socket_ = toolhost::socket;
using toolhost::types::Json;

// A directory under /tmp for the run, removed at exit.
const fs::path& scratch() {
  static const fs::path* dir = [] {
    char tmpl[] = "/tmp/bench_toolhost.XXXXXX";
    auto* made = new fs::path(::mkdtemp(tmpl));
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(scratch(), ec);
    });
    return made;
  }();
  return *dir;
}

// --- HandleLine -------------------------------------------------------------------

server::McpServer thirty_tools() {
  auto config = server::ServerConfig::make("bench", "1.0.0", scratch());
  for (int i = 0; i < 30; ++i) {
    config = std::move(config).tool(toolhost::types::ToolSpec::read(
        fmt::format("tool_{:02}", i), fmt::format("Tool number {} of the benchmark: it returns its arguments.", i),
        Json{{"type", "object"},
             {"properties", {{"path", {{"type", "string"}, {"description", "A path."}}}, {"limit", {{"type", "integer"}}}}}},
        [](const toolhost::types::ToolContext&, const Json& args) -> toolhost::types::ToolOutcome { return args; }));
  }
  return server::McpServer::make(std::move(config));
}

std::string echo_line() {
  Json arguments = Json::object();
  for (int i = 0; arguments.dump().size() < 1024; ++i) arguments[fmt::format("key_{:03}", i)] = fmt::format("value number {}", i);
  return Json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"}, {"params", {{"name", "echo"}, {"arguments", arguments}}}}
      .dump();
}

void handle(benchmark::State& state, const server::McpServer& s, const std::string& line) {
  for (auto _ : state) {
    auto answer = s.handle_line(line);
    if (!answer) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer);
  }
}

void floor_of(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto value = base::json::parse(line);
    if (!value.ok()) state.SkipWithError("the line does not parse");
    auto text = base::json::dump_compact(*value);
    benchmark::DoNotOptimize(text);
  }
}

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kToolsList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";

void BM_HandlePing(benchmark::State& state) {
  static const auto s = server::McpServer::make(toolhost_fixture::product_like(scratch()));
  handle(state, s, kPing);
}
BENCHMARK(BM_HandlePing)->Name("HandleLine/ping");
void BM_FloorPing(benchmark::State& state) { floor_of(state, kPing); }
BENCHMARK(BM_FloorPing)->Name("HandleLine/ping-floor");

void BM_HandleToolsList(benchmark::State& state) {
  static const auto s = thirty_tools();
  handle(state, s, kToolsList);
}
BENCHMARK(BM_HandleToolsList)->Name("HandleLine/tools-list-30");
void BM_FloorToolsList(benchmark::State& state) { floor_of(state, kToolsList); }
BENCHMARK(BM_FloorToolsList)->Name("HandleLine/tools-list-30-floor");

void BM_HandleEcho(benchmark::State& state) {
  static const auto s = server::McpServer::make(toolhost_fixture::product_like(scratch()));
  handle(state, s, echo_line());
}
BENCHMARK(BM_HandleEcho)->Name("HandleLine/call-echo-1KB");
void BM_FloorEcho(benchmark::State& state) { floor_of(state, echo_line()); }
BENCHMARK(BM_FloorEcho)->Name("HandleLine/call-echo-1KB-floor");

// --- HubRequest -------------------------------------------------------------------

// The hub in a child process; its port from the banner and its token from its file.
struct HubChild {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string token;

  HubChild() {
    const fs::path config = scratch() / "config";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env_text.emplace_back(*e);
    }
    env_text.push_back("XDG_CONFIG_HOME=" + config.string());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string mode = "hub-serve";
    std::string root = scratch().string();
    char* argv[] = {self.data(), mode.data(), root.data(), nullptr};
    ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string banner;
    char c;
    while (banner.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) banner += c;
    ::close(out[0]);
    const std::string marker = "http://127.0.0.1:";
    if (auto at = banner.find(marker); at != std::string::npos) port = static_cast<std::uint16_t>(std::atoi(banner.c_str() + at + marker.size()));
    auto text = base::atomic_file::read_file(config / "bench-hub" / "serve-token");
    if (text.ok()) token = std::string(base::unicode::trim_view(*text));
  }
  ~HubChild() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Connect, send, read to the end, close: the bytes read.
std::size_t exchange_once(const socket_::Address& address, const std::string& request) {
  auto conn = socket_::connect_within(address, std::chrono::seconds(5));
  if (!conn.ok()) return 0;
  (void)socket_::send_all(conn->get(), request);
  std::size_t total = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(conn->get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void BM_HubRequest(benchmark::State& state) {
  // One hub for every run of this benchmark, killed at exit.
  static HubChild child;
  HubChild* hub = &child;
  if (hub->port == 0) return state.SkipWithError("the hub did not start");
  const auto address = *socket_::parse_address(fmt::format("127.0.0.1:{}", hub->port));
  const std::string body = kPing;
  const std::string request = fmt::format(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {}\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      hub->token, body.size(), body);
  for (auto _ : state) {
    if (exchange_once(address, request) == 0) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_HubRequest)->Name("HubRequest/post-ping")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A loopback TCP server that reads one segment and answers with as many bytes as the
// hub's answer to a ping, then closes: one thread, no HTTP.
struct EchoServer {
  socket_::Fd listener;
  std::uint16_t port = 0;
  EchoServer() {
    listener = std::move(*socket_::listen_on(*socket_::parse_address("127.0.0.1:0")));
    const std::string local = socket_::local_address(listener.get())->text();
    port = static_cast<std::uint16_t>(std::atoi(local.c_str() + local.rfind(':') + 1));
    std::thread([fd = listener.get()] {
      const std::string answer(150, 'a');
      char buffer[65536];
      for (;;) {
        auto conn = socket_::accept_connection(fd);
        if (!conn.ok()) continue;
        (void)::recv(conn->get(), buffer, sizeof buffer, 0);
        (void)socket_::send_all(conn->get(), answer);
      }
    }).detach();
  }
};

void BM_TcpEcho(benchmark::State& state) {
  static EchoServer* echo = new EchoServer;
  const auto address = *socket_::parse_address(fmt::format("127.0.0.1:{}", echo->port));
  const std::string request(220, 'r');
  for (auto _ : state) {
    if (exchange_once(address, request) == 0) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_TcpEcho)->Name("HubRequest/tcp-echo-floor")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// --- Forwarded --------------------------------------------------------------------

const std::string kEchoCall = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"x":1}}})";

// One resident owner for every run of this benchmark, shut down at exit.
struct Owned {
  fs::path root = scratch() / "owned";
  sidecar::SidecarConfig config = [this] {
    fs::create_directories(root);
    return toolhost_fixture::owner_config(root);
  }();
  server::McpServer server = server::McpServer::make(std::move(toolhost_fixture::product_like(root)).with_sidecar(config));
  base::Result<sidecar::OwnerEndpoint> endpoint = sidecar::ensure_owner_process(config);
  ~Owned() {
    if (endpoint.ok()) (void)sidecar::send_line(*endpoint, sidecar::kShutdownLine);
  }
};

void BM_Forwarded(benchmark::State& state) {
  static Owned owned;
  if (!owned.endpoint.ok()) return state.SkipWithError(owned.endpoint.message().c_str());
  const std::optional<sidecar::OwnerEndpoint> target = *owned.endpoint;
  for (auto _ : state) {
    auto answer = server::handle_line_contained(owned.server, kEchoCall, target);
    if (!answer || answer->find("\"result\"") == std::string::npos) state.SkipWithError("no answer from the owner");
  }
}
BENCHMARK(BM_Forwarded)->Name("Forwarded/owner")->UseRealTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Local(benchmark::State& state) {
  const auto s = server::McpServer::make(toolhost_fixture::product_like(scratch()));
  for (auto _ : state) {
    auto answer = server::handle_line_contained(s, kEchoCall, std::nullopt);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_Local)->Name("Forwarded/local")->UseRealTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  toolhost_fixture::run_owner_if_asked(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "hub-serve") == 0) {
    static const toolhost::http::Hub hub{"bench-hub", 0};
    const int code = hub.serve_with(0, toolhost::http::HubLockMode::Concurrent,
                                    server::McpServer::make(toolhost_fixture::product_like(argv[2])));
    std::fflush(nullptr);
    ::_exit(code);
  }
  // The owner it starts ends soon after the run.
  ::setenv("FIXTURE_OWNER_IDLE_TIMEOUT_MS", "20000", 0);
  std::signal(SIGPIPE, SIG_IGN);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
