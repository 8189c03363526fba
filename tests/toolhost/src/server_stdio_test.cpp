// The standard input/output transport: the fixture program on pipes (order of writes
// and reads, lanes, the drain, blank and id-less lines, a closed output, the parent's
// end, an owner that cannot start), and the scheduler's pieces in process.
#include "toolhost/src/server_stdio.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "tests/toolhost/src/child.hpp"
#include "toolhost/src/sidecar.hpp"

namespace {

using toolhost::types::Json;
using toolhost_test::Child;
using toolhost_test::fixture_program;
namespace server = toolhost::server;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string call(int id, const std::string& tool, const Json& arguments = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}}.dump();
}

Json next(Child& child, std::chrono::milliseconds limit = 10s) {
  auto line = child.read_line(limit);
  return line ? Json::parse(*line) : Json();
}

// The ids of the process's threads now; one that ends during the walk may be missing.
std::set<std::string> thread_ids(pid_t pid) {
  std::set<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(fmt::format("/proc/{}/task", pid), ec), end; !ec && it != end; it.increment(ec)) {
    ids.insert(it->path().filename().string());
  }
  return ids;
}

TEST(StdioTransport, WritesInOrderReadsAtOnceAndLanesOneByOne) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  child.send_line(call(1, "append_line", {{"line", "first"}, {"ms", 400}}));
  child.send_line(call(2, "echo", {{"x", 1}}));
  child.send_line(call(3, "append_line", {{"line", "second"}}));
  child.send_line(call(4, "lane_sleep", {{"ms", 300}}));
  child.send_line(call(5, "lane_sleep", {{"ms", 0}}));
  child.send_line(call(6, "test_simple_text"));
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) order.push_back(next(child)["id"].get<int>());
  // Reads answer without waiting for the writes; each lane keeps its order.
  auto at = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  EXPECT_LT(at(2), at(1));
  EXPECT_LT(at(6), at(1));
  EXPECT_LT(at(1), at(3));
  EXPECT_LT(at(4), at(5));
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(dir.path)), "first\nsecond\n");
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
}

// A burst of a thousand reads runs on a bounded number of threads, each taking the next
// waiting line, and every one is answered.
TEST(StdioTransport, ABurstOfReadsRunsOnBoundedThreadsAndEveryOneIsAnswered) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  constexpr int kCalls = 1000;
  std::string burst;
  for (int i = 0; i < kCalls; ++i) burst += call(100 + i, "sleep", {{"ms", 5}}) + "\n";
  child.send(burst);
  const auto threads = [&] { return thread_ids(child.pid()).size(); };
  std::size_t most = 0;
  std::set<int> answered;
  for (int i = 0; i < kCalls; ++i) {
    const Json answer = next(child, 60s);
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    answered.insert(answer["id"].get<int>());
    if (i % 50 == 0) most = std::max(most, threads());
  }
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCalls));
  // The readers of input and of the parent, the serial lane, the main thread and the workers.
  EXPECT_LE(most, server::most_concurrent() + 8) << "threads at most while the burst ran";
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
}

// Calls that come in waves, each sent once the one before is answered, run on the threads
// the first wave started: none ends between waves while a new one starts beside it.
TEST(StdioTransport, CallsInWavesRunOnTheThreadsTheFirstWaveStarted) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  const int wave = static_cast<int>(server::most_concurrent());
  std::set<std::string> seen;
  const auto look = [&] {
    const std::set<std::string> now = thread_ids(child.pid());
    seen.insert(now.begin(), now.end());
  };
  for (int w = 0; w < 5; ++w) {
    std::string lines;
    for (int i = 0; i < wave; ++i) lines += call(1000 * (w + 1) + i, "sleep", {{"ms", 200}}) + "\n";
    child.send(lines);
    for (int i = 0; i < wave; ++i) {
      const Json answer = next(child, 60s);
      ASSERT_TRUE(answer.contains("result")) << answer.dump();
      look();
    }
  }
  // The readers of input and of the parent, the serial lane, the main thread and the workers.
  EXPECT_LE(seen.size(), server::most_concurrent() + 8) << "threads seen over five waves";
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
}

// A request cancelled while it waits for its lane never runs and gets no answer; one
// already running is answered; the session goes on.
TEST(StdioTransport, ACancelledRequestThatHasNotStartedNeverRuns) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  // The write lane is held until the test lets the gate go.
  child.send_line(call(1, "write_gate", {{"ms", 60000}}));
  for (int i = 0; i < 6000 && !fs::exists(dir.path / "gate.started"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(dir.path / "gate.started")) << "the gated write never started";
  child.send_line(call(2, "append_line", {{"line", "cancelled"}}));
  child.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2,"reason":"user"}})");
  child.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
  child.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"never sent"}})");
  child.send_line(call(3, "append_line", {{"line", "third"}}));
  // A ping answers while the lane is held: every line before it was read and dispatched.
  child.send_line(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");
  EXPECT_EQ(next(child)["id"], 4);
  ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.path / "gate.release", ""));
  const Json released = next(child, 60s);
  EXPECT_EQ(released["id"], 1) << released.dump();
  EXPECT_EQ(released["result"]["structuredContent"]["released"], true) << released.dump();
  EXPECT_EQ(next(child, 60s)["id"], 3);
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(dir.path)), "third\n");
  EXPECT_FALSE(child.read_line(0ms)) << "the cancelled request got no answer";
}

