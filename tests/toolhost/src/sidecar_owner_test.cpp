// The resident owner process, run as the fixture program: election, the endpoint
// file and its watchdog, the watch path, idleness, tokens, shutdown with the drain,
// the health hook, the build fingerprint, and forwarding through a stdio server.
#include "toolhost/src/sidecar_owner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "tests/toolhost/src/child.hpp"
#include "toolhost/src/sidecar_client.hpp"

namespace {

namespace sidecar = toolhost::sidecar;
using sidecar::OwnerEndpoint;
using toolhost::types::Json;
using toolhost_test::Child;
using toolhost_test::fixture_program;
using namespace std::chrono_literals;

std::vector<std::string> owner_args(const std::filesystem::path& root, const std::filesystem::path& program = fixture_program()) {
  return {program.string(), "--path", root.string(), "mcp-owner"};
}

// The published endpoint once it answers a ping; a loaded machine may take seconds to start an owner.
std::optional<OwnerEndpoint> published(const std::filesystem::path& root, std::chrono::milliseconds limit = 30s) {
  const auto config = toolhost_fixture::owner_config(root);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto e = sidecar::answering_endpoint(config)) return e;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

std::string answer_of(const sidecar::SendResult& r) {
  if (const auto* e = std::get_if<sidecar::OwnerSendError>(&r)) return "error: " + e->message;
  const auto& answer = std::get<std::optional<std::string>>(r);
  return answer ? *answer : "null";
}

bool ends_within(std::uint32_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (sidecar::process_is_alive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The pids of the owner processes started for ROOT, in the order they tried the
// election, once there are `count` of them.
std::vector<std::uint32_t> owners_started(const std::filesystem::path& root, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    std::vector<std::uint32_t> pids;
    if (auto text = base::atomic_file::read_file(root / "owners.txt"); text.ok()) {
      std::istringstream lines(*text);
      for (std::uint32_t pid = 0; lines >> pid;) pids.push_back(pid);
    }
    if (pids.size() >= count || std::chrono::steady_clock::now() >= deadline) return pids;
    std::this_thread::sleep_for(10ms);
  }
}

TEST(OwnerProcess, OneOfTwoIsElectedAndServes) {
  base_test::TempDir dir;
  // The winner takes a while to start: the one that lost the election waits until the
  // winner answers, then ends with success.
  std::ofstream(dir.path / "slow-start") << "1000";
  Child first(owner_args(dir.path));
  Child second(owner_args(dir.path));
  EXPECT_EQ(owners_started(dir.path, 2).size(), 2u);
  const auto e = published(dir.path);
  ASSERT_TRUE(e);
  Child& loser = static_cast<pid_t>(e->pid) == first.pid() ? second : first;
  EXPECT_EQ(loser.wait(30s), 0);
  EXPECT_EQ(sidecar::read_endpoint(toolhost_fixture::owner_config(dir.path)), e);
  EXPECT_EQ(e->addr.rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(e->token.size(), 64u);
  EXPECT_EQ(e->generation.size(), 32u);
  EXPECT_EQ(e->response_timeout_ms, 300000u);
  struct stat st {};
  ::stat(toolhost_fixture::owner_config(dir.path).endpoint_path().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The ping goes to the handler and is answered with an empty result.
  EXPECT_EQ(answer_of(sidecar::send_line(*e, sidecar::kPingLine)), R"({"id":0,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(answer_of(sidecar::send_line(*e, R"({"id":"n","method":"tools/call","params":{"name":"append_line","arguments":{"line":"owned"}}})")),
            R"({"id":"n","jsonrpc":"2.0","result":{"content":[{"text":"{\n  \"appended\": \"owned\"\n}","type":"text"}],"isError":false,"structuredContent":{"appended":"owned"}}})");
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(dir.path)), "owned\n");

  // Wrong tokens, of the same length and of another, are refused before anything runs.
  for (std::string token : {std::string(64, '0'), e->token + "0", std::string()}) {
    OwnerEndpoint wrong = *e;
    wrong.token = token;
    EXPECT_EQ(answer_of(sidecar::send_line(wrong, R"({"id":1,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"no"}}})")),
              R"({"error":{"code":-32600,"message":"Invalid resident MCP owner token"},"id":null,"jsonrpc":"2.0"})");
  }
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(dir.path)), "owned\n");

  // Shutdown: answered without an id, the drain hook runs, the endpoint file is withdrawn.
  EXPECT_EQ(answer_of(sidecar::send_line(*e, sidecar::kShutdownLine)), R"({"jsonrpc":"2.0","result":{"status":"shutting_down"}})");
  Child& winner = static_cast<pid_t>(e->pid) == first.pid() ? first : second;
  EXPECT_EQ(winner.wait(30s), 0);
  EXPECT_EQ(*base::atomic_file::read_file(dir.path / "drained.txt"), "drained\n");
  EXPECT_FALSE(std::filesystem::exists(toolhost_fixture::owner_config(dir.path).endpoint_path()));
}

