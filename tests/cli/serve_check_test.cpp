// `olvet serve --check` on the built program: with no hub running, and with a real
// `olvet serve` answering while the code-map hub has never run.
#include <signal.h>

#include <thread>

#include "base/src/atomic_file.hpp"
#include "cli/cli_fixture.hpp"
#include "src/main_dispatch/build_settings.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A test pushes the pid of the hub it starts into `started`, and TearDown ends those processes
// before the base fixture's own teardown runs.
class ServeCheckTest : public CliTest {
 protected:
  void TearDown() override {
    // Each hub gets SIGTERM and then up to 100 polls of 50 ms, about 5 s, to leave. Signal 0
    // delivers nothing and just tells whether the pid still exists.
    for (pid_t pid : started) {
      ::kill(pid, SIGTERM);
      for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
    }
    CliTest::TearDown();
  }
  std::string token_path(const std::string& hub) const { return (tmp / "xdg-config" / hub / "serve-token").string(); }
  std::vector<pid_t> started;
};

TEST_F(ServeCheckTest, NoHubRunning) {
  const RunResult r = olvet({"serve", "--check", "--port", "9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "olvet   http://127.0.0.1:9/mcp  not running (no serve token at " + token_path("olvet") +
                       "; it has never run)\nmorvex  http://127.0.0.1:7978/mcp  not running (no serve token at " +
                       token_path("morvex") + "; it has never run)\n");
  EXPECT_EQ(r.err,
            "\nolvet is not usable. Run: olvet serve --install-service\nmorvex is not usable. Run: morvex serve "
            "--install-service\n");
}

TEST_F(ServeCheckTest, TheProductHubAnswersWithThisBuild) {
  init_store();
  Child hub = start({"serve", "--port", "0"}, tmp);
  started.push_back(hub.pid);
  // With `--port 0` the system picks a free port, so the number must be learned from the running
  // hub before the check can be pointed at it.
  const auto hub_at = hub_port(hub);
  ASSERT_TRUE(hub_at);
  const std::string port = std::to_string(*hub_at);

  const RunResult r = olvet({"serve", "--check", "--port", port});
  // One hub that is not running is enough for exit status 1, even though olvet itself answers
  // here.
  EXPECT_EQ(r.status, 1);
  const std::string build(olvet::main_dispatch::build_settings::build_commit);
  // The build is shown as the first 12 characters of the commit. The tool count is spelled out, so
  // a change in the number of tools has to be made here too.
  EXPECT_EQ(r.out, "olvet   http://127.0.0.1:" + port + "/mcp  answering (31 tools, build " + build.substr(0, 12) +
                       ")\nmorvex  http://127.0.0.1:7978/mcp  not running (no serve token at " + token_path("morvex") +
                       "; it has never run)\n");
  EXPECT_EQ(r.err, "\nmorvex is not usable. Run: morvex serve --install-service\n");
}

}  // namespace
}  // namespace cli_test