TEST(StdioTransport, BlankLinesIdLessCallsAndParseErrors) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  child.send("\n   \r\n\t\n");
  child.send_line(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"append_line","arguments":{"line":"x"}}})");
  child.send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  child.send_line("not json");
  child.send("{\"id\":7,\"method\":\"ping\"}\r\n");
  // Each runs on a thread of its own: the two answers come in either order.
  Json first = next(child);
  Json second = next(child);
  if (first.contains("result")) std::swap(first, second);
  EXPECT_EQ(first["error"]["code"], -32700);
  EXPECT_EQ(second, Json::parse(R"({"id":7,"jsonrpc":"2.0","result":{}})"));
  EXPECT_FALSE(child.read_line(200ms));
  child.close_stdin();
  // The id-less lines were answered with nothing, so nothing is left to drain.
  EXPECT_EQ(child.wait(3s), 0);
  EXPECT_FALSE(std::filesystem::exists(toolhost_fixture::appended_file(dir.path)));
}

// A line that is not UTF-8, or one past the limit, is a parse error like any other, and the
// session goes on.
TEST(StdioTransport, ALineThatIsNotUtf8IsAnsweredAndTheSessionGoesOn) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  child.send_line("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\"\xff\"}}");
  const Json refused = next(child);
  EXPECT_EQ(refused["error"]["code"], -32700);
  EXPECT_TRUE(refused["id"].is_null());
  child.send_line(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(next(child), Json::parse(R"({"id":2,"jsonrpc":"2.0","result":{}})"));
  child.send_line(R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])");
  EXPECT_EQ(next(child)["error"]["message"], "Invalid Request: batches are not supported; send each request on its own");
  // A line past the limit is dropped as it comes and answered once it ends.
  const std::string head = R"({"jsonrpc":"2.0","id":4,"method":"ping","params":{"pad":")";
  child.send(head);
  const std::string chunk(1u << 20, 'p');
  for (std::size_t sent = 0; sent <= server::kMaxLineBytes; sent += chunk.size()) child.send(chunk);
  child.send_line("\"}}");
  const Json overlong = next(child, 60s);
  EXPECT_EQ(overlong["error"]["code"], -32700) << overlong.dump();
  EXPECT_EQ(overlong["error"]["message"],
            "Parse error: the line is longer than 67108864 bytes and was not read; send smaller arguments");
  EXPECT_TRUE(overlong["id"].is_null());
  child.send_line(R"({"jsonrpc":"2.0","id":5,"method":"ping"})");
  EXPECT_EQ(next(child), Json::parse(R"({"id":5,"jsonrpc":"2.0","result":{}})"));
  child.close_stdin();
  EXPECT_EQ(child.wait(3s), 0);
}

TEST(StdioTransport, EndOfInputDrainsRunningCalls) {
  base_test::TempDir dir;
  {
    Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
    child.send_line(call(1, "sleep", {{"ms", 300}}));
    child.close_stdin();
    EXPECT_EQ(next(child)["id"], 1);
    EXPECT_EQ(child.wait(), 0);
  }
  // A call that waits for a release nobody gives (60 s) outlasts the 50 ms drain: the
  // server ends without it, long before the call could have ended.
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()}, {"FIXTURE_MCP_SHUTDOWN_DRAIN_MS=50"});
  child.send_line(call(1, "gate", {{"ms", 60000}}));
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       !std::filesystem::exists(dir.path / "gate.started") && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path / "gate.started")) << "the call never started";
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);  // within 10 s
  EXPECT_FALSE(child.read_line(100ms));  // the call's answer is never written
}

TEST(StdioTransport, AClosedOutputEndsTheServerWithZero) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string()});
  child.close_stdout();
  child.send_line(R"({"id":1,"method":"ping"})");
  EXPECT_EQ(child.wait(), 0);
}

