// The owner client against loopback stand-ins: sends and their error kinds, the
// health query, health enforcement with the memo and the ledger, and recovery.
#include "toolhost/src/sidecar_client.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "tests/toolhost/src/stand_in_owner.hpp"

namespace {

namespace sidecar = toolhost::sidecar;
using sidecar::OwnerEndpoint;
using sidecar::OwnerSendError;
using sidecar::SendErrorKind;
using toolhost_test::StandInOwner;

std::optional<std::string> response_of(const std::string& text) {
  return sidecar::encode_owner_response({text}) + "\n";
}

// The default pid is that of the test program, so the endpoint names a process that is certainly
// alive. Tests that need a different process or generation override those fields.
OwnerEndpoint endpoint_at(const std::string& addr, std::uint32_t pid = static_cast<std::uint32_t>(::getpid())) {
  return OwnerEndpoint{addr, "tok", pid, "fp", 300000, "gen-1"};
}

// Null when the send succeeded. The pointer refers into the result passed in, so it must not be
// kept longer than that result.
const OwnerSendError* error_of(const sidecar::SendResult& r) { return std::get_if<OwnerSendError>(&r); }

TEST(SendLine, AnswersAndErrorKinds) {
  // The request's inner line selects the behaviour: no reply, a null response, text that is not
  // JSON, a late answer, or an echo. Everything else is echoed with "got " in front, which shows
  // that the line arrived unchanged.
  StandInOwner echo([](const std::string& line) -> std::optional<std::string> {
    auto request = sidecar::parse_owner_request(line);
    if (request->line == "silent") return std::nullopt;
    if (request->line == "null") return std::string(R"({"response":null})" "\n");
    if (request->line == "garbage") return std::string("not json\n");
    if (request->line == "slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return response_of("late");
    }
    return response_of("got " + request->line);
  });
  const OwnerEndpoint e = endpoint_at(echo.addr());
  const auto answer = sidecar::send_line(e, R"({"id":1})");
  ASSERT_FALSE(error_of(answer));
  EXPECT_EQ(std::get<std::optional<std::string>>(answer), R"(got {"id":1})");
  // The message travels as an escaped string beside the token, not as nested JSON, so the owner
  // gets its text exactly as sent.
  EXPECT_EQ(echo.lines().back(), R"({"token":"tok","line":"{\"id\":1}"})");
  // A null response is a successful send that holds no text. It must stay distinct from the error
  // alternative.
  EXPECT_EQ(std::get<std::optional<std::string>>(sidecar::send_line(e, "null")), std::nullopt);

  const auto closed = sidecar::send_line(e, "silent");
  ASSERT_TRUE(error_of(closed));
  EXPECT_EQ(error_of(closed)->kind, SendErrorKind::Malformed);  // an empty answer, not a read error
  // rfind with position 0 finds a match only at the start, so this is a prefix test; the detail
  // after the colon is left open.
  EXPECT_EQ(error_of(closed)->message.rfind("malformed MCP owner response: ", 0), 0u);
  EXPECT_EQ(error_of(sidecar::send_line(e, "garbage"))->kind, SendErrorKind::Malformed);

  OwnerEndpoint quick = e;
  quick.response_timeout_ms = 0;  // taken as 1 ms
  EXPECT_EQ(sidecar::response_timeout_of(quick), std::chrono::milliseconds(1));
  // The answer comes after 300 ms and the limit is 1 ms, so the client gives up while waiting.
  // That counts as a Read error, unlike a connection closed without an answer, which is Malformed.
  const auto timed_out = sidecar::send_line(quick, "slow");
  ASSERT_TRUE(error_of(timed_out));
  EXPECT_EQ(*error_of(timed_out), (OwnerSendError{SendErrorKind::Read, "failed to read MCP owner response: timed out"}));

  // The endpoint's pid is alive here, so the error comes from the refused connection and not from
  // a check of the process.
  const auto refused = sidecar::send_line(endpoint_at(toolhost_test::closed_port()), "x");
  ASSERT_TRUE(error_of(refused));
  EXPECT_EQ(error_of(refused)->kind, SendErrorKind::Connect);
  EXPECT_EQ(error_of(refused)->message, "failed to connect to resident MCP owner: Connection refused");
}

TEST(QueryOwnerHealth, WhatCountsAsAReport) {
  const std::string report = R"({"fingerprint":"f","generation":"g","pid":5,"state":"unhealthy","detail":"d"})";
  struct Case {
    std::optional<std::string> frame;  // the response line's text; nothing for null
    std::string message;               // empty: a report
  };
  // The frames go from no text at all to a full report, each failing one step later than the one
  // before: parsing, a JSON-RPC error, a missing field, then an empty generation. The last reports
  // "unhealthy" and still counts as a successful query, since the state is the caller's to judge.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "resident MCP owner returned no health frame"},
           {"nope", "malformed owner health frame: "},
           {R"({"error":{"code":-1,"message":"m"},"id":0,"jsonrpc":"2.0"})", "resident MCP owner did not answer owner/health: "},
           {R"({"id":0,"result":{"state":"ready"}})", "malformed owner health report: missing field `pid`"},
           {R"({"id":0,"result":{"state":"ready","pid":1,"fingerprint":"f","generation":""}})",
            "owner health report carries no runtime generation, so it did not come from the owner control plane: "},
           {R"({"id":0,"jsonrpc":"2.0","result":)" + report + "}", ""}}) {
    StandInOwner owner([&](const std::string&) -> std::optional<std::string> {
      return sidecar::encode_owner_response({c.frame}) + "\n";
    });
    const auto result = sidecar::query_owner_health(endpoint_at(owner.addr()));
    if (c.message.empty()) {
      ASSERT_TRUE(std::holds_alternative<sidecar::OwnerHealthReport>(result));
      EXPECT_EQ(std::get<sidecar::OwnerHealthReport>(result),
                (sidecar::OwnerHealthReport{sidecar::OwnerHealthState::Unhealthy, "d", 5, "f", "g"}));
      EXPECT_EQ(sidecar::parse_owner_request(owner.lines().at(0))->line, sidecar::kHealthLine);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<OwnerSendError>(result)) << c.message;
    const auto& error = std::get<OwnerSendError>(result);
    // Malformed covers well-formed JSON too, when it is not a usable health report.
    EXPECT_EQ(error.kind, SendErrorKind::Malformed);
    EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
  }
}

