// Forwarding tool calls to the resident owner: what is sent where, and every answer
// of a failed send, for writes and reads, against loopback stand-ins.
#include "toolhost/src/server.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "tests/toolhost/src/stand_in_owner.hpp"
#include "toolhost/src/sidecar_client.hpp"

namespace {

namespace sidecar = toolhost::sidecar;
using sidecar::OwnerEndpoint;
using toolhost::server::McpServer;
using toolhost::types::Json;
using toolhost_test::StandInOwner;

std::string response_of(const std::string& text) { return sidecar::encode_owner_response({text}) + "\n"; }
// The parse result is dereferenced without a check, so the request has to be a well-formed owner
// request.
std::string line_of(const std::string& request) { return sidecar::parse_owner_request(request)->line; }

const std::string kHealthError = response_of(R"({"error":{"code":-32601,"message":"no"},"id":0,"jsonrpc":"2.0"})");
// The extra "from" member marks the answer, so comparing whole frames also proves which owner gave
// it.
const std::string kGoodAnswer = R"({"from":"good","id":1,"jsonrpc":"2.0","result":{}})";

// The stage at which the first send breaks. It decides whether a write may have reached the owner:
// Connect and Write mean it did not, Read and Malformed mean it may have.
enum class First { Connect, Write, Read, Malformed };
enum class Recovery { Reelected, ReelectedThenRefused, ReelectedThenClosed, StillRunning, Failed };
enum class Expect { Answer, OutcomeUnknown, TransportFailure, StillRunning, Down, Degraded };

// The two roots are separate so that a test can give the owner a directory that is missing, or one
// whose files show which process did the write.
McpServer server_with_owner(const std::filesystem::path& root, const std::filesystem::path& owner_root) {
  return McpServer::make(std::move(toolhost_fixture::product_like(root)).with_sidecar(toolhost_fixture::owner_config(owner_root)));
}

// The frame stays null when the server gives no answer. good_lines stays 0 when the scenario has
// no second owner.
struct Outcome {
  Json frame;
  std::size_t good_lines = 0;
};

// Builds one scenario in a fresh directory, sends a single call to the failing endpoint and
// returns the answer with the number of lines the second owner received. Nothing carries over
// between rows.
Outcome forward(bool mutating, First first, Recovery recovery) {
  base_test::TempDir dir;
  // Starting an owner in a directory that does not exist fails, which gives the "failed to spawn"
  // text that the Down rows look for.
  const auto owner_root = recovery == Recovery::Failed ? dir.path / "missing" : dir.path;
  const McpServer server = server_with_owner(dir.path, owner_root);
  // The Write case needs a request too large to be taken in whole before the listener resets: 24
  // << 20 is 25165824 bytes. A short line could be sent completely, and the failure would then
  // show up while reading.
  const std::string big(first == First::Write ? 24u << 20 : 1u, 'x');
  const std::string line = mutating
                               ? R"({"id":1,"method":"tools/call","params":{"name":"append_line","arguments":{"line":")" + big + R"("}}})"
                               : R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"x":")" + big + R"("}}})";

  // The owner whose send fails.
  std::optional<StandInOwner> failing;
  std::optional<toolhost_test::ResettingListener> resetting;
  std::string failing_addr;
  switch (first) {
    case First::Connect:
      failing_addr = toolhost_test::closed_port();
      break;
    case First::Write:
      resetting.emplace();
      failing_addr = resetting->addr();
      break;
    case First::Read:
    case First::Malformed:
      // Both cases end with no answer, and the delay tells them apart. With Read the caller gives
      // up during the 300 ms and reports a timeout; with Malformed the answer ends at once, empty,
      // and counts as malformed.
      failing.emplace([first](const std::string& request) -> std::optional<std::string> {
        if (line_of(request) == sidecar::kHealthLine) return kHealthError;
        if (first == First::Read) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::nullopt;
      });
      failing_addr = failing->addr();
      break;
  }
  OwnerEndpoint target{failing_addr, "tok", 0, "fp", 100, "gen-failing"};
  // This test's own process is certain to be alive, so recovery must conclude that the owner is
  // still running and must not elect another.
  if (recovery == Recovery::StillRunning) target.pid = static_cast<std::uint32_t>(::getpid());

  // The owner that recovery finds in the endpoint file.
  std::optional<StandInOwner> good;
  if (recovery == Recovery::Reelected || recovery == Recovery::ReelectedThenRefused ||
      recovery == Recovery::ReelectedThenClosed) {
    good.emplace(
        [recovery](const std::string& request) -> std::optional<std::string> {
          const std::string l = line_of(request);
          // The ping is answered even in the ReelectedThenClosed case, because the call is sent
          // again only after a good ping. Without this the scenario would end before the second
          // send.
          if (l == sidecar::kPingLine) return response_of(R"({"id":0,"jsonrpc":"2.0","result":{}})");
          if (recovery == Recovery::ReelectedThenClosed) return std::nullopt;
          return response_of(kGoodAnswer);
        },
        recovery == Recovery::ReelectedThenRefused ? 1 : -1);
    const auto config = toolhost_fixture::owner_config(owner_root);
    // The endpoint has to be in the file before the line is handled, since recovery looks there
    // once the first send has failed.
    EXPECT_TRUE(sidecar::write_endpoint(config, OwnerEndpoint{good->addr(), "tok", 0, "fp", 300000, "gen-good"}));
  }
  const auto answer = toolhost::server::handle_line_contained(server, line, target);
  Outcome out;
  if (answer) out.frame = Json::parse(*answer);
  if (good) out.good_lines = good->lines().size();
  return out;
}