TEST(StdioTransport, TheParentsEndEndsTheServer) {
  base_test::TempDir dir;
  // A shell between this test and the server; the server's input stays open.
  Child shell({"/bin/sh", "-c", "exec 3<&0; \"$0\" stdio --root \"$1\" <&3 & echo $!; wait", fixture_program().string(),
               dir.path.string()});
  const auto pid_line = shell.read_line();
  ASSERT_TRUE(pid_line);
  const auto server_pid = static_cast<std::uint32_t>(std::stoul(*pid_line));
  // Serving: it answers on the shell's output.
  shell.send_line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  const auto answer = shell.read_line();
  ASSERT_TRUE(answer) << "the server never answered";
  EXPECT_EQ(*answer, R"({"id":1,"jsonrpc":"2.0","result":{}})");
  ASSERT_TRUE(toolhost::sidecar::process_is_alive(server_pid));
  ::kill(shell.pid(), SIGKILL);
  EXPECT_FALSE(shell.wait(5s));
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = !toolhost::sidecar::process_is_alive(server_pid);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

TEST(StdioTransport, AnOwnerThatCannotStart) {
  base_test::TempDir dir;
  const auto missing = dir.path / "missing";
  {
    Child child({fixture_program().string(), "stdio", "--root", missing.string(), "--owner", "required"});
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.stderr_text(), "fixture mcp error: failed to spawn resident MCP owner: No such file or directory\n");
  }
  Child child({fixture_program().string(), "stdio", "--root", missing.string(), "--owner", "optional"});
  child.send_line(R"({"id":1,"method":"ping"})");
  EXPECT_EQ(next(child)["id"], 1);
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(child.stderr_text(),
            "fixture mcp: running without a resident owner (failed to spawn resident MCP owner: No such file or "
            "directory)\n");
}

TEST(StdioTransport, InlineDispatchAnswersInArrivalOrder) {
  base_test::TempDir dir;
  Child child({fixture_program().string(), "stdio", "--root", dir.path.string(), "--codemap"});
  child.send_line(call(1, "sleep", {{"ms", 200}}));
  child.send_line(call(2, "test_simple_text"));
  EXPECT_EQ(next(child)["id"], 1);
  EXPECT_EQ(next(child)["id"], 2);
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
}

TEST(StdioTransport, EnvironmentSettings) {
  struct Case {
    const char* value;
    std::chrono::milliseconds drain;
  };
  for (const Case c : {Case{nullptr, 120s}, Case{"0", 120s}, Case{"text", 120s}, Case{"-5", 120s}, Case{"+50", 50ms},
                       Case{"18446744073709551616", 120s}, Case{"7", 7ms}}) {
    if (c.value) {
      ::setenv("TSTX_MCP_SHUTDOWN_DRAIN_MS", c.value, 1);
      ::setenv("TSTX_MCP_PARENT_WATCHDOG_MS", c.value, 1);
    } else {
      ::unsetenv("TSTX_MCP_SHUTDOWN_DRAIN_MS");
      ::unsetenv("TSTX_MCP_PARENT_WATCHDOG_MS");
    }
    EXPECT_EQ(server::shutdown_drain("TSTX"), c.drain) << (c.value ? c.value : "unset");
    EXPECT_EQ(server::parent_watchdog_interval("TSTX"), c.drain == 120s ? 1000ms : c.drain);
  }
  ::unsetenv("TSTX_MCP_SHUTDOWN_DRAIN_MS");
  ::unsetenv("TSTX_MCP_PARENT_WATCHDOG_MS");
}

TEST(StdioTransport, TheDispatchObserverLearnsOfEachToolCall) {
  base_test::TempDir dir;
  std::vector<server::DispatchRecord> seen;
  const auto s = server::McpServer::make(
      std::move(toolhost_fixture::product_like(dir.path)).with_dispatch_observer([&](const server::DispatchRecord& r) {
        seen.push_back(r);
      }));
  const auto queued = [](std::string line, std::string tool, toolhost::types::ExecutionPolicy route, bool mutating) {
    return server::QueuedDispatch{std::move(line), server::DispatchTool{std::move(tool), std::move(route), mutating},
                                  std::chrono::steady_clock::now(), std::nullopt};
  };
  server::handle_queued(s, queued(call(1, "tool_error"), "tool_error", toolhost::types::Concurrent{}, false), std::nullopt);
  server::handle_queued(s, queued(call(2, "echo"), "echo", toolhost::types::Concurrent{}, false), std::nullopt);
  server::handle_queued(s, queued(call(3, "append_line"), "append_line", toolhost::types::Serial{}, true), std::nullopt);
  server::handle_queued(s, server::QueuedDispatch{R"({"id":4,"method":"ping"})", std::nullopt, std::chrono::steady_clock::now(),
                                                  std::nullopt},
                        std::nullopt);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].tool, "tool_error");
  EXPECT_EQ(seen[0].error_kind, (server::DispatchErrorKind{server::ErrorKind{"refused"}}));
  EXPECT_EQ(seen[1].error_kind, (server::DispatchErrorKind{server::NotAnError{}}));
  EXPECT_EQ(seen[2].route, (toolhost::types::ExecutionPolicy{toolhost::types::Serial{}}));
  EXPECT_TRUE(seen[2].mutating);
  for (const auto& r : seen) {
    EXPECT_TRUE(r.local);
    EXPECT_FALSE(r.forwarded);
    EXPECT_FALSE(r.via_owner);
    EXPECT_FALSE(r.owner_generation);
    EXPECT_GE(r.total, r.queued);
  }
}

}  // namespace