// A stand-in owner reporting the given health, counting the requests of each method.
struct ReportingOwner {
  // The state and the counters are declared before the server, so they exist before its handler
  // can run and outlive it at the end. The counters are atomic because the handler runs while the
  // test thread is waiting in a call.
  std::string state;
  std::atomic<int> health_requests{0};
  std::atomic<int> shutdowns{0};
  StandInOwner server{[this](const std::string& line) -> std::optional<std::string> {
    const auto request = sidecar::parse_owner_request(line);
    if (request->line == sidecar::kShutdownLine) {
      ++shutdowns;
      return response_of(R"({"jsonrpc":"2.0","result":{"status":"shutting_down"}})");
    }
    ++health_requests;
    // The reported generation is fixed at "gen-1", whatever the endpoint says. Tests use the
    // difference to tell whether a value came from the report or from the endpoint.
    return response_of(R"({"id":0,"jsonrpc":"2.0","result":{"detail":"poisoned","fingerprint":"f","generation":"gen-1","pid":)" +
                       std::to_string(::getpid()) + R"(,"state":")" + state + R"("}})");
  }};
  explicit ReportingOwner(std::string s) : state(std::move(s)) {}
};

TEST(EnforceOwnerHealth, HealthyOwnersAndTheRetirementLimit) {
  base_test::TempDir dir;
  const auto config = toolhost_fixture::owner_config(dir.path);
  {
    ReportingOwner ready("ready");
    const OwnerEndpoint e = endpoint_at(ready.server.addr());
    EXPECT_TRUE(std::holds_alternative<sidecar::Healthy>(sidecar::enforce_owner_health(config, e)));
    EXPECT_TRUE(std::holds_alternative<sidecar::Healthy>(sidecar::enforce_owner_health(config, e)));
    EXPECT_EQ(ready.health_requests, 1);  // the second call goes ahead on the memo
    OwnerEndpoint unreachable = endpoint_at(toolhost_test::closed_port());
    // A different generation keeps this endpoint distinct from the one judged ready above.
    unreachable.generation = "gen-unreachable";
    // An owner that cannot be reached has reported nothing, so it is not treated as unhealthy;
    // enforcement acts on a report.
    EXPECT_TRUE(std::holds_alternative<sidecar::Healthy>(sidecar::enforce_owner_health(config, unreachable)));
  }
  ReportingOwner sick("unhealthy");
  OwnerEndpoint e = endpoint_at(sick.server.addr());
  e.generation = "gen-sick";
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  // The window is 600 seconds: the records 10, 20 and 599 seconds old count and the one 700
  // seconds old does not. That makes three, which is the limit.
  const sidecar::RetirementLedger full{{{now - 10, 1, "a"}, {now - 20, 2, "b"}, {now - 599, 3, "c"}, {now - 700, 4, "old"}}};
  ASSERT_TRUE(sidecar::write_ledger(config, full));
  // Kept as raw text to show that a refused retirement does not rewrite the ledger, not even to
  // drop the record that is too old.
  const std::string before = *base::atomic_file::read_file(config.ledger_path());
  const auto action = sidecar::enforce_owner_health(config, e);
  ASSERT_TRUE(std::holds_alternative<sidecar::Exhausted>(action));
  const auto& exhausted = std::get<sidecar::Exhausted>(action);
  EXPECT_EQ(exhausted.count, 3u);
  EXPECT_EQ(exhausted.window, std::chrono::seconds(600));
  // The endpoint says "gen-sick" but the retired owner is "gen-1" with fingerprint "f": its
  // identity is taken from the health report.
  EXPECT_EQ(exhausted.retired, (sidecar::RetiredOwner{static_cast<std::uint32_t>(::getpid()), "gen-1", "f", "poisoned"}));
  EXPECT_EQ(*base::atomic_file::read_file(config.ledger_path()), before);
  // At the limit the sick owner is left running, since no further replacement is allowed.
  EXPECT_EQ(sick.shutdowns, 0);
  // Judged unhealthy moments ago: straight to the ledger, without asking again.
  EXPECT_TRUE(std::holds_alternative<sidecar::Exhausted>(sidecar::enforce_owner_health(config, e)));
  EXPECT_EQ(sick.health_requests, 1);
}