TEST(OwnerProcess, TheWatchdogKeepsTheEndpointAndTheWatchPath) {
  base_test::TempDir dir;
  const auto root = dir.path / "repo";
  std::filesystem::create_directories(root);
  Child owner(owner_args(root));
  const auto e = published(root);
  ASSERT_TRUE(e);
  const auto config = toolhost_fixture::owner_config(root);
  // The watchdog looks about once a second: ten seconds are room for a loaded machine.
  const auto rewritten = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (sidecar::read_endpoint(config) != e) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  };
  std::filesystem::remove(config.endpoint_path());
  EXPECT_TRUE(rewritten()) << "a removed endpoint file is written again";
  // A file naming another process is overwritten too.
  OwnerEndpoint other = *e;
  other.pid = 1;
  ASSERT_TRUE(sidecar::write_endpoint(config, other));
  EXPECT_TRUE(rewritten()) << "a file naming another process is overwritten";
  // Without its watch path the owner ends within about a second, without the drain.
  std::filesystem::remove_all(root);
  EXPECT_EQ(owner.wait(30s), 0);
  EXPECT_FALSE(std::filesystem::exists(root / "drained.txt"));
}

TEST(OwnerProcess, IdlenessStartHookAndErrors) {
  base_test::TempDir dir;
  {
    Child owner(owner_args(dir.path), {"FIXTURE_OWNER_IDLE_TIMEOUT_MS=0"});
    EXPECT_EQ(owner.wait(30s), 0);
    EXPECT_EQ(*base::atomic_file::read_file(dir.path / "drained.txt"), "drained\n");
    EXPECT_FALSE(std::filesystem::exists(toolhost_fixture::owner_config(dir.path).endpoint_path()));
  }
  {
    // A call longer than the idle time-out keeps the owner until it has ended. The
    // time-out leaves a loaded machine room to connect before the owner idles away.
    Child owner(owner_args(dir.path), {"FIXTURE_OWNER_IDLE_TIMEOUT_MS=2000"});
    const auto e = published(dir.path);
    ASSERT_TRUE(e);
    EXPECT_NE(answer_of(sidecar::send_line(*e, R"({"id":1,"method":"tools/call","params":{"name":"sleep","arguments":{"ms":2500}}})")).find("slept_ms"),
              std::string::npos);
    EXPECT_EQ(owner.wait(30s), 0);
  }
  std::ofstream(dir.path / "fail-start") << "";
  Child failing(owner_args(dir.path));
  EXPECT_EQ(failing.wait(30s), 1);
  EXPECT_EQ(failing.stderr_text(), "fixture mcp-owner error: the start hook was told to fail\n");
}

TEST(OwnerProcess, HealthReportsAndABlockingHook) {
  base_test::TempDir dir;
  Child owner(owner_args(dir.path));
  const auto e = published(dir.path);
  ASSERT_TRUE(e);
  auto health = [&] { return sidecar::query_owner_health(*e); };
  auto report = std::get<sidecar::OwnerHealthReport>(health());
  EXPECT_EQ(report, (sidecar::OwnerHealthReport{sidecar::OwnerHealthState::Ready, std::nullopt, e->pid, e->fingerprint, e->generation}));
  std::ofstream(dir.path / "health") << "unhealthy store poisoned";
  report = std::get<sidecar::OwnerHealthReport>(health());
  EXPECT_EQ(report.state, sidecar::OwnerHealthState::Unhealthy);
  EXPECT_EQ(report.detail, "store poisoned");
  EXPECT_EQ(answer_of(sidecar::send_line(*e, R"({"jsonrpc":"2.0","id":"h","method":"owner/health"})")).rfind(R"({"id":"h","jsonrpc":"2.0","result":{"detail":"store poisoned",)", 0), 0u);

  std::ofstream(dir.path / "health") << "block 10";
  const auto start = std::chrono::steady_clock::now();
  report = std::get<sidecar::OwnerHealthReport>(health());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(report.state, sidecar::OwnerHealthState::Unknown);
  EXPECT_EQ(report.detail, "application health hook did not answer within 2s");
  // At once: a call that waited for the hook would take its 2 s and say so.
  const auto again = std::chrono::steady_clock::now();
  report = std::get<sidecar::OwnerHealthReport>(health());
  EXPECT_LT(std::chrono::steady_clock::now() - again, 2s);
  EXPECT_EQ(report.detail, "a previous application health hook invocation has not returned");
  std::ofstream(dir.path / "health") << "panic";
  sidecar::retire_stale_owner(*e);
  EXPECT_EQ(owner.wait(30s), 0);
}