// The data object is compared whole, so an additional member fails the test too. The message is
// only searched, because its tail may hold system error text.
void expect_owner_error(const Json& frame, std::string_view kind, bool retry_safe, std::string_view message_part) {
  EXPECT_EQ(frame["id"], 1) << frame;
  EXPECT_EQ(frame["error"]["code"], -32010) << frame;
  EXPECT_EQ(frame["error"]["data"], (Json{{"kind", kind}, {"retry_safe", retry_safe}})) << frame;
  EXPECT_NE(frame["error"]["message"].get<std::string>().find(message_part), std::string::npos) << frame.dump();
}

TEST(ForwardLongTest, EveryFailedSendOfAWriteOrARead) {
  struct Row {
    bool mutating;
    First first;
    Recovery recovery;
    Expect expect;
    const char* degraded_by = "";  // the start of the send error a degraded answer carries
  };
  // Two rows show the rule. After a refused first connect, ReelectedThenRefused fails to connect
  // again, so nothing was delivered and a retry is safe. ReelectedThenClosed accepts the call and
  // then closes, so the write may have happened and a retry is not safe.
  const std::vector<Row> rows = {
      // Writes: the owner may have received it: never sent again.
      {true, First::Read, Recovery::Reelected, Expect::OutcomeUnknown},
      {true, First::Malformed, Recovery::Reelected, Expect::OutcomeUnknown},
      // Writes that did not reach the owner: sent once more, only to an owner that answered a ping.
      {true, First::Connect, Recovery::Reelected, Expect::Answer},
      {true, First::Connect, Recovery::ReelectedThenRefused, Expect::TransportFailure},
      {true, First::Connect, Recovery::ReelectedThenClosed, Expect::OutcomeUnknown},
      {true, First::Connect, Recovery::StillRunning, Expect::StillRunning},
      {true, First::Connect, Recovery::Failed, Expect::Down},
      {true, First::Write, Recovery::Reelected, Expect::Answer},
      {true, First::Write, Recovery::StillRunning, Expect::StillRunning},
      {true, First::Write, Recovery::Failed, Expect::Down},
      // Reads never fail because of the owner.
      {false, First::Connect, Recovery::Reelected, Expect::Answer},
      {false, First::Read, Recovery::Reelected, Expect::Answer},
      {false, First::Malformed, Recovery::ReelectedThenClosed, Expect::Degraded, "malformed MCP owner response: "},
      {false, First::Connect, Recovery::ReelectedThenRefused, Expect::Degraded, "failed to connect to resident MCP owner: "},
      {false, First::Read, Recovery::StillRunning, Expect::Degraded, "failed to read MCP owner response: timed out"},
      {false, First::Write, Recovery::StillRunning, Expect::Degraded, "failed to write MCP owner request: "},
      {false, First::Malformed, Recovery::Failed, Expect::Degraded, "malformed MCP owner response: "},
      {false, First::Connect, Recovery::Failed, Expect::Degraded, "failed to connect to resident MCP owner: "},
  };
  for (const Row& row : rows) {
    // The trace prints enumerators as numbers: "first 1 recovery 3" is Write with StillRunning.
    // Reordering the enums changes what a failure message means.
    SCOPED_TRACE(::testing::Message() << "mutating " << row.mutating << " first " << static_cast<int>(row.first)
                                      << " recovery " << static_cast<int>(row.recovery));
    const Outcome out = forward(row.mutating, row.first, row.recovery);
    switch (row.expect) {
      case Expect::Answer:
        EXPECT_EQ(out.frame, Json::parse(kGoodAnswer));
        break;
      case Expect::OutcomeUnknown:
        expect_owner_error(out.frame, "outcome_unknown", false,
                           "write may have committed; verify before retrying. The resident owner accepted the request");
        // No recovery: the owner in the endpoint file heard nothing, or only the ping of a re-election.
        EXPECT_LE(out.good_lines, row.recovery == Recovery::ReelectedThenClosed ? 2u : 0u);
        break;
      case Expect::TransportFailure:
        expect_owner_error(out.frame, "transport_failure", true, "A fresh resident owner was elected but could not be reached (failed to connect");
        break;
      case Expect::StillRunning:
        expect_owner_error(out.frame, "owner_unhealthy", true,
                           "resident owner unavailable \u2014 mutation refused; no changes were made. The resident owner "
                           "is running but did not respond in time. Retry in a moment.");
        break;
      case Expect::Down:
        expect_owner_error(out.frame, "owner_unhealthy", true,
                           "The resident owner is down and could not be re-elected (failed to spawn resident MCP owner: ");
        break;
      case Expect::Degraded: {
        // A degraded read is still a result and not an error: the server answers it itself and
        // reports the owner's state inside the structured content.
        const Json& structured = out.frame["result"]["structuredContent"];
        EXPECT_EQ(structured["mcp_owner"]["state"], "unreachable") << out.frame.dump().substr(0, 400);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: 0 on a match, npos otherwise.
        EXPECT_EQ(structured["mcp_owner"]["error"].get<std::string>().rfind(row.degraded_by, 0), 0u)
            << structured["mcp_owner"]["error"];
        break;
      }
    }
  }
}

