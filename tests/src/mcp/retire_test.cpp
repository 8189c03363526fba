// Retiring the resident owner of a repository after a reinstall, against stand-in owners
// on a real loopback port: one that goes when told, one slow to answer that then goes, one
// that keeps answering, and registrations that name no owner or one off the loopback.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "src/mcp/mod.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "toolhost/src/socket.hpp"

namespace {

namespace fs = std::filesystem;
namespace sidecar = toolhost::sidecar;
namespace socket = toolhost::socket;
using namespace std::chrono_literals;

// How a stand-in owner treats the shutdown line; it answers every ping it gets.
enum class OnShutdown {
  AnswerAndGo,      // answers, then stops listening
  GoAfterSilence,   // holds the connection past the client's time-out, then stops listening
  AnswerAndStay,    // answers and keeps listening
};

// A loopback listener on its own thread that answers one request per connection and
// counts what it got.
class StandInOwner {
 public:
  // Port 0 lets the kernel pick a free port, so the real address is read back from the bound
  // socket. The thread starts last, in the body, when all members are initialised: serve() uses
  // listener_ and the counters at once, and listener_ has no lock.
  explicit StandInOwner(OnShutdown mode) : mode_(mode) {
    auto address = socket::parse_address("127.0.0.1:0");
    auto fd = socket::listen_on(*address);
    EXPECT_TRUE(fd.ok()) << fd.message();
    listener_ = std::move(*fd);
    addr_ = socket::local_address(listener_.get())->text();
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInOwner() {
    stop_ = true;
    thread_.join();
  }
  // The thread captured `this`, so a copy would leave it serving the first object.
  StandInOwner(const StandInOwner&) = delete;
  StandInOwner& operator=(const StandInOwner&) = delete;

  // Readable without a lock: the address is set before the thread starts and the thread does not
  // touch it.
  const std::string& addr() const { return addr_; }
  int shutdowns() const { return shutdowns_; }
  int pings() const { return pings_; }

 private:
  // Runs on thread_ until stop_ is set or the listener is reset. Each pass takes one connection,
  // which is let go when the pass ends.
  void serve() {
    while (!stop_ && listener_) {
      // Waiting in 20 ms slices, not in a blocking accept, keeps the destructor's join from
      // hanging when no client comes.
      if (!socket::wait_readable(listener_.get(), 20ms)) continue;
      auto connection = socket::accept_connection(listener_.get());
      if (!connection.ok()) continue;
      socket::Reader reader(connection->get());
      std::string line;
      if (reader.read_line(line, 1 << 20) != socket::Reader::Got::Line) continue;
      auto request = sidecar::parse_owner_request(line);
      // A request with another token is dropped uncounted and unanswered, so the counters hold
      // only requests that carried the published token.
      if (!request.ok() || request->token != "stand-in-token") continue;
      const bool shutdown = request->line == sidecar::kShutdownLine;
      (shutdown ? shutdowns_ : pings_) += 1;
      // The 300 ms outlast the 50 ms time-out the test publishes. `connection` stays open during
      // the sleep, and no answer is ever sent.
      if (shutdown && mode_ == OnShutdown::GoAfterSilence) {
        std::this_thread::sleep_for(300ms);
        listener_.reset();
        continue;
      }
      const std::string answer = R"({"jsonrpc":"2.0","id":0,"result":{}})";
      (void)socket::send_all(connection->get(), sidecar::encode_owner_response({answer}) + "\n");
      // The answer goes out first, so the client sees an acknowledgement and only then a port that
      // refuses it.
      if (shutdown && mode_ == OnShutdown::AnswerAndGo) listener_.reset();
    }
  }

  OnShutdown mode_;
  socket::Fd listener_;
  std::string addr_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> shutdowns_{0};
  std::atomic<int> pings_{0};
};

class RetireResidentOwnerLongTest : public ::testing::Test {
 protected:
  void publish(const std::string& addr, std::uint64_t response_timeout_ms = 2000) {
    sidecar::OwnerEndpoint endpoint;
    endpoint.addr = addr;
    endpoint.token = "stand-in-token";
    endpoint.pid = 1;
    endpoint.fingerprint = "0.8.0+1-1";
    endpoint.response_timeout_ms = response_timeout_ms;
    endpoint.generation = "g";
    ASSERT_TRUE(sidecar::write_endpoint(olvet::mcp::sidecar_config(repo.root), endpoint).ok());
  }