TEST(EnforceOwnerHealth, ARetirementIsRecordedBeforeTheReplacement) {
  base_test::TempDir dir;
  const auto config = toolhost_fixture::owner_config(dir.path);
  ReportingOwner sick("unhealthy");
  OwnerEndpoint e = endpoint_at(sick.server.addr(), 0);
  e.generation = "gen-replaced";
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  // Records outside the window (one in the future) are dropped when the ledger is written.
  ASSERT_TRUE(sidecar::write_ledger(config, {{{now - 700, 1, "old"}, {now + 100, 2, "future"}, {now - 5, 3, "recent"}}}));
  // The replacement is this test program, started as the fixture's owner.
  const auto action = sidecar::enforce_owner_health(config, e);
  ASSERT_TRUE(std::holds_alternative<sidecar::Replaced>(action));
  const auto& replaced = std::get<sidecar::Replaced>(action);
  EXPECT_EQ(replaced.retired.generation, "gen-1");
  EXPECT_NE(replaced.endpoint.generation, "gen-1");
  // The endpoint handed back must be the one other clients will read from the file.
  EXPECT_EQ(sidecar::read_endpoint(config), replaced.endpoint);
  EXPECT_EQ(sick.shutdowns, 1);
  const auto ledger = sidecar::read_ledger(config);
  // The four candidates, three old records and the new one, shrink to two: "recent" stays first
  // and the new retirement is appended after it.
  ASSERT_EQ(ledger.retirements.size(), 2u);
  EXPECT_EQ(ledger.retirements[0].generation, "recent");
  EXPECT_EQ(ledger.retirements[1].generation, "gen-1");
  EXPECT_GE(ledger.retirements[1].at_unix, now);
  // The replacement is a real process and would outlive the test. By the time this call returns,
  // its pid must be gone.
  sidecar::retire_stale_owner(replaced.endpoint);
  EXPECT_FALSE(sidecar::process_is_alive(replaced.endpoint.pid));
}

TEST(RecoverOwner, StillRunningAndReelected) {
  base_test::TempDir dir;
  const auto config = toolhost_fixture::owner_config(dir.path);
  // Gives the endpoint a pid that is alive but serves nothing, so that a live process and a
  // refused connection occur together.
  auto started = base::process::start_live(base::process::Command{"sleep", {"30"}});
  ASSERT_TRUE(std::holds_alternative<base::process::LiveChild>(started));
  auto& sleeper = std::get<base::process::LiveChild>(started);
  OwnerEndpoint dead_port = endpoint_at(toolhost_test::closed_port(), static_cast<std::uint32_t>(sleeper.pid));
  ASSERT_TRUE(sidecar::write_endpoint(config, dead_port));
  // A refused connection alone does not prove that the owner is gone. While its process lives,
  // recovery must not elect another or remove the file.
  EXPECT_TRUE(std::holds_alternative<sidecar::StillRunning>(sidecar::recover_owner(config, dead_port)));
  EXPECT_TRUE(std::filesystem::exists(config.endpoint_path()));  // nothing removed
  // From here on dead_port names a process that has ended, which opens the way to recovery.
  base::process::end(sleeper);

  // Every request gets an empty result, which is what a ping expects from a working owner.
  StandInOwner answering([](const std::string&) { return response_of(R"({"id":0,"jsonrpc":"2.0","result":{}})"); });
  const OwnerEndpoint published = endpoint_at(answering.addr());
  ASSERT_TRUE(sidecar::write_endpoint(config, published));
  // The caller still holds the dead endpoint while the file already names an owner that answers.
  // Recovery adopts that one, as the equality below shows, instead of returning a newly started
  // owner.
  const auto recovered = sidecar::recover_owner(config, dead_port);
  ASSERT_TRUE(std::holds_alternative<sidecar::Reelected>(recovered));
  EXPECT_EQ(std::get<sidecar::Reelected>(recovered).endpoint, published);
}

}  // namespace