// A copy of the fixture program, as a build that a test can replace, and the command
// of a stdio client of a repository beside it that needs an owner.
struct ReplaceableBuild {
  base_test::TempDir dir;
  std::filesystem::path program = dir.path / "fx";
  std::filesystem::path root = dir.path / "repo";
  std::vector<std::string> client;

  ReplaceableBuild() {
    std::filesystem::copy_file(fixture_program(), program);
    std::filesystem::create_directories(root);
    client = {program.string(), "stdio", "--root", root.string(), "--owner", "required"};
  }
  // A new build in the executable's place: one byte more.
  void replace() const {
    std::filesystem::copy_file(fixture_program(), dir.path / "fx.new");
    std::ofstream(dir.path / "fx.new", std::ios::app) << '\0';
    ::chmod((dir.path / "fx.new").c_str(), 0755);
    std::filesystem::rename(dir.path / "fx.new", program);
  }
};

// One client session: the line's answer, once the client has ended. Waits are bounded
// generously: a loaded machine may take seconds to start a program.
std::optional<std::string> one_call(const std::vector<std::string>& client, const std::string& line) {
  Child c(client);
  c.send_line(line);
  auto answer = c.read_line(60s);
  c.close_stdin();
  EXPECT_EQ(c.wait(60s), 0) << c.stderr_text();
  return answer;
}

TEST(OwnerProcess, AReplacedBuildIsRetiredAndStartedAnew) {
  const ReplaceableBuild build;
  const auto config = toolhost_fixture::owner_config(build.root);
  ASSERT_TRUE(one_call(build.client, R"({"id":1,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"a"}}})"));
  const auto first = sidecar::read_endpoint(config);
  ASSERT_TRUE(first);
  // The same build keeps its owner.
  ASSERT_TRUE(one_call(build.client, R"({"id":2,"method":"ping"})"));
  EXPECT_EQ(sidecar::read_endpoint(config), first);
  build.replace();
  ASSERT_TRUE(one_call(build.client, R"({"id":3,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"b"}}})"));
  const auto second = sidecar::read_endpoint(config);
  ASSERT_TRUE(second);
  EXPECT_NE(second->pid, first->pid);
  EXPECT_NE(second->fingerprint, first->fingerprint);
  EXPECT_TRUE(ends_within(first->pid, 30s));
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(build.root)), "a\nb\n");
  sidecar::retire_stale_owner(*second);
}

TEST(OwnerProcess, AnOwnerThatStopsServingWithdrawsItsEndpointWhileItDrains) {
  base_test::TempDir dir;
  Child owner(owner_args(dir.path));
  const auto e = published(dir.path);
  ASSERT_TRUE(e);
  const auto config = toolhost_fixture::owner_config(dir.path);
  std::ofstream(dir.path / "drain-hold") << "";
  EXPECT_EQ(answer_of(sidecar::send_line(*e, sidecar::kShutdownLine)), R"({"jsonrpc":"2.0","result":{"status":"shutting_down"}})");
  // Still draining, so still alive: no client may be sent to an endpoint that no longer answers.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::filesystem::exists(config.endpoint_path()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(std::filesystem::exists(config.endpoint_path())) << "the endpoint file is withdrawn";
  EXPECT_TRUE(sidecar::process_is_alive(e->pid));
  std::filesystem::remove(dir.path / "drain-hold");
  EXPECT_EQ(owner.wait(30s), 0);
  EXPECT_EQ(*base::atomic_file::read_file(dir.path / "drained.txt"), "drained\n");
  EXPECT_FALSE(std::filesystem::exists(config.endpoint_path())) << "nothing wrote it back";
}