TEST(Forward, WhatIsSentAndWhatIsAnsweredHere) {
  base_test::TempDir dir;
  std::atomic<int> calls{0};
  StandInOwner owner([&](const std::string& request) -> std::optional<std::string> {
    if (line_of(request) == sidecar::kHealthLine) return kHealthError;
    // Health lines return before this point, so the counter holds forwarded calls alone.
    ++calls;
    return response_of(R"({"id":"owner","jsonrpc":"2.0","result":{}})");
  });
  const McpServer server = server_with_owner(dir.path, dir.path);
  const OwnerEndpoint e{owner.addr(), "tok", 0, "fp", 300000, "gen-local"};
  // A tool call with an id goes to the owner, read or write; nothing else does.
  EXPECT_EQ(server.handle_line_maybe_remote(R"({"id":null,"method":"tools/call","params":{"name":"echo"}})", e),
            R"({"id":"owner","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(calls, 1);
  // Without an id there is no answer, and the write is not carried out here either: the count
  // stays 1 and the appended file must not exist.
  EXPECT_FALSE(server.handle_line_maybe_remote(R"({"method":"tools/call","params":{"name":"append_line"}})", e));
  EXPECT_EQ(server.handle_line_maybe_remote(R"({"id":2,"method":"ping"})", e), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(Json::parse(*server.handle_line_maybe_remote("nope", e))["error"]["code"], -32700);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(std::filesystem::exists(toolhost_fixture::appended_file(dir.path)));
  // Without an endpoint, or without a sidecar, every line is answered here.
  const auto line = R"({"id":3,"method":"tools/call","params":{"name":"test_simple_text"}})";
  EXPECT_EQ(server.handle_line_maybe_remote(line, std::nullopt), server.handle_line(line));
  const McpServer plain = McpServer::make(toolhost_fixture::product_like(dir.path));
  // The endpoint is given but this server has no sidecar, so it must be ignored; the unchanged
  // count below confirms that.
  EXPECT_EQ(plain.handle_line_maybe_remote(line, e), server.handle_line(line));
  EXPECT_EQ(calls, 1);
}

TEST(Forward, UnhealthyOwnersExhaustedOrReplaced) {
  base_test::TempDir dir;
  // This owner would accept the call if asked, so a plain success would show that the server had
  // ignored the unhealthy report.
  StandInOwner sick([](const std::string& request) -> std::optional<std::string> {
    if (line_of(request) != sidecar::kHealthLine) return response_of(R"({"id":1,"jsonrpc":"2.0","result":{}})");
    return response_of(R"({"id":0,"jsonrpc":"2.0","result":{"detail":"store poisoned","fingerprint":"f","generation":"g-sick","pid":0,"state":"unhealthy"}})");
  });
  const auto line = R"({"id":1,"method":"tools/call","params":{"name":"append_line"}})";
  {
    const McpServer server = server_with_owner(dir.path, dir.path);
    const auto config = toolhost_fixture::owner_config(dir.path);
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    // Three retirements stamped with the current time fall within the ten-minute window and reach
    // the limit, so the server must refuse rather than replace the owner a fourth time.
    ASSERT_TRUE(sidecar::write_ledger(config, {{{now, 1, "a"}, {now, 2, "b"}, {now, 3, "c"}}}));
    const Json frame = Json::parse(*server.handle_line_maybe_remote(line, OwnerEndpoint{sick.addr(), "t", 0, "f", 300000, "g-sick"}));
    // Here retry_safe is false although nothing was written: a repeat would only meet the same
    // unusable owner.
    expect_owner_error(frame, "owner_unhealthy", false,
                       "resident owner unavailable \u2014 mutation refused; no changes were made. The resident owner "
                       "reports its own state unusable. It reports: store poisoned. It has been replaced automatically "
                       "3 time(s) in the last 10 minute(s) and came back unhealthy, so no further automatic "
                       "replacement will be attempted. Restart the app owner process, and check the application's "
                       "own health before retrying.");
  }
  // Under the limit the owner is retired, a new one started (this test program), and the call goes to it.
  const auto second = dir.path / "second";
  std::filesystem::create_directories(second);
  // The second directory starts with no ledger, so its count is below the limit. It also differs
  // from the server's own root, so a line found there was written by the new owner and not
  // locally.
  const McpServer server = server_with_owner(dir.path, second);
  const Json frame = Json::parse(*server.handle_line_maybe_remote(
      R"({"id":1,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"to the new owner"}}})",
      OwnerEndpoint{sick.addr(), "t", 0, "f", 300000, "g-sick-2"}));
  EXPECT_EQ(frame["result"]["structuredContent"]["appended"], "to the new owner") << frame;
  // Comparing the whole file also proves that the write happened exactly once.
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(second)), "to the new owner\n");
  const auto replacement = sidecar::read_endpoint(toolhost_fixture::owner_config(second));
  ASSERT_TRUE(replacement);
  // The ledger holds the generation from the health answer, g-sick, and not the g-sick-2 of the
  // endpoint passed in.
  EXPECT_EQ(sidecar::read_ledger(toolhost_fixture::owner_config(second)).retirements.at(0).generation, "g-sick");
  // The replacement is a real process, so it has to be ended here or it would outlive the test and
  // its temporary directory.
  sidecar::retire_stale_owner(*replacement);
  EXPECT_FALSE(sidecar::process_is_alive(replacement->pid));
}

