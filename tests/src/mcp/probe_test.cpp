// The hub probe against a fake hub on a free loopback port: what it sends byte for byte,
// each kind of reply it may get (tool lists, errors, not HTTP, silence, trickle, an
// oversize reply), the token files, and the reply parsing on its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/env_guard.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/mcp/probe.hpp"

namespace {

namespace fs = std::filesystem;
namespace probe = olvet::mcp::probe;
using probe::ProbeOutcome;
using namespace std::chrono_literals;

// Forty hex digits. The tests expect this whole text as the build's identity and its first twelve
// characters, "0123456789ab", wherever a description shows the short form.
const std::string kBuild = "0123456789abcdef0123456789abcdef01234567";

// Content-Length is taken from the body's size in bytes, so header and body agree: an empty body
// gives "Content-Length: 0". The reason phrase is a plain "X", since no expected outcome depends
// on it.
std::string http(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}
// A comma goes before each element but the first, so 2 gives [{"name":"t0"},{"name":"t1"}] and 0
// gives an empty array, which must still count as a tool list.
std::string tools_reply(int count) {
  std::string tools;
  for (int i = 0; i < count; ++i) tools += std::string(i ? "," : "") + R"({"name":"t)" + std::to_string(i) + R"("})";
  return http(200, R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)" + tools + "]}}");
}
// `version` is pasted in as raw JSON, so the caller brings the quotes: "\"0.8.0\"" makes a string,
// while "8" makes a number and so a version of the wrong type.
std::string init_reply(const std::string& version) {
  return http(200, R"({"jsonrpc":"2.0","id":2,"result":{"serverInfo":{"name":"x","version":)" + version + "}}}");
}

// One listener on 127.0.0.1; each connection gets the next scripted answer, which writes
// what it likes to the socket before it is closed. Every request is recorded whole.
struct FakeHub {
  using Answer = std::function<void(int fd)>;
  int listener = -1;
  std::uint16_t port = 0;
  std::vector<Answer> answers;
  // Appended by the hub's thread before it runs the answer, without a lock. A test reads it after
  // the probe has returned, when the requests that were answered are already in it.
  std::vector<std::string> requests;
  std::thread thread;

  // The length of the script is the number of connections served. After the last answer the thread
  // ends, while the listener stays open until the destructor.
  explicit FakeHub(std::vector<Answer> script) : answers(std::move(script)) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT and not ASSERT: a fatal gtest assertion returns from its function with a value-less
    // return, which a constructor does not allow.
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // `addr` was zeroed and its port never set, so bind let the kernel choose a free one.
    // getsockname reads the choice back, in network byte order.
    port = ntohs(addr.sin_port);
    // Started last, since the thread uses `listener` at once. A client that connects before accept
    // runs waits in the backlog that listen has set up.
    thread = std::thread([this] {
      for (const Answer& answer : answers) {
        const int fd = ::accept(listener, nullptr, nullptr);
        // Reached when the destructor shuts the listener down while answers are left over; this is
        // how a hub with an unused script ends its thread.
        if (fd < 0) return;
        // The request is taken in whole before the answer goes out. Closing a TCP socket with
        // unread bytes can reset the connection and lose a reply that the peer has not read yet.
        requests.push_back(read_request(fd));
        answer(fd);
        ::close(fd);
      }
    });
  }
  // The shutdown wakes a thread blocked in accept, which then returns. Without the join,
  // destroying a joinable std::thread would end the process. The join also waits for an answer
  // still running, so a slow answer needs its own way to stop early.
  ~FakeHub() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    thread.join();
  }
  // Returns once the header's blank line and the announced number of body bytes are in. If the
  // peer closes or the read fails first, it returns what has come so far.
  static std::string read_request(int fd) {
    std::string all;
    char chunk[4096];
    while (true) {
      const auto split = all.find("\r\n\r\n");
      if (split != std::string::npos) {
        const auto at = all.find("Content-Length: ");
        // 16 is the length of "Content-Length: "; stoul stops at the carriage return behind the
        // digits. Without that header the request ends at the blank line. For a 46-byte body,
        // `all` must reach split + 4 + 46 bytes.
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(all.substr(at + 16));
        if (all.size() >= split + 4 + length) return all;
      }
      // One read may bring any part of the request, so the loop tests for completeness again after
      // each.
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return all;
      all.append(chunk, static_cast<std::size_t>(n));
    }
  }
};

// The bytes are captured by value because the answer runs later, on the hub's thread. An empty
// text makes a connection that is closed without a byte. The result of the write is dropped, so a
// peer that has gone does not fail the test here.
FakeHub::Answer say(std::string bytes) {
  return [bytes](int fd) { (void)base::atomic_file::write_all(fd, bytes); };
}