TEST(OwnerProcess, AClientWaitsForAnOwnerSlowerToStartThanItsUsualWait) {
  base_test::TempDir dir;
  std::ofstream(dir.path / "slow-start") << "4000";
  const auto answer = one_call({fixture_program().string(), "stdio", "--root", dir.path.string(), "--owner", "required"},
                               R"({"id":1,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"late"}}})");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(Json::parse(*answer).contains("result")) << *answer;
  const auto owners = owners_started(dir.path, 1);
  ASSERT_EQ(owners.size(), 1u);
  const auto e = published(dir.path);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->pid, owners[0]);
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(dir.path)), "late\n");
  sidecar::retire_stale_owner(*e);
}

TEST(OwnerProcess, AStaleOwnerThatEndsAfterTheClientsRetireWaitIsStillReplaced) {
  const ReplaceableBuild build;
  const auto& root = build.root;
  const auto config = toolhost_fixture::owner_config(root);
  ASSERT_TRUE(one_call(build.client, R"({"id":1,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"a"}}})"));
  const auto first = sidecar::read_endpoint(config);
  ASSERT_TRUE(first);
  build.replace();

  // The old owner's drain outlasts the new client's wait for its end: the new owner
  // started after that wait finds the election lock still held.
  std::ofstream(root / "drain-hold") << "";
  Child c(build.client);
  c.send_line(R"({"id":2,"method":"tools/call","params":{"name":"append_line","arguments":{"line":"b"}}})");
  const auto owners = owners_started(root, 2);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], first->pid);
  std::filesystem::remove(root / "drain-hold");
  const auto answer = c.read_line(60s);
  ASSERT_TRUE(answer) << c.stderr_text();
  EXPECT_TRUE(Json::parse(*answer).contains("result")) << *answer;
  c.close_stdin();
  EXPECT_EQ(c.wait(60s), 0);
  const auto second = published(root);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pid, owners[1]);
  EXPECT_TRUE(ends_within(first->pid, 30s));
  EXPECT_EQ(*base::atomic_file::read_file(toolhost_fixture::appended_file(root)), "a\nb\n");
  sidecar::retire_stale_owner(*second);
}

TEST(OwnerProcessLongTest, UnhealthyOwnersAreReplacedThreeTimesInTenMinutes) {
  base_test::TempDir dir;
  std::ofstream(dir.path / "health") << "unhealthy poisoned";
  Child c({fixture_program().string(), "stdio", "--root", dir.path.string(), "--owner", "required"});
  std::vector<Json> answers;
  for (int i = 1; i <= 4; ++i) {
    c.send_line(Json{{"id", i}, {"method", "tools/call"}, {"params", {{"name", "append_line"}, {"arguments", {{"line", std::to_string(i)}}}}}}.dump());
    const auto line = c.read_line(20s);
    ASSERT_TRUE(line) << i;
    answers.push_back(Json::parse(*line));
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(answers[static_cast<std::size_t>(i)].contains("result")) << answers[static_cast<std::size_t>(i)];
  EXPECT_EQ(answers[3]["error"]["data"], (Json{{"kind", "owner_unhealthy"}, {"retry_safe", false}}));
  EXPECT_NE(answers[3]["error"]["message"].get<std::string>().find("It reports: poisoned. It has been replaced automatically 3 time(s) in the last 10 minute(s)"),
            std::string::npos);
  c.close_stdin();
  EXPECT_EQ(c.wait(), 0);
  const std::string err = c.stderr_text();
  EXPECT_NE(err.find("fixture mcp: retired unhealthy resident owner (pid "), std::string::npos) << err;
  EXPECT_NE(err.find(": poisoned); replacement generation "), std::string::npos) << err;
  EXPECT_NE(err.find("3 automatic retirements in the last 600s \u2014 not retrying"), std::string::npos) << err;
  EXPECT_EQ(sidecar::read_ledger(toolhost_fixture::owner_config(dir.path)).retirements.size(), 3u);
  if (auto e = sidecar::read_endpoint(toolhost_fixture::owner_config(dir.path))) sidecar::retire_stale_owner(*e);
}

TEST(OwnerProcess, IdlePollInterval) {
  EXPECT_EQ(sidecar::idle_poll_interval(600s), 1000ms);
  EXPECT_EQ(sidecar::idle_poll_interval(0ms), 50ms);
  EXPECT_EQ(sidecar::idle_poll_interval(4000ms), 200ms);
}

}  // namespace