TEST(Forward, APanicAnywhereIsAnInternalError) {
  base_test::TempDir dir;
  const McpServer server = McpServer::make(std::move(toolhost_fixture::product_like(dir.path))
                                               .with_mutation_hook([](const auto&, std::string_view, Json&) -> std::optional<std::string> {
                                                 throw std::runtime_error("hook broke");
                                               }));
  // The id is 2^64, one more than an unsigned 64-bit integer can hold. It must come back digit for
  // digit, even in an error built after an exception.
  EXPECT_EQ(toolhost::server::handle_line_contained(
                server, R"({"id":18446744073709551616,"method":"tools/call","params":{"name":"append_line"}})", std::nullopt),
            R"({"error":{"code":-32603,"data":{"kind":"internal"},"message":"Internal error: request handling panicked: hook broke"},"id":18446744073709551616,"jsonrpc":"2.0"})");
  // Now the exception comes from the tool's predicate instead of the hook, while the handler would
  // simply return 1. Containment has to cover that path as well.
  const auto predicate_throws = McpServer::make(std::move(toolhost_fixture::product_like(dir.path))
                                                    .tool(toolhost::types::ToolSpec::dynamic(
                                                        "bad_predicate", "", Json::object(),
                                                        [](const Json&) -> bool { throw std::runtime_error("which?"); },
                                                        [](const auto&, const Json&) -> toolhost::types::ToolOutcome { return Json(1); })));
  EXPECT_EQ(Json::parse(*toolhost::server::handle_line_contained(
                predicate_throws, R"({"id":4,"method":"tools/call","params":{"name":"bad_predicate"}})", std::nullopt))["error"]["message"],
            "Internal error: request handling panicked: which?");
}

}  // namespace