struct ProbeTest : ::testing::Test {
  // Declared before `config` and `token_file`, whose initialisers read `dir.root`; members are
  // built in the order of declaration.
  morvex_test::TempRepo dir;
  base_test::EnvGuard config{"XDG_CONFIG_HOME", (dir.root / "config").c_str()};
  // The port given here is not the one probed: run() passes the fake hub's port, and the expected
  // Host header carries that one.
  toolhost::http::Hub hub{"olvet", 7977};
  fs::path token_file = dir.root / "config" / "olvet" / "serve-token";

  void SetUp() override { token("secret-token\n"); }
  // A failed ASSERT returns from this helper only; the test that called it goes on.
  void token(const std::string& text) const {
    fs::create_directories(token_file.parent_path());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(token_file, text).ok());
  }
  // `expected` is the build that must answer; nullopt accepts whichever one does.
  ProbeOutcome run(FakeHub& fake, std::optional<std::string> expected = kBuild) const {
    return probe::probe(hub, fake.port, expected);
  }
};

// Each request has a connection of its own, so the script needs two answers: the tool list first,
// then the initialize reply that carries the version.
TEST_F(ProbeTest, TheRequestsByteForByte) {
  FakeHub fake({say(tools_reply(2)), say(init_reply("\"0.8.0+" + kBuild + "\""))});
  // The identity is what follows the plus sign: "0.8.0+" and kBuild give kBuild.
  EXPECT_EQ(run(fake), (ProbeOutcome{probe::Answering{2, kBuild}}));
  ASSERT_EQ(fake.requests.size(), 2u);
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(fake.port) +
                           "\r\nAuthorization: Bearer secret-token\r\nContent-Type: application/json\r\n";
  EXPECT_EQ(fake.requests[0], head + "Content-Length: 46\r\nConnection: close\r\n\r\n" +
                                  R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_EQ(fake.requests[1],
            head + "Content-Length: 88\r\nConnection: close\r\n\r\n" +
                R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
}

// A row with one answer expects the outcome to be settled by the first reply. A row with two got
// its tool list, and what goes wrong with the initialize reply then gives Unidentified, not
// NotUsable.
TEST_F(ProbeTest, WhatEachReplyMeans) {
  const std::string answered = "0.8.0+" + kBuild;
  const struct {
    const char* name;
    std::vector<FakeHub::Answer> script;
    // With nullopt the identity is reported as it stands, split at the first plus: "1+2+3" gives
    // "2+3". With kBuild it must match in full, so even its own 12-character short form is a
    // WrongBuild.
    std::optional<std::string> expected;
    ProbeOutcome outcome;
  } cases[] = {
      {"this build", {say(tools_reply(31)), say(init_reply("\"" + answered + "\""))}, kBuild,
       {probe::Answering{31, kBuild}}},
      {"an empty tool list", {say(tools_reply(0)), say(init_reply("\"" + answered + "\""))}, kBuild,
       {probe::Answering{0, kBuild}}},
      {"a short form of this build", {say(tools_reply(1)), say(init_reply("\"0.8.0+0123456789ab\""))}, kBuild,
       {probe::WrongBuild{kBuild, "0123456789ab"}}},
      {"two plus signs", {say(tools_reply(1)), say(init_reply("\"1+2+3\""))}, std::nullopt,
       {probe::Answering{1, "2+3"}}},
      {"any build of the code map", {say(tools_reply(1)), say(init_reply("\"0.1.0+dev\""))}, std::nullopt,
       {probe::Answering{1, "dev"}}},
      {"a version without a plus", {say(tools_reply(1)), say(init_reply("\"0.8.0\""))}, kBuild, {probe::Unidentified{}}},
      {"a version that is no string", {say(tools_reply(1)), say(init_reply("8"))}, kBuild, {probe::Unidentified{}}},
      {"an initialize refused", {say(tools_reply(1)), say(http(500, "{}"))}, kBuild, {probe::Unidentified{}}},
      {"an initialize never answered", {say(tools_reply(1)), say("")}, kBuild, {probe::Unidentified{}}},
      {"a JSON-RPC error inside a 200", {say(http(200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-1}})"))}, kBuild,
       {probe::NotUsable{200, "the reply was not a JSON-RPC tool list"}}},
      {"a 200 without a blank line", {say("HTTP/1.1 200 OK\r\nContent-Length: 3")}, kBuild,
       {probe::NotUsable{200, "the reply was not a JSON-RPC tool list"}}},
      {"a 401", {say(http(401, ""))}, kBuild,
       {probe::NotUsable{401, "the token in " + (dir.root / "config/olvet/serve-token").string() +
                                  " is not the one the running process loaded; restart it"}}},
      {"a 500", {say(http(500, "oops"))}, kBuild,
       {probe::NotUsable{500, "the endpoint answered, but not with a tool list"}}},
  };
  for (const auto& c : cases) {
    std::vector<FakeHub::Answer> script = c.script;
    FakeHub fake(std::move(script));
    const ProbeOutcome outcome = run(fake, c.expected);
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << outcome.describe();
  }
}

TEST_F(ProbeTest, RepliesThatAreNoExchange) {
  {
    FakeHub fake({say("SSH-2.0-OpenSSH_9.2\r\n")});
    const std::string address = "127.0.0.1:" + std::to_string(fake.port);
    EXPECT_EQ(run(fake), (ProbeOutcome{probe::NotRunning{address + " answered, but not with HTTP"}}));
  }
  {
    // The head has no Content-Length. Nine chunks of 1048576 bytes make 9437184, one chunk more
    // than the limit of 8388608, so the limit is passed before the hub closes.
    FakeHub fake({[](int fd) {
      const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
      (void)base::atomic_file::write_all(fd, head);
      const std::string chunk(1 << 20, 'x');
      for (int i = 0; i < 9; ++i) {
        // A write can fail once the probe has given up and closed its end; the answer then stops.
        if (!base::atomic_file::write_all(fd, chunk).ok()) return;
      }
    }});
    const std::string address = "127.0.0.1:" + std::to_string(fake.port);
    EXPECT_EQ(run(fake), (ProbeOutcome{probe::NotRunning{"no answer from " + address +
                                                          ": the reply exceeds 8388608 bytes"}}));
  }
  // Nothing listening: the port of a listener just closed.
  std::uint16_t closed = 0;
  {
    // With an empty script the thread ends at once. The destructor closes the listener at the end
    // of the block, so the port is copied out before that.
    FakeHub fake({});
    closed = fake.port;
  }
  const ProbeOutcome none = probe::probe(hub, closed, kBuild);
  ASSERT_TRUE(std::holds_alternative<probe::NotRunning>(none.kind));
  // rfind with position 0 matches only at the start, so the port and whatever follows it are not
  // compared.
  EXPECT_EQ(std::get<probe::NotRunning>(none.kind).reason.rfind("nothing is listening on 127.0.0.1:", 0), 0u);
}

TEST_F(ProbeTest, TokenFilesThatGiveNoToken) {
  // The script lasts for one successful probe. The three runs before it must not connect, or they
  // would use up its answers.
  FakeHub fake({say(tools_reply(1)), say(init_reply("\"0.8.0+" + kBuild + "\""))});
  const std::string path = token_file.string();
  token(" \n\t");
  EXPECT_EQ(run(fake), (ProbeOutcome{probe::NotRunning{"the serve token at " + path + " is empty"}}));
  fs::remove(token_file);
  EXPECT_EQ(run(fake), (ProbeOutcome{probe::NotRunning{"no serve token at " + path + "; it has never run"}}));
  // A folder in the token's place gets the same answer as a missing file.
  fs::create_directories(token_file);
  EXPECT_EQ(run(fake), (ProbeOutcome{probe::NotRunning{"no serve token at " + path + "; it has never run"}}));
  EXPECT_TRUE(fake.requests.empty()) << "no connection without a token";
  // The folder has to go first, since a file cannot be renamed over a folder.
  fs::remove(token_file);
  token("secret-token\n");
  EXPECT_EQ(run(fake), (ProbeOutcome{probe::Answering{1, kBuild}}));
  EXPECT_NE(fake.requests.at(0).find("Bearer secret-token\r\n"), std::string::npos) << "the line feed is trimmed";
}

// The body begins after the first blank line and keeps later ones; without a blank line it is
// empty. The status has to be a number in range, so "2x0" and 70000 are refused, while tabs and
// leading blanks around the fields are accepted. Each byte that is not UTF-8 becomes the three
// bytes EF BF BD.
TEST(ProbeParsing, StatusBodyIdentityAndTheShortForm) {
  const struct {
    std::string bytes;
    std::optional<probe::Reply> reply;
  } replies[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody\r\n\r\nmore", probe::Reply{200, "body\r\n\r\nmore"}},
      {"HTTP/1.1 204", probe::Reply{204, ""}},
      {"  HTTP/1.0\t404\nX", probe::Reply{404, ""}},
      {"HTTP/1.1 70000 Big\r\n\r\n", std::nullopt},
      {"HTTP/1.1 2x0\r\n\r\n", std::nullopt},
      {"HTTP/1.1", std::nullopt},
      {"", std::nullopt},
      {"HTTP/1.1 200 OK\r\n\r\n\xFF\xFE", probe::Reply{200, "\xEF\xBF\xBD\xEF\xBF\xBD"}},
  };
  for (const auto& r : replies) {
    auto parsed = probe::parse_reply(r.bytes, "127.0.0.1:1");
    if (r.reply) {
      // Fatal, because the next line reads the value, which a failed result does not have.
      ASSERT_TRUE(parsed.ok()) << r.bytes;
      EXPECT_EQ(*parsed, *r.reply) << r.bytes;
    } else {
      ASSERT_FALSE(parsed.ok()) << r.bytes;
      EXPECT_EQ(parsed.message(), "127.0.0.1:1 answered, but not with HTTP");
    }
  }
  // The identity is the text behind the plus. With nothing behind it, no plus, a missing member or
  // a body that is not JSON, there is none.
  const std::pair<std::string, std::optional<std::string>> identities[] = {
      {R"({"result":{"serverInfo":{"version":"0.8.0+abc"}}})", "abc"},
      {R"({"result":{"serverInfo":{"version":"0.8.0+"}}})", std::nullopt},
      {R"({"result":{"serverInfo":{"version":"0.8.0"}}})", std::nullopt},
      {R"({"result":{"serverInfo":{}}})", std::nullopt},
      {R"({"result":{}})", std::nullopt},
      {R"({"error":{}})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [body, identity] : identities) EXPECT_EQ(probe::reported_identity(body), identity) << body;
  EXPECT_EQ(probe::short_identity(kBuild), "0123456789ab");
  EXPECT_EQ(probe::short_identity("short"), "short");
  // The cut is at 12 bytes, but never inside a UTF-8 character. Ten letters and the two-byte
  // character make exactly 12, so it is kept.
  EXPECT_EQ(probe::short_identity("abcdefghij\xC3\xA9xyz"), "abcdefghij\xC3\xA9");
  // Here the same character takes bytes 12 and 13, so the cut moves back to 11.
  EXPECT_EQ(probe::short_identity("abcdefghijk\xC3\xA9xyz"), "abcdefghijk");
  // Both builds appear in their short form: "fedcba9876543210" becomes "fedcba987654".
  EXPECT_EQ((ProbeOutcome{probe::WrongBuild{kBuild, "fedcba9876543210"}}).describe(),
            "answering, but it is build fedcba987654 \u2014 NOT the 0123456789ab just installed");
  EXPECT_EQ((ProbeOutcome{probe::Answering{31, kBuild}}).describe(), "answering (31 tools, build 0123456789ab)");
  EXPECT_EQ((ProbeOutcome{probe::NotUsable{401, "x"}}).describe(), "running but not usable (HTTP 401: x)");
  EXPECT_EQ((ProbeOutcome{probe::NotRunning{"y"}}).describe(), "not running (y)");
}

// A hub that accepts and stays silent, or trickles a byte a second, costs one 5-s deadline.
struct ProbeLongTest : ProbeTest {};

TEST_F(ProbeLongTest, SilenceAndTrickleEndAtTheDeadline) {
  for (const bool trickle : {false, true}) {
    // Declared before the hub, so that it outlives the hub's thread, which reads it through a
    // reference.
    std::atomic<bool> stop{false};
    FakeHub fake({[&](int fd) {
      // Twelve rounds of 500 ms make 6 s, longer than the 5-s deadline, so the probe must give up
      // before the hub closes. If each trickled byte began a new wait, the close would come first
      // and the outcome would differ.
      for (int i = 0; i < 12 && !stop; ++i) {
        if (trickle && !base::atomic_file::write_all(fd, "H").ok()) return;
        std::this_thread::sleep_for(500ms);
      }
    }});
    const auto start = std::chrono::steady_clock::now();
    const ProbeOutcome outcome = run(fake);
    const auto took = std::chrono::steady_clock::now() - start;
    // Set before the hub's destructor joins the thread, which then ends after its current sleep
    // instead of running all rounds.
    stop = true;
    EXPECT_EQ(outcome, (ProbeOutcome{probe::NotRunning{"no answer from 127.0.0.1:" + std::to_string(fake.port) +
                                                        ": timed out after 5 s"}}))
        << trickle;
    EXPECT_LT(took, 7s) << trickle;
  }
}

}  // namespace