  git_test::GitRepo repo;
};

TEST_F(RetireResidentOwnerLongTest, NoRegistrationOrNoListenerMeansNoOwnerRuns) {
  auto none = olvet::mcp::retire_resident_owner(repo.root);
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_FALSE(*none);

  // A port that was just closed again: the connection is refused.
  std::string closed;
  {
    auto fd = socket::listen_on(*socket::parse_address("127.0.0.1:0"));
    ASSERT_TRUE(fd.ok());
    closed = socket::local_address(fd->get())->text();
  }
  publish(closed);
  // A path below the root is given here instead of the root itself.
  auto refused = olvet::mcp::retire_resident_owner(repo.root / "a.txt");
  ASSERT_TRUE(refused.ok()) << refused.message();
  EXPECT_FALSE(*refused);
}

TEST_F(RetireResidentOwnerLongTest, AnOwnerThatGoesIsRetiredEvenWhenItsAnswerComesLate) {
  for (const OnShutdown mode : {OnShutdown::AnswerAndGo, OnShutdown::GoAfterSilence}) {
    StandInOwner owner(mode);
    // Each pass has a new port, so the registration is written again. With 50 ms the silent
    // owner's answer is given up long before it goes at 300 ms.
    publish(owner.addr(), 50);
    auto retired = olvet::mcp::retire_resident_owner(repo.root);
    ASSERT_TRUE(retired.ok()) << retired.message();
    EXPECT_TRUE(*retired);
    EXPECT_EQ(owner.shutdowns(), 1);
  }
}

TEST_F(RetireResidentOwnerLongTest, AnOwnerStillAnsweringAfterTwoSecondsIsAFailure) {
  StandInOwner owner(OnShutdown::AnswerAndStay);
  publish(owner.addr());
  const auto started = std::chrono::steady_clock::now();
  auto retired = olvet::mcp::retire_resident_owner(repo.root);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(retired.ok());
  EXPECT_EQ(retired.message(), "resident owner acknowledged shutdown but did not retire within 2 seconds");
  EXPECT_EQ(owner.shutdowns(), 1);
  // More than 40 pings in two seconds means the client asks again at least about every 50 ms,
  // while the shutdown line is sent just once.
  EXPECT_GT(owner.pings(), 40);
  // The bounds are loose on both sides of the two seconds, to allow for a busy machine.
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 5s);
}

TEST_F(RetireResidentOwnerLongTest, ARegistrationOffTheLoopbackOrUnreadableIsRefusedUnsent) {
  StandInOwner owner(OnShutdown::AnswerAndGo);
  const fs::path file = olvet::mcp::sidecar_config(repo.root).endpoint_path();
  publish("192.0.2.7:" + owner.addr().substr(owner.addr().rfind(':') + 1));
  auto remote = olvet::mcp::retire_resident_owner(repo.root);
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.message(), "could not parse resident owner registration " + file.string() +
                                  ": the address 192.0.2.7:" + owner.addr().substr(owner.addr().rfind(':') + 1) +
                                  " is not on the loopback interface");

  repo.write(".olvet/cache/mcp-owner.json", "{not json");
  auto garbled = olvet::mcp::retire_resident_owner(repo.root);
  ASSERT_FALSE(garbled.ok());
  // Only the start is compared, since the rest is the JSON reader's own wording.
  EXPECT_TRUE(garbled.message().starts_with("could not parse resident owner registration " + file.string() + ": "))
      << garbled.message();
  EXPECT_EQ(owner.shutdowns() + owner.pings(), 0);
}

}  // namespace
